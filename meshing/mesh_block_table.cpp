/*
 * Turns the registered block types into flat per-id data that the mesher can index directly.
 * Current compares the stored key with the live block list and settings and runs Build when they
 * differ, so callers get a table that is refilled in place. Build resolves the typed blocks first,
 * then derives neighbour classes from those results, and finally packs both into one code byte per
 * id; each stage reads what the one before it wrote. Custom meshes go into shared pools, and a
 * block's info holds only ranges into them.
 */
#include "meshing/mesh_block_table.h"

#include "engine/core/log.h"
#include "world/engine.h"

#include <memory>

namespace dravik {

namespace {

std::unique_ptr<MeshBlockTable> current;
int buildCount = 0;
bool invalidated = false;

}  // namespace

// The not-loaded class is handled before the cast because 3 is no Transparency value. Two
// semi-transparent blocks show their touching faces to each other, while two solid or two
// transparent ones hide them.
uint8_t MeshBlockTable::ShowMask(Transparency own, uint8_t neighbour, bool showBorderFaces) {
    constexpr uint8_t kAll = 0x3F;
    constexpr uint8_t kUp = 1u << static_cast<int>(Direction::up);
    if (neighbour == kNotLoadedClass) return showBorderFaces ? kAll : kUp;
    const auto other = static_cast<Transparency>(neighbour);
    switch (own) {
    case Transparency::solid:
    case Transparency::semiTransparent:
        return other == Transparency::solid ? 0 : kAll;
    case Transparency::transparent:
        return other == Transparency::transparent ? 0 : kAll;
    }
    return 0;
}

const MeshBlockTable& MeshBlockTable::Current(int materialCount) {
    if (!current) current = std::make_unique<MeshBlockTable>();
    // The count test forces the first build, since a fresh table's default key could equal a world
    // with no blocks and zeroed settings.
    if (invalidated || buildCount == 0 || !current->Matches(materialCount)) {
        current->Build(materialCount);
        invalidated = false;
        ++buildCount;
    }
    return *current;
}

// Needed because Matches compares only template addresses, which stay the same when a template is
// edited in place.
void MeshBlockTable::Invalidate() { invalidated = true; }

int MeshBlockTable::BuildCount() { return buildCount; }

bool MeshBlockTable::Matches(int materials) const {
    const auto& entries = Engine::Blocks.entries;
    // The size test must pass before the loop below, which indexes both lists by the same i.
    if (key.materialCount != materials || key.textureUnit != Engine::TextureUnit ||
        key.texturePadding != Engine::TexturePadding || key.showBorderFaces != Engine::ShowBorderFaces ||
        key.blocks.size() != entries.size())
        return false;
    for (size_t i = 0; i < entries.size(); ++i)
        if (key.blocks[i] != entries[i].get()) return false;
    return true;
}

// Quarter and half turns about the y axis. Left takes (1, 0, 0) to (0, 0, 1) and right takes it to
// (0, 0, -1), so each undoes the other.
glm::vec3 MeshBlockTable::Turn(const glm::vec3& v, MeshRotation rotation) {
    switch (rotation) {
    case MeshRotation::none: return v;
    case MeshRotation::back: return {-v.x, v.y, -v.z};
    case MeshRotation::left: return {-v.z, v.y, v.x};
    case MeshRotation::right: return {v.z, v.y, -v.x};
    }
    return v;
}

void MeshBlockTable::Build(int materials) {
    const auto& entries = Engine::Blocks.entries;
    key.blocks.clear();
    for (const auto& e : entries) key.blocks.push_back(e.get());
    key.textureUnit = Engine::TextureUnit;
    key.texturePadding = Engine::TexturePadding;
    key.showBorderFaces = Engine::ShowBorderFaces;
    key.materialCount = materials;
    // Set before the Resolve calls, which check each type's material index against it.
    materialCount = materials;

    // Ids at or past the table's end have no type either; 65535 stays out of
    // it because a read across a missing chunk gives that id.
    const size_t count = entries.size() < kNotLoaded ? entries.size() : kNotLoaded;
    // Every id starts as unknown, and an entry that is null or has no Voxel stays that way. The
    // pools are emptied along with the infos because the old ranges point into them.
    infos.assign(count, MeshBlockInfo{});
    customVertices.clear();
    customUVs.clear();
    customIndices.clear();
    for (size_t i = 0; i < count; ++i)
        if (GameObject* go = entries[i].get())
            if (const Voxel* type = go->GetComponent<Voxel>()) Resolve(static_cast<BlockId>(i), *type);

    // A neighbour without a type is judged as the empty block would be.
    const uint8_t emptyClass = !infos.empty() && infos[0].kind != MeshBlockKind::unknown
                                   ? static_cast<uint8_t>(infos[0].transparency)
                                   : static_cast<uint8_t>(Transparency::transparent);
    // One entry for each id from 0 to 65535, so NeighbourClass can index without a bounds check.
    classes.assign(65536, emptyClass);
    for (size_t i = 0; i < count; ++i)
        if (infos[i].kind != MeshBlockKind::unknown) classes[i] = static_cast<uint8_t>(infos[i].transparency);
    classes[kNotLoaded] = kNotLoadedClass;
    // Lets Encloses judge a missing chunk as it would the empty block.
    notLoadedIsSolid = emptyClass == static_cast<uint8_t>(Transparency::solid);

    for (auto& b : infos)
        for (uint8_t c = 0; c < 4; ++c) b.showMask[c] = ShowMask(b.transparency, c, Engine::ShowBorderFaces);
    BuildCodes();
}

void MeshBlockTable::BuildCodes() {
    auto neighbourBits = [](uint8_t c) -> uint8_t {
        if (c == kNotLoadedClass) return kCodeNotLoaded;
        const auto t = static_cast<Transparency>(c);
        // Solid gives 2, semi-transparent 3 and transparent 1, which ClassOfCode maps back to
        // classes 0, 1 and 2.
        return static_cast<uint8_t>((t != Transparency::solid ? kCodeSeeThrough : 0) |
                                    (t != Transparency::transparent ? kCodeNotClear : 0));
    };
    codes.assign(65536, 0);
    for (size_t i = 0; i < codes.size(); ++i) {
        uint8_t code = neighbourBits(classes[i]);
        const MeshBlockInfo* b = i < infos.size() ? &infos[i] : nullptr;
        // A refused block still keeps its neighbour bits, so a solid one goes on hiding the faces
        // next to it.
        if (i == kNotLoaded || (b && (b->kind == MeshBlockKind::empty || b->kind == MeshBlockKind::refused))) {
            // nothing of its own
        } else if (b && b->kind == MeshBlockKind::cube && b->submeshValid && b->collider != ColliderType::none) {
            code |= b->transparency == Transparency::transparent ? kCodeOwnClear : kCodeOwnOpaque;
        } else {
            code |= kCodeSpecial;  // custom, unknown, a material to report or a no-collide cube
        }
        codes[i] = code;
    }
}

void MeshBlockTable::Resolve(BlockId id, const Voxel& type) {
    MeshBlockInfo& b = infos[id];
    // Filled in before the early returns, because Build reads the transparency of the empty block
    // and of blocks without a usable mesh too.
    b.transparency = type.VTransparency;
    b.collider = type.VColliderType;
    b.submesh = type.VSubmeshIndex;
    b.submeshValid = type.VSubmeshIndex >= 0 && type.VSubmeshIndex < materialCount;
    if (id == kEmptyBlock) {
        b.kind = MeshBlockKind::empty;  // judged by its transparency, never drawn
        return;
    }
    if (type.VCustomMesh) {
        if (!type.VMesh.mesh) b.kind = MeshBlockKind::missingMesh;
        else b.kind = CopyCustomMesh(id, type, b) ? MeshBlockKind::custom : MeshBlockKind::refused;
        return;
    }
    b.kind = MeshBlockKind::cube;
    ResolveTiles(id, type, b);
}

void MeshBlockTable::ResolveTiles(BlockId id, const Voxel& type, MeshBlockInfo& b) const {
    if (type.VTexture.empty()) {
        // Said once per table build, not once per face as the look-up would.
        Log::Warning("Kubrel: Block {} has no defined textures! Using default texture.", id);
    }
    const float t = Engine::TextureUnit;
    // The inset is a fraction of a tile. With a unit of 0.25, a padding of 0.01 and offset (1, 2),
    // p is 0.0025, so u runs from 0.2525 to 0.4975 and v from 0.5025 to 0.7475.
    const float p = t * Engine::TexturePadding;
    for (int f = 0; f < kDirectionCount; ++f) {
        const glm::vec2 offset =
            type.VTexture.empty() ? glm::vec2(0.f) : Engine::GetTextureOffset(id, static_cast<Facing>(f));
        const float left = t * offset.x + p, bottom = t * offset.y + p;
        const float right = t * offset.x + t - p, top = t * offset.y + t - p;
        // f is a Facing number but the slots follow emission order, so forward (4) lands in slot
        // 0.
        glm::vec2* uv = b.uv[kFaceEmitSlot[f]];
        uv[0] = {left, top};
        uv[1] = {right, top};
        uv[2] = {right, bottom};
        uv[3] = {left, bottom};
    }
}

bool MeshBlockTable::CopyCustomMesh(BlockId id, const Voxel& type, MeshBlockInfo& b) {
    const Mesh& mesh = *type.VMesh.mesh;
    const size_t n = mesh.vertices.size();
    if (n > static_cast<size_t>(kMaxCustomVertices)) {
        Log::Error("Kubrel: The custom mesh of voxel id {} has {} vertices; at most {} fit a chunk mesh.", id, n,
                   kMaxCustomVertices);
        return false;
    }
    // CustomUVs reuses firstVertex, so both pools must grow by the same count for every mesh.
    if (mesh.uv.size() != n) {
        Log::Error("Kubrel: The custom mesh of voxel id {} has {} texture coordinates for {} vertices.", id,
                   mesh.uv.size(), n);
        return false;
    }
    b.firstIndex = static_cast<uint32_t>(customIndices.size());
    // Submeshes are joined into one index list, since a block has a single material index. The
    // indices stay relative to the mesh's own first vertex, not to the pool.
    for (const auto& sub : mesh.submeshes)
        for (uint32_t i : sub) {
            if (i >= n) {
                Log::Error("Kubrel: The custom mesh of voxel id {} names vertex {} of {}.", id, i, n);
                // Drops the indices already copied. Vertices and texture coordinates are appended
                // only after this loop, so a refused mesh leaves nothing in the pools.
                customIndices.resize(b.firstIndex);
                return false;
            }
            customIndices.push_back(i);
        }
    b.indexCount = static_cast<uint32_t>(customIndices.size()) - b.firstIndex;
    b.firstVertex = static_cast<uint32_t>(customVertices.size());
    b.vertexCount = static_cast<uint32_t>(n);
    for (const glm::vec3& v : mesh.vertices) customVertices.push_back(Turn(v, type.VRotation));
    customUVs.insert(customUVs.end(), mesh.uv.begin(), mesh.uv.end());
    return true;
}

}  // namespace dravik
