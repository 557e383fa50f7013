// A peer that never joins floods a real server with random ENet packets
// (tests/server/netfuzz): the server writes a handful of lines, not one per
// packet, cuts the peer off, and a real client joins while the flood runs
// and after it. For the dedicated host and for the master server alike.
#include "tests/testing/process.h"
#include "tests/testing/testing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace dravik::testing {
namespace {

constexpr const char* kListening = "listening on 127.0.0.1:";

int CountLines(const std::string& text, size_t from) {
    int n = 0;
    for (size_t i = from; i < text.size(); ++i) n += text[i] == '\n';
    return n;
}

// Reads what the process wrote so far.
void Drain(Process& p) { p.WaitForLine("\x01 no such line", 0.3); }

struct Target {
    const char* name;
    std::function<std::vector<std::string>(const TempDir&)> server;
    // A real client of that server, and the line that shows it was answered.
    std::function<std::vector<std::string>(const TempDir&, int port, const std::string& tag)> client;
    const char* answered;
};

TEST(FloodTest, APeerThatNeverJoinsIsHeardOnceAWhileAndCutOff) {
    const long packets = Sanitized() ? 20000 : 100000;
    const Target targets[] = {
        {"dedicated host",
         [](const TempDir& t) {
             return std::vector<std::string>{SERVER_PROGRAM, "--level", "sandbox", "--port", "0", "--bind", "127.0.0.1",
                                             "--spawn-distance", "2", "--data", t / "host"};
         },
         [](const TempDir& t, int port, const std::string& tag) {
             return std::vector<std::string>{SERVER_PROGRAM, "--bot", "127.0.0.1:" + std::to_string(port), "--seconds",
                                             "3", "--data", t / ("bot-" + tag)};
         },
         "Bot: joined in"},
        {"master server",
         [](const TempDir&) { return std::vector<std::string>{MASTER_PROGRAM, "--port", "0", "--bind", "127.0.0.1"}; },
         [](const TempDir&, int port, const std::string&) {
             return std::vector<std::string>{NETPEER, "--list", "dravik", "--master",
                                             "127.0.0.1:" + std::to_string(port), "--seconds", "3"};
         },
         "hosts 0:"},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        TempDir temp;
        Process server(target.server(temp));
        ASSERT_TRUE(server.WaitForLine(kListening, 60)) << server.Output();
        const std::string& out = server.Output();
        const int port = std::atoi(out.c_str() + out.find(kListening) + std::string(kListening).size());
        Drain(server);
        const size_t floodStart = server.Output().size();

        // Paced to last about eight seconds, so the first client joins during it.
        const std::string rate = std::to_string(packets / 8);
        Process fuzz({NETFUZZ, "--port", std::to_string(port), "--packets", std::to_string(packets), "--seed", "17",
                      "--rate", rate});
        ASSERT_TRUE(fuzz.WaitForLine("netfuzz: link 1 up", 10)) << fuzz.Output();
        Process during(target.client(temp, port, "during"));
        EXPECT_TRUE(during.WaitForLine(target.answered, 60)) << during.Output();
        EXPECT_FALSE(fuzz.WaitForLine("netfuzz: sent", 0.01)) << "the client was to join while the flood ran";
        EXPECT_EQ(during.Wait(60), 0) << during.Output();
        ASSERT_EQ(fuzz.Wait(150), 0) << fuzz.Output();
        Drain(server);
        const int floodLines = CountLines(server.Output(), floodStart);

        const RunResult after = RunProgram(target.client(temp, port, "after"), 60);
        EXPECT_NE(after.output.find(target.answered), std::string::npos) << after.output;
        EXPECT_EQ(after.code, 0) << after.output;

        const std::string& report = fuzz.Output();
        const std::string summary = report.substr(report.find("netfuzz: sent"));
        long sent = 0, links = 0, cut = 0, first = 0;
        std::sscanf(summary.c_str(), "netfuzz: sent %ld packets in %*f s over %ld links; cut off %ld times, the first after %ld",
                    &sent, &links, &cut, &first);
        std::printf("%s: %d lines written while %s%s", target.name, floodLines, summary.c_str(),
                    server.Output().substr(floodStart).c_str());
        EXPECT_EQ(sent, packets);
        EXPECT_LT(floodLines, 100) << server.Output().substr(floodStart, 4000);
        EXPECT_GE(cut, 1) << "the peer is cut off";
        EXPECT_NE(server.Output().find("malformed messages within 10 s before joining"), std::string::npos);
        server.Signal(SIGTERM);
        EXPECT_EQ(server.Wait(30), 0) << server.Output().substr(server.Output().size() > 4000 ? server.Output().size() - 4000 : 0);
    }
}

}  // namespace
}  // namespace dravik::testing
