// tests/game/peer_raw.h
//
// The test peer as a rogue client: calls and creations it writes byte by
// byte and hands to its session, past the checks the network makes before
// it sends anything, so the tests see what the host does with them.
#pragma once

#include <string>
#include <vector>

namespace dravik::peer {

// rpc [view=WHICH] [to=TARGET] [from=N] [player=N] METHOD ARG...
//   WHICH: manager (the default), save (the save service's view) or what
//   Target names (peer_combat.h); TARGET: Server (the default), All, Others,
//   AllBuffered, OthersBuffered, Player; from: the sender field written
//   (the default is this peer). Arguments: s:TEXT (s:- is ""), i:N, f:X,
//   b:0|1, v:X,Y,Z, q:W,X,Y,Z, l:X,Y,Z|X,Y,Z... (l:- is the empty list).
// "ok", or what kept it from being written.
std::string RawCall(const std::vector<std::string>& w);

// rawcreate TEMPLATE X Y Z [GROUP]: a creation from this peer's own view
// range, as its network would write it, without asking it first.
std::string RawCreate(const std::vector<std::string>& w);

}  // namespace dravik::peer
