// dravik: the game window.
//   --scene NAME (default: build index 0)   --data DIR   --master HOST:PORT
//   --size WxH   --headless   --input-script FILE   --frames N (unpaced)
//   --screenshot FILE (written at the last frame)   --dump-gui FILE
//   --dump-state FILE (a line at each mark of the input script)   --watch X,Y,Z (a block it reports; repeatable)
//   --bind ADDR --port N (where a game hosted from the menu listens; port 0: any free one)
//   --spawn FRAME:TEMPLATE:X,Y,Z (that template made here at that frame, for staged pictures; repeatable)
// A script that gave up waiting ends the game with status 1.
// SIGINT and SIGTERM quit as the game quits.
#include "apps/dravik/gui_dump.h"
#include "apps/dravik/presentation.h"
#include "apps/dravik/state_dump.h"
#include "apps/shared/all_types.h"
#include "apps/shared/game_layers.h"
#include "engine/core/application.h"
#include "engine/core/format.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/input/scripted_input.h"
#include "engine/input/sdl_input.h"
#include "engine/net/network.h"
#include "engine/render/screen.h"
#include "engine/render/window.h"
#include "engine/ui/ui_probe.h"
#include "game/game_server.h"
#include "registry/dravik.h"
#include "saves/player_save_data.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace dravik;

namespace {

// A signal handler may safely write only a few kinds of object, and this is one of them. The
// handler just stores the number; the Input hook in AddFrameEndHooks polls it, so no engine code
// runs inside the handler.
volatile std::sig_atomic_t stopSignal = 0;
void OnSignal(int signal) { stopSignal = signal; }

// A template made at a frame of the run: a staged scene for a picture (a
// grenade where the script wants its blast), made on this device only.
struct Staged {
    long frame = 0;
    std::string templateName;
    glm::vec3 at{0.f};
};

struct Options {
    std::string scene, data, master, inputScript, screenshot, dumpGui, dumpState;
    std::vector<glm::vec3> watched;
    std::vector<Staged> staged;
    std::string bind;
    int port = -1;
    int width = 1280, height = 720;
    long frames = 0;
    bool headless = false;
};

int Usage(const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "dravik: %s\n", why.c_str());
    std::fprintf(stderr,
                 "usage: dravik [--scene NAME] [--data DIR] [--master HOST:PORT] [--size WxH] [--headless]\n"
                 "              [--input-script FILE] [--frames N] [--screenshot FILE] [--dump-gui FILE]\n"
                 "              [--dump-state FILE] [--watch X,Y,Z]... [--bind ADDR] [--port N]\n"
                 "              [--spawn FRAME:TEMPLATE:X,Y,Z]...\n");
    return 2;
}

// For "1280x720" the first strtol stops at the 'x' and the second must stop at the end of the
// text, so "1280x720p" is refused. The outputs are written only on success.
bool ParseSize(const std::string& text, int& w, int& h) {
    char* end = nullptr;
    const long a = std::strtol(text.c_str(), &end, 10);
    if (!end || *end != 'x') return false;
    const long b = std::strtol(end + 1, &end, 10);
    // The lower bound also catches missing numbers, since "x720" gives a = 0 and "1280x" gives b =
    // 0. The upper bound comes before the casts to int, so they cannot overflow.
    if (!end || *end != '\0' || a < 16 || b < 16 || a > 8192 || b > 8192) return false;
    w = static_cast<int>(a), h = static_cast<int>(b);
    return true;
}

// "FRAME:TEMPLATE:X,Y,Z"; false when a part does not read.
bool ParseStaged(const std::string& text, Staged& out) {
    const size_t a = text.find(':'), b = text.find(':', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos) return false;
    const std::string frame = text.substr(0, a), position = text.substr(b + 1);
    char* end = nullptr;
    out.frame = std::strtol(frame.c_str(), &end, 10);
    out.templateName = text.substr(a + 1, b - a - 1);
    return !frame.empty() && end && *end == '\0' && out.frame >= 0 && Templates::IsValidName(out.templateName) &&
           IsPlausiblePosition(position) && ParsePosition(position, out.at);
}

int Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return Usage("");
        if (arg == "--headless") {
            o.headless = true;
            continue;
        }
        if (i + 1 >= argc) return Usage(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--scene") o.scene = value;
        else if (arg == "--data") o.data = value;
        else if (arg == "--master") o.master = value;
        else if (arg == "--input-script") o.inputScript = value;
        else if (arg == "--screenshot") o.screenshot = value;
        else if (arg == "--dump-gui") o.dumpGui = value;
        else if (arg == "--dump-state") o.dumpState = value;
        else if (arg == "--bind") o.bind = value;
        else if (arg == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (!end || *end != '\0' || value.empty() || port < 0 || port > 65535) return Usage("--port needs 0-65535");
            o.port = static_cast<int>(port);
        } else if (arg == "--watch") {
            glm::vec3 at;
            if (value.empty() || !IsPlausiblePosition(value) || !ParsePosition(value, at))
                return Usage("--watch needs X,Y,Z");
            o.watched.push_back(at);
        } else if (arg == "--spawn") {
            Staged staged;
            if (!ParseStaged(value, staged)) return Usage("--spawn needs FRAME:TEMPLATE:X,Y,Z");
            o.staged.push_back(staged);
        } else if (arg == "--size") {
            if (!ParseSize(value, o.width, o.height)) return Usage("--size needs WxH, each 16-8192");
        } else if (arg == "--frames") {
            char* end = nullptr;
            o.frames = std::strtol(value.c_str(), &end, 10);
            if (!end || *end != '\0' || o.frames <= 0) return Usage("--frames needs a positive whole number");
        } else {
            return Usage("unknown argument '" + arg + "'");
        }
    }
    if (o.headless && !o.screenshot.empty()) return Usage("--screenshot needs the window (drop --headless)");
    return 0;
}

// Hooks that finish a frame: the screenshot at the last frame, the GUI dump.
void AddFrameEndHooks(const Options& o) {
    Frame::AddHook(FramePhase::Input, [] {
        if (stopSignal) Application::Quit();
    }, -1000);
    // The hook keeps its own copies, so it does not depend on how long the Options object lives.
    const std::string shot = o.screenshot, dump = o.dumpGui;
    const long frames = o.frames;
    Frame::AddHook(FramePhase::Render, [shot, dump, frames] {
        if (!dump.empty()) GuiDump::WriteIfChanged(dump);
        // With --frames 300 this turns true once the frame count reaches 300. Without a limit it
        // turns true only when the game is quitting, so the "Quit" button and the signals also
        // lead to a screenshot.
        const bool last = (frames > 0 && Time::frameCount() >= frames) || Application::isQuitting();
        static bool written = false;
        if (shot.empty() || !last || written) return;
        // Set before the attempt: later calls may still see the last-frame condition hold, and a
        // failed write is not tried again.
        written = true;
        std::string error;
        if (!Window::SaveScreenshot(shot, error)) Log::Error("Render: cannot write the screenshot {}: {}", shot, error);
        else Log::Info("Render: screenshot {} ({}x{}, {:.1f} frames per second)", shot, Screen::width(), Screen::height(),
                       Window::framesPerSecond());
    }, 999);
}

void AddStagedSpawns(const Options& o) {
    if (o.staged.empty()) return;
    Frame::AddHook(FramePhase::Input, [staged = o.staged] {
        for (const Staged& s : staged) {
            if (s.frame != Time::frameCount()) continue;
            const GameObject* original = Templates::Find(s.templateName);
            if (!original) {
                Log::Error("Game: --spawn: no template '{}'", s.templateName);
                continue;
            }
            Instantiate(original, s.at, glm::quat(1.f, 0.f, 0.f, 0.f));
        }
    });
}

int Play(const Options& o) {
    if (!o.data.empty()) Application::SetDataPath(o.data);
    if (!o.master.empty()) setenv("DRAVIK_MASTER", o.master.c_str(), 1);
    Application::isHeadless = o.headless;
    RegisterAllTypes();
    RegisterPresentationTypes();

    std::string error;
    Screen::SetResolution(o.width, o.height);
    if (!o.headless) {
        if (!Window::Open(o.width, o.height, "Dravik", error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        SdlInput::Install();
    }
    if (!InstallGameLayers(!o.headless, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    UiProbe::ServeScripts();
    StateDump::AddConditions();
    if (!o.dumpState.empty()) StateDump::Install(o.dumpState, o.watched);
    if (!o.inputScript.empty() && !ScriptedInput::Load(o.inputScript, error)) {
        std::fprintf(stderr, "dravik: %s\n", error.c_str());
        return 1;
    }
    AddFrameEndHooks(o);
    AddStagedSpawns(o);

    const std::string scene = o.scene.empty() ? Level::NameOf(0) : o.scene;
    if (scene.empty() || !Level::LoadNow(scene)) return 1;
    if (!o.bind.empty()) Network::settings().bindAddress = o.bind;
    // The menu scene's own server half, which keeps its settings across levels.
    if (o.port >= 0 && Dravik::gameServer) Dravik::gameServer->Port = o.port;
    Log::Info("Game: running '{}'{}", scene, o.headless ? " headless" : "");
    Frame::Run(static_cast<int>(o.frames), o.frames > 0);
    return ScriptedInput::failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (const int code = Parse(argc, argv, o)) return code;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const int code = Play(o);
    // On every way out, the scene goes while the layers it uses still
    // stand, not in static teardown.
    Scene::Clear();
    Window::Shutdown();
    return code;
}
