// The headless walk as real dravik-server processes on one world folder: the
// first run generates and saves, the world checks clean, the second run
// loads what the first saved.
#include "engine/core/file.h"
#include "tests/testing/process.h"
#include "tests/testing/testing.h"

#include <regex>

namespace dravik::testing {
namespace {

struct Summary {
    long created = -1, loaded = -1, generated = -1, meshed = -1, saved = -1, destroyed = -1, peak = -1, over = -1,
         frames = -1, missing = -1;
};

bool ReadSummary(const std::string& output, Summary& s) {
    const std::regex line(
        "Server: chunks created (\\d+), loaded (\\d+), generated (\\d+), meshed (\\d+), saved (\\d+), destroyed "
        "(\\d+); peak registered (\\d+); frames over budget (\\d+) of (\\d+); missing within range (\\d+)");
    std::smatch m;
    if (!std::regex_search(output, m, line)) return false;
    long* fields[] = {&s.created, &s.loaded, &s.generated, &s.meshed, &s.saved,
                      &s.destroyed, &s.peak, &s.over, &s.frames, &s.missing};
    for (size_t i = 0; i < 10; ++i) *fields[i] = std::stol(m[i + 1].str());
    return true;
}

TEST(ChunkWalk, AWalkThroughNegativeChunksSavesAndASecondRunLoadsIt) {
    TempDir temp;
    const std::string data = temp / "data";
    const std::vector<std::string> run = {DRAVIK_SERVER, "--scene", "chunk_walk", "--data", data, "--frames", "3000"};
    const RunResult first = RunProgram(run, 240);
    ASSERT_EQ(first.code, 0) << first.output;
    Summary a;
    ASSERT_TRUE(ReadSummary(first.output, a)) << first.output;
    EXPECT_GT(a.generated, 1000);
    EXPECT_EQ(a.created, a.loaded + a.generated);
    EXPECT_GT(a.destroyed, 0) << "chunks beyond range are removed";
    EXPECT_EQ(a.saved, a.destroyed) << "every removed chunk was saved first";
    EXPECT_GT(a.meshed, 0);
    EXPECT_EQ(a.missing, 0) << "the fill around the end of the path is whole";
    EXPECT_TRUE(first.output.find("Kubrel: World saved successfully.") != std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("[error]"), std::string::npos) << first.output;

    const std::string world = temp / "Worlds/0";
    const RunResult check = RunProgram({DRAVIK_WORLD_TOOL, "check", world}, 120);
    EXPECT_EQ(check.code, 0) << check.output;
    EXPECT_NE(check.output.find(" 0 errors"), std::string::npos) << check.output;

    const RunResult second = RunProgram(run, 240);
    ASSERT_EQ(second.code, 0) << second.output;
    Summary b;
    ASSERT_TRUE(ReadSummary(second.output, b)) << second.output;
    // The walk runs on game time and the fill on the wall clock, so a slower
    // machine (the sanitizer build: one in ten) reaches chunks the first run
    // never made; the rest load.
    EXPECT_EQ(b.created, b.loaded + b.generated);
    EXPECT_GT(b.loaded, 4 * b.generated) << "the same walk finds what the first one saved";
    EXPECT_GT(b.loaded, a.generated / 2);
    EXPECT_EQ(b.missing, 0);
}

}  // namespace
}  // namespace dravik::testing
