/*
 * Draws one of four menu screens per GUI pass, chosen by State, and turns button presses into
 * changes of that state, of the stored roster and of the character selected for play. Start
 * fetches the save object, a skin, the roster and the remembered row; after that each screen
 * leaves through SetState, which also restarts the slide-in that Update eases out. Creation goes
 * from appearance to name to roster and fills characterCreate on the way. Characters is a copy of
 * the store, so creating or removing a character goes through OpenCharacter, which reloads it
 * before the list is drawn again.
 */
#include "saves/character_creator.h"

#include "engine/core/fields.h"
#include "engine/core/type_info.h"
#include "engine/render/render_fields.h"
#include "engine/render/screen.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/gui.h"
#include "registry/peer_text.h"
#include "saves/character_creator_canvas.h"
#include "saves/character_manager.h"
#include "saves/player_save.h"
#include "saves/save_links.h"

#include <algorithm>

namespace dravik {

DRAVIK_TYPE(CharacterCreator)

namespace {
// Works on a copy, so the skin's own style keeps its size and alignment for other widgets.
GUIStyle Styled(const GUIStyle& base, int fontSize, TextAnchor alignment) {
    GUIStyle s = base;
    s.fontSize = fontSize;
    s.alignment = alignment;
    return s;
}
}  // namespace

void CharacterCreator::Reflect(Reflector<CharacterCreator>& r) {
    r.Field("PlayerIndex", &CharacterCreator::PlayerIndex);
    r.Field("CharacterBase", &CharacterCreator::CharacterBase);
    r.Field("State", &CharacterCreator::State);
    r.Field("CharactersIcon", &CharacterCreator::CharactersIcon);
}

void CharacterCreator::Start() {
    indexDelete = -1;
    Save = PlayerSave::Current();
    if (!skin && SaveLinks::DefaultSkin) skin = SaveLinks::DefaultSkin();
    ReloadCharacters();
    // Not checked against the roster here: OpenCharacter clamps it before use, as rows may have
    // gone since it was stored.
    indexCharacter = PlayerPrefs::GetInt(kIndexCreCharKey, 0);
}

// Each call takes away a tenth of what is left: 1, 0.9, 0.81 and so on. A button at w - 210 + 300
// * delta thus starts 90 pixels past the right edge and slides in.
void CharacterCreator::Update() { delta += (0.f - delta) / 10.f; }

void CharacterCreator::SetState(int state) {
    State = state;
    delta = 1.f;
}

void CharacterCreator::ReloadCharacters() {
    if (Save) Characters = PlayerSave::LoadAllCharacters();
}

void CharacterCreator::OpenCharacter() {
    SetState(0);
    indexDelete = -1;
    ReloadCharacters();
    if (Characters.empty()) return;
    // With 3 rows left, index 3 becomes 2. The empty check has to come first: std::clamp is
    // undefined for an upper bound of -1.
    indexCharacter = std::clamp(indexCharacter, 0, static_cast<int>(Characters.size()) - 1);
    currentCharacter = Characters[indexCharacter];
    PlayerIndex = currentCharacter.CharacterIndex;
    SetCharacter();
}

void CharacterCreator::SetCharacter() {
    indexDelete = -1;
    PlayerIndex = currentCharacter.CharacterIndex;
    // The whole selection, as the canvas makes it: name, roster key and
    // preset, or the wrong character spawns and saves go under another key.
    if (CharacterManager* manager = CharacterManager::Current()) {
        manager->SetupCharacter(currentCharacter);
    } else if (const GameIdentity game = SaveLinks::Identity()) {
        *game.UserName = currentCharacter.PlayerName;
        *game.CharacterKey = currentCharacter.CharacterKey;
    }
    if (CharacterBase.empty()) return;
    PlayerIndex = std::clamp(PlayerIndex, 0, static_cast<int>(CharacterBase.size()) - 1);
}

TexturePtr CharacterCreator::IconOf(const CharacterSaveData& entry) const {
    if (CharactersIcon.empty()) return nullptr;
    // An index outside the list shows the nearest icon: with 5 icons, 7 gives the last and -1 the
    // first.
    return CharactersIcon[std::clamp(entry.CharacterIndex, 0, static_cast<int>(CharactersIcon.size()) - 1)];
}

void CharacterCreator::DrawCharacterCreator() {
    const GUISkin* previous = GUI::skin;
    if (skin) GUI::skin = skin;
    const auto w = static_cast<float>(Screen::width());
    const auto h = static_cast<float>(Screen::height());
    switch (State) {
        case 0: DrawCurrent(w, h); break;
        case 1: DrawAppearances(w, h); break;
        case 2: DrawName(w, h); break;
        case 3: DrawRoster(w, h); break;
        default: break;
    }
    // GUI::skin is shared by all GUI code, so the caller's skin is put back.
    GUI::skin = previous;
}

void CharacterCreator::DrawCurrent(float w, float h) {
    const GUIStyle label = Styled(GUI::CurrentSkin().label, 25, TextAnchor::UpperCenter);
    const GameIdentity game = SaveLinks::Identity();
    GUI::Label({w / 2 - 130, h / 2 - 50 - 100 * delta, 260, 50}, game ? *game.UserName : std::string(), &label);
    if (GUI::Button({w - 210 + 300 * delta, 50, 160, 50}, "Create")) SetState(1);
    if (GUI::Button({w - 210 + 300 * delta, 105, 160, 50}, "Characters")) {
        ReloadCharacters();
        SetState(3);
    }
    // Comes after the buttons, so an empty roster leads to creation even when "Characters" was
    // just pressed. The appearance screen then hides "Cancel", which would only lead back here.
    if (Characters.empty()) SetState(1);
}

void CharacterCreator::DrawAppearances(float w, float h) {
    if (!Characters.empty() && GUI::Button({w - 210 + 300 * delta, 50, 160, 50}, "Cancel")) {
        SetState(0);
        return;
    }
    const GUIStyle label = Styled(GUI::CurrentSkin().label, 20, TextAnchor::UpperCenter);
    GUI::BeginGroup({w / 2 - 520, h / 2 - 125 - 100 * delta, 1040, 300});
    for (int k = 0; k < static_cast<int>(std::size(kPresetNames)); ++k) {
        // There may be fewer icons than names; a preset without one gets a plain button and can
        // still be picked.
        const TexturePtr icon = k < static_cast<int>(CharactersIcon.size()) ? CharactersIcon[k] : nullptr;
        const Rect picture{210.f * k, 0, 200, 300};
        const bool pressed = icon ? GUI::Button(picture, icon) : GUI::Button(picture, "");
        GUI::Label({210.f * k, 20, 200, 300}, kPresetNames[k], &label);
        if (pressed) {
            // A fresh entry with only its preset: DrawName adds the name,
            // PlayerSave::CreateCharacter the key. No return here, as EndGroup must still close
            // the group.
            characterCreate = {"", "", k};
            SetState(2);
        }
    }
    GUI::EndGroup();
}

// The field edits the game's user name directly, so typed text stays there after "Cancel". A
// refused name keeps this screen open.
void CharacterCreator::DrawName(float w, float h) {
    if (GUI::Button({w - 210 + 300 * delta, 50, 160, 50}, "Cancel")) {
        SetState(0);
        return;
    }
    const GameIdentity game = SaveLinks::Identity();
    if (!game) return;
    *game.UserName = GUI::TextField({w / 2 - 130, h / 2 - 50 - 100 * delta, 260, 50}, *game.UserName,
                                    static_cast<int>(peertext::kMaxName));
    if (GUI::Button({w / 2 - 130, h / 2 + 80 - 100 * delta, 260, 50}, "Create") && Save) {
        characterCreate.PlayerName = *game.UserName;
        if (PlayerSave::CreateCharacter(characterCreate).IsSuccess) {
            OpenCharacter();
            // OpenCharacter has set state 0 and selected the remembered row, which need not be the
            // new one; state 3 must be set after it.
            SetState(3);
        }
    }
}

void CharacterCreator::DrawRoster(float w, float h) {
    if (GUI::Button({w - 210 + 300 * delta, 50, 160, 50}, "Close")) {
        SetState(0);
        return;
    }
    const GUIStyle label = Styled(GUI::CurrentSkin().label, 25, TextAnchor::MiddleLeft);
    const auto count = static_cast<int>(Characters.size());
    scrollPosition = GUI::BeginScrollView({w / 2 - 210, 300 * delta + 50, 420, h - 200}, scrollPosition,
                                          {0, 0, 400, 160.f * count});
    int chosen = -1;
    int removed = -1;
    for (int i = 0; i < count; ++i) {
        const float y = 160.f * i;
        if (GUI::Button({0, y, 340, 150}, "")) chosen = i;
        if (const TexturePtr icon = IconOf(Characters[i])) GUI::DrawTexture({0, y, 100, 150}, icon);
        GUI::Label({120, y, 370, 150}, Characters[i].PlayerName, &label);
        // One index holds the question, so pressing "X" on another row moves it there.
        if (indexDelete != i) {
            if (GUI::Button({350, y, 50, 50}, "X")) indexDelete = i;
        } else {
            if (GUI::Button({350, y, 50, 50}, "No")) indexDelete = -1;
            if (GUI::Button({350, y + 60, 50, 50}, "Yes")) removed = i;
        }
    }
    GUI::EndScrollView();
    // Acted on after the list is drawn: both change the list being walked.
    if (removed >= 0 && Save) {
        Save->RemoveCharacter(Characters[removed]);
        // Reloads the roster and selects a row that still exists.
        OpenCharacter();
        SetState(3);
    } else if (chosen >= 0) {
        ChooseRow(chosen);
    }
}

void CharacterCreator::ChooseRow(int i) {
    indexCharacter = i;
    currentCharacter = Characters[i];
    // The canvas menu reads the same key, so both menus preselect the same row.
    PlayerPrefs::SetInt(kIndexCreCharKey, i);
    SetCharacter();
    SetState(0);
}

}  // namespace dravik
