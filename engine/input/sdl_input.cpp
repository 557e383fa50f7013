/*
 * Translates SDL2 events into InputEvents and feeds them to Input. Poll, hooked into the Input
 * phase by Install, first passes changed Cursor settings to SDL, then drains SDL's event queue
 * until it is empty. Positions and motion are flipped on the way, from SDL's downward y to an
 * upward one.
 */
#include "engine/input/sdl_input.h"

#include "engine/core/application.h"
#include "engine/core/frame.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"

#include <SDL2/SDL.h>

namespace dravik {

namespace {

// Works on keycodes, so the keyboard layout decides which letter a key gives. The range tests rely
// on both enums listing letters, digits and F-keys in unbroken runs: SDLK_c is SDLK_a + 2 and
// becomes A + 2, which is C.
KeyCode FromSdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_RETURN: case SDLK_KP_ENTER: return KeyCode::Return;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_INSERT: return KeyCode::Insert;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RALT: return KeyCode::RightAlt;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        default: return KeyCode::None;
    }
}

// With a height of 720, a window y of 10 becomes 710.
glm::vec2 FromWindow(int x, int y) { return {static_cast<float>(x), static_cast<float>(Screen::height() - y)}; }

void ApplyCursor() {
    // The values last given to SDL, so that it is called only on a change. Confined turns relative
    // mode off just as None does.
    static CursorLockMode applied = CursorLockMode::None;
    static bool shown = true;
    if (applied != Cursor::lockState) {
        SDL_SetRelativeMouseMode(Cursor::lockState == CursorLockMode::Locked ? SDL_TRUE : SDL_FALSE);
        applied = Cursor::lockState;
    }
    if (shown != Cursor::visible) {
        SDL_ShowCursor(Cursor::visible ? SDL_ENABLE : SDL_DISABLE);
        shown = Cursor::visible;
    }
}

void Poll() {
    ApplyCursor();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        InputEvent e;
        switch (ev.type) {
            case SDL_QUIT: Application::Quit(); continue;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Dropped before Feed, so key repeats do not show up in FrameEvents either. Typed
                // text comes separately, as SDL_TEXTINPUT.
                if (ev.key.repeat) continue;
                e.type = ev.type == SDL_KEYDOWN ? InputEventType::KeyDown : InputEventType::KeyUp;
                e.key = FromSdl(ev.key.keysym.sym);
                if (e.key == KeyCode::None) continue;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // SDL numbers the middle button 2 and the right one 3, while here right is Mouse1
                // and middle Mouse2. Side buttons also land on Mouse2.
                const int b = ev.button.button == SDL_BUTTON_LEFT ? 0 : ev.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
                e.type = ev.type == SDL_MOUSEBUTTONDOWN ? InputEventType::MouseDown : InputEventType::MouseUp;
                e.key = static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + b);
                e.position = FromWindow(ev.button.x, ev.button.y);
                break;
            }
            case SDL_MOUSEMOTION:
                e.type = InputEventType::MouseMove;
                e.position = FromWindow(ev.motion.x, ev.motion.y);
                // Moving the mouse up gives a negative yrel, so -4 becomes 4.
                e.delta = {static_cast<float>(ev.motion.xrel), static_cast<float>(-ev.motion.yrel)};
                break;
            case SDL_MOUSEWHEEL:
                e.type = InputEventType::Scroll;
                e.delta = {static_cast<float>(ev.wheel.x), static_cast<float>(ev.wheel.y)};
                break;
            case SDL_TEXTINPUT:
                e.type = InputEventType::Text;
                e.text = ev.text.text;
                break;
            default: continue;
        }
        Input::Feed(e);
    }
}

}  // namespace

void SdlInput::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // SDL sends SDL_TEXTINPUT events only while text input is on.
    SDL_StartTextInput();
    Frame::AddHook(FramePhase::Input, [] { Poll(); }, 0);
}

}  // namespace dravik
