// Block targeting: the view ray's events and their order, the marker, the
// range fix-up, and the enter / stay events of an object walking through cells.
#include "building/camera_events_sender.h"
#include "building/collider_events_sender.h"
#include "engine/core/log.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "tests/building/building_fixture.h"
#include "tests/building/recorder.h"
#include "world/engine.h"

namespace dravik::testing {

DRAVIK_TYPE(Recorder)

std::string Recorder::Where(const VoxelInfo& info) {
    // A dash takes the place of a missing chunk, so a null chunk pointer is not dereferenced. With
    // a chunk the text is chunk index, slash, voxel index, such as "1,0,0/0,3,3".
    return (info.chunk ? info.chunk->ChunkIndex.ToString() : std::string("-")) + "/" + info.index.ToString();
}

namespace {

using Events = std::vector<std::string>;

class TargetingTest : public BuildingTest {
protected:
    // The event list is static and outlives each test, so it is emptied here before the new world
    // can add to it.
    void SetUp() override {
        BuildingTest::SetUp();
        Types::Register<Recorder>();
        Recorder::events.clear();
        MakeWorld();
    }
    // A camera at (2, 3, 1) looking along +z with the sender and a recorder.
    CameraEventsSender* MakeEye(float range) {
        GameObject* eye = GameObject::Create("eye");
        eye->SetActive(false);  // the range is read when the sender wakes
        eye->transform()->SetPosition({2.f, 3.f, 1.f});
        AddMainCamera(eye);
        auto* s = eye->AddComponent<CameraEventsSender>();
        s->Range = range;
        // The view ray tests listen through this recorder on the eye; the walker tests further
        // down add theirs to a block template instead.
        eye->AddComponent<Recorder>();
        eye->SetActive(true);
        return s;
    }
    // Hands over the events and leaves the list empty, so each check sees only what arrived since
    // the last call.
    Events Take() { return std::exchange(Recorder::events, {}); }
};

// Cells are centred on whole coordinates, so the block at z = 7 has its near face at 6.5, which is
// 5.5 from the eye at z = 1. The block at z = 6 is 4.5 away. One miss and one hit pin the
// corrected range between those two distances.
TEST_F(TargetingTest, RangeBelowOneIsFiveWithOneWarning) {
    Put({2.f, 3.f, 7.f}, 1);  // its near face 5.5 away
    LogCapture log;
    MakeEye(-1.f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains("Kubrel: CameraEventSender.Range must be greater than 0. Setting Range to 5."))
        << log.Dump();
    Frames(1);
    EXPECT_TRUE(Take().empty());
    Put({2.f, 3.f, 6.f}, 1);  // 4.5 away
    Frames(1);
    EXPECT_EQ(Take(), Events{"look 2,3,6"});
}

TEST_F(TargetingTest, ButtonEventsFollowTheLookInOrder) {
    Put({2.f, 3.f, 4.f}, 1);
    MakeEye(5.f);
    // The leading number is a frame counted from this call, and the mouse button comes last.
    // Button 2 stays down from frame 1 on.
    Script("0 mouse_down 0\n0 mouse_up 0\n1 mouse_down 2\n2 mouse_down 1\n");
    Frames(1);
    EXPECT_EQ(Take(), (Events{"look 2,3,4", "down 0", "up 0"}));  // tapped within the frame: never held
    Frames(1);
    EXPECT_EQ(Take(), (Events{"look 2,3,4", "down 2", "hold 2"}));
    Frames(1);
    // Buttons report in number order, not in the order they were pressed: button 1 sends its down
    // and hold before the older button 2 sends its hold.
    EXPECT_EQ(Take(), (Events{"look 2,3,4", "down 1", "hold 1", "hold 2"}));
}

TEST_F(TargetingTest, AMissHidesTheMarkerAndSendsNoButtons) {
    GameObject* marker = GameObject::Create("selected block graphics");
    auto* renderer = marker->AddComponent<MeshRenderer>();
    Put({2.f, 3.f, 4.f}, 1);
    auto* s = MakeEye(5.f);
    // The test never assigns this field. The sender has filled it by the time MakeEye returns,
    // which is why the marker is created first.
    EXPECT_EQ(s->SelectedBlockGraphics.get(), marker);
    Script("0 mouse_down 0\n2 mouse_up 0\n");
    Frames(1);
    EXPECT_EQ(Take(), (Events{"look 2,3,4", "down 0", "hold 0"}));
    // Button 0 is still down when the block goes. The next two frames hold and then release it
    // with no target, and neither event may be sent.
    Put({2.f, 3.f, 4.f}, 0);
    Frames(2);  // released while aiming at nothing
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(renderer->enabled());
}

TEST_F(TargetingTest, APressThatStartsOverTheUiIsTheUisOnly) {
    RenderSystem::Install();
    CanvasRenderer::Install();
    EventSystem::Install();
    EventSystem::Reset();
    GameObject* canvas = GameObject::Create("canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    GameObject* cell = GameObject::Create("cell");
    cell->transform()->SetParent(canvas->transform(), false);
    cell->AddComponent<RectTransform>()->sizeDelta = {200.f, 200.f};  // over the screen centre
    cell->AddComponent<Image>();
    Put({2.f, 3.f, 4.f}, 1);
    MakeEye(5.f);
    Cursor::lockState = CursorLockMode::None;  // the palette frees the pointer
    Script("0 mouse_move 640 360\n");
    Frames(2);  // the canvas is drawn once, so the pointer can find the cell
    // Drops the looks of the two warm-up frames, so the next check counts only the frames of the
    // press.
    Take();
    Script("0 mouse_down 0\n1 mouse_up 0\n");
    Frames(3);
    // The look goes on in all three frames, but the down, the hold and also the release stay with
    // the cell.
    EXPECT_EQ(Take(), (Events{"look 2,3,4", "look 2,3,4", "look 2,3,4"}));
    // The same script without the cell gets through, which shows that the cell kept the first
    // press from the block.
    cell->SetActive(false);
    Frames(2);
    Take();
    Script("0 mouse_down 0\n1 mouse_up 0\n");
    Frames(2);
    EXPECT_EQ(Take(), (Events{"look 2,3,4", "down 0", "hold 0", "look 2,3,4", "up 0"}));
    EventSystem::Reset();
}

TEST_F(TargetingTest, BothSendingModesLookTwicePerFrame) {
    // Only the cursor mode is switched on here, and the look still arrives twice, once for each
    // mode. Equal targets are not merged into one event.
    Engine::SendCursorEvents = true;
    Put({2.f, 3.f, 4.f}, 1);
    MakeEye(5.f);
    Frames(1);
    EXPECT_EQ(Take(), (Events{"look 2,3,4", "look 2,3,4"}));
}

TEST_F(TargetingTest, EnterOnArrivalStayWhileStillAndAgainAcrossChunks) {
    // The walker moves through empty cells at y = 3, so the recorder goes on the template of block
    // 0, the value that also clears a cell.
    Templates::Find("blocks/block_0")->AddComponent<Recorder>();
    GameObject* walker = GameObject::Create("walker");
    walker->AddComponent<ColliderEventsSender>();
    struct Step {
        glm::vec3 at;
        Events expected;
    };
    // The steps build on each other, since enter or stay depends on the cell before. Chunks are 8
    // cells wide: x = 7 is the last cell of chunk 0 and x = 8 is cell 0 of chunk 1.
    const Step steps[] = {
        {{2.f, 3.f, 2.f}, {"enter 0,0,0/2,3,2"}},
        {{2.2f, 3.1f, 2.f}, {"stay 0,0,0/2,3,2"}},  // same cell
        {{2.f, 3.f, 3.f}, {"enter 0,0,0/2,3,3"}},
        {{7.f, 3.f, 3.f}, {"enter 0,0,0/7,3,3"}},
        {{8.f, 3.f, 3.f}, {"enter 1,0,0/0,3,3"}},  // across the border
        {{2.f, 20.f, 3.f}, {}},                     // no chunk: nothing, and the last cell is kept
        {{8.f, 3.f, 3.f}, {"stay 1,0,0/0,3,3"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at.x);
        walker->transform()->SetPosition(s.at);
        Frames(1);
        EXPECT_EQ(Take(), s.expected);
    }
}

TEST_F(TargetingTest, ABlockWithoutHandlerSendsNothingButMovesTheLastCell) {
    Templates::Find("blocks/block_1")->AddComponent<Recorder>();
    GameObject* walker = GameObject::Create("walker");
    walker->AddComponent<ColliderEventsSender>();
    walker->transform()->SetPosition({2.f, 1.f, 2.f});  // dirt: has the handler
    Frames(1);
    walker->transform()->SetPosition({2.f, 3.f, 2.f});  // air: none
    Frames(1);
    walker->transform()->SetPosition({2.f, 1.f, 2.f});
    Frames(1);
    // Two enters prove that the silent air cell was remembered. Had the last cell stayed on the
    // dirt, the second visit would have been a stay.
    EXPECT_EQ(Take(), (Events{"enter 0,0,0/2,1,2", "enter 0,0,0/2,1,2"}));
}

}  // namespace
}  // namespace dravik::testing
