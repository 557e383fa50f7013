#include "engine/core/mesh.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Four sums normalised side by side: turned so the lanes hold four
// vertices' x, y and z, the length's adds and the divisions are the plain
// per-vertex ones, lane by lane; then turned back into four packed normals.
inline void Normalise4(const Float4* sums, glm::vec3* out) {
    const Float4 a = sums[0], b = sums[1], c = sums[2], d = sums[3];
    const Float4 abLow = __builtin_shufflevector(a, b, 0, 4, 1, 5), cdLow = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 abHigh = __builtin_shufflevector(a, b, 2, 6, 3, 7), cdHigh = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    Float4 x = __builtin_shufflevector(abLow, cdLow, 0, 1, 4, 5);
    Float4 y = __builtin_shufflevector(abLow, cdLow, 2, 3, 6, 7);
    Float4 z = __builtin_shufflevector(abHigh, cdHigh, 0, 1, 4, 5);
    const Float4 sq = x * x + y * y + z * z;  // glm::length's order of adds
    const Float4 len{std::sqrt(sq[0]), std::sqrt(sq[1]), std::sqrt(sq[2]), std::sqrt(sq[3])};
    const auto unit = len > 1e-12f;
    x = unit ? x / len : Float4{};
    y = unit ? y / len : Float4{} + 1.f;
    z = unit ? z / len : Float4{};
    const Float4 xy01 = __builtin_shufflevector(x, y, 0, 4, 1, 5), xy23 = __builtin_shufflevector(x, y, 2, 6, 3, 7);
    const Float4 first = __builtin_shufflevector(xy01, z, 0, 1, 4, 2);  // x0 y0 z0 x1
    const Float4 yz1 = __builtin_shufflevector(xy01, z, 3, 5, 3, 5);
    const Float4 second = __builtin_shufflevector(yz1, xy23, 0, 1, 4, 5);  // y1 z1 x2 y2
    const Float4 third = __builtin_shufflevector(z, xy23, 2, 6, 7, 3);     // z2 x3 y3 z3
    static_assert(sizeof(glm::vec3) == 12, "normals are packed floats");
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    std::memcpy(bytes, &first, sizeof first);
    std::memcpy(bytes + 16, &second, sizeof second);
    std::memcpy(bytes + 32, &third, sizeof third);
}

}  // namespace

void Mesh::RecalculateNormals() {
    const size_t n = vertices.size();
    // Reused from call to call, so an upload does not touch the heap once warm.
    thread_local std::vector<Float4> sums;
    sums.assign(n, Float4{});
    Float4* const sum4 = sums.data();  // a local: the thread's own copy is not looked up per vertex
    for (const auto& sub : submeshes) AddFaceNormals(sub, vertices, sum4);
    normals.resize(n);
    glm::vec3* out = normals.data();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) Normalise4(sum4 + i, out + i);
    for (; i < n; ++i) {
        const Float4 sum = sum4[i];
        const Float4 sq = sum * sum;
        const float len = std::sqrt(sq[0] + sq[1] + sq[2]);  // glm::length's order of adds
        if (len > 1e-12f) {
            const Float4 unit = sum / len;
            out[i] = glm::vec3(unit[0], unit[1], unit[2]);
        } else {
            out[i] = glm::vec3(0, 1, 0);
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
