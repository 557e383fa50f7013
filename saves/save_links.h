// saves/save_links.h
//
// What the save store and the character creator reach above and beside
// them without including a header of theirs: the game manager's identity
// fields, the character's state, the panel menu and the style manager.
// The game sets these hooks when its manager starts; a hook left empty
// reads as "that service is missing", and every caller then skips the step.
#pragma once

#include <glm/vec3.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace dravik {

class Component;
class GUISkin;

// The game manager's fields a save or a selection reads and writes.
struct GameIdentity {
    std::string* UserID = nullptr;
    std::string* UserName = nullptr;
    std::string* CharacterKey = nullptr;
    explicit operator bool() const { return UserID && UserName && CharacterKey; }
};

// A character as a save sees it. Read fills it; Apply puts it back.
struct SavedCharacterState {
    std::string ID;            // the player id it was spawned for ("0": the host)
    std::string CharacterKey;
    glm::vec3 Position{0.f};
    int HP = 0;
    int HPmax = 0;
    bool HasInventory = false;
    std::string ItemData;      // inventory text
    std::string EquipData;     // attachment text
    int FPSItemIndex = 0;      // the held slot
    int SlotCount = 0;         // slots of the inventory
    bool HasVitalNeeds = false;
    int Hungry = 0, HungryMax = 0;
    int Water = 0, WaterMax = 0;
};

// How a record lands on a character, beyond the values themselves.
struct CharacterApply {
    bool SetInventory = false;  // set items from ItemData, attachments from EquipData
    int EquipSlot = -1;         // a slot to put in hand; -1: none
    bool Move = false;          // move to Position
};

struct SaveLinks {
    static inline std::function<GameIdentity()> GameManager;
    static inline std::function<bool(const Component& character, SavedCharacterState& out)> ReadCharacter;
    // Sets the values, then lets the character tell its peers its health.
    static inline std::function<void(Component& character, const SavedCharacterState& state, const CharacterApply& how)>
        ApplyCharacter;
    static inline std::function<void(std::string_view panel)> OpenPanel;  // the panel menu
    static inline std::function<const GUISkin*()> DefaultSkin;            // the style manager's skin 0

    static GameIdentity Identity() { return GameManager ? GameManager() : GameIdentity{}; }
    static void Reset() {
        GameManager = {};
        ReadCharacter = {};
        ApplyCharacter = {};
        OpenPanel = {};
        DefaultSkin = {};
    }
};

}  // namespace dravik
