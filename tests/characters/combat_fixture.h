// tests/characters/combat_fixture.h
//
// A fresh physics world per test and builders for what fights in it:
// targets made of a walking capsule around boxed body parts, and a shooter
// that owns a hit finder. Everything stands on the manual clock.
#pragma once

#include "characters/combat/damage_manager.h"
#include "characters/combat/fps_ray_active.h"
#include "characters/combat/hit_mark.h"
#include "engine/net/network.h"
#include "engine/physics/character_controller.h"
#include "tests/physics/physics_fixture.h"

#include <string>

namespace dravik::testing {

class CombatTest : public PhysicsTest {
protected:
    void TearDown() override {
        Network::Reset();
        PhysicsTest::TearDown();
    }
    // A fresh world, offline or as a host on loopback with no clients.
    static void FreshOn(bool host) {
        Network::Reset();
        Fresh();
        if (!host) return;
        Network::settings().bindAddress = "127.0.0.1";
        ASSERT_EQ(Network::InitializeServer(4, 0, false), NetworkConnectionError::NoError);
    }

    // A character-like target: DamageManager and capsule at the root (on
    // the capsules' layer unless told otherwise), one box hit zone 0.6 m
    // wide at chest height that passes hits on.
    static DamageManager* Target(const std::string& name, const glm::vec3& feet, const std::string& team = "",
                                 float mult = 1.f, const std::string& partTag = "Untagged",
                                 bool capsuleLayer = true) {
        GameObject* root = GameObject::Create(name);
        root->transform()->SetPosition(feet);
        if (capsuleLayer) root->SetLayer(Physics::NameToLayer(FPSRayActive::kCapsuleLayer));
        DamageManager* dm = root->AddComponent<DamageManager>();
        dm->Team = team;
        root->AddComponent<CharacterController>();
        Part(root, "Chest", {0.f, 1.2f, 0.f}, mult)->gameObject()->tag = partTag;
        return dm;
    }

    static HitMark* Part(GameObject* root, const std::string& name, const glm::vec3& local, float mult = 1.f) {
        GameObject* part = GameObject::Create(name);
        part->transform()->SetParent(root->transform(), false);
        part->transform()->SetLocalPosition(local);
        part->AddComponent<BoxCollider>()->size = glm::vec3(0.6f);
        HitMark* mark = part->AddComponent<HitMark>();
        mark->DamageMult = mult;
        mark->Freeze = true;
        return mark;
    }

    static FPSRayActive* Shooter(const glm::vec3& feet, const std::string& name = "Shooter") {
        GameObject* root = GameObject::Create(name);
        root->transform()->SetPosition(feet);
        root->AddComponent<CharacterController>();
        return root->AddComponent<FPSRayActive>();
    }
};

}  // namespace dravik::testing
