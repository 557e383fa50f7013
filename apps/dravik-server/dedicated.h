// apps/dravik-server/dedicated.h
//
// The dedicated host: the menu scene headless, then a networked game of one
// level that it hosts without a player of its own, listed on the master
// server only when one is named.
#pragma once

#include <string>

namespace dravik {

struct DedicatedOptions {
    std::string level;
    int port = 25000;
    std::string bind = "0.0.0.0";
    int maxPlayers = 32;
    std::string master;  // "HOST:PORT"; empty keeps the host off the master server
    std::string name = "Dedicated";
};

// Starts hosting; 0 when the server listens, else the exit code (2 for a
// level our build does not have, 1 when the port cannot be opened).
int StartDedicatedHost(const DedicatedOptions& options);
// What the game does on quit: the host saves, unregisters and closes.
void StopDedicatedHost();

}  // namespace dravik
