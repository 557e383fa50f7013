// meshing/face_writer.h
//
// The stores of the chunk mesh builder's fast loop: the face corner tables,
// a block's position lined up with them, the triangle numbers of a run of
// quads, and the ends of the builder's lists held in locals while a run of
// plain cubes is written. Only chunk_mesh_creator.cpp includes it; it is
// apart so the builder's own file stays about its rules.
#pragma once

#include "meshing/chunk_mesh_creator.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace dravik::face_writer {


struct Corner {
    float x, y, z;
};
constexpr float e = 0.5001f;  // faces overlap their neighbours a little along the edges
constexpr float h = 0.5f;     // and lie exactly on the block's surface

// Corners A, B, C, D of each face, by Facing number. (B - A) x (D - A)
// points out of the block, which is front-facing in our left-handed world.
constexpr Corner kRender[kDirectionCount][4] = {
    {{-e, +h, +e}, {+e, +h, +e}, {+e, +h, -e}, {-e, +h, -e}},  // up
    {{-e, -h, -e}, {+e, -h, -e}, {+e, -h, +e}, {-e, -h, +e}},  // down
    {{+h, +e, -e}, {+h, +e, +e}, {+h, -e, +e}, {+h, -e, -e}},  // right
    {{-h, +e, +e}, {-h, +e, -e}, {-h, -e, -e}, {-h, -e, +e}},  // left
    {{+e, +e, +h}, {-e, +e, +h}, {-e, -e, +h}, {+e, -e, +h}},  // forward
    {{-e, +e, -h}, {+e, +e, -h}, {+e, -e, -h}, {-e, -e, -h}},  // back
};
// The same corners on the exact block surface, for solid collision.
constexpr Corner kSolid[kDirectionCount][4] = {
    {{-h, +h, +h}, {+h, +h, +h}, {+h, +h, -h}, {-h, +h, -h}},
    {{-h, -h, -h}, {+h, -h, -h}, {+h, -h, +h}, {-h, -h, +h}},
    {{+h, +h, -h}, {+h, +h, +h}, {+h, -h, +h}, {+h, -h, -h}},
    {{-h, +h, +h}, {-h, +h, -h}, {-h, -h, -h}, {-h, -h, +h}},
    {{+h, +h, +h}, {-h, +h, +h}, {-h, -h, +h}, {+h, -h, +h}},
    {{-h, +h, -h}, {+h, +h, -h}, {+h, -h, -h}, {-h, -h, -h}},
};
// Faces in a six-bit mask (a table: without a popcount instruction in the
// target, std::popcount is a library call).
constexpr auto kFaceCount = [] {
    std::array<uint8_t, 64> n{};
    for (unsigned m = 0; m < 64; ++m) n[m] = static_cast<uint8_t>((m & 1) + (m >> 1 & 1) + (m >> 2 & 1) + (m >> 3 & 1) + (m >> 4 & 1) + (m >> 5 & 1));
    return n;
}();

// The corners of each face as twelve floats in the order a block emits its
// faces, read four at a time: a face's four vertices are three vector adds
// of the block position.
struct FaceFloats {
    alignas(16) float f[kDirectionCount][12];
};
constexpr FaceFloats InEmissionOrder(const Corner (&table)[kDirectionCount][4]) {
    FaceFloats out{};
    for (int k = 0; k < kDirectionCount; ++k)
        for (int c = 0; c < 4; ++c) {
            out.f[k][3 * c] = table[kFaceEmitOrder[k]][c].x;
            out.f[k][3 * c + 1] = table[kFaceEmitOrder[k]][c].y;
            out.f[k][3 * c + 2] = table[kFaceEmitOrder[k]][c].z;
        }
    return out;
}
constexpr FaceFloats kRenderFloats = InEmissionOrder(kRender);
constexpr FaceFloats kSolidFloats = InEmissionOrder(kSolid);

typedef float Float4 __attribute__((vector_size(16)));
typedef uint32_t Uint4 __attribute__((vector_size(16)));

// The block position repeated to line up with x y z x | y z x y | z x y z.
// A column's x and y are set once; each block adds its z.
struct BlockAt {
    Float4 a, b, c;
    BlockAt(int x, int y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        a = Float4{fx, fy, 0.f, fx};
        b = Float4{fy, 0.f, fx, fy};
        c = Float4{0.f, fx, fy, 0.f};
    }
    BlockAt(int x, int y, int z) : BlockAt(BlockAt(x, y).At(z)) {}
    BlockAt At(int z) const {
        const Float4 fz = Float4{} + static_cast<float>(z);
        BlockAt out = *this;
        out.a += fz * Float4{0.f, 0.f, 1.f, 0.f};
        out.b += fz * Float4{0.f, 1.f, 0.f, 0.f};
        out.c += fz * Float4{1.f, 0.f, 0.f, 1.f};
        return out;
    }
};

// What BlockAt::At(z) adds, for every z a vectorised chunk can have: the
// fast loop adds a row of this instead of converting and multiplying.
struct ZOffsets {
    alignas(16) float f[32][12];
};
constexpr ZOffsets kZOffsets = [] {
    ZOffsets out{};
    for (int z = 0; z < 32; ++z) {
        out.f[z][2] = static_cast<float>(z);
        out.f[z][5] = static_cast<float>(z);
        out.f[z][8] = static_cast<float>(z);
        out.f[z][11] = static_cast<float>(z);
    }
    return out;
}();
static_assert(FaceMasks::kMaxSide <= 32, "the z offsets cover every vectorised chunk");

inline BlockAt AtZ(const BlockAt& column, int z) {
    Float4 a, b, c;
    std::memcpy(&a, kZOffsets.f[z], sizeof a);
    std::memcpy(&b, kZOffsets.f[z] + 4, sizeof b);
    std::memcpy(&c, kZOffsets.f[z] + 8, sizeof c);
    BlockAt out = column;
    out.a += a, out.b += b, out.c += c;
    return out;
}

inline void PutCorners(glm::vec3* out, const float* corners, const BlockAt& at) {
    Float4 a, b, c;
    std::memcpy(&a, corners, sizeof a);
    std::memcpy(&b, corners + 4, sizeof b);
    std::memcpy(&c, corners + 8, sizeof c);
    a += at.a, b += at.b, c += at.c;
    static_assert(sizeof(glm::vec3) == 12, "vertices are packed floats");
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    std::memcpy(bytes, &a, sizeof a);
    std::memcpy(bytes + 16, &b, sizeof b);
    std::memcpy(bytes + 32, &c, sizeof c);
}

// The triangles (n, n+1, n+3) and (n+1, n+2, n+3) of one face after another:
// four indices in a vector and two in a word, each face adding 4 to all.
struct QuadIndices {
    Uint4 head;
    uint64_t tail;
    explicit QuadIndices(uint32_t n)
        : head(Uint4{0, 1, 3, 1} + n), tail((uint64_t{n + 3} << 32) | (n + 2)) {}
    void Put(uint32_t* t) {
        std::memcpy(t, &head, sizeof head);
        std::memcpy(t + 4, &tail, sizeof tail);
        head += 4;
        tail += (uint64_t{4} << 32) | 4;
    }
};

// A mask by direction (bit d: the face towards direction d) in the order a
// block emits its faces: forward, back, up, down, right, left (bit k is face
// kFaceEmitOrder[k]), as the face masks already are.
inline unsigned InFaceOrder(unsigned mask) { return ((mask >> 4) & 3u) | ((mask & 15u) << 2); }

// Chunks with more materials than the fast loop keeps list ends for take
// the member path.
constexpr size_t kListedMaterials = 4;

// The ends of the render and solid lists while the fast loop runs, held in
// locals (stores through byte copies would otherwise make the compiler read
// every list's count again), with the next face's triangle numbers.
struct ListEnds {
    glm::vec3* v = nullptr;
    glm::vec2* uv = nullptr;
    glm::vec3* sv = nullptr;
    uint32_t* st = nullptr;
    uint32_t* tri[kListedMaterials] = {};  // by material
    QuadIndices quads{0}, solidQuads{0};
    bool open = false;  // false: the faces to come do not fit below the split
};

// A block's faces (`slots` in emission order), all at once, with room
// already made in every list.
template <bool Solid>
[[gnu::always_inline]] inline void PutFaces(ListEnds& w, const MeshBlockInfo& b, unsigned slots, const BlockAt& at) {
    glm::vec3* v = w.v;
    glm::vec2* uv = w.uv;
    uint32_t* t = w.tri[static_cast<unsigned>(b.submesh)];
    for (unsigned bits = slots & 0x3Fu; bits; bits &= bits - 1) {
        const auto k = static_cast<unsigned>(std::countr_zero(bits));  // unsigned: no sign extension per face
        PutCorners(v, kRenderFloats.f[k], at);
        std::memcpy(static_cast<void*>(uv), b.uv[k], sizeof b.uv[k]);
        w.quads.Put(t);
        v += 4, uv += 4, t += 6;
        if constexpr (Solid) {
            PutCorners(w.sv, kSolidFloats.f[k], at);
            w.solidQuads.Put(w.st);
            w.sv += 4, w.st += 6;
        }
    }
    w.v = v;
    w.uv = uv;
    w.tri[static_cast<unsigned>(b.submesh)] = t;
}

// Room in the lists for `faces` more faces, when they all fit below the
// split; the ends go into `w`. Taken and given back by value, so the loop's
// own copy never has its address taken and stays in registers.
template <bool Colliders>
ListEnds OpenLists(ChunkMeshCreator& m, size_t faces) {
    ListEnds w;
    if (m.Vertices.size() + 4 * faces > ChunkMeshCreator::kSplitAfter || m.Faces.size() > kListedMaterials) return w;
    w.open = true;
    for (size_t i = 0; i < m.Faces.size(); ++i) w.tri[i] = m.Faces[i].Room(6 * faces);
    w.v = m.Vertices.Room(4 * faces);
    w.uv = m.UVs.Room(4 * faces);
    w.quads = QuadIndices(static_cast<uint32_t>(m.FaceCount));
    if constexpr (Colliders) {
        w.sv = m.SolidColliderVertices.Room(4 * faces);
        w.st = m.SolidColliderFaces.Room(6 * faces);
        w.solidQuads = QuadIndices(static_cast<uint32_t>(m.SolidFaceCount));
    }
    return w;
}

// The ends in `w` back into the lists, before anything else appends.
template <bool Colliders>
void CloseLists(ChunkMeshCreator& m, const ListEnds w) {
    m.FaceCount += static_cast<int>(w.v - (m.Vertices.data() + m.Vertices.size()));
    m.Vertices.SetEnd(w.v);
    m.UVs.SetEnd(w.uv);
    for (size_t i = 0; i < m.Faces.size(); ++i) m.Faces[i].SetEnd(w.tri[i]);
    if constexpr (Colliders) {
        m.SolidFaceCount += static_cast<int>(w.sv - (m.SolidColliderVertices.data() + m.SolidColliderVertices.size()));
        m.SolidColliderVertices.SetEnd(w.sv);
        m.SolidColliderFaces.SetEnd(w.st);
    }
}

}  // namespace dravik::face_writer
