// Food and water of a real character through the save store and the
// game's hooks: what a save writes comes back on apply, a blank record
// gives a full character up to its own maxima, and a record with food left
// keeps a dead character dead.
#include "characters/character_system.h"
#include "characters/living/character_living.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/net/network.h"
#include "game/game_manager.h"
#include "saves/player_save.h"
#include "tests/saves/save_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace dravik::testing {
namespace {

class VitalNeedsSaveTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        // The manager links the real character to the store, as in a game.
        GameManager* manager = GameObject::Create("Game")->AddComponent<GameManager>();
        manager->UserID = userID = "u1";
        manager->UserName = userName = "Ann";
        store = MakeSaveStore();
    }
    // A character with vital needs whose maxima are not the defaults, so a
    // full character shows they were read.
    static CharacterSystem* Player() {
        GameObject* root = GameObject::Create("Player");
        CharacterSystem* c = root->AddComponent<CharacterSystem>();
        c->CharacterKey = "k1";
        c->HPmax = 90;
        CharacterLiving* needs = root->AddComponent<CharacterLiving>();
        needs->HungryMax = 120;
        needs->WaterMax = 80;
        return c;
    }
    static CharacterLiving* Needs(CharacterSystem* c) { return c->gameObject()->GetComponent<CharacterLiving>(); }
    std::string Key() const { return userID + "_" + kLevel + "_k1_" + userName; }

    PlayerSave* store = nullptr;
};

TEST_F(VitalNeedsSaveTest, ASavedCharacterComesBackWithItsFoodAndWater) {
    CharacterSystem* c = Player();
    c->HP = 70;
    Needs(c)->Hungry = 40;
    Needs(c)->Water = 25;
    store->SavePlayer(c);
    const PlayerSaveData record = PlayerSave::ReadData(Key());
    EXPECT_EQ(record.Food, 40);
    EXPECT_EQ(record.Water, 25);
    EXPECT_EQ(record.Health, 70);

    c->HP = 5;
    Needs(c)->Hungry = 1;
    Needs(c)->Water = 1;
    store->ApplyPlayerData(record, c);
    EXPECT_EQ(c->HP, 70);
    EXPECT_EQ(Needs(c)->Hungry, 40);
    EXPECT_EQ(Needs(c)->Water, 25);
}

TEST_F(VitalNeedsSaveTest, StoredValuesLandOrAFreshCharacterIsFull) {
    struct Case {
        const char* what;
        int health, food, water;
        int hpAfter, hungryAfter, waterAfter;
    };
    const Case cases[] = {
        {"nothing stored: full, up to the character's own maxima", 0, 0, 0, 90, 120, 80},
        {"health gone but food left: stays dead", 0, 5, 0, 0, 5, 0},
        {"only water left", 0, 0, 3, 0, 0, 3},
        {"stored values", 60, 10, 20, 60, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterSystem* character = Player();
        PlayerSaveData record;
        record.Health = c.health;
        record.Food = c.food;
        record.Water = c.water;
        store->ApplyPlayerData(record, character);
        EXPECT_EQ(character->HP, c.hpAfter);
        EXPECT_EQ(Needs(character)->Hungry, c.hungryAfter);
        EXPECT_EQ(Needs(character)->Water, c.waterAfter);
    }
}

// Death is for good: through the game's hook the dying character's record
// is blanked, so loading it again gives a fresh character.
TEST_F(VitalNeedsSaveTest, ADeadCharacterLeavesABlankRecord) {
    CharacterSystem* c = Player();
    c->UserID = userID;
    c->UserName = userName;
    c->HP = 70;
    Needs(c)->Hungry = 40;
    store->SavePlayer(c);
    ASSERT_EQ(PlayerSave::ReadData(Key()).Health, 70);
    const Ref<CharacterSystem> alive(c);
    c->ApplyDamage(100, {0.f, 1.f, 0.f}, "", "");
    Frame::Step(1.0 / 60);
    ASSERT_FALSE(alive);
    const PlayerSaveData record = PlayerSave::ReadData(Key());
    EXPECT_EQ(record.Health, 0);
    EXPECT_EQ(record.Food, 0);
    EXPECT_EQ(record.Position, "");
}

// Only the host tells the other peers the health a record set; offline
// nothing is sent and the character stays uninitialised.
TEST_F(VitalNeedsSaveTest, OnlyTheHostInitialisesTheAppliedHealth) {
    for (const bool host : {false, true}) {
        SCOPED_TRACE(host ? "host" : "offline");
        Network::Reset();
        if (host) {
            Network::settings().bindAddress = "127.0.0.1";
            ASSERT_EQ(Network::InitializeServer(4, 0, false), NetworkConnectionError::NoError);
        }
        CharacterSystem* c = Player();
        PlayerSaveData record;
        record.Health = 70;
        store->ApplyPlayerData(record, c);
        EXPECT_EQ(c->initialized, host);
        EXPECT_EQ(c->HP, 70);
        Network::Reset();
    }
}

}  // namespace
}  // namespace dravik::testing
