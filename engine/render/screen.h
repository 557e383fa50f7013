// engine/render/screen.h
//
// The size of the drawable area in pixels, and the quality settings the game
// reads. Headless runs keep a fixed size so GUI layout is the same in tests.
#pragma once

namespace dravik {

class Screen {
public:
    static int width() { return screenWidth; }
    static int height() { return screenHeight; }
    // The window follows when one is open; headless it is just the new size.
    static void SetResolution(int width, int height);

private:
    friend class Window;
    static inline int screenWidth = 1280;
    static inline int screenHeight = 720;
};

struct QualitySettings {
    // Multisample count; 0 keeps the default framebuffer single-sampled.
    static inline int antiAliasing = 0;
};

}  // namespace dravik
