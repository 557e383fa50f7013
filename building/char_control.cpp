#include "building/char_control.h"

#include "building/inventory_script.h"
#include "building/mouse_look.h"
#include "building/play_state.h"
#include "engine/ads/advertising.h"
#include "engine/anim/animator.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_fields.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"
#include "meshing/chunk_mesh_creator.h"
#include "world/block_rules.h"
#include "world/chunk.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/voxel.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace dravik {

DRAVIK_METHODS(CharControl, Msg(&CharControl::OnSwing))

namespace {

constexpr Facing kHandFaces[] = {Facing::up, Facing::down, Facing::right, Facing::left, Facing::forward, Facing::back};
constexpr const char* kHomeScreen = "HomeScreen";

// The number of materials the chunks are built with, so the face code reads
// the same block table as the chunks instead of making one of its own.
int ChunkMaterials() {
    const ChunkManager* manager = Engine::ChunkManagerInstance.get();
    const GameObject* chunk = manager ? manager->ChunkObject.get() : nullptr;
    const Renderer* renderer = chunk ? chunk->GetComponent<Renderer>() : nullptr;
    return renderer ? static_cast<int>(renderer->materials.size()) : 1;
}

}  // namespace

void CharControl::Reflect(Reflector<CharControl>& r) {
    r.Field("Inventory", &CharControl::Inventory);
    r.Field("animator", &CharControl::animator);
    r.Field("speed", &CharControl::speed);
    r.Field("rotationSpeed", &CharControl::rotationSpeed);
    r.Field("Hand", &CharControl::Hand);
    r.Field("pickaxe", &CharControl::pickaxe);
    r.Field("texture", &CharControl::texture);
    r.Field("CB", &CharControl::CB);
}

// Start runs only for objects in play: a block template's temporary copy,
// which serves as a handler while inactive, never takes over the player.
void CharControl::Start() {
    charControlScript = this;
    charControl = gameObject()->GetComponent<Rigidbody>();
    Faces.assign(1, {});
    ShowPickaxe(false);  // shown only during a swing
    // A first click must build something: the hand starts with the block of
    // the palette's first cell, which is always usable.
    if (lastIDBlock == kEmptyBlock && Hand)
        if (const BlockId first = InventoryScript::FirstListed(); first != kEmptyBlock) ChangeBlockOnHand(first);
}

void CharControl::OnDestroy() {
    if (faceBuilder) Scene::Destroy(faceBuilder.get());
}

void CharControl::Update() {
    if (Input::GetMouseButtonDown(0)) ++pressCount;
    // Without a palette (a level that builds nothing) Escape is the game menu's.
    if (Inventory && Input::GetKeyDown(KeyCode::Escape)) {
        setActiveInventory(!Inventory->activeSelf());
        if (iCB < CB) {
            ++iCB;
        } else {
            iCB = 0;
            Advertising::ShowInterstitial(kHomeScreen);
        }
    }
    if (isInvOpened) return;
    Move();
}

void CharControl::Move() {
    if (!charControl) return;
    const glm::vec3 velocity = charControl->velocity();
    const glm::vec3 local(Input::GetAxis("Horizontal") * rotationSpeed, velocity.y, Input::GetAxis("Vertical") * speed);
    const glm::vec3 turned = transform()->rotation() * local;
    const float y = Input::GetKeyDown(KeyCode::Space) ? kJumpSpeed : velocity.y;
    charControl->SetVelocity({turned.x, y, turned.z});
}

// Palette and pause are one state: opening pauses, and whatever closes the
// palette (Escape, the reward button, leaving the scene) resumes.
void CharControl::setActiveInventory(bool active) {
    if (Inventory) Inventory->SetActive(active);
    isInvOpened = active;
    PlayState::SetPause(active);
    if (!active || !Inventory) return;
    if (auto* palette = Inventory->GetComponent<InventoryScript>()) StartRoutine(palette->ChangeInventory());
}

void CharControl::PlayAttackAnimation(bool attacking, int attacktype) {
    if (!animator) return;
    ShowHeldBlock(false);
    ShowPickaxe(true);
    animator->SetInteger("shoot_type", attacktype);
    if (attacking) animator->SetTrigger("shoot");
}

// The press must still be held at the hit moment: a release off every block
// sends no OnMouseUp, so `secs` alone would let a released swing break.
void CharControl::OnSwing() {
    // A swing ends after its press may have: its hit belongs to the press
    // that started it, never to a later one.
    if (secs != 0.f && Input::GetMouseButton(0) && swingPress == pressCount) {
        if (const Camera* camera = Camera::main())
            if (const auto hit = Engine::VoxelRaycast(camera->ScreenPointToRay(Input::mousePosition()), kSwingReach,
                                                      false, transform()))
                Voxel::DestroyBlock(*hit);
    }
    ShowPickaxe(false);
    ShowHeldBlock(true);
    if (animator) animator->SetInteger("shoot_type", 0);
    lastVoxelInfo = false;
}

// The pickaxe model is built of parts: its renderer and every one below it.
void CharControl::ShowPickaxe(bool shown) {
    if (!pickaxe) return;
    pickaxe->SetEnabled(shown);
    for (Renderer* part : pickaxe->gameObject()->GetComponentsInChildren<Renderer>(true)) part->SetEnabled(shown);
}

void CharControl::ShowHeldBlock(bool shown) {
    if (!lastObjectOnHand) return;
    if (auto* renderer = lastObjectOnHand->GetComponent<Renderer>()) renderer->SetEnabled(shown);
}

// ---- the press cycle ----

float CharControl::BreakProgress() const {
    if (isInvOpened) return 0.f;
    if (lastVoxelInfo) return 1.f;
    if (!Input::GetMouseButton(0) || secs < kTapSeconds) return 0.f;
    return std::min(secs / kSwingAfterSeconds, 1.f);
}

// A ring of dots round the pointer fills as the press nears the swing, so a
// player holding the button sees the break coming.
void CharControl::OnGUI() {
    const float progress = charControlScript.get() == this ? BreakProgress() : 0.f;
    if (progress <= 0.f) return;
    const glm::vec3 pointer = Input::mousePosition();
    const glm::vec2 centre(pointer.x, static_cast<float>(Screen::height()) - pointer.y);  // the GUI counts y down
    const int lit = static_cast<int>(std::lround(progress * kRingDots));
    const glm::vec4 saved = GUI::color;
    constexpr float kRadius = 22.f, kDot = 4.f;
    for (int i = 0; i < kRingDots; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / kRingDots;  // clockwise from the top
        const glm::vec2 at = centre + kRadius * glm::vec2(std::sin(a), -std::cos(a));
        GUI::color = i < lit ? glm::vec4(1.f, 1.f, 1.f, 0.9f) : glm::vec4(0.f, 0.f, 0.f, 0.35f);
        GUI::DrawTexture({at.x - kDot / 2.f, at.y - kDot / 2.f, kDot, kDot}, Texture2D::White());
    }
    GUI::color = saved;
}

void CharControl::OnMouseDown(int mouseButton, const VoxelInfo& voxelInfo) { secs = 0.f; }

void CharControl::OnMouseHold(int mouseButton, const VoxelInfo& voxelInfo) {
    if (!MouseLook::Turning()) {
        secs += Time::deltaTime();
        if (secs > kSwingAfterSeconds && !isInvOpened && mouseButton == 0 && !lastVoxelInfo && animator) {
            lastVoxelInfo = true;
            swingPress = pressCount;
            PlayAttackAnimation(true, 3);
        }
    } else {
        secs = 0.f;
    }
}

void CharControl::OnMouseUp(int mouseButton, const VoxelInfo& voxelInfo) {
    if (secs < kTapSeconds) Tap(voxelInfo);
    secs = 0.f;
}

void CharControl::Tap(const VoxelInfo& voxelInfo) {
    const BlockId hit = voxelInfo.GetVoxel();
    if (hit == kHatchOpen) {
        Voxel::ChangeBlock(voxelInfo, kHatchClosed);
        return;
    }
    if (hit == kHatchClosed) {
        Voxel::ChangeBlock(voxelInfo, kHatchOpen);
        return;
    }
    // An empty hand places nothing: id 0 would run handlers and rebuilds
    // (and in a shared world a destroy) for no block.
    if (lastIDBlock == kEmptyBlock || !voxelInfo.chunk || !voxelInfo.adjacentIndex) return;
    const glm::vec3 centre = voxelInfo.chunk->VoxelIndexToPosition(voxelInfo.index);
    if (glm::distance(centre, transform()->position()) <= kMinPlaceDistance) return;
    const VoxelInfo cell(*voxelInfo.adjacentIndex, voxelInfo.chunk.get());
    // The distance rule measures the hit block, not the receiving cell,
    // which may still be the one the player stands in.
    if (CellHoldsPlayer(cell)) return;
    Voxel::PlaceBlock(cell, lastIDBlock);
}

bool CharControl::CellHoldsPlayer(const VoxelInfo& cell) const {
    const glm::vec3 centre = cell.chunk->VoxelIndexToPosition(cell.index);
    const glm::vec3 half = 0.5f * Engine::ChunkScale;
    constexpr float kTouch = 1e-3f;  // standing on or beside the cell is not inside it
    for (const Collider* collider : gameObject()->GetComponents<Collider>()) {
        if (collider->isTrigger) continue;
        const Bounds b = collider->bounds();
        const glm::vec3 lo = glm::max(b.min(), centre - half), hi = glm::min(b.max(), centre + half);
        if (hi.x - lo.x > kTouch && hi.y - lo.y > kTouch && hi.z - lo.z > kTouch) return true;
    }
    return false;
}

void CharControl::OnLook(const VoxelInfo& voxelInfo) {
    if (!marker) marker = GameObject::Find("selected block graphics");
    if (!marker || !voxelInfo.chunk) return;
    marker->transform()->SetPositionAndRotation(voxelInfo.chunk->VoxelIndexToPosition(voxelInfo.index),
                                                voxelInfo.chunk->transform()->rotation());
    if (auto* renderer = marker->GetComponent<Renderer>()) renderer->SetEnabled(true);
}

// ---- the block in the hand ----

void CharControl::ChangeBlockOnHand(BlockId blockId) {
    // The id comes from a palette cell's template name; resolve it first and
    // keep the held block when it names no type (the look-up logs why).
    const Voxel* type = Engine::GetVoxelType(blockId);
    if (!type) return;
    if (lastObjectOnHand) Scene::Destroy(lastObjectOnHand.get());
    Vertices.clear();
    UVs.clear();
    Faces.assign(1, {});
    FaceCount = 0;

    GameObject* block = GameObject::Create("Block");
    block->transform()->SetParent(Hand.get(), false);
    block->transform()->SetLocalPosition(glm::vec3(0.f));
    block->transform()->SetLocalScale(glm::vec3(kHandScale));
    lastObjectOnHand = block;
    auto* filter = block->AddComponent<MeshFilter>();
    filter->mesh = type->VCustomMesh ? type->VMesh.mesh : BuildHeldMesh(blockId, type->VSubmeshIndex + 1);

    auto material = std::make_shared<Material>(Shader::Find("Mobile/Diffuse"));
    material->mainTexture = texture;
    block->AddComponent<MeshRenderer>()->SetMaterial(std::move(material));
    lastIDBlock = blockId;
}

MeshPtr CharControl::BuildHeldMesh(BlockId blockId, int materials) {
    FaceBuilder(std::max(materials, ChunkMaterials()));
    for (Facing f : kHandFaces) CreateFace(blockId, f);
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "ScriptedMesh";
    mesh->vertices = Vertices;
    mesh->uv = UVs;
    mesh->SetSubMeshCount(1);
    mesh->submeshes[0] = Faces[0];
    mesh->RecalculateNormals();
    mesh->MarkChanged();
    return mesh;
}

ChunkMeshCreator* CharControl::FaceBuilder(int materials) {
    if (!faceBuilder) {
        GameObject* go = GameObject::Create("held block faces");
        go->SetActive(false);  // never drawn, never updated
        go->AddComponent<MeshRenderer>();
        go->AddComponent<ChunkMeshCreator>();
        faceBuilder = go;
    }
    auto* renderer = faceBuilder->GetComponent<MeshRenderer>();
    if (materials > static_cast<int>(renderer->materials.size()))
        renderer->materials.resize(static_cast<size_t>(materials));
    auto* creator = faceBuilder->GetComponent<ChunkMeshCreator>();
    if (creator->Faces.size() < renderer->materials.size()) creator->Faces.resize(renderer->materials.size());
    return creator;
}

// One face by the chunk builder's own corner table and tile rule, at the
// origin; its triangles go into the single list whatever the block's material.
void CharControl::CreateFace(BlockId voxel, Facing facing) {
    ChunkMeshCreator* creator = FaceBuilder(1);
    creator->Vertices.Clear();
    creator->UVs.Clear();
    for (auto& list : creator->Faces) list.Clear();
    creator->FaceCount = 0;
    creator->CreateFace(voxel, facing, ColliderType::none, 0, 0, 0);
    if (creator->Vertices.size() != 4 || creator->UVs.size() != 4) return;  // not a cube block
    Vertices.insert(Vertices.end(), creator->Vertices.begin(), creator->Vertices.end());
    UVs.insert(UVs.end(), creator->UVs.begin(), creator->UVs.end());
    if (Faces.empty()) Faces.emplace_back();
    const auto n = static_cast<uint32_t>(FaceCount);
    Faces[0].insert(Faces[0].end(), {n, n + 1, n + 3, n + 1, n + 2, n + 3});
    FaceCount += 4;
}

// ---- handlers on block templates ----

// These write straight into the chunk, so they send no further events and
// no network messages.
// The handler's follow-ups go through the block rules, so a shared world
// takes the host's answer on every peer.
void CharControl::OnBlockPlace(const VoxelInfo& voxelInfo) {
    Chunk* chunk = voxelInfo.chunk.get();
    if (!chunk || !BlockRules::RunHere()) return;
    const Index below = voxelInfo.index.GetAdjacentIndex(Direction::down);
    const Index above = voxelInfo.index.GetAdjacentIndex(Direction::up);
    auto grassBelowToDirt = [&] {
        const Voxel* placed = voxelInfo.GetVoxelType();
        if (placed && placed->VTransparency == Transparency::solid && BlockRules::Read(*chunk, below) == 2)
            BlockRules::Write(*chunk, below, 1);
    };
    grassBelowToDirt();
    const BlockId up = BlockRules::Read(*chunk, above);
    if (up != kEmptyBlock && up != kNotLoaded) BlockRules::Write(*chunk, voxelInfo.index, 1);
    grassBelowToDirt();
}

void CharControl::OnBlockDestroy(const VoxelInfo& voxelInfo) {
    Chunk* chunk = voxelInfo.chunk.get();
    if (!chunk || !BlockRules::RunHere()) return;
    const Index above = voxelInfo.index.GetAdjacentIndex(Direction::up);
    if (BlockRules::Read(*chunk, above) == 8) BlockRules::Write(*chunk, above, kEmptyBlock);
}

void CharControl::OnBlockEnter(GameObject* enteringObject, const VoxelInfo& voxelInfo) {
    const std::string chunkIndex = voxelInfo.chunk ? voxelInfo.chunk->ChunkIndex.ToString() : std::string("(none)");
    Log::Info("OnBlockEnter at {} / {}", chunkIndex, voxelInfo.index.ToString());
}

}  // namespace dravik
