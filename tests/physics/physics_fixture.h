// tests/physics/physics_fixture.h
//
// A fresh engine and physics world per test, and small builders for the
// scenes the physics tests use: boxes, bodies, block-surface chunks.
#pragma once
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/layers.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/voxel_surface.h"
#include "tests/testing/testing.h"

#include <glm/vec3.hpp>

#include <string>

namespace dravik::testing {

class PhysicsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Fresh();
    }
    // A new scene, clock and world, as at the start of a test.
    static void Fresh() {
        Frame::ResetAll();
        // Frames of exactly this length then run exactly one fixed step each.
        Time::SetFixedDeltaTime(0.02f);
        Physics::ResetWorld();
        Layers::ResetCollisionMatrix();
        Physics::SetGravity({0.f, -9.81f, 0.f});
    }
    void TearDown() override {
        EngineTest::TearDown();
        Layers::ResetCollisionMatrix();
    }

    // n frames of exactly one fixed step each.
    static void Steps(int n) {
        for (int i = 0; i < n; ++i) Frame::Step(Time::fixedDeltaTime());
    }

    static GameObject* Box(const std::string& name, const glm::vec3& position, const glm::vec3& size = glm::vec3(1.f)) {
        GameObject* o = GameObject::Create(name);
        o->transform()->SetPosition(position);
        o->AddComponent<BoxCollider>()->size = size;
        return o;
    }

    static Rigidbody* Body(GameObject* o, float mass = 1.f) {
        Rigidbody* rb = o->AddComponent<Rigidbody>();
        rb->mass = mass;
        return rb;
    }

    static GameObject* Sphere(const std::string& name, const glm::vec3& position, float radius) {
        GameObject* o = GameObject::Create(name);
        o->transform()->SetPosition(position);
        o->AddComponent<SphereCollider>()->radius = radius;
        return o;
    }

    // A chunk object at `origin` whose collision mesh is `mesh` (block
    // (x, y, z) centred at origin + (x, y, z)).
    static MeshCollider* Chunk(const std::string& name, const glm::vec3& origin, const Mesh& mesh, int layer = 0) {
        GameObject* o = GameObject::Create(name);
        o->SetLayer(layer);
        o->transform()->SetPosition(origin);
        MeshCollider* m = o->AddComponent<MeshCollider>();
        m->SetMesh(&mesh);
        return m;
    }

    // A flat floor: a side x side slab of blocks, top face at y = top.
    static MeshCollider* Floor(float top, int side = 16, const glm::vec3& corner = {0.f, 0.f, 0.f}) {
        const Mesh mesh = VoxelSurface::Columns(side, [](int, int) { return 1; });
        return Chunk("Floor", corner + glm::vec3(0.f, top - 0.5f, 0.f), mesh);
    }

    static CharacterController* Walker(const std::string& name, const glm::vec3& feet) {
        GameObject* o = GameObject::Create(name);
        o->transform()->SetPosition(feet);
        return o->AddComponent<CharacterController>();  // centre (0, 1, 0), height 2: feet at the origin
    }
};

}  // namespace dravik::testing
