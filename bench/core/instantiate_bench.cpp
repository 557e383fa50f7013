// Cost of copying a template: creatures, items and chunks are all made this way.
#include "engine/core/fields.h"
#include "engine/core/frame.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"

#include <benchmark/benchmark.h>

namespace dravik {
namespace {

// A part that points at its neighbours, as a creature's bones and sockets do.
class Part : public Component {
    DRAVIK_COMPONENT(Part, Component)
public:
    float Health = 10.f;
    int Slot = 0;
    std::string Label = "part";
    Ref<GameObject> Next;
    Ref<Transform> Socket;
    Ref<Part> Owner;
    static void Reflect(Reflector<Part>& r) {
        r.Field("Health", &Part::Health);
        r.Field("Slot", &Part::Slot);
        r.Field("Label", &Part::Label);
        r.Field("Next", &Part::Next);
        r.Field("Socket", &Part::Socket);
        r.Field("Owner", &Part::Owner);
    }
};
DRAVIK_TYPE(Part)

// Root plus 19 objects, two levels deep, each part pointing inside the tree.
GameObject* MakeTemplate20() {
    GameObject* root = Templates::Create("bench_creature");
    std::vector<GameObject*> all{root};
    for (int limb = 0; limb < 4; ++limb) {
        GameObject* l = Templates::CreateChild(root, "limb");
        all.push_back(l);
        for (int j = 0; j < 4 && all.size() < 20; ++j) all.push_back(Templates::CreateChild(l, "joint"));
    }
    while (all.size() < 20) all.push_back(Templates::CreateChild(root, "extra"));
    std::vector<Part*> parts;
    for (GameObject* o : all) parts.push_back(o->AddComponent<Part>());
    for (size_t i = 0; i < all.size(); ++i) {
        parts[i]->Slot = static_cast<int>(i);
        parts[i]->Next = all[(i + 1) % all.size()];
        parts[i]->Socket = all[(i + 7) % all.size()]->transform();
        parts[i]->Owner = parts[0];
    }
    return root;
}

void BM_InstantiateTemplate20(benchmark::State& state) {
    Frame::ResetAll();
    Time::SetManualClock(true);
    GameObject* tpl = MakeTemplate20();
    for (auto _ : state) {
        GameObject* copy = Instantiate(tpl, {1, 2, 3}, glm::quat(1, 0, 0, 0));
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        Scene::DestroyImmediate(copy);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["objects"] = 20;
    Frame::ResetAll();
}
BENCHMARK(BM_InstantiateTemplate20);

// Copy and removal together, as a spawner that recycles creatures pays it.
void BM_InstantiateAndDestroyTemplate20(benchmark::State& state) {
    Frame::ResetAll();
    Time::SetManualClock(true);
    GameObject* tpl = MakeTemplate20();
    for (auto _ : state) {
        GameObject* copy = Instantiate(tpl, {1, 2, 3}, glm::quat(1, 0, 0, 0));
        Scene::DestroyImmediate(copy);
    }
    state.SetItemsProcessed(state.iterations());
    Frame::ResetAll();
}
BENCHMARK(BM_InstantiateAndDestroyTemplate20);

}  // namespace
}  // namespace dravik
