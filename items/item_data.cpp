#include "items/item_data.h"

#include "engine/core/game_object.h"
#include "engine/core/type_info.h"
#include "engine/net/network_view.h"
#include "items/item_equipment.h"

namespace dravik {

DRAVIK_METHODS(ItemData, Msg(&ItemData::GetInfo));
DRAVIK_TYPE(LinkActive)
DRAVIK_TYPE(ItemPickup)
DRAVIK_TYPE(StickerEffect)
DRAVIK_TYPE(WeaponEffect)

void ItemData::Reflect(Reflector<ItemData>& r) {
    r.Field("ImageSprite", &ItemData::ImageSprite);
    r.Field("ItemName", &ItemData::ItemName);
    r.Field("Description", &ItemData::Description);
    r.Field("Price", &ItemData::Price);
    r.Field("Stack", &ItemData::Stack);
    r.Field("ItemFPS", &ItemData::ItemFPS);
    r.Field("ItemEquip", &ItemData::ItemEquip);
    r.Field("Quantity", &ItemData::Quantity);
    r.Field("NumTag", &ItemData::NumTag);
    r.Field("SoundPickup", &ItemData::SoundPickup);
    r.Field("ItemID", &ItemData::ItemID);  // the registry sets it; copies carry it
}

void ItemData::Awake() { networkViewer = gameObject()->GetComponent<NetworkView>(); }

std::string ItemData::PickupPrompt() const {
    return "Press F to Pickup\n" + ItemName + " x " + std::to_string(Quantity);
}

void ItemDataPackage::Reflect(Reflector<ItemDataPackage, ItemDataPackage>& r) {
    r.Field("item", &ItemDataPackage::item);
    r.Field("Num", &ItemDataPackage::Num);
}

void LinkActive::Reflect(Reflector<LinkActive>& r) { r.Field("Link", &LinkActive::Link); }

}  // namespace dravik
