// The team rule and body-part multipliers, as a hit reaches a target
// offline (the device decides health itself).
#include "characters/combat/damage_manager.h"
#include "characters/combat/hit_mark.h"
#include "engine/core/log.h"
#include "engine/net/net_session.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "tests/characters/combat_fixture.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace dravik::testing {
namespace {

class DamageTest : public CombatTest {};

TEST_F(DamageTest, TeamRuleAndMultiplierTruncation) {
    struct Case {
        const char* what;
        std::string targetTeam, attackerTeam;
        float mult;
        int damage, hpBefore;
        int hpAfterHit, hpAfterFrame;
        bool direct = false;  // "DirectDamage" on the root instead of "OnHit" on the part
    };
    const Case cases[] = {
        {"same team is spared", "red", "red", 1.f, 10, 100, 100, 100},
        {"no attacker team hurts everyone", "red", "", 1.f, 10, 100, 90, 90},
        {"a target with no team is hurt by every team", "", "red", 1.f, 10, 100, 90, 90},
        {"other team", "red", "blue", 1.f, 10, 100, 90, 90},
        {"7.5 truncates to 7", "", "", 1.5f, 5, 100, 93, 93},
        {"1.5 truncates to 1", "", "", 0.5f, 3, 100, 99, 99},
        {"head", "", "blue", 2.f, 10, 100, 80, 80},
        {"a heal truncates towards zero and is capped at the next frame", "", "", 1.5f, -5, 95, 102, 100},
        {"a huge multiplier hurts, never wraps into a heal", "", "", 1e30f, 1, 100, 100 - INT_MAX, 100 - INT_MAX},
        {"a vehicle crash by name", "red", "red", 1.f, 10, 100, 100, 100, true},
        {"a vehicle crash by name, no team", "red", "", 1.f, 10, 100, 90, 90, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        DamageManager* target = Target("Dummy", {0.f, 0.f, 0.f}, c.targetTeam, c.mult);
        target->HP = c.hpBefore;
        Steps(1);  // body parts find their owner at start
        DamagePackage pack{{0.f, 1.2f, -0.3f}, {0.f, 0.f, 1.f}, {0.f, 0.f, -1.f}, c.damage, "7", c.attackerTeam};
        if (c.direct)
            target->gameObject()->SendMessage("DirectDamage", pack);
        else
            target->transform()->Find("Chest")->gameObject()->SendMessage("OnHit", pack);
        EXPECT_EQ(target->HP, c.hpAfterHit);
        EXPECT_EQ(target->LastHitByID, "7");
        EXPECT_EQ(target->directionHit, glm::vec3(0.f, 0.f, 1.f));
        const Ref<DamageManager> alive(target);
        Steps(1);
        if (c.hpAfterFrame > 0) {
            ASSERT_TRUE(alive);
            EXPECT_EQ(alive->HP, c.hpAfterFrame);
        } else {
            EXPECT_FALSE(alive) << "killed: gone at the end of the frame";
        }
    }
}

TEST_F(DamageTest, PartWithoutOwnerStillNudgesAndAFrozenPartStays) {
    struct Case {
        bool freeze;
        glm::vec3 direction;
        glm::vec3 moved;
    };
    const Case cases[] = {
        {false, {0.f, 0.f, 40.f}, {0.f, 0.f, 1.f}},  // one metre, whatever the push
        {false, {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}},   // no direction: no NaN, no move
        {true, {0.f, 0.f, 40.f}, {0.f, 0.f, 0.f}},
    };
    for (const Case& c : cases) {
        Fresh();
        GameObject* prop = Box("Crate", {0.f, 0.5f, 0.f});
        prop->AddComponent<HitMark>()->Freeze = c.freeze;
        Steps(1);
        prop->SendMessage("OnHit", DamagePackage{{}, c.direction, {}, 10, "", ""});
        EXPECT_EQ(prop->transform()->position(), glm::vec3(0.f, 0.5f, 0.f) + c.moved);
    }
}

TEST_F(DamageTest, HealFromAClientIsHeldToItsRange) {
    struct Case {
        int amount;
        bool accepted;
        int hpAfter;
    };
    const Case cases[] = {
        {10, true, 60},
        {100, true, 150},  // capped at the next frame, as any heal
        {0, false, 50},
        {-1000, false, 50},  // a "heal" that would kill
        {101, false, 50},
    };
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        Fresh();
        DamageManager* target = Target("Dummy", {0.f, 0.f, 0.f}, "red");
        target->HP = 50;
        const int listener = Log::AddListener([&](LogLevel, std::string_view text) { lines.emplace_back(text); });
        NetworkMessageInfo from;
        from.sender = NetworkPlayer(2);
        EXPECT_EQ(target->ServerHeal(c.amount, from), c.accepted);
        Log::RemoveListener(listener);
        EXPECT_EQ(target->HP, c.hpAfter);
    }
    // Three refusals from one sender within a second: the first is said,
    // the others are held back for the next line, so a client cannot flood the log.
    const std::vector<std::string> refusal{"Damage: refused ServerHeal from player 2 on 'Dummy': amount"};
    EXPECT_EQ(lines, refusal);
}

// A raw client of this process's host that writes down the health calls it hears.
struct JoiningPeer final : NetSessionHandler {
    NetSession session{Network::settings()};
    bool connected = false;
    std::vector<std::string> heard;  // "initializeData <view> <hp>"
    void OnConnectedToServer() override { connected = true; }
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override {
        NetMessageSplitter split(packet);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        while (split.Next(kind, body)) {
            DecodedCall c;
            if (kind != NetMessageKind::Call || DecodeCall(body, c) || c.method != "initializeData") continue;
            int32_t hp = 0;
            if (c.argCount == 1 && c.args[0].type == NetArgType::Int) std::memcpy(&hp, c.args[0].data, sizeof hp);
            heard.push_back("initializeData " + std::to_string(c.view.id & 0xff) + " " + std::to_string(hp));
        }
    }
};

// A copy is made at its template's health; a peer that joins after a hit
// is told the health the host holds now.
TEST_F(DamageTest, AJoiningPeerIsToldEachObjectsHealth) {
    FreshOn(true);
    const struct {
        uint32_t view;
        int hp;
    } objects[] = {{1, 40}, {2, 100}};
    std::vector<DamageManager*> made;
    for (const auto& o : objects) {
        DamageManager* dm = Target("Dummy" + std::to_string(o.view), {3.f * o.view, 0.f, 0.f});
        auto* view = dm->gameObject()->AddComponent<NetworkView>();
        view->SetViewID(NetworkViewID(kSceneViewBase | o.view));
        dm->networkViewer = view;  // added after the damage script, so not found at its set-up
        dm->HP = o.hp;
        made.push_back(dm);
    }
    Steps(1);
    JoiningPeer peer;
    ASSERT_EQ(peer.session.Connect("127.0.0.1", Network::listenPort()), NetworkConnectionError::NoError);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (peer.heard.size() < 2 && std::chrono::steady_clock::now() < end) {
        Steps(1);
        peer.session.Poll(peer);
        peer.session.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::sort(peer.heard.begin(), peer.heard.end());
    EXPECT_EQ(peer.heard, (std::vector<std::string>{"initializeData 1 40", "initializeData 2 100"}));
    for (const DamageManager* dm : made)
        EXPECT_FALSE(dm->initialized) << "the host does not start streaming health for what was never initialised";
    peer.session.Disconnect();
}

TEST_F(DamageTest, InitialisingLogsTheStartingHealth) {
    std::vector<std::string> lines;
    const int listener = Log::AddListener([&](LogLevel, std::string_view text) { lines.emplace_back(text); });
    DamageManager* target = Target("Dummy", {0.f, 0.f, 0.f});
    target->initializeData(80);
    Log::RemoveListener(listener);
    EXPECT_TRUE(target->initialized);
    EXPECT_EQ(target->HP, 80);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "initialize character: Dummy hp:80"), lines.end());
}

}  // namespace
}  // namespace dravik::testing
