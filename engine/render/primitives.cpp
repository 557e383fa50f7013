/*
 * Builds meshes by appending vertices with normals, UVs and colours, plus triangle indices per
 * submesh. AddBox hands each face to AddQuad, which picks the winding from the normal, while the
 * sphere writes its own grid and tests its triangles itself. The shared meshes are built on first
 * request and held in function-local statics, so later calls return the same object.
 */
#include "engine/render/primitives.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <cmath>

namespace dravik {

void Primitives::AddQuad(Mesh& mesh, int submesh, const glm::vec3 (&c)[4], glm::vec3 normal, glm::vec4 color,
                         glm::vec4 uvRect) {
    // Taken before the corners are appended, so the indices below point at the new vertices.
    const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
    const glm::vec2 uvs[4] = {{uvRect.x, uvRect.y}, {uvRect.x, uvRect.w}, {uvRect.z, uvRect.w}, {uvRect.z, uvRect.y}};
    for (int i = 0; i < 4; ++i) {
        mesh.vertices.push_back(c[i]);
        mesh.normals.push_back(normal);
        mesh.uv.push_back(uvs[i]);
        mesh.colors.push_back(color);
    }
    // Skipped submeshes are left empty: asking for 2 on a mesh with none also makes 0 and 1. The
    // resize must precede the reference below, since it can move the index lists.
    if (static_cast<int>(mesh.submeshes.size()) <= submesh) mesh.submeshes.resize(static_cast<size_t>(submesh) + 1);
    auto& tris = mesh.submeshes[static_cast<size_t>(submesh)];
    // In a left-handed view a triangle is clockwise on screen when the
    // right-handed cross product of its edges points towards the viewer.
    const bool asGiven = glm::dot(glm::cross(c[2] - c[0], c[1] - c[0]), normal) > 0.f;
    // For Quad() the cross product is (0, 0, 1) and the normal (0, 0, -1), so the dot is -1 and
    // the order stays 0, 1, 2.
    if (asGiven) tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    else tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    mesh.MarkChanged();
}

void Primitives::AddBox(Mesh& mesh, int submesh, glm::vec3 center, glm::vec3 size, glm::vec4 color) {
    const glm::vec3 h = size * 0.5f;
    const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (float sign : {1.f, -1.f}) {
            const glm::vec3 n = axes[a] * sign;
            // With size (2, 4, 6) the +x face has u = (0, 2, 0) and v = (0, 0, 3), centred 1 along
            // x. Opposite faces share u and v, so AddQuad has to settle their winding.
            const glm::vec3 u = axes[(a + 1) % 3] * h[(a + 1) % 3];
            const glm::vec3 v = axes[(a + 2) % 3] * h[(a + 2) % 3];
            const glm::vec3 f = center + n * h[a];
            const glm::vec3 corners[4] = {f - u - v, f - u + v, f + u + v, f + u - v};
            AddQuad(mesh, submesh, corners, n, color);
        }
}

MeshPtr Primitives::Cube() {
    static const MeshPtr cube = [] {
        auto m = std::make_shared<Mesh>();
        m->name = "cube";
        AddBox(*m, 0, {0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
        return m;
    }();
    return cube;
}

MeshPtr Primitives::Quad() {
    static const MeshPtr quad = [] {
        auto m = std::make_shared<Mesh>();
        m->name = "quad";
        const glm::vec3 c[4] = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
        AddQuad(*m, 0, c, {0, 0, -1}, {1, 1, 1, 1});
        return m;
    }();
    return quad;
}

MeshPtr Primitives::Plane() {
    static const MeshPtr plane = [] {
        auto m = std::make_shared<Mesh>();
        m->name = "plane";
        const glm::vec3 c[4] = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
        AddQuad(*m, 0, c, {0, 1, 0}, {1, 1, 1, 1});
        return m;
    }();
    return plane;
}

MeshPtr Primitives::Sphere() {
    static const MeshPtr sphere = [] {
        auto m = std::make_shared<Mesh>();
        m->name = "sphere";
        constexpr int kRings = 12, kSegments = 24;
        // Both loops include their end, giving 13 x 25 vertices; the last column repeats the first
        // position with u = 1, so the texture does not run backwards across the seam.
        for (int r = 0; r <= kRings; ++r)
            for (int s = 0; s <= kSegments; ++s) {
                const float theta = glm::pi<float>() * r / kRings, phi = glm::two_pi<float>() * s / kSegments;
                const glm::vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
                m->vertices.push_back(n * 0.5f);
                m->normals.push_back(n);
                m->uv.push_back({static_cast<float>(s) / kSegments, 1.f - static_cast<float>(r) / kRings});
                m->colors.push_back({1, 1, 1, 1});
            }
        m->submeshes.resize(1);
        auto& tris = m->submeshes[0];
        auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
            const glm::vec3 &pa = m->vertices[a], &pb = m->vertices[b], &pc = m->vertices[c];
            // The corner sum points outwards because the sphere is centred on the origin.
            if (glm::dot(glm::cross(pc - pa, pb - pa), pa + pb + pc) > 0.f) tris.insert(tris.end(), {a, c, b});
            else tris.insert(tris.end(), {a, b, c});
        };
        for (int r = 0; r < kRings; ++r)
            for (int s = 0; s < kSegments; ++s) {
                const uint32_t i = static_cast<uint32_t>(r * (kSegments + 1) + s), j = i + kSegments + 1;
                // At the poles a whole row shares one point, so the triangle that would collapse
                // there is left out.
                if (r > 0) add(i, j, i + 1);
                if (r < kRings - 1) add(i + 1, j, j + 1);
            }
        // AddQuad does this for the other shapes; here the arrays are filled directly.
        m->MarkChanged();
        return m;
    }();
    return sphere;
}

// Matching is exact and case-sensitive. FieldTraits<MeshPtr> writes a mesh's name, so these
// strings must equal the names set above.
MeshPtr Primitives::Find(std::string_view name) {
    if (name == "cube") return Cube();
    if (name == "quad") return Quad();
    if (name == "plane") return Plane();
    if (name == "sphere") return Sphere();
    return nullptr;
}

}  // namespace dravik
