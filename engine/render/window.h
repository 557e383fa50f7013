// engine/render/window.h
//
// The game window: SDL2 with an OpenGL 3.3 core context. Opening it switches
// the render system to the GL backend; without it everything stays headless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

class Window {
public:
    // False with "Render: cannot create an OpenGL 3.3 core context: <reason>"
    // in `error` when the context cannot be made.
    static bool Open(int width, int height, const std::string& title, std::string& error);
    static void Close();
    // At exit: closes the window and ends SDL altogether (audio and the
    // desktop bus connection it opened included), so nothing is left behind.
    static void Shutdown();
    static bool isOpen();
    static void SetSize(int width, int height);

    // Shows the frame just drawn (the Render phase's last hook).
    static void Present();
    // The back buffer as RGBA rows from the top; false when no window.
    static bool ReadBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height);
    // Writes the back buffer as PNG; false with the reason.
    static bool SaveScreenshot(const std::string& path, std::string& error);
    // Measured frames per second over the last second of presents.
    static float framesPerSecond();
};

}  // namespace dravik
