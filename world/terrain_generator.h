// world/terrain_generator.h
//
// Fills a chunk that has no stored data. The base makes sure the world seed
// is known, runs the concrete generator, and marks the chunk empty or not.
// The land's shape depends only on the seed and the block's world position,
// so neighbouring chunks join without seams and saved worlds stay whole;
// plants, trees and creatures come from the shared random generator.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "world/index.h"

#include <glm/vec3.hpp>

#include <vector>

namespace dravik {

class Chunk;

class TerrainGenerator : public Component {
    DRAVIK_COMPONENT(TerrainGenerator, Component)
public:
    Ref<Chunk> chunk;
    int seed = 0;

    void InitializeGenerator();
    virtual void GenerateVoxelData() {}
};

// Rolling land of grass over dirt, without decorations or a floor.
class ExampleTerrainGenerator : public TerrainGenerator {
    DRAVIK_COMPONENT(ExampleTerrainGenerator, TerrainGenerator)
public:
    void GenerateVoxelData() override;
};

// The world scenes' generator: rolling land, plants, reeds, trees, creature
// spawns, and the indestructible floor at height -72 and below.
class ExampleTerrainGeneratorWithTrees : public TerrainGenerator {
    DRAVIK_COMPONENT(ExampleTerrainGeneratorWithTrees, TerrainGenerator)
public:
    std::vector<Ref<GameObject>> Mobs;  // creature templates

    static void Reflect(Reflector<ExampleTerrainGeneratorWithTrees>& r);
    void GenerateVoxelData() override;
    bool TreeCanFit(int x, int y, int z) const;
    void AddTree(int x, int y, int z);

private:
    void Decorate(int x, int y, int z);
    // Stores a decoration block. While the land was laid first (the fast
    // path), a block the land loop would reach later keeps its land.
    void Put(int x, int y, int z, uint16_t id);
    const struct ColumnLand* laidLand = nullptr;  // set only during the fast path
    Index decorating;                              // the block being decorated
};

// Dirt below height 8, air above.
class FlatTerrainGenerator : public TerrainGenerator {
    DRAVIK_COMPONENT(FlatTerrainGenerator, TerrainGenerator)
public:
    void GenerateVoxelData() override;
};

// Flat land with one wall of stone standing on it: a level whose positions
// are known to the block, for the combat and block tests. The wall is the
// box of blocks from WallMin to WallMax, both corners included.
class WalledTerrainGenerator : public FlatTerrainGenerator {
    DRAVIK_COMPONENT(WalledTerrainGenerator, FlatTerrainGenerator)
public:
    glm::vec3 WallMin{0.f, 8.f, 0.f};  // world block positions, whole numbers
    glm::vec3 WallMax{0.f, 8.f, 0.f};

    static void Reflect(Reflector<WalledTerrainGenerator>& r);
    void GenerateVoxelData() override;
};

// Block ids the generators place.
constexpr uint16_t kGrassBlock = 2, kDirtBlock = 1, kTallGrassBlock = 12, kReedBlock = 11, kLogBlock = 6,
                   kLeavesBlock = 9, kFloorBlock = 100,
                   kStoneBlock = 3;
constexpr int kFloorHeight = -72;  // blocks at this world height and below are floor

}  // namespace dravik
