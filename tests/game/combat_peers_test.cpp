// Fighting across real processes on 127.0.0.1: a host and two test-peer
// clients in the combat level. Health, death, food and water are the
// host's; a client's own hits, copies and forged calls change nothing.
//
// The level's places (its scene says them): flat ground with its top at
// y 7.5, spawn areas at (8, 40, 12) and (8, 40, 4), the host's dummies at
// x 14 and z 4, 8 (team "red") and 12 (no team), a barrel at (20, 7.5, 8), a
// crate at (14, 7.5, 16) and a stone wall across x 3.5..12.5 at z 20.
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

constexpr const char* kLevel = "combat_test";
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

// The host's dummies by their team, as it holds them: view ids.
struct Dummies {
    int red = -1, mate = -1, plain = -1;  // mate: the other red one
};

Dummies DummiesOf(Peer& host) {
    Dummies d;
    for (const json& e : host.Dump("damageables")) {
        if (e["name"] != "Dummy") continue;
        const int view = e["view"];
        if (e["Team"] == "red")
            (d.red < 0 ? d.red : d.mate) = view;
        else
            d.plain = view;
    }
    return d;
}

int HpIn(Peer& p, int view) {
    const json list = p.Dump("damageables");
    const json* e = Find(list, "view", view);
    return e ? (*e)["HP"].get<int>() : -1;
}

// Until every peer holds that object at `hp`.
bool EverywhereHp(const std::vector<Peer*>& peers, int view, int hp, double seconds = 10) {
    for (Peer* p : peers)
        if (!p->Until(
                "damageables",
                [&](const json& list) {
                    const json* e = Find(list, "view", view);
                    return e && (*e)["HP"] == hp;
                },
                seconds))
            return false;
    return true;
}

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
        for (const std::string& line :
             std::vector<std::string>{"set SaveInterval 0.2", "set IPServer 127.0.0.1",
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
            if (p && !p->Until(
                         "characters",
                         [&](const json& c) {
                             const json* e = Find(c, "ID", id);
                             return e && e->contains(field) && (*e)[field] == value;
                         },
                         seconds))
                return false;
        return true;
    }
    // The host's answers read up to now hold `line` at least `times` times.
    static bool HostSaid(Peer& host, const std::string& line, size_t times, double seconds = 10) {
        const double end = Time::WallClock() + seconds;
        while (Count(host.Output(), line) < times && Time::WallClock() < end) host.Ask("dump ID popup");
        return Count(host.Output(), line) >= times;
    }

    // One body on every peer, posed the frame it appeared as the character
    // stood there: its parts named as the character's where those were.
    void ExpectPosedBodies(const std::vector<json>& before) {
        for (size_t i = 0; i < All().size(); ++i) {
            Peer& p = *All()[i];
            if (!p.Until(
                    "bodies", [](const json& b) { return b.is_array() && b.size() == 1; }, 5)) {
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
    }

    // Client 1 throws at 25 m from the plain dummy, 17 and 21 m from the red
    // ones; its team is red. The barrel is made to survive (its blast would
    // count again), host and client 2 stand behind the wall. One blast on
    // every peer, counted once; the plain dummy's health after it.
    int ThrowAtThePlainDummy(const Dummies& dummies) {
        EXPECT_EQ(host->Ask("setfield ID player:1 DamageManager Team \"red\""), "ok");
        for (const char* field : {"HPmax", "HP"})
            EXPECT_EQ(host->Ask(std::string("setfield ID Barrel DamageManager ") + field + " 1000"), "ok");
        // The plain dummy takes the blast on every hit part: it must live through it.
        const std::string plain = "view:" + std::to_string(dummies.plain);
        for (Peer* p : All()) EXPECT_EQ(p->Ask("setfield ID " + plain + " DamageManager HPmax 1000"), "ok");
        EXPECT_EQ(host->Ask("setfield ID " + plain + " DamageManager HP 1000"), "ok");
        EXPECT_TRUE(EverywhereHp(All(), dummies.plain, 1000));
        host->Send("move 6 9 26");
        two->Send("move 10 9 26");
        Pause(1.0);
        const int plainBefore = HpIn(*host, dummies.plain);
        EXPECT_NE(one->Ask("throw ID 14 8.5 -13 0 0 0"), "refused");
        for (Peer* p : All())
            EXPECT_TRUE(p->Until(
                "explosions", [](const json& e) { return e.size() == 1; }, 10))
                << p->Dump("explosions").dump();
        Pause(0.5);
        for (Peer* p : All()) {
            const json blasts = p->Dump("explosions");
            if (blasts.size() != 1) {
                ADD_FAILURE() << blasts.dump();
                continue;
            }
            EXPECT_EQ(blasts[0]["OwnerID"], "1");
            EXPECT_LT(glm::distance(Vec(blasts[0]["position"]), glm::vec3(14, 7.5f, -13)), 1.5f) << blasts.dump();
        }
        const json onHost = host->Dump("explosions");
        EXPECT_TRUE(!onHost.empty() && onHost[0]["OwnerTeam"] == "red") << "the thrower's team, as the host knows it";
        const int plainAfter = HpIn(*host, dummies.plain);
        EXPECT_LT(plainAfter, plainBefore) << "the blast reaches the plain dummy";
        EXPECT_GT(plainAfter, 0);
        EXPECT_TRUE(EverywhereHp(All(), dummies.plain, plainAfter)) << one->Dump("damageables").dump();
        for (int mate : {dummies.red, dummies.mate})
            EXPECT_TRUE(EverywhereHp(All(), mate, 100)) << host->Dump("damageables").dump();
        return plainAfter;
    }

    // Whether the host's copy of client 1's character has what a row needs
    // (a dump field the player presets bring); a preset that lost it fails
    // the row by name.
    bool PresetHas(const char* field, const std::string& row) {
        const auto c = CharacterIn(*host, "1");
        const bool has = c && c->contains(field) && (*c)[field] != false;
        EXPECT_TRUE(has) << "the player presets lack '" << field << "', which " << row << " needs";
        return has;
    }

    std::unique_ptr<Peer> host, one, two;
    int port = 0;
};

TEST_F(CombatPeersTest, ACharacterKilledThroughDamageDiesOnTheHostAndLeavesABodyEverywhere) {
    StartAll();
    const std::string key = "POS" + UserIdIn(one->Output()) + "_" + kLevel + "_" + kKey + "_Ann";
    ASSERT_TRUE(host->Until("pref " + key, [](const json& p) {
        return p.is_string() && !p.get<std::string>().empty();
    })) << "client 1's record reaches the host";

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
    const bool leavesBody = PresetHas("leavesBody", "the body, the blanked record, the spectator and the respawn");
    std::vector<json> before;
    for (Peer* p : All()) before.push_back(p->Dump("bones player:1"));
    EXPECT_EQ(host->Ask("hurt ID player:1 100"), "ok");
    for (Peer* p : All()) {
        EXPECT_TRUE(p->Until(
            "characters", [](const json& c) { return Find(c, "ID", "1") == nullptr; }, 10))
            << p->Dump("characters").dump();
    }
    EXPECT_TRUE(host->Saw("heard DropItem on '")) << Tail(*host);
    if (!leavesBody) return;
    ExpectPosedBodies(before);

    // The saved character is gone for good: blanked, and a late save cannot refill it.
    EXPECT_TRUE(host->Until(
        "pref " + key, [](const json& p) { return p == ""; }, 5))
        << host->Dump("pref " + key);
    const std::string record = UserIdIn(one->Output()) + "^Ann^^^0^5,41,5^" + kLevel + "^100^100^100^" + kKey;
    EXPECT_EQ(one->Ask("rpc ID view=save SaveToServer s:" + record), "ok");
    EXPECT_TRUE(host->Saw("PlayerSave: refused SaveToServer from player 1", 5)) << Tail(*host);
    EXPECT_EQ(host->Dump("pref " + key), "");

    // Client 1 watches its body, then comes back.
    EXPECT_TRUE(one->Until("state", [](const json& s) {
        return s["playing"] == false && s["spectator"] == true && s["spectatorLooksAt"] != "";
    })) << one->Dump("state").dump();
    EXPECT_TRUE(
        one->Until("texts", [](const json& t) { return std::find(t.begin(), t.end(), "Re Spawn") != t.end(); }));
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
    bool vitalNeeds = false;  // a call of the character's vital needs
};

TEST_F(CombatPeersTest, ForgedCallsAndCreationsAreRefusedAndChangeNoPeer) {
    StartAll();
    // A long flight, so client 1's grenade is there for the whole table.
    ASSERT_EQ(one->Ask("setfield ID template:grenade Projectile Duration 100"), "ok");
    const std::string grenade = one->Ask("throw ID 8 12 8 0 0 0");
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
        {"two", "rpc ID " + c1 + "to=All applyDamage i:50 v:0,1,0 s:2 s:-",
         "Net: refused 'applyDamage' from player 2: " + refusedBy},
        {"two", "rpc ID " + c1 + "to=Others applyDamage i:50 v:0,1,0 s:2 s:-",
         "Net: refused 'applyDamage' from player 2: " + refusedBy},
        {"two", "rpc ID " + c1 + "to=Server applyDamage i:50 v:0,1,0 s:2 s:-",
         "Net: refused 'applyDamage' from player 2: " + refusedBy},
        {"two", "rpc ID " + c1 + "to=Others updateData s:1 s:red i:1",
         "Net: refused 'updateData' from player 2: " + refusedBy},
        {"two", "rpc ID " + c1 + "to=Others initializeData i:1",
         "Net: refused 'initializeData' from player 2: " + refusedBy},
        {"two", "rpc ID " + c1 + "to=Others eatUpdate i:0", "Net: refused 'eatUpdate' from player 2: " + refusedBy,
         true},
        {"two", "rpc ID " + c1 + "Eating i:-1000",
         "Net: refused 'Eating' from player 2: only the view's controller may send it", true},
        {"two", "rpc ID " + c1 + "ServerHeal i:50",
         "Net: refused 'ServerHeal' from player 2: only the view's controller may send it"},
        {"two", "rpc ID " + c1 + "from=1 to=All doDamage v:0,1,0 l:0,0,1 i:500 f:10 i:1 s:1 s:-",
         "Net: refused 'doDamage' from player 2: only the view's controller may send it"},
        {"two", "rpc ID view=view:" + grenade + " to=Others PositionUpdate v:0,100,0 q:1,0,0,0 s:2",
         "Net: refused 'PositionUpdate' from player 2: only the view's owner may send it"},
        {"one", "rpc ID " + c1 + "to=All doDamage v:0,1,0 l:" + directions + " i:5 f:10 i:1 s:1 s:-",
         "Net: dropped malformed message from player 1: "},
        {"one", "rpc ID " + c1 + "to=All doDamage v:0,1,0 l:0,0,1 i:5000 f:10 i:1 s:1 s:-",
         "Damage: refused doDamage from player 1 on '"},
        {"two", "rawcreate ID barrel 8 41 8",
         "Net: refused creation of 'barrel' from player 2: clients may not create it"},
        {"two", "rawcreate ID grenade 8 45 8 3", ""},
        {"two", "rawcreate ID grenade 9 45 8 3", ""},
        {"two", "rawcreate ID grenade 10 45 8 3", ""},
        {"two", "rawcreate ID grenade 11 45 8 3", ""},
        {"two", "rawcreate ID grenade 12 45 8 3",
         "Net: refused creation of 'grenade' from player 2: at its cap of 4 live creations"},
    };
    for (const Forgery& row : rows) {
        SCOPED_TRACE(row.command);
        if (row.vitalNeeds && !PresetHas("Hungry", row.command)) continue;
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
        // The host's own timer lowers food meanwhile; the others follow it.
        if (c->contains("Hungry")) {
            EXPECT_EQ((*c)["Hungry"], (*CharacterIn(*host, "1"))["Hungry"]);
            EXPECT_GE((*c)["Hungry"], 98);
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

TEST_F(CombatPeersTest, AClientsHitsCountOnTheHostAndReachLateJoinersAndItsGrenadeBlastsOnce) {
    StartHost();
    Join(one, "one", "Ann", "");
    ASSERT_TRUE(host->Until("damageables", [](const json& d) {
        return std::count_if(d.begin(), d.end(), [](const json& e) { return e["name"] == "Dummy"; }) == 3;
    })) << host->Dump("damageables").dump();
    const Dummies dummies = DummiesOf(*host);
    ASSERT_GE(dummies.mate, 0);
    ASSERT_GE(dummies.plain, 0);
    const std::string plain = "view:" + std::to_string(dummies.plain);

    // The host's hurt reaches client 1; client 1's stroke counts on the
    // host, which client 1 then follows.
    ASSERT_EQ(host->Ask("hurt ID " + plain + " 10"), "ok");
    EXPECT_TRUE(EverywhereHp({host.get(), one.get()}, dummies.plain, 90)) << one->Dump("damageables").dump();
    if (PresetHas("strikes", "a client's ray and cone strokes")) {
        // One part is hit (penetrate 1), whichever lies nearest: 10 times its multiplier.
        ASSERT_EQ(one->Ask("hit ID ray " + plain + " 10"), "ok");
        EXPECT_TRUE(host->Until("damageables", [&](const json& d) {
            const json* e = Find(d, "view", dummies.plain);
            return e && (*e)["HP"] < 90 && (*e)["HP"] >= 70;
        })) << host->Dump("damageables").dump();
        EXPECT_TRUE(EverywhereHp({one.get()}, dummies.plain, HpIn(*host, dummies.plain)));
        const int shot = HpIn(*host, dummies.plain);
        // A narrow cone at it: lower again, the red dummies beside it untouched.
        ASSERT_EQ(one->Ask("hit ID cone " + plain + " 2 0.99"), "ok");
        EXPECT_TRUE(host->Until("damageables", [&](const json& d) {
            const json* e = Find(d, "view", dummies.plain);
            return e && (*e)["HP"] < shot;
        })) << host->Dump("damageables").dump();
        EXPECT_TRUE(EverywhereHp({one.get()}, dummies.plain, HpIn(*host, dummies.plain)));
        for (int mate : {dummies.red, dummies.mate}) EXPECT_EQ(HpIn(*host, mate), 100);
    }
    // Its own ApplyDamage on its copy, or that copy at 0, changes nothing for the host.
    const int struck = HpIn(*host, dummies.plain);
    EXPECT_EQ(one->Ask("hurt ID " + plain + " 50"), "ok");
    EXPECT_EQ(one->Ask("setfield ID " + plain + " DamageManager HP 0"), "ok");
    Pause(1.0);
    EXPECT_EQ(HpIn(*host, dummies.plain), struck);
    const json onOne = one->Dump("damageables");
    EXPECT_NE(Find(onOne, "view", dummies.plain), nullptr) << "a client decides no death";

    // A player who joins now sees the dummy as hurt as the host has it.
    Join(two, "two", "Bob", "");
    EXPECT_TRUE(EverywhereHp({two.get()}, dummies.plain, struck)) << two->Dump("damageables").dump();

    const int plainAfter = ThrowAtThePlainDummy(dummies);

    // Client 1 leaves while its next grenade flies: it goes, and nothing explodes.
    const std::string second = one->Ask("throw ID 14 8.5 -13 0 0 0");
    ASSERT_NE(second, "refused");
    ASSERT_TRUE(two->Until("grenades", [&](const json& g) { return Find(g, "view", std::stoi(second)) != nullptr; }));
    one->Send("exit");
    EXPECT_EQ(one->proc().Wait(kSlow), 0);
    for (Peer* p : {host.get(), two.get()})
        EXPECT_TRUE(p->Until("grenades", [&](const json& g) { return Find(g, "view", std::stoi(second)) == nullptr; }));
    Pause(3.5);  // past its flight
    for (Peer* p : {host.get(), two.get()}) EXPECT_EQ(p->Dump("explosions").size(), 1u) << p->Dump("explosions").dump();
    EXPECT_EQ(HpIn(*host, dummies.plain), plainAfter);
}

TEST_F(CombatPeersTest, TheHostsTimersDriveFoodWaterAndStarvationOnItsScaledClock) {
    StartAll();
    if (!PresetHas("Hungry", "every row: the characters' vital needs")) return;
    // Ten seconds of the host's clock a second: a point of food every 1.5 s,
    // of water every second.
    ASSERT_EQ(host->Ask("timescale ID 10"), "ok");
    Pause(4.0);
    const auto onHost = CharacterIn(*host, "1");
    ASSERT_TRUE(onHost && onHost->contains("Hungry")) << host->Dump("characters").dump();
    const int hungry = (*onHost)["Hungry"], water = (*onHost)["Water"];
    EXPECT_LE(hungry, 98);
    EXPECT_LE(water, 97);
    EXPECT_EQ((*onHost)["HP"], 100);
    for (Peer* p : {one.get(), two.get()}) {
        EXPECT_TRUE(p->Until("characters", [&](const json& c) {
            const json* e = Find(c, "ID", "1");
            return e && e->contains("Hungry") && (*e)["Hungry"] <= hungry && (*e)["Water"] <= water;
        })) << p->Dump("characters").dump();
    }

    // Client 1 eats and drinks through the host: what it shows is the host's.
    ASSERT_EQ(host->Ask("timescale ID 1"), "ok");
    ASSERT_EQ(host->Ask("setfield ID player:1 CharacterLiving Hungry 90"), "ok");
    ASSERT_EQ(host->Ask("setfield ID player:1 CharacterLiving Water 90"), "ok");
    ASSERT_EQ(one->Ask("eat ID 30"), "ok");
    ASSERT_EQ(one->Ask("drink ID 5"), "ok");
    EXPECT_TRUE(EverywhereIs("1", "Hungry", 100)) << one->Dump("characters").dump();
    // A thirst tick of the host may come between: 95, or 94 everywhere.
    EXPECT_TRUE(EverywhereIs("1", "Water", 95, 3) || EverywhereIs("1", "Water", 94, 3))
        << one->Dump("characters").dump();

    // It sprints a second through its motor; the host sees it go.
    const glm::vec3 from = Vec((*CharacterIn(*host, "1"))["position"]);
    ASSERT_EQ(one->Ask("stride ID 0 1 1 sprint"), "ok");
    EXPECT_TRUE(host->Until(
        "characters",
        [&](const json& c) {
            const json* e = Find(c, "ID", "1");
            return e && glm::distance(Vec((*e)["position"]), from) > 3.f;
        },
        5))
        << host->Dump("characters").dump();

    // Its flashlight shows on every peer.
    ASSERT_EQ(one->Ask("flash ID"), "ok");
    EXPECT_TRUE(EverywhereIs("1", "flash", true)) << host->Dump("characters").dump();

    // Empty and dry on the host: 4 health a second of its clock, to death.
    ASSERT_EQ(host->Ask("setfield ID player:1 CharacterLiving Hungry 0"), "ok");
    ASSERT_EQ(host->Ask("setfield ID player:1 CharacterLiving Water 0"), "ok");
    ASSERT_EQ(host->Ask("timescale ID 5"), "ok");
    EXPECT_TRUE(one->Until("characters", [](const json& c) {
        const json* e = Find(c, "ID", "1");
        return e && (*e)["HP"] < 100 && (*e)["HP"] > 0;
    })) << one->Dump("characters").dump();
    for (Peer* p : All())
        EXPECT_TRUE(p->Until(
            "characters", [](const json& c) { return Find(c, "ID", "1") == nullptr; }, 15))
            << p->Dump("characters").dump();
}

}  // namespace
}  // namespace dravik::testing
