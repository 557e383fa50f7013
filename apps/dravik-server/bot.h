// apps/dravik-server/bot.h
//
// A load-test player for a shared world. It joins the way a player does:
// the main menu with its own data folder, a character made in the creator,
// the host's address typed in, the host spawning its character. It then
// walks a seeded path across chunk borders and edits about five blocks a
// second, halts at a stop time shared by every bot of a run, lets its edits
// come back, and compares every chunk it holds with a fresh copy from the
// host. A JSON report says how it went.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

namespace dravik {

struct BotOptions {
    std::string host;  // address of the host
    int port = 0;
    double seconds = 0;  // of walking and editing, unless stopAt comes first
    uint32_t seed = 1;
    double stopAt = 0;  // Unix time at which every bot halts; 0: `seconds` after the start
    std::string report;  // JSON report file; empty: stdout only
};

// The exit code: 0 when every chunk held matched the host's, 3 on any
// desync, 1 when the bot could not join or check its world. A signal
// (`stop` turning non-zero) ends the run where it is, with a report.
int RunBot(const BotOptions& options, const volatile std::sig_atomic_t& stop);

}  // namespace dravik
