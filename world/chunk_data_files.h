// world/chunk_data_files.h
//
// Chunk storage between visits. A saved chunk's data string waits in
// TempChunkData until a world save moves it into its region (ten by ten by
// ten chunks) and writes the region files of the world folder. A region file
// is read once and kept until the next save; pending data wins over files.
// Every record read is one a client takes whole: a damaged one is repaired
// (known blocks kept, the rest air) after the file is copied aside.
#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "world/index.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravik {

class Chunk;

struct RegionData {
    std::vector<std::u16string> slots;  // 1000 chunk data strings; "" never saved
    bool unreadable = false;            // exists but cannot be read: never replaced
    bool keepFile = false;              // damaged and no copy of it could be kept: never replaced
};

class ChunkDataFiles : public Component {
    DRAVIK_COMPONENT(ChunkDataFiles, Component)
public:
    static inline bool SavingChunks = false;
    static inline std::unordered_map<std::string, std::u16string> TempChunkData;  // by chunk index text
    static inline std::unordered_map<std::string, RegionData> LoadedRegions;     // by region index text

    // Fills the chunk on this object from storage; true when data was found.
    bool LoadData();
    // Packs the chunk on this object into TempChunkData.
    void SaveData();

    static std::u16string CompressData(const Chunk& chunk);
    static void CompressData(const Chunk& chunk, std::u16string& out);  // reuses out's capacity
    // False (and the corrupt-data error) when the string does not fit the chunk.
    static bool DecompressData(Chunk& chunk, std::u16string_view data);

    static std::u16string GetChunkData(const Index& index);
    static void WriteChunkData(const Index& index, std::u16string data);
    static int GetChunkRegionIndex(const Index& index);  // slot 0-999
    static Index GetParentRegion(const Index& index);
    // The chunk of a region at a slot (the inverse of the two above).
    static Index ChunkAtSlot(const Index& region, int slot);
    static RegionData* GetRegionData(const Index& regionIndex);
    static bool LoadRegionData(const Index& regionIndex);
    static std::string GetRegionPath(const Index& regionIndex);
    static bool CreateRegionFile(const Index& regionIndex);

    static Routine SaveAllChunks();
    static bool SaveAllChunksInstant();
    // False when a file could not be written; what it held stays pending.
    static bool WriteLoadedChunks();
    static bool WriteRegionFile(const std::string& regionIndex);

    // A save asked for while saving is off: said once per world, as a
    // warning where saving could be enabled, in a client's own words there.
    static void NoteSavingOff();
    // Start-up: empty caches, no save running.
    static void ResetCaches();
    // Completes a spread-out save whose routine was cut off, into the folder
    // it started with. Does nothing when none is running.
    static void FinishSpreadSave();
    // World start: the temporary files of saves that did not finish in the
    // world folder are finished (a whole file cut off before its rename,
    // newer than what it was to replace) or removed.
    static void FinishInterruptedSaves();

private:
    static RegionData* LoadRegion(const Index& regionIndex);
    static void ReportDamage(RegionData& region, const std::string& path, const std::string& bytes,
                             const std::string& problems);
    static bool SaveChunkData(Chunk& chunk);
};

}  // namespace dravik
