// engine/core/rate_limited_log.h
//
// Warnings a peer can cause at will (refused calls and creations, bad bytes)
// go out at most once per key per interval, and the next line of a key says
// how many were held back: a flood cannot fill the log, and nothing passes
// unnoticed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dravik {

class RateLimitedLog {
public:
    explicit RateLimitedLog(uint64_t intervalMs = 1000) : interval(intervalMs) {}

    // -1 when a line under `key` is held back; else the line may go out, and
    // this is how many were held back before it.
    int64_t Admit(std::string_view key, uint64_t nowMs);
    // Writes `text` as a warning, with what was held back, unless a line of
    // `key` went out less than an interval ago; true when written. The key
    // names the kind of line and who caused it, never text a peer wrote, so
    // a peer cannot mint keys of its own.
    bool Warning(std::string_view key, std::string_view text);
    // " (N more like it held back)" for a count from Admit, "" for none.
    static std::string HeldBack(int64_t held);

    uint64_t intervalMs() const { return interval; }
    void Clear() { windows.clear(); }

private:
    struct Window {
        uint64_t start = 0;
        int64_t held = 0;
    };
    uint64_t interval;
    std::unordered_map<std::string, Window> windows;
};

}  // namespace dravik
