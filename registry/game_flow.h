// registry/game_flow.h
//
// The game manager as the layers below the game flow see it: who the local
// player is, which level runs and the manager object's network view for
// calls to the host. GameManager implements it; the layers below reach it
// through Dravik::flow().
#pragma once

#include <string>

namespace dravik {

class NetworkView;

class GameFlow {
public:
    virtual ~GameFlow() = default;

    virtual const std::string& LocalPlayerID() const = 0;  // "0" on a host and alone
    virtual const std::string& PlayedLevel() const = 0;    // the level being played or loaded
    // The manager object's view (group 1), or none in a scene without one.
    virtual NetworkView* ManagerView() const = 0;
};

}  // namespace dravik
