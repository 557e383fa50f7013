// The immediate-mode GUI driven the way a player drives it: scripted pointer
// and keys, read back through the probe.
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/type_info.h"
#include "engine/input/scripted_input.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/ui/font.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_probe.h"
#include "tests/testing/testing.h"

#include <gmock/gmock.h>

#include <functional>

namespace dravik::testing {
namespace {

// Runs whatever the test gives it as its OnGUI.
class GuiScript : public Component {
    DRAVIK_COMPONENT(GuiScript, Component)
public:
    std::function<void()> draw;
    void OnGUI() override {
        // Calling an empty std::function throws, so a script that was given no body draws nothing.
        if (draw) draw();
    }
};
DRAVIK_TYPE(GuiScript)

class GuiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(Font::LoadDefaults(error)) << error;
        Screen::SetResolution(800, 600);
        Input::Install();
        ScriptedInput::Install();
        RenderSystem::Install();
        GUI::Install();
        ScriptedInput::Clear();
        Input::Reset();
        GUI::Reset();
    }
    void TearDown() override {
        ScriptedInput::Clear();
        Input::Reset();
        GUI::Reset();
        EngineTest::TearDown();
    }
    // The tests pass closures that hold references to their own locals, so frames may be stepped
    // only while the test body is still running.
    GuiScript* Script(std::function<void()> draw) {
        auto* s = GameObject::Create("Gui")->AddComponent<GuiScript>();
        s->draw = std::move(draw);
        return s;
    }
    // GUI pixels (top left) to a pointer position (bottom left).
    static glm::vec2 At(float x, float y) { return {x, 600.f - y}; }
};

TEST_F(GuiTest, ClickNeedsPressAndReleaseOnTheButton) {
    int clicks = 0;
    Script([&] {
        if (GUI::Button({100, 100, 120, 30}, "Play")) ++clicks;
    });
    // The probe finds controls by what a frame has drawn, so one frame must run before the first
    // click.
    Frame::Step();
    ASSERT_TRUE(UiProbe::Click("Play"));
    EXPECT_EQ(clicks, 1);

    // Pressed outside, released on it: no click.
    ScriptedInput::MoveTo(At(20, 20));
    ScriptedInput::Press(0);
    // The button spans 100 to 220 by 100 to 130, so (150, 110) is on it. Only the press was
    // elsewhere.
    ScriptedInput::MoveTo(At(150, 110), 1);
    ScriptedInput::Release(0, 1);
    Frame::Steps(2);
    // Pressed on it, dragged off, released outside: no click either.
    ScriptedInput::MoveTo(At(150, 110));
    ScriptedInput::Press(0);
    ScriptedInput::MoveTo(At(400, 400), 1);
    ScriptedInput::Release(0, 1);
    Frame::Steps(2);
    // One check covers both attempts: the count still has to be the 1 from the full click.
    EXPECT_EQ(clicks, 1);
}

TEST_F(GuiTest, FrontMostOfOverlappingControlsTakesThePointer) {
    std::vector<std::string> clicked;
    GuiScript* back = Script([&] {
        GUI::depth = 0;
        // This button covers 100 to 300 by 100 to 200, which takes in both buttons of the second
        // script, so only depth decides who gets the pointer.
        if (GUI::Button({100, 100, 200, 100}, "Back")) clicked.push_back("Back");
    });
    Script([&] {
        GUI::depth = 5;  // higher is in front, although it runs second
        if (GUI::Button({150, 120, 100, 40}, "Front")) clicked.push_back("Front");
        if (GUI::Button({150, 170, 100, 20}, "Below")) clicked.push_back("Below");
    });
    Frame::Step();
    ASSERT_TRUE(UiProbe::Click("Front"));
    EXPECT_THAT(clicked, ::testing::ElementsAre("Front"));
    // The same spot with the depths swapped goes to the other button.
    back->draw = [&] {
        GUI::depth = 9;
        if (GUI::Button({100, 100, 200, 100}, "Back")) clicked.push_back("Back");
    };
    Frame::Step();
    // The probe still finds the covered button by its text and clicks there, but depth 9 now beats
    // 5 and the click goes to the button in front.
    ASSERT_TRUE(UiProbe::Click("Front"));
    EXPECT_THAT(clicked, ::testing::ElementsAre("Front", "Back"));
    const auto& records = GUI::Records();
    EXPECT_EQ(records.back().text, "Back");  // drawn last, in front
}

TEST_F(GuiTest, TypedTextArrivesInTheFocusedNamedFieldAsTyped) {
    std::string name = "Al", other;
    Script([&] {
        // The name applies to the control that follows, so each call must stand directly before
        // its field.
        GUI::SetNextControlName("NameField");
        name = GUI::TextField({10, 10, 200, 24}, name, 12);
        GUI::SetNextControlName("Other");
        other = GUI::TextField({10, 50, 200, 24}, other);
        GUI::Label({10, 90, 300, 24}, "Name: " + name);
    });
    Frame::Step();
    UiProbe::Type("ignored");  // nothing has focus yet
    EXPECT_EQ(name, "Al");
    ASSERT_TRUE(UiProbe::Click("Al"));
    EXPECT_EQ(GUI::GetNameOfFocusedControl(), "NameField");
    UiProbe::Type("ex <b>é");
    // One Backspace removes the whole é, although it is two bytes long, and leaves "Alex <b>" with
    // 8 characters. That is why only four of the nine digits typed later fit under the limit of
    // 12.
    UiProbe::Key(KeyCode::Backspace);
    EXPECT_EQ(name, "Alex <b>");
    EXPECT_EQ(other, "");
    UiProbe::Type("123456789");  // cut at 12 codepoints
    EXPECT_EQ(name, "Alex <b>1234");
    // Moves the focus by name, without the pointer; the next typed letter must land in the other
    // field.
    GUI::FocusControl("Other");
    UiProbe::Type("x");
    EXPECT_EQ(other, "x");
    // The field never parses markup; the label would, so the probe reads the field.
    ASSERT_TRUE(UiProbe::Find("Alex <b>1234"));
    EXPECT_EQ(UiProbe::Find("Alex <b>1234")->kind, "TextField");
}

TEST_F(GuiTest, RecordsCarryGroupOffsetsClipsColoursAndPlainText) {
    glm::vec2 scroll{0, 0};
    Script([&] {
        GUI::contentColor = {1, 0, 0, 1};
        GUI::BeginGroup({50, 40, 300, 200});
        // The group's corner is added to the label's: 50 + 10 = 60 and 40 + 10 = 50. The clip is
        // the group's own rectangle, and the recorded text has lost its tags.
        GUI::Label({10, 10, 200, 20}, "<color=lime>in</color> group");
        GUI::EndGroup();
        // The tint stays in force until it is set again, so it goes back to white before the rows
        // are drawn.
        GUI::contentColor = {1, 1, 1, 1};
        scroll = GUI::BeginScrollView({400, 100, 200, 100}, scroll, {0, 0, 180, 400});
        for (int i = 0; i < 10; ++i) GUI::Label({0, i * 40.f, 180, 30}, "row " + std::to_string(i));
        GUI::EndScrollView();
    });
    Frame::Step();
    const GuiRecord* label = UiProbe::Find("in group");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->rect, (Rect{60, 50, 200, 20}));
    EXPECT_EQ(label->clip, (Rect{50, 40, 300, 200}));
    EXPECT_EQ(label->color.g, 0.f);  // contentColor tints the style's text
    // Wheel over the scroll view moves the rows up.
    ScriptedInput::MoveTo(At(450, 150));
    InputEvent wheel;
    wheel.type = InputEventType::Scroll;
    wheel.delta = {0, -3};
    ScriptedInput::Queue(wheel);
    Frame::Step();
    // Three wheel steps at 20 pixels each give 60.
    EXPECT_EQ(scroll.y, 60.f);
    // Another frame is run so that the records read below are drawn with the new offset.
    Frame::Step();
    // Row 2 starts at 80 in the content and the view at 100, so scrolled by 60 it shows at y 120.
    EXPECT_EQ(UiProbe::Find("row 2")->rect.y, 100 + 80 - 60.f);
    EXPECT_EQ(UiProbe::Find("row 2")->clip, (Rect{400, 100, 200, 100}));
}

TEST_F(GuiTest, OnGuiRunsOncePerInputEventWithMotionCoalescedAndOnceToRepaint) {
    std::vector<EventType> seen;
    // The closure notes the event type at every call, so the list shows how often OnGUI ran and
    // why.
    Script([&] { seen.push_back(Event::current().type); });
    ScriptedInput::MoveTo(At(10, 10));
    ScriptedInput::MoveTo(At(20, 10));
    ScriptedInput::Press(0);
    // A move with the button down arrives as a drag. The press before it keeps it from being
    // merged with the two earlier moves, which become one MouseMove: five inputs give four events
    // and then the repaint.
    ScriptedInput::MoveTo(At(30, 10));
    ScriptedInput::Release(0);
    Frame::Step();
    EXPECT_THAT(seen, ::testing::ElementsAre(EventType::MouseMove, EventType::MouseDown, EventType::MouseDrag,
                                             EventType::MouseUp, EventType::Repaint));
}

TEST_F(GuiTest, AnUnchangedLabelIsLaidOutOnce) {
    Script([&] {
        // Every call builds a new string, so a finished layout can be reused only by what the text
        // says, not by where it is stored.
        for (int i = 0; i < 20; ++i) GUI::Label({0, i * 20.f, 300, 20}, "steady label " + std::to_string(i));
    });
    Frame::Step();
    // The first frame may lay out all twenty labels; the count taken here must then stand still
    // through five more frames.
    const int after = TextLayouter::layoutsMade();
    Frame::Steps(5);
    EXPECT_EQ(TextLayouter::layoutsMade(), after);
}

}  // namespace
}  // namespace dravik::testing
