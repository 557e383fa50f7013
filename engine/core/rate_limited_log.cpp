/*
 * Each key holds the start of its window and a count of refused lines; the first line after the
 * window ends takes that count along and opens a new window.
 */
#include "engine/core/rate_limited_log.h"

#include "engine/core/format.h"
#include "engine/core/log.h"

#include <chrono>

namespace dravik {

namespace {
// Keys kept before the expired ones are swept: many senders must not grow
// the table without end.
constexpr size_t kSweepAt = 4096;

uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

int64_t RateLimitedLog::Admit(std::string_view key, uint64_t nowMs) {
    if (windows.size() >= kSweepAt)
        std::erase_if(windows, [&](const auto& w) { return nowMs - w.second.start >= interval; });
    auto [it, fresh] = windows.try_emplace(std::string(key), Window{nowMs, 0});
    Window& w = it->second;
    if (fresh) return 0;
    // With an interval of 1000, calls at 0, 400, 900 and 1000 return 0, -1, -1 and 2. nowMs must
    // not run backwards: the unsigned difference would wrap and end the window early.
    if (nowMs - w.start < interval) {
        ++w.held;
        return -1;
    }
    const int64_t held = w.held;
    w = {nowMs, 0};
    return held;
}

bool RateLimitedLog::Warning(std::string_view key, std::string_view text) {
    const int64_t held = Admit(key, NowMs());
    if (held < 0) return false;
    Log::Warning("{}{}", text, HeldBack(held));
    return true;
}

std::string RateLimitedLog::HeldBack(int64_t held) {
    return held > 0 ? Format(" ({} more like it held back)", held) : std::string();
}

}  // namespace dravik
