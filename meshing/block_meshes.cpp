#include "meshing/block_meshes.h"

#include "engine/render/primitives.h"

#include <glm/geometric.hpp>

namespace dravik {

namespace {

// Box UVs run 0-1 per face; squeeze them into the tile.
void IntoTile(Mesh& m, size_t from, glm::vec2 tile, float t) {
    for (size_t i = from; i < m.uv.size(); ++i) m.uv[i] = (tile + m.uv[i]) * t;
}

}  // namespace

MeshPtr BlockMeshes::Cross(glm::vec2 tile, float t) {
    auto m = std::make_shared<Mesh>();
    m->name = "cross";
    const float r = 0.5f;
    // Corners from the bottom-left, so the tile stands upright on either side.
    const glm::vec3 planes[2][4] = {
        {{-r, -r, -r}, {-r, r, -r}, {r, r, r}, {r, -r, r}},
        {{-r, -r, r}, {-r, r, r}, {r, r, -r}, {r, -r, -r}},
    };
    for (const auto& p : planes) {
        const glm::vec3 normal = glm::normalize(glm::cross(p[1] - p[0], p[3] - p[0]));
        // Both sides, the far one mirrored: a plant has no inside to cull.
        const glm::vec3 back[4] = {p[3], p[2], p[1], p[0]};
        Primitives::AddQuad(*m, 0, p, normal, glm::vec4(1.f));
        Primitives::AddQuad(*m, 0, back, -normal, glm::vec4(1.f));
    }
    IntoTile(*m, 0, tile, t);
    return m;
}

MeshPtr BlockMeshes::Step(glm::vec2 tile, float t) {
    auto m = std::make_shared<Mesh>();
    m->name = "step";
    Primitives::AddBox(*m, 0, {0.f, -0.25f, 0.f}, {1.f, 0.5f, 1.f}, glm::vec4(1.f));
    Primitives::AddBox(*m, 0, {0.f, 0.25f, 0.25f}, {1.f, 0.5f, 0.5f}, glm::vec4(1.f));
    IntoTile(*m, 0, tile, t);
    return m;
}

}  // namespace dravik
