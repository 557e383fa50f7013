// tests/game/flow_peers.h
//
// What the multi-process game tests share: a test peer driven on stdin
// (commands in, "ID answer" lines out) and a fixture with the flow content,
// a master server, hosts and clients on 127.0.0.1. Every server binds port
// 0 and the tests read the port each one printed.
#pragma once

#include "engine/core/time.h"
#include "tests/game/flow_content.h"
#include "tests/testing/process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace dravik::testing {

inline constexpr double kSlow = 30;  // seconds for anything that waits on another process

// One test peer: commands in, "ID answer" lines out.
class Peer {
public:
    Peer(const std::string& data, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {BuiltProgram("tests/game/flowpeer"), "--data", data};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process = std::make_unique<Process>(argv, true);
    }
    bool Ready() { return process->WaitForLine("ready ", kSlow); }
    void Send(const std::string& line) { process->Write(line + "\n"); }
    // The answer to a command that prints "ID ...".
    std::string Ask(const std::string& command) {
        const std::string id = "q" + std::to_string(++asked);
        Send(Replace(command, "ID", id));
        const std::string tag = "\n" + id + " ";
        if (!process->WaitForLine(id + " ", kSlow)) return "";
        const std::string& out = process->Output();
        size_t at = out.find(tag);
        at = at == std::string::npos ? 0 : at + 1;
        const size_t end = out.find('\n', at);
        return out.substr(at + tag.size() - 1, end - at - tag.size() + 1);
    }
    nlohmann::json Dump(const std::string& what) { return nlohmann::json::parse(Ask("dump ID " + what), nullptr, false); }
    bool WaitScene(const std::string& scene) { return Ask("wait ID scene " + scene + " 30") == "ok"; }
    // Polls a dump until `ok` holds for it.
    bool Until(const std::string& what, const std::function<bool(const nlohmann::json&)>& ok, double seconds = kSlow) {
        const double end = Time::WallClock() + seconds;
        while (Time::WallClock() < end) {
            if (ok(Dump(what))) return true;
        }
        return false;
    }
    bool Saw(const std::string& text, double seconds = kSlow) { return process->WaitForLine(text, seconds); }
    const std::string& Output() const { return process->Output(); }
    Process& proc() { return *process; }

private:
    static std::string Replace(std::string s, const std::string& from, const std::string& to) {
        const size_t spaced = s.find(" " + from + " "), last = s.find(" " + from);
        const size_t at = spaced != std::string::npos ? spaced + 1 : last != std::string::npos ? last + 1 : last;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    }
    std::unique_ptr<Process> process;
    int asked = 0;
};

inline int PrintedPort(const std::string& output, const std::string& before) {
    const std::regex pattern(before + "[0-9.]+:([0-9]+)");
    std::smatch m;
    return std::regex_search(output, m, pattern) ? std::atoi(m[1].str().c_str()) : 0;
}

// The user id a peer printed when it made or read its own.
inline std::string UserIdIn(const std::string& output) {
    std::smatch m;
    static const std::regex pattern("UID is ([0-9A-F]+-[0-9A-F]+-[0-9A-F]+)");
    return std::regex_search(output, m, pattern) ? m[1].str() : "";
}

class FlowPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        content = MakeFlowContent(temp);
        ::setenv("DRAVIK_CONTENT", content.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("DRAVIK_CONTENT"); }

    std::string Data(const std::string& who) { return temp / who; }
    int StartMaster() {
        master = std::make_unique<Process>(std::vector<std::string>{BuiltProgram("apps/dravik-master/dravik-master"),
                                                                    "--port", "0", "--bind", "127.0.0.1"});
        if (!master->WaitForLine("listening on", kSlow)) return 0;
        return PrintedPort(master->Output(), "listening on ");
    }
    // A test-peer host in `level`; its port.
    int HostIn(Peer& host, bool lanOnly, const std::string& level = "flow_level") {
        EXPECT_TRUE(host.Ready());
        host.Send("set Port 0");
        host.Send(std::string("set LanOnly ") + (lanOnly ? "1" : "0"));
        host.Send("set UserName Host");
        host.Send("create " + level + " 1");
        if (!host.Saw("server listening on")) return 0;
        host.Send("start " + level);
        EXPECT_TRUE(host.WaitScene(level));
        return PrintedPort(host.Output(), "server listening on ");
    }
    void JoinByAddress(Peer& client, int port, const std::string& name, const std::string& level = "flow_level") {
        ASSERT_TRUE(client.Ready());
        client.Send("set IPServer 127.0.0.1");
        client.Send("set Port " + std::to_string(port));
        client.Send("set UserName " + name);
        client.Send("start " + level);
    }
    // A dedicated host of flow_level on a data folder; its port once it listens.
    static std::unique_ptr<Process> StartDedicated(const std::string& data, int& port) {
        auto server = std::make_unique<Process>(std::vector<std::string>{
            BuiltProgram("apps/dravik-server/dravik-server"), "--level", "flow_level", "--port", "0", "--bind", "127.0.0.1",
            "--name", "Box", "--data", data});
        port = server->WaitForLine("Server Load level", kSlow) ? PrintedPort(server->Output(), "\nlistening on ") : 0;
        return server;
    }

    // A client that joined and holds the chunk of the spawn areas, (0, 2, 0).
    void JoinAndHoldSpawnChunk(Peer& client, int port, const std::string& name) {
        JoinByAddress(client, port, name);
        ASSERT_TRUE(client.WaitScene("flow_level")) << client.Output();
        ASSERT_TRUE(client.Saw("your character has been spawn on a server side")) << client.Output();
        ASSERT_EQ(client.Ask("wait ID chunk 0 2 0 30"), "ok") << client.Output();
    }

    TempDir temp;
    std::string content;
    std::unique_ptr<Process> master;
};

}  // namespace dravik::testing
