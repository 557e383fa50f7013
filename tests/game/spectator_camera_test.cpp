// The spectator camera on a dead body: a ragdoll tumbles away from the
// spot its character died on, and the camera looks where it goes.
#include "characters/combat/damage_manager.h"
#include "characters/combat/ragdoll_replace.h"
#include "engine/render/camera.h"
#include "game/spectator_camera.h"
#include "tests/physics/physics_fixture.h"

namespace dravik::testing {
namespace {

class SpectatorCameraTest : public PhysicsTest {
protected:
    // A body whose root stays where it was made while its hips drop from 5 m.
    static GameObject* Ragdoll() {
        GameObject* body = GameObject::Create("Body");
        body->AddComponent<RagdollReplace>();
        GameObject* hips = Box("Hips", {0.f, 5.f, 0.f}, glm::vec3(0.4f));
        hips->transform()->SetParent(body->transform(), true);
        PhysicsTest::Body(hips);
        return body;
    }
};

TEST_F(SpectatorCameraTest, FollowsTheRagdollRootWhenAskedElseTheBody) {
    for (const bool ragdoll : {true, false}) {
        SCOPED_TRACE(ragdoll ? "useragdoll" : "the body's own point");
        Fresh();
        GameObject* eye = GameObject::Create("Spectator");
        eye->AddComponent<Camera>();
        SpectreCamera* spectre = eye->AddComponent<SpectreCamera>();
        spectre->useragdoll = ragdoll;
        GameObject* body = Ragdoll();
        ASSERT_TRUE(DamageManager::lookAfterDead);
        DamageManager::lookAfterDead(*body);
        Steps(30);  // 0.6 s: the hips have fallen well over a metre
        const glm::vec3 hips = body->transform()->Find("Hips")->position();
        ASSERT_LT(hips.y, 4.f);
        const glm::vec3 looked = ragdoll ? hips : body->transform()->position();
        EXPECT_NEAR(glm::distance(eye->transform()->position(), looked + spectre->PositionOffset), 0.f, 1e-3f);
    }
}

}  // namespace
}  // namespace dravik::testing
