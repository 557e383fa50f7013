/*
 * Turns the settings of one scene component into the static state that world code reads, and looks
 * after the world's name, folder and seed. Awake settles the folder, copies the settings, lets
 * interrupted saves finish and then checks the block table, ranges and materials; Initialized
 * turns true only at its very end. GetSeed fills WorldSeed from the current folder, and
 * NewWorldName moves to a new folder and clears the seed. When the component goes or the
 * application quits, a world played alone is saved if its folder is still the current one. The
 * remaining functions look up block types by id and convert between positions, chunks and voxels.
 */
#include "world/engine.h"

#include "engine/core/application.h"
#include "engine/core/fields.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/templates.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/screen.h"
#include "engine/storage/player_prefs.h"
#include "world/chunk.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/voxel.h"

#include <bitset>
#include <charconv>
#include <cmath>

namespace dravik {

// Block tables read as {"<id>": "<template name>" or null}; the array is as
// long as the highest id + 1 and ids without an entry stay missing.
template <>
struct FieldTraits<BlockTable> {
    // Fails on the first bad entry, leaving in the table whatever was read before it. Gaps are
    // allowed: ids 0 and 3 give four entries, with 1 and 2 missing.
    static bool Read(const Json& j, BlockTable& out, LoadContext&, std::string& error) {
        if (!j.is_object()) return error = "expected an object of block ids, got " + detail::TypeNameOf(j), false;
        out.entries.clear();
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            int id = -1;
            const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
            // The parse has to use up the whole key, so "12a" and " 3" are refused, as is a number
            // too large for int. from_chars does accept a minus sign, hence the separate test for
            // negative ids.
            if (key.empty() || ec != std::errc() || end != key.data() + key.size() || id < 0)
                return error = "block id '" + key + "' is not a whole number", false;
            if (id > kMaxBlockTableId)
                return error = "block id " + key + " is above " + std::to_string(kMaxBlockTableId) +
                               ", which no region file can store",
                       false;
            // Grows only, because keys need not come in numeric order: "10" may be read before
            // "2". This runs before the null test, so a null entry still counts towards the
            // length: a lone "5": null gives six empty entries.
            if (static_cast<size_t>(id) >= out.entries.size()) out.entries.resize(static_cast<size_t>(id) + 1);
            if (it.value().is_null()) continue;
            if (!it.value().is_string()) return error = "block " + key + ": expected a template name", false;
            // A template that does not load leaves its entry missing; Templates logs why.
            out.entries[static_cast<size_t>(id)] = Templates::Find(it.value().get<std::string>());
        }
        return true;
    }
    static Json Write(const BlockTable& v) {
        // Missing entries are left out, so empty ids at the end are not kept: a table of six
        // entries with only id 2 filled is read back with three.
        Json o = Json::object();
        for (size_t i = 0; i < v.entries.size(); ++i)
            if (v.entries[i]) o[std::to_string(i)] = v.entries[i]->name;
        return o;
    }
    static void Remap(BlockTable&, const RemapTable&) {}
};

DRAVIK_TYPE(Engine)

namespace {

// Bad ids come from peers and files: say so once per id, not once per read.
std::bitset<65536> loggedBadIds;

// One bit per id serves both messages, so whichever problem is met first is the only one logged
// for that id until Awake clears the set.
void LogBadIdOnce(BlockId id, bool missingVoxel) {
    if (loggedBadIds.test(id)) return;
    loggedBadIds.set(id);
    if (missingVoxel)
        Log::Error("Kubrel: Voxel id {} does not have the Voxel component attached!", id);
    else
        Log::Error("Kubrel: Invalid voxel id: {}", id);
}

// Layer 26 carries the no-collide geometry: rays see it, bodies never touch it.
void ReserveNoCollideLayer() {
    const std::string& name = Physics::LayerToName(kNoCollideLayer);
    if (!name.empty() && name != "KubrelNoCollide")
        Log::Warning(
            "Kubrel: Layer 26 is reserved for Kubrel; it is automatically set to ignore collision with all layers.");
    // The range takes in layer 26 itself, so no-collide objects ignore each other too.
    for (int layer = 0; layer <= 30; ++layer) Physics::IgnoreLayerCollision(kNoCollideLayer, layer, true);
}

// Zero means "no seed yet" to GetSeed and is refused by ParseSeed, so a drawn zero is thrown away
// and drawn again.
int DrawSeed() {
    int seed = 0;
    while (seed == 0) seed = Random::Range(0, 65535);
    return seed;
}

// WorldSeed must be set before the call. The write is tried only once the folder exists, so error
// describes whichever of the two steps failed.
void WriteSeedFile(const std::string& path) {
    std::string error;
    if (!File::CreateDirectories(Engine::WorldPath, &error) ||
        !File::WriteAtomic(path, std::to_string(Engine::WorldSeed), &error))
        Log::Error("Kubrel: Cannot write the seed file {}: {}. The seed {} is kept for this session only.", path,
                   error, Engine::WorldSeed);
}

bool HasRegionFiles(const std::string& folder) {
    for (const std::string& name : File::List(folder))
        if (name.ends_with(",.region")) return true;
    return false;
}

}  // namespace

// The text must be one whole non-zero int: "-7" is accepted, while "42" followed by a newline,
// "+7", "0" and empty text all give nullopt.
std::optional<int> Engine::ParseSeed(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

// Ids out of range are skipped silently. For example, 0 and 2 give three entries: blocks/block_0,
// a missing one, and blocks/block_2.
BlockTable BlockTable::FromBlockTemplates(std::initializer_list<int> ids) {
    BlockTable table;
    for (int id : ids) {
        if (id < 0 || id > kMaxBlockTableId) continue;
        if (table.entries.size() <= static_cast<size_t>(id)) table.entries.resize(static_cast<size_t>(id) + 1);
        table.entries[static_cast<size_t>(id)] = Templates::Find("blocks/block_" + std::to_string(id));
    }
    return table;
}

// These are the component's own fields; world code reads the static copies, so a value changed
// here takes effect only when CopySettings runs.
void Engine::Reflect(Reflector<Engine>& r) {
    r.Field("lBlocksPath", &Engine::lBlocksPath)
        .Field("lBlocks", &Engine::lBlocks)
        .Field("lHeightRange", &Engine::lHeightRange)
        .Field("lChunkSpawnDistance", &Engine::lChunkSpawnDistance)
        .Field("lChunkSideLength", &Engine::lChunkSideLength)
        .Field("lChunkDespawnDistance", &Engine::lChunkDespawnDistance)
        .Field("lTextureUnit", &Engine::lTextureUnit)
        .Field("lTexturePadding", &Engine::lTexturePadding)
        .Field("lTargetFPS", &Engine::lTargetFPS)
        .Field("lMaxChunkSaves", &Engine::lMaxChunkSaves)
        .Field("lMaxChunkDataRequests", &Engine::lMaxChunkDataRequests)
        .Field("lShowBorderFaces", &Engine::lShowBorderFaces)
        .Field("lGenerateColliders", &Engine::lGenerateColliders)
        .Field("lSendCameraLookEvents", &Engine::lSendCameraLookEvents)
        .Field("lSendCursorEvents", &Engine::lSendCursorEvents)
        .Field("lEnableMultiplayer", &Engine::lEnableMultiplayer)
        .Field("lMultiplayerTrackPosition", &Engine::lMultiplayerTrackPosition)
        .Field("lSaveVoxelData", &Engine::lSaveVoxelData)
        .Field("lGenerateMeshes", &Engine::lGenerateMeshes)
        .Field("lChunkTimeout", &Engine::lChunkTimeout);
}

// Only counts and logs; nothing in this function stops the game. Awake sets the count back to
// zero.
void Engine::RequestDebugPause() {
    ++DebugPauseRequests;
    Log::Debug("Kubrel: Debug pause requested.");
}

void Engine::Awake() {
    // Stays false through each early return below, which also keeps SaveOwnWorldOnLeaving from
    // writing a world that never came up.
    Initialized = false;
    DebugPauseRequests = 0;
    loggedBadIds.reset();
    EngineInstance = this;
    ChunkManagerInstance = gameObject()->GetComponent<ChunkManager>();
    WorldName = std::to_string(PlayerPrefs::GetInt("worldInt", 0));
    UpdateWorldPath();
    // Remembers which folder this session began with, so that leaving can tell whether
    // NewWorldName has since switched to another.
    playedWorldPath = WorldPath;
    CopySettings();
    ChunkDataFiles::ResetCaches();
    // Reads the static flag, so CopySettings has to come first: it turns saving off for a client
    // in a shared world, whatever the component's field says.
    if (SaveVoxelData) ChunkDataFiles::FinishInterruptedSaves();
    // Zero, negative and tiny values switch the timeout off, and ChunkTimeout then keeps its
    // earlier value; read it only together with EnableChunkTimeout.
    if (lChunkTimeout <= 0.00001f) {
        EnableChunkTimeout = false;
    } else {
        EnableChunkTimeout = true;
        ChunkTimeout = lChunkTimeout;
    }
    ReserveNoCollideLayer();
    if (!CheckBlockTable()) return;
    // A bad side length doesn't return at once, so range and material problems are reported in the
    // same run; the flag holds Initialized back at the end.
    bool sideOk = true;
    if (ChunkSideLength < 1) {
        // Every chunk and every conversion divides by it: report it and spawn nothing.
        Log::Error("Kubrel: Chunk side length must be greater than 0!");
        RequestDebugPause();
        sideOk = false;
    }
    CheckRanges();
    if (!CheckMaterials()) return;
    if (QualitySettings::antiAliasing > 0)
        Log::Warning(
            "Kubrel: Anti-aliasing is enabled. This may cause seam lines to appear between blocks. If you see lines "
            "between blocks, try disabling anti-aliasing, switching to deferred rendering path, or adding some texture "
            "padding in the engine settings.");
    Initialized = sideOk;
}

// Returns false only when the manager, chunk template or renderer is missing. A voxel with a bad
// material index is logged and counted as a pause request, but the world still starts.
bool Engine::CheckMaterials() {
    const ChunkManager* manager = ChunkManagerInstance.get();
    const GameObject* chunkTemplate = manager ? manager->ChunkObject.get() : nullptr;
    const Renderer* renderer = chunkTemplate ? chunkTemplate->GetComponent<Renderer>() : nullptr;
    if (!renderer) {
        // Without them no chunk can be made or drawn: the world stays unloaded.
        if (!manager) Log::Error("Kubrel: No ChunkManager on the Engine's object! No chunks will spawn.");
        else if (!chunkTemplate) Log::Error("Kubrel: The ChunkManager has no chunk prefab! No chunks will spawn.");
        else Log::Error("Kubrel: The chunk prefab has no renderer! No chunks will spawn.");
        return false;
    }
    const int n = static_cast<int>(renderer->materials.size());
    // Entries that are missing or have no Voxel are passed over here; GetVoxelType reports those
    // when the id is looked up.
    for (size_t i = 0; i < Blocks.size() && i <= 0xFFFF; ++i) {
        const GameObject* entry = Blocks.entries[i].get();
        const Voxel* type = entry ? entry->GetComponent<Voxel>() : nullptr;
        if (!type) continue;
        const int index = type->VSubmeshIndex;
        if (index < 0) {
            Log::Error("Kubrel: Voxel {} has a material index lower than 0! Material index must be 0 or greater.", i);
            RequestDebugPause();
        } else if (index > n - 1) {
            Log::Error(
                "Kubrel: Voxel {} uses material index {}, but the chunk prefab only has {} material(s) attached. Set a "
                "lower material index or attach more materials to the chunk prefab.",
                i, index, n);
            RequestDebugPause();
        }
    }
    return true;
}

// Copies the values as they are. CheckRanges later corrects only the static copies, so the
// component's fields keep what was set, and running this again brings uncorrected values back.
void Engine::CopySettings() {
    BlocksPath = lBlocksPath;
    Blocks = lBlocks;
    HeightRange = lHeightRange;
    ChunkSpawnDistance = lChunkSpawnDistance;
    ChunkSideLength = lChunkSideLength;
    ChunkDespawnDistance = lChunkDespawnDistance;
    TextureUnit = lTextureUnit;
    TexturePadding = lTexturePadding;
    TargetFPS = lTargetFPS;
    MaxChunkSaves = lMaxChunkSaves;
    MaxChunkDataRequests = lMaxChunkDataRequests;
    ShowBorderFaces = lShowBorderFaces;
    GenerateColliders = lGenerateColliders;
    SendCameraLookEvents = lSendCameraLookEvents;
    SendCursorEvents = lSendCursorEvents;
    EnableMultiplayer = lEnableMultiplayer;
    MultiplayerTrackPosition = lMultiplayerTrackPosition;
    // A client that joined before the level loaded keeps no world of its own.
    SaveVoxelData = lSaveVoxelData && !(lEnableMultiplayer && Network::isClient());
    GenerateMeshes = lGenerateMeshes;
    // Derived from the side length, 16 giving 256, so it must be updated whenever ChunkSideLength
    // changes.
    SquaredSideLength = lChunkSideLength * lChunkSideLength;
}

// Only an empty table stops the start. The emptiness test must come first, since the next one
// reads entry 0; a missing or incomplete empty block is reported and the start goes on.
bool Engine::CheckBlockTable() {
    if (Blocks.empty()) {
        Log::Error("Kubrel: The blocks array is empty! Use the Block Editor to update the blocks array.");
        RequestDebugPause();
        return false;
    }
    if (!Blocks.entries[0]) {
        Log::Error("Kubrel: Cannot find the empty block prefab (id 0)!");
        RequestDebugPause();
    } else if (!Blocks.entries[0]->GetComponent<Voxel>()) {
        Log::Error("Kubrel: Voxel id 0 does not have the Voxel component attached!");
        RequestDebugPause();
    }
    return true;
}

// Must run after CopySettings, which would overwrite the corrections. A spawn distance of -3
// becomes 0, and a plain 0 gives the same warning.
void Engine::CheckRanges() {
    if (ChunkSpawnDistance < 1) {
        ChunkSpawnDistance = 0;
        Log::Warning("Kubrel: Chunk spawn distance is 0. No chunks will spawn!");
    }
    if (HeightRange < 0) {
        HeightRange = 0;
        Log::Warning("Kubrel: Chunk height range can't be a negative number! Setting chunk height range to 0.");
    }
    if (MaxChunkDataRequests < 0) {
        MaxChunkDataRequests = 0;
        Log::Warning(
            "Kubrel: Max chunk data requests can't be a negative number! Setting max chunk data requests to 0.");
    }
}

void Engine::OnDestroy() {
    // A spread-out save cut off by a scene change still lands, in its own folder.
    if (EngineInstance.get() != this) return;
    // The running save is completed before the final one starts; the quit path keeps the same
    // order.
    ChunkDataFiles::FinishSpreadSave();
    SaveOwnWorldOnLeaving();
}

// OnDestroy may follow this on the way out. The second call then saves nothing, because the first
// has emptied playedWorldPath.
void Engine::OnApplicationQuit() {
    ChunkDataFiles::FinishSpreadSave();
    SaveOwnWorldOnLeaving();
}

// A world played alone is saved as it ends, the way a host's is (its
// network object saves it): leaving for the menu or closing the game must
// not drop the edits made since the last autosave. The chunks are still
// registered when this goes with its scene: made after it, they go after it.
// A world deleted on the way out (a new name, so a new folder) is not
// written into the world that replaces it.
void Engine::SaveOwnWorldOnLeaving() {
    // If play began in the folder of world 3 and NewWorldName has moved on to 4, the paths differ
    // and nothing is written.
    const bool same = !playedWorldPath.empty() && playedWorldPath == WorldPath;
    playedWorldPath.clear();  // once
    if (!same || !Initialized || !SaveVoxelData || IsShared()) return;
    SaveWorldInstant();
}

// ---- world identity ----

bool Engine::IsShared() { return EnableMultiplayer && Network::isNetworked(); }

// The closing slash is needed: GetSeed appends the bare file name "seed" to this path.
void Engine::UpdateWorldPath() { WorldPath = Application::persistentDataPath() + "/../Worlds/" + WorldName + "/"; }

void Engine::NewWorldName() {
    const int next = PlayerPrefs::GetInt("worldInt", 0) + 1;
    PlayerPrefs::SetInt("worldInt", next);
    WorldName = std::to_string(next);
    // Without this, GetSeed would return early and the new world would carry on with the old
    // world's seed. playedWorldPath is left alone on purpose of the check made on leaving.
    WorldSeed = 0;
    UpdateWorldPath();
}

// A seed already in memory wins. Otherwise a missing file is created with a drawn seed, an
// unreadable one is left untouched, a valid one is used, and one with other content is replaced
// only after a copy has been kept.
void Engine::GetSeed() {
    if (WorldSeed != 0) return;
    const std::string path = WorldPath + "seed";
    if (!File::Exists(path)) {
        WorldSeed = DrawSeed();
        if (HasRegionFiles(WorldPath))
            Log::Warning("Kubrel: The world {} has saved chunks but no seed file. New seed: {}; new terrain may not "
                         "meet the saved chunks where they end.",
                         WorldPath, WorldSeed);
        WriteSeedFile(path);
        return;
    }
    std::string error;
    const auto bytes = File::ReadAll(path, &error);
    if (!bytes) {
        // Never replace what we cannot read: the world may still be whole.
        WorldSeed = DrawSeed();
        Log::Error("Kubrel: Cannot read the seed file {}: {}. Using seed {} for this session only.", path, error,
                   WorldSeed);
        return;
    }
    if (const auto seed = ParseSeed(*bytes)) {
        WorldSeed = *seed;
        return;
    }
    const std::string copy = File::FreeName(path, ".damaged-");
    std::string copyError;
    const bool kept = File::WriteAtomic(copy, *bytes, &copyError);
    WorldSeed = DrawSeed();
    // Saved chunks keep what they hold; only new ones come from the new seed.
    const char* terrain = HasRegionFiles(WorldPath)
                              ? " The world has saved chunks: new terrain may not meet them where they end."
                              : "";
    if (kept)
        Log::Error("Kubrel: The seed file {} does not hold a seed; a copy is kept as {}. New seed: {}.{}", path, copy,
                   WorldSeed, terrain);
    else
        Log::Error("Kubrel: The seed file {} does not hold a seed and no copy could be kept ({}). New seed: {}.{}",
                   path, copyError, WorldSeed, terrain);
    // Without a copy, writing would destroy the only record of the old content. The drawn seed
    // then lasts for this session, and the next one meets the same file again.
    if (kept) WriteSeedFile(path);
}

void Engine::SaveWorld() {
    // The routine runs on the current instance, so without one the request is dropped silently.
    if (EngineInstance) EngineInstance->StartRoutine(ChunkDataFiles::SaveAllChunks());
}

bool Engine::SaveWorldInstant() { return ChunkDataFiles::SaveAllChunksInstant(); }

// ---- block types ----

Voxel* Engine::GetVoxelType(BlockId voxelId) {
    // Not-loaded voxels count as the empty block. The swap comes before the range test, which
    // could otherwise log the marker as an invalid id.
    if (voxelId == kNotLoaded) voxelId = 0;
    GameObject* entry = voxelId < Blocks.size() ? Blocks.entries[voxelId].get() : nullptr;
    if (!entry) {
        LogBadIdOnce(voxelId, false);
        return nullptr;
    }
    Voxel* type = entry->GetComponent<Voxel>();
    if (!type) LogBadIdOnce(voxelId, true);
    return type;
}

// Unlike GetVoxelType, which gives null for a bad id, this falls back to entry 0. The result can
// still be null when the table is empty or entry 0 is missing.
GameObject* Engine::GetVoxelGameObject(BlockId voxelId) {
    if (voxelId == kNotLoaded) voxelId = 0;
    GameObject* fallback = Blocks.empty() ? nullptr : Blocks.entries[0].get();
    GameObject* entry = voxelId < Blocks.size() ? Blocks.entries[voxelId].get() : nullptr;
    if (!entry) {
        LogBadIdOnce(voxelId, false);
        return fallback;
    }
    if (!entry->GetComponent<Voxel>()) {
        LogBadIdOnce(voxelId, true);
        return fallback;
    }
    return entry;
}

glm::vec2 Engine::GetTextureOffset(BlockId voxel, Facing facing) {
    const Voxel* type = GetVoxelType(voxel);
    if (!type) return {0.f, 0.f};
    if (type->VTexture.empty()) {
        Log::Warning("Kubrel: Block {} has no defined textures! Using default texture.", voxel);
        return {0.f, 0.f};
    }
    // Without custom sides, the first texture serves every face.
    if (!type->VCustomSides) return type->VTexture[0];
    const size_t f = static_cast<size_t>(facing);
    // A list shorter than the facing's number repeats its last texture: facing 4 with three
    // textures uses the one at position 2.
    return f < type->VTexture.size() ? type->VTexture[f] : type->VTexture.back();
}

// ---- positions ----

Index Engine::PositionToChunkIndex(const glm::vec3& position) {
    // Guards the divisions below against a zero side length, which Awake reports but leaves in
    // place.
    if (ChunkSideLength < 1) return Index();
    // With side 16 and scale 1, 15.5 rounds to 16 and gives 1, while 14.5 rounds to 14 and gives
    // 0. Truncation makes -15 to 15 all give 0, and -16 gives -1.
    const int32_t s = ChunkSideLength;
    // Round half to even first, then divide truncating toward zero: spawning
    // centres its area on this value, so it must not change.
    return Index(RoundHalfEvenToInt(position.x / ChunkScale.x) / s, RoundHalfEvenToInt(position.y / ChunkScale.y) / s,
                 RoundHalfEvenToInt(position.z / ChunkScale.z) / s);
}

GameObject* Engine::PositionToChunk(const glm::vec3& position) {
    return ChunkManager::GetChunk(PositionToChunkIndex(position));
}

std::optional<VoxelInfo> Engine::PositionToVoxelInfo(const glm::vec3& position) {
    Chunk* chunk = ChunkManager::GetChunkComponent(PositionToChunkIndex(position));
    // No registered chunk at that index means no voxel to describe, so callers must test the
    // result before using it.
    if (!chunk) return std::nullopt;
    return VoxelInfo(chunk->PositionToVoxelIndex(position), chunk);
}

glm::vec3 Engine::VoxelInfoToPosition(const VoxelInfo& info) {
    // Without a chunk the result is the world origin, which is also a real position; test
    // info.chunk first where the difference matters.
    return info.chunk ? info.chunk->VoxelIndexToPosition(info.index) : glm::vec3(0.f);
}

}  // namespace dravik
