// engine/ui/gui.h
//
// The immediate-mode GUI. Each frame, after the scene and the canvas, every
// active component's OnGUI runs once per input event of the frame (pointer
// motion coalesced) and once more to repaint. Rectangles are pixels from the
// top left, y down. A higher GUI::depth draws in front, and the pointer goes
// to the front-most control under it (the last drawn at equal depth).
// Everything drawn is also recorded, so a test reads the screen as data.
#pragma once

#include "engine/input/key_code.h"
#include "engine/render/rect.h"
#include "engine/render/render_backend.h"
#include "engine/ui/gui_skin.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

enum class EventType { MouseDown, MouseUp, MouseMove, MouseDrag, KeyDown, KeyUp, ScrollWheel, Repaint, Used };

class Event {
public:
    EventType type = EventType::Repaint;
    glm::vec2 mousePosition{0.f};  // GUI pixels, inside the current group
    glm::vec2 delta{0.f};          // motion or scroll
    int button = 0;
    KeyCode keyCode = KeyCode::None;
    uint32_t character = 0;  // typed codepoint, 0 for keys without text

    bool isMouse() const { return type <= EventType::MouseDrag || type == EventType::ScrollWheel; }
    bool isKey() const { return type == EventType::KeyDown || type == EventType::KeyUp; }
    // Marks the event as taken; later controls see EventType::Used.
    void Use() { type = EventType::Used; }

    static Event& current();
};

// One drawn control, as a test reads it.
struct GuiRecord {
    Rect rect;          // screen pixels from the top left
    std::string kind;   // "Label", "Button", "Box", "TextField", "Window", "Texture", "Toggle"
    std::string text;   // plain text, markup removed
    glm::vec4 color;    // text colour as drawn (style, GUI::color, contentColor)
    int depth = 0;
    Rect clip;          // visible part of the screen for it
    uint64_t control = 0;  // id of an interactive control, 0 for others
    int order = 0;      // drawing order within its depth
};

class GUI {
public:
    static inline glm::vec4 color{1.f}, backgroundColor{1.f}, contentColor{1.f};
    static inline int depth = 0;
    static inline bool enabled = true;
    static inline const GUISkin* skin = nullptr;  // the default skin when null
    static const GUISkin& CurrentSkin() { return skin ? *skin : GUISkin::Default(); }

    static void Label(Rect r, std::string_view text, const GUIStyle* style = nullptr);
    static void Label(Rect r, const TexturePtr& image, const GUIStyle* style = nullptr);  // the crosshair
    static void Box(Rect r, std::string_view text, const GUIStyle* style = nullptr);
    // True once per click: pressed and released on this button.
    static bool Button(Rect r, std::string_view text, const GUIStyle* style = nullptr);
    static bool Button(Rect r, const TexturePtr& image, const GUIStyle* style = nullptr);
    static bool Toggle(Rect r, bool value, std::string_view text, const GUIStyle* style = nullptr);
    // The text after this event's typing; never parses markup. `maxLength` in codepoints.
    static std::string TextField(Rect r, std::string_view text, int maxLength = -1, const GUIStyle* style = nullptr);
    static void DrawTexture(Rect r, const TexturePtr& texture);
    static Rect Window(int id, Rect r, const std::function<void(int)>& contents, std::string_view title,
                       const GUIStyle* style = nullptr);

    // Groups move the origin and clip; scroll views add an offset and take the wheel.
    static void BeginGroup(Rect r);
    static void EndGroup();
    static glm::vec2 BeginScrollView(Rect position, glm::vec2 scroll, Rect view);
    static void EndScrollView();

    // Focus by name: the next control takes the name.
    static void SetNextControlName(std::string_view name);
    static void FocusControl(std::string_view name);
    static std::string GetNameOfFocusedControl();

    // Frame internals and test access.
    static void Install();  // the GUI's render overlay, once
    static void RunFrame();
    static void Draw(RenderBackend& backend);
    static const std::vector<GuiRecord>& Records() { return records; }
    static void Reset();

private:
    static inline std::vector<GuiRecord> records;
};

}  // namespace dravik
