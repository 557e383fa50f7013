// saves/character_creator_canvas.h
//
// The canvas front end of the character roster: one row (CharacterBadge)
// per character of the save store under a content rectangle, rebuilt
// whenever it shows (and whenever a CharactersBadgesRefresher elsewhere
// shows), after a creation and after a deletion; the create panel's preset buttons and
// name field; and the hand-over to the panel menu when a row is played.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "saves/player_save_data.h"

#include <glm/vec4.hpp>

#include <string>
#include <vector>

namespace dravik {

class GameObject;
class Image;
class RectTransform;
class Text;
class CharacterCreatorCanvas;

inline constexpr const char* kIndexCreCharKey = "INDEX_CRE_CHAR";  // roster position to preselect

// The chosen one of a menu's rows or buttons shows it by its background: the
// accent colour while chosen, its own colour (as first seen) otherwise.
class ChosenTint {
public:
    static constexpr glm::vec4 kChosen{0.30f, 0.48f, 0.26f, 0.96f};
    void Show(Image* background, bool chosen);

private:
    glm::vec4 normal{1.f};
    bool known = false;
};

class CharacterBadge : public Component {
    DRAVIK_COMPONENT(CharacterBadge, Component)
public:
    Ref<Image> GUIImage;
    Ref<Text> GUIName;
    Ref<Text> GUIType;  // not filled
    CharacterSaveData CharacterData;
    int Index = 0;      // position in the roster
    Ref<CharacterCreatorCanvas> CharacterCreatorS;

    static void Reflect(Reflector<CharacterBadge>& r);
    void Update() override;    // marks the row of the character chosen for play
    void Delete();             // the row's delete button
    void PlayThisCharacter();  // the row's play button

private:
    ChosenTint tint;
};

class CharacterCreatorCanvas : public Component {
    DRAVIK_COMPONENT(CharacterCreatorCanvas, Component)
public:
    Ref<GameObject> CharacterBadgePrefab;  // one row, with a RectTransform
    Ref<RectTransform> Canvas;             // the list's content; rows become its children
    std::vector<CharacterSaveData> Characters;
    int indexCharacter = 0;                // roster position to preselect
    Ref<Text> NameField;                   // the create panel's name text, for CreateFromNameField
    std::vector<Ref<Image>> PresetButtons; // the create panel's preset buttons, in preset order

    static void Reflect(Reflector<CharacterCreatorCanvas>& r);
    void OnEnable() override;
    void Update() override;  // marks the preset the next character is made with

    void Setup();
    void ClearCanvas();
    // Loads the roster, preselects a character and draws the rows. An empty
    // roster clears the rows and ends: there is nothing to wait for.
    Routine LoadCharacters();
    void DrawCharactersToCanvas();
    bool CreateCharacter(const Text* textName);  // true when a character was made
    void CreateFromNameField();  // the create button's message
    void SelectCharacter(const CharacterSaveData& character);
    void SetCharacter();
    void SelectCreateCharacter(int index);
    void SelectPreset(std::string index);  // a preset button's message: "0" to "4"
    void RemoveCharacter(int index);

private:
    std::vector<ChosenTint> presetTints;
};

class CharactersBadgesRefresher : public Component {
    DRAVIK_COMPONENT(CharactersBadgesRefresher, Component)
public:
    Ref<CharacterCreatorCanvas> characterCreator;

    static void Reflect(Reflector<CharactersBadgesRefresher>& r);
    void OnEnable() override;
};

}  // namespace dravik
