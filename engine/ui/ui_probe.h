// engine/ui/ui_probe.h
//
// Test access to what the GUIs drew last frame: the texts on screen, a
// control by its label, and clicks and typing sent through scripted input,
// as a player would (pointer down and up at the control's centre).
#pragma once

#include "engine/ui/gui.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class UiProbe {
public:
    // Every non-empty text drawn last frame: the GUI's, then the canvas's.
    static std::vector<std::string> Texts();
    // The front-most control showing exactly this text; null when none.
    static const GuiRecord* Find(std::string_view label);
    // Where a click on the label lands (pixels from the bottom left): a GUI
    // control showing it, else the canvas control whose child text it is.
    static std::optional<glm::vec2> Locate(std::string_view label);
    // The same for the drawn canvas control whose object has this name;
    // "Name#N" is the Nth such control in drawing order.
    static std::optional<glm::vec2> LocateObject(std::string_view name);
    // Whether any GUI or canvas text drawn last frame is exactly the label.
    static bool Shows(std::string_view label);
    // Lets scripted input wait for texts and click controls by their label.
    static void ServeScripts();
    // Moves the pointer to the control's centre, presses and releases over
    // two frames (it steps them): a GUI control showing the label, else the
    // canvas control whose child text is the label. False when there is none.
    static bool Click(std::string_view label);
    // Types text into whatever has focus (steps one frame).
    static void Type(std::string_view text);
    // Presses and releases a key in one frame (steps it).
    static void Key(KeyCode key);
    // The control's centre as a pointer position (pixels from the bottom left).
    static glm::vec2 PointerAt(const GuiRecord& record);
};

}  // namespace dravik
