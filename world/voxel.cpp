/*
 * Applies block edits to chunks and runs the handlers of the block type involved. PlaceBlock,
 * ChangeBlock and DestroyBlock first ask whether the world is shared: if so they only message the
 * network object, otherwise they edit the chunk themselves. The Multiplayer variants skip that
 * question, edit the chunk directly and also call a second handler that receives the sender.
 * Placing and changing store the block before the handlers run, while destroying runs them first.
 * The remaining code ties a template to its data: its mesh is saved by name, and its id is kept in
 * the object's name.
 */
#include "world/voxel.h"

#include "engine/core/fields.h"
#include "engine/core/instantiator.h"
#include "engine/core/log.h"
#include "engine/core/mesh_assets.h"
#include "engine/core/methods.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "world/chunk.h"
#include "world/engine.h"
#include "world/voxel_events.h"

#include <charconv>

namespace dravik {

// Has to stand before Voxel::Reflect, which registers VMesh: a specialization must be declared
// before the first use that would instantiate it.
template <>
struct FieldTraits<VoxelMesh> {
    // null, or the name of a mesh the game registered or shipped in content/meshes.
    static bool Read(const Json& j, VoxelMesh& out, LoadContext&, std::string& error) {
        if (j.is_null()) return out.mesh = nullptr, true;
        if (!j.is_string()) return error = "expected null or a mesh name, got " + detail::TypeNameOf(j), false;
        // When Find returns null the read fails with the mesh cleared, whereas a JSON null also
        // gives a null mesh but succeeds.
        out.mesh = MeshAssets::Find(j.get<std::string>(), &error);
        return out.mesh != nullptr;
    }
    static Json Write(const VoxelMesh& v) { return v.mesh ? Json(v.mesh->name) : Json(nullptr); }
    static void Remap(VoxelMesh&, const RemapTable&) {}
};

DRAVIK_TYPE(Voxel)
DRAVIK_TYPE(VoxelEvents)

void Voxel::Reflect(Reflector<Voxel>& r) {
    r.Field("VName", &Voxel::VName)
        .Field("VMesh", &Voxel::VMesh)
        .Field("VCustomMesh", &Voxel::VCustomMesh)
        .Field("VCustomSides", &Voxel::VCustomSides)
        .Field("VTexture", &Voxel::VTexture)
        .Field("VTransparency", &Voxel::VTransparency)
        .Field("VColliderType", &Voxel::VColliderType)
        .Field("VSubmeshIndex", &Voxel::VSubmeshIndex)
        .Field("VRotation", &Voxel::VRotation);
}

// The id has no field of its own in Voxel: the object's name holds it, and GetID parses it back,
// so renaming a template changes its id.
void Voxel::SetID(BlockId id) { gameObject()->name = "block_" + std::to_string(id); }

BlockId Voxel::GetID() const {
    const std::string& name = gameObject()->name;
    const size_t underscore = name.find('_');
    unsigned value = 0;
    if (underscore != std::string::npos) {
        const char* begin = name.data() + underscore + 1;
        const char* end = name.data() + name.size();
        const auto [stop, ec] = std::from_chars(begin, end, value);
        // The digits must fill the rest of the name and fit 16 bits: "block_12" gives 12, while
        // "block_12b" and "block_70000" fall through to the error. The search stops at the first
        // underscore, so "my_block_12" fails too.
        if (ec == std::errc() && stop == end && begin != end && value <= 65535) return static_cast<BlockId>(value);
    }
    Log::Error("Kubrel: Block template name '{}' is not block_<id>; reading it as id 0.", name);
    return 0;
}

namespace {

// The handlers run on an inactive copy of the block's template: its own
// hooks never run, so a handler that is also a scene behaviour cannot
// register itself. The copy goes at the end of the frame.
class EventCopy {
public:
    explicit EventCopy(BlockId id) {
        const GameObject* original = Engine::GetVoxelGameObject(id);
        if (!original) return;
        StagedTree tree = Instantiator::CloneStaged(original);
        // The raw pointer is taken before the root is moved into the scene. From then on the
        // destructor must go through Scene::Destroy and not delete the copy itself.
        copy = tree.root.get();
        copy->SetActive(false);
        Scene::AddTree(std::move(tree.root), std::move(tree.descendants));
        // Null when the template carries no VoxelEvents: the object then tests false, yet the
        // destructor still disposes of the copy.
        events = copy->GetComponent<VoxelEvents>();
    }
    ~EventCopy() {
        if (copy) Scene::Destroy(copy);
    }
    EventCopy(const EventCopy&) = delete;
    EventCopy& operator=(const EventCopy&) = delete;
    VoxelEvents* operator->() const { return events; }
    explicit operator bool() const { return events != nullptr; }

private:
    GameObject* copy = nullptr;
    VoxelEvents* events = nullptr;
};

// Returns true, after logging, for an id that must not be stored, such as 55296 (0xD800) or 65535;
// the callers then return with the chunk untouched.
bool Refused(const VoxelInfo& info, uint32_t data) {
    if (IsStorableBlockId(data)) return false;
    Log::Error("Kubrel: Refused to store block id {} at voxel {} of chunk {}: no save file can hold that id.", data,
               info.index.ToString(), info.chunk ? info.chunk->ChunkIndex.ToString() : std::string("(none)"));
    return true;
}

// In a shared world the client half of the sync protocol takes the edit;
// it is reached by message so this layer needs none of its headers.
void SendToServer(std::string_view method, const VoxelInfo& info, BlockId data) {
    GameObject* network = Engine::KubrelNetwork.get();
    // Without a network object the edit is dropped: nothing is sent, and the callers store nothing
    // locally.
    if (!network) return;
    const ArgRef args[] = {ArgRef::Of(info), ArgRef::Of(data)};
    network->Dispatch(method, args, 2);
}

}  // namespace

void Voxel::PlaceBlock(const VoxelInfo& voxelInfo, BlockId data) {
    if (Engine::IsShared()) return SendToServer("SendPlaceBlock", voxelInfo, data);
    if (!voxelInfo.chunk || Refused(voxelInfo, data)) return;
    voxelInfo.chunk->SetVoxel(voxelInfo.index, data, true);
    // Runs after the store, so the handler meets the chunk with the new block already set. The
    // copy lives until the end of this if statement.
    if (EventCopy events(data); events) events->OnBlockPlace(voxelInfo);
}

void Voxel::ChangeBlock(const VoxelInfo& voxelInfo, BlockId data) {
    if (Engine::IsShared()) return SendToServer("SendChangeBlock", voxelInfo, data);
    if (!voxelInfo.chunk || Refused(voxelInfo, data)) return;
    voxelInfo.chunk->SetVoxel(voxelInfo.index, data, true);
    if (EventCopy events(data); events) events->OnBlockChange(voxelInfo);
}

void Voxel::DestroyBlock(const VoxelInfo& voxelInfo) {
    // A destroy travels as a placement of the empty block, so it needs no message of its own.
    if (Engine::IsShared()) return SendToServer("SendPlaceBlock", voxelInfo, kEmptyBlock);
    if (!voxelInfo.chunk) return;
    const BlockId current = voxelInfo.GetVoxel();
    if (current == kIndestructibleBlock) return;
    EventCopy events(current);
    // The handler runs while the old block is still in the chunk. Whatever it writes to this same
    // voxel is overwritten by the store below.
    if (events) events->OnBlockDestroy(voxelInfo);
    voxelInfo.chunk->SetVoxel(voxelInfo.index, kEmptyBlock, true);
}

// Does not test IsShared: going through PlaceBlock in a shared world would send the edit out again
// instead of storing it here.
void Voxel::PlaceBlockMultiplayer(const VoxelInfo& voxelInfo, BlockId data, const NetworkPlayer& sender) {
    if (!voxelInfo.chunk || Refused(voxelInfo, data)) return;
    voxelInfo.chunk->SetVoxel(voxelInfo.index, data, true);
    if (EventCopy events(data); events) {
        events->OnBlockPlace(voxelInfo);
        events->OnBlockPlaceMultiplayer(voxelInfo, sender);
    }
}

void Voxel::ChangeBlockMultiplayer(const VoxelInfo& voxelInfo, BlockId data, const NetworkPlayer& sender) {
    if (!voxelInfo.chunk || Refused(voxelInfo, data)) return;
    voxelInfo.chunk->SetVoxel(voxelInfo.index, data, true);
    if (EventCopy events(data); events) {
        events->OnBlockChange(voxelInfo);
        events->OnBlockChangeMultiplayer(voxelInfo, sender);
    }
}

void Voxel::DestroyBlockMultiplayer(const VoxelInfo& voxelInfo, const NetworkPlayer& sender) {
    if (!voxelInfo.chunk) return;
    // The id has to be read before the store below; afterwards the voxel would name the empty
    // block, and the wrong template's handlers would run.
    EventCopy events(voxelInfo.GetVoxel());
    if (events) {
        events->OnBlockDestroy(voxelInfo);
        events->OnBlockDestroyMultiplayer(voxelInfo, sender);
    }
    voxelInfo.chunk->SetVoxel(voxelInfo.index, kEmptyBlock, true);
}

}  // namespace dravik
