// items/item_equipment.h
//
// What an item looks like on a character's body, and the points of the body
// it goes to. The weapon and toggle models live with the characters, which
// they act on.
#pragma once

#include "engine/core/component.h"
#include "engine/core/fields.h"

#include <glm/vec3.hpp>

namespace dravik {

// Where an equipment goes; the numbers travel in saves and between peers.
enum class EquipType { None = 0, Weapon = 1, Head = 2, Armor = 3, BackPack = 4, Foot = 5, FPSItemView = 6 };

// The third-person model of an item.
class ItemEquipment : public Component {
    DRAVIK_COMPONENT(ItemEquipment, Component)
public:
    EquipType itemType = EquipType::None;

    static void Reflect(Reflector<ItemEquipment>& r);
    // Shows the item's action (a shot, a switch) each time the wearer attacks.
    virtual void Action() {}
};

// A point on a character's body that takes one equipment.
class ItemSticker : public Component {
    DRAVIK_COMPONENT(ItemSticker, Component)
public:
    EquipType equipType = EquipType::None;
    bool Primary = false;
    int ItemIndex = 0;
    glm::vec3 RotationOffset{0.f};

    static void Reflect(Reflector<ItemSticker>& r);
};

}  // namespace dravik

DRAVIK_ENUM_NAMES(dravik::EquipType, "None", "Weapon", "Head", "Armor", "BackPack", "Foot", "FPSItemView");
