// saves/character_creator.h
//
// The immediate-mode front end of the character roster, drawn by the
// immediate-mode main menu while its character screen shows: the current
// character (0), the five appearances (1), the name (2) and the roster list
// with two-press deletion (3). Choosing a row selects that character for
// play: its name, roster key and preset.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/texture.h"
#include "saves/player_save_data.h"

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace dravik {

class GameObject;
class GUISkin;
class PlayerSave;

class CharacterCreator : public Component {
    DRAVIK_COMPONENT(CharacterCreator, Component)
public:
    const GUISkin* skin = nullptr;  // the style manager's skin 0 when none is set
    int PlayerIndex = 0;
    std::vector<Ref<GameObject>> CharacterBase;  // character templates; their count bounds PlayerIndex
    Ref<PlayerSave> Save;
    int State = 0;  // 0 current character, 1 appearance, 2 name, 3 roster
    std::vector<TexturePtr> CharactersIcon;  // one picture per preset
    glm::vec2 scrollPosition{0.f};
    std::vector<CharacterSaveData> Characters;
    CharacterSaveData currentCharacter;
    CharacterSaveData characterCreate;
    int indexCharacter = 0;
    int indexDelete = -1;  // the row asking "Yes"/"No"; -1 for none
    float delta = 0.f;     // slide-in: 1 after a change of screen, easing to 0

    static constexpr const char* kPresetNames[] = {"Policeman", "Farmer", "Salaryman", "Nu New", "Doctor"};

    static void Reflect(Reflector<CharacterCreator>& r);
    void Start() override;
    void Update() override;

    void OpenCharacter();
    void SetCharacter();
    void DrawCharacterCreator();

private:
    void SetState(int state);
    void DrawCurrent(float w, float h);
    void DrawAppearances(float w, float h);
    void DrawName(float w, float h);
    void DrawRoster(float w, float h);
    void ChooseRow(int i);
    void ReloadCharacters();
    TexturePtr IconOf(const CharacterSaveData& entry) const;
};

}  // namespace dravik
