// Four bots edit the shared sandbox for 15 s at spawn distance 2 (a fifth
// joins at half time); afterwards every chunk each bot holds must equal the
// host's. The figures are printed, never judged: timing belongs to the
// benchmarks.
#include "engine/core/file.h"
#include "tests/testing/process.h"
#include "tests/testing/testing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace dravik::testing {
namespace {

using nlohmann::json;

constexpr int kBots = 4;
constexpr int kSeconds = 15;

json Report(const TempDir& dir, const std::string& name) {
    const std::string text = File::ReadAll(dir.path() + "/" + name + ".json").value_or("");
    return json::parse(text, nullptr, false);
}

TEST(LoadRunTest, FourBotsEditTheSharedWorldWithoutADesync) {
    if (Sanitized()) GTEST_SKIP() << "a load run measures the Release-like build, not the sanitizer's";
    TempDir keep;
    const RunResult run = RunProgram(
        {"/usr/bin/env", "DRAVIK_LOADTEST_SERVER=" DRAVIK_SERVER, "DRAVIK_LOADTEST_SPAWN_DISTANCE=2",
         "DRAVIK_LOADTEST_KEEP=" + keep.path(), LOADTEST_SCRIPT, std::to_string(kBots),
         std::to_string(kSeconds)},
        kSeconds + 90);
    std::printf("%s", run.output.c_str());
    ASSERT_EQ(run.code, 0) << run.output;

    // What each bot says it did: the load was real, and every edit came back.
    for (const std::string name : {"bot-1", "bot-2", "bot-3", "bot-4", "late"}) {
        SCOPED_TRACE(name);
        const json r = Report(keep, name);
        ASSERT_TRUE(r.is_object()) << File::ReadAll(keep.path() + "/" + name + ".log").value_or("");
        EXPECT_EQ(r["desyncs"], 0) << r.dump();
        EXPECT_EQ(r["spawnDistance"], 2);
        EXPECT_GT(r["chunksHeld"].get<int>(), 0);
        EXPECT_EQ(r["chunksUnanswered"], 0);
        EXPECT_GT(r["editsSent"].get<int>(), 0);
        EXPECT_EQ(r["editsEchoed"], r["editsSent"]);
        EXPECT_GT(r["firstFullViewMs"].get<double>(), 0) << "the whole first area arrived";
    }
    // Between them the bots edited chunk borders and each other's chunks.
    int borders = 0, shared = 0;
    for (const std::string name : {"bot-1", "bot-2", "bot-3", "bot-4"}) {
        const json r = Report(keep, name);
        borders += r.value("editsOnBorders", 0);
        shared += r.value("editsInSharedChunks", 0);
    }
    EXPECT_GT(borders, 0);
    EXPECT_GT(shared, 0);

    const json host = json::parse(File::ReadAll(keep.path() + "/host.json").value_or(""), nullptr, false);
    ASSERT_TRUE(host.is_object());
    EXPECT_EQ(host["level"], "sandbox");
    EXPECT_EQ(host["clients"], kBots + 1);
    EXPECT_EQ(host["edits"]["refused"], 0);
    EXPECT_EQ(host["requests"]["refused"], 0);
}

}  // namespace
}  // namespace dravik::testing
