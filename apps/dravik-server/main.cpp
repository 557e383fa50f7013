// dravik-server: the game without a window.
//   --scene NAME                  run a scene headless (the runner)
//   --level NAME [--port P] [--bind ADDR] [--max-players N] [--master HOST:PORT] [--name TEXT]
//                                 dedicated host of that level
//   --bot HOST:PORT --seconds N   bot client (not in this build yet)
// With any mode: --data DIR, --frames N (unpaced), --stats FILE.
// SIGINT and SIGTERM quit as the game quits: OnApplicationQuit, then exit 0.
#include "apps/dravik-server/dedicated.h"
#include "apps/dravik-server/heartbeat.h"
#include "apps/shared/all_types.h"
#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/format.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/net/master_server.h"
#include "game/registry/peer_text.h"
#include "world/chunk_loader.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace dravik;

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void OnSignal(int signal) { stopSignal = signal; }

struct Options {
    std::string scene;
    DedicatedOptions host;
    std::string data;
    std::string stats;
    long frames = 0;
};

int Usage(const char* why) {
    if (why && *why) std::fprintf(stderr, "dravik-server: %s\n", why);
    std::fprintf(stderr,
                 "usage: dravik-server --scene NAME [--data DIR] [--frames N] [--stats FILE]\n"
                 "       dravik-server --level NAME [--port P] [--bind ADDR] [--max-players N]\n"
                 "                     [--master HOST:PORT] [--name TEXT] [--data DIR] [--frames N] [--stats FILE]\n"
                 "       (--bot HOST:PORT comes later)\n");
    return 2;
}

bool ParseCount(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == '\0' && out > 0;
}

// A whole number in [min, max].
bool ParseInRange(const char* text, long min, long max, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || end == text || errno != 0 || v < min || v > max) return false;
    out = static_cast<int>(v);
    return true;
}

// 0 on success, else the exit code to return.
int Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") return Usage(nullptr);
        if (!hasValue) return Usage(Format("{} needs a value", arg).c_str());
        const char* value = argv[++i];
        if (arg == "--scene") o.scene = value;
        else if (arg == "--data") o.data = value;
        else if (arg == "--stats") o.stats = value;
        else if (arg == "--frames") {
            if (!ParseCount(value, o.frames)) return Usage("--frames needs a positive whole number");
        } else if (arg == "--level") {
            o.host.level = value;
        } else if (arg == "--port") {
            if (!ParseInRange(value, 0, 65535, o.host.port)) return Usage("--port needs a number from 0 to 65535");
        } else if (arg == "--max-players") {
            if (!ParseInRange(value, 1, 4096, o.host.maxPlayers)) return Usage("--max-players needs a number from 1");
        } else if (arg == "--bind") {
            o.host.bind = value;
        } else if (arg == "--master") {
            std::string host;
            int port = 0;
            if (!MasterServer::ParseAddress(value, host, port)) return Usage("--master needs HOST:PORT");
            o.host.master = value;
        } else if (arg == "--name") {
            if (!peertext::IsName(value, false)) return Usage("--name needs 1-24 characters without '^'");
            o.host.name = value;
        } else if (arg == "--bot") {
            return Usage(Format("{} is not available in this build", arg).c_str());
        } else {
            return Usage(Format("unknown argument '{}'", arg).c_str());
        }
    }
    if (o.scene.empty() == o.host.level.empty()) return Usage("choose one mode: --scene NAME or --level NAME");
    return 0;
}

void WriteStats(const std::string& path, double wallSeconds) {
    const std::string text = Format(
        "{{\"frames\": {}, \"gameSeconds\": {:.3f}, \"wallSeconds\": {:.3f}, \"scene\": \"{}\"}}\n", Time::frameCount(),
        Time::timeAsDouble(), wallSeconds, Level::loadedLevelName());
    std::string error;
    if (!File::WriteAtomic(path, text, &error)) Log::Error("Server: cannot write stats: {}", error);
}

// One line for a world scene: what the chunk lifecycle did over the run.
void PrintChunkSummary() {
    const ChunkStats& s = ChunkManager::Stats;
    // Holes around where the player ended: what a fill there has not reached.
    int missing = 0;
    for (ChunkLoader* loader : Scene::FindObjectsOfType<ChunkLoader>())
        if (loader->LastPos) missing += ChunkManager::MissingAround(*loader->LastPos);
    std::printf(
        "Server: chunks created %lld, loaded %lld, generated %lld, meshed %lld, saved %lld, destroyed %lld; "
        "peak registered %lld; frames over budget %lld of %lld; missing within range %d\n",
        static_cast<long long>(s.created), static_cast<long long>(s.loaded), static_cast<long long>(s.generated),
        static_cast<long long>(s.meshed), static_cast<long long>(s.saved), static_cast<long long>(s.destroyed),
        static_cast<long long>(s.peakRegistered), static_cast<long long>(s.framesOverBudget),
        static_cast<long long>(Time::frameCount()), missing);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int code = Parse(argc, argv, options)) return code;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    if (!options.data.empty()) Application::SetDataPath(options.data);
    Application::isHeadless = true;
    RegisterAllTypes();
    Types::Register<Heartbeat>();

    const bool hosting = !options.host.level.empty();
    if (hosting) {
        if (const int code = StartDedicatedHost(options.host)) return code;
        Log::Info("Server: hosting '{}'", options.host.level);
    } else {
        if (!Level::LoadNow(options.scene)) return 1;
        Log::Info("Server: running '{}' headless", options.scene);
    }

    Frame::AddHook(FramePhase::Input, [hosting, stopping = false]() mutable {
        if (!stopSignal || stopping) return;
        stopping = true;
        // A host quits as the game quits: it unregisters and closes first.
        if (hosting) StopDedicatedHost();
        Application::Quit();
    });
    const double wallStart = Time::WallClock();
    Frame::Run(static_cast<int>(options.frames), options.frames > 0);
    if (!options.stats.empty()) WriteStats(options.stats, Time::WallClock() - wallStart);
    Log::Info("Server: stopped after {} frames", Time::frameCount());
    if (ChunkManager::Initialized) PrintChunkSummary();
    Frame::ResetAll();  // objects get OnDestroy and routines end, as at any quit
    return 0;
}
