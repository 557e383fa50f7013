// tests/game/flow_content.h
//
// The game-flow tests run the small menu and level of content/scenes
// (flow_menu, flow_level) at build indices 0 and 1, as the game's own menu
// and first level will be: a content folder in the test's temporary folder
// that links every file of the real one and lists those two scenes first.
#pragma once

#include "game/game_manager.h"
#include "tests/testing/testing.h"

#include <string>

namespace dravik::testing {

// Builds TMP/content and returns its path.
std::string MakeFlowContent(const TempDir& temp);

// A fresh engine, network, preference store and registry per test, with
// every type registered, the game's frame layers installed, no scripted
// input left from another test and the flow content in use.
class FlowTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string content;
};

// The same, in the menu scene with its game manager at hand; a game hosted
// from it listens on any free port of the local network.
class MenuFlowTest : public FlowTest {
protected:
    void SetUp() override;
    GameManager* gm = nullptr;
};

}  // namespace dravik::testing
