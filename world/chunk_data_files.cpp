#include "world/chunk_data_files.h"

#include "engine/core/file.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/core/profiler.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "world/chunk.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/region_file.h"
#include "world/rle.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>

namespace dravik {

DRAVIK_TYPE(ChunkDataFiles)

namespace {

// Maps negative coordinates onto 0 and up: -1 gives 0, -2 gives 1, -10 gives 9. The ten
// coordinates of a negative region thus yield ten different last digits.
int64_t Fold(int32_t c) { return c >= 0 ? int64_t{c} : -int64_t{c} - 1; }

// Rounds down where plain division rounds towards zero: -1 and -10 give -1, -11 gives -2. With
// plain division -9 to 9 would all land in region 0, where -1 and 0 fold to the same slot. The
// 64-bit copy lets INT_MIN be negated.
int32_t FloorDiv10(int32_t c) {
    const int64_t v = c;
    return static_cast<int32_t>(v >= 0 ? v / 10 : -((-v + 9) / 10));
}

// A spread-out save in progress: the folder it writes to and the chunks it
// still has to pack. Kept outside the routine so a save whose routine was
// cut off can still be finished.
struct SpreadSave {
    // Fixed when the save starts, so a later change of Engine::WorldPath does not send the files
    // elsewhere.
    std::string folder;
    // References rather than plain pointers, because a chunk can be destroyed between frames; it
    // then reads as null and is skipped.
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

// Ids a stored chunk may hold: those of the block table; with no table (the
// world tool) nothing can be judged, so only 65535 is refused.
size_t KnownIds() { return Engine::Blocks.empty() ? size_t{kNotLoaded} : Engine::Blocks.size(); }

// Makes every record of a region one a client takes whole, repairing those
// that are not; adds what was wrong to `problems`. A record that was not
// valid UTF-8 (cut at its bad byte) is named even when what is left is sound.
void RepairRecords(const Index& regionIndex, std::vector<std::u16string>& slots, const std::vector<int>& badUtf8,
                   std::string& problems) {
    const int side = Engine::ChunkSideLength;
    if (side < 1) return;
    const int64_t volume = int64_t{side} * side * side;
    std::vector<BlockId> blocks;
    int named = 0, unnamed = 0;
    for (int slot = 0; slot < kRegionSlots; ++slot) {
        std::u16string& record = slots[static_cast<size_t>(slot)];
        const bool utf8 = std::find(badUtf8.begin(), badUtf8.end(), slot) != badUtf8.end();
        const char* why = record.empty() ? nullptr : RleCheck(record, volume, KnownIds());
        if (!why && !utf8) continue;
        if (why) {
            blocks.resize(static_cast<size_t>(volume));
            RleRepair(record, blocks, KnownIds());
            RleEncode(blocks, record);
        }
        if (named++ >= 8) {
            ++unnamed;
            continue;
        }
        problems += Format("{}chunk {}: {}", problems.empty() ? "" : "; ", ChunkDataFiles::ChunkAtSlot(regionIndex, slot).ToString(),
                           utf8 ? (why ? Format("not valid UTF-8, then {}", why) : std::string("not valid UTF-8"))
                                : std::string(why));
    }
    if (unnamed) problems += Format("; {} more chunks", unnamed);
}

}  // namespace

// ---- one chunk ----

bool ChunkDataFiles::LoadData() {
    Chunk* chunk = gameObject()->GetComponent<Chunk>();
    if (!chunk) return false;
    const Index& index = chunk->ChunkIndex;
    const std::u16string* data = nullptr;
    if (auto it = TempChunkData.find(index.ToString()); it != TempChunkData.end()) {
        data = &it->second;
    } else {
        const RegionData* region = GetRegionData(GetParentRegion(index));
        if (!region) return false;
        data = &region->slots[static_cast<size_t>(GetChunkRegionIndex(index))];
    }
    if (data->empty()) return false;
    DecompressData(*chunk, *data);
    chunk->VoxelsDone = true;
    return true;
}

void ChunkDataFiles::SaveData() {
    static const int section = Profiler::Section("world");
    ProfileScope scope(section);
    if (Chunk* chunk = gameObject()->GetComponent<Chunk>()) SaveChunkData(*chunk);
}

// Packs the chunk into the pending table only; nothing reaches the disk before WriteLoadedChunks
// runs. False means there was nothing to pack yet, which the world saves do not treat as a
// failure.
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
    // A run length has 16 bits, so a chunk of side 41, with 68921 blocks, needs more than one run
    // even when it is all air.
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
    // A second save of the same chunk replaces its earlier record, so at most one per chunk is
    // pending.
    TempChunkData[index.ToString()] = std::move(data);
}

int ChunkDataFiles::GetChunkRegionIndex(const Index& index) {
    // 64 bits: folding INT_MIN gives 2^31 - 1, and 100 times that needs room.
    return static_cast<int>((Fold(index.x) + 10 * Fold(index.y) + 100 * Fold(index.z)) % kRegionSlots);
}

Index ChunkDataFiles::GetParentRegion(const Index& index) {
    // Chunk -1,10,25 belongs to region -1,1,2.
    return Index(FloorDiv10(index.x), FloorDiv10(index.y), FloorDiv10(index.z));
}

// Finds the chunk for a slot by trying the region's chunks in turn, which keeps it in step with
// GetChunkRegionIndex without a second formula. It serves the log messages about bad records.
Index ChunkDataFiles::ChunkAtSlot(const Index& region, int slot) {
    // The regions at the ends of the int range are cut short; their missing
    // chunks are skipped.
    auto inRange = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    // The lowest region, -214748365, would start at -2147483650, two below INT_MIN, so the
    // products need 64 bits.
    const int64_t bx = int64_t{region.x} * 10, by = int64_t{region.y} * 10, bz = int64_t{region.z} * 10;
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                if (!inRange(bx + x) || !inRange(by + y) || !inRange(bz + z)) continue;
                const Index c(static_cast<int32_t>(bx + x), static_cast<int32_t>(by + y), static_cast<int32_t>(bz + z));
                if (GetChunkRegionIndex(c) == slot) return c;
            }
    // Reached when the slot belongs to none of the chunks in range; the region's first corner,
    // clamped, stands in for it.
    return Index(static_cast<int32_t>(std::clamp<int64_t>(bx, INT32_MIN, INT32_MAX)),
                 static_cast<int32_t>(std::clamp<int64_t>(by, INT32_MIN, INT32_MAX)),
                 static_cast<int32_t>(std::clamp<int64_t>(bz, INT32_MIN, INT32_MAX)));
}

std::string ChunkDataFiles::GetRegionPath(const Index& regionIndex) {
    // The name is appended directly, so Engine::WorldPath has to end with its own separator.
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
    region.slots = std::move(decoded.records);
    std::string problems;
    if (decoded.hadBom) problems = "starts with a byte-order mark";
    if (decoded.recordsFound != kRegionSlots)
        problems += Format("{}holds {} chunk records instead of {} (the first {} are used, missing ones generate)",
                           problems.empty() ? "" : "; ", decoded.recordsFound, kRegionSlots, kRegionSlots);
    RepairRecords(regionIndex, region.slots, decoded.badSlots, problems);
    if (!problems.empty()) ReportDamage(region, path, *bytes, problems);
    return &region;
}

void ChunkDataFiles::ReportDamage(RegionData& region, const std::string& path, const std::string& bytes,
                                  const std::string& problems) {
    // A save rewrites the whole file from what was read: what the damaged
    // file still holds is kept first, or the file is never replaced.
    const std::string copy = File::FreeName(path, ".damaged-");
    std::string error;
    if (File::WriteAtomic(copy, bytes, &error)) {
        Log::Error("Kubrel: Region file {} is damaged: {}. A copy is kept as {}; the chunks named keep their known "
                   "blocks and the rest of them is air.",
                   path, problems, copy);
        return;
    }
    region.keepFile = true;
    Log::Error("Kubrel: Region file {} is damaged: {}. No copy could be kept as {} ({}), so the file is not replaced; "
               "the chunks named keep their known blocks and the rest of them is air.",
               path, problems, copy, error);
}

// For readers, an unreadable file counts the same as a missing one. WriteLoadedChunks calls
// LoadRegion instead, because it must tell the two apart.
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
    const RegionData& region = it->second;
    const std::string path = GetRegionPath(*index);
    std::string error;
    if (region.keepFile) {
        Log::Error("Kubrel: Region file {} is damaged and has no copy; it is not replaced.", path);
        return false;
    }
    if (!File::WriteAtomic(path, EncodeRegion(region.slots), &error)) {
        Log::Error("Kubrel: Cannot write region file {}: {}", path, error);
        return false;
    }
    return true;
}

// Works in two passes, first moving pending records into their regions and then writing the files,
// so a region is written once however many of its chunks changed. Regions that were loaded only
// for reading are written and dropped as well.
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
        // Creates a file only where none exists. An unreadable region comes back non-null from
        // LoadRegion, so an empty file never replaces it here.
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

// Packs the chunks that are left without waiting and writes the files. It is the normal end of the
// routine and also completes a save whose routine was stopped.
void ChunkDataFiles::FinishSpreadSave() {
    if (!spread) return;
    SpreadSave save = std::move(*spread);
    // Emptied before the work starts, so a second call returns at once and a routine that resumes
    // later finds nothing to do.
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

namespace {

// A temporary file that holds the whole of what its save meant to write:
// sound and newer than the file it was to replace.
bool IsFinishedSave(const std::string& temp, const std::string& target, std::string_view targetName) {
    const auto bytes = File::ReadAll(temp);
    if (!bytes) return false;
    if (targetName == "seed") {
        if (!Engine::ParseSeed(*bytes)) return false;
    } else if (targetName.ends_with(",.region")) {
        const RegionDecode d = DecodeRegion(*bytes);
        const int64_t side = Engine::ChunkSideLength;
        if (d.Damaged() || side < 1) return false;
        for (const auto& record : d.records)
            if (!record.empty() && RleCheck(record, side * side * side, KnownIds())) return false;
    } else {
        return false;  // a copy of a damaged file: its save was only a copy
    }
    std::error_code e1, e2;
    const auto written = std::filesystem::last_write_time(temp, e1);
    const auto replaced = std::filesystem::last_write_time(target, e2);
    return !e1 && (e2 || written > replaced);
}

// The temporary file of a save that may still be running: its writer (the
// pid in its name) lives. Another program on the same worlds folder, a
// joining game beside a host for one, must not take it away mid-save.
bool WriterLives(std::string_view pidText) {
    int pid = 0;
    const auto [end, ec] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    if (ec != std::errc() || end != pidText.data() + pidText.size() || pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

void ChunkDataFiles::FinishInterruptedSaves() {
    const std::string& folder = Engine::WorldPath;
    for (const std::string& name : File::List(folder)) {
        const size_t at = name.rfind(".tmp-");
        if (at == std::string::npos || WriterLives(std::string_view(name).substr(at + 5))) continue;
        const std::string temp = folder + name, targetName = name.substr(0, at), target = folder + targetName;
        std::string error;
        if (IsFinishedSave(temp, target, targetName)) {
            // Cut between its write and its rename: the save itself had finished.
            if (File::Rename(temp, target, &error))
                Log::Warning("Kubrel: Finished an interrupted save: {} replaces {}.", temp, target);
            else
                Log::Error("Kubrel: Cannot finish the interrupted save {}: {}", temp, error);
        } else if (File::Remove(temp, &error)) {
            Log::Info("Kubrel: Removed {}, left by a save that did not finish.", temp);
        } else {
            Log::Error("Kubrel: Cannot remove {}, left by a save that did not finish: {}", temp, error);
        }
    }
}

void ChunkDataFiles::ResetCaches() {
    savingOffNoted = false;
    TempChunkData.clear();
    LoadedRegions.clear();
    spread.reset();
    SavingChunks = false;
}

}  // namespace dravik
