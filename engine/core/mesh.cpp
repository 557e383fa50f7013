#include "engine/core/mesh.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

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

namespace {

// A position or a normal sum in four lanes (the fourth stays zero), so one
// vector add does a whole vertex.
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 Lanes(const glm::vec3& v) { return Float4{v.x, v.y, v.z, 0.f}; }

// glm::cross's own products and differences, lane by lane, so every sum
// comes out bit for bit as the plain vec3 sum would.
inline Float4 Cross(Float4 a, Float4 b) {
    const Float4 c = a * __builtin_shufflevector(b, b, 1, 2, 0, 3) - __builtin_shufflevector(a, a, 1, 2, 0, 3) * b;
    return __builtin_shufflevector(c, c, 1, 2, 0, 3);
}

// Adds each triangle's face normal to its three corners, in triangle order;
// a triangle naming a vertex that is not there is left out.
void AddFaceNormals(const std::vector<uint32_t>& sub, const std::vector<glm::vec3>& vertices, Float4* sums) {
    const size_t n = vertices.size();
    const uint32_t* t = sub.data();
    for (size_t i = 0; i + 2 < sub.size(); i += 3) {
        const uint32_t a = t[i], b = t[i + 1], c = t[i + 2];
        if (a >= n || b >= n || c >= n) continue;
        const Float4 pa = Lanes(vertices[a]);
        // Clockwise front faces in a left-handed world: (b - a) x (c - a) points out.
        const Float4 f = Cross(Lanes(vertices[b]) - pa, Lanes(vertices[c]) - pa);
        sums[a] += f;
        sums[b] += f;
        sums[c] += f;
    }
}

}  // namespace

void Mesh::RecalculateNormals() {
    const size_t n = vertices.size();
    // Reused from call to call, so an upload does not touch the heap once warm.
    thread_local std::vector<Float4> sums;
    sums.assign(n, Float4{});
    Float4* const sum4 = sums.data();  // a local: the thread's own copy is not looked up per vertex
    for (const auto& sub : submeshes) AddFaceNormals(sub, vertices, sum4);
    // Appended rather than resized and overwritten: one pass over the normals.
    normals.clear();
    normals.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Float4 sum = sum4[i];
        const Float4 sq = sum * sum;
        const float len = std::sqrt(sq[0] + sq[1] + sq[2]);  // glm::length's order of adds
        if (len > 1e-12f) {
            const Float4 unit = sum / len;
            normals.emplace_back(unit[0], unit[1], unit[2]);
        } else {
            normals.emplace_back(0, 1, 0);
        }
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
