// game/save_hooks.h
//
// Plugs the game manager and the characters into the save store's hooks:
// the store reads and writes the manager's identity fields and a
// character's state without including a header of ours, and a record a
// character receives goes to the store to be applied.
#pragma once

namespace dravik {

class GameManager;

void ConnectSaveLinks(GameManager& manager);
void DisconnectSaveLinks();

}  // namespace dravik
