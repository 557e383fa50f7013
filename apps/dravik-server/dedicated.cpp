/*
 * Brings a host up in a fixed order: the menu scene is loaded and run for one frame, the objects
 * it creates are given the options, and CreateGame and StartGame then do the hosting.
 */
#include "apps/dravik-server/dedicated.h"

#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/net/master_server.h"
#include "engine/net/network.h"
#include "game/game_manager.h"
#include "game/game_server.h"
#include "registry/dravik.h"

#include <cstdio>

namespace dravik {

int StartDedicatedHost(const DedicatedOptions& o) {
    if (Level::IndexOf(o.level) < 0) {
        std::fprintf(stderr, "dravik-server: '%s' is not a level of this build\n", o.level.c_str());
        return 2;
    }
    const std::string menu = Level::NameOf(0);
    if (menu.empty() || !Level::LoadNow(menu)) return 1;
    Frame::Step();  // the manager object starts
    GameManager* gm = Dravik::gameManager.get();
    GameServer* server = Dravik::gameServer.get();
    if (!gm || !server) {
        Log::Error("Server: the menu scene '{}' has no game manager and host", menu);
        return 1;
    }
    gm->Dedicated = true;
    gm->UserName = o.name;
    server->HostName = o.name;
    server->Port = o.port;
    server->MaxPlayer = o.maxPlayers;
    server->LanOnly = o.master.empty();
    Network::settings().bindAddress = o.bind;
    if (!o.master.empty()) MasterServer::SetAddress(o.master);
    gm->CreateGame(o.level, true);
    // Whether CreateGame succeeded is read from the network state, so StartGame never runs without
    // a server.
    if (!Network::isServer()) return 1;
    // Asks the network for the port, since with port 0 the system picks one. The flush lets a
    // script reading a pipe see the line at once.
    std::printf("listening on %s:%d\n", o.bind.c_str(), Network::listenPort());
    std::fflush(stdout);
    gm->StartGame(o.level);
    return 0;
}

void StopDedicatedHost() {
    if (GameManager* gm = Dravik::gameManager.get()) gm->QuitGame();
}

}  // namespace dravik
