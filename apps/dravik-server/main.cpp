// dravik-server: the game without a window.
//   --scene NAME                  run a scene headless (the runner)
//   --level NAME [--port P] [--bind ADDR] [--max-players N] [--master HOST:PORT] [--name TEXT]
//                                 dedicated host of that level
//   --bot HOST:PORT --seconds N [--seed K] [--stop-at UNIX_TIME] [--report FILE]
//                                 a load-test player of a shared world
//   --load-summary DIR --bots N   the summary of a load run's files (scripts/loadtest)
// With any mode: --data DIR, --frames N (unpaced), --stats FILE, --spawn-distance N.
// SIGINT and SIGTERM quit as the game quits: OnApplicationQuit, then exit 0
// (a bot stops where it is and reports).
#include "apps/dravik-server/bot.h"
#include "apps/dravik-server/bot_world.h"
#include "apps/dravik-server/dedicated.h"
#include "apps/dravik-server/heartbeat.h"
#include "apps/dravik-server/load_summary.h"
#include "apps/dravik-server/run_stats.h"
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
#include "engine/net/network.h"
#include "registry/peer_text.h"
#include "world/chunk_loader.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

using namespace dravik;

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void OnSignal(int signal) { stopSignal = signal; }

struct Options {
    std::string scene;
    DedicatedOptions host;
    BotOptions bot;
    bool botMode = false;
    std::string summaryFolder;
    int summaryBots = 0;
    std::string data;
    std::string stats;
    long frames = 0;
    int spawnDistance = 0;  // 0: the level's own
};

int Usage(const char* why) {
    if (why && *why) std::fprintf(stderr, "dravik-server: %s\n", why);
    std::fprintf(stderr,
                 "usage: dravik-server --scene NAME [--data DIR] [--frames N] [--stats FILE]\n"
                 "       dravik-server --level NAME [--port P] [--bind ADDR] [--max-players N]\n"
                 "                     [--master HOST:PORT] [--name TEXT] [--data DIR] [--frames N] [--stats FILE]\n"
                 "       dravik-server --bot HOST:PORT --seconds N [--seed K] [--stop-at UNIX_TIME] [--report FILE]\n"
                 "                     [--data DIR]\n"
                 "       dravik-server --load-summary DIR --bots N\n"
                 "  --spawn-distance N   (any mode) every level loaded spawns chunks N around its player\n"
                 "                       instead of the level's own distance; small test and load runs use 2\n"
                 "  a bot joins through the main menu with a character of its own (give each bot its own\n"
                 "  --data DIR), walks and edits until --stop-at (or --seconds), checks its chunks against\n"
                 "  the host and exits 3 on any difference\n");
    return 2;
}

bool ParseCount(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == '\0' && out > 0;
}

// A positive number of seconds up to max.
bool ParseSeconds(const char* text, double max, double& out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (!end || *end != '\0' || end == text || errno != 0 || !(v > 0) || v > max) return false;
    out = v;
    return true;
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

// The dedicated host's arguments: 1 when `arg` is not one, else as Parse.
int ParseHostArg(const std::string& arg, const char* value, DedicatedOptions& host) {
    if (arg == "--level") {
        host.level = value;
    } else if (arg == "--port") {
        if (!ParseInRange(value, 0, 65535, host.port)) return Usage("--port needs a number from 0 to 65535");
    } else if (arg == "--max-players") {
        if (!ParseInRange(value, 1, 4096, host.maxPlayers)) return Usage("--max-players needs a number from 1");
    } else if (arg == "--bind") {
        host.bind = value;
    } else if (arg == "--master") {
        std::string address;
        int port = 0;
        if (!MasterServer::ParseAddress(value, address, port)) return Usage("--master needs HOST:PORT");
        host.master = value;
    } else if (arg == "--name") {
        if (!peertext::IsName(value, false)) return Usage("--name needs 1-24 characters without '^'");
        host.name = value;
    } else {
        return 1;
    }
    return 0;
}

// The bot's and the load summary's arguments, the same way.
int ParseLoadArg(const std::string& arg, const char* value, Options& o) {
    if (arg == "--bot") {
        if (!MasterServer::ParseAddress(value, o.bot.host, o.bot.port)) return Usage("--bot needs HOST:PORT");
        o.botMode = true;
    } else if (arg == "--seconds") {
        if (!ParseSeconds(value, 1e6, o.bot.seconds)) return Usage("--seconds needs a positive number");
    } else if (arg == "--seed") {
        long seed = 0;
        if (!ParseCount(value, seed) || seed > 0xFFFFFFFFL) return Usage("--seed needs a positive whole number");
        o.bot.seed = static_cast<uint32_t>(seed);
    } else if (arg == "--stop-at") {
        if (!ParseSeconds(value, 1e11, o.bot.stopAt)) return Usage("--stop-at needs a Unix time in seconds");
    } else if (arg == "--report") {
        o.bot.report = value;
    } else if (arg == "--load-summary") {
        o.summaryFolder = value;
    } else if (arg == "--bots") {
        if (!ParseInRange(value, 1, 4096, o.summaryBots)) return Usage("--bots needs a number from 1");
    } else {
        return 1;
    }
    return 0;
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
        else if (arg == "--data") {
            if (!*value) return Usage("--data needs a folder");
            o.data = value;
        }
        else if (arg == "--stats") o.stats = value;
        else if (arg == "--frames") {
            if (!ParseCount(value, o.frames)) return Usage("--frames needs a positive whole number");
        } else if (arg == "--spawn-distance") {
            if (!ParseInRange(value, 1, 64, o.spawnDistance)) return Usage("--spawn-distance needs a number from 1 to 64");
        } else if (const int host = ParseHostArg(arg, value, o.host); host != 1) {
            if (host != 0) return host;
        } else if (const int load = ParseLoadArg(arg, value, o); load != 1) {
            if (load != 0) return load;
        } else {
            return Usage(Format("unknown argument '{}'", arg).c_str());
        }
    }
    const int modes = !o.scene.empty() + !o.host.level.empty() + o.botMode + !o.summaryFolder.empty();
    if (modes != 1) return Usage("choose one mode: --scene NAME, --level NAME, --bot HOST:PORT or --load-summary DIR");
    if (!o.summaryFolder.empty() && o.summaryBots == 0) return Usage("--load-summary needs --bots N");
    if (o.botMode && o.bot.seconds <= 0 && o.bot.stopAt <= 0) return Usage("a bot needs --seconds N or --stop-at");
    return 0;
}

// Calls `apply` on every level's Engine once it has read its own settings
// and before the first frame of the level spawns anything.
void OnEachLevelEngine(std::function<void(Engine&)> apply) {
    // Outside the hook: the frame runs copies of its hooks.
    auto applied = std::make_shared<Ref<Engine>>();
    Frame::AddHook(FramePhase::Input, [applied, apply = std::move(apply)] {
        Engine* engine = Engine::EngineInstance.get();
        if (!engine || engine == applied->get()) return;
        *applied = engine;
        apply(*engine);
    });
}

// Every level's Engine spawns `distance` chunks around its player.
void KeepSpawnDistance(int distance) {
    OnEachLevelEngine([distance](Engine& engine) {
        engine.lChunkSpawnDistance = distance;
        Engine::ChunkSpawnDistance = distance;
        Log::Info("Server: chunk spawn distance {} in '{}'", distance, Level::loadedLevelName());
    });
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


// A bot without --data gets a folder of its own for the run.
std::string BotDataFolder(const std::string& given, bool& made) {
    made = false;
    if (!given.empty()) return given;
    char pattern[] = "/tmp/dravik-bot-XXXXXX";
    if (!::mkdtemp(pattern)) return {};
    made = true;
    return pattern;
}

// A host's data folder and the worlds beside it must take files, or it would
// host a world it can never save.
bool DataFolderUsable(const std::string& folder, std::string& error) {
    for (const std::string& dir : {folder, File::Join(folder, "../Worlds")}) {
        const std::string probe = File::Join(dir, Format(".probe-{}", ::getpid()));
        if (!File::CreateDirectories(dir, &error) || !File::WriteAtomic(probe, "", &error)) return false;
        File::Remove(probe);
    }
    return true;
}

int RunBotMode(const Options& options) {
    bool madeFolder = false;
    const std::string data = BotDataFolder(options.data, madeFolder);
    if (data.empty()) {
        std::fprintf(stderr, "dravik-server: cannot make a data folder for the bot\n");
        return 1;
    }
    Application::SetDataPath(data);
    Types::Register<EditEchoCounter>();
    // A bot never draws: its chunks keep their blocks, which it edits and
    // checks, and build no meshes or colliders, so many bots fit one machine.
    OnEachLevelEngine([](Engine&) { Engine::GenerateMeshes = false; });
    const int code = RunBot(options.bot, stopSignal);
    Frame::Quit();
    Frame::ResetAll();
    if (madeFolder) std::filesystem::remove_all(data);
    return code;
}

int RunHeadless(const Options& options) {
    RunStats stats;
    stats.hostedLevel = options.host.level;
    if (!options.stats.empty()) stats.Install();
    const bool hosting = !options.host.level.empty();
    if (hosting) {
        if (const int code = StartDedicatedHost(options.host)) return code;
        Log::Info("Server: hosting '{}'", options.host.level);
    } else {
        if (!Level::LoadNow(options.scene)) return 1;
        Log::Info("Server: running '{}' headless", options.scene);
    }

    Frame::AddHook(FramePhase::Input, [hosting, &stats] {
        static bool stopping = false;  // the frame runs copies of its hooks
        if (!stopSignal || stopping) return;
        stopping = true;
        stats.StopRecording();
        // A host quits as the game quits: it unregisters and closes first.
        if (hosting) StopDedicatedHost();
        Application::Quit();
    });
    const double wallStart = Time::WallClock();
    Frame::Run(static_cast<int>(options.frames), options.frames > 0);
    // A run whose figures were asked for and lost has not done its job.
    const bool statsLost = !options.stats.empty() && !stats.Write(options.stats, hosting, Time::WallClock() - wallStart);
    Log::Info("Server: stopped after {} frames", Time::frameCount());
    if (ChunkManager::Initialized) PrintChunkSummary();
    return statsLost ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int code = Parse(argc, argv, options)) return code;
    if (!options.summaryFolder.empty()) return PrintLoadSummary(options.summaryFolder, options.summaryBots);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    Application::isHeadless = true;
    RegisterAllTypes();
    Types::Register<Heartbeat>();
    if (options.spawnDistance > 0) KeepSpawnDistance(options.spawnDistance);
    if (options.botMode) return RunBotMode(options);
    const std::string data = options.data.empty() ? Application::persistentDataPath() : options.data;
    if (std::string error; !DataFolderUsable(data, error)) {
        std::fprintf(stderr, "dravik-server: cannot use the data folder %s: %s\n", data.c_str(), error.c_str());
        return 1;
    }
    Application::SetDataPath(data);

    const int code = RunHeadless(options);
    // On every way out, the scene goes in order, not in static teardown:
    // objects get OnDestroy and routines end, as at any quit.
    Frame::ResetAll();
    return code;
}
