// The survival level between real processes: a host and a client that
// joins after the host placed its yard, on 127.0.0.1.
#include "tests/game/flow_peers.h"

#include <algorithm>
#include <string>

namespace dravik::testing {

namespace {

using nlohmann::json;

// Objects of that name in the scene (a crate counts once by its box: its model names two parts "Crate").
int Named(const json& state, const std::string& name) {
    if (!state.is_object() || !state["names"].is_array()) return 0;
    return static_cast<int>(std::count(state["names"].begin(), state["names"].end(), name));
}

// The characters nobody plays (the yard's dummies), as "x,z" rounded to the metre, sorted.
std::vector<std::string> Unplayed(const json& characters) {
    std::vector<std::string> out;
    if (!characters.is_array()) return out;
    for (const auto& c : characters)
        if (c["ID"] == "")
            out.push_back(std::to_string(static_cast<int>(std::lround(c["position"][0].get<double>()))) + "," +
                          std::to_string(static_cast<int>(std::lround(c["position"][2].get<double>()))));
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(FlowPeersTest, ALateJoinerOfZombielandGetsTheHostsYardAndPlays) {
    Peer host(Data("host"));
    const int port = HostIn(host, true, "zombieland");
    ASSERT_GT(port, 0) << host.Output();
    ASSERT_TRUE(host.Until("state", [](const json& s) { return Named(s, "Dummy") == 3 && Named(s, "CrateBox") == 3; }))
        << host.Output();
    const std::vector<std::string> yard = Unplayed(host.Dump("characters"));
    EXPECT_EQ(yard, (std::vector<std::string>{"11,10", "5,10", "8,10"}));

    Peer client(Data("client"));
    JoinByAddress(client, port, "Ann", "zombieland");
    ASSERT_TRUE(client.WaitScene("zombieland")) << client.Output();
    ASSERT_TRUE(client.Saw("your character has been spawn on a server side")) << client.Output();
    // The host's creations reach the one who came later, once each.
    EXPECT_TRUE(client.Until("state", [](const json& s) {
        return Named(s, "Dummy") == 3 && Named(s, "Barrel") == 3 && Named(s, "CrateBox") == 3;
    })) << client.Dump("state").dump();
    EXPECT_TRUE(client.Until("characters", [&](const json& c) {
        int mine = 0;
        for (const auto& ch : c) mine += ch["IsMine"] == true;
        return c.size() == 5u && mine == 1 && Unplayed(c) == yard;
    })) << client.Dump("characters").dump();
    client.Send("exit");
    host.Send("exit");
    EXPECT_EQ(client.proc().Wait(kSlow), 0);
    EXPECT_EQ(host.proc().Wait(kSlow), 0);
}

}  // namespace

}  // namespace dravik::testing
