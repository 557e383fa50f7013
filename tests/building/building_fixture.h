// tests/building/building_fixture.h
//
// A small hand-made world for the block tools: two real chunks side by side
// (8 blocks a side, a floor of dirt), meshed by the real mesh builder with
// real colliders, the starter blocks from content, and a player made as the
// sandbox makes it: body with a capsule, CharControl, the view-ray sender,
// a camera child carrying the hand, and the hands two levels down.
#pragma once

#include "building/char_control.h"
#include "building/camera_events_sender.h"
#include "engine/core/game_object.h"
#include "tests/testing/testing.h"
#include "world/chunk.h"
#include "world/index.h"

#include <string>
#include <vector>

namespace dravik {
class Rigidbody;
}  // namespace dravik

namespace dravik::testing {

// The camera's header and the voxel world's both declare a Ray, so the
// camera is made in a file of its own: tagged "MainCamera", 1280x720.
Component* AddMainCamera(GameObject* on);

class BuildingTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Chunks (0,0,0) and (1,0,0); dirt on the layers y = 0 and 1.
    void MakeWorld();
    // Rebuilds every chunk an edit flagged, as the end-of-frame step will.
    static void RebuildFlagged();
    // The player standing at `feet` (world), looking along +z, held still
    // (no gravity) unless `falls`.
    void MakePlayer(const glm::vec3& position, bool falls = false);
    static BlockId At(const glm::vec3& world);
    static void Put(const glm::vec3& world, BlockId id);
    static void Script(const std::string& text);
    // Frames of 1/60 s.
    static void Frames(int n);

    Chunk* left = nullptr;
    Chunk* right = nullptr;
    GameObject* chunkTemplate = nullptr;
    GameObject* player = nullptr;
    CharControl* control = nullptr;
    CameraEventsSender* sender = nullptr;
    Rigidbody* body = nullptr;
    Component* camera = nullptr;
    GameObject* hands = nullptr;
};

}  // namespace dravik::testing
