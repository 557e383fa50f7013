// building/char_control.h
//
// The player of the block-building mode. It walks a rigid body from the
// axes, opens the level's block palette with Escape, and, as the VoxelEvents handler of the
// player object, turns pointer events on blocks into edits: a short tap places
// the held block (or flips a hatch 7 <-> 70), a long press swings the pickaxe
// and breaks the block under the pointer at the swing's hit moment. It also
// builds the block shown in the hand, and on block templates serves as the
// handler that keeps grass, dirt and plants consistent.
#pragma once

#include "engine/core/game_object.h"
#include "engine/core/mesh.h"
#include "engine/render/texture.h"
#include "world/voxel_events.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace dravik {

class Animator;
class ChunkMeshCreator;
class MeshRenderer;
class Rigidbody;

class CharControl : public VoxelEvents {
    DRAVIK_COMPONENT(CharControl, VoxelEvents)
public:
    static inline Ref<CharControl> charControlScript;

    std::vector<glm::vec3> Vertices;
    std::vector<glm::vec2> UVs;
    std::vector<std::vector<uint32_t>> Faces;  // exactly one triangle list
    int FaceCount = 0;
    Ref<GameObject> lastObjectOnHand;
    BlockId lastIDBlock = kEmptyBlock;
    Ref<GameObject> Inventory;  // the palette screen
    Ref<Animator> animator;     // the hands
    Ref<Rigidbody> charControl;
    float speed = 0.f;          // units per second per unit of "Vertical"
    float rotationSpeed = 0.f;  // units per second per unit of "Horizontal"
    Ref<Transform> Hand;
    Ref<MeshRenderer> pickaxe;
    TexturePtr texture;  // the block atlas
    int CB = 2;          // palette toggles without an interstitial between two that show one
    int iCB = 0;
    bool isInvOpened = false;
    bool lastVoxelInfo = false;  // a swing is in progress
    float secs = 0.f;            // seconds the current press has been held on a block

    static constexpr float kTapSeconds = 0.15f;
    static constexpr float kSwingAfterSeconds = 1.f;
    static constexpr float kMinPlaceDistance = 1.5f;  // from the player to the hit block's centre
    static constexpr float kJumpSpeed = 10.f;
    static constexpr float kSwingReach = 5.f;
    static constexpr float kHandScale = 8.f;
    static constexpr BlockId kHatchClosed = 7;
    static constexpr BlockId kHatchOpen = 70;

    static void Reflect(Reflector<CharControl>& r);
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // How far the press on a block has come towards breaking it, 0 to 1:
    // the held time towards the swing, then 1 while the swing runs. 0 for a
    // tap, another button, or no press.
    float BreakProgress() const;
    static constexpr int kRingDots = 24;  // the progress ring round the pointer

    void OnGUI() override;
    void setActiveInventory(bool active);
    void PlayAttackAnimation(bool attacking, int attacktype);
    void OnSwing();
    void ChangeBlockOnHand(BlockId blockId);
    void CreateFace(BlockId voxel, Facing facing);

    void OnMouseDown(int mouseButton, const VoxelInfo& voxelInfo) override;
    void OnMouseUp(int mouseButton, const VoxelInfo& voxelInfo) override;
    void OnMouseHold(int mouseButton, const VoxelInfo& voxelInfo) override;
    void OnLook(const VoxelInfo& voxelInfo) override;
    void OnBlockPlace(const VoxelInfo& voxelInfo) override;
    void OnBlockDestroy(const VoxelInfo& voxelInfo) override;
    void OnBlockEnter(GameObject* enteringObject, const VoxelInfo& voxelInfo) override;

private:
    void Move();
    void Tap(const VoxelInfo& voxelInfo);
    bool CellHoldsPlayer(const VoxelInfo& cell) const;
    void ShowHeldBlock(bool shown);
    void ShowPickaxe(bool shown);
    ChunkMeshCreator* FaceBuilder(int materials);
    MeshPtr BuildHeldMesh(BlockId blockId, int materials);

    int pressCount = 0;  // presses of button 0 so far
    int swingPress = -1;  // the press that started the swing in progress
    Ref<GameObject> marker;       // "selected block graphics"
    Ref<GameObject> faceBuilder;  // inactive helper running the chunk mesh builder's face code
};

}  // namespace dravik
