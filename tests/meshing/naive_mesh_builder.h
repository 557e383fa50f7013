// tests/meshing/naive_mesh_builder.h
//
// The chunk mesh rules taken literally, as the yardstick the fast builder is
// checked and timed against: a triple loop reading every neighbour with
// Chunk::GetVoxel across borders, Engine::GetVoxelType per look-up, and each
// face built in fresh lists. It never splits: the chunks it is used on stay
// far below one render mesh.
#pragma once

#include "engine/core/mesh.h"
#include "world/index.h"
#include "world/voxel.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace dravik {

class Chunk;

struct NaiveChunkMesh {
    std::vector<glm::vec3> Vertices;
    std::vector<glm::vec2> UVs;
    std::vector<std::vector<uint32_t>> Faces;  // by material
    std::vector<glm::vec3> SolidColliderVertices;
    std::vector<uint32_t> SolidColliderFaces;
    std::vector<glm::vec3> NoCollideVertices;
    std::vector<uint32_t> NoCollideFaces;
};

// `cube` is the builder's Cube mesh; `materialCount` the chunk renderer's.
NaiveChunkMesh NaiveBuildChunk(const Chunk& chunk, int materialCount, const Mesh& cube);

}  // namespace dravik
