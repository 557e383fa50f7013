// tests/world/world_fixture.h
//
// A fresh voxel world for each test: world types registered, registry and
// caches empty, settings of a 16-block world with unit scale, the
// preference store in the test's data folder, and helpers that make real
// chunk objects from a code-made chunk template.
#pragma once

#include "engine/core/game_object.h"
#include "tests/testing/testing.h"
#include "world/chunk.h"
#include "world/index.h"

#include <string>

namespace dravik::testing {

class WorldTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A chunk object at the chunk index, filled by nothing (all air).
    Chunk* MakeChunk(const Index& index);
    // The starter block table from content/blocks (0-14, 70, 100).
    static void LoadStarterBlocks();
    // Links every registered chunk to its registered neighbours.
    static void LinkAll();
    // Engine::WorldPath of a world folder inside the test's temp folder.
    std::string UseWorld(const std::string& name);

    GameObject* chunkTemplate = nullptr;
};

}  // namespace dravik::testing
