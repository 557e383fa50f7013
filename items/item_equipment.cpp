/*
 * Registers the equipment model and the body's attachment point as component types and lists their
 * fields by name for reflection; it holds no behaviour of its own.
 */
#include "items/item_equipment.h"

#include "engine/core/type_info.h"

namespace dravik {

DRAVIK_TYPE(ItemEquipment)
DRAVIK_TYPE(ItemSticker)

void ItemEquipment::Reflect(Reflector<ItemEquipment>& r) { r.Field("itemType", &ItemEquipment::itemType); }

void ItemSticker::Reflect(Reflector<ItemSticker>& r) {
    r.Field("equipType", &ItemSticker::equipType);
    r.Field("Primary", &ItemSticker::Primary);
    r.Field("ItemIndex", &ItemSticker::ItemIndex);
    r.Field("RotationOffset", &ItemSticker::RotationOffset);
}

}  // namespace dravik
