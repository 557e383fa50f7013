// The pause: Escape freezes and resumes, the palette shares that key without
// the two drifting apart, the inventory window closes while paused, and a
// level left while paused does not take the frozen clock along.
#include "building/building_types.h"
#include "building/char_control.h"
#include "building/example_inventory.h"
#include "building/play_state.h"
#include "engine/ads/advertising.h"
#include "engine/core/frame.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "game/game_state.h"
#include "game/game_types.h"
#include "tests/testing/testing.h"

namespace dravik::testing {
namespace {

// Pause, clock, cursor, input and ads are static state shared by the whole process, so the fixture
// sets them before each test and puts them back afterwards.
class GameStateTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterBuildingTypes();
        RegisterGameTypes();
        Advertising::Reset();
        // Shorter than one step of 1/60 s, about 0.0167, so a showing does not stretch over many
        // frames.
        Advertising::showSeconds = 0.01f;
        Input::Install();
        ScriptedInput::Install();
        ScriptedInput::Clear();
        Input::Reset();
        PlayState::Disconnect();
        Time::timeScale = 1.f;
        state = GameObject::Create("game")->AddComponent<GameState>();
        // One frame runs before the test body, so the tests find the game already in play with the
        // cursor locked.
        Frame::Step(1.0 / 60.0);
    }
    void TearDown() override {
        ScriptedInput::Clear();
        Input::Reset();
        EngineTest::TearDown();
        // These resets follow the base teardown, so they have the last word over anything it
        // changes.
        PlayState::Disconnect();
        // A static pointer would otherwise still refer to the control of the finished test.
        CharControl::charControlScript = nullptr;
        Time::timeScale = 1.f;
        Cursor::visible = true;
        Cursor::lockState = CursorLockMode::None;
        Advertising::Reset();
    }
    // Builds a one-line script such as "0 key escape" and steps one frame so that the press is
    // handled before the caller checks. If parsing fails, the ASSERT leaves this helper only; the
    // calling test goes on without the step.
    static void Key(const std::string& key) {
        std::string error;
        ASSERT_TRUE(ScriptedInput::Parse("0 key " + key + "\n", "test", error)) << error;
        Frame::Step(1.0 / 60.0);
    }
    GameState* state = nullptr;
};

TEST_F(GameStateTest, EscapeFreezesTheClockAndShowsTheCursorThenResumes) {
    EXPECT_TRUE(GameState::IsPlaying());
    EXPECT_EQ(Cursor::lockState, CursorLockMode::Locked);
    Key("escape");
    EXPECT_TRUE(GameState::IsPause());
    EXPECT_TRUE(PlayState::IsPause());
    EXPECT_FLOAT_EQ(Time::timeScale, GameState::kPausedTimeScale);
    EXPECT_TRUE(Cursor::visible);
    Frame::Step(1.0 / 60.0);
    EXPECT_EQ(Cursor::lockState, CursorLockMode::None);
    Key("escape");
    EXPECT_TRUE(GameState::IsPlaying());
    EXPECT_FLOAT_EQ(Time::timeScale, 1.f);
    EXPECT_FALSE(Cursor::visible);
}

// Both sides react to the same key, so they could end up opposite, with the palette open while the
// game runs. Odd presses must open and pause, even ones close and resume.
TEST_F(GameStateTest, ThePaletteAndThePauseStayOneState) {
    GameObject* player = GameObject::Create("player");
    auto* control = player->AddComponent<CharControl>();
    control->Inventory = GameObject::Create("palette");
    control->Inventory->SetActive(false);
    // Lets the new control run a frame with its palette assigned before the first key arrives.
    Frame::Step(1.0 / 60.0);
    for (int press = 1; press <= 4; ++press) {
        Key("escape");
        EXPECT_EQ(control->isInvOpened, press % 2 == 1) << press;
        EXPECT_EQ(GameState::IsPause(), control->isInvOpened) << press;
    }
    Key("escape");
    ASSERT_TRUE(GameState::IsPause());
    control->setActiveInventory(false);  // the reward button closes the palette alone
    EXPECT_TRUE(GameState::IsPlaying());
    // Had the pause outlived the palette, this press would open one and resume the other.
    Key("escape");
    EXPECT_TRUE(control->isInvOpened);
    EXPECT_TRUE(GameState::IsPause());
}

// A level without a palette leaves Escape to the pause alone.
TEST_F(GameStateTest, WithoutAPaletteEscapeOnlyPauses) {
    // Inventory is left unassigned, so the control has nothing to open and isInvOpened must stay
    // false on both presses.
    auto* control = GameObject::Create("player")->AddComponent<CharControl>();
    Frame::Step(1.0 / 60.0);
    for (int press = 1; press <= 2; ++press) {
        Key("escape");
        EXPECT_FALSE(control->isInvOpened) << press;
        EXPECT_EQ(GameState::IsPause(), press == 1) << press;
    }
}

TEST_F(GameStateTest, TheInventoryWindowOpensOnlyInPlayAndClosesOnPause) {
    auto* inventory = GameObject::Create("tools")->AddComponent<ExampleInventory>();
    Key("e");
    EXPECT_TRUE(inventory->show);
    EXPECT_TRUE(Cursor::visible);
    // Pauses by call, not by key, so the window has to notice the state itself; it is checked one
    // frame later.
    GameState::SetPause(true);
    Frame::Step(1.0 / 60.0);
    EXPECT_FALSE(inventory->show);
    Key("e");  // no game is being played
    EXPECT_FALSE(inventory->show);
}

TEST_F(GameStateTest, LeavingTheLevelWhilePausedResumes) {
    Key("escape");
    ASSERT_TRUE(GameState::IsPause());
    Scene::Destroy(state->gameObject());
    // The destroyed object is gone after this step, so state must not be used below it.
    Frame::Step(1.0 / 60.0);
    EXPECT_FLOAT_EQ(Time::timeScale, 1.f);
    EXPECT_TRUE(PlayState::IsPlaying());  // and no query is left behind
}

// Uses no fixture, so it disconnects first in case an earlier test left a game attached. With none
// attached, SetPause has no effect and the answer stays "playing".
TEST(PlayStateWithoutGame, ASceneWithoutGameStateCountsAsPlaying) {
    PlayState::Disconnect();
    EXPECT_TRUE(PlayState::IsPlaying());
    PlayState::SetPause(true);
    EXPECT_TRUE(PlayState::IsPlaying());
}

}  // namespace
}  // namespace dravik::testing
