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
#include <utility>
#include <vector>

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

// The load tools' own arguments: what is missing or out of range is a usage error.
TEST(LoadToolsTest, BadArgumentsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bot", "127.0.0.1:9"},                                // neither --seconds nor --stop-at
        {"--bot", "nowhere", "--seconds", "5"},                  // no port
        {"--bot", "127.0.0.1:9", "--seconds", "-1"},
        {"--bot", "127.0.0.1:9", "--seconds", "5", "--seed", "0"},
        {"--bot", "127.0.0.1:9", "--stop-at", "soon"},
        {"--scene", "sandbox", "--spawn-distance", "0"},
        {"--level", "sandbox", "--spawn-distance", "65"},
        {"--bot", "127.0.0.1:9", "--seconds", "5", "--level", "sandbox"},  // two modes
        {"--load-summary", "/tmp"},                                // no --bots
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {DRAVIK_SERVER};
        argv.insert(argv.end(), args.begin(), args.end());
        const RunResult r = RunProgram(argv, 10);
        EXPECT_EQ(r.code, 2) << ::testing::PrintToString(args) << r.output;
        EXPECT_NE(r.output.find("usage:"), std::string::npos) << r.output;
    }
}

// Nobody listens: the bot gives up once the connect fails and still reports.
TEST(LoadToolsTest, ABotWithoutAHostReportsWhyAndFails) {
    TempDir dir;
    const std::string report = dir.path() + "/report.json";
    // Port 9 (discard) has no game host on loopback.
    const RunResult r = RunProgram({DRAVIK_SERVER, "--bot", "127.0.0.1:9", "--seconds", "5", "--data",
                                    dir.path() + "/bot", "--report", report},
                                   60);
    EXPECT_EQ(r.code, 1) << r.output;
    const json j = json::parse(File::ReadAll(report).value_or(""), nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.output;
    EXPECT_EQ(j["error"], "did not join the host");
    EXPECT_EQ(j["exitCode"], 1);
    EXPECT_EQ(j["desyncs"], 0);
}

// The summary judges the run by its files: a desync anywhere is exit 3, a
// bot without a report (or a host without stats) is exit 1.
TEST(LoadToolsTest, TheSummaryFailsOnADesyncOrAMissingReport) {
    const auto bot = [](int desyncs, int code) {
        return json{{"name", "b"}, {"desyncs", desyncs}, {"desyncChunks", desyncs ? json{"1,0,-2"} : json::array()},
                    {"exitCode", code}, {"editsSent", 10}, {"editsEchoed", 10}, {"firstFullViewMs", 120.5},
                    {"joinMs", 80.0}, {"firstViewChunks", 39}}
            .dump();
    };
    const std::string host = R"({"frameWorkMs": {"p50": 1, "p95": 2, "p99": 3, "max": 4}, "clients": 3})";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        int expected;
    };
    const std::vector<Case> cases = {
        {"all clean", {{"host.json", host}, {"bot-1.json", bot(0, 0)}, {"bot-2.json", bot(0, 0)}, {"late.json", bot(0, 0)}}, 0},
        {"late bot desynced", {{"host.json", host}, {"bot-1.json", bot(0, 0)}, {"bot-2.json", bot(0, 0)}, {"late.json", bot(1, 3)}}, 3},
        {"a bot never reported", {{"host.json", host}, {"bot-1.json", bot(0, 0)}, {"late.json", bot(0, 0)}}, 1},
        {"a bot failed to join", {{"host.json", host}, {"bot-1.json", bot(0, 0)}, {"bot-2.json", bot(0, 1)}, {"late.json", bot(0, 0)}}, 1},
        {"a report is cut short", {{"host.json", host}, {"bot-1.json", bot(0, 0)}, {"bot-2.json", "{\"desy"}, {"late.json", bot(0, 0)}}, 1},
        {"no host stats", {{"bot-1.json", bot(0, 0)}, {"bot-2.json", bot(0, 0)}, {"late.json", bot(0, 0)}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [name, text] : c.files) ASSERT_TRUE(File::WriteAtomic(dir.path() + "/" + name, text));
        const RunResult r = RunProgram({DRAVIK_SERVER, "--load-summary", dir.path(), "--bots", "3"}, 10);
        EXPECT_EQ(r.code, c.expected) << r.output;
        EXPECT_NE(r.output.find("desyncs: "), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace dravik::testing
