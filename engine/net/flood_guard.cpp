#include "engine/net/flood_guard.h"

#include "engine/core/format.h"

namespace dravik {

namespace {
// Addresses kept before the expired ones are swept: many senders must not
// grow the table without end.
constexpr size_t kSweepAt = 4096;
}  // namespace

bool FloodGuard::CountMalformed(PeerCount& peer, uint64_t nowMs) {
    if (peer.count == 0 || nowMs - peer.since >= kWindowMs) peer = {nowMs, 0};
    return ++peer.count == kMalformedLimit;
}

int64_t FloodGuard::Admit(std::string_view address, std::string_view kind, uint64_t nowMs) {
    if (windows.size() >= kSweepAt)
        std::erase_if(windows, [&](const auto& w) { return nowMs - w.second.start >= kWindowMs; });
    std::string key(address);
    key += '\n';
    key += kind;
    auto [it, fresh] = windows.try_emplace(std::move(key), Window{nowMs, 0});
    Window& w = it->second;
    if (fresh) return 0;
    if (nowMs - w.start < kWindowMs) {
        ++w.held;
        return -1;
    }
    const int64_t held = w.held;
    w = {nowMs, 0};
    return held;
}

std::string FloodGuard::HeldBack(int64_t held) {
    return held > 0 ? Format(" ({} more like it held back)", held) : std::string();
}

}  // namespace dravik
