#include "world/chunk_data_files.h"

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/profiler.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "world/chunk.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/region_file.h"
#include "world/rle.h"

#include <algorithm>

namespace dravik {

DRAVIK_TYPE(ChunkDataFiles)

namespace {

int64_t Fold(int32_t c) { return c >= 0 ? int64_t{c} : -int64_t{c} - 1; }

int32_t FloorDiv10(int32_t c) {
    const int64_t v = c;
    return static_cast<int32_t>(v >= 0 ? v / 10 : -((-v + 9) / 10));
}

// A spread-out save in progress: the folder it writes to and the chunks it
// still has to pack. Kept outside the routine so a save whose routine was
// cut off can still be finished.
struct SpreadSave {
    std::string folder;
    std::vector<Ref<Chunk>> chunks;
    size_t next = 0;
};
std::optional<SpreadSave> spread;

bool savingOffNoted = false;  // this world has said that a save was asked for with saving off

// Runs with Engine::WorldPath pointing at another folder for a while.
class WorldPathScope {
public:
    explicit WorldPathScope(const std::string& folder) : saved(Engine::WorldPath) { Engine::WorldPath = folder; }
    ~WorldPathScope() { Engine::WorldPath = saved; }

private:
    std::string saved;
};

bool HasBadSlot(const RegionData& r, int slot) {
    return std::find(r.badSlots.begin(), r.badSlots.end(), slot) != r.badSlots.end();
}

}  // namespace

// ---- one chunk ----

bool ChunkDataFiles::LoadData() {
    Chunk* chunk = gameObject()->GetComponent<Chunk>();
    if (!chunk) return false;
    const Index& index = chunk->ChunkIndex;
    const std::u16string* data = nullptr;
    const RegionData* region = nullptr;
    int slot = 0;
    if (auto it = TempChunkData.find(index.ToString()); it != TempChunkData.end()) {
        data = &it->second;
    } else {
        region = GetRegionData(GetParentRegion(index));
        if (!region) return false;
        slot = GetChunkRegionIndex(index);
        data = &region->slots[static_cast<size_t>(slot)];
    }
    if (data->empty()) return false;
    const bool whole = DecompressData(*chunk, *data);
    chunk->VoxelsDone = true;
    if (region && (!whole || HasBadSlot(*region, slot)))
        Log::Error("Kubrel: Chunk {} was read from the damaged region file {}.", index.ToString(),
                   GetRegionPath(GetParentRegion(index)));
    return true;
}

void ChunkDataFiles::SaveData() {
    static const int section = Profiler::Section("world");
    ProfileScope scope(section);
    if (Chunk* chunk = gameObject()->GetComponent<Chunk>()) SaveChunkData(*chunk);
}

bool ChunkDataFiles::SaveChunkData(Chunk& chunk) {
    // A chunk still waiting for its blocks would save air over what is stored.
    if (!chunk.VoxelsDone) return false;
    std::u16string data;
    CompressData(chunk, data);
    WriteChunkData(chunk.ChunkIndex, std::move(data));
    return true;
}

std::u16string ChunkDataFiles::CompressData(const Chunk& chunk) {
    std::u16string out;
    CompressData(chunk, out);
    return out;
}

void ChunkDataFiles::CompressData(const Chunk& chunk, std::u16string& out) { RleEncode(chunk.VoxelData, out); }

bool ChunkDataFiles::DecompressData(Chunk& chunk, std::u16string_view data) {
    if (data.size() == 2 && data[1] == 0) chunk.Empty = true;
    const RleResult r = RleDecode(data, chunk.VoxelData);
    if (r.allAir) chunk.Empty = true;  // also an all-air chunk whose run was split
    if (r.status == RleStatus::Ok) return true;
    Log::Error("Kubrel: Corrupt chunk data for chunk: {}. Has the data been saved using a different chunk size?",
               chunk.ChunkIndex.ToString());
    return false;
}

// ---- pending table and regions ----

std::u16string ChunkDataFiles::GetChunkData(const Index& index) {
    if (auto it = TempChunkData.find(index.ToString()); it != TempChunkData.end()) return it->second;
    const RegionData* region = GetRegionData(GetParentRegion(index));
    return region ? region->slots[static_cast<size_t>(GetChunkRegionIndex(index))] : std::u16string();
}

void ChunkDataFiles::WriteChunkData(const Index& index, std::u16string data) {
    TempChunkData[index.ToString()] = std::move(data);
}

int ChunkDataFiles::GetChunkRegionIndex(const Index& index) {
    // 64 bits: folding INT_MIN gives 2^31 - 1, and 100 times that needs room.
    return static_cast<int>((Fold(index.x) + 10 * Fold(index.y) + 100 * Fold(index.z)) % kRegionSlots);
}

Index ChunkDataFiles::GetParentRegion(const Index& index) {
    return Index(FloorDiv10(index.x), FloorDiv10(index.y), FloorDiv10(index.z));
}

Index ChunkDataFiles::ChunkAtSlot(const Index& region, int slot) {
    // The regions at the ends of the int range are cut short; their missing
    // chunks are skipped.
    auto inRange = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    const int64_t bx = int64_t{region.x} * 10, by = int64_t{region.y} * 10, bz = int64_t{region.z} * 10;
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                if (!inRange(bx + x) || !inRange(by + y) || !inRange(bz + z)) continue;
                const Index c(static_cast<int32_t>(bx + x), static_cast<int32_t>(by + y), static_cast<int32_t>(bz + z));
                if (GetChunkRegionIndex(c) == slot) return c;
            }
    return Index(static_cast<int32_t>(std::clamp<int64_t>(bx, INT32_MIN, INT32_MAX)),
                 static_cast<int32_t>(std::clamp<int64_t>(by, INT32_MIN, INT32_MAX)),
                 static_cast<int32_t>(std::clamp<int64_t>(bz, INT32_MIN, INT32_MAX)));
}

std::string ChunkDataFiles::GetRegionPath(const Index& regionIndex) {
    return Engine::WorldPath + regionIndex.ToString() + ",.region";
}

RegionData* ChunkDataFiles::LoadRegion(const Index& regionIndex) {
    const std::string key = regionIndex.ToString();
    if (auto it = LoadedRegions.find(key); it != LoadedRegions.end()) return &it->second;
    const std::string path = GetRegionPath(regionIndex);
    if (!File::Exists(path)) return nullptr;
    RegionData& region = LoadedRegions[key];
    std::string error;
    const auto bytes = File::ReadAll(path, &error);
    if (!bytes) {
        region.unreadable = true;
        Log::Error("Kubrel: Cannot read region file {}: {}. Its chunks generate for now; the file is kept as it is.",
                   path, error);
        return &region;
    }
    RegionDecode decoded = DecodeRegion(*bytes);
    region.damaged = decoded.Damaged();
    region.slots = std::move(decoded.records);
    region.badSlots = std::move(decoded.badSlots);
    if (decoded.hadBom) Log::Warning("Kubrel: Region file {} starts with a byte-order mark; it is skipped.", path);
    if (decoded.recordsFound != kRegionSlots)
        Log::Error("Kubrel: Region file {} holds {} chunk records instead of {}; the first {} are used and missing "
                   "ones generate.",
                   path, decoded.recordsFound, kRegionSlots, kRegionSlots);
    for (int slot : region.badSlots)
        Log::Error("Kubrel: Region file {}: the record of chunk {} is not valid UTF-8; only the part before the bad "
                   "byte is used.",
                   path, ChunkAtSlot(regionIndex, slot).ToString());
    return &region;
}

RegionData* ChunkDataFiles::GetRegionData(const Index& regionIndex) {
    RegionData* region = LoadRegion(regionIndex);
    return region && !region->unreadable ? region : nullptr;
}

bool ChunkDataFiles::LoadRegionData(const Index& regionIndex) { return GetRegionData(regionIndex) != nullptr; }

bool ChunkDataFiles::CreateRegionFile(const Index& regionIndex) {
    const std::string path = GetRegionPath(regionIndex);
    std::string error;
    if (!File::CreateDirectories(Engine::WorldPath, &error) || !File::WriteAtomic(path, EmptyRegionBytes(), &error)) {
        Log::Error("Kubrel: Cannot create region file {}: {}", path, error);
        return false;
    }
    return true;
}

bool ChunkDataFiles::WriteRegionFile(const std::string& regionIndex) {
    auto it = LoadedRegions.find(regionIndex);
    const auto index = Index::FromString(regionIndex);
    if (it == LoadedRegions.end() || !index || it->second.unreadable) return false;
    RegionData& region = it->second;
    const std::string path = GetRegionPath(*index);
    std::string error;
    if (region.damaged && File::Exists(path)) {
        // What the damaged file still holds may matter to someone: keep it.
        const std::string copy = File::FreeName(path, ".damaged-");
        const auto bytes = File::ReadAll(path, &error);
        if (!bytes || !File::WriteAtomic(copy, *bytes, &error)) {
            Log::Error("Kubrel: Cannot keep a copy of the damaged region file {} as {}: {}. The file is not replaced.",
                       path, copy, error);
            return false;
        }
        Log::Warning("Kubrel: Kept a copy of the damaged region file {} as {} before replacing it.", path, copy);
    }
    region.damaged = false;
    if (!File::WriteAtomic(path, EncodeRegion(region.slots), &error)) {
        Log::Error("Kubrel: Cannot write region file {}: {}", path, error);
        return false;
    }
    return true;
}

bool ChunkDataFiles::WriteLoadedChunks() {
    bool ok = true;
    for (auto it = TempChunkData.begin(); it != TempChunkData.end();) {
        const auto index = Index::FromString(it->first);
        if (!index) {
            it = TempChunkData.erase(it);
            continue;
        }
        const Index regionIndex = GetParentRegion(*index);
        RegionData* region = LoadRegion(regionIndex);
        if (!region && CreateRegionFile(regionIndex)) region = LoadRegion(regionIndex);
        if (!region || region->unreadable) {
            ok = false;  // already logged; the chunk stays pending
            ++it;
            continue;
        }
        if (!IsStorableRecord(it->second)) {
            // U+FFFF or a lone surrogate would shift every later slot of the file.
            Log::Error("Kubrel: Chunk {} holds a block id no region file can store; its slot in {} is kept as it was.",
                       it->first, GetRegionPath(regionIndex));
        } else {
            region->slots[static_cast<size_t>(GetChunkRegionIndex(*index))] = std::move(it->second);
        }
        it = TempChunkData.erase(it);
    }
    for (auto it = LoadedRegions.begin(); it != LoadedRegions.end();) {
        // Unreadable files are read again next time; a region that failed to
        // write stays cached, so its chunks are neither lost nor read stale.
        if (it->second.unreadable || WriteRegionFile(it->first)) {
            it = LoadedRegions.erase(it);
        } else {
            ok = false;
            ++it;
        }
    }
    return ok;
}

// ---- world saves ----

bool ChunkDataFiles::SaveAllChunksInstant() {
    if (!Engine::SaveVoxelData) {
        NoteSavingOff();
        return false;
    }
    for (const auto& [index, chunk] : ChunkManager::Chunks) SaveChunkData(*chunk);
    if (!WriteLoadedChunks()) {
        Log::Error("Kubrel: World save failed; the chunks that could not be written stay pending. (Instant)");
        return false;
    }
    Log::Info("Kubrel: World saved successfully. (Instant)");
    return true;
}

Routine ChunkDataFiles::SaveAllChunks() {
    if (!Engine::SaveVoxelData) {
        NoteSavingOff();
        co_return;
    }
    while (SavingChunks) co_await EndOfFrame{};
    FinishSpreadSave();  // one whose routine was stopped without its owner going
    SavingChunks = true;
    // However the routine ends, the flag must not outlive it, or chunk removal waits forever.
    struct FlagGuard {
        ~FlagGuard() { SavingChunks = false; }
    } guard;
    spread.emplace();
    spread->folder = Engine::WorldPath;
    for (const auto& [index, chunk] : ChunkManager::Chunks) spread->chunks.emplace_back(chunk);
    int counter = 0;
    while (spread && spread->next < spread->chunks.size()) {
        if (Chunk* c = spread->chunks[spread->next++].get()) SaveChunkData(*c);
        if (counter++ >= Engine::MaxChunkSaves) {
            co_await EndOfFrame{};
            counter = 0;
        }
    }
    if (spread) FinishSpreadSave();
}

void ChunkDataFiles::FinishSpreadSave() {
    if (!spread) return;
    SpreadSave save = std::move(*spread);
    spread.reset();
    for (size_t i = save.next; i < save.chunks.size(); ++i)
        if (Chunk* c = save.chunks[i].get()) SaveChunkData(*c);
    bool ok;
    {
        WorldPathScope scope(save.folder);
        ok = WriteLoadedChunks();
    }
    SavingChunks = false;
    if (ok)
        Log::Info("Kubrel: World saved successfully.");
    else
        Log::Error("Kubrel: World save failed; the chunks that could not be written stay pending.");
}

void ChunkDataFiles::NoteSavingOff() {
    if (savingOffNoted) return;
    savingOffNoted = true;
    // A client of a shared world has no world of its own to save: the host
    // keeps it. Only a world that could save, and has saving off, has
    // something to enable.
    if (Network::isClient()) Log::Info("Kubrel: This world is the host's; the host saves it, not this client.");
    else Log::Warning("Kubrel: Saving is disabled. You can enable it in the Engine Settings.");
}

void ChunkDataFiles::ResetCaches() {
    savingOffNoted = false;
    TempChunkData.clear();
    LoadedRegions.clear();
    spread.reset();
    SavingChunks = false;
}

}  // namespace dravik
