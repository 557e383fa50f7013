// apps/shared/game_layers.h
//
// The engine layers a game frame runs through (input with its scripted and
// touch backends, renderer, canvas and immediate-mode GUI, audio, animation),
// installed in one place so the window, the tests and the benchmarks that
// play a scene run the same frame.
#pragma once

#include <string>

namespace dravik {

// Loads the default fonts and installs every layer once; `audioDevice` opens
// the sound card (the window does, headless runs do not). False with `error`
// when the fonts are missing.
bool InstallGameLayers(bool audioDevice, std::string& error);

}  // namespace dravik
