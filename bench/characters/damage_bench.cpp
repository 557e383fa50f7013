// What one attack costs: a piercing shot of one or twelve pellets through a
// crowd of 30 characters with six body parts each, standing on chunks, a
// bite's cone among them, and a 30 m blast over the whole yard with crates
// to push. Every hit goes all the way into ApplyDamage.
#include "bench/main/heap_count.h"
#include "characters/combat/damage_manager.h"
#include "characters/combat/fps_ray_active.h"
#include "characters/combat/hit_mark.h"
#include "characters/projectiles/explosion.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/voxel_surface.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <vector>

namespace dravik {
namespace {

constexpr int kSide = 16;
constexpr int kChunks = 4;       // per side: a 64 m yard
constexpr int kRows = 5;         // characters across the shot
constexpr int kPerRow = 6;       // characters along it
constexpr float kSpacing = 3.f;  // metres between characters
constexpr float kChest = 1.2f;   // metres above the feet

struct BodyPart {
    const char* name;
    glm::vec3 at;  // local to the feet
    glm::vec3 size;
    float mult;
};
constexpr BodyPart kParts[] = {
    {"Head", {0.f, 1.65f, 0.f}, {0.25f, 0.25f, 0.25f}, 2.f},
    {"Chest", {0.f, kChest, 0.f}, {0.45f, 0.5f, 0.25f}, 1.f},
    {"Hips", {0.f, 0.85f, 0.f}, {0.4f, 0.2f, 0.25f}, 1.f},
    {"LeftLeg", {-0.12f, 0.4f, 0.f}, {0.15f, 0.7f, 0.15f}, 0.7f},
    {"RightLeg", {0.12f, 0.4f, 0.f}, {0.15f, 0.7f, 0.15f}, 0.7f},
    {"Arms", {0.f, 1.25f, 0.f}, {0.8f, 0.12f, 0.12f}, 0.7f},
};

void Character(const glm::vec3& feet) {
    GameObject* root = GameObject::Create("Zombie");
    root->transform()->SetPosition(feet);
    root->SetLayer(Physics::NameToLayer(FPSRayActive::kCapsuleLayer));
    root->AddComponent<DamageManager>()->HPmax = 1 << 30;
    root->AddComponent<CharacterController>();
    for (const BodyPart& p : kParts) {
        GameObject* part = GameObject::Create(p.name);
        part->transform()->SetParent(root->transform(), false);
        part->transform()->SetLocalPosition(p.at);
        part->AddComponent<BoxCollider>()->size = p.size;
        HitMark* mark = part->AddComponent<HitMark>();
        mark->DamageMult = p.mult;
        mark->Freeze = true;
    }
}

// The yard, the crowd in rows along +z, and the shooter in front of the
// middle row; one frame runs so the body parts find their owners.
FPSRayActive* Crowd() {
    Frame::ResetAll();
    Log::printToStderr = false;
    Time::SetManualClock(true);
    Time::SetFixedDeltaTime(0.02f);
    Physics::ResetWorld();
    const Mesh ground = VoxelSurface::Columns(kSide, [](int, int) { return 1; });
    for (int cx = 0; cx < kChunks; ++cx)
        for (int cz = 0; cz < kChunks; ++cz) {
            GameObject* chunk = GameObject::Create("Chunk");
            chunk->tag = "scene";
            chunk->transform()->SetPosition({cx * kSide - 32.f, -0.5f, cz * kSide - 32.f});
            chunk->AddComponent<MeshCollider>()->SetMesh(&ground);
        }
    for (int row = 0; row < kRows; ++row)
        for (int i = 0; i < kPerRow; ++i)
            Character({(row - kRows / 2) * kSpacing, 0.f, 4.f + i * kSpacing});
    GameObject* shooter = GameObject::Create("Shooter");
    shooter->SetLayer(Physics::NameToLayer(FPSRayActive::kCapsuleLayer));
    shooter->AddComponent<CharacterController>();
    FPSRayActive* gun = shooter->AddComponent<FPSRayActive>();
    Frame::Step(0.02);
    return gun;
}

// `count` pellets fanned across the crowd, each towards a chest.
std::vector<glm::vec3> Pellets(int count) {
    std::vector<glm::vec3> out;
    for (int i = 0; i < count; ++i) {
        const float x = count == 1 ? 0.f : (i % kRows - kRows / 2) * kSpacing;
        const float z = 4.f + (i / kRows) * kSpacing;
        out.push_back(glm::normalize(glm::vec3(x, 0.f, z)));
    }
    return out;
}

void BM_DamageRay30(benchmark::State& state) {
    FPSRayActive* gun = Crowd();
    const std::vector<glm::vec3> pellets = Pellets(static_cast<int>(state.range(0)));
    const glm::vec3 muzzle{0.f, kChest, 0.f};
    const std::string id = "1", team = "blue";
    bool hit = gun->ShootRay(muzzle, pellets, 1, 100.f, 3, id, team);  // warm
    const uint64_t before = bench::HeapAllocations();
    for (auto _ : state) {
        hit = gun->ShootRay(muzzle, pellets, 1, 100.f, 3, id, team);
        benchmark::DoNotOptimize(hit);
    }
    const double directions = static_cast<double>(state.iterations()) * static_cast<double>(pellets.size());
    state.counters["allocs_per_direction"] = static_cast<double>(bench::HeapAllocations() - before) / directions;
    // Seconds per direction, shown with its prefix (u = microseconds).
    state.counters["per_direction"] =
        benchmark::Counter(static_cast<double>(pellets.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (!hit) state.SkipWithError("the shot hit nothing");
    Frame::ResetAll();
}
BENCHMARK(BM_DamageRay30)->Arg(1)->Arg(12)->Unit(benchmark::kMicrosecond);

void BM_DamageCone30(benchmark::State& state) {
    FPSRayActive* jaws = Crowd();
    // Between two characters of the middle row, facing the farther one.
    const glm::vec3 origin{0.f, 1.f, 4.f + 1.5f * kSpacing};
    const glm::vec3 forward{0.f, 0.f, 70.f};
    bool hit = jaws->Overlap(origin, forward, 1, 2.f, 0.5f, "", "wolves");
    const uint64_t before = bench::HeapAllocations();
    for (auto _ : state) {
        hit = jaws->Overlap(origin, forward, 1, 2.f, 0.5f, "", "wolves");
        benchmark::DoNotOptimize(hit);
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
    if (!hit) state.SkipWithError("the cone hit nothing");
    Frame::ResetAll();
}
BENCHMARK(BM_DamageCone30)->Unit(benchmark::kMicrosecond);

void BM_ExplosionBlast30(benchmark::State& state) {
    Crowd();
    // Twenty crates with bodies around the crowd, for the push.
    for (int i = 0; i < 20; ++i) {
        GameObject* crate = GameObject::Create("Crate");
        crate->transform()->SetPosition({(i % 5 - 2) * 6.f + 1.5f, 0.4f, (i / 5) * 6.f + 2.5f});
        crate->AddComponent<BoxCollider>()->size = glm::vec3(0.8f);
        crate->AddComponent<Rigidbody>()->mass = 10.f;
    }
    Frame::Step(0.02);
    // In the middle of the crowd, at chest height: all of it within 30 m.
    GameObject* at = GameObject::Create("Blast");
    at->transform()->SetPosition({1.5f, kChest, 4.f + 2.5f * kSpacing});
    Explosion* blast = at->AddComponent<Explosion>();
    blast->OwnerID = "1";
    blast->OwnerTeam = "blue";
    blast->BlockerTag = {"Scene", "scene"};  // as the game's template: the chunks shield
    blast->Blast();  // warm
    const uint64_t before = bench::HeapAllocations();
    for (auto _ : state) blast->Blast();
    state.counters["allocs_per_blast"] =
        static_cast<double>(bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
    Frame::ResetAll();
}
BENCHMARK(BM_ExplosionBlast30)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dravik
