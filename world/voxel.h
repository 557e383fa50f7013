// world/voxel.h
//
// A block type, described by the Voxel component on a block template
// ("block_<id>"), and the six class-wide calls through which the player and
// the network edit blocks. Every edit stores through the chunk (which flags
// the meshes) and runs the type's handlers on an inactive copy of its template.
#pragma once

#include "engine/core/component.h"
#include "engine/core/mesh.h"
#include "engine/net/network_player.h"
#include "world/index.h"
#include "world/voxel_info.h"

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace dravik {

enum class Transparency : int { solid = 0, semiTransparent = 1, transparent = 2 };
enum class ColliderType : int { cube = 0, mesh = 1, none = 2 };
enum class MeshRotation : int { none = 0, back = 1, left = 2, right = 3 };

// The block's own mesh. Block files write null until custom meshes load
// from content; the mesh builder reads `mesh`.
struct VoxelMesh {
    MeshPtr mesh;
};

// A region record cannot hold 65535 or a UTF-16 surrogate, so a block with
// such an id could never be saved; edits refuse them.
constexpr bool IsStorableBlockId(uint32_t id) { return id != 0xFFFFu && (id < 0xD800u || id > 0xDFFFu); }
// The block table stops below the surrogates, so every table id is storable.
constexpr int kMaxBlockTableId = 55295;
constexpr BlockId kIndestructibleBlock = 100;  // the floor of the world

class Voxel : public Component {
    DRAVIK_COMPONENT(Voxel, Component)
public:
    std::string VName;
    VoxelMesh VMesh;
    bool VCustomMesh = false;
    bool VCustomSides = false;
    std::vector<glm::vec2> VTexture;  // atlas tiles, by Facing number when VCustomSides
    Transparency VTransparency = Transparency::solid;
    ColliderType VColliderType = ColliderType::cube;
    int VSubmeshIndex = 0;
    MeshRotation VRotation = MeshRotation::none;

    static void Reflect(Reflector<Voxel>& r);

    void SetID(BlockId id);
    // The number after "_" in the object name; a malformed name logs and gives 0.
    BlockId GetID() const;

    static void PlaceBlock(const VoxelInfo& voxelInfo, BlockId data);
    static void ChangeBlock(const VoxelInfo& voxelInfo, BlockId data);
    static void DestroyBlock(const VoxelInfo& voxelInfo);
    static void PlaceBlockMultiplayer(const VoxelInfo& voxelInfo, BlockId data, const NetworkPlayer& sender);
    static void ChangeBlockMultiplayer(const VoxelInfo& voxelInfo, BlockId data, const NetworkPlayer& sender);
    static void DestroyBlockMultiplayer(const VoxelInfo& voxelInfo, const NetworkPlayer& sender);
};

}  // namespace dravik

DRAVIK_ENUM_NAMES(dravik::Transparency, "solid", "semiTransparent", "transparent");
DRAVIK_ENUM_NAMES(dravik::ColliderType, "cube", "mesh", "none");
DRAVIK_ENUM_NAMES(dravik::MeshRotation, "none", "back", "left", "right");
