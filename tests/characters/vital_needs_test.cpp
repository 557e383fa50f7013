// Food and water on the manual clock: how fast they run down offline and on
// a host, what an empty stomach or a dry throat costs, and the range a
// client's request to eat or drink is held to.
#include "characters/character_system.h"
#include "characters/living/character_living.h"
#include "engine/core/log.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "tests/characters/combat_fixture.h"

#include <climits>
#include <string>
#include <vector>

namespace dravik::testing {
namespace {

class VitalNeedsTest : public CombatTest {
protected:
    void TearDown() override {
        Time::timeScale = 1.f;
        CombatTest::TearDown();
    }
    static CharacterLiving* Living(int hungry, int water, int hp = 100) {
        GameObject* root = GameObject::Create("Player");
        root->AddComponent<CharacterSystem>()->HP = hp;
        CharacterLiving* living = root->AddComponent<CharacterLiving>();
        living->Hungry = hungry;
        living->Water = water;
        return living;
    }
    // Frames of the fixed length for this many seconds of game time.
    static void Seconds(float seconds) { Steps(static_cast<int>(seconds / (Time::fixedDeltaTime() * Time::timeScale))); }
};

TEST_F(VitalNeedsTest, NeedsRunDownAndStarvingHurtsOnTheScaledClock) {
    struct Case {
        const char* what;
        bool host;
        float timeScale;
        int hungry, water;
        float seconds;  // of game time
        int hungryAfter, waterAfter, hpAfter;
    };
    const Case cases[] = {
        // Food goes at 1 s and 16 s, water at 1, 11 and 21 s.
        {"fed and watered, offline", false, 1.f, 100, 100, 30.5f, 98, 97, 100},
        {"the timers follow the game's clock, not the wall's", false, 4.f, 100, 100, 30.5f, 98, 97, 100},
        // Ten checks, one a second from 1 s.
        {"starving offline: 1 a second", false, 1.f, 0, 100, 10.5f, 0, 99, 90},
        {"parched offline: 2 a second", false, 1.f, 100, 0, 10.5f, 99, 0, 80},
        {"both offline: 3 a second", false, 1.f, 0, 0, 10.5f, 0, 0, 70},
        {"both on a host: 4 a second", true, 1.f, 0, 0, 10.5f, 0, 0, 60},
        {"fed and watered on a host", true, 1.f, 100, 100, 30.5f, 98, 97, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Network::Reset();
        if (c.host) {
            Network::settings().bindAddress = "127.0.0.1";
            ASSERT_EQ(Network::InitializeServer(4, 0, false), NetworkConnectionError::NoError);
        }
        Time::timeScale = c.timeScale;
        CharacterLiving* living = Living(c.hungry, c.water);
        Seconds(c.seconds);
        EXPECT_EQ(living->Hungry, c.hungryAfter);
        EXPECT_EQ(living->Water, c.waterAfter);
        EXPECT_EQ(living->character->HP, c.hpAfter);
        Time::timeScale = 1.f;
    }
}

TEST_F(VitalNeedsTest, EatingAndDrinkingAreClampedToTheirRange) {
    CharacterLiving* living = Living(90, 5);
    living->Eating(30);
    living->Drinking(-20);
    Steps(1);
    EXPECT_EQ(living->Hungry, 100);
    EXPECT_EQ(living->Water, 0);
}

TEST_F(VitalNeedsTest, RequestsToEatAndDrinkAreHeldToOneToTheMaximum) {
    struct Case {
        bool drink;
        int amount;
        bool accepted;
        int after;  // the need, from 50, after the next frame
    };
    const Case cases[] = {
        {false, 1, true, 51},
        {false, 100, true, 100},   // the maximum, capped at the next frame
        {false, 0, false, 50},
        {false, -1000, false, 50},  // would starve the character at once
        {false, INT_MIN, false, 50},
        {false, 101, false, 50},
        {false, INT_MAX, false, 50},  // would wrap the sum
        {true, 30, true, 80},
        {true, -1, false, 50},
        {true, 101, false, 50},
    };
    int sender = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drink ? "Drinking " : "Eating ") + std::to_string(c.amount));
        Fresh();
        CharacterLiving* living = Living(50, 50);
        Steps(1);  // it finds its character
        std::vector<std::string> lines;
        const int listener = Log::AddListener([&](LogLevel, std::string_view text) { lines.emplace_back(text); });
        NetworkMessageInfo from;
        from.sender = NetworkPlayer(sender++);  // each refusal its own line
        // Through the call's name, as the host receives it.
        const MethodEntry* entry = CharacterLiving::StaticType().methods->Find(c.drink ? "Drinking" : "Eating");
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isRemote);
        EXPECT_EQ(entry->policy.sender, Sender::Controller);
        EXPECT_EQ(entry->policy.runsOn, RunsOn::Server);
        const ArgRef args[] = {ArgRef::Of(c.amount), ArgRef::Of(from)};
        EXPECT_EQ(entry->Invoke(*living, args, 2), c.accepted ? InvokeResult::Done : InvokeResult::Refused);
        Log::RemoveListener(listener);
        Steps(1);
        EXPECT_EQ(c.drink ? living->Water : living->Hungry, c.after);
        EXPECT_EQ(c.drink ? living->Hungry : living->Water, 50);
        std::vector<std::string> expected;
        if (!c.accepted)
            expected.push_back("Damage: refused " + std::string(c.drink ? "Drinking" : "Eating") + " from player " +
                               std::to_string(from.sender.id) + " on 'Player': amount");
        EXPECT_EQ(lines, expected);
    }
}

}  // namespace
}  // namespace dravik::testing
