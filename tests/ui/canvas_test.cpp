// The canvas and its event system: layout in the parent's rectangle, the
// front-most raycast target, clicks and drag and drop as the pointer does them.
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/type_info.h"
#include "engine/input/scripted_input.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/selectables.h"
#include "engine/ui/ui_probe.h"
#include "tests/testing/testing.h"

#include <gmock/gmock.h>

namespace dravik::testing {
namespace {

// Writes down every pointer event it gets, with its object's name.
std::vector<std::string>& Journal() {
    // One list is shared by all the tests in the program, so SetUp empties it; a test that checks
    // two gestures in a row must clear it between them.
    static std::vector<std::string> j;
    return j;
}

class DragCell : public Component, public PointerEvents {
    DRAVIK_COMPONENT(DragCell, Component)
public:
    // The event's word and the receiver's name go into one string, so a single ElementsAre checks
    // both the order of events and who got them.
    void Note(const char* what) { Journal().push_back(std::string(what) + " " + gameObject()->name); }
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData&) override { Note("click"); }
    void OnBeginDrag(PointerEventData&) override { Note("begin"); }
    void OnDrag(PointerEventData&) override {
        // Repeats of the newest entry are dropped, because OnDrag may come many times in one drag.
        // The expected lists then hold one "drag From", however many moves or frames the drag
        // takes.
        if (Journal().empty() || Journal().back() != "drag " + gameObject()->name) Note("drag");
    }
    void OnEndDrag(PointerEventData&) override { Note("end"); }
    // pointerDrag is the object being dragged and Note adds the one dropped on, which gives "drop
    // from From on To". The joined string lives until Note returns, so the pointer from c_str()
    // stays valid.
    void OnDrop(PointerEventData& e) override { Note(("drop from " + e.pointerDrag->name + " on").c_str()); }
};
DRAVIK_TYPE(DragCell)

// Takes what a scene-bound call sends it.
class CallReader : public Component {
    DRAVIK_COMPONENT(CallReader, Component)
public:
    std::vector<std::string> taken;
    void Take(std::string text) { taken.push_back(std::move(text)); }
};
// The bound calls in the input field test name this method by the string "Take".
DRAVIK_METHODS(CallReader, Msg(&CallReader::Take))

class CanvasTest : public EngineTest {
protected:
    // A failed ASSERT here keeps the test body from running. The fixed 800 x 600 screen is what
    // the pixel positions in the tests are worked out for.
    void SetUp() override {
        EngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(Font::LoadDefaults(error)) << error;
        Screen::SetResolution(800, 600);
        Input::Install();
        ScriptedInput::Install();
        RenderSystem::Install();
        CanvasRenderer::Install();
        EventSystem::Install();
        // Queued input, held buttons and the event system's state are static and outlive a test,
        // so they are cleared on the way in as well as in TearDown.
        ScriptedInput::Clear();
        Input::Reset();
        EventSystem::Reset();
        Journal().clear();
        canvas = GameObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>();
    }
    void TearDown() override {
        ScriptedInput::Clear();
        Input::Reset();
        EventSystem::Reset();
        EngineTest::TearDown();
    }
    // A box at a position in its parent, anchored at the parent's bottom left.
    GameObject* Box(const char* name, GameObject* parent, glm::vec2 at, glm::vec2 size) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform());
        auto* rt = go->AddComponent<RectTransform>();
        // With anchors and pivot all at the bottom left, anchoredPosition is the offset between
        // the two bottom left corners and sizeDelta is the plain size. A box at {100, 100} of {80,
        // 80} in the canvas covers 100 to 180 on both axes.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = at;
        rt->sizeDelta = size;
        // The Image is the graphic that a pointer can hit and that shows up in the canvas records.
        go->AddComponent<Image>();
        return go;
    }
    GameObject* canvas = nullptr;
};

TEST_F(CanvasTest, AnchorsStretchAndRowsAtNegativeYRunDown) {
    GameObject* panel = Box("Panel", canvas, {100, 100}, {400, 300});
    auto* fill = GameObject::Create("Fill");
    fill->transform()->SetParent(panel->transform());
    auto* rt = fill->AddComponent<RectTransform>();
    // Stretched anchors make the size the parent's plus sizeDelta: 400 - 20 = 380 by 300 - 20 =
    // 280. The missing 20 is split between both sides, so the corner is at 100 + 10 = 110.
    rt->anchorMin = {0, 0}, rt->anchorMax = {1, 1}, rt->sizeDelta = {-20, -20};
    EXPECT_EQ(rt->ScreenRect(), (Rect{110, 110, 380, 280}));
    GameObject* list = Box("List", canvas, {100, 100}, {400, 300});
    list->AddComponent<VerticalLayoutGroup>()->spacing = 5;
    // Both rows start at the same place; only the layout group, which has run once the frame is
    // stepped, can set them apart.
    GameObject* a = Box("RowA", list, {0, 0}, {100, 40});
    GameObject* b = Box("RowB", list, {0, 0}, {100, 40});
    Frame::Step();
    // Y grows upwards, so the first row's top is the list's 100 + 300 = 400 and the next row's top
    // lies 5 under the first one's bottom edge.
    const Rect ra = a->GetComponent<RectTransform>()->ScreenRect(), rb = b->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_EQ(ra.yMax(), 400.f);  // the top of the panel
    EXPECT_EQ(rb.yMax(), ra.y - 5.f);  // the next row below it
}

TEST_F(CanvasTest, ButtonsClickByTheirTextAndGroupsThatBlockOrDisableStopThem) {
    int clicks = 0;
    GameObject* button = Box("Play", canvas, {300, 200}, {200, 50});
    button->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    GameObject* label = GameObject::Create("Label");
    // The label covers the whole button and has no listener of its own: a click that lands on the
    // text must be passed up to the Button.
    label->transform()->SetParent(button->transform());
    auto* lrt = label->AddComponent<RectTransform>();
    lrt->anchorMin = {0, 0}, lrt->anchorMax = {1, 1}, lrt->sizeDelta = {0, 0};
    label->AddComponent<Text>()->text = "<b>Play</b>";  // rich text off: shown as written
    Frame::Step();
    EXPECT_THAT(UiProbe::Texts(), ::testing::Contains("<b>Play</b>"));
    ASSERT_TRUE(UiProbe::Click("<b>Play</b>"));
    EXPECT_EQ(clicks, 1);
    // The group sits on the button and so governs the label below it too. One flag is switched off
    // at a time, to show that each stops the click by itself; the last click shows that the button
    // recovers.
    auto* group = button->AddComponent<CanvasGroup>();
    group->interactable = false;
    UiProbe::Click("<b>Play</b>");
    EXPECT_EQ(clicks, 1);
    group->interactable = true;
    group->blocksRaycasts = false;
    UiProbe::Click("<b>Play</b>");
    EXPECT_EQ(clicks, 1);
    group->blocksRaycasts = true;
    UiProbe::Click("<b>Play</b>");
    EXPECT_EQ(clicks, 2);
}

TEST_F(CanvasTest, DragFromACellDropsOnAnotherThroughARaycastTransparentIcon) {
    GameObject* from = Box("From", canvas, {100, 100}, {80, 80});
    GameObject* to = Box("To", canvas, {300, 100}, {80, 80});
    from->AddComponent<DragCell>();
    to->AddComponent<DragCell>();
    GameObject* icon = Box("Icon", canvas, {290, 90}, {100, 100});  // drawn over the target
    // At the release point (340, 140) the icon, 290 to 390 wide, lies in front of the target. As a
    // raycast target it would take the drop itself.
    icon->GetComponent<Image>()->raycastTarget = false;
    Frame::Step();
    // The last argument is the frame in which the event comes, counted from now. The release comes
    // at 4, and the six steps run past it.
    ScriptedInput::MoveTo({140, 140});
    ScriptedInput::Press(0);
    ScriptedInput::MoveTo({145, 142}, 1);  // under the threshold: no drag yet
    ScriptedInput::MoveTo({250, 140}, 2);
    ScriptedInput::MoveTo({340, 140}, 3);
    ScriptedInput::Release(0, 4);
    Frame::Steps(6);
    // The order is part of the contract: "up" goes to the pressed object first, then the target
    // gets its drop, and "end" comes last. A drag leaves no click.
    EXPECT_THAT(Journal(), ::testing::ElementsAre("down From", "begin From", "drag From", "up From",
                                                  "drop from From on To", "end From"));
}

TEST_F(CanvasTest, ReleaseOverNothingEndsTheDragWithoutADropAndAShortPressClicks) {
    GameObject* from = Box("From", canvas, {100, 100}, {80, 80});
    from->AddComponent<DragCell>();
    Frame::Step();
    ScriptedInput::MoveTo({140, 140});
    ScriptedInput::Press(0);
    // (600, 500) lies outside the only box, so there is nothing to drop on.
    ScriptedInput::MoveTo({600, 500}, 1);
    ScriptedInput::Release(0, 2);
    Frame::Steps(4);
    EXPECT_THAT(Journal(), ::testing::ElementsAre("down From", "begin From", "drag From", "up From", "end From"));
    Journal().clear();
    ScriptedInput::MoveTo({140, 140});
    ScriptedInput::Press(0);
    // Six pixels are still under the drag threshold and inside the box, so the press counts as a
    // click although the pointer moved.
    ScriptedInput::MoveTo({146, 140}, 1);
    ScriptedInput::Release(0, 1);
    Frame::Steps(3);
    EXPECT_THAT(Journal(), ::testing::ElementsAre("down From", "up From", "click From"));
}

TEST_F(CanvasTest, InputFieldTakesTypingUntilReturnThenReportsEndEdit) {
    GameObject* go = Box("Name", canvas, {100, 100}, {200, 30});
    auto* field = go->AddComponent<InputField>();
    field->characterLimit = 5;
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&](std::string t) { ended.push_back(t); });
    // Bound in a scene: a call without an argument of its own gets the text.
    auto* reader = GameObject::Create("reader")->AddComponent<CallReader>();
    field->onEndEdit.calls = {{reader->gameObject(), "Take", ""}, {reader->gameObject(), "Take", "fixed"}};
    Frame::Step();
    // The point lies in the field, which covers 100 to 300 by 100 to 130; the click gives it the
    // focus that typing needs.
    ScriptedInput::MoveTo({150, 115});
    ScriptedInput::Press(0);
    ScriptedInput::Release(0, 1);
    Frame::Steps(2);
    ASSERT_TRUE(field->isFocused());
    UiProbe::Type("héllo world");
    // The limit counts characters, not bytes: "héllo" is five characters but six bytes in UTF-8.
    EXPECT_EQ(field->text, "héllo");
    UiProbe::Key(KeyCode::Return);
    EXPECT_THAT(ended, ::testing::ElementsAre("héllo"));
    EXPECT_THAT(reader->taken, ::testing::ElementsAre("héllo", "fixed"));
    EXPECT_FALSE(field->isFocused());
    // Without focus the field must ignore keys.
    UiProbe::Type("x");
    EXPECT_EQ(field->text, "héllo");
}

// A toggle shows whether it is on: its mark follows every change, from the
// state it starts in on.
TEST_F(CanvasTest, AToggleShowsItsMarkExactlyWhileOn) {
    GameObject* go = Box("Option", canvas, {100, 100}, {200, 30});
    GameObject* mark = Box("Mark", go, {104, 104}, {22, 22});
    // The object is off while the toggle is set up, so isOn and graphic are in place before it
    // first becomes active.
    go->SetActive(false);
    auto* toggle = go->AddComponent<Toggle>();
    toggle->isOn = true;
    toggle->graphic = mark;
    // The mark is hidden by hand, so it can only be showing later if the toggle switched it on.
    mark->SetActive(false);
    go->SetActive(true);
    Frame::Step();
    EXPECT_TRUE(mark->activeSelf()) << "starts on";
    // Two clicks: the first turns the toggle off, the second on again.
    for (const bool expected : {false, true}) {
        ScriptedInput::MoveTo({250, 115});
        ScriptedInput::Press(0);
        ScriptedInput::Release(0, 1);
        Frame::Steps(3);
        EXPECT_EQ(toggle->isOn, expected);
        EXPECT_EQ(mark->activeSelf(), expected);
    }
}

TEST_F(CanvasTest, ScrollRectClipsItsContentAndTheWheelMovesIt) {
    GameObject* view = Box("View", canvas, {100, 100}, {200, 100});
    auto* scroll = view->AddComponent<ScrollRect>();
    // The content's top is at -300 + 400 = 100, the height of the view. The row at 360 in it lands
    // at 60 to 100 in the view, so it is in sight from the start.
    GameObject* content = Box("Content", view, {0, -300}, {200, 400});  // top at the view's top
    scroll->content = content->GetComponent<RectTransform>();
    GameObject* row = Box("Row", content, {0, 360}, {200, 40});
    Frame::Step();
    const auto& records = CanvasRenderer::Records();
    const auto it = std::find_if(records.begin(), records.end(), [&](const CanvasRecord& r) { return r.graphic->gameObject() == row; });
    ASSERT_NE(it, records.end());
    // The record's clip is measured from the top left, while ScreenRect counts from the bottom
    // left, hence the conversion.
    EXPECT_EQ(it->clip, ToTopLeft({100, 100, 200, 100}));
    ScriptedInput::MoveTo({150, 150});
    InputEvent wheel;
    wheel.type = InputEventType::Scroll;
    wheel.delta = {0, -2};  // towards the user: the content moves up
    ScriptedInput::Queue(wheel);
    Frame::Steps(2);
    // A delta of -2 moved the content from -300 to -260, which is 20 pixels for each unit.
    EXPECT_EQ(scroll->content->anchoredPosition.y, -260.f);
    // Twenty more events, one a frame, would add 800 pixels, far more than the 260 left, so the
    // stop at 0 is really reached.
    for (int i = 0; i < 20; ++i) ScriptedInput::Queue(wheel, i);
    Frame::Steps(22);
    EXPECT_EQ(scroll->content->anchoredPosition.y, 0.f);  // no further than its bottom
    glm::vec2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(view->GetComponent<RectTransform>(), {150, 120}, local));
    // The view's pivot is its bottom left corner, so the local point is (150 - 100, 120 - 100).
    EXPECT_EQ(local, glm::vec2(50, 20));
}

}  // namespace
}  // namespace dravik::testing
