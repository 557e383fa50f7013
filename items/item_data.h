// items/item_data.h
//
// One kind of item. The registry holds one of these per kind as a template;
// every item lying in the world is a copy of its template with the units it
// gives (`Quantity`) and the counter it carries (`NumTag`, the rounds in a
// weapon's magazine).
#pragma once

#include "engine/audio/audio_fields.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/render/render_fields.h"

#include <string>
#include <string_view>

namespace dravik {

class ItemEquipment;
class NetworkView;
struct NetworkMessageInfo;

class ItemData : public Component {
    DRAVIK_COMPONENT(ItemData, Component)
public:
    TexturePtr ImageSprite;     // the icon of the inventory and crafting screens
    std::string ItemName;       // shown, and a lookup key
    std::string Description;
    int Price = 0;
    bool Stack = true;          // false: every unit takes a slot of its own
    Ref<GameObject> ItemFPS;    // what the player holds in first person; may be none
    Ref<ItemEquipment> ItemEquip;  // what others see on the character's body; may be none
    int Quantity = 1;           // units a world item gives when picked up
    int NumTag = -1;            // a counter carried with the unit; -1: none recorded
    AudioClipPtr SoundPickup;
    std::string ItemID;         // given by the registry from the list order
    Ref<NetworkView> networkViewer;  // looked up at creation
    bool ShowInfo = false;      // set for the physics step in which the item is looked at

    // What `GetData` accepts: no pile or magazine of the game comes near.
    static constexpr int kMaxQuantity = 1000000;
    static constexpr int kMaxNumTag = 1000000;
    static constexpr float kPromptWidth = 200.f;  // points, the prompt's box from the item's screen point
    static constexpr float kPromptHeight = 60.f;

    static void Reflect(Reflector<ItemData>& r);
    void Awake() override;
    // The creator tells every copy, late joiners too, what this one gives.
    void Start() override;
    // Being looked at lasts one step: the look ray sets it again while it stays on the item.
    void FixedUpdate() override { ShowInfo = false; }
    void OnGUI() override;  // the pickup prompt beside the item while looked at

    void GetInfo() { ShowInfo = true; }  // "GetInfo" from the look ray
    // From the creator of the world item: its units and counter. Out of
    // range changes nothing.
    bool GetData(int numtag, int quantity, const NetworkMessageInfo& info);
    // The label under the pickup prompt while looked at.
    std::string PickupPrompt() const;
};

// A starting stack: which item and how many.
struct ItemDataPackage {
    Ref<ItemData> item;
    int Num = 1;

    static void Reflect(Reflector<ItemDataPackage, ItemDataPackage>& r);
};

// An item that opens a web page when picked up.
class LinkActive : public ItemData {
    DRAVIK_COMPONENT(LinkActive, ItemData)
public:
    std::string Link = "https://dravik.games";

    static void Reflect(Reflector<LinkActive>& r);
};

// Markers: no data and no behaviour, they only tag objects in a scene.
class ItemPickup : public Component {
    DRAVIK_COMPONENT(ItemPickup, Component)
};

class StickerEffect : public Component {
    DRAVIK_COMPONENT(StickerEffect, Component)
};

class WeaponEffect : public StickerEffect {
    DRAVIK_COMPONENT(WeaponEffect, StickerEffect)
};

}  // namespace dravik
