// meshing/block_meshes.h
//
// The shapes of the custom-mesh blocks the game ships: a crossed plant and a
// step. Each is modelled around the block centre with texture coordinates
// already inside one atlas tile, as the builder copies them unchanged.
#pragma once

#include "engine/core/mesh.h"

#include <glm/vec2.hpp>

#include <string_view>

namespace dravik {

class BlockMeshes {
public:
    // Two crossed planes, drawn from both sides, of the tile (in tiles).
    static MeshPtr Cross(glm::vec2 tile, float textureUnit);
    // A full lower half and an upper half over the +z side, of the tile.
    static MeshPtr Step(glm::vec2 tile, float textureUnit);
};

}  // namespace dravik
