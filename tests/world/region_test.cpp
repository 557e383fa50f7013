// Run-length chunk strings, region layout, region files and world saves,
// including damaged, unreadable and unwritable files.
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "tests/world/world_fixture.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/region_file.h"
#include "world/rle.h"

#include <glm/gtc/quaternion.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>

namespace dravik::testing {
namespace {

// Checks how chunks become run-length strings, strings become region files of 1000 slots, and
// files become chunks again. PatternChunk builds a chunk by hand, a save writes it through the
// pending data and the region cache to disk, and Reload replaces the object with a new one filled
// from storage, so what comes back is compared with what went in. The pending data, the cached
// regions, the chunk registry and the world path are class-wide state: tests that must see the
// disk drop the caches first, and loops over cases give each case its own folder.
class RegionTest : public WorldTest {
protected:
    // A chunk with a recognisable pattern: air above a wavy ground.
    Chunk* PatternChunk(const Index& at, BlockId ground) {
        // Column x, z holds (x + z) % side ground blocks from y 0 up. At side 16 the column 15, 0
        // is 15 high and the column 15, 1 is empty again, so the runs differ in length and the
        // layer y 15 stays air throughout.
        Chunk* c = MakeChunk(at);
        const int s = c->SideLength;
        for (int z = 0; z < s; ++z)
            for (int x = 0; x < s; ++x)
                for (int y = 0; y < (x + z) % s; ++y) c->SetVoxelSimple(x, y, z, ground);
        // Set by hand, since neither a generator nor a load filled this chunk.
        c->VoxelsDone = true;
        return c;
    }
    // A new chunk object at the index, filled from storage.
    Chunk* Reload(const Index& at, bool* found = nullptr) {
        // The old object has to go at once, because a live chunk's index is not taken over by a
        // new one. Pointers to the old chunk are dead after this call, so callers take its data
        // beforehand.
        if (GameObject* old = ChunkManager::GetChunk(at)) Scene::DestroyImmediate(old);
        Chunk* c = MakeChunk(at);
        const bool ok = c->gameObject()->GetComponent<ChunkDataFiles>()->LoadData();
        if (found) *found = ok;
        return c;
    }
    std::string RegionPath(const Index& region) { return ChunkDataFiles::GetRegionPath(region); }
};

using Units = std::u16string;

TEST_F(RegionTest, RunLengthCases) {
    // Set before MakeChunk, as the chunk takes its size when it is made: side 2 gives the 8 voxels
    // listed below. They encode as count, then id: two of 1, five of 0, one of 2.
    Engine::ChunkSideLength = 2;
    Chunk* small = MakeChunk({0, 0, 0});
    const BlockId blocks[] = {1, 1, 0, 0, 0, 0, 0, 2};
    std::copy(std::begin(blocks), std::end(blocks), small->VoxelData.begin());
    EXPECT_EQ(ChunkDataFiles::CompressData(*small), (Units{2, 1, 5, 0, 1, 2}));

    Engine::ChunkSideLength = 16;
    Chunk* air = MakeChunk({1, 0, 0});
    const Units airData = ChunkDataFiles::CompressData(*air);
    EXPECT_EQ(airData, (Units{4096, 0}));
    Chunk* target = MakeChunk({2, 0, 0});
    // A leftover block that the all-air string must overwrite. A decoder that skipped runs of air
    // would leave the 3 here.
    target->VoxelData[7] = 3;
    EXPECT_TRUE(ChunkDataFiles::DecompressData(*target, airData));
    EXPECT_TRUE(target->Empty);
    EXPECT_EQ(target->VoxelData[7], 0);

    // A 16-sided string into an 8-sided chunk: the first run fits, the next reaches past.
    Chunk* big = MakeChunk({3, 0, 0});
    // Fills voxels 500 to 600, so the string is 500 air, 101 of block 5, then 3495 air. An 8-sided
    // chunk holds 512: the first run fits, the second would end at 601.
    std::fill(big->VoxelData.begin() + 500, big->VoxelData.begin() + 601, 5);
    const Units bigData = ChunkDataFiles::CompressData(*big);
    Engine::ChunkSideLength = 8;
    Chunk* eight = MakeChunk({-4, 2, 9});
    std::fill(eight->VoxelData.begin(), eight->VoxelData.end(), 9);
    LogCapture log;
    EXPECT_FALSE(ChunkDataFiles::DecompressData(*eight, bigData));
    EXPECT_TRUE(log.Contains("Kubrel: Corrupt chunk data for chunk: -4,2,9. Has the data been saved using a different "
                             "chunk size?"));
    EXPECT_EQ(eight->VoxelData[499], 0);  // stored before the failure
    EXPECT_EQ(eight->VoxelData[500], 9);  // the rest keeps its value
    EXPECT_FALSE(eight->Empty);

    struct Bad {
        const char* name;
        Units data;
        int filled;
    };
    // Each case decodes into 512 blocks preset to 7. A run that does not fit is dropped whole, not
    // clipped: 500 + 100 passes 512, so filled stays at 500. Since no case fills more than 500,
    // the last block keeps its 7.
    const Bad bad[] = {
        {"truncated pair", {10, 1, 5}, 10},
        {"short of full", {10, 1}, 10},
        {"run past the end", {500, 1, 100, 2}, 500},
        {"id 65535", {4, 65535}, 0},
        {"empty", {}, 0},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        std::vector<BlockId> out(512, 7);
        const RleResult r = RleDecode(b.data, out);
        EXPECT_NE(r.status, RleStatus::Ok);
        EXPECT_EQ(r.filled, b.filled);
        EXPECT_EQ(out[511], 7);  // the rest keeps its values
    }
    std::vector<BlockId> out(512);
    // The 512 blocks of 3 complete the output, so the pair 9, 9 is left over. The decoder still
    // answers Ok and tells of it through extraPairs; reading a region file is stricter and reports
    // both a zero count and leftover pairs as damage.
    const RleResult extra = RleDecode(Units{0, 4, 512, 3, 9, 9}, out);  // a zero count stores nothing
    EXPECT_EQ(extra.status, RleStatus::Ok);
    EXPECT_TRUE(extra.extraPairs);
    EXPECT_EQ(out[0], 3);
}

TEST_F(RegionTest, RoundTripsForEverySideAndNoCountASaveFileCannotHold) {
    Random::InitState(5);
    // The sides lie around the longest run. 38 cubed is 54872 and fits one pair; 39 cubed is 59319
    // and splits into 55295 + 4024; 41 cubed is 68921, more than a 16-bit count could hold at all.
    for (int side : {2, 16, 38, 39, 40, 41}) {
        SCOPED_TRACE(side);
        const size_t n = static_cast<size_t>(side) * side * side;
        // The target starts as 1, so an air block the decoder failed to write would show up in the
        // comparison.
        std::vector<BlockId> blocks(n, 0), back(n, 1);
        Units data;
        // All air first: one pair up to 55295 blocks, split above.
        RleEncode(blocks, data);
        for (size_t i = 0; i < data.size(); i += 2) EXPECT_LE(data[i], kMaxRun);
        EXPECT_TRUE(IsStorableRecord(data));
        EXPECT_EQ(data.size(), n <= static_cast<size_t>(kMaxRun) ? 2u : 4u);
        RleResult r = RleDecode(data, back);
        EXPECT_EQ(r.status, RleStatus::Ok);
        EXPECT_TRUE(r.allAir);
        EXPECT_EQ(back, blocks);
        // Then long runs broken by random blocks.
        for (size_t i = 0; i < n; ++i) blocks[i] = Random::Range(0, 100) < 2 ? static_cast<BlockId>(Random::Range(1, 200)) : 3;
        // The same string is used again, so the encoder must replace what it held. Had it
        // appended, the air runs of the first pass would fill the chunk and the new runs would be
        // left over.
        RleEncode(blocks, data);
        EXPECT_TRUE(IsStorableRecord(data));
        r = RleDecode(data, back);
        EXPECT_EQ(r.status, RleStatus::Ok);
        EXPECT_FALSE(r.extraPairs);
        EXPECT_EQ(back, blocks);
    }
}

TEST_F(RegionTest, RegionsAndSlots) {
    struct Case {
        Index chunk;
        Index region;
        int slot;
    };
    // The expected slots follow one rule: a negative coordinate c counts as -c - 1, then the slot
    // is (x + 10y + 100z) % 1000. For -1, 0, -10 that is 0 + 0 + 900. For 19, 9, 9 it is 1009, so
    // 9, while 10, 0, 0 gets 10: the slot is not simply the position inside the region. Saved
    // files depend on this numbering, so changing it would make old worlds load chunks in the
    // wrong places.
    const Case cases[] = {
        {{5, 2, 3}, {0, 0, 0}, 325},
        {{-1, 0, -10}, {-1, 0, -1}, 900},
        {{10, 0, 0}, {1, 0, 0}, 10},
        {{19, 9, 9}, {1, 0, 0}, 9},
        {{-11, -1, 0}, {-2, -1, 0}, 10},
        // 111 * (2^31 - 1) needs 64 bits; the slot still lands in 0-999.
        {{INT32_MIN, INT32_MIN, INT32_MIN}, {-214748365, -214748365, -214748365}, 817},
        {{INT32_MAX, INT32_MAX, INT32_MAX}, {214748364, 214748364, 214748364}, 817},
        {{INT32_MIN, 0, INT32_MAX}, {-214748365, 0, 214748364}, 347},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk.ToString());
        EXPECT_EQ(ChunkDataFiles::GetParentRegion(c.chunk), c.region);
        EXPECT_EQ(ChunkDataFiles::GetChunkRegionIndex(c.chunk), c.slot);
        // The way back from region and slot must give the same chunk, also at both ends of the int
        // range.
        EXPECT_EQ(ChunkDataFiles::ChunkAtSlot(c.region, c.slot), c.chunk);
    }
    for (const Index region : {Index(0, 0, 0), Index(-1, 3, -7), Index(12, -1, 0)}) {
        SCOPED_TRACE(region.ToString());
        // 1000 chunks that give 1000 different slots between 0 and 999 use each slot once, so no
        // two chunks of a region overwrite each other. The negative regions matter here, as their
        // coordinates are folded.
        std::set<int> slots;
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 10; ++y)
                for (int z = 0; z < 10; ++z) {
                    const Index c(region.x * 10 + x, region.y * 10 + y, region.z * 10 + z);
                    ASSERT_EQ(ChunkDataFiles::GetParentRegion(c), region);
                    slots.insert(ChunkDataFiles::GetChunkRegionIndex(c));
                }
        EXPECT_EQ(slots.size(), 1000u);
        EXPECT_EQ(*slots.begin(), 0);
        EXPECT_EQ(*slots.rbegin(), 999);
    }
    UseWorld("7");
    EXPECT_EQ(ChunkDataFiles::GetRegionPath({0, -1, 2}), Engine::WorldPath + "0,-1,2,.region");
}

TEST_F(RegionTest, NewWorldSaveAndReload) {
    const std::string world = UseWorld("fresh");
    // 1,0,2 and 9,9,9 share region 0,0,0, while -1,0,-10 falls into -1,0,-1. Three chunks
    // therefore make two files, and the first file has two used slots.
    PatternChunk({1, 0, 2}, 1);
    PatternChunk({-1, 0, -10}, 3);
    PatternChunk({9, 9, 9}, 2);
    const Units first = ChunkDataFiles::CompressData(*ChunkManager::GetChunkComponent(1, 0, 2));
    LogCapture log;
    ASSERT_TRUE(Engine::SaveWorldInstant());
    EXPECT_TRUE(log.Contains("Kubrel: World saved successfully. (Instant)"));
    EXPECT_EQ(File::List(world), (std::vector<std::string>{"-1,0,-1,.region", "0,0,0,.region"}));
    const RegionDecode d = DecodeRegion(*File::ReadAll(world + "0,0,0,.region"));
    EXPECT_FALSE(d.Damaged());
    int used = 0;
    for (const auto& r : d.records) used += !r.empty();
    EXPECT_EQ(used, 2);
    // Slot 201 is 1 + 10 * 0 + 100 * 2 for chunk 1,0,2.
    EXPECT_EQ(d.records[201], first);
    // A successful save leaves neither pending data nor cached regions behind, so the loads below
    // have to read the files.
    EXPECT_TRUE(ChunkDataFiles::TempChunkData.empty());
    EXPECT_TRUE(ChunkDataFiles::LoadedRegions.empty());

    bool found = false;
    Chunk* back = Reload({1, 0, 2}, &found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(back->VoxelsDone);
    EXPECT_EQ(ChunkDataFiles::CompressData(*back), first);
    Reload({2, 0, 2}, &found);
    EXPECT_FALSE(found);  // an empty slot: the chunk generates
    Reload({50, 0, 0}, &found);
    EXPECT_FALSE(found);  // no region file at all
    EXPECT_EQ(File::List(world).size(), 2u);  // loading writes nothing

    // A new region file is exactly 999 separators.
    EXPECT_TRUE(ChunkDataFiles::CreateRegionFile({4, 4, 4}));
    EXPECT_EQ(File::ReadAll(world + "4,4,4,.region"), EmptyRegionBytes());
    // 1000 slots need 999 separators between them, each three bytes long.
    EXPECT_EQ(EmptyRegionBytes().size(), 999u * 3);
}

TEST_F(RegionTest, PendingDataWinsOverTheFile) {
    UseWorld("pending");
    Chunk* c = PatternChunk({3, 1, 4}, 1);
    ASSERT_TRUE(Engine::SaveWorldInstant());
    // The pattern leaves y 15 as air, so the file on disk holds 0 here. Reading back 13 shows that
    // the pending data was used.
    c->SetVoxelSimple(0, 15, 0, 13);
    c->gameObject()->GetComponent<ChunkDataFiles>()->SaveData();  // removed: pending, not on disk
    const Units pending = ChunkDataFiles::CompressData(*c);
    Chunk* back = Reload({3, 1, 4});
    EXPECT_EQ(back->GetVoxelSimple(0, 15, 0), 13);
    // Loading a chunk does not use up its pending data: it must stay until a save has put it on
    // disk.
    EXPECT_EQ(ChunkDataFiles::GetChunkData({3, 1, 4}), pending);
}

TEST_F(RegionTest, DamagedFilesAreReportedOnceCopiedAndMended) {
    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
        const char* part;  // the one log line holds it
        bool chunkWhole;   // the chunk at slot 0 still loads whole
    };
    const std::string sep = "\xEF\xBF\xBF";
    // The two chunks sit in the first and last slots and encode to the same length, so half the
    // file ends among the separators and slot 0 stays whole. The search from byte 10 finds the
    // separator that ends slot 0; without it the empty slot 1 merges into slot 0 and 999 records
    // remain. Doubling the last separator makes 1001. The last two cases spoil bytes inside record
    // 0 and leave the separators alone, so the count is right but that chunk loses data.
    const Case cases[] = {
        {"truncated", [](std::string b) { return b.substr(0, b.size() / 2); }, "chunk records instead of 1000", true},
        {"separator missing", [&](std::string b) { return b.erase(b.find(sep, 10), 3); }, "holds 999 chunk records", true},
        {"separator extra", [&](std::string b) { return b.insert(b.rfind(sep), sep); }, "holds 1001 chunk records", true},
        {"byte-order mark", [](std::string b) { return "\xEF\xBB\xBF" + b; }, "starts with a byte-order mark", true},
        {"garbage in a record", [](std::string b) { return b.replace(2, 1, "\xFF"); },
         "chunk 0,0,0: not valid UTF-8, then", false},
        {"encoded surrogate", [](std::string b) { return b.replace(2, 1, "\xED\xA0\x80"); }, "not valid UTF-8", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing: objects, registry and caches of the one before would
        // otherwise answer in place of the damaged file.
        Frame::ResetAll();
        ChunkManager::Chunks.clear();
        ChunkDataFiles::ResetCaches();
        chunkTemplate = Templates::Create("test_chunk");
        chunkTemplate->AddComponent<Chunk>();
        chunkTemplate->AddComponent<ChunkDataFiles>();
        const std::string world = UseWorld("damaged" + std::to_string(n++));
        Chunk* origin = PatternChunk({0, 0, 0}, 2);
        PatternChunk({9, 9, 9}, 3);  // the last slot
        const Units originData = ChunkDataFiles::CompressData(*origin);
        ASSERT_TRUE(Engine::SaveWorldInstant());
        const std::string path = world + "0,0,0,.region";
        const std::string damaged = c.damage(*File::ReadAll(path));
        ASSERT_TRUE(File::WriteAtomic(path, damaged));

        LogCapture log;
        bool found = false;
        Chunk* back = Reload({0, 0, 0}, &found);
        EXPECT_TRUE(found);
        EXPECT_TRUE(back->VoxelsDone);
        // Errors and warnings are counted together, so the damage must be told in exactly one line
        // that names the fault, the file and the copy.
        EXPECT_EQ(log.Count(LogLevel::Error) + log.Count(LogLevel::Warning), 1) << log.Dump();
        EXPECT_TRUE(log.ContainsPart(c.part)) << log.Dump();
        EXPECT_TRUE(log.ContainsPart(path + " is damaged")) << log.Dump();
        EXPECT_TRUE(log.ContainsPart("A copy is kept as " + path + ".damaged-1")) << log.Dump();
        EXPECT_TRUE(File::ReadAll(path + ".damaged-1") == damaged) << "kept before anything rewrites the file";
        const Units data = ChunkDataFiles::CompressData(*back);
        EXPECT_EQ(data == originData, c.chunkWhole);
        // A null answer means no fault found: even a chunk that lost data must encode into a
        // record that fills its 4096 blocks.
        EXPECT_EQ(RleCheck(data, 4096, 65535), nullptr);

        // The next save writes a sound file; it is not copied again, and reads back in silence.
        ASSERT_TRUE(Engine::SaveWorldInstant());
        EXPECT_FALSE(DecodeRegion(*File::ReadAll(path)).Damaged());
        ASSERT_TRUE(Engine::SaveWorldInstant());
        EXPECT_FALSE(File::Exists(path + ".damaged-2"));
        // Without this the reload could be answered from memory, and the silence checked below
        // would say nothing about the file.
        ChunkDataFiles::ResetCaches();
        log.Clear();
        EXPECT_EQ(ChunkDataFiles::CompressData(*Reload({0, 0, 0})), data);
        EXPECT_EQ(log.Count(LogLevel::Error) + log.Count(LogLevel::Warning), 0) << log.Dump();
    }
}

TEST_F(RegionTest, RecordsAClientWouldRefuseAreRepairedOnLoad) {
    LoadStarterBlocks();  // ids 0-14, 70, 100
    struct Case {
        const char* name;
        std::string bytes;  // the record as the file holds it
        const char* why;
        Units repaired;  // known blocks kept, the rest air
    };
    // A region of one record has no separator, so this gives the bare bytes of that record.
    auto utf8 = [](const Units& u) { return EncodeRegion({u}); };
    const Case cases[] = {
        {"unknown id", utf8({2048, 1, 1024, 500, 1024, 2}), "unknown block id", {2048, 1, 1024, 0, 1024, 2}},
        {"cut record", utf8({2048, 1}), "runs short of the chunk", {2048, 1, 2048, 0}},
        {"run past the end", utf8({4000, 1, 200, 2}), "runs past the end", {4000, 1, 96, 2}},
        {"pairs after the chunk is full", utf8({4096, 1, 5, 2}), "runs past the end", {4096, 1}},
        {"a run of 0", utf8({0, 3, 4096, 1}), "a run of 0 blocks", {4096, 1}},
        // Three NUL bytes after the first pair shift every pair after them.
        {"NUL bytes inside", utf8({2048, 1}) + std::string(3, '\0') + utf8({2048, 2}), "a count without its block id",
         {2048, 1, 2048, 0}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkDataFiles::ResetCaches();
        const std::string world = UseWorld("refused" + std::to_string(n++));
        std::vector<Units> slots(kRegionSlots);
        // Slot 1 is a sound record right behind the bad one: it must load unchanged, which shows
        // that the repair stays within its slot.
        slots[1] = {4096, 5};  // chunk 1,0,0: its neighbour, sound
        std::string bytes = EncodeRegion(slots);
        bytes.insert(0, c.bytes);  // slot 0 comes first
        ASSERT_TRUE(File::CreateDirectories(world));
        ASSERT_TRUE(File::WriteAtomic(world + "0,0,0,.region", bytes));

        LogCapture log;
        // Repair works on runs and fills up with air. 4000 + 200 passes 4096, so the second run is
        // clipped to 96. In the NUL case the units pair up as 2048 1, 0 0, 0 2048, and a lone 2:
        // the second half can no longer be read and becomes 2048 of air.
        EXPECT_EQ(ChunkDataFiles::GetChunkData({0, 0, 0}), c.repaired);
        EXPECT_EQ(ChunkDataFiles::GetChunkData({1, 0, 0}), (Units{4096, 5}));
        // Two chunks were asked for but one error is logged, because the region is read and
        // checked once and then served from the cache.
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Dump();
        EXPECT_TRUE(log.ContainsPart("chunk 0,0,0: " + std::string(c.why))) << log.Dump();
        EXPECT_TRUE(File::ReadAll(world + "0,0,0,.region.damaged-1") == bytes);
        Chunk* chunk = Reload({0, 0, 0});
        EXPECT_EQ(ChunkDataFiles::CompressData(*chunk), c.repaired);
    }
}

TEST_F(RegionTest, UnreadableFilesAreNeverReplacedAndTheirChunksStayPending) {
    const std::string world = UseWorld("unreadable");
    // A folder under the file's name exists but gives no bytes. That must not be taken for a
    // missing file, which a save would create anew.
    ASSERT_TRUE(File::CreateDirectories(world + "0,0,0,.region"));  // exists, cannot be read as a file
    Chunk* c = PatternChunk({1, 1, 1}, 4);
    PatternChunk({15, 0, 0}, 4);  // another region, which saves fine
    LogCapture log;
    bool found = true;
    Reload({2, 2, 2}, &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(log.ContainsPart("Kubrel: Cannot read region file " + world + "0,0,0,.region"));
    log.Clear();
    // The result is false as soon as one region fails, yet the other region is still written.
    // Chunk 1,1,1 then stays pending for a later save, and 2,2,2, which got no data, is not among
    // the pending ones.
    EXPECT_FALSE(Engine::SaveWorldInstant());
    EXPECT_FALSE(log.ContainsPart("World saved successfully"));
    EXPECT_TRUE(File::IsDirectory(world + "0,0,0,.region"));
    EXPECT_TRUE(File::Exists(world + "1,0,0,.region"));
    EXPECT_EQ(ChunkDataFiles::TempChunkData.count("1,1,1"), 1u);
    EXPECT_EQ(ChunkDataFiles::TempChunkData.size(), 1u);
    (void)c;
}

TEST_F(RegionTest, UnwritableFolderFailsLoudlyAndKeepsTheChunks) {
    // A plain file stands where the path needs a folder, so creating anything below it fails
    // whatever rights the test runs with.
    temp.Write("plain", "x");
    Engine::WorldPath = temp / "plain/world/";
    PatternChunk({0, 0, 0}, 1);
    LogCapture log;
    EXPECT_FALSE(Engine::SaveWorldInstant());
    EXPECT_TRUE(log.ContainsPart("Kubrel: Cannot create region file " + temp / "plain/world/0,0,0,.region"));
    EXPECT_FALSE(log.ContainsPart("World saved successfully"));
    EXPECT_EQ(ChunkDataFiles::TempChunkData.size(), 1u);
}

TEST_F(RegionTest, RecordsNoFileCanHoldKeepTheSlotAsItWas) {
    const std::string world = UseWorld("unstorable");
    Chunk* c = PatternChunk({2, 0, 0}, 1);
    PatternChunk({3, 0, 0}, 1);
    ASSERT_TRUE(Engine::SaveWorldInstant());
    const Units saved = ChunkDataFiles::GetChunkData({2, 0, 0});
    // 0xFFFF is the code unit of the separator itself, so writing it would add a slot and shift
    // those behind it. 0xDC00 is a surrogate, which UTF-8 cannot encode.
    for (BlockId bad : {BlockId{0xFFFF}, BlockId{0xDC00}}) {
        c->SetVoxelSimple(0, 0, 0, bad);  // only a bug or a peer could put it there
        LogCapture log;
        // Skipping such a record does not count as a failed save: the slot keeps its last good
        // data, the log names the chunk, and the other chunks are written.
        EXPECT_TRUE(Engine::SaveWorldInstant());
        EXPECT_TRUE(log.ContainsPart("Kubrel: Chunk 2,0,0 holds a block id no region file can store"));
        const RegionDecode d = DecodeRegion(*File::ReadAll(world + "0,0,0,.region"));
        EXPECT_FALSE(d.Damaged());  // no slot moved
        EXPECT_EQ(d.records[2], saved);
        EXPECT_FALSE(d.records[3].empty());
    }
}

TEST_F(RegionTest, SeededMutationsOfARealFileNeverCrash) {
    const std::string world = UseWorld("fuzz");
    for (int x = 0; x < 4; ++x) PatternChunk({x, 0, x}, static_cast<BlockId>(x + 1));
    ASSERT_TRUE(Engine::SaveWorldInstant());
    const std::string path = world + "0,0,0,.region";
    const std::string original = *File::ReadAll(path);
    // The fixed seed repeats the same mutations on every run, so a failing round can be found
    // again.
    Random::InitState(2024);
    const int rounds = Sanitized() ? 1000 : 10000;
    LogCapture quiet;
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = original;
        // The upper bound is exclusive, so a round makes one to five edits. A cut at 0 empties the
        // string, after which there is no position left to pick, so the loop ends.
        for (int edits = Random::Range(1, 6); edits > 0 && !bytes.empty(); --edits) {
            const size_t at = static_cast<size_t>(Random::Range(0, static_cast<int>(bytes.size())));
            switch (Random::Range(0, 4)) {
                case 0: bytes[at] = static_cast<char>(Random::Range(0, 256)); break;
                case 1: bytes.erase(at, static_cast<size_t>(Random::Range(1, 8))); break;
                case 2: bytes.insert(at, 1, static_cast<char>(Random::Range(0, 256))); break;
                default: bytes.resize(at); break;
            }
        }
        const RegionDecode d = DecodeRegion(bytes);
        ASSERT_EQ(d.records.size(), 1000u);
        // Decode every record of the damaged region into a real chunk.
        ChunkDataFiles::ResetCaches();
        // The damaged records go straight into the region cache under the region's key, so
        // LoadData meets them without a file being written each round.
        ChunkDataFiles::LoadedRegions["0,0,0"] = RegionData{d.records, false, false};
        Chunk* c = ChunkManager::GetChunkComponent(round % 4, 0, round % 4);
        c->gameObject()->GetComponent<ChunkDataFiles>()->LoadData();
        // Runs the decoder over every record as it is, including the slots that no chunk in this
        // test uses.
        for (const auto& r : d.records) RleDecode(r, c->VoxelData);
        quiet.Clear();
    }
    // And through the file itself, saved over by the next save.
    ASSERT_TRUE(File::WriteAtomic(path, original.substr(0, original.size() - 7) + "\xC3"));
    // Drops the mutated records of the last round, so that the save has to read the damaged file
    // and keep a copy before replacing it.
    ChunkDataFiles::ResetCaches();
    EXPECT_TRUE(Engine::SaveWorldInstant());
    EXPECT_TRUE(File::Exists(path + ".damaged-1"));
}

// A spread-out save, whole and cut off by the world object going away.
class SpreadSaveTest : public RegionTest {
protected:
    // Builds the world object with a save limit of 1, so that a save of five or six chunks spreads
    // over several frames and can be cut off midway. The starter blocks must be loaded first,
    // because the engine is handed the current block list. The engine is initialized when this
    // returns, with no frame in between.
    GameObject* MakeEngine() {
        GameObject* t = Templates::Create("world_object");
        t->AddComponent<ChunkManager>()->ChunkObject = Templates::Find("chunk");
        Engine* e = t->AddComponent<Engine>();
        e->lBlocks = Engine::Blocks;
        e->lChunkSideLength = 16;
        e->lChunkSpawnDistance = 2;
        e->lMaxChunkSaves = 1;
        e->lSaveVoxelData = true;
        return Instantiate(t, glm::vec3(0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
    }
};

TEST_F(SpreadSaveTest, SavesAFewChunksPerFrame) {
    LoadStarterBlocks();
    GameObject* world = MakeEngine();
    ASSERT_TRUE(Engine::Initialized);
    for (int i = 0; i < 5; ++i) PatternChunk({i, 0, 0}, 1);
    LogCapture log;
    Engine::SaveWorld();
    EXPECT_TRUE(ChunkDataFiles::SavingChunks);
    // Five chunks at two a frame need three batches; with two frames counted, the first batch
    // belongs to the SaveWorld call. The cap of 20 lets a save that never ends fail the test
    // instead of hanging it.
    int frames = 0;
    while (ChunkDataFiles::SavingChunks && frames < 20) Frame::Step(), ++frames;
    EXPECT_EQ(frames, 2);  // two chunks per frame with a limit of one
    EXPECT_TRUE(log.Contains("Kubrel: World saved successfully."));
    EXPECT_EQ(DecodeRegion(*File::ReadAll(Engine::WorldPath + "0,0,0,.region")).records[4].empty(), false);
    (void)world;
}

TEST_F(SpreadSaveTest, CutOffSaveFinishesIntoItsOwnFolder) {
    LoadStarterBlocks();
    GameObject* world = MakeEngine();
    for (int i = 0; i < 6; ++i) PatternChunk({0, i, 0}, 1);
    // Kept now, because NewWorldName changes WorldPath while the save is still running.
    const std::string oldFolder = Engine::WorldPath;
    Engine::SaveWorld();
    Frame::Step();
    ASSERT_TRUE(ChunkDataFiles::SavingChunks);
    Engine::NewWorldName();  // delete the world, then back to the menu
    Scene::Destroy(world);
    LogCapture log;
    // The destroyed world object goes in this frame, and the rest of the save must be done by its
    // end: nothing would be left to carry it on later.
    Frame::Step();
    EXPECT_FALSE(ChunkDataFiles::SavingChunks);
    EXPECT_TRUE(log.Contains("Kubrel: World saved successfully."));
    const RegionDecode d = DecodeRegion(*File::ReadAll(oldFolder + "0,0,0,.region"));
    // Chunk 0,i,0 has slot 10 * i, so this covers the chunks saved before the cut as well as those
    // after it.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(d.records[static_cast<size_t>(10 * i)].empty()) << i;
    EXPECT_FALSE(File::Exists(Engine::WorldPath));  // the new world got nothing
}

TEST_F(SpreadSaveTest, QuittingFinishesASaveInProgress) {
    LoadStarterBlocks();
    MakeEngine();
    for (int i = 0; i < 6; ++i) PatternChunk({i, 0, 3}, 1);
    Engine::SaveWorld();
    Frame::Step();
    ASSERT_TRUE(ChunkDataFiles::SavingChunks);
    LogCapture log;
    // No frame follows Quit, so the remaining chunks must be written before it returns.
    Frame::Quit();
    EXPECT_FALSE(ChunkDataFiles::SavingChunks);
    EXPECT_TRUE(log.Contains("Kubrel: World saved successfully."));
    const RegionDecode d = DecodeRegion(*File::ReadAll(Engine::WorldPath + "0,0,0,.region"));
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(d.records[static_cast<size_t>(300 + i)].empty()) << i;
}

TEST_F(SpreadSaveTest, TemporaryFilesOfUnfinishedSavesAreFinishedOrRemovedWhenTheWorldStarts) {
    const std::string world = UseWorld("0");  // where the world object's start looks
    std::vector<Units> slots(kRegionSlots);
    slots[0] = {4096, 3};
    const std::string whole = EncodeRegion(slots), older = EmptyRegionBytes();
    namespace fs = std::filesystem;
    const auto now = fs::file_time_type::clock::now();
    struct Case {
        std::string name, bytes;
        int age;             // seconds before now
        bool finished;       // renamed over its file, else removed
    };
    // Left by a writer that is gone; one whose writer lives may still be mid-save.
    const pid_t gone = ::fork();
    // The child leaves through _exit, which skips the exit handlers and output buffers it copied
    // from the test process. The parent then waits for it, since a process id stays taken until
    // the ended child is collected.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = ".tmp-" + std::to_string(gone), alive = ".tmp-" + std::to_string(::getpid());
    // To be finished, a temporary file needs a dead writer, whole content and a date later than
    // the file it replaces. The targets are dated 60 seconds back: the seed at 5 seconds wins, the
    // region at 500 loses. The copy of a damaged file is removed although it is whole and recent.
    const Case cases[] = {
        {"0,0,0,.region" + dead, whole, 5, true},                 // cut between write and rename
        {"1,0,0,.region" + dead, whole.substr(0, 900), 5, false},  // cut mid-write
        {"2,0,0,.region" + dead, whole, 500, false},              // older than the file it was to replace
        {"seed" + dead, "55", 5, true},
        {"3,0,0,.region.damaged-1" + dead, whole, 5, false},
    };
    ASSERT_TRUE(File::CreateDirectories(world));
    for (const std::string name : {"1,0,0,.region", "2,0,0,.region", "seed"}) {
        ASSERT_TRUE(File::WriteAtomic(world + name, name == "seed" ? "12" : older));
        fs::last_write_time(world + name, now - std::chrono::seconds(60));
    }
    for (const Case& c : cases) {
        ASSERT_TRUE(File::WriteAtomic(world + c.name, c.bytes));
        fs::last_write_time(world + c.name, now - std::chrono::seconds(c.age));
    }
    // This name carries the test's own process id, so its writer counts as alive and the file must
    // be left alone.
    ASSERT_TRUE(File::WriteAtomic(world + "4,0,0,.region" + alive, whole));
    LogCapture log;
    MakeEngine();
    EXPECT_TRUE(File::Exists(world + "4,0,0,.region" + alive)) << "a save that may still be running";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(File::Exists(world + c.name));
        EXPECT_TRUE(log.ContainsPart(world + c.name)) << log.Dump();
        // Cutting at the last .tmp- gives the name of the file that the temporary one was to
        // replace.
        const std::string target = world + c.name.substr(0, c.name.rfind(".tmp-"));
        if (c.finished) {
            EXPECT_EQ(File::ReadAll(target), c.bytes);
        } else if (File::Exists(target)) {
            EXPECT_NE(File::ReadAll(target), c.bytes);
        }
    }
    EXPECT_EQ(File::ReadAll(world + "1,0,0,.region"), older);
    EXPECT_EQ(File::ReadAll(world + "2,0,0,.region"), older);
}

// Every way a save is asked for (the V key, the autosave, a chunk going)
// meets saving off; the world says so once, and again in the next world.
TEST_F(SpreadSaveTest, SavingDisabledOnlyWarnsOncePerWorld) {
    LoadStarterBlocks();
    MakeEngine();
    // Switched off after the start, because MakeEngine asks for a world with saving on.
    Engine::SaveVoxelData = false;  // an offline world with saving off
    Chunk* chunk = PatternChunk({0, 0, 0}, 1);
    LogCapture log;
    const auto warnings = [&] {
        int n = 0;
        for (const auto& line : log.Lines())
            n += line.text == "Kubrel: Saving is disabled. You can enable it in the Engine Settings.";
        return n;
    };
    // Three rounds of three requests, the instant save, the spread save and a single chunk's save,
    // meet the same setting nine times and may log one line in all.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(Engine::SaveWorldInstant());
        Engine::SaveWorld();
        Frame::Steps(2);
        chunk->SaveData();
    }
    EXPECT_EQ(warnings(), 1);
    EXPECT_FALSE(File::Exists(Engine::WorldPath));
    ChunkDataFiles::ResetCaches();  // as the next world's start does
    EXPECT_FALSE(Engine::SaveWorldInstant());
    EXPECT_EQ(warnings(), 2);
}

}  // namespace
}  // namespace dravik::testing
