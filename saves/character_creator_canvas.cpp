/*
 * Shows the stored roster as a column of row objects under a content rectangle and forwards button
 * presses to the CharacterManager and the panel menu. Each showing clears the rows, reads the
 * preselected index and starts LoadCharacters, which reads the store, selects a character and
 * draws the rows. Creation takes the same path, while deletion and the refresher start
 * LoadCharacters alone. A row keeps a copy of its entry, its roster position and a reference back
 * to the canvas, and its buttons call the canvas through that. Tints are worked out again on every
 * Update from the manager's state, so a selection made elsewhere shows too.
 */
#include "saves/character_creator_canvas.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectables.h"
#include "saves/character_manager.h"
#include "saves/player_save.h"
#include "saves/save_links.h"

#include <algorithm>
#include <charconv>

namespace dravik {

DRAVIK_METHODS(CharacterBadge, Msg(&CharacterBadge::Delete), Msg(&CharacterBadge::PlayThisCharacter));
DRAVIK_METHODS(CharacterCreatorCanvas, Msg(&CharacterCreatorCanvas::CreateFromNameField),
               Msg(&CharacterCreatorCanvas::SetCharacter), Msg(&CharacterCreatorCanvas::SelectPreset));
DRAVIK_TYPE(CharactersBadgesRefresher)

namespace {
constexpr float kRowGap = 5.f;  // pixels between rows and from the left edge

void OpenPanel(std::string_view name) {
    // The panel menu is reached through a hook; while it is unset, nothing opens.
    if (SaveLinks::OpenPanel) SaveLinks::OpenPanel(name);
}
}  // namespace

void ChosenTint::Show(Image* background, bool chosen) {
    if (!background) return;
    // The image's own colour is taken before the first tint is written; taken later, it could be
    // kChosen itself. One ChosenTint therefore has to stay with one image.
    if (!known) normal = background->color, known = true;
    background->color = chosen ? kChosen : normal;
}

void CharacterBadge::Reflect(Reflector<CharacterBadge>& r) {
    r.Field("GUIImage", &CharacterBadge::GUIImage).Field("GUIName", &CharacterBadge::GUIName);
    r.Field("GUIType", &CharacterBadge::GUIType).Field("Index", &CharacterBadge::Index);
    r.Field("CharacterCreatorS", &CharacterBadge::CharacterCreatorS);
}

void CharacterBadge::Update() {
    const CharacterManager* manager = CharacterManager::Current();
    // Compares keys, since two characters may share a name. An entry without a key is not marked,
    // or it would match a selection that has no key either.
    const bool chosen = manager && !CharacterData.CharacterKey.empty() &&
                        manager->SelectedCharacter.CharacterKey == CharacterData.CharacterKey;
    tint.Show(gameObject()->GetComponent<Image>(), chosen);
}

void CharacterBadge::Delete() {
    if (CharacterCreatorS) CharacterCreatorS->RemoveCharacter(Index);
}

void CharacterBadge::PlayThisCharacter() {
    // A row whose entry was not filled in has no name and cannot be played.
    if (CharacterCreatorS && !CharacterData.PlayerName.empty()) CharacterCreatorS->SelectCharacter(CharacterData);
}

void CharacterCreatorCanvas::Reflect(Reflector<CharacterCreatorCanvas>& r) {
    r.Field("CharacterBadgePrefab", &CharacterCreatorCanvas::CharacterBadgePrefab);
    r.Field("Canvas", &CharacterCreatorCanvas::Canvas);
    r.Field("indexCharacter", &CharacterCreatorCanvas::indexCharacter);
    r.Field("NameField", &CharacterCreatorCanvas::NameField);
    r.Field("PresetButtons", &CharacterCreatorCanvas::PresetButtons);
}

// The rows are the roster as the list shows it: the first showing after a
// restart too, when the store holds characters nobody created in this run.
void CharacterCreatorCanvas::OnEnable() {
    Setup();
    // Setup has to run first: LoadCharacters selects by the index it reads.
    StartRoutine(LoadCharacters());
}

void CharacterCreatorCanvas::Update() {
    const CharacterManager* manager = CharacterManager::Current();
    // Resizing keeps the tints already there, with the colours they remember; a tint for an added
    // button learns its colour at its first Show.
    presetTints.resize(PresetButtons.size());
    for (size_t i = 0; i < PresetButtons.size(); ++i)
        presetTints[i].Show(PresetButtons[i].get(),
                            manager && manager->characterCreate.CharacterIndex == static_cast<int>(i));
}

void CharacterCreatorCanvas::Setup() {
    ClearCanvas();
    indexCharacter = PlayerPrefs::GetInt(kIndexCreCharKey, 0);
}

void CharacterCreatorCanvas::ClearCanvas() {
    if (!Canvas) return;
    // Hidden at once: the destroy lands at the end of the frame, after the
    // canvas has drawn the new rows.
    for (Transform* child : Canvas->transform()->children()) {
        child->gameObject()->SetActive(false);
        Scene::Destroy(child->gameObject());
    }
}

// Has no co_await, so once resumed it runs through to the end without a pause.
Routine CharacterCreatorCanvas::LoadCharacters() {
    if (!PlayerSave::Current()) co_return;
    Characters = PlayerSave::LoadAllCharacters();
    if (Characters.empty()) {
        // The last character is gone: its row must not stay to be played.
        ClearCanvas();
        if (Canvas) Canvas->sizeDelta.y = 0.f;
        co_return;
    }
    // A deletion or a refresh comes here without Setup, so the index may be older than the roster:
    // position 2 of a list cut to 2 rows becomes 1.
    indexCharacter = std::clamp(indexCharacter, 0, static_cast<int>(Characters.size()) - 1);
    // Showing the list already selects a character, before a play button is pressed.
    if (CharacterManager* manager = CharacterManager::Current()) manager->SetupCharacter(Characters[indexCharacter]);
    DrawCharactersToCanvas();
}

void CharacterCreatorCanvas::DrawCharactersToCanvas() {
    if (!Canvas || !CharacterBadgePrefab || Characters.empty()) return;
    // Needed even after Setup's own clearing, because deletion and the refresher skip Setup and
    // would draw new rows over the old ones.
    ClearCanvas();
    const auto* rowShape = CharacterBadgePrefab->GetComponent<RectTransform>();
    const float rowHeight = rowShape ? rowShape->sizeDelta.y : 0.f;
    const CharacterManager* manager = CharacterManager::Current();
    for (size_t i = 0; i < Characters.size(); ++i) {
        const CharacterSaveData& entry = Characters[i];
        GameObject* row = Instantiate(CharacterBadgePrefab.get(), glm::vec3(0.f), glm::quat(1, 0, 0, 0));
        if (!row) continue;
        row->transform()->SetParent(Canvas->transform(), false);
        if (auto* shape = row->GetComponent<RectTransform>()) {
            // Each row sits one height and one gap below the last: with a height of 60, rows 0, 1
            // and 2 are at 0, -65 and -130.
            shape->anchoredPosition = {kRowGap, -static_cast<float>(i) * (rowHeight + kRowGap)};
            row->transform()->SetLocalScale(CharacterBadgePrefab->transform()->localScale());
        }
        if (auto* badge = row->GetComponent<CharacterBadge>()) {
            // The delete button hands this position back to RemoveCharacter, so it must match the
            // order of Characters until the next redraw.
            badge->Index = static_cast<int>(i);
            badge->CharacterData = entry;
            if (manager && badge->GUIImage) badge->GUIImage->sprite = manager->IconOf(entry);
            if (badge->GUIName) badge->GUIName->text = entry.PlayerName;
            badge->CharacterCreatorS = this;
        }
        row->name = entry.PlayerName;
    }
    // Three rows of 60 make 195, a gap counted for each. An empty roster does not get this far;
    // LoadCharacters sets its height to 0.
    Canvas->sizeDelta.y = (rowHeight + kRowGap) * static_cast<float>(Characters.size());
}

bool CharacterCreatorCanvas::CreateCharacter(const Text* textName) {
    CharacterManager* manager = CharacterManager::Current();
    if (!manager || !textName) return false;
    // A refused name changes nothing on screen: no reload and no panel.
    if (!manager->CreateCharacter(textName->text)) return false;
    Setup();
    StartRoutine(LoadCharacters());
    OpenPanel("LoadCharacter");
    return true;
}

void CharacterCreatorCanvas::CreateFromNameField() {
    // After a failure the text stays, to be corrected. Success also proves that NameField is set,
    // which the lines below rely on.
    if (!CreateCharacter(NameField.get())) return;
    // The name belongs to the character just made; the next one starts
    // from an empty field, not from this name with more typed after it.
    if (InputField* field = NameField->gameObject()->GetComponentInParent<InputField>()) field->text.clear();
}

// A character whose key is not in the list is still selected and the panel still opens, but the
// stored position stays as it was.
void CharacterCreatorCanvas::SelectCharacter(const CharacterSaveData& character) {
    if (CharacterManager* manager = CharacterManager::Current()) manager->SetupCharacter(character);
    // The character chosen to play is the one preselected when the list
    // shows again, after "Back" or the next start, as the other menu does.
    for (size_t i = 0; i < Characters.size(); ++i)
        if (Characters[i].CharacterKey == character.CharacterKey) {
            indexCharacter = static_cast<int>(i);
            PlayerPrefs::SetInt(kIndexCreCharKey, indexCharacter);
        }
    OpenPanel("EnterWorld");
}

void CharacterCreatorCanvas::SetCharacter() {
    if (CharacterManager* manager = CharacterManager::Current()) manager->SetCharacter();
}

void CharacterCreatorCanvas::SelectCreateCharacter(int index) {
    if (CharacterManager* manager = CharacterManager::Current()) manager->SelectCreateCharacter(index);
}

void CharacterCreatorCanvas::SelectPreset(std::string index) {
    int value = 0;
    const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), value);
    // The number must use up the whole text: "3" passes, while "", " 3", "3a" and a number too
    // large for an int are refused.
    if (ec != std::errc() || end != index.data() + index.size()) {
        Log::Warning("CharacterCreator: preset button sent '{}', not a number", index);
        return;
    }
    SelectCreateCharacter(value);
}

void CharacterCreatorCanvas::RemoveCharacter(int index) {
    CharacterManager* manager = CharacterManager::Current();
    if (!manager || index < 0 || index >= static_cast<int>(Characters.size())) return;
    manager->RemoveCharacter(Characters[index]);
    // The redraw gives the remaining rows new positions, and one of them becomes the selected
    // character.
    StartRoutine(LoadCharacters());
}

void CharactersBadgesRefresher::Reflect(Reflector<CharactersBadgesRefresher>& r) {
    r.Field("characterCreator", &CharactersBadgesRefresher::characterCreator);
}

void CharactersBadgesRefresher::OnEnable() {
    // The canvas's own OnEnable does not run when only this object shows, so the reload is started
    // from here.
    if (characterCreator) StartRoutine(characterCreator->LoadCharacters());
}

}  // namespace dravik
