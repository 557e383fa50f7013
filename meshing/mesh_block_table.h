// meshing/mesh_block_table.h
//
// What the chunk mesh builder needs of every block id, resolved once from the
// block types and the world settings: kind, transparency, collider, material,
// the six tile rectangles already scaled and inset, and turned copies of the
// custom meshes. The rebuild loop reads this flat table instead of following
// templates and components per voxel; it is rebuilt when the block table or
// a setting it depends on changes.
#pragma once

#include "engine/core/game_object.h"
#include "world/index.h"
#include "world/voxel.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace dravik {

enum class MeshBlockKind : uint8_t {
    empty,    // id 0: nothing to draw
    unknown,  // no block type behind the id: meshes as nothing, logged per rebuild
    cube,
    custom,
    missingMesh,  // custom block without a mesh: logged per rebuild
    refused,      // custom mesh with bad data: logged when the table was built
};

// Faces in the order a block emits them: forward, back, up, down, right,
// left (by Facing number); and where each Facing comes in that order.
inline constexpr int kFaceEmitOrder[kDirectionCount] = {4, 5, 0, 1, 2, 3};
inline constexpr int kFaceEmitSlot[kDirectionCount] = {2, 3, 4, 5, 0, 1};

struct MeshBlockInfo {
    MeshBlockKind kind = MeshBlockKind::unknown;
    Transparency transparency = Transparency::solid;
    ColliderType collider = ColliderType::cube;
    int submesh = 0;
    bool submeshValid = true;  // false: render geometry is dropped, collision kept
    // Bit d is set when the face towards direction d shows against a
    // neighbour of class c (a Transparency number, or kNotLoadedClass).
    uint8_t showMask[4] = {};
    // Per face in the order a block emits them (slot k is Facing
    // kFaceEmitOrder[k]): the texture coordinates of corners A, B, C, D, the
    // inset tile's top-left, top-right, bottom-right and bottom-left. The
    // builder's face loop reads them by the same slot as its corner table.
    glm::vec2 uv[kDirectionCount][4]{};
    // The turned custom mesh, as ranges of the table's pools.
    uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
};

class MeshBlockTable {
public:
    static constexpr uint8_t kNotLoadedClass = 3;
    // Bits of Codes(): how an id looks as a neighbour, and what it is itself.
    static constexpr uint8_t kCodeSeeThrough = 1;  // semi-transparent or transparent: opaque faces show
    static constexpr uint8_t kCodeNotClear = 2;    // solid or semi-transparent: transparent faces show
    static constexpr uint8_t kCodeNotLoaded = 4;   // 65535
    static constexpr uint8_t kCodeOwnOpaque = 8;   // a plain solid or semi-transparent cube
    static constexpr uint8_t kCodeOwnClear = 16;   // a plain transparent cube
    static constexpr uint8_t kCodeSpecial = 32;    // anything else to mesh or report, block by block
    // Custom meshes above this could never fit one render mesh with room to split.
    static constexpr int kMaxCustomVertices = 65530;

    // The table for the running block types and settings and a chunk renderer
    // with `materialCount` materials; rebuilt first when any of them changed.
    static const MeshBlockTable& Current(int materialCount);
    // Block templates edited in place (a new mesh, other tiles): the next
    // Current rebuilds.
    static void Invalidate();
    // How often the table was built (tests check it is not rebuilt per chunk).
    static int BuildCount();

    // Null for an id beyond the block table.
    const MeshBlockInfo* Find(BlockId id) const {
        return id < infos.size() ? &infos[id] : nullptr;
    }
    // What a neighbour of this id looks like to a face: its Transparency
    // number, or kNotLoadedClass for 65535. An id without a type looks like
    // the empty block.
    uint8_t NeighbourClass(BlockId id) const { return classes[id]; }
    // The same class read back from an id's code, whose neighbour bits say
    // no more and no less than it.
    static uint8_t ClassOfCode(uint8_t code) {
        constexpr uint8_t kClass[8] = {2, 2, 0, 1, kNotLoadedClass, 2, 2, 2};
        return kClass[code & 7u];
    }
    // Flat arrays for the rebuild loop.
    const MeshBlockInfo* Infos() const { return infos.data(); }
    const uint8_t* Codes() const { return codes.data(); }
    size_t Size() const { return infos.size(); }
    // Whether a neighbour of this class hides a custom block (the test that
    // skips a custom block enclosed on all sides).
    bool Encloses(uint8_t neighbourClass) const {
        return neighbourClass == 0 || (neighbourClass == kNotLoadedClass && notLoadedIsSolid);
    }

    std::span<const glm::vec3> CustomVertices(const MeshBlockInfo& b) const {
        return {customVertices.data() + b.firstVertex, b.vertexCount};
    }
    std::span<const glm::vec2> CustomUVs(const MeshBlockInfo& b) const {
        return {customUVs.data() + b.firstVertex, b.vertexCount};
    }
    std::span<const uint32_t> CustomIndices(const MeshBlockInfo& b) const {
        return {customIndices.data() + b.firstIndex, b.indexCount};
    }
    int MaterialCount() const { return materialCount; }

    // The faces (bit d: towards direction d) a block of transparency `own`
    // shows against a neighbour of class `neighbour`.
    static uint8_t ShowMask(Transparency own, uint8_t neighbour, bool showBorderFaces);
    // A turned mesh vertex, by the block type's rotation.
    static glm::vec3 Turn(const glm::vec3& v, MeshRotation rotation);

private:
    struct Key {
        std::vector<const GameObject*> blocks;
        float textureUnit = 0.f, texturePadding = 0.f;
        bool showBorderFaces = false;
        int materialCount = 0;
    };
    bool Matches(int materials) const;  // compares in place: no copy per rebuild
    void Build(int materials);
    void Resolve(BlockId id, const Voxel& type);
    void BuildCodes();
    void ResolveTiles(BlockId id, const Voxel& type, MeshBlockInfo& b) const;
    bool CopyCustomMesh(BlockId id, const Voxel& type, MeshBlockInfo& b);

    Key key;
    std::vector<MeshBlockInfo> infos;
    std::vector<uint8_t> classes;  // 65536 entries
    std::vector<uint8_t> codes;    // 65536 entries
    bool notLoadedIsSolid = false;
    std::vector<glm::vec3> customVertices;
    std::vector<glm::vec2> customUVs;
    std::vector<uint32_t> customIndices;
    int materialCount = 0;
};

}  // namespace dravik
