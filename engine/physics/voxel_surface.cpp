/*
 * Builds a cube-sided block mesh from a yes/no test per cell, giving a face only where a solid
 * block meets an empty cell. Columns and Checkerboard just supply that test; Blocks does the scan
 * and fills the mesh. No state outlives a call.
 */
#include "engine/physics/voxel_surface.h"

#include <array>

namespace dravik {

namespace {

struct Face {
    glm::ivec3 normal;
    std::array<glm::vec3, 4> corners;  // A, B, C, D as offsets from the block centre
};

// Corner order per face so that (B - A) x (D - A) points along the normal.
constexpr float h = 0.5f;
const std::array<Face, 6> kFaces = {{
    {{0, 1, 0}, {{{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}}}},
    {{0, -1, 0}, {{{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}}},
    {{1, 0, 0}, {{{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}}}},
    {{-1, 0, 0}, {{{-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}}}},
    {{0, 0, 1}, {{{h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}}}},
    {{0, 0, -1}, {{{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}}}},
}};

}  // namespace

Mesh VoxelSurface::Blocks(int side, const std::function<bool(int, int, int)>& solid) {
    Mesh mesh;
    mesh.name = "VoxelSurface";
    std::vector<uint32_t> triangles;
    // Cells outside 0..side-1 count as empty and never reach `solid`, so neighbour lookups at -1
    // or `side` are fine and border faces stay.
    auto at = [&](int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < side && y < side && z < side && solid(x, y, z);
    };
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            for (int z = 0; z < side; ++z) {
                if (!at(x, y, z)) continue;
                for (const Face& f : kFaces) {
                    if (at(x + f.normal.x, y + f.normal.y, z + f.normal.z)) continue;
                    // Read before the four corners are added, so it is the index of this face's A.
                    // Faces share no vertices.
                    const auto n = static_cast<uint32_t>(mesh.vertices.size());
                    for (const glm::vec3& c : f.corners) mesh.vertices.push_back(glm::vec3(x, y, z) + c);
                    // A, B, D and B, C, D: both halves keep the winding of the corner table.
                    triangles.insert(triangles.end(), {n, n + 1, n + 3, n + 1, n + 2, n + 3});
                }
            }
    mesh.SetSubMeshCount(1);
    mesh.SetTriangles(std::move(triangles), 0);
    return mesh;
}

// A height of 3 fills y = 0, 1, 2; zero or less leaves the column empty, and anything above `side`
// is cut off there.
Mesh VoxelSurface::Columns(int side, const std::function<int(int, int)>& columnHeight) {
    return Blocks(side, [&](int x, int y, int z) { return y < columnHeight(x, z); });
}

Mesh VoxelSurface::Checkerboard(int side) {
    // A step along one axis flips the sum's parity, so no two solid blocks share a face. Side 2
    // gives 4 blocks, 24 faces and 96 vertices.
    return Blocks(side, [](int x, int y, int z) { return (x + y + z) % 2 == 0; });
}

}  // namespace dravik
