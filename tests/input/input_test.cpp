// Input as the game reads it: axes and buttons from the map, keys pressed
// and released in one frame, the scripted backend, the locked cursor.
#include "engine/core/frame.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/input/touch_input.h"
#include "engine/render/screen.h"
#include "tests/testing/testing.h"

namespace dravik::testing {
namespace {

// Feeds the input layer scripted events and checks, frame by frame, what the game would read from
// it. Each test hands Script a text whose lines start with a frame number, then calls Frame::Step
// or Frame::Run to let the due events through, and only then queries Input or TouchInput. All of
// that state is static, so SetUp and TearDown both clear the script and reset Input around every
// test. Screen readers, mark handlers, conditions and the wait limit are not covered by that, and
// the tests that set them put them back themselves.
class InputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Input::Install();
        ScriptedInput::Install();
        ScriptedInput::Clear();
        Input::Reset();
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a map
        // that did not load.
        ASSERT_TRUE(Input::LoadMap(ContentDir() + "/input.json", error)) << error;
    }
    void TearDown() override {
        ScriptedInput::Clear();
        Input::Reset();
        EngineTest::TearDown();
    }
    // The assertion returns from this helper only: after a bad script the test is marked failed
    // but carries on with its next line. The name "test" is what later messages start with, as in
    // "test:3:" for the third line.
    static void Script(const std::string& text) {
        std::string error;
        ASSERT_TRUE(ScriptedInput::Parse(text, "test", error)) << error;
    }
};

TEST_F(InputTest, PressAndReleaseInOneFrameReportBothAndHoldNothing) {
    Script("0 key space\n0 mouse_down 0\n0 mouse_up 0\n");
    Frame::Step();
    // Both edges are reported for the frame although the key is already up again at its end, so a
    // tap shorter than a frame is not lost.
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    EXPECT_TRUE(Input::GetMouseButtonDown(0) && Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::GetButtonUp("Fire1"));
    // The edges last one frame: a step without new events clears them.
    Frame::Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_FALSE(Input::GetButtonUp("Jump"));
}

// A text waits in the queue for frames beside events that go out first.
TEST_F(InputTest, TextTypedLaterInAScriptArrivesWhole) {
    // Four steps run frames 0 to 3, so the text arrives in the last of them, and the earlier tap
    // on the a key leaves nothing in the string.
    Script("0 key a\n3 text Ann\n");
    Frame::Steps(4);
    EXPECT_EQ(Input::inputString(), "Ann");
}

TEST_F(InputTest, KeyAxesRampWithSensitivitySnapAndFallBackWithGravity) {
    Application::targetFrameRate = 10;  // 0.1 s frames; sensitivity and gravity are 3 per second
    Script("0 key_down d\n2 key_up d\n2 key_down a\n5 key_up a\n");
    Frame::Step();
    // From rest the axis gains 3 * 0.1 = 0.3 per frame, while the raw axis jumps straight to 1.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.3f, 1e-4f);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.f);
    Frame::Step();
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.6f, 1e-4f);
    // In frame 2 d is released and a pressed at 0.6. Snapping drops the value to 0 before the
    // ramp, giving -0.3; without the snap it would be 0.6 - 0.3 = 0.3.
    Frame::Step();  // reversed: snaps through zero first
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.3f, 1e-4f);
    // Frames 3 and 4 ramp on to -0.6 and -0.9, then frame 5 releases the key and gravity brings
    // the value back to -0.6.
    Frame::Steps(3);  // released at frame 5: falls by 0.3 per frame
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.6f, 1e-4f);
    Frame::Steps(3);
    // Two frames of fall reach zero and the third must stay there, so the comparison is exact: the
    // fall may not overshoot to the other side.
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.f);
    // The frame rate is static and later tests count on 1/60 s frames.
    Application::targetFrameRate = 60;
}

TEST_F(InputTest, MouseAxesFollowMotionAndTheLockedPointerReadsTheCentre) {
    Screen::SetResolution(800, 600);
    Script("0 mouse_move 100 50\n1 mouse_move 130 40\n");
    Frame::Steps(2);
    EXPECT_NEAR(Input::GetAxis("Mouse X"), 3.f, 1e-4f);  // 30 px at 0.1
    // The pointer went from y 50 to y 40, and -10 px at 0.1 gives -1.
    EXPECT_NEAR(Input::GetAxis("Mouse Y"), -1.f, 1e-4f);
    EXPECT_EQ(Input::mousePosition(), glm::vec3(130, 40, 0));
    // No frame runs after locking: the position is worked out when asked, as half of 800 by 600,
    // whatever the last motion was.
    Cursor::lockState = CursorLockMode::Locked;
    EXPECT_EQ(Input::mousePosition(), glm::vec3(400, 300, 0));
}

TEST_F(InputTest, UnknownNamesWarnOncePerName) {
    LogCapture log;
    // Nine lookups of three different names must give three warnings, one per name, and each
    // lookup still returns a neutral value.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Input::GetAxis("Sideways"), 0.f);
        EXPECT_FALSE(Input::GetButton("Fire9"));
        EXPECT_FALSE(Input::GetKey("hyper"));
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), 3) << log.Dump();
    EXPECT_TRUE(log.Contains("Input: unknown axis 'Sideways'")) << log.Dump();
}

TEST_F(InputTest, BadMapsAndScriptsNameTheFaultAndChangeNothing) {
    struct Case {
        const char* map;
        const char* says;
    };
    // Each map has a single fault, and the message has to lead to it, down to the list, the index
    // and, where there is one, the field.
    const Case cases[] = {
        {"[1, 2]", "not a JSON object"},
        {R"({"axes": [{"name": "H", "positive": ["warp"]}]})", "axes[0].positive: unknown key 'warp'"},
        {R"({"axes": [{"name": "H", "sensitivity": "fast"}]})", "axes[0].sensitivity: expected a number"},
        {R"({"axes": [{"name": "H", "mouse": "z"}]})", "axes[0].mouse"},
        {R"({"buttons": [{"name": "Jump"}]})", "buttons[0]"},
        {R"({"axes": {"name": "H"}})", "must be lists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const std::string path = temp.Write("map.json", c.map);
        std::string error;
        EXPECT_FALSE(Input::LoadMap(path, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_FALSE(Input::GetButton("Jump"));  // the old map still answers, without warning
    // One fault per script: a frame that is no number, an unknown key, verb or condition, a button
    // out of range, or a missing or unusable argument.
    const char* scripts[] = {"x key a",          "0 key warp",       "0 click 5",          "0 mouse_down 7",
                             "0 dance",          "0 click_text",     "0 wait_seconds soon", "0 wait_seconds -1",
                             "0 wait_until rain"};
    for (const char* s : scripts) {
        std::string error;
        EXPECT_FALSE(ScriptedInput::Parse(s, "s.txt", error)) << s;
        // Searching backwards from position 0 can match only at the start, so the message must
        // begin with the script's name and line.
        EXPECT_EQ(error.rfind("s.txt:1: ", 0), 0u) << error;
    }
    // A refused script leaves nothing queued.
    EXPECT_TRUE(ScriptedInput::idle());
}

// Steps wait on what the screen shows: a fake screen whose one button
// slides in, comes to rest and is clicked there; the events after a step
// count their frames from the frame it ended.
TEST_F(InputTest, StepsWaitForTheScreenAndTheEventsAfterThemCountFromTheirEnd) {
    glm::vec2 button{0.f};
    bool shown = false;
    // The first function tells whether a text is on screen and the second where it is. Both read
    // the locals below the test's control, so changing shown or button changes the next frame's
    // screen.
    ScriptedInput::SetScreenReader([&](std::string_view text) { return shown && text == "Play"; },
                                   [&](std::string_view text) -> std::optional<glm::vec2> {
                                       if (!shown || text != "Play") return std::nullopt;
                                       return button;
                                   },
                                   nullptr);
    std::vector<std::string> marks;
    ScriptedInput::SetMarkHandler([&](const std::string& name) { marks.push_back(name); });
    Script("0 key_down w\n0 wait_text Play\n2 mark seen\n0 click_text Play\n1 key_up w\n0 mark clicked\n");
    // The wait blocks everything after it: w went down before it and stays held, and no mark is
    // reached.
    Frame::Steps(5);
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    EXPECT_TRUE(marks.empty());
    shown = true, button = {10.f, 20.f};
    Frame::Step();  // the text is there: "seen" is due two frames on
    const int64_t seenAt = Time::frameCount() + 2;
    // The button moves 5 px after each of these frames, from x 10 to x 20, so a click in this loop
    // would land on a place it has already left.
    for (int i = 0; i < 2; ++i, button.x += 5.f) Frame::Step();  // still sliding
    ASSERT_EQ(marks, std::vector<std::string>{"seen"});
    EXPECT_EQ(Time::frameCount(), seenAt);
    int64_t pressedAt = -1;
    // Ten frames are enough for the button to be seen at rest, and the bound turns a click that
    // never comes into a failure, not a hang.
    for (int i = 0; i < 10 && pressedAt < 0; ++i) {
        Frame::Step();
        if (Input::GetMouseButtonDown(0)) pressedAt = Time::frameCount();
    }
    ASSERT_GE(pressedAt, 0) << "never clicked";
    EXPECT_EQ(Input::mousePosition(), glm::vec3(button, 0.f));
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    // The mouse button is released one frame after the press, and the key_up, written one frame
    // after the click, falls in that same frame.
    Frame::Step();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
    EXPECT_EQ(marks, (std::vector<std::string>{"seen", "clicked"}));
    EXPECT_TRUE(ScriptedInput::idle());
    EXPECT_FALSE(ScriptedInput::failed());
    // The reader and the mark handler hold references to this test's locals, so they must be
    // removed before it returns.
    ScriptedInput::SetScreenReader(nullptr, nullptr, nullptr);
    ScriptedInput::SetMarkHandler(nullptr);
}

// Aiming by what is seen, not by pixels: the pointer moves on each frame
// until the condition holds, and not a frame further.
TEST_F(InputTest, MoveUntilMovesThePointerEachFrameUntilTheConditionHolds) {
    float x = 0.f;
    ScriptedInput::AddCondition("right", [&] { return x >= 30.f; });
    Script("0 mouse_move 0 100\n0 move_until right 10 -1\n0 key_down w\n");
    for (int frame = 0; frame < 6; ++frame) {
        Frame::Step();
        // The condition reads x, which is refreshed only after a frame, so each frame decides on
        // where the pointer stood at the end of the one before.
        x = Input::mousePosition().x;
    }
    // Three moves of (10, -1) from (0, 100) end here; a fourth would give (40, 96). The key after
    // the step shows that the script went on.
    EXPECT_EQ(Input::mousePosition(), glm::vec3(30.f, 97.f, 0.f));
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    // The condition refers to the local x and must not outlive it.
    ScriptedInput::AddCondition("right", nullptr);
}

TEST_F(InputTest, AStepThatWaitsTooLongFailsTheScriptAndQuits) {
    bool ready = false;
    ScriptedInput::AddCondition("ready", [&] { return ready; });
    ScriptedInput::WaitLimitSeconds = 1.0;
    Script("0 wait_seconds 0.5\n0 key_down w\n0 wait_until ready\n0 key_down a\n");
    // 20 frames are about 0.33 s, short of the half second; 40 frames are about 0.67 s, past it.
    Frame::Steps(20);  // 1/60 s frames
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    Frame::Steps(20);
    EXPECT_TRUE(Input::GetKey(KeyCode::W));
    EXPECT_FALSE(ScriptedInput::failed());
    LogCapture log;
    // The second wait starts near frame 30 and may last 1 s, or 60 frames, so the run should end
    // near frame 90, well before the 200 frames allowed here.
    Frame::Run(200, true);
    EXPECT_TRUE(ScriptedInput::failed());
    EXPECT_TRUE(log.Contains("Input: test:3: gave up after 1 s waiting until 'ready'")) << log.Dump();
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    // Giving up drops the rest of the script, so the a key is never pressed.
    EXPECT_TRUE(ScriptedInput::idle());
    EXPECT_LT(Time::frameCount(), 40 + 70);
    ScriptedInput::WaitLimitSeconds = 60.0;
    ScriptedInput::AddCondition("ready", nullptr);
}

TEST_F(InputTest, ScriptedQuitEndsTheRun) {
    Script("# comment\n\n3 quit\n");
    Frame::Run(100, true);
    // Comment and blank lines are skipped. Frames 0 to 3 run, and the quit in frame 3 ends the run
    // after four frames, not 100.
    EXPECT_EQ(Time::frameCount(), 4);
}

}  // namespace
}  // namespace dravik::testing

namespace dravik::testing {
namespace {

TEST_F(InputTest, OnScreenStickFeedsTheMoveAxesAndSwallowsItsPress) {
    TouchInput::Install();
    TouchInput::Reset();
    TouchInput::showStick = true;
    // The stick is pressed in frame 0, dragged in frame 2 and let go in frame 3; frame 5 presses
    // far away from it.
    Script("0 mouse_move 190 140\n0 mouse_down 0\n2 mouse_move 140 290\n3 mouse_up 0\n5 mouse_move 500 500\n5 mouse_down 0\n");
    Frame::Step();
    EXPECT_NEAR(TouchInput::GetAxisRaw("Horizontal"), 0.5f, 1e-4f);  // halfway to the stick's right edge
    EXPECT_NEAR(TouchInput::GetAxisRaw("Vertical"), 0.f, 1e-4f);
    EXPECT_FALSE(TouchInput::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));  // the plain layer still sees the mouse
    Frame::Steps(2);
    EXPECT_NEAR(TouchInput::GetAxisRaw("Vertical"), 1.f, 1e-4f);  // dragged past the edge: full, not more
    Frame::Step();
    // The release belongs to the press the stick took, so it is swallowed as well.
    EXPECT_FALSE(TouchInput::GetMouseButtonUp(0));
    Frame::Steps(2);
    EXPECT_EQ(TouchInput::stick(), glm::vec2(0, 0));
    EXPECT_TRUE(TouchInput::GetMouseButtonDown(0));  // a press away from the stick is the pointer's
    // The fixture does not reset TouchInput, so the test does.
    TouchInput::Reset();
}

}  // namespace
}  // namespace dravik::testing
