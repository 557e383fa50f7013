// game/save_hooks.h
//
// Plugs the game manager and the characters into the save store's hooks:
// the store reads and writes the manager's identity fields and a
// character's state without including a header of ours, a record a
// character receives goes to the store to be applied, and a character that
// dies has its record blanked there.
#pragma once

namespace dravik {

class GameManager;

void ConnectSaveLinks(GameManager& manager);
void DisconnectSaveLinks();

}  // namespace dravik
