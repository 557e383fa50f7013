// apps/dravik-master/main.cpp
//
// The master server: lists hosted games by game type. Hosts register over
// the game's own codec and stay listed while they refresh; a host that
// disconnects or goes quiet past the expiry leaves the list.
#include "apps/dravik-master/master_service.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace dravik;

namespace {
volatile std::sig_atomic_t stopping = 0;
void Stop(int) { stopping = 1; }

int Usage() {
    std::fprintf(stderr, "usage: dravik-master [--port P] [--bind ADDR] [--expiry SECONDS] [--max-hosts N]\n");
    return 2;
}

bool ParseInt(std::string_view text, int low, int high, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}
}  // namespace

int main(int argc, char** argv) {
    int port = 25100, expiry = 60, maxHosts = 1000;
    NetSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string_view value = argv[++i];
        if (flag == "--port") {
            if (!ParseInt(value, 0, 65535, port)) return Usage();
        } else if (flag == "--bind") {
            settings.bindAddress = std::string(value);
        } else if (flag == "--expiry") {
            if (!ParseInt(value, 1, 86400, expiry)) return Usage();
        } else if (flag == "--max-hosts") {
            if (!ParseInt(value, 1, 100000, maxHosts)) return Usage();
        } else {
            return Usage();
        }
    }
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    // Room for every listed host and as many peers asking for lists.
    const std::vector<std::unique_ptr<NetSession>> sessions = ListenAsMaster(settings, 2 * maxHosts + 64, port);
    if (sessions.empty()) return 1;
    std::printf("listening on %s:%d\n", settings.bindAddress.c_str(), sessions.front()->port());
    std::fflush(stdout);
    std::vector<NetSession*> links;
    for (const auto& s : sessions) links.push_back(s.get());
    MasterService service(links, {static_cast<double>(expiry), static_cast<size_t>(maxHosts), 8});
    const auto start = std::chrono::steady_clock::now();
    while (!stopping) {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        service.Tick(now, 50);
    }
    for (const auto& s : sessions) s->Disconnect();
    return 0;
}
