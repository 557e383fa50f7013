/*
 * Owns one SDL window and its GL context as file-level state, so the static methods act on a
 * single window. Open creates both, hands the renderer a GL backend and hooks Present into the
 * Render phase; Close undoes this and also cleans up after a half-finished Open. Each present
 * swaps the buffers and feeds the frame-rate count. Pixels must be read back before that swap,
 * because a swap leaves the back buffer's contents undefined.
 */
#include "engine/render/window.h"

#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/time.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <malloc.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow=local"
#pragma GCC diagnostic ignored "-Wpedantic"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace dravik {

namespace {
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
int presentHook = 0;
double fpsWindowStart = 0;
int fpsFrames = 0;
float fps = 0;

// Mesa's software rasteriser takes and frees tens of megabytes every frame;
// left to its defaults glibc hands them back to the system and faults them in
// again next frame. Keep them in the heap instead.
void KeepFrameMemory() {
    static bool done = false;
    if (done) return;
    done = true;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);   // the most glibc allows on 64-bit
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

}  // namespace

// Sizes below 1 become 1, and the result is recorded even when no window exists.
void Screen::SetResolution(int w, int h) {
    screenWidth = w > 0 ? w : 1;
    screenHeight = h > 0 ? h : 1;
    if (window) SDL_SetWindowSize(window, screenWidth, screenHeight);
}

bool Window::Open(int width, int height, const std::string& title, std::string& error) {
    // A second Open changes nothing: the new size and title are ignored until Close.
    if (window) return true;
    KeepFrameMemory();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("Render: cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    // SDL reads these attributes while creating the window and context, so they must be set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    if (QualitySettings::antiAliasing > 0) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, QualitySettings::antiAliasing);
    }
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window) context = SDL_GL_CreateContext(window);
    if (!window || !context) {
        // The message is taken before Close, whose own SDL calls could replace it. Close also
        // destroys a window whose context failed.
        error = std::string("Render: cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
        Close();
        return false;
    }
    SDL_GL_SetSwapInterval(0);  // the frame loop paces itself
    Screen::screenWidth = width, Screen::screenHeight = height;
    // Comes after SDL_GL_CreateContext, which makes the context current; GL calls need that.
    RenderSystem::SetBackend(CreateGlBackend());
    presentHook = Frame::AddHook(FramePhase::Render, [] { Present(); }, 1000);
    return true;
}

void Window::Close() {
    // The hook and backend go first, then the context, then the window it belongs to. Each handle
    // is cleared, so calling Close again does no harm.
    if (presentHook) Frame::RemoveHook(presentHook), presentHook = 0;
    RenderSystem::SetBackend(nullptr);
    if (context) SDL_GL_DeleteContext(context), context = nullptr;
    if (window) SDL_DestroyWindow(window), window = nullptr;
}

void Window::Shutdown() {
    Close();
    SDL_Quit();
}

bool Window::isOpen() { return window != nullptr; }

void Window::SetSize(int w, int h) { Screen::SetResolution(w, h); }

void Window::Present() {
    if (!window) return;
    SDL_GL_SwapWindow(window);
    ++fpsFrames;
    const double now = Time::WallClock();
    // The rate is refreshed once at least a second has passed and holds until then: 90 frames in
    // 1.5 s give 60.
    if (now - fpsWindowStart >= 1.0) {
        fps = static_cast<float>(fpsFrames / (now - fpsWindowStart));
        fpsFrames = 0, fpsWindowStart = now;
    }
}

float Window::framesPerSecond() { return fps; }

bool Window::ReadBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!window) return false;
    width = Screen::width(), height = Screen::height();
    std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    rgba.resize(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // GL delivers the bottom row first, so rows are copied in reverse: with height 3, output row 0
    // comes from row 2.
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.data() + static_cast<size_t>(height - 1 - y) * row, row, rgba.data() + y * row);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the window is opaque
    return true;
}

bool Window::SaveScreenshot(const std::string& path, std::string& error) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!ReadBackBuffer(rgba, w, h)) return error = "no window is open", false;
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(rgba.data(), w * 4, w, h, 4, &length);
    if (!png) return error = "cannot encode the PNG", false;
    // The encoded buffer is freed below whether or not the write succeeds.
    const bool ok = File::WriteAtomic(path, std::string_view(reinterpret_cast<const char*>(png), static_cast<size_t>(length)), &error);
    STBIW_FREE(png);
    return ok;
}

}  // namespace dravik
