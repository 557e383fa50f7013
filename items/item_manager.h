// items/item_manager.h
//
// The registry of item kinds: an ordered list of templates. Each template's
// id is the prefix followed by its place in the list ("DK0", "DK1", ...),
// given once at creation. Saves and peers carry these ids, so the list only
// ever grows at its end: a template inserted in the middle renumbers every
// later one, and saved inventories would name other items.
//
// Lookups compare exactly and give the first template that matches, as a
// scan of the list in order would: "DK007", "dk3" and "DK3 " name nothing.
#pragma once

#include "engine/core/component.h"
#include "engine/core/fields.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravik {

class ItemData;
class NetworkView;

class ItemManager : public Component {
    DRAVIK_COMPONENT(ItemManager, Component)
public:
    std::vector<Ref<ItemData>> ItemsList;
    std::string Suffix = "DK";
    Ref<NetworkView> networkViewer;  // looked up at start

    static void Reflect(Reflector<ItemManager>& r);
    void Awake() override { AssignIds(); }
    void Start() override;

    // Numbers the templates by their place in the list and indexes them;
    // runs at creation, and again after code changes the list.
    void AssignIds();

    ItemData* GetItem(int index) const;  // none outside the list
    int GetIndexByID(std::string_view itemid) const;
    int GetIndexByName(std::string_view itemname) const;
    int GetItemIndexByItemData(const ItemData* item) const;  // by the item's id
    ItemData* GetItemDataByID(std::string_view itemid) const { return GetItem(GetIndexByID(itemid)); }
    ItemData* GetItemDataByName(std::string_view itemname) const { return GetItem(GetIndexByName(itemname)); }
    // The registry's own template for a world item or a stale copy (never a
    // copy of it), so what happened to the world item does not leak back.
    ItemData* CloneItemData(const ItemData* item) const { return GetItem(GetItemIndexByItemData(item)); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Index = std::unordered_map<std::string, int, Hash, std::equal_to<>>;
    static int Find(const Index& index, std::string_view key);
    Index byId, byName;  // the first index of each id and name
};

}  // namespace dravik
