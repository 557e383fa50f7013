// The shipped block-building scene played headless with scripted input on a
// fixed seed: the player lands, walks and looks, uses the palette, builds,
// breaks, toggles, picks by digit, earns blocks by video and saves.
#include "building/char_control.h"
#include "building/example_inventory.h"
#include "building/mouse_look.h"
#include "engine/ads/advertising.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/input/scripted_input.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/screen.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/gui.h"
#include "game/game_menu.h"
#include "game/game_state.h"
#include "tests/sandbox/sandbox_scene.h"
#include "world/chunk.h"
#include "world/chunk_data_files.h"
#include "world/engine.h"
#include "world/region_file.h"
#include "world/rle.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dravik::testing {
namespace {

using SandboxPlay = SandboxScene;

TEST_F(SandboxPlay, TheSpawnedPlayerWalksAlongItsForwardAndLooksAround) {
    WaitForSpawn();
    const glm::vec3 start = player->transform()->position();
    EXPECT_NEAR(glm::length(body->velocity()), 0.f, 0.05f) << "standing still on the ground";
    const glm::vec3 forward = player->transform()->forward();

    Script("0 key_down w\n40 key_up w\n");
    Frames(60);
    const glm::vec3 moved = player->transform()->position() - start;
    const glm::vec3 flat(moved.x, 0.f, moved.z);
    EXPECT_GT(glm::length(flat), 1.f);
    EXPECT_GT(glm::dot(glm::normalize(flat), glm::normalize(glm::vec3(forward.x, 0.f, forward.z))), 0.95f);

    // Sideways motion turns the body; a long way up tilts only the camera, and only so far.
    const Transform* eye = Camera::main()->transform();
    Script("0 mouse_move 640 360\n1 mouse_move 700 360\n3 mouse_move 700 5000\n");
    Frames(8);
    const glm::vec3 turned = player->transform()->forward();
    EXPECT_LT(glm::dot(turned, forward), 0.99f) << "the body turned";
    EXPECT_NEAR(turned.y, 0.f, 1e-4f) << "the body stays upright";
    const float pitch = glm::degrees(std::asin(glm::clamp(eye->forward().y, -1.f, 1.f)));
    const auto* look = eye->gameObject()->GetComponent<MouseLook>();
    ASSERT_NE(look, nullptr);
    EXPECT_NEAR(std::abs(pitch), look->maximumY, 0.5f) << "pitch clamped";
}

TEST_F(SandboxPlay, ThePaletteFillsTheHandLocksCellsAndGrowsByFinishedVideosOnly) {
    WaitForSpawn();
    Frames(120);  // the opening interstitial has gone
    PressKey("escape");
    ASSERT_TRUE(control->isInvOpened);
    EXPECT_TRUE(GameState::IsPause());
    int usable = 0;
    ASSERT_GT(DrawnCells(&usable), 3);
    EXPECT_EQ(usable, 3);

    ClickCell(1);
    EXPECT_EQ(control->lastIDBlock, 1);
    ASSERT_TRUE(control->lastObjectOnHand);
    const auto& held = control->lastObjectOnHand->GetComponent<MeshFilter>()->mesh;
    EXPECT_EQ(held->vertices.size(), 24u);
    EXPECT_EQ(held->TriangleIndexCount(), 36u);
    ClickCell(5);  // beyond the first three: locked
    EXPECT_EQ(control->lastIDBlock, 1);

    // A video watched to the end unlocks three more; one closed early nothing.
    struct Case {
        AdOutcome outcome;
        int unlocked;
    };
    for (const Case& c : {Case{AdOutcome::Completes, 6}, Case{AdOutcome::ClosedEarly, 6}}) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        if (!control->isInvOpened) PressKey("escape");
        ASSERT_TRUE(control->isInvOpened);
        Frames(100);  // any interstitial from the toggles has gone
        Advertising::nextRewardedOutcome = c.outcome;
        ClickObject("Reward");
        EXPECT_FALSE(control->isInvOpened) << "the reward button closes the palette";
        EXPECT_TRUE(GameState::IsPlaying()) << "and resumes with it";
        Frames(150);  // the advert runs in unscaled time
        EXPECT_EQ(PlayerPrefs::GetInt("unblock", 3), c.unlocked);
        PressKey("escape");
        Frames(2);
        DrawnCells(&usable);
        EXPECT_EQ(usable, c.unlocked);
        PressKey("escape");
    }
}

// Pitch and yaw of the view in degrees, as the two look components hold them.
struct View {
    float pitch, yaw;
};

TEST_F(SandboxPlay, TheMouseTurnsTheViewByTheSettingAndClosingThePaletteDoesNotJumpIt) {
    WaitForSpawn();
    const auto* look = Camera::main()->transform()->gameObject()->GetComponent<MouseLook>();
    ASSERT_NE(look, nullptr);
    auto view = [&] { return View{look->rotationY, player->transform()->eulerAngles().y}; };
    // Pointer motion in pixels from where the pointer is, in one frame.
    glm::vec2 pointer = ScriptedInput::pointer();
    auto move = [&](float dx, float dy) {
        pointer += glm::vec2(dx, dy);
        Script("0 mouse_move " + std::to_string(pointer.x) + " " + std::to_string(pointer.y) + "\n");
        Frames(2);
    };
    auto turned = [](float from, float to) { return std::fmod(to - from + 540.f, 360.f) - 180.f; };

    struct Case {
        float setting;  // degrees per pixel; 0: nothing stored
        float degrees;  // turn for 100 pixels
    };
    for (const Case& c : {Case{0.f, 15.f}, Case{0.3f, 30.f}, Case{5.f, 100.f}}) {
        SCOPED_TRACE(c.setting);
        if (c.setting > 0.f) MouseLook::SetSensitivity(c.setting);
        const View before = view();
        move(0.f, 100.f);
        EXPECT_NEAR(view().pitch - before.pitch, std::min(c.degrees, look->maximumY - before.pitch), 0.01f);
        move(100.f, 0.f);
        EXPECT_NEAR(turned(before.yaw, view().yaw), c.degrees, 0.01f);
        move(0.f, -100.f);
    }
    MouseLook::SetSensitivity(MouseLook::kDefaultSensitivity);

    // With the palette open the pointer is free: it goes down to the buttons,
    // takes a block, and after Escape comes back up to the crosshair.
    const View before = view();
    PressKey("escape");
    ASSERT_TRUE(control->isInvOpened);
    move(0.f, -320.f);
    ClickCell(1);
    pointer = ScriptedInput::pointer();
    PressKey("escape");
    ASSERT_FALSE(control->isInvOpened);
    move(640.f - pointer.x, 360.f - pointer.y);
    EXPECT_NEAR(view().pitch, before.pitch, 0.01f) << "the pointer's way back is not a look";
    EXPECT_NEAR(turned(before.yaw, view().yaw), 0.f, 0.01f);
    move(0.f, 20.f);
    EXPECT_NEAR(view().pitch - before.pitch, 3.f, 0.01f) << "the next motion looks again";
}

// The sandbox's pause screen while a character lives is the palette; the
// in-game menu is the other. Both carry the setting.
TEST_F(SandboxPlay, ThePaletteAndTheInGameMenuStepTheMouseSensitivityAndTheStoreKeepsIt) {
    WaitForSpawn();
    auto* menu = Scene::FindObjectOfType<GameMenu>();
    ASSERT_NE(menu, nullptr);
    auto click = [&](const std::string& label) {
        for (const auto& r : GUI::Records()) {
            if (r.kind != "Button" || r.text != label) continue;
            const glm::vec2 c = r.rect.center();
            Script("0 click " + std::to_string(c.x) + " " + std::to_string(Screen::height() - c.y) + "\n");
            Frames(3);
            return;
        }
        FAIL() << "no button " << label;
    };
    auto shown = [] {
        for (const auto& r : GUI::Records())
            if (r.kind == "Label" && r.text.rfind("Mouse sensitivity", 0) == 0) return r.text;
        return std::string("(none)");
    };
    EXPECT_EQ(shown(), "(none)") << "not while playing";
    PressKey("escape");
    ASSERT_TRUE(control->isInvOpened);
    EXPECT_EQ(shown(), "Mouse sensitivity 0.15");
    click("+");
    click("+");
    click("-");
    EXPECT_EQ(shown(), "Mouse sensitivity 0.20");
    PressKey("escape");
    ASSERT_FALSE(control->isInvOpened);

    menu->SetOpen(true);
    Frames(1);
    EXPECT_EQ(shown(), "Mouse sensitivity 0.20");
    click("+");
    EXPECT_EQ(shown(), "Mouse sensitivity 0.25");
    PlayerPrefs::Close();  // as on the next start
    EXPECT_NEAR(PlayerPrefs::GetFloat("mouse_sensitivity", 0.f), 0.25f, 1e-4f);
    for (int i = 0; i < 30; ++i) click("-");
    EXPECT_NEAR(MouseLook::Sensitivity(), MouseLook::kMinSensitivity, 1e-6f) << "never down to no turn at all";
}

// A corridor straight ahead of the eye along +z, the way the player faces at spawn.
struct Corridor {
    glm::vec3 Cell(float ahead) const { return {eye.x, std::round(eye.y), std::round(eye.z) + ahead}; }
    glm::vec3 eye;
};

TEST_F(SandboxPlay, OnADesktopNoAdvertShowsThePaletteIsOpenAndTheFirstClickBuilds) {
    Advertising::SetTestMode(false);  // as every build without an advert network
    WaitForSpawn();
    EXPECT_EQ(Advertising::shownCount(), 0) << "no opening interstitial";

    const Corridor way{Camera::main()->transform()->position()};
    ASSERT_GT(Camera::main()->transform()->forward().z, 0.999f);
    for (const auto& [ahead, id] : {std::pair{1.f, 0}, {2.f, 0}, {3.f, 3}, {-1.f, 0}})
        Engine::PositionToVoxelInfo(way.Cell(ahead))->SetVoxel(static_cast<BlockId>(id), true);
    Frames(2);
    Script("0 mouse_down 0\n3 mouse_up 0\n");
    Frames(6);
    EXPECT_EQ(At(way.Cell(2)), 1) << "the hand starts with the first cell's block";

    for (int press = 0; press < 3; ++press) PressKey("escape", 2);
    ASSERT_TRUE(control->isInvOpened);
    int usable = 0;
    EXPECT_EQ(DrawnCells(&usable), usable);
    EXPECT_GT(usable, 3);
    EXPECT_EQ(Advertising::shownCount(), 0) << "no interstitial on the third toggle";
    EXPECT_NE(GameObject::Find("Save"), nullptr) << "the palette's other buttons stay";
    for (const char* hidden : {"Reward", "More"}) {
        SCOPED_TRACE(hidden);
        const GameObject* button = GameObject::Find(hidden);
        EXPECT_TRUE(!button || !button->activeInHierarchy());
    }
    ClickCell(12);
    EXPECT_EQ(control->lastIDBlock, 12) << "a cell past the third is usable";
}

TEST_F(SandboxPlay, TapsBuildAndToggleHeldSwingsBreakDigitsPickAndVSavesWhatIsLive) {
    WaitForSpawn();
    Frames(120);
    control->ChangeBlockOnHand(1);
    const Corridor way{Camera::main()->transform()->position()};
    ASSERT_GT(Camera::main()->transform()->forward().z, 0.999f);
    auto put = [&](float ahead, BlockId id) {
        const auto info = Engine::PositionToVoxelInfo(way.Cell(ahead));
        ASSERT_TRUE(info);
        info->SetVoxel(id, true);
    };
    put(1, 0), put(2, 0), put(3, 3);
    put(-1, 0);  // room behind for nothing to hit
    Frames(2);   // rebuilt at the end of the frame

    // A tap on the block 3 ahead puts the held block in the cell in front of it.
    Script("0 mouse_down 0\n3 mouse_up 0\n");
    Frames(6);
    EXPECT_EQ(At(way.Cell(2)), 1);
    EXPECT_EQ(At(way.Cell(3)), 3);

    // Holding through the swing's hit moment breaks what the crosshair is on.
    Script("0 mouse_down 0\n150 mouse_up 0\n");
    Frames(160);
    EXPECT_EQ(At(way.Cell(2)), 0);

    // Taps flip a hatch each way.
    put(2, 7);
    Frames(2);
    for (BlockId expected : {BlockId{70}, BlockId{7}}) {
        Script("0 mouse_down 0\n3 mouse_up 0\n");
        Frames(6);
        EXPECT_EQ(At(way.Cell(2)), expected);
    }

    LogCapture log(false);
    PressKey("5");
    EXPECT_EQ(ExampleInventory::HeldBlock, 5);
    EXPECT_TRUE(log.Contains("Held block is now:5"));
    EXPECT_EQ(control->lastIDBlock, 5) << "the digit changes the block in the hand";

    // V writes the live blocks; a fresh read of the region file finds them.
    PressKey("v");
    const Chunk* chunk = Engine::PositionToVoxelInfo(way.Cell(2))->chunk.get();
    ASSERT_NE(chunk, nullptr);
    const Index region = ChunkDataFiles::GetParentRegion(chunk->ChunkIndex);
    const auto bytes = File::ReadAll(ChunkDataFiles::GetRegionPath(region));
    ASSERT_TRUE(bytes);
    const RegionDecode decoded = DecodeRegion(*bytes);
    const std::u16string& record = decoded.records[ChunkDataFiles::GetChunkRegionIndex(chunk->ChunkIndex)];
    std::vector<BlockId> stored(chunk->VoxelData.size());
    ASSERT_EQ(RleDecode(record, stored).status, RleStatus::Ok);
    EXPECT_EQ(stored, chunk->VoxelData);
}

}  // namespace
}  // namespace dravik::testing
