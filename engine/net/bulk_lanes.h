// engine/net/bulk_lanes.h
//
// What ENet still holds for one link of a session: its bytes, and for each
// bulk lane the packets in the order they went, so the session can say how
// far a lane is acknowledged without a gap. Only net_session.cpp uses it;
// a packet is only an address here.
#pragma once

#include "engine/net/net_session.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>

namespace dravik {

class LaneAcks {
public:
    uint64_t sent = 0;
    uint64_t acked = 0;  // every byte of the lane up to here is acknowledged

    void Sent(const void* packet, uint64_t bytes) {
        sent += bytes;
        inFlight.emplace_back(packet, sent);
    }
    // A packet of this lane was acknowledged (or dropped with its link);
    // false when it is not one of the lane's.
    bool Release(const void* packet) {
        const auto at = std::find_if(inFlight.begin(), inFlight.end(), [&](const auto& f) { return f.first == packet; });
        if (at == inFlight.end()) return false;
        at->first = nullptr;
        while (!inFlight.empty() && !inFlight.front().first) {
            acked = inFlight.front().second;
            inFlight.pop_front();
        }
        return true;
    }

private:
    // Each packet with the lane offset it ends at; null: acknowledged out of turn.
    std::deque<std::pair<const void*, uint64_t>> inFlight;
};

struct Handed {
    uint64_t bytes = 0;
    LaneAcks lanes[kBulkLanes];
};

}  // namespace dravik
