// The headless runner as a real process: unpaced frames, usage errors and
// quitting on a signal the way the game quits.
#include "tests/testing/process.h"
#include "engine/core/file.h"
#include "tests/testing/testing.h"

#include <csignal>

namespace dravik::testing {
namespace {

TEST(RunnerTest, RunsAMinuteOfFramesUnpacedAndReportsStats) {
    TempDir dir;
    const auto r = RunProgram({SERVER_PROGRAM, "--scene", "core_test", "--frames", "3600", "--data", dir / "data",
                        "--stats", dir / "stats.json"});
    EXPECT_EQ(r.code, 0) << r.output;
    // Started in frame 1, so each beat lands a frame past the whole second.
    EXPECT_NE(r.output.find("Heartbeat: frame 121 at 2.0 s"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Heartbeat: quitting at frame 3600"), std::string::npos) << r.output;
    const std::string stats = File::ReadAll(dir / "stats.json").value_or("");
    EXPECT_NE(stats.find("\"frames\": 3600"), std::string::npos) << stats;
    EXPECT_NE(stats.find("\"gameSeconds\": 60.000"), std::string::npos) << stats;
}

TEST(RunnerTest, BadArgumentsPrintUsageAndExit2) {
    const std::vector<std::vector<std::string>> cases = {
        {SERVER_PROGRAM},
        {SERVER_PROGRAM, "--scene"},
        {SERVER_PROGRAM, "--scene", "core_test", "--frames", "ten"},
        {SERVER_PROGRAM, "--scene", "core_test", "--frames", "-5"},
        {SERVER_PROGRAM, "--scene", "core_test", "--colour", "red"},
        {SERVER_PROGRAM, "--bot", "127.0.0.1:1"},
        {SERVER_PROGRAM, "--level", "sandbox", "--data", ""},
    };
    for (const auto& argv : cases) {
        const auto r = RunProgram(argv);
        EXPECT_EQ(r.code, 2) << r.output;
        EXPECT_NE(r.output.find("usage: dravik-server"), std::string::npos) << r.output;
    }
}

TEST(RunnerTest, AnUnknownSceneFailsWithItsName) {
    TempDir dir;
    const auto r = RunProgram({SERVER_PROGRAM, "--scene", "../../etc/passwd", "--frames", "1", "--data", dir / "data"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("Level: '../../etc/passwd' is not in the build list"), std::string::npos) << r.output;
}

TEST(RunnerTest, AHostThatCannotKeepItsWorldOrItsFiguresExits1) {
    TempDir dir;
    const std::string file = dir.Write("plain", "x");
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string line;
    };
    const Case cases[] = {
        {"data folder is a file",
         {SERVER_PROGRAM, "--level", "sandbox", "--port", "0", "--bind", "127.0.0.1", "--data", file, "--frames", "5"},
         "dravik-server: cannot use the data folder " + file},
        {"data folder under a file",
         {SERVER_PROGRAM, "--scene", "core_test", "--data", file + "/data", "--frames", "5"},
         "dravik-server: cannot use the data folder " + file + "/data"},
        {"stats cannot be written",
         {SERVER_PROGRAM, "--level", "sandbox", "--port", "0", "--bind", "127.0.0.1", "--spawn-distance", "2", "--data",
          dir / "data", "--frames", "30", "--stats", "/no/such/dir/x"},
         "Server: cannot write stats: cannot create /no/such/dir/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = RunProgram(c.argv, 60);
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("kept in memory"), std::string::npos) << "it never hosts on: " << r.output;
    }
}

TEST(RunnerTest, SigintAndSigtermQuitLikeTheGame) {
    for (int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        Process p({SERVER_PROGRAM, "--scene", "core_test", "--data", dir / "data"});
        ASSERT_TRUE(p.WaitForLine("Server: running 'core_test' headless", 20)) << p.Output();
        p.Signal(signal);
        EXPECT_EQ(p.Wait(20), 0) << p.Output();
        EXPECT_NE(p.Output().find("Heartbeat: quitting at frame"), std::string::npos) << p.Output();
    }
}

}  // namespace
}  // namespace dravik::testing
