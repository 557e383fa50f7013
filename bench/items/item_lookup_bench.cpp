// What a registry lookup costs: inventories, saves and peers turn ids,
// names and indices into templates all the time. A registry of the starter
// set's size and one of 1,000 kinds; the keys cycle through every item so no
// single answer stays in cache.
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "items/item_data.h"
#include "items/item_manager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace dravik {
namespace {

enum class Lookup { ById, ByName, ByIndex, Clone };

struct Registry {
    explicit Registry(int kinds) {
        manager = GameObject::Create("Manager")->AddComponent<ItemManager>();
        for (int i = 0; i < kinds; ++i) {
            auto* item = Templates::Create("bench_item_" + std::to_string(i))->AddComponent<ItemData>();
            item->ItemName = "Item " + std::to_string(i);
            manager->ItemsList.push_back(item);
        }
        manager->AssignIds();
        for (const auto& item : manager->ItemsList) {
            ids.push_back(item->ItemID);
            names.push_back(item->ItemName);
            copies.push_back(item.get());
        }
    }
    ~Registry() {
        Scene::Clear();
        Templates::Clear();
    }
    ItemManager* manager = nullptr;
    std::vector<std::string> ids, names;
    std::vector<const ItemData*> copies;
};

void BM_ItemLookup(benchmark::State& state, Lookup lookup) {
    Registry registry(static_cast<int>(state.range(0)));
    const ItemManager& m = *registry.manager;
    const size_t n = registry.ids.size();
    size_t i = 0;
    for (auto _ : state) {
        switch (lookup) {
            case Lookup::ById: benchmark::DoNotOptimize(m.GetIndexByID(registry.ids[i])); break;
            case Lookup::ByName: benchmark::DoNotOptimize(m.GetIndexByName(registry.names[i])); break;
            case Lookup::ByIndex: benchmark::DoNotOptimize(m.GetItem(static_cast<int>(i))); break;
            case Lookup::Clone: benchmark::DoNotOptimize(m.CloneItemData(registry.copies[i])); break;
        }
        if (++i == n) i = 0;
    }
}
BENCHMARK_CAPTURE(BM_ItemLookup, ById, Lookup::ById)->Arg(16)->Arg(1000);
BENCHMARK_CAPTURE(BM_ItemLookup, ByName, Lookup::ByName)->Arg(16)->Arg(1000);
BENCHMARK_CAPTURE(BM_ItemLookup, ByIndex, Lookup::ByIndex)->Arg(16)->Arg(1000);
BENCHMARK_CAPTURE(BM_ItemLookup, Clone, Lookup::Clone)->Arg(16)->Arg(1000);

}  // namespace
}  // namespace dravik
