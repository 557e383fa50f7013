// game/game_types.h
//
// Registers the game-flow components by name, so scenes can name them.
#pragma once

namespace dravik {
void RegisterGameTypes();
}
