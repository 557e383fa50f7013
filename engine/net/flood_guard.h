// engine/net/flood_guard.h
//
// What a server owes peers that have not joined: anyone who reaches the
// port can send them, so their faults are logged at most once per address
// and kind per window (the next line says how many were held back), and a
// peer that sends too many malformed messages in one window is cut off.
#pragma once

#include "engine/core/rate_limited_log.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dravik {

class FloodGuard {
public:
    static constexpr uint64_t kWindowMs = 10000;
    static constexpr int kMalformedLimit = 100;

    // One peer's malformed messages in its current window.
    struct PeerCount {
        uint64_t since = 0;
        int count = 0;
    };
    // Counts one; true when that makes the peer's kMalformedLimit-th within a window.
    static bool CountMalformed(PeerCount& peer, uint64_t nowMs);

    // -1 when a line of this kind from this address is held back; else the
    // line may go out, and this is how many were held back before it.
    int64_t Admit(std::string_view address, std::string_view kind, uint64_t nowMs);
    // " (N more like it held back)" for a count from Admit, "" for none.
    static std::string HeldBack(int64_t held) { return RateLimitedLog::HeldBack(held); }

private:
    RateLimitedLog lines{kWindowMs};
};

}  // namespace dravik
