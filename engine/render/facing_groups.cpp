/*
 * Sorts the triangles of a submesh by the axis direction they face and picks, for a given eye, the
 * index runs worth drawing. DrawLayout::Build calls FacingGroups::Build once per submesh, each
 * call appending to one shared index list, and then numbers the vertices again so that those of a
 * group lie together. At draw time VisibleRuns compares the eye with the plane kept for each axis
 * group. The vertex ranges in its runs come from vertexStart, which DrawLayout::Build fills in,
 * not FacingGroups::Build.
 */
#include "engine/render/facing_groups.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravik {

namespace {

// The group of a triangle: an axis face when its corners' normals agree on
// one axis and its corners lie in one plane across that axis.
int GroupOf(const Mesh& mesh, uint32_t a, uint32_t b, uint32_t c) {
    if (mesh.normals.size() < mesh.vertices.size()) return FacingGroups::kGroups - 1;
    const glm::vec3 n = mesh.normals[a] + mesh.normals[b] + mesh.normals[c];
    const float length = glm::length(n);
    // Negated so that NaN normals land in the last group too, as do normals that cancel out. That
    // group is drawn for any eye, which makes it the fallback when a facing is in doubt.
    if (!(length > 1e-6f)) return FacingGroups::kGroups - 1;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(n[axis]) < 0.999f * length) continue;
        const float pa = mesh.vertices[a][axis];
        if (std::abs(mesh.vertices[b][axis] - pa) > 1e-4f || std::abs(mesh.vertices[c][axis] - pa) > 1e-4f) break;
        return axis * 2 + (n[axis] > 0 ? 0 : 1);
    }
    return FacingGroups::kGroups - 1;
}

}  // namespace

// A counting sort: the first pass counts three indices per triangle for its group, running sums
// turn the counts into starts, and the second pass copies the triangles over, keeping their order
// within a group.
FacingGroups FacingGroups::Build(const Mesh& mesh, int submesh, bool grouped, std::vector<uint32_t>& out) {
    FacingGroups g;
    const std::vector<uint32_t>& tris = mesh.submeshes[static_cast<size_t>(submesh)];
    const size_t triangles = tris.size() / 3;
    std::vector<uint8_t> group(triangles);
    std::array<uint32_t, kGroups> counts{};
    for (int i = 0; i < 6; ++i) g.plane[i] = i % 2 == 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    for (size_t t = 0; t < triangles; ++t) {
        const int k = grouped ? GroupOf(mesh, tris[t * 3], tris[t * 3 + 1], tris[t * 3 + 2]) : kGroups - 1;
        group[t] = static_cast<uint8_t>(k);
        counts[static_cast<size_t>(k)] += 3;
        if (k == kGroups - 1) continue;
        const float at = mesh.vertices[tris[t * 3]][k / 2];
        // With +x faces at x = 2 and x = 5 the plane kept is 2: an eye at x = 3 sees the first
        // face, so the group must be drawn.
        g.plane[k] = k % 2 == 0 ? std::min(g.plane[k], at) : std::max(g.plane[k], at);
    }
    g.start[0] = static_cast<uint32_t>(out.size());
    for (int k = 0; k < kGroups; ++k) g.start[k + 1] = g.start[k] + counts[k];
    std::array<uint32_t, kGroups> next;
    for (int k = 0; k < kGroups; ++k) next[k] = g.start[k];
    out.resize(g.start[kGroups]);
    for (size_t t = 0; t < triangles; ++t) {
        uint32_t& at = next[group[t]];
        for (int corner = 0; corner < 3; ++corner) out[at++] = tris[t * 3 + corner];
    }
    return g;
}

int FacingGroups::VisibleRuns(const glm::vec3& eye, std::array<IndexRun, 4>& runs) const {
    constexpr float kSlack = 1e-3f;  // a face seen edge-on is kept
    int n = 0, from = -1;            // the first group of the run being gathered
    // The extra step past the last group counts as unseen, which closes a run still open.
    for (int k = 0; k <= kGroups; ++k) {
        if (k < kGroups && start[k + 1] == start[k]) continue;  // empty: joins its neighbours' runs
        bool seen = k < kGroups;
        if (seen && k < 6) seen = k % 2 == 0 ? eye[k / 2] > plane[k] - kSlack : eye[k / 2] < plane[k] + kSlack;
        if (seen && from < 0) from = k;
        if (!seen && from >= 0) runs[n++] = Run(from, k), from = -1;
    }
    return n;
}

DrawLayout DrawLayout::Build(const Mesh& mesh) {
    DrawLayout layout;
    std::vector<uint32_t> order;
    for (int s = 0; s < mesh.subMeshCount(); ++s) layout.submeshes.push_back(FacingGroups::Build(mesh, s, true, order));
    // Number the vertices afresh in each group, in the order its triangles use them.
    std::vector<uint32_t> drawn(mesh.vertices.size(), UINT32_MAX);
    layout.indices.resize(order.size());
    for (FacingGroups& g : layout.submeshes)
        for (int k = 0; k <= FacingGroups::kGroups; ++k) {
            const size_t first = layout.vertices.size();
            g.vertexStart[static_cast<size_t>(k)] = static_cast<uint32_t>(first);
            if (k == FacingGroups::kGroups) break;
            for (uint32_t i = g.start[k]; i < g.start[k + 1]; ++i) {
                uint32_t& slot = drawn[order[i]];
                // A slot below first was numbered by an earlier group, so the vertex gets another
                // copy here.
                if (slot == UINT32_MAX || slot < first) slot = static_cast<uint32_t>(layout.vertices.size()), layout.vertices.push_back(order[i]);
                layout.indices[i] = static_cast<uint16_t>(slot);
            }
        }
    // Exactly 65536 vertices still fit, as the highest index is then 65535.
    if (layout.vertices.size() <= 65536) return layout;

    // Too many copies: the mesh's own vertices and order, one group per submesh.
    layout.submeshes.clear();
    order.clear();
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        FacingGroups& g = layout.submeshes.emplace_back(FacingGroups::Build(mesh, s, false, order));
        g.vertexStart.fill(0);
        g.vertexStart[FacingGroups::kGroups] = static_cast<uint32_t>(mesh.vertices.size());
    }
    layout.vertices.resize(mesh.vertices.size());
    for (size_t v = 0; v < layout.vertices.size(); ++v) layout.vertices[v] = static_cast<uint32_t>(v);
    layout.indices.assign(order.begin(), order.end());
    return layout;
}

}  // namespace dravik
