#include "engine/core/mesh.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace dravik {

std::string Mesh::SetTriangles(std::vector<uint32_t> triangles, int submesh) {
    if (submesh < 0) return "negative submesh index";
    if (triangles.size() % 3 != 0) return "index count " + std::to_string(triangles.size()) + " is not a multiple of 3";
    const uint32_t count = static_cast<uint32_t>(vertices.size());
    for (uint32_t i : triangles)
        if (i >= count) return "index " + std::to_string(i) + " past " + std::to_string(count) + " vertices";
    if (static_cast<size_t>(submesh) >= submeshes.size()) submeshes.resize(static_cast<size_t>(submesh) + 1);
    submeshes[static_cast<size_t>(submesh)] = std::move(triangles);
    MarkChanged();
    return "";
}

const std::vector<uint32_t>& Mesh::GetTriangles(int submesh) const {
    static const std::vector<uint32_t> none;
    if (submesh < 0 || static_cast<size_t>(submesh) >= submeshes.size()) return none;
    return submeshes[static_cast<size_t>(submesh)];
}

size_t Mesh::TriangleIndexCount() const {
    size_t n = 0;
    for (const auto& s : submeshes) n += s.size();
    return n;
}

void Mesh::Optimize() {
    vertices.shrink_to_fit();
    uv.shrink_to_fit();
    normals.shrink_to_fit();
    colors.shrink_to_fit();
    for (auto& s : submeshes) s.shrink_to_fit();
    submeshes.shrink_to_fit();
}

void Mesh::Clear() {
    vertices.clear();
    uv.clear();
    normals.clear();
    colors.clear();
    submeshes.clear();
    MarkChanged();
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), glm::vec3(0.f));
    for (const auto& sub : submeshes)
        for (size_t i = 0; i + 2 < sub.size(); i += 3) {
            const uint32_t a = sub[i], b = sub[i + 1], c = sub[i + 2];
            if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
            // Clockwise front faces in a left-handed world: (b - a) x (c - a) points out.
            const glm::vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
            normals[a] += n;
            normals[b] += n;
            normals[c] += n;
        }
    for (auto& n : normals) {
        const float len = glm::length(n);
        n = len > 1e-12f ? n / len : glm::vec3(0, 1, 0);
    }
    MarkChanged();
}

Bounds Mesh::bounds() const {
    if (vertices.empty()) return {};
    glm::vec3 lo = vertices[0], hi = vertices[0];
    for (const auto& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}  // namespace dravik
