// engine/net/network_player.h
//
// A peer of a networked game, by the number the server gave it: 0 is the
// host (and the local player when playing alone), clients count up from 1
// and a number is never reused within a session. Its text is the decimal id.
#pragma once

#include <cstdint>
#include <string>

namespace dravik {

struct NetworkPlayer {
    int32_t id = 0;

    constexpr NetworkPlayer() = default;
    constexpr explicit NetworkPlayer(int32_t playerId) : id(playerId) {}

    std::string ToString() const { return std::to_string(id); }
    constexpr bool isHost() const { return id == 0; }
    constexpr bool operator==(const NetworkPlayer&) const = default;
    constexpr auto operator<=>(const NetworkPlayer&) const = default;
};

}  // namespace dravik
