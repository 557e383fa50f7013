/*
 * Numbers the item templates and finds them by id or name. AssignIds builds two maps from key to
 * list place, and the lookups read only those, so it must run again after the list or a template's
 * name changes. A key that is not found gives -1, which GetItem turns into null, so the calls
 * chain without checks.
 */
#include "items/item_manager.h"

#include "engine/core/game_object.h"
#include "engine/core/type_info.h"
#include "engine/net/network_view.h"
#include "items/item_data.h"

namespace dravik {

DRAVIK_TYPE(ItemManager)

void ItemManager::Reflect(Reflector<ItemManager>& r) {
    r.Field("ItemsList", &ItemManager::ItemsList);
    r.Field("Suffix", &ItemManager::Suffix);
}

void ItemManager::Start() { networkViewer = gameObject()->GetComponent<NetworkView>(); }

void ItemManager::AssignIds() {
    byId.clear();
    byName.clear();
    for (int i = 0; i < static_cast<int>(ItemsList.size()); ++i)
        if (ItemData* item = ItemsList[i].get()) item->ItemID = Suffix + std::to_string(i);
    // Indexed after every id is set: a template listed twice carries the
    // later id, which a scan would still find at the earlier place.
    for (int i = 0; i < static_cast<int>(ItemsList.size()); ++i) {
        if (const ItemData* item = ItemsList[i].get()) {
            // try_emplace leaves an existing key alone, so of two templates with the same name the
            // earlier place wins. Empty entries get no key but still use up a number.
            byId.try_emplace(item->ItemID, i);
            byName.try_emplace(item->ItemName, i);
        }
    }
}

ItemData* ItemManager::GetItem(int index) const {
    if (index < 0 || index >= static_cast<int>(ItemsList.size())) return nullptr;
    return ItemsList[index].get();
}

int ItemManager::Find(const Index& index, std::string_view key) {
    auto it = index.find(key);
    return it == index.end() ? -1 : it->second;
}

int ItemManager::GetIndexByID(std::string_view itemid) const { return Find(byId, itemid); }

int ItemManager::GetIndexByName(std::string_view itemname) const { return Find(byName, itemname); }

int ItemManager::GetItemIndexByItemData(const ItemData* item) const {
    return item ? GetIndexByID(item->ItemID) : -1;
}

}  // namespace dravik
