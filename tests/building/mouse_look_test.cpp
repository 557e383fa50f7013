// Looking around: yaw on the body, clamped pitch on the camera, nothing while
// the palette is open, and the shared values that say whether the view turns.
#include "building/mouse_lock.h"
#include "building/mouse_look.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "tests/building/building_fixture.h"

#include <cmath>

namespace dravik::testing {
namespace {

class MouseLookTest : public BuildingTest {
protected:
    void SetUp() override {
        BuildingTest::SetUp();
        Cursor::lockState = CursorLockMode::None;
        MakePlayer({2.f, 2.4f, 1.f});
        yaw = player->AddComponent<MouseLook>();
        yaw->axes = RotationAxes::MouseX;
        pitch = camera->gameObject()->AddComponent<MouseLook>();
        pitch->axes = RotationAxes::MouseY;
    }
    // Pointer motion of (dx, dy) pixels in one frame: 10 pixels are one unit of the axis.
    void Move(float dx, float dy) {
        pointer += glm::vec2(dx, dy);
        Script("0 mouse_move " + std::to_string(pointer.x) + " " + std::to_string(pointer.y) + "\n");
        Frames(1);
    }
    static float Angle(float a) { return std::fmod(a + 540.f, 360.f) - 180.f; }
    glm::vec2 pointer{0.f, 0.f};  // where Input::Reset leaves it
    MouseLook* yaw = nullptr;
    MouseLook* pitch = nullptr;
};

TEST_F(MouseLookTest, YawTurnsTheBodyAndPitchStopsAtItsLimits) {
    Move(20.f, 0.f);  // "Mouse X" 2: 30 degrees
    EXPECT_NEAR(Angle(player->transform()->eulerAngles().y), 30.f, 1e-3f);
    EXPECT_FALSE(MouseLook::Turning());  // each mode measures the axis it does not turn
    Move(0.f, 30.f);  // 45 degrees up
    EXPECT_NEAR(Angle(camera->transform()->localEulerAngles().x), -45.f, 1e-3f);
    Move(0.f, 30.f);  // would be 90: held at 60
    EXPECT_NEAR(Angle(camera->transform()->localEulerAngles().x), -60.f, 1e-3f);
    EXPECT_EQ(pitch->rotationY, 60.f);
    Move(0.f, -200.f);
    EXPECT_EQ(pitch->rotationY, -60.f);
    EXPECT_FALSE(MouseLook::Turning());
}

TEST_F(MouseLookTest, BothAxesOnOneObjectAndNoLookingWithThePaletteOpen) {
    yaw->axes = RotationAxes::MouseXAndY;
    pitch->SetEnabled(false);
    Move(10.f, 10.f);
    EXPECT_NEAR(Angle(player->transform()->localEulerAngles().y), 15.f, 1e-3f);
    EXPECT_NEAR(Angle(player->transform()->localEulerAngles().x), -15.f, 1e-3f);
    control->setActiveInventory(true);
    Move(40.f, 0.f);
    EXPECT_NEAR(Angle(player->transform()->localEulerAngles().y), 15.f, 1e-3f);
}

TEST_F(MouseLookTest, TheLockFlagReachesTheCursorOnlyWhenItChanges) {
    player->AddComponent<MouseLock>();
    MouseLock::MouseLocked = true;
    Frames(1);
    EXPECT_EQ(Cursor::lockState, CursorLockMode::Locked);
    EXPECT_FALSE(Cursor::visible);
    Cursor::visible = true;  // a window shows the pointer for a while
    Frames(1);
    EXPECT_TRUE(Cursor::visible);
    MouseLock::MouseLocked = false;
    Frames(1);
    EXPECT_EQ(Cursor::lockState, CursorLockMode::None);
    EXPECT_TRUE(Cursor::visible);
}

}  // namespace
}  // namespace dravik::testing
