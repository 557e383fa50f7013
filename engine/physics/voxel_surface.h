// engine/physics/voxel_surface.h
//
// A block-surface mesh for tests and benchmarks of the physics layer: solid
// columns of unit blocks, each exposed face as two triangles wound so that
// (B - A) x (D - A) points out of the block, blocks centred on integer
// coordinates (a block at (x, y, z) spans x - 0.5 .. x + 0.5).
#pragma once
#include "engine/core/mesh.h"

#include <functional>

namespace dravik {

class VoxelSurface {
public:
    // side x side columns; columnHeight(x, z) blocks stand from y = 0 up.
    // Faces on the outer border are kept, so a lone chunk is closed.
    static Mesh Columns(int side, const std::function<int(int x, int z)>& columnHeight);
    // A side^3 chunk with every other block solid: the worst case, every face shows.
    static Mesh Checkerboard(int side);
    // solid(x, y, z) over a side^3 box.
    static Mesh Blocks(int side, const std::function<bool(int x, int y, int z)>& solid);
};

}  // namespace dravik
