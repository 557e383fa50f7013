// The first full view of a player joining a shared world: a dedicated host
// of sandbox and one bot, each its own process on 127.0.0.1, spawn distance
// 8. Timed (manually) from the bot's connect until every chunk of its first
// spawn area has its data, as the bot itself measures it; each iteration
// starts a fresh host on an empty data folder, so every chunk is generated
// on demand.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr const char* kSpawnDistance = "8";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program with its output in `log`; its pid, or -1.
pid_t Start(std::vector<std::string> args, const fs::path& log) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// The exit code, or -1 when it had to be killed after `seconds`.
int WaitFor(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The port the host printed, or 0 when it did not come up.
int WaitForPort(const fs::path& log, pid_t host) {
    const std::string marker = "listening on 127.0.0.1:";
    for (int i = 0; i < 200; ++i) {
        const std::string text = ReadFile(log);
        if (const size_t at = text.find(marker); at != std::string::npos)
            return std::atoi(text.c_str() + at + marker.size());
        if (waitpid(host, nullptr, WNOHANG) == host) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return 0;
}

void BM_FirstFullView8(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("dravik-first-view-" + std::to_string(getpid()));
    double chunks = 0;
    int run = 0;
    for (auto _ : state) {
        const fs::path dir = root / std::to_string(run++);
        fs::create_directories(dir / "host");
        fs::create_directories(dir / "bot");
        const pid_t host = Start({DRAVIK_SERVER, "--level", "sandbox", "--port", "0", "--bind", "127.0.0.1",
                                  "--spawn-distance", kSpawnDistance, "--data", (dir / "host").string()},
                                 dir / "host.log");
        const int port = host > 0 ? WaitForPort(dir / "host.log", host) : 0;
        if (port == 0) {
            if (host > 0) WaitFor(host, 0);
            state.SkipWithError("the host did not start");
            break;
        }
        const pid_t bot = Start({DRAVIK_SERVER, "--bot", "127.0.0.1:" + std::to_string(port), "--seconds", "2",
                                 "--seed", "1", "--spawn-distance", kSpawnDistance, "--data", (dir / "bot").string(),
                                 "--report", (dir / "report.json").string()},
                                dir / "bot.log");
        const int code = bot > 0 ? WaitFor(bot, 90) : -1;
        kill(host, SIGTERM);
        WaitFor(host, 10);
        const nlohmann::json report = nlohmann::json::parse(ReadFile(dir / "report.json"), nullptr, false);
        const double ms = report.is_object() ? report.value("firstFullViewMs", -1.0) : -1.0;
        if (code != 0 || ms <= 0) {
            state.SkipWithError(("the bot did not see its first full view: " + ReadFile(dir / "bot.log")).c_str());
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        chunks = report.value("firstViewChunks", 0);
    }
    state.counters["chunks"] = chunks;
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_FirstFullView8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
