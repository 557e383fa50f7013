// Fighting across real processes on 127.0.0.1: a host and two test-peer
// clients in the combat level. Health, death, food and water are the
// host's; a client's own hits, copies and forged calls change nothing.
#include "tests/game/flow_peers.h"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <thread>

namespace dravik::testing {
namespace {

using nlohmann::json;

constexpr const char* kLevel = "flow_level";
constexpr const char* kKey = "1A-2B-3C";  // client 1's character key

glm::vec3 Vec(const json& v) { return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()}; }

const json* Find(const json& list, const char* field, const json& value) {
    if (!list.is_array()) return nullptr;
    for (const json& e : list)
        if (e.contains(field) && e[field] == value) return &e;
    return nullptr;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The end of a peer's output, for a failure's message.
std::string Tail(const Peer& p) {
    const std::string& out = p.Output();
    return out.size() > 4000 ? out.substr(out.size() - 4000) : out;
}

void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class CombatPeersTest : public FlowPeersTest {
protected:
    // A host in the combat level and two clients that joined it, each with
    // its character; client 1 plays a saved character.
    void StartAll(bool second = true) {
        StartHost();
        Join(one, "one", "Ann", kKey);
        if (second) Join(two, "two", "Bob", "");
    }
    void StartHost() {
        host = std::make_unique<Peer>(Data("host"), std::vector<std::string>{"--seconds", "240", "--creations", "4"});
        ASSERT_TRUE(host->Ready());
        for (const char* line : {"set Port 0", "set LanOnly 1", "set UserName Hal"}) host->Send(line);
        host->Send(std::string("create ") + kLevel + " 1");
        ASSERT_TRUE(host->Saw("server listening on")) << Tail(*host);
        host->Send(std::string("start ") + kLevel);
        ASSERT_TRUE(host->WaitScene(kLevel)) << Tail(*host);
        port = PrintedPort(host->Output(), "server listening on ");
        ASSERT_GT(port, 0);
    }
    void Join(std::unique_ptr<Peer>& peer, const std::string& who, const std::string& name, const std::string& key) {
        peer = std::make_unique<Peer>(Data(who), std::vector<std::string>{"--seconds", "240"});
        ASSERT_TRUE(peer->Ready());
        if (!key.empty()) peer->Send("set CharacterKey " + key);
        for (const std::string& line : std::vector<std::string>{"set SaveInterval 0.2", "set IPServer 127.0.0.1",
                                                                "set Port " + std::to_string(port), "set UserName " + name})
            peer->Send(line);
        peer->Send(std::string("start ") + kLevel);
        ASSERT_TRUE(peer->WaitScene(kLevel)) << Tail(*peer);
        ASSERT_TRUE(peer->Saw("your character has been spawn on a server side")) << Tail(*peer);
        const std::string id = peer->Dump("state")["PlayerID"];
        ASSERT_TRUE(peer->Until("characters", [&](const json& c) {
            const json* mine = Find(c, "ID", id);
            return mine && (*mine)["IsMine"] == true;
        })) << Tail(*peer);
        ASSERT_TRUE(host->Until("characters", [&](const json& c) { return Find(c, "ID", id) != nullptr; }));
    }
    std::vector<Peer*> All() { return {host.get(), one.get(), two.get()}; }

    // That player's character as `peer` holds it; null when it has none.
    static std::optional<json> CharacterIn(Peer& peer, const std::string& id) {
        const json list = peer.Dump("characters");
        const json* c = Find(list, "ID", id);
        return c ? std::optional<json>(*c) : std::nullopt;
    }
    // Until every peer's copy of player `id`'s character holds `field` == value.
    bool EverywhereIs(const std::string& id, const char* field, const json& value, double seconds = 10) {
        for (Peer* p : All())
            if (p && !p->Until("characters", [&](const json& c) {
                    const json* e = Find(c, "ID", id);
                    return e && e->contains(field) && (*e)[field] == value;
                }, seconds))
                return false;
        return true;
    }
    // The host's answers read up to now hold `line` at least `times` times.
    static bool HostSaid(Peer& host, const std::string& line, size_t times, double seconds = 10) {
        const double end = Time::WallClock() + seconds;
        while (Count(host.Output(), line) < times && Time::WallClock() < end) host.Ask("dump ID popup");
        return Count(host.Output(), line) >= times;
    }

    std::unique_ptr<Peer> host, one, two;
    int port = 0;
};

std::string UserIdIn(const std::string& output) {
    static const std::regex pattern("UID is ([0-9A-F]+-[0-9A-F]+-[0-9A-F]+)");
    std::smatch m;
    return std::regex_search(output, m, pattern) ? m[1].str() : "";
}

TEST_F(CombatPeersTest, ACharacterKilledThroughDamageDiesOnTheHostAndLeavesABodyEverywhere) {
    StartAll();
    const std::string key = "POS" + UserIdIn(one->Output()) + "_" + kLevel + "_" + kKey + "_Ann";
    ASSERT_TRUE(host->Until("pref " + key, [](const json& p) { return p.is_string() && !p.get<std::string>().empty(); }))
        << "client 1's record reaches the host";

    // Client 1's own hurt and its copy's health at 0 are its own business.
    EXPECT_EQ(one->Ask("hurt ID player:1 60"), "ok");
    EXPECT_EQ(one->Ask("setfield ID player:1 DamageManager HP 0"), "ok");
    Pause(1.0);
    for (Peer* p : {host.get(), two.get()}) {
        const auto c = CharacterIn(*p, "1");
        ASSERT_TRUE(c) << Tail(*p);
        EXPECT_EQ((*c)["HP"], 100);
        EXPECT_EQ((*c)["isAlive"], true);
    }
    EXPECT_EQ(one->Dump("state")["playing"], true);
    one->Send("setfield ID player:1 DamageManager HP 100");

    // The host's hurt is everyone's.
    EXPECT_EQ(host->Ask("hurt ID player:1 40"), "ok");
    EXPECT_TRUE(EverywhereIs("1", "HP", 60)) << one->Dump("characters").dump();

    // The killing blow: gone everywhere, a body where it stood.
    std::vector<json> before;
    for (Peer* p : All()) before.push_back(p->Dump("bones player:1"));
    EXPECT_EQ(host->Ask("hurt ID player:1 100"), "ok");
    for (Peer* p : All()) {
        EXPECT_TRUE(p->Until("characters", [](const json& c) { return Find(c, "ID", "1") == nullptr; }, 10))
            << p->Dump("characters").dump();
    }
    EXPECT_TRUE(host->Saw("heard DropItem on '")) << Tail(*host);
    for (size_t i = 0; i < All().size(); ++i) {
        Peer& p = *All()[i];
        if (!p.Until("bodies", [](const json& b) { return b.is_array() && b.size() == 1; }, 5)) {
            ADD_FAILURE() << "peer " << i << " has no body: " << p.Dump("bodies").dump();
            continue;
        }
        const json pose = p.Dump("bodies")[0]["firstPose"];
        int matched = 0;
        for (const auto& [bone, at] : pose.items()) {
            if (bone[0] == '.' || !before[i].contains(bone)) continue;
            ++matched;
            EXPECT_LT(glm::distance(Vec(at), Vec(before[i][bone])), 0.15f) << "peer " << i << " " << bone;
        }
        EXPECT_GT(matched, 0) << "the body has parts named as the character's: " << pose.dump();
        EXPECT_LT(glm::distance(Vec(pose["."]), Vec(before[i]["."])), 0.15f);
    }

    // The saved character is gone for good: blanked, and a late save cannot refill it.
    EXPECT_TRUE(host->Until("pref " + key, [](const json& p) { return p == ""; }, 5)) << host->Dump("pref " + key);
    const std::string record = UserIdIn(one->Output()) + "^Ann^^^0^5,41,5^" + kLevel + "^100^100^100^" + kKey;
    EXPECT_EQ(one->Ask("rpc ID view=save SaveToServer s:" + record), "ok");
    EXPECT_TRUE(host->Saw("PlayerSave: refused SaveToServer from player 1", 5)) << Tail(*host);
    EXPECT_EQ(host->Dump("pref " + key), "");

    // Client 1 watches its body, then comes back.
    EXPECT_TRUE(one->Until("state", [](const json& s) {
        return s["playing"] == false && s["spectator"] == true && s["spectatorLooksAt"] != "";
    })) << one->Dump("state").dump();
    EXPECT_TRUE(one->Until("texts", [](const json& t) {
        return std::find(t.begin(), t.end(), "Re Spawn") != t.end();
    }));
    one->Send("click Re Spawn");
    EXPECT_TRUE(one->Until("state", [](const json& s) { return s["playing"] == true && s["spectator"] == false; }))
        << Tail(*one);
    EXPECT_TRUE(EverywhereIs("1", "HP", 100)) << host->Dump("characters").dump();
}

// One forged or out-of-bounds call or creation, and the line the host writes for it.
struct Forgery {
    const char* who;  // "one" or "two"
    std::string command;
    std::string line;
};

TEST_F(CombatPeersTest, ForgedCallsAndCreationsAreRefusedAndChangeNoPeer) {
    StartAll();
    // A long flight, so client 1's grenade is there for the whole table.
    ASSERT_EQ(one->Ask("setfield ID template:grenade Projectile Duration 100"), "ok");
    const std::string grenade = one->Ask("throw ID 0 1.5 1 0 0 0");
    ASSERT_NE(grenade, "refused");
    ASSERT_TRUE(host->Until("grenades", [&](const json& g) { return Find(g, "view", std::stoi(grenade)) != nullptr; }));
    std::vector<size_t> charactersBefore, damageablesBefore;
    for (Peer* p : All()) {
        charactersBefore.push_back(p->Dump("characters").size());
        damageablesBefore.push_back(p->Dump("damageables").size());
    }

    const std::string c1 = "view=player:1 ";
    const std::string refusedBy = "only the server may send it";
    std::string directions;
    for (int i = 0; i < 33; ++i) directions += std::string(i ? "|" : "") + "0,0,1";
    const std::vector<Forgery> rows = {
        {"two", "rpc ID " + c1 + "to=All applyDamage i:50 v:0,1,0 s:2 s:-", "Net: refused 'applyDamage' from player 2: " + refusedBy},
        {"two", "rpc ID " + c1 + "to=Others applyDamage i:50 v:0,1,0 s:2 s:-", "Net: refused 'applyDamage' from player 2: " + refusedBy},
        {"two", "rpc ID " + c1 + "to=Server applyDamage i:50 v:0,1,0 s:2 s:-", "Net: refused 'applyDamage' from player 2: " + refusedBy},
        {"two", "rpc ID " + c1 + "to=Others updateData s:1 s:red i:1", "Net: refused 'updateData' from player 2: " + refusedBy},
        {"two", "rpc ID " + c1 + "to=Others initializeData i:1", "Net: refused 'initializeData' from player 2: " + refusedBy},
        {"two", "rpc ID " + c1 + "to=Others eatUpdate i:0", "Net: refused 'eatUpdate' from player 2: " + refusedBy},
        {"two", "rpc ID " + c1 + "Eating i:-1000", "Net: refused 'Eating' from player 2: only the view's controller may send it"},
        {"two", "rpc ID " + c1 + "ServerHeal i:50", "Net: refused 'ServerHeal' from player 2: only the view's controller may send it"},
        {"two", "rpc ID " + c1 + "from=1 to=All doDamage v:0,1,0 l:0,0,1 i:500 f:10 i:1 s:1 s:-",
         "Net: refused 'doDamage' from player 2: only the view's controller may send it"},
        {"two", "rpc ID view=view:" + grenade + " to=Others PositionUpdate v:0,100,0 q:1,0,0,0 s:2",
         "Net: refused 'PositionUpdate' from player 2: only the view's owner may send it"},
        {"one", "rpc ID " + c1 + "to=All doDamage v:0,1,0 l:" + directions + " i:5 f:10 i:1 s:1 s:-",
         "Net: dropped malformed message from player 1: "},
        {"one", "rpc ID " + c1 + "to=All doDamage v:0,1,0 l:0,0,1 i:5000 f:10 i:1 s:1 s:-",
         "Damage: refused doDamage from player 1 on '"},
        {"two", "rawcreate ID barrel 8 41 8", "Net: refused creation of 'barrel' from player 2: clients may not create it"},
        {"two", "rawcreate ID grenade 8 45 8 3", ""},
        {"two", "rawcreate ID grenade 9 45 8 3", ""},
        {"two", "rawcreate ID grenade 10 45 8 3", ""},
        {"two", "rawcreate ID grenade 11 45 8 3", ""},
        {"two", "rawcreate ID grenade 12 45 8 3", "Net: refused creation of 'grenade' from player 2: at its cap of 4 live creations"},
    };
    for (const Forgery& row : rows) {
        SCOPED_TRACE(row.command);
        Peer& from = row.who == std::string("one") ? *one : *two;
        const size_t said = Count(host->Output(), row.line);
        ASSERT_EQ(from.Ask(row.command), "ok");
        if (!row.line.empty()) {
            EXPECT_TRUE(HostSaid(*host, row.line, said + 1)) << Tail(*host);
        }
    }
    // The same reason from the same player is written once a second.
    Pause(1.1);
    ASSERT_EQ(two->Ask("rawcreate ID player_farmer 8 41 8"), "ok");
    EXPECT_TRUE(HostSaid(*host, "Net: refused creation of 'player_farmer' from player 2: clients may not create it", 1))
        << Tail(*host);

    // Nobody's state moved: not the character, not its grenade, no new barrel or character.
    for (size_t i = 0; i < All().size(); ++i) {
        Peer* p = All()[i];
        const auto c = CharacterIn(*p, "1");
        ASSERT_TRUE(c);
        EXPECT_EQ((*c)["HP"], 100) << p->Dump("characters").dump();
        EXPECT_EQ((*c)["Team"], "");
        if (c->contains("Hungry")) {
            EXPECT_EQ((*c)["Hungry"], 100);
        }
        const json held = p->Dump("grenades");
        const json* g = Find(held, "view", std::stoi(grenade));
        ASSERT_NE(g, nullptr);
        EXPECT_LT(Vec((*g)["position"]).y, 90.f);
        EXPECT_EQ(p->Dump("characters").size(), charactersBefore[i]);
        EXPECT_EQ(p->Dump("damageables").size(), damageablesBefore[i]);
    }
    const json grenades = host->Dump("grenades");
    EXPECT_EQ(std::count_if(grenades.begin(), grenades.end(), [](const json& g) { return g["owner"] == 2; }), 4)
        << grenades.dump();
}

}  // namespace
}  // namespace dravik::testing
