// tests/saves/save_fixture.h
//
// What the save tests share: a stand-in character that holds the values a
// save reads and writes, a game identity, and a fixture that links both to
// the save store, loads a level (so record keys carry its name) and gives
// each test its own preference file.
#pragma once

#include "engine/core/component.h"
#include "saves/player_save.h"
#include "saves/save_links.h"
#include "tests/testing/testing.h"

#include <string>

namespace dravik::testing {

class StandInCharacter : public Component {
    DRAVIK_COMPONENT(StandInCharacter, Component)
public:
    SavedCharacterState state;
    CharacterApply lastApply;
    int applied = 0;
};

class SaveTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A character object at `position` with the given key and player id.
    StandInCharacter* MakeCharacter(const std::string& key, const glm::vec3& position = {}, const std::string& id = "0");
    PlayerSave* MakeSaveStore();

    std::string userID, userName, characterKey;
    static constexpr const char* kLevel = "core_test";
};

}  // namespace dravik::testing
