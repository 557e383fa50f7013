// Rays, sweeps and overlaps against block surfaces, primitives and terrain.
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene_loader.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/physics/heightfield_collider.h"
#include "engine/physics/physics_types.h"
#include "tests/physics/physics_fixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace dravik::testing {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string Str(const glm::vec3& v) { return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z); }

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps) << Str(a) << " vs " << Str(b);
    EXPECT_NEAR(a.y, b.y, eps) << Str(a) << " vs " << Str(b);
    EXPECT_NEAR(a.z, b.z, eps) << Str(a) << " vs " << Str(b);
}

RayQuery Ray(const glm::vec3& origin, const glm::vec3& direction, float maxDistance = 100.f) {
    RayQuery q;
    q.origin = origin;
    q.direction = direction;
    q.maxDistance = maxDistance;
    return q;
}

using QueryTest = PhysicsTest;

// An 8x8 slab one block thick (top at y = 0.5) with one column three blocks
// tall at (4, 4) (top at 2.5, west face at x = 3.5).
Mesh SlabWithColumn() {
    return VoxelSurface::Columns(8, [](int x, int z) { return x == 4 && z == 4 ? 3 : 1; });
}

TEST_F(QueryTest, RayHitsBlockFacesFromTheFrontOnly) {
    MeshCollider* chunk = Chunk("Chunk", {0, 0, 0}, SlabWithColumn());
    struct Case {
        const char* what;
        glm::vec3 origin, direction;
        bool hits;
        glm::vec3 point, normal;
        float distance;
    };
    const Case cases[] = {
        {"down onto the slab", {2, 5, 2}, {0, -1, 0}, true, {2, 0.5f, 2}, {0, 1, 0}, 4.5f},
        {"down onto the column", {4, 5, 4}, {0, -2, 0}, true, {4, 2.5f, 4}, {0, 1, 0}, 2.5f},
        {"into the column's west face", {1, 1.5f, 4}, {1, 0, 0}, true, {3.5f, 1.5f, 4}, {-1, 0, 0}, 2.5f},
        {"slanted onto the slab", {0, 3.5f, 1}, {1, -1, 0}, true, {3, 0.5f, 1}, {0, 1, 0}, 3 * std::sqrt(2.f)},
        {"up from below hits the underside", {2, -3, 2}, {0, 1, 0}, true, {2, -0.5f, 2}, {0, -1, 0}, 2.5f},
        {"up from inside a block sees only backs", {2, 0, 2}, {0, 1, 0}, false, {}, {}, 0},
        {"short of the slab", {2, 5, 2}, {0, -1, 0}, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        const float reach = c.distance > 0.f ? 100.f : 4.f;  // misses stop short of the slab's top
        ASSERT_EQ(Physics::Raycast(Ray(c.origin, c.direction, reach), hit), c.hits);
        if (!c.hits) continue;
        ExpectNear(hit.point, c.point);
        ExpectNear(hit.normal, c.normal);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_EQ(hit.collider, chunk);
        EXPECT_EQ(hit.transform, chunk->transform());
        EXPECT_EQ(hit.rigidbody, nullptr);
    }
}

TEST_F(QueryTest, ChunkScaleAndMoveApplyToHits) {
    MeshCollider* chunk = Chunk("Chunk", {10, 0, 0}, SlabWithColumn());
    chunk->transform()->SetLocalScale(glm::vec3(0.5f));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({11, 5, 1}, {0, -1, 0}), hit));
    ExpectNear(hit.point, {11, 0.25f, 1});
    // Moved by script: the next query sees it where it is now.
    chunk->transform()->SetPosition({10, 2, 0});
    ASSERT_TRUE(Physics::Raycast(Ray({11, 5, 1}, {0, -1, 0}), hit));
    ExpectNear(hit.point, {11, 2.25f, 1});
}

// The nearest-hit search walks a chunk's triangle tree its own way; it must
// find what a full walk of every triangle on the ray finds (RaycastAll's
// nearest), on moved, turned and scaled chunks alike.
TEST_F(QueryTest, NearestHitAgreesWithTheFullWalk) {
    const auto bumps = [](int seed) {
        return VoxelSurface::Columns(8, [seed](int x, int z) { return 1 + (x * 7 + z * 3 + seed) % 5; });
    };
    Chunk("Plain", {0, 0, 0}, bumps(0));
    Chunk("Moved", {8, 0, 0}, bumps(1));
    MeshCollider* turned = Chunk("Turned", {0, 0, 12}, bumps(2));
    turned->transform()->SetRotation(glm::quat(glm::radians(glm::vec3(0.f, 30.f, 10.f))));
    MeshCollider* small = Chunk("Small", {9, 1, 9}, bumps(3));
    small->transform()->SetLocalScale(glm::vec3(0.5f));
    Random::InitState(11);
    const int rays = Sanitized() ? 300 : 3000;
    int hits = 0;
    for (int i = 0; i < rays; ++i) {
        const RayQuery q = Ray({Random::Range(-2.f, 18.f), Random::Range(4.f, 9.f), Random::Range(-2.f, 20.f)},
                               {Random::Range(-1.f, 1.f), Random::Range(-1.f, 0.3f), Random::Range(-1.f, 1.f)},
                               Random::Range(1.f, 40.f));
        SCOPED_TRACE(Str(q.origin) + " -> " + Str(q.direction));
        RaycastHit nearest, all[8];
        const bool hit = Physics::Raycast(q, nearest);
        const int n = Physics::RaycastAll(q, all);
        ASSERT_EQ(hit, n > 0);
        if (!hit) continue;
        ++hits;
        EXPECT_EQ(nearest.collider, all[0].collider);
        EXPECT_NEAR(nearest.distance, all[0].distance, 1e-4f);
        ExpectNear(nearest.normal, all[0].normal, 1e-4f);
        ExpectNear(nearest.point, all[0].point, 1e-3f);
    }
    EXPECT_GT(hits, rays / 4);  // many rays meet the ground
}

// Every face of a chunk is in its triangle tree where it belongs: rays
// straight down onto each column and along each row at each height find the
// face the heights say, by the nearest-hit walk and by Bullet's own walk of
// the same tree. Rough columns merge into rectangles of all sizes; the
// checkerboard keeps every unit face and builds the deepest tree.
TEST_F(QueryTest, RaysFindEveryFaceOfAChunk) {
    constexpr int kSide = 16;
    const auto rough = [](int x, int z) { return 1 + (x * 13 + z * 7 + x * z) % 8; };
    struct Case {
        const char* what;
        Mesh mesh;
        std::function<float(int x, int z)> top;     // top face height over the column
        std::function<bool(int x, int y, int z)> solid;
    };
    const Case cases[] = {
        {"rough columns", VoxelSurface::Columns(kSide, rough),
         [&](int x, int z) { return static_cast<float>(rough(x, z)) - 0.5f; },
         [&](int x, int y, int z) { return y < rough(x, z); }},
        {"checkerboard", VoxelSurface::Checkerboard(kSide),
         [](int x, int z) { return (x + z + kSide - 1) % 2 == 0 ? kSide - 0.5f : kSide - 1.5f; },
         [](int x, int y, int z) { return (x + y + z) % 2 == 0; }},
    };
    const auto expectHit = [](const RayQuery& q, const glm::vec3& point, const glm::vec3& normal) {
        RaycastHit nearest, all[4];
        ASSERT_TRUE(Physics::Raycast(q, nearest));
        ASSERT_GT(Physics::RaycastAll(q, all), 0);
        for (const RaycastHit& h : {nearest, all[0]}) {
            ExpectNear(h.point, point);
            ExpectNear(h.normal, normal);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Chunk("Chunk", {0, 0, 0}, c.mesh);
        for (int x = 0; x < kSide; ++x)
            for (int z = 0; z < kSide; ++z) {
                const glm::vec3 above(static_cast<float>(x), kSide + 2.f, static_cast<float>(z));
                expectHit(Ray(above, {0, -1, 0}), {above.x, c.top(x, z), above.z}, {0, 1, 0});
            }
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y) {
                int first = 0;
                while (first < kSide && !c.solid(first, y, z)) ++first;
                if (first == kSide) continue;
                const glm::vec3 from(-2.f, static_cast<float>(y), static_cast<float>(z));
                expectHit(Ray(from, {1, 0, 0}), {first - 0.5f, from.y, from.z}, {-1, 0, 0});
            }
    }
}

TEST_F(QueryTest, RayStartingInsideAConvexColliderDoesNotReportIt) {
    struct Case {
        const char* what;
        glm::vec3 origin;
        bool hitsNear;
    };
    const Case cases[] = {
        {"outside", {-5, 0, 0}, true},
        {"inside", {0, 0, 0}, false},
        {"inside near the far face", {0.9f, 0, 0}, false},
    };
    for (int kind = 0; kind < 3; ++kind) {
        Fresh();
        GameObject* nearObj = GameObject::Create("Near");
        if (kind == 0) nearObj->AddComponent<BoxCollider>()->size = glm::vec3(2.f);
        if (kind == 1) nearObj->AddComponent<SphereCollider>()->radius = 1.f;
        if (kind == 2) {
            auto* cap = nearObj->AddComponent<CapsuleCollider>();
            cap->radius = 1.f;
            cap->height = 4.f;
        }
        GameObject* farObj = Box("Far", {5, 0, 0});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(kind) + " " + c.what);
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(Ray(c.origin, {1, 0, 0}), hit));
            EXPECT_EQ(hit.collider->gameObject(), c.hitsNear ? nearObj : farObj);
            if (c.hitsNear) {
            EXPECT_NEAR(hit.distance, 4.f, 1e-3f);
        }
        }
    }
}

// A box collider is solved exactly, a one-block mesh through its triangle
// tree: the same turned and stretched cube both ways must give the same hits
// to both queries, face, distance and normal, wherever the box is flat. Along
// its edges the box is rounded by Bullet's collision margin, so rays landing
// there are left out.
TEST_F(QueryTest, BoxHitsAgreeWithTheSameCubeAsAMesh) {
    constexpr int kBoxLayer = 8, kMeshLayer = 9;
    constexpr float kRounding = 0.06f;  // the margin (4 cm) and some slack
    const Mesh cube = VoxelSurface::Columns(1, [](int, int) { return 1; });
    const glm::vec3 centre{3.f, 2.f, -1.f};
    const glm::vec3 scale{2.f, 0.5f, 1.5f};
    const glm::quat turn(glm::radians(glm::vec3(20.f, 35.f, -10.f)));
    GameObject* box = Box("Box", centre);
    box->SetLayer(kBoxLayer);
    MeshCollider* mesh = Chunk("Cube", centre, cube, kMeshLayer);
    for (Transform* t : {box->transform(), mesh->transform()}) {
        t->SetRotation(turn);
        t->SetLocalScale(scale);
    }
    Random::InitState(5);
    const int rays = Sanitized() ? 200 : 2000;
    int compared = 0;
    for (int i = 0; i < rays; ++i) {
        const glm::vec3 from = centre + glm::vec3(Random::Range(-4.f, 4.f), Random::Range(-4.f, 4.f), Random::Range(-4.f, 4.f));
        const glm::vec3 aim = centre + glm::vec3(Random::Range(-1.f, 1.f), Random::Range(-1.f, 1.f), Random::Range(-1.f, 1.f));
        RayQuery q = Ray(from, aim - from, Random::Range(1.f, 10.f));
        SCOPED_TRACE(Str(q.origin) + " -> " + Str(q.direction));
        q.layers = LayerMask::Only(kMeshLayer);
        RaycastHit expected;
        const bool hits = Physics::Raycast(q, expected);
        if (hits) {
            // In the box's frame: on an edge when two coordinates reach the rim.
            const glm::vec3 local = glm::abs(glm::inverse(turn) * (expected.point - centre));
            const glm::vec3 half = scale * 0.5f - kRounding;
            if ((local.x > half.x) + (local.y > half.y) + (local.z > half.z) >= 2) continue;
        }
        q.layers = LayerMask::Only(kBoxLayer);
        RaycastHit nearest, all[2];
        ASSERT_EQ(Physics::Raycast(q, nearest), hits);
        ASSERT_EQ(Physics::RaycastAll(q, all), hits ? 1 : 0);
        if (!hits) continue;
        ++compared;
        for (const RaycastHit& h : {nearest, all[0]}) {
            EXPECT_EQ(h.collider->gameObject(), box);
            EXPECT_NEAR(h.distance, expected.distance, 1e-4f);
            ExpectNear(h.normal, expected.normal, 1e-4f);
            ExpectNear(h.point, expected.point, 1e-3f);
        }
    }
    EXPECT_GT(compared, rays / 4);
}

TEST_F(QueryTest, RaycastAllReportsEachColliderOnceNearestFirst) {
    // Two separate columns in one chunk: the ray crosses two front faces of
    // the same collider and must report it once, at the nearer face.
    const Mesh twoColumns = VoxelSurface::Columns(8, [](int x, int z) { return z == 0 && (x == 2 || x == 6) ? 3 : 0; });
    MeshCollider* chunk = Chunk("Chunk", {0, 0, 0}, twoColumns);
    GameObject* a = Box("A", {-4, 1, 0});
    GameObject* b = Box("B", {-2, 1, 0});
    GameObject* behind = Box("Behind", {-12, 1, 0});  // behind the origin
    RaycastHit hits[8];
    const int n = Physics::RaycastAll(Ray({-10, 1, 0}, {1, 0, 0}), hits);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(hits[0].collider->gameObject(), a);
    EXPECT_NEAR(hits[0].distance, 5.5f, 1e-3f);
    EXPECT_EQ(hits[1].collider->gameObject(), b);
    EXPECT_EQ(hits[2].collider, chunk);
    EXPECT_NEAR(hits[2].distance, 11.5f, 1e-3f);  // the face at x = 1.5, not the one at 5.5
    for (int i = 0; i < n; ++i) EXPECT_NE(hits[i].collider->gameObject(), behind);

    // A buffer too small keeps the nearest.
    RaycastHit two[2];
    ASSERT_EQ(Physics::RaycastAll(Ray({-10, 1, 0}, {1, 0, 0}), two), 2);
    EXPECT_EQ(two[0].collider->gameObject(), a);
    EXPECT_EQ(two[1].collider->gameObject(), b);
}

TEST_F(QueryTest, MasksTriggersAndInactiveObjects) {
    GameObject* wall = Box("Wall", {0, 0, 5});
    wall->SetLayer(8);
    GameObject* trigger = Box("Trigger", {0, 0, 3});
    trigger->GetComponent<BoxCollider>()->isTrigger = true;
    GameObject* hidden = Box("Hidden", {0, 0, 2});
    hidden->SetActive(false);
    GameObject* tmpl = Templates::Create("Crate");
    tmpl->transform()->SetPosition({0, 0, 1});
    tmpl->AddComponent<BoxCollider>();

    struct Case {
        const char* what;
        LayerMask mask;
        bool triggers;
        GameObject* expected;
    };
    const Case cases[] = {
        {"all layers", LayerMask::All(), false, wall},
        {"triggers asked for", LayerMask::All(), true, trigger},
        {"wall's layer masked out", LayerMask::All().Without(8), false, nullptr},
        {"only the wall's layer", LayerMask::Only(8), true, wall},
        {"empty mask", LayerMask::None(), true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RayQuery q = Ray({0, 0, 0}, {0, 0, 1});
        q.layers = c.mask;
        q.hitTriggers = c.triggers;
        RaycastHit hit;
        const bool got = Physics::Raycast(q, hit);
        ASSERT_EQ(got, c.expected != nullptr);
        if (got) {
            EXPECT_EQ(hit.collider->gameObject(), c.expected);
        }
    }
    // Activated, the hidden box is in the world at once.
    hidden->SetActive(true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_EQ(hit.collider->gameObject(), hidden);
    // Destroyed at the end of the frame, it is gone from the next query.
    Scene::Destroy(hidden);
    Frame::Step();
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_EQ(hit.collider->gameObject(), wall);
}

TEST_F(QueryTest, BadQueriesReturnNoHit) {
    Box("Wall", {0, 0, 5});
    struct Case {
        const char* what;
        glm::vec3 origin, direction;
        float maxDistance;
    };
    const Case cases[] = {
        {"zero direction", {0, 0, 0}, {0, 0, 0}, 100},
        {"NaN direction", {0, 0, 0}, {kNaN, 0, 1}, 100},
        {"infinite direction", {0, 0, 0}, {0, 0, std::numeric_limits<float>::infinity()}, 100},
        {"NaN origin", {kNaN, 0, 0}, {0, 0, 1}, 100},
        {"zero distance", {0, 0, 0}, {0, 0, 1}, 0},
        {"negative distance", {0, 0, 0}, {0, 0, 1}, -5},
        {"NaN distance", {0, 0, 0}, {0, 0, 1}, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        RaycastHit all[4];
        const RayQuery q = Ray(c.origin, c.direction, c.maxDistance);
        EXPECT_FALSE(Physics::Raycast(q, hit));
        EXPECT_EQ(Physics::RaycastAll(q, all), 0);
        EXPECT_FALSE(Physics::SphereCast(q, 0.5f, hit));
    }
    Collider* found[4];
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 5}, 0.f, found), 0);
    EXPECT_EQ(Physics::OverlapSphere({kNaN, 0, 5}, 1.f, found), 0);
    // The cursor's very long ray still works.
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}, 9999.9f), hit));
}

TEST_F(QueryTest, OverlapSphereTestsShapesNotBoxes) {
    // A long thin bar turned 45 degrees: its bounding box covers both probe
    // points, its shape only the one along its length.
    GameObject* bar = Box("Bar", {0, 0, 0}, {10, 0.2f, 0.2f});
    bar->transform()->SetEulerAngles({0, 45, 0});
    const glm::vec3 along = bar->transform()->right() * 3.f;
    const glm::vec3 across = bar->transform()->forward() * 3.f;
    Collider* found[8];
    ASSERT_EQ(Physics::OverlapSphere(along, 0.3f, found), 1);
    EXPECT_EQ(found[0]->gameObject(), bar);
    EXPECT_EQ(Physics::OverlapSphere(across, 0.3f, found), 0);

    // Several at once come in creation order, whatever their distance.
    GameObject* first = Sphere("First", {20, 0, 2}, 0.5f);
    GameObject* second = Sphere("Second", {20, 0, 0}, 0.5f);
    GameObject* third = Sphere("Third", {20, 0, 1}, 0.5f);
    third->GetComponent<SphereCollider>()->isTrigger = true;
    ASSERT_EQ(Physics::OverlapSphere({20, 0, 1}, 1.2f, found), 2);
    EXPECT_EQ(found[0]->gameObject(), first);
    EXPECT_EQ(found[1]->gameObject(), second);
    ASSERT_EQ(Physics::OverlapSphere({20, 0, 1}, 1.2f, found, LayerMask::All(), true), 3);
    EXPECT_EQ(found[2]->gameObject(), third);
}

TEST_F(QueryTest, SphereCastStopsAtFirstContact) {
    Box("Wall", {0, 0, 5});  // near face at z = 4.5
    RaycastHit hit;
    // The sphere's centre passes 0.3 m over the top edge: it touches the edge
    // when 0.4 m short of it (0.3^2 + 0.4^2 = 0.5^2).
    ASSERT_TRUE(Physics::SphereCast(Ray({0, 0.8f, 0}, {0, 0, 1}), 0.5f, hit));
    EXPECT_NEAR(hit.distance, 4.1f, 0.03f);
    EXPECT_NEAR(hit.point.z, 4.5f, 0.03f);
    EXPECT_NEAR(hit.point.y, 0.5f, 0.03f);
    // A ray at that height passes over the wall; the sphere does not.
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0.8f, 0}, {0, 0, 1}), hit));
}

TEST_F(QueryTest, MeshCollidersRefuseBadMeshes) {
    struct Case {
        const char* what;
        std::vector<glm::vec3> vertices;
        std::vector<uint32_t> indices;
        const char* warning;  // "" when accepted
        int triangles;
    };
    const std::vector<glm::vec3> quad = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    const Case cases[] = {
        {"index out of range", quad, {0, 1, 7}, "Physics: mesh collider on 'M': index 7 is out of range (4 vertices); collider left empty", 0},
        {"count not a multiple of 3", quad, {0, 1, 3, 1}, "Physics: mesh collider on 'M': index count 4 is not a multiple of 3; collider left empty", 0},
        {"empty", {}, {}, "", 0},
        {"degenerate triangle skipped", quad, {0, 1, 3, 1, 2, 3, 0, 0, 1}, "", 2},
        {"only degenerate", quad, {0, 0, 1, 2, 2, 2}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        Mesh mesh;
        mesh.vertices = c.vertices;
        mesh.submeshes = {c.indices};  // written directly: SetTriangles would refuse the bad ones
        GameObject* o = GameObject::Create("M");
        MeshCollider* m = o->AddComponent<MeshCollider>();
        m->SetMesh(&mesh);
        EXPECT_EQ(m->triangleCount(), c.triangles);
        if (*c.warning) {
            EXPECT_TRUE(log.Contains(c.warning)) << log.Dump();
        } else {
            EXPECT_EQ(log.Count(LogLevel::Warning), 0) << log.Dump();
        }
        RaycastHit hit;
        EXPECT_EQ(Physics::Raycast(Ray({0.5f, 1, 0.5f}, {0, -1, 0}), hit), c.triangles > 0);
        Scene::DestroyImmediate(o);
    }
}

TEST_F(QueryTest, SetMeshSwapsTheShapeInPlace) {
    MeshCollider* chunk = Chunk("Chunk", {0, 0, 0}, SlabWithColumn());
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({4, 5, 4}, {0, -1, 0}), hit));
    EXPECT_NEAR(hit.point.y, 2.5f, 1e-3f);
    // The rebuild sets none first, then the new mesh (the column dug away).
    chunk->SetMesh(nullptr);
    EXPECT_FALSE(Physics::Raycast(Ray({4, 5, 4}, {0, -1, 0}), hit));
    const Mesh flat = VoxelSurface::Columns(8, [](int, int) { return 1; });
    chunk->SetMesh(&flat);
    // Each side of the slab is one rectangle: 6 x 2 triangles instead of 2 x 8 x 8 + 4 x 8 x 2.
    EXPECT_EQ(chunk->shapeTriangleCount(), 12);
    EXPECT_EQ(chunk->triangleCount(), 2 * (8 * 8 * 2 + 4 * 8));
    ASSERT_TRUE(Physics::Raycast(Ray({4, 5, 4}, {0, -1, 0}), hit));
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
    EXPECT_EQ(hit.collider, chunk);
}

TEST_F(QueryTest, LayerNamesComeFromTheContentTable) {
    Layers::ReloadNames();
    EXPECT_EQ(Physics::LayerToName(0), "Default");
    EXPECT_EQ(Physics::LayerToName(26), "KubrelNoCollide");
    EXPECT_EQ(Physics::LayerToName(3), "");
    EXPECT_EQ(Physics::LayerToName(40), "");
    EXPECT_EQ(Physics::NameToLayer("KubrelNoCollide"), 26);
    EXPECT_EQ(Physics::NameToLayer("Nope"), -1);
    EXPECT_EQ(Physics::NameToLayer(""), -1);
    RegisterPhysicsTypes();
    ASSERT_NE(SceneLoader::layerFromName, nullptr);
    EXPECT_EQ(SceneLoader::layerFromName("KubrelNoCollide"), 26);

    Physics::IgnoreLayerCollision(26, 3);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(3, 26));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 4));
    Physics::IgnoreLayerCollision(3, 26, false);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(26, 3));
}

TEST_F(QueryTest, HeightfieldAndItsTreesReportAsTheTerrain) {
    GameObject* terrain = GameObject::Create("Terrain");
    terrain->transform()->SetPosition({100, 0, 100});
    auto* field = terrain->AddComponent<HeightfieldCollider>();
    // 3x3 samples over 10 x 10 m, rising along x from 0 to 4 m.
    const float heights[] = {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1};
    field->SetHeights(3, heights, {10, 4, 10});
    const TreeCapsule trees[] = {{{2, 0, 8}, 0.4f, 6}};
    field->SetTrees(trees);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({102.5f, 20, 105}, {0, -1, 0}), hit));
    EXPECT_NEAR(hit.point.y, 1.f, 1e-3f);  // a quarter of the way up the slope
    EXPECT_EQ(hit.collider, field);
    ASSERT_TRUE(Physics::Raycast(Ray({90, 2, 108}, {1, 0, 0}), hit));
    EXPECT_NEAR(hit.point.x, 101.6f, 1e-2f);  // the trunk's near side
    EXPECT_EQ(hit.collider, field);
    // Felled: the array changes and the trunk is gone.
    field->SetTrees({});
    ASSERT_TRUE(Physics::Raycast(Ray({90, 2, 108}, {1, 0, 0}), hit));
    EXPECT_GT(hit.point.x, 104.f);  // now the slope stops it
}

}  // namespace
}  // namespace dravik::testing
