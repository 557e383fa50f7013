// saves/character_manager.h
//
// The character chosen for play and the appearance presets it picks from.
// A selection writes the character's name and roster key into the game
// manager and its preset index here, where player spawning reads it.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/texture.h"
#include "saves/player_save_data.h"

#include <string>
#include <vector>

namespace dravik {

class GameObject;

struct CharacterPreset {
    Ref<GameObject> CharacterPrefab;  // the character template of this appearance
    TexturePtr Icon;
    static void Reflect(Reflector<CharacterPreset, CharacterPreset>& r);
};

class CharacterManager : public Component {
    DRAVIK_COMPONENT(CharacterManager, Component)
public:
    int CharacterIndex = 0;  // preset of the selected character, within CharacterPresets
    std::vector<CharacterPreset> CharacterPresets;
    CharacterSaveData characterCreate;    // the entry being made: preset first, name later
    CharacterSaveData SelectedCharacter;  // the roster entry chosen for play

    static void Reflect(Reflector<CharacterManager>& r);
    // The scene's one manager, or null.
    static CharacterManager* Current();

    bool CreateCharacter(const std::string& characterName);
    CreateResult SaveNewCharacter(const std::string& characterName);
    void SelectCreateCharacter(int index);
    void SetupCharacter(const CharacterSaveData& character);
    void SetCharacter();
    void RemoveCharacter(const CharacterSaveData& character);

    // A stored preset index made safe to index CharacterPresets with (0 when
    // there are none): past the end is the last preset, negative the first.
    int ClampPreset(int index) const;
    // The icon of an entry's preset; null when there are no presets.
    TexturePtr IconOf(const CharacterSaveData& character) const;
};

}  // namespace dravik
