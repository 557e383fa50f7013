// dravik-world as a real process: usage errors, info and check on a world
// that gen saved, corruption found by check, and saves killed mid-way.
#include "engine/core/file.h"
#include "engine/core/random.h"
#include "tests/testing/process.h"
#include "tests/world/world_fixture.h"
#include "world/region_file.h"

#include <signal.h>
#include <unistd.h>

namespace dravik::testing {
namespace {

// The build passes the program's path in as a macro; holding it as a std::string lets it go
// straight into the argument lists below.
const std::string kTool = DRAVIK_WORLD_TOOL;

// Runs the tool to its end and returns its exit code and output. The list is taken by value
// because the program path is put in front of it, so callers pass only what follows the program
// name.
RunResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), kTool);
    return RunProgram(std::move(args), 60);
}

// Code 2 is kept for a bad command line. The tests below expect 1 when the world itself has errors
// and 0 when it has warnings at most.
TEST(WorldTool, BadArgumentsPrintUsageAndExit2) {
    // Besides missing and unknown words, the rows cover an option without its value, an option of
    // another command (info with --seed), and numbers out of range: seed 0 is refused because a
    // world's seed must be non-zero.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"info"},
        {"check", "a", "b"},
        {"check", "w", "--side", "0"},
        {"check", "w", "--side"},
        {"info", "w", "--seed", "3"},
        {"gen", "--chunks", "3"},
        {"gen", "--seed", "x", "--chunks", "3"},
        {"gen", "--seed", "0", "--chunks", "3"},
        {"gen", "--seed", "4", "--chunks", "-1"},
        {"gen", "--seed", "4", "--chunks", "2", "--frobnicate"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        // Names the row in a failure message, since all rows share the same two expectations.
        SCOPED_TRACE(line);
        const RunResult r = Tool(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.output.find("usage: dravik-world"), std::string::npos) << r.output;
    }
}

TEST(WorldTool, GenSavesAWorldThatInfoAndCheckRead) {
    TempDir temp;
    const std::string world = temp / "w";
    RunResult r = Tool({"gen", "--seed", "99", "--chunks", "130", "--save", world});
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("generated 130 chunks of side 16 in "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" us per chunk)"), std::string::npos);
    // The seed file holds the bare digits, without a newline. With the eight region files it makes
    // the 9 entries counted at the end.
    EXPECT_EQ(File::ReadAll(world + "/seed"), "99");

    r = Tool({"info", world});
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("seed: 99\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("region -1,-1,-1,.region: "), std::string::npos) << r.output;
    // The chunks lie on both sides of zero on each axis. Chunk -1 belongs to region -1 and chunk 0
    // to region 0, so 2 x 2 x 2 = 8 regions meet at the origin.
    EXPECT_NE(r.output.find("region files: 8\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("chunks: 130\n"), std::string::npos) << r.output;

    r = Tool({"check", world});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("130 chunks in 8 region files, 0 errors, 0 warnings"), std::string::npos) << r.output;
    // Read with the wrong side, every chunk is a problem.
    r = Tool({"check", world, "--side", "8"});
    // A chunk of side 8 has 512 blocks, while the stored runs cover 16 x 16 x 16 = 4096.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("a run reaches past the chunk's last block (side 8)"), std::string::npos) << r.output;

    // Neither command wrote anything.
    EXPECT_EQ(File::List(world).size(), 9u);
}

TEST(WorldTool, CheckReportsDamageByFileAndChunk) {
    TempDir temp;
    const std::string world = temp / "w";
    ASSERT_EQ(Tool({"gen", "--seed", "7", "--chunks", "1", "--save", world}).code, 0);
    const std::string region = world + "/0,0,0,.region";
    // The sound bytes are kept so that each damaged version below starts from them and the file
    // can be put back afterwards.
    const std::string good = *File::ReadAll(region);

    // An unknown id and pairs past a full chunk are warnings only.
    std::vector<std::u16string> records(kRegionSlots);
    // A record is a list of pairs, count then id: 4000 + 96 = 4096 fills the chunk, so the pair 5,
    // 1 is left over.
    records[0] = {4000, 500, 96, 0, 5, 1};
    ASSERT_TRUE(File::WriteAtomic(region, EncodeRegion(records)));
    RunResult r = Tool({"check", world});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("warning: " + region + ": chunk 0,0,0: unknown block id 500"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("chunk 0,0,0: pairs after the chunk is full are ignored"), std::string::npos);
    // With a table that lists 500, the same record no longer draws the unknown id warning.
    r = Tool({"check", world, "--blocks", temp.Write("table.json", R"({"0": "", "500": ""})")});
    EXPECT_EQ(r.output.find("unknown block id 500"), std::string::npos) << r.output;

    // Records that decode whole but not as the game writes them are warnings with their chunk.
    records[0] = {4096, 1};                // as written: nothing to say
    // Both runs hold id 1 and 2000 + 2096 = 4096, so a single run would do. Slot 1 is chunk 1,0,0
    // because a slot is x + 10y + 100z for coordinates from 0 to 9.
    records[1] = {2000, 1, 2096, 1};       // chunk 1,0,0
    records[2] = {0, 3, 4096, 1};          // chunk 2,0,0
    records[3] = {4000, 2, 96, 0, 9, 1};   // chunk 3,0,0
    ASSERT_TRUE(File::WriteAtomic(region, EncodeRegion(records)));
    r = Tool({"check", world});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.find("chunk 0,0,0"), std::string::npos) << r.output;
    // The space before the 3 matters: without it a count of 13 would match too. The same goes for
    // " 0 errors".
    for (const char* line : {"chunk 1,0,0: not in the form the game writes: runs that could be one",
                             "chunk 2,0,0: not in the form the game writes: a run of 0 blocks",
                             "chunk 3,0,0: pairs after the chunk is full are ignored", " 3 warnings"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;

    struct Case {
        const char* what;
        std::string bytes;
        std::string line;
    };
    // The byte 0xFF occurs nowhere in valid UTF-8, and at offset 1 it falls in the first record,
    // hence chunk 0,0,0. The byte-order mark is an error even though the whole sound file follows
    // it.
    const Case cases[] = {
        {"garbage byte", std::string(good).replace(1, 1, "\xFF"), "error: " + region + ": chunk 0,0,0: not valid UTF-8"},
        {"truncated", good.substr(0, good.size() / 2), "chunk records instead of 1000"},
        {"byte-order mark", "\xEF\xBB\xBF" + good, "starts with a byte-order mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole file, so damage from one case does not carry into the next.
        ASSERT_TRUE(File::WriteAtomic(region, c.bytes));
        r = Tool({"check", world});
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
    }
    // With the region sound again, an exit code of 1 below can come only from the seed.
    ASSERT_TRUE(File::WriteAtomic(region, good));
    // The seed is read as the game reads it: the whole file or nothing.
    for (const std::string& seed : {std::string("zero"), std::string("4\0" "479", 5), std::string("464\0\0\0" "79", 8),
                                   std::string("7\xEF\xBF\xBF\xEF\xBF\xBF\xEF\xBF\xBF"), std::string(" 7\n")}) {
        // The explicit lengths keep the zero bytes: without them the second seed would end at its
        // first zero and be a valid "4". Its literal is split because \0 followed by 47 would be
        // read as one octal escape.
        ASSERT_TRUE(File::WriteAtomic(world + "/seed", seed));
        r = Tool({"check", world});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.output.find("seed: not a non-zero decimal integer"), std::string::npos) << r.output;
    }
    // The command line is well formed, so a missing folder gives 1, not the usage code 2.
    EXPECT_EQ(Tool({"check", temp / "nowhere"}).code, 1);
}

// SIGKILL cannot be caught, so the tool gets no chance to tidy up and the files must be sound at
// every moment. The fixed random seed repeats the delays, though where a kill lands still depends
// on the machine's speed.
TEST(WorldTool, SavesKilledAtRandomMomentsLeaveACheckableWorld) {
    TempDir temp;
    Random::InitState(31);
    const int rounds = Sanitized() ? 3 : 8;
    int killedMidway = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // A new folder for each round, so check never reads files from an earlier one.
        const std::string world = temp / ("w" + std::to_string(round));
        Process gen({kTool, "gen", "--seed", "12", "--chunks", "4000", "--save", world});
        ASSERT_TRUE(gen.started());
        ::usleep(static_cast<useconds_t>(Random::Range(20, 600)) * 1000);
        gen.Signal(SIGKILL);
        const int code = gen.Wait(10);
        // A process ended by the signal reports 128 + 9 = 137. One that finished before the signal
        // reports its own code and is not counted, but its world is still checked.
        killedMidway += code == 128 + SIGKILL;
        if (!File::IsDirectory(world)) continue;  // killed before it made anything
        const RunResult r = Tool({"check", world});
        EXPECT_EQ(r.code, 0) << r.output;
        EXPECT_NE(r.output.find(" 0 errors"), std::string::npos) << r.output;
    }
    // If each run had finished before its signal, the rounds would have shown nothing about
    // interrupted saves.
    EXPECT_GT(killedMidway, 0);
}

}  // namespace
}  // namespace dravik::testing
