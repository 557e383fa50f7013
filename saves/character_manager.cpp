/*
 * Carries a character from creation or the roster into play. Creation stores an entry through
 * PlayerSave, then writes its name and key through SaveLinks::Identity; selecting a stored entry
 * writes the same two strings and sets CharacterIndex. The entry being made lives in
 * characterCreate between calls, so the preset has to be picked before the name is given.
 */
#include "saves/character_manager.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "engine/render/render_fields.h"
#include "saves/player_save.h"
#include "saves/save_links.h"

#include <algorithm>

namespace dravik {

DRAVIK_TYPE(CharacterManager)

void CharacterPreset::Reflect(Reflector<CharacterPreset, CharacterPreset>& r) {
    r.Field("CharacterPrefab", &CharacterPreset::CharacterPrefab).Field("Icon", &CharacterPreset::Icon);
}

void CharacterManager::Reflect(Reflector<CharacterManager>& r) {
    r.Field("CharacterIndex", &CharacterManager::CharacterIndex);
    r.Field("CharacterPresets", &CharacterManager::CharacterPresets);
}

CharacterManager* CharacterManager::Current() { return Scene::FindObjectOfType<CharacterManager>(); }

// The identity is written only after the store accepted the entry, so a failed creation leaves the
// former name and key in place.
bool CharacterManager::CreateCharacter(const std::string& characterName) {
    const GameIdentity game = SaveLinks::Identity();
    if (!game || characterName.empty()) return false;
    const CreateResult result = SaveNewCharacter(characterName);
    if (!result.IsSuccess) return false;
    *game.UserName = characterName;
    *game.CharacterKey = result.CharacterKey;
    return true;
}

CreateResult CharacterManager::SaveNewCharacter(const std::string& characterName) {
    if (characterName.empty() || !SaveLinks::Identity() || !PlayerSave::Current()) return {};
    characterCreate.PlayerName = characterName;
    return PlayerSave::CreateCharacter(characterCreate);
}

// Starts the entry afresh with no name or key, which also drops whatever an earlier creation left
// behind.
void CharacterManager::SelectCreateCharacter(int index) { characterCreate = {"", "", index}; }

void CharacterManager::SetupCharacter(const CharacterSaveData& character) {
    SelectedCharacter = character;
    SetCharacter();
}

void CharacterManager::SetCharacter() {
    // With no presets the raw index stays and the identity is not touched; otherwise it is clamped
    // first.
    CharacterIndex = SelectedCharacter.CharacterIndex;
    if (CharacterPresets.empty()) return;
    CharacterIndex = ClampPreset(CharacterIndex);
    if (const GameIdentity game = SaveLinks::Identity()) {
        *game.UserName = SelectedCharacter.PlayerName;
        *game.CharacterKey = SelectedCharacter.CharacterKey;
    }
}

void CharacterManager::RemoveCharacter(const CharacterSaveData& character) {
    if (PlayerSave* save = PlayerSave::Current()) save->RemoveCharacter(character);
}

int CharacterManager::ClampPreset(int index) const {
    if (CharacterPresets.empty()) return 0;
    // With three presets, 7 becomes 2 and -1 becomes 0. The empty case has to return earlier,
    // because std::clamp needs its upper bound not below its lower one.
    return std::clamp(index, 0, static_cast<int>(CharacterPresets.size()) - 1);
}

TexturePtr CharacterManager::IconOf(const CharacterSaveData& character) const {
    if (CharacterPresets.empty()) return nullptr;
    return CharacterPresets[ClampPreset(character.CharacterIndex)].Icon;
}

}  // namespace dravik
