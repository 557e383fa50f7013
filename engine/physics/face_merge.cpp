#include "engine/physics/face_merge.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dravik {

namespace {

// A unit face on the block grid: its axis, which way it faces, its plane
// and its cell (the face spans cell + 0.5 .. cell + 1.5 on both in-plane axes).
struct UnitFace {
    int axis;
    bool positive;
    float plane;
    int u, v;
    // Orders planes by (axis, positive, plane): the float's bits made to
    // sort as the float does. Faces of one plane share it.
    uint64_t PlaneKey() const {
        const float p = plane + 0.f;  // -0 and +0 are one plane
        uint32_t bits;
        std::memcpy(&bits, &p, sizeof bits);
        bits = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
        return (static_cast<uint64_t>(axis) << 33) | (static_cast<uint64_t>(positive) << 32) | bits;
    }
};

// Sort entries: a face's plane key above its index, so a plain integer sort
// groups the faces by plane. Within a plane the order does not matter: the
// plane's grid is scanned in its own order.
constexpr int kIndexBits = 29;

bool NearInt(float x, int& out) {
    const float r = std::round(x);
    if (std::abs(x - r) > 1e-4f || std::abs(r) > 1e6f) return false;
    out = static_cast<int>(r);
    return true;
}

// The triangles (a, b, d) and (b, c, d) as one unit block face, if they are one.
bool AsUnitFace(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, UnitFace& f) {
    for (int k = 0; k < 3; ++k) {
        if (a[k] != b[k] || a[k] != c[k] || a[k] != d[k]) continue;
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        const float lo1 = std::min({a[k1], b[k1], c[k1], d[k1]}), hi1 = std::max({a[k1], b[k1], c[k1], d[k1]});
        const float lo2 = std::min({a[k2], b[k2], c[k2], d[k2]}), hi2 = std::max({a[k2], b[k2], c[k2], d[k2]});
        if (std::abs(hi1 - lo1 - 1.f) > 1e-5f || std::abs(hi2 - lo2 - 1.f) > 1e-5f) return false;
        // Corners of a rectangle: every vertex sits on a min or max of both axes, A and C opposite.
        for (const glm::vec3* p : {&a, &b, &c, &d})
            if (((*p)[k1] != lo1 && (*p)[k1] != hi1) || ((*p)[k2] != lo2 && (*p)[k2] != hi2)) return false;
        if (a[k1] == c[k1] || a[k2] == c[k2]) return false;
        if (!NearInt(lo1 - 0.5f, f.u) || !NearInt(lo2 - 0.5f, f.v)) return false;
        const glm::vec3 n = glm::cross(b - a, d - a);
        const glm::vec3 n2 = glm::cross(c - b, d - b);
        if (n[k] == 0.f || (n[k] > 0.f) != (n2[k] > 0.f)) return false;
        f.axis = k;
        f.positive = n[k] > 0.f;
        f.plane = a[k];
        return true;
    }
    return false;
}

void EmitRect(const UnitFace& f, int w, int h, std::vector<glm::vec3>& positions, std::vector<int32_t>& indices) {
    const int k1 = (f.axis + 1) % 3, k2 = (f.axis + 2) % 3;
    glm::vec3 corner[4];
    const float u0 = static_cast<float>(f.u) + 0.5f, u1 = u0 + static_cast<float>(w);
    const float v0 = static_cast<float>(f.v) + 0.5f, v1 = v0 + static_cast<float>(h);
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
        corner[i][f.axis] = f.plane;
        corner[i][k1] = us[i];
        corner[i][k2] = vs[i];
    }
    const auto base = static_cast<int32_t>(positions.size());
    positions.insert(positions.end(), corner, corner + 4);
    // e_k1 x e_k2 = e_k: this order faces +axis; reversed it faces -axis.
    const int32_t up[6] = {0, 1, 2, 0, 2, 3}, down[6] = {0, 2, 1, 0, 3, 2};
    for (int32_t i : f.positive ? up : down) indices.push_back(base + i);
}

// Greedy rectangles over the faces of one plane, listed by the sort entries
// `order` (see kIndexBits). `open` is a grid reused from plane to plane.
void MergePlane(const UnitFace* all, const uint64_t* order, size_t count, std::vector<uint8_t>& open,
                std::vector<glm::vec3>& positions, std::vector<int32_t>& indices) {
    const auto face = [&](size_t i) -> const UnitFace& { return all[order[i] & ((1ull << kIndexBits) - 1)]; };
    const UnitFace& first = face(0);
    int minU = first.u, maxU = first.u, minV = first.v, maxV = first.v;
    for (size_t i = 0; i < count; ++i) {
        minU = std::min(minU, face(i).u), maxU = std::max(maxU, face(i).u);
        minV = std::min(minV, face(i).v), maxV = std::max(maxV, face(i).v);
    }
    const int width = maxU - minU + 1, height = maxV - minV + 1;
    if (static_cast<int64_t>(width) * height > 1 << 22) {  // too sparse to grid: keep them as they are
        for (size_t i = 0; i < count; ++i) EmitRect(face(i), 1, 1, positions, indices);
        return;
    }
    open.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    auto at = [&](int u, int v) -> uint8_t& { return open[static_cast<size_t>(v - minV) * static_cast<size_t>(width) + static_cast<size_t>(u - minU)]; };
    for (size_t i = 0; i < count; ++i) at(face(i).u, face(i).v) = 1;
    for (int v = minV; v <= maxV; ++v)
        for (int u = minU; u <= maxU; ++u) {
            if (!at(u, v)) continue;
            int w = 1;
            while (u + w <= maxU && at(u + w, v)) ++w;
            int h = 1;
            for (; v + h <= maxV; ++h) {
                bool full = true;
                for (int x = u; x < u + w && full; ++x) full = at(x, v + h) != 0;
                if (!full) break;
            }
            for (int y = v; y < v + h; ++y)
                for (int x = u; x < u + w; ++x) at(x, y) = 0;
            UnitFace f = first;
            f.u = u, f.v = v;
            EmitRect(f, w, h, positions, indices);
        }
}

}  // namespace

void MergeBlockFaces(std::vector<glm::vec3>& positions, std::vector<int32_t>& indices) {
    std::vector<UnitFace> faces;
    std::vector<int32_t> rest;
    const size_t triangles = indices.size() / 3;
    faces.reserve(triangles / 2);
    for (size_t t = 0; t < triangles; ++t) {
        const int32_t* i = &indices[t * 3];
        UnitFace f;
        // The chunk builder's pairs: (n, n+1, n+3) then (n+1, n+2, n+3).
        if (t + 1 < triangles && i[3] == i[1] && i[5] == i[2] &&
            AsUnitFace(positions[static_cast<size_t>(i[0])], positions[static_cast<size_t>(i[1])],
                       positions[static_cast<size_t>(i[4])], positions[static_cast<size_t>(i[2])], f)) {
            faces.push_back(f);
            ++t;
            continue;
        }
        rest.insert(rest.end(), i, i + 3);
    }
    if (faces.empty()) return;
    // The triangles left alone keep their vertices; the merged faces' old
    // corners are dropped, so rays and sweeps read a compact array.
    std::vector<glm::vec3> merged;
    std::vector<int32_t> mergedIndices = std::move(rest);
    if (!mergedIndices.empty()) {
        std::vector<int32_t> renumbered(positions.size(), -1);
        for (int32_t& i : mergedIndices) {
            int32_t& to = renumbered[static_cast<size_t>(i)];
            if (to < 0) {
                to = static_cast<int32_t>(merged.size());
                merged.push_back(positions[static_cast<size_t>(i)]);
            }
            i = to;
        }
    }
    std::vector<uint64_t> order(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) order[i] = (faces[i].PlaneKey() << kIndexBits) | i;
    std::sort(order.begin(), order.end());
    std::vector<uint8_t> open;
    for (size_t start = 0; start < order.size();) {
        size_t end = start + 1;
        while (end < order.size() && (order[end] >> kIndexBits) == (order[start] >> kIndexBits)) ++end;
        MergePlane(faces.data(), &order[start], end - start, open, merged, mergedIndices);
        start = end;
    }
    positions = std::move(merged);
    indices = std::move(mergedIndices);
}

}  // namespace dravik
