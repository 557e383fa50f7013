// tests/sandbox/sandbox_scene.h
//
// The shipped block-building scene, loaded in-process with every game layer
// of the window (null renderer), a fixed world seed and scripted input, so a
// test plays the real scene file frame by frame and looks at its objects.
#pragma once

#include "tests/testing/testing.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace dravik {
class CharControl;
class GameObject;
class Rigidbody;
}  // namespace dravik

namespace dravik::testing {

class SandboxScene : public EngineTest {
protected:
    static constexpr int64_t kSeed = 424242;

    void SetUp() override;
    void TearDown() override;

    // Runs frames of 1/60 s until the player stands on meshed ground.
    void WaitForSpawn(int maxFrames = 1200);
    void Frames(int n);
    void Script(const std::string& text);
    // The block id at a world position (65535 outside loaded chunks).
    uint16_t At(const glm::vec3& world) const;
    // Clicks the centre of the palette cell for `id` as the canvas drew it.
    void ClickCell(uint16_t id);
    // Clicks the centre of a drawn canvas control by its object's name.
    void ClickObject(const std::string& name);
    // Palette cells drawn now, and how many of them are usable.
    int DrawnCells(int* usable = nullptr) const;
    void PressKey(const std::string& key, int framesAfter = 3);

    void ClickWhere(const std::function<bool(const GameObject*)>& match, const std::string& what);

    GameObject* player = nullptr;
    Rigidbody* body = nullptr;
    CharControl* control = nullptr;
};

}  // namespace dravik::testing
