// engine/render/facing_groups.h
//
// The triangles of a submesh grouped by the axis their face looks along, so a
// draw can leave out whole groups that face away from the eye before a single
// vertex is shaded. A block world is nearly all axis-aligned faces, and a
// software rasteriser pays for every triangle it is handed, culled or not.
#pragma once

#include "engine/core/mesh.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace dravik {

struct IndexRun {
    uint32_t first = 0;  // index offset in the uploaded buffer
    uint32_t count = 0;
    uint32_t lowVertex = 0, highVertex = 0;  // the vertices its indices reach, inclusive
};

class FacingGroups {
public:
    static constexpr int kGroups = 7;  // +x, -x, +y, -y, +z, -z, then every other face

    // Appends the triangles of `submesh` to `out` regrouped (or, without
    // `grouped`, as they are, all in the last group), and says where each group went.
    static FacingGroups Build(const Mesh& mesh, int submesh, bool grouped, std::vector<uint32_t>& out);

    // The runs to draw for an eye in the mesh's own space (at most four); returns how many.
    int VisibleRuns(const glm::vec3& eye, std::array<IndexRun, 4>& runs) const;
    // The whole submesh, every group.
    IndexRun All() const { return Run(0, kGroups); }

private:
    friend struct DrawLayout;
    IndexRun Run(int fromGroup, int toGroup) const {
        return {start[fromGroup], start[toGroup] - start[fromGroup], vertexStart[fromGroup],
                vertexStart[toGroup] > 0 ? vertexStart[toGroup] - 1 : 0};
    }
    std::array<uint32_t, kGroups + 1> start{};  // group g is [start[g], start[g + 1])
    std::array<uint32_t, kGroups + 1> vertexStart{};  // and uses the vertices [vertexStart[g], vertexStart[g + 1])
    // Per axis-facing group, the plane nearest to being seen: the lowest
    // coordinate for a group facing +axis, the highest for one facing -axis.
    std::array<float, 6> plane{};
};

// A mesh laid out for drawing: every submesh grouped by facing, and the
// vertices of each group contiguous (a vertex two groups share is copied), so
// a draw of some groups fetches and shades only their vertices.
struct DrawLayout {
    std::vector<uint32_t> vertices;  // the mesh's vertex behind each drawn vertex
    std::vector<uint16_t> indices;
    std::vector<FacingGroups> submeshes;

    // Falls back to the mesh's own order when the copies would pass 16-bit indices.
    static DrawLayout Build(const Mesh& mesh);
};

}  // namespace dravik
