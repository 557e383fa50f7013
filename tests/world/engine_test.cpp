// World settings start-up, world identity and seed files, block look-ups.
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_loader.h"
#include "engine/core/templates.h"
#include "engine/storage/player_prefs.h"
#include "engine/render/screen.h"
#include "tests/world/world_fixture.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/voxel.h"
#include "world/voxel.h"

namespace dravik::testing {
namespace {

// The tests go through the scene loader, so settings arrive by their field names as from a scene
// file. LoadWorld steps no frame: the tests read the results in Engine's static fields as soon as
// it returns.
class EngineStartTest : public WorldTest {
protected:
    // Loads a world object carrying a ChunkManager and an Engine with the
    // given settings on top of a sound base; returns the loader's error.
    std::string LoadWorld(const Json& overrides,
                          const Json& manager = {{"type", "ChunkManager"}, {"ChunkObject", {{"template", "chunk"}}}}) {
        // These values start up without a warning or an error, so whatever a test finds in the log
        // comes from its own overrides.
        Json engine = {{"type", "Engine"},
                       {"lBlocks", {{"0", "blocks/block_0"}, {"1", "blocks/block_1"}, {"2", "blocks/block_2"}}},
                       {"lHeightRange", 4},
                       {"lChunkSpawnDistance", 3},
                       {"lChunkSideLength", 16},
                       {"lChunkDespawnDistance", 1},
                       {"lTargetFPS", 60},
                       {"lMaxChunkSaves", 2},
                       {"lMaxChunkDataRequests", 5},
                       {"lSaveVoxelData", true},
                       {"lChunkTimeout", 0.0}};
        // An override replaces the whole value of its key and merges nothing: an "lBlocks" with
        // only entry 1 leaves the table without entry 0.
        for (auto it = overrides.begin(); it != overrides.end(); ++it) engine[it.key()] = it.value();
        Json components = Json::array({engine});
        // The manager goes in front of the engine in the component list. A null manager leaves it
        // out, which is how the "no manager" case is made.
        if (!manager.is_null()) components.insert(components.begin(), manager);
        const Json doc = {{"objects", Json::array({{{"name", "World"}, {"components", components}}})}};
        std::vector<StagedTree> trees;
        std::string error;
        // A refused document returns here, before any tree is added to the scene.
        if (!SceneLoader::BuildScene(doc, "world_test.json", trees, error)) return error;
        for (auto& t : trees) Scene::AddTree(std::move(t.root), std::move(t.descendants));
        return "";
    }
};

// Without a manager, a chunk template or its renderer no chunk can be made:
// start-up stops before the material check. Material indices are checked
// against the template renderer's two materials.
TEST_F(EngineStartTest, ChunkTemplateAndMaterialIndicesAreChecked) {
    struct Case {
        const char* name;
        Json manager;
        // The "no renderer" case carries a -1 here and yet expects no line about it, which shows
        // that the material check was not reached.
        std::vector<int> submeshes;  // extra blocks 3, 4, ... with these material indices
        std::vector<std::string> errors;
        bool initialized;
    };
    // "plain_object" is a bare template made in the loop below; it has no renderer.
    const Json plain = {{"type", "ChunkManager"}, {"ChunkObject", {{"template", "plain_object"}}}};
    const Json noTemplate = {{"type", "ChunkManager"}};
    const std::vector<Case> cases = {
        {"sound", {{"type", "ChunkManager"}, {"ChunkObject", {{"template", "chunk"}}}}, {0, 1}, {}, true},
        {"no manager", nullptr, {}, {"Kubrel: No ChunkManager on the Engine's object! No chunks will spawn."}, false},
        {"no template", noTemplate, {}, {"Kubrel: The ChunkManager has no chunk prefab! No chunks will spawn."}, false},
        {"no renderer", plain, {-1}, {"Kubrel: The chunk prefab has no renderer! No chunks will spawn."}, false},
        {"indices out of range",
         {{"type", "ChunkManager"}, {"ChunkObject", {{"template", "chunk"}}}},
         {-1, 2, 1},
         {"Kubrel: Voxel 3 has a material index lower than 0! Material index must be 0 or greater.",
          "Kubrel: Voxel 4 uses material index 2, but the chunk prefab only has 2 material(s) attached. Set a lower "
          "material index or attach more materials to the chunk prefab."},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset engine, and the templates it needs are made after the
        // reset, before the world that names them is loaded.
        Frame::ResetAll();
        Templates::Create("plain_object");
        Json blocks = {{"0", "blocks/block_0"}, {"1", "blocks/block_1"}, {"2", "blocks/block_2"}};
        for (size_t i = 0; i < c.submeshes.size(); ++i) {
            const std::string name = "submesh_block_" + std::to_string(i);
            // Index i becomes block 3 + i, after the three standard blocks. For {-1, 2, 1} that
            // makes blocks 3, 4 and 5: 3 is below the range, 4 is above it because two materials
            // allow only 0 and 1, and 5 is fine.
            Templates::Create(name)->AddComponent<Voxel>()->VSubmeshIndex = c.submeshes[i];
            blocks[std::to_string(3 + i)] = name;
        }
        // The capture must exist before the load, since the lines are written during start-up.
        LogCapture log;
        ASSERT_EQ(LoadWorld({{"lBlocks", blocks}}, c.manager), "");
        std::vector<std::string> got;
        for (const auto& l : log.Lines())
            if (l.level >= LogLevel::Error) got.push_back(l.text);
        EXPECT_EQ(got, c.errors);
        // Wrong material indices are reported but do not stop start-up; a missing manager,
        // template or renderer does.
        EXPECT_EQ(Engine::Initialized, c.initialized);
    }
}

TEST_F(EngineStartTest, AntiAliasingIsWarnedAbout) {
    // Start-up reads this global setting, so it is set before the load. It goes back to 0
    // afterwards, or the warning would turn up in other tests that compare the whole list of
    // lines.
    QualitySettings::antiAliasing = 4;
    LogCapture log;
    ASSERT_EQ(LoadWorld({}), "");
    QualitySettings::antiAliasing = 0;
    EXPECT_TRUE(log.Contains(
        "Kubrel: Anti-aliasing is enabled. This may cause seam lines to appear between blocks. If you see lines between "
        "blocks, try disabling anti-aliasing, switching to deferred rendering path, or adding some texture padding in "
        "the engine settings."));
    EXPECT_TRUE(Engine::Initialized);
}

TEST_F(EngineStartTest, SettingsAreCheckedCorrectedAndReported) {
    struct Case {
        const char* name;
        Json overrides;
        std::vector<std::string> lines;  // warnings and errors, in order
        bool initialized;
        // Pauses and initialized are separate results: without a usable entry 0 the engine asks
        // for a pause and still finishes start-up, while an empty table or a side length of 0 asks
        // for one and stops.
        int pauses;
    };
    // Shared by the cases -3 and 0: a negative distance becomes 0 and gets the same line, with no
    // separate line about the correction.
    const std::string spawnZero = "Kubrel: Chunk spawn distance is 0. No chunks will spawn!";
    // The "empty table" case also sets a spawn distance of -1 but expects only the line about the
    // table, because start-up ends there before the distance is reported.
    const Case cases[] = {
        {"sound", Json::object(), {}, true, 0},
        {"spawn -3", {{"lChunkSpawnDistance", -3}}, {spawnZero}, true, 0},
        {"spawn 0", {{"lChunkSpawnDistance", 0}}, {spawnZero}, true, 0},
        {"negative limits",
         {{"lHeightRange", -2}, {"lMaxChunkDataRequests", -5}},
         {"Kubrel: Chunk height range can't be a negative number! Setting chunk height range to 0.",
          "Kubrel: Max chunk data requests can't be a negative number! Setting max chunk data requests to 0."},
         true,
         0},
        {"empty table",
         {{"lBlocks", Json::object()}, {"lChunkSpawnDistance", -1}},
         {"Kubrel: The blocks array is empty! Use the Block Editor to update the blocks array."},
         false,
         1},
        {"entry 0 missing",
         {{"lBlocks", {{"1", "blocks/block_1"}}}},
         {"Kubrel: Cannot find the empty block prefab (id 0)!"},
         true,
         1},
        {"entry 0 without Voxel",
         {{"lBlocks", {{"0", "plain_object"}}}},
         {"Kubrel: Voxel id 0 does not have the Voxel component attached!"},
         true,
         1},
        {"side 0",
         {{"lChunkSideLength", 0}},
         {"Kubrel: Chunk side length must be greater than 0!"},
         false,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frame::ResetAll();
        Templates::Create("plain_object");
        LogCapture log;
        ASSERT_EQ(LoadWorld(c.overrides), "");
        std::vector<std::string> got;
        // The "Debug pause requested." line is logged below Warning level, so it is missing from
        // this list and is counted on its own further down.
        for (const auto& l : log.Lines())
            if (l.level >= LogLevel::Warning) got.push_back(l.text);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(Engine::Initialized, c.initialized);
        EXPECT_EQ(Engine::DebugPauseRequests, c.pauses);
        int pauseLines = 0;
        // The comparison adds 1 for each matching line. The count in the log must agree with the
        // engine's own counter.
        for (const auto& l : log.Lines()) pauseLines += l.text == "Kubrel: Debug pause requested.";
        EXPECT_EQ(pauseLines, c.pauses);
    }
    // The corrected values of the last runs are what the world reads.
    Frame::ResetAll();
    ASSERT_EQ(LoadWorld({{"lChunkSpawnDistance", -3}, {"lHeightRange", -2}, {"lMaxChunkDataRequests", -5}}), "");
    EXPECT_EQ(Engine::ChunkSpawnDistance, 0);
    EXPECT_EQ(Engine::HeightRange, 0);
    EXPECT_EQ(Engine::MaxChunkDataRequests, 0);
}

TEST_F(EngineStartTest, CopiesSettingsAndTimeoutThreshold) {
    struct Case {
        double timeout;
        bool enabled;
    };
    // The threshold lies between the first two values: 0.00001 still counts as off and 0.00002 as
    // on. A negative timeout is off as well.
    for (const Case c : {Case{0.00001, false}, Case{0.00002, true}, Case{-1.0, false}, Case{30.0, true}}) {
        SCOPED_TRACE(c.timeout);
        Frame::ResetAll();
        // Cleared so that a value left by the round before cannot pass for one copied from the
        // settings.
        Engine::ChunkTimeout = 0.f;
        ASSERT_EQ(LoadWorld({{"lChunkTimeout", c.timeout}, {"lChunkSideLength", 8}}), "");
        EXPECT_EQ(Engine::EnableChunkTimeout, c.enabled);
        // With the timeout off, only the flag is checked; the number itself is left open.
        if (c.enabled) {
            EXPECT_FLOAT_EQ(Engine::ChunkTimeout, static_cast<float>(c.timeout));
        }
    }
    // From here on the state is that of the last round, with side length 8, and 8 * 8 = 64 for the
    // squared value. The other numbers come from LoadWorld's base settings.
    EXPECT_EQ(Engine::ChunkSideLength, 8);
    EXPECT_EQ(Engine::SquaredSideLength, 64);
    EXPECT_EQ(Engine::MaxChunkSaves, 2);
    EXPECT_EQ(Engine::HeightRange, 4);
    EXPECT_TRUE(Engine::SaveVoxelData);
    ASSERT_EQ(Engine::Blocks.size(), 3u);
    EXPECT_EQ(Engine::Blocks.entries[2]->name, "block_2");
    EXPECT_TRUE(Engine::EngineInstance);
    EXPECT_TRUE(Engine::ChunkManagerInstance);
    EXPECT_EQ(Engine::WorldName, "0");
    EXPECT_EQ(Engine::WorldPath, Application::persistentDataPath() + "/../Worlds/0/");
}

TEST_F(EngineStartTest, BlockTableGapsAndRefusedIds) {
    ASSERT_EQ(LoadWorld({{"lBlocks", {{"0", "blocks/block_0"}, {"100", "blocks/block_100"}, {"5", nullptr}}}}), "");
    // The table is as long as its highest id plus one, so id 100 gives 101 entries. A null entry
    // such as 5 and an id that is not listed, such as 50, both end up as empty entries and are no
    // error.
    ASSERT_EQ(Engine::Blocks.size(), 101u);
    EXPECT_TRUE(Engine::Blocks.entries[100]);
    EXPECT_FALSE(Engine::Blocks.entries[5]);
    EXPECT_FALSE(Engine::Blocks.entries[50]);

    Frame::ResetAll();
    // 55296 is the first id refused and 55295, checked below, the last one taken. Negative ids and
    // keys that are not numbers fail too. The loop needs no reset between keys, as a refused
    // document adds nothing to the scene.
    for (const char* key : {"55296", "65535", "70000", "-1", "x"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(LoadWorld({{"lBlocks", {{"0", "blocks/block_0"}, {key, "blocks/block_1"}}}}), "");
    }
    EXPECT_EQ(LoadWorld({{"lBlocks", {{"0", "blocks/block_0"}, {"55295", "blocks/block_1"}}}}), "");
}

TEST_F(EngineStartTest, StartClearsAStuckSaveFlagAndTheCaches) {
    // Both are static and survive from one world to the next: a flag left set and a cached chunk
    // stand for what an earlier session may leave behind.
    ChunkDataFiles::SavingChunks = true;
    ChunkDataFiles::TempChunkData["1,2,3"] = std::u16string(2, u'\x10');
    ASSERT_EQ(LoadWorld(Json::object()), "");
    EXPECT_FALSE(ChunkDataFiles::SavingChunks);
    EXPECT_TRUE(ChunkDataFiles::TempChunkData.empty());
}

TEST_F(WorldTest, NewWorldNameThenSeedFile) {
    // Without the stored counter the first new world is number 1, and the next call makes it 2.
    PlayerPrefs::DeleteKey("worldInt");
    // Any value but 0 will do: it shows that NewWorldName drops the old world's seed. A 0 means
    // that no seed has been set yet.
    Engine::WorldSeed = 1234;
    Engine::NewWorldName();
    EXPECT_EQ(PlayerPrefs::GetInt("worldInt"), 1);
    EXPECT_EQ(Engine::WorldName, "1");
    EXPECT_EQ(Engine::WorldSeed, 0);
    EXPECT_EQ(Engine::WorldPath, Application::persistentDataPath() + "/../Worlds/1/");
    // Naming a world touches no files. The folder and the seed file appear only with GetSeed.
    ASSERT_FALSE(File::Exists(Engine::WorldPath));
    Engine::GetSeed();
    EXPECT_GT(Engine::WorldSeed, 0);
    EXPECT_LT(Engine::WorldSeed, 65535);
    EXPECT_EQ(File::ReadAll(Engine::WorldPath + "seed"), std::to_string(Engine::WorldSeed));  // no line end
    const int seed = Engine::WorldSeed;
    // The seed in memory is wiped, so the same number can only come back from the file.
    Engine::WorldSeed = 0;
    Engine::GetSeed();
    EXPECT_EQ(Engine::WorldSeed, seed);  // read back
    Engine::NewWorldName();
    EXPECT_EQ(Engine::WorldName, "2");
}

TEST_F(WorldTest, SeedFilesGoodAndDamaged) {
    struct Case {
        // Bytes with zeros in them are built with an explicit length, as a plain literal would end
        // at the first zero. Those literals are also split in two, because the digits after \0
        // would otherwise be read as part of the octal escape: "4\0" "479" is five bytes.
        std::string bytes;
        int want;  // 0: damaged, a new seed is drawn
    };
    // The whole file is the seed: nothing before, after or inside it.
    const Case cases[] = {{"42", 42},
                          {"-17", -17},
                          {"2147483647", 2147483647},
                          {"", 0},
                          {"abc", 0},
                          {"0", 0},
                          {"99999999999", 0},
                          {"12 34", 0},
                          {"--3", 0},
                          {"1e3", 0},
                          {"+5", 0},
                          {" \t-17\r\n", 0},
                          {std::string("7\0", 2), 0},
                          {std::string("4\0" "479", 5), 0},
                          {std::string("464\0\0\0" "79", 8), 0},
                          {"123\xEF\xBF\xBF\xEF\xBF\xBF\xEF\xBF\xBF", 0}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("seed file '" + c.bytes + "'");
        // Every case gets its own world, so its damaged copy is always number 1. UseWorld must
        // come first, since the next line builds the path from Engine::WorldName.
        const std::string world = UseWorld("seeds" + std::to_string(n++));
        temp.Write("Worlds/" + Engine::WorldName + "/seed", c.bytes);
        Engine::WorldSeed = 0;
        LogCapture log;
        Engine::GetSeed();
        if (c.want != 0) {
            EXPECT_EQ(Engine::WorldSeed, c.want);
            EXPECT_EQ(log.Count(LogLevel::Error), 0);
            continue;
        }
        EXPECT_NE(Engine::WorldSeed, 0);
        // The new seed takes the file's place, and the old bytes are kept unchanged beside it.
        EXPECT_EQ(File::ReadAll(world + "seed"), std::to_string(Engine::WorldSeed));
        EXPECT_EQ(File::ReadAll(world + "seed.damaged-1"), c.bytes);
        EXPECT_TRUE(log.ContainsPart(world + "seed.damaged-1"));
        EXPECT_FALSE(log.ContainsPart("may not meet")) << "a world with no saved chunks loses nothing";
    }
    // A world with saved chunks plays on with the new seed, and says once what that costs.
    {
        const std::string world = UseWorld("seeds-saved");
        temp.Write("Worlds/seeds-saved/seed", "12x");
        // A region file in the folder is what marks the world as having saved chunks; here even an
        // empty one is enough.
        temp.Write("Worlds/seeds-saved/0,0,0,.region", "");
        Engine::WorldSeed = 0;
        LogCapture log;
        Engine::GetSeed();
        // The second call finds a good seed, so it must add no further error to the first one's.
        Engine::GetSeed();
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Dump();
        EXPECT_TRUE(log.ContainsPart("new terrain may not meet them")) << log.Dump();
        EXPECT_EQ(File::ReadAll(world + "seed"), std::to_string(Engine::WorldSeed));
    }
    // A second damage never overwrites the first copy.
    const std::string world = UseWorld("seeds0");
    temp.Write("Worlds/seeds0/seed", "junk");
    // With number 1 taken, the new damage must go to the next free number, 2.
    temp.Write("Worlds/seeds0/seed.damaged-1", "first");
    Engine::WorldSeed = 0;
    Engine::GetSeed();
    EXPECT_EQ(File::ReadAll(world + "seed.damaged-1"), "first");
    EXPECT_EQ(File::ReadAll(world + "seed.damaged-2"), "junk");
}

TEST_F(WorldTest, SeedThatCannotBeWrittenOrReadIsKeptInMemory) {
    // A world folder under a plain file cannot be made, whoever runs the test.
    temp.Write("blocker", "x");
    // The path is set by hand, because "blocker" is a file and no folder can be created below it.
    Engine::WorldPath = temp / "blocker/world/";
    Engine::WorldSeed = 0;
    {
        LogCapture log;
        Engine::GetSeed();
        // The world still gets a seed to play with; only the writing failed, and the log names the
        // file.
        EXPECT_NE(Engine::WorldSeed, 0);
        EXPECT_TRUE(log.ContainsPart("Kubrel: Cannot write the seed file " + temp / "blocker/world/seed"));
    }
    // A "seed" that is a folder cannot be read, and is left alone.
    UseWorld("odd");
    ASSERT_TRUE(File::CreateDirectories(Engine::WorldPath + "seed"));
    Engine::WorldSeed = 0;
    // The first capture ended with its block, so this one sees only the lines about the folder.
    LogCapture log;
    Engine::GetSeed();
    EXPECT_NE(Engine::WorldSeed, 0);
    EXPECT_TRUE(log.ContainsPart("Kubrel: Cannot read the seed file"));
    // Unlike a damaged file, the folder is neither renamed nor replaced.
    EXPECT_TRUE(File::IsDirectory(Engine::WorldPath + "seed"));
}

TEST_F(WorldTest, BlockLookUpsFallBackAndLogOncePerId) {
    LoadStarterBlocks();
    GameObject* plain = Templates::Create("no_voxel");
    // Entry 30 is filled, but with an object that has no Voxel component. That is a different
    // failure from an id with no entry, and it has its own message.
    Engine::Blocks.entries[30] = plain;
    // 65535 is looked up as the empty block, id 0, and not as an id out of range.
    EXPECT_EQ(Engine::GetVoxelType(65535), Engine::GetVoxelType(0));
    EXPECT_EQ(Engine::GetVoxelType(0)->VName, "Air");
    EXPECT_EQ(Engine::GetVoxelType(2)->VName, "Grass");

    LogCapture log;
    EXPECT_EQ(Engine::GetVoxelType(101), nullptr);
    // Asked twice on purpose: the answer stays null, but the error may be logged only once.
    EXPECT_EQ(Engine::GetVoxelType(101), nullptr);
    EXPECT_EQ(Engine::GetVoxelType(50), nullptr);  // a gap
    // The two look-ups fail differently: GetVoxelType gives null, which callers must check for,
    // while GetVoxelGameObject falls back to the empty block's object.
    EXPECT_EQ(Engine::GetVoxelGameObject(101), Engine::Blocks.entries[0].get());
    EXPECT_EQ(Engine::GetVoxelType(30), nullptr);
    EXPECT_EQ(Engine::GetVoxelGameObject(30), Engine::Blocks.entries[0].get());
    EXPECT_EQ(Engine::GetVoxelGameObject(9)->name, "block_9");
    std::vector<std::string> errors;
    for (const auto& l : log.Lines())
        if (l.level == LogLevel::Error) errors.push_back(l.text);
    // Six failing look-ups leave three lines, one for each bad id. The two functions share this
    // memory: asking for the object of 101 or 30 after its type logs nothing new.
    EXPECT_EQ(errors, (std::vector<std::string>{"Kubrel: Invalid voxel id: 101", "Kubrel: Invalid voxel id: 50",
                                                "Kubrel: Voxel id 30 does not have the Voxel component attached!"}));
}

}  // namespace
}  // namespace dravik::testing
