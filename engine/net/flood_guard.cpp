/*
 * Counts each peer's malformed messages over a window that starts at its first one, and limits log
 * lines per address and kind.
 */
#include "engine/net/flood_guard.h"

namespace dravik {

bool FloodGuard::CountMalformed(PeerCount& peer, uint64_t nowMs) {
    if (peer.count == 0 || nowMs - peer.since >= kWindowMs) peer = {nowMs, 0};
    // Equality makes this true once per window, at message 100; the 101st gives false again.
    return ++peer.count == kMalformedLimit;
}

int64_t FloodGuard::Admit(std::string_view address, std::string_view kind, uint64_t nowMs) {
    std::string key(address);
    key += '\n';
    key += kind;
    return lines.Admit(key, nowMs);
}

}  // namespace dravik
