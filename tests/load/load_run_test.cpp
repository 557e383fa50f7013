// Four bots edit the shared sandbox for 15 s at spawn distance 2 (a fifth
// joins at half time), on loopback and again through delayed, lossy links;
// afterwards every chunk each bot holds must equal the host's. The figures
// are printed, never judged: timing belongs to the benchmarks.
#include "engine/core/file.h"
#include "tests/testing/process.h"
#include "tests/testing/testing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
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

// kBots bots at spawn distance 2 through scripts/loadtest, its files kept in `keep`.
RunResult RunLoadTest(const TempDir& keep, int seconds, const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"/usr/bin/env", "DRAVIK_LOADTEST_SERVER=" DRAVIK_SERVER,
                                     "DRAVIK_LOADTEST_SPAWN_DISTANCE=2", "DRAVIK_LOADTEST_KEEP=" + keep.path(),
                                     LOADTEST_SCRIPT, std::to_string(kBots), std::to_string(seconds)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    RunResult run = RunProgram(argv, seconds + 100);
    std::printf("%s", run.output.c_str());
    return run;
}

TEST(LoadRunTest, FourBotsEditTheSharedWorldWithoutADesync) {
    if (Sanitized()) GTEST_SKIP() << "a load run measures the Release-like build, not the sanitizer's";
    TempDir keep;
    const RunResult run = RunLoadTest(keep, kSeconds, {});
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

// The namespaces a --link run made, named in its first line; none may be
// left once the script has ended.
std::vector<std::string> LeftNamespaces(const std::string& output) {
    const std::string mark = "in namespaces ";
    const size_t at = output.find(mark);
    if (at == std::string::npos) return {};
    const std::string prefix = output.substr(at + mark.size(), output.find('*', at) - at - mark.size());
    const RunResult list = RunProgram({"/usr/bin/env", "ip", "netns", "list"}, 10);
    std::vector<std::string> left;
    for (size_t line = 0; line < list.output.size();) {
        const size_t end = std::min(list.output.find('\n', line), list.output.size());
        const std::string name = list.output.substr(line, end - line);
        if (name.rfind(prefix, 0) == 0) left.push_back(name);
        line = end + 1;
    }
    return left;
}

// Each bot in a network namespace of its own, its link to the host's delayed
// 80 +- 20 ms each way and losing 2 % each way: the game still agrees on
// every chunk, every edit comes back, and no edit came back faster than the
// links allow (so the delay was really there).
TEST(LoadRunTest, FourBotsThroughDelayedLossyLinksStayInSync) {
    if (Sanitized()) GTEST_SKIP() << "a load run measures the Release-like build, not the sanitizer's";
    constexpr int kLinkSeconds = 20;
    TempDir keep;
    const RunResult run = RunLoadTest(keep, kLinkSeconds, {"--link", "80,20,2"});
    if (run.code == 77) GTEST_SKIP() << run.output;
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(LeftNamespaces(run.output), std::vector<std::string>{});

    for (const std::string name : {"bot-1", "bot-2", "bot-3", "bot-4", "late"}) {
        SCOPED_TRACE(name);
        const json r = Report(keep, name);
        ASSERT_TRUE(r.is_object()) << File::ReadAll(keep.path() + "/" + name + ".log").value_or("");
        EXPECT_EQ(r["desyncs"], 0) << r.dump();
        EXPECT_EQ(r["chunksUnanswered"], 0);
        EXPECT_GT(r["editsSent"].get<int>(), 0);
        EXPECT_EQ(r["editsEchoed"], r["editsSent"]);
        EXPECT_GT(r["firstFullViewMs"].get<double>(), 0) << "the whole first area arrived";
        const json echoes = r["editEchoMs"]["all"];
        ASSERT_EQ(echoes.size(), r["editsSent"].get<size_t>());
        for (const json& ms : echoes) ASSERT_GE(ms.get<double>(), 2 * (80 - 20)) << "faster than the links";
    }
}

// A --link run that fails (here: no host program) still removes every
// namespace it made.
TEST(LoadToolsTest, AFailedLinkRunLeavesNoNamespaces) {
    const RunResult run = RunProgram({"/usr/bin/env", "DRAVIK_LOADTEST_SERVER=/nonexistent/dravik-server",
                                      LOADTEST_SCRIPT, "2", "5", "--link", "10,0,0"},
                                     60);
    if (run.code == 77) GTEST_SKIP() << run.output;
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("the host did not start"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("in namespaces "), std::string::npos) << run.output;
    EXPECT_EQ(LeftNamespaces(run.output), std::vector<std::string>{});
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

// The script's link argument: anything but DELAY,JITTER,LOSS in range is a
// usage error, before anything is made.
TEST(LoadToolsTest, BadLinkArgumentsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"4", "20", "--link", "80,20"},          // no loss
        {"4", "20", "--link", "80,20,2,1"},
        {"4", "20", "--link", "80,100,2"},       // jitter over the delay
        {"4", "20", "--link", "80,20,101"},      // over 100 %
        {"4", "20", "--link", "-5,0,0"},
        {"4", "20", "--link", "80,20,two"},
        {"4", "20", "--links", "80,20,2"},
        {"4", "20", "--link"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {"/usr/bin/env", "DRAVIK_LOADTEST_SERVER=" DRAVIK_SERVER, LOADTEST_SCRIPT};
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
