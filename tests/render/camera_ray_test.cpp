// View rays against the physics world: what a camera shows at a pixel is what
// a ray through that pixel hits, and a locked cursor aims through the middle
// of the screen, where the crosshair is drawn.
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "tests/physics/physics_fixture.h"

namespace dravik::testing {
namespace {

class CameraRayTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        Screen::SetResolution(800, 600);
        GameObject* go = GameObject::Create("Camera");
        go->tag = "MainCamera";
        go->transform()->SetPosition({2, 3, -8});
        go->transform()->LookAt({0, 0, 4});
        camera = go->AddComponent<Camera>();
    }
    void TearDown() override {
        Cursor::lockState = CursorLockMode::None;
        PhysicsTest::TearDown();
    }
    static const Collider* Hit(const glm::vec3& screenPoint) {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        RaycastHit hit;
        return Physics::Raycast(ray.origin, ray.direction, hit, 100.f) ? hit.collider : nullptr;
    }
    static inline Camera* camera = nullptr;
};

TEST_F(CameraRayTest, TheRayThroughAnObjectsPixelHitsThatObject) {
    GameObject* front = Box("front", {0, 0, 0});
    GameObject* behind = Box("behind", {-0.7f, 0.8f, 3}, {1, 3, 1});  // its top shows over the front box
    GameObject* aside = Box("aside", {4, -1, 6});
    Steps(1);
    struct Case {
        const char* what;
        glm::vec3 world;  // a point seen on screen
        const GameObject* hit;
    };
    const Case cases[] = {
        {"front box", {0, 0, 0}, front},
        {"behind, through the front box", {-0.7f, -0.5f, 3}, front},
        {"behind, its top above the front box", {-0.7f, 2.2f, 3}, behind},
        {"box to the side", {4, -1, 6}, aside},
        {"open ground", {-6, 3, 10}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const glm::vec3 pixel = camera->WorldToScreenPoint(c.world);
        ASSERT_GT(pixel.z, 0.f);
        const Collider* hit = Hit(pixel);
        EXPECT_EQ(hit ? hit->gameObject() : nullptr, c.hit);
    }
}

TEST_F(CameraRayTest, ALockedCursorAimsThroughTheScreenMiddle) {
    const glm::vec3 ahead = camera->transform()->position() + camera->transform()->forward() * 6.f;
    GameObject* target = Box("target", ahead, {0.2f, 0.2f, 0.2f});
    Steps(1);
    Cursor::lockState = CursorLockMode::Locked;
    const Collider* hit = Hit(Input::mousePosition());
    EXPECT_EQ(hit ? hit->gameObject() : nullptr, target);
    Cursor::lockState = CursorLockMode::None;
    EXPECT_EQ(Hit({5, 5, 0}), nullptr);  // a corner of the screen
}

}  // namespace
}  // namespace dravik::testing
