/*
 * Hands the item components to the type registry in one call, base classes before those derived
 * from them: ItemData before LinkActive, StickerEffect before WeaponEffect.
 */
#include "items/items_types.h"

#include "engine/core/type_info.h"
#include "items/item_data.h"
#include "items/item_equipment.h"
#include "items/item_manager.h"

namespace dravik {

void RegisterItemTypes() {
    Types::Register<ItemData>();
    Types::Register<LinkActive>();
    Types::Register<ItemPickup>();
    Types::Register<StickerEffect>();
    Types::Register<WeaponEffect>();
    Types::Register<ItemEquipment>();
    Types::Register<ItemSticker>();
    Types::Register<ItemManager>();
}

}  // namespace dravik
