// tests/saves/player_save_test.cpp
//
// The save store on a real preference file: the keys of a record and of the
// roster, the user id kept across starts, and what a record does to a
// character when it spawns.
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/storage/player_prefs.h"
#include "registry/peer_text.h"
#include "saves/player_save.h"
#include "tests/saves/save_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace dravik::testing {
namespace {

using PlayerSaveStore = SaveTest;

// Writes one record and then looks up each preference row by its literal key, so a renamed key
// fails here even if WriteData and ReadData still agree with each other.
TEST_F(PlayerSaveStore, ARecordLandsUnderItsElevenKeysAndReadsBack) {
    PlayerSaveData r;
    r.UID = "U1";
    r.PlayerName = "n_x";  // "_" in a name: keys stay unique per combination
    r.CharacterKey = "k";
    r.ItemData = "DK1,2,|";
    r.EquipData = "DK3,";
    r.FPSItemIndex = 4;
    r.Position = "1,2,3";
    r.LevelName = "sandbox";
    r.Food = 5;
    r.Water = 6;
    r.Health = 7;
    ASSERT_TRUE(PlayerSave::WriteData(r));
    // The key carries the loaded level, not the record's LevelName.
    const std::string s = "U1_core_test_k_n_x";
    // The suffix joins user id, level, character key and name with "_": U1, core_test, k, n_x.
    // Five of the prefixes end in "_" and the six from FPSINDEX on run straight into the suffix;
    // changing either form would strand rows already stored.
    EXPECT_EQ(PlayerPrefs::GetString("PLAYER_" + s), "U1");
    EXPECT_EQ(PlayerPrefs::GetString("NAME_" + s), "n_x");
    EXPECT_EQ(PlayerPrefs::GetString("CHARACTERKEY_" + s), "k");
    EXPECT_EQ(PlayerPrefs::GetString("ITEM_" + s), "DK1,2,|");
    EXPECT_EQ(PlayerPrefs::GetString("EQUIP_" + s), "DK3,");
    EXPECT_EQ(PlayerPrefs::GetInt("FPSINDEX" + s, -1), 4);
    EXPECT_EQ(PlayerPrefs::GetString("POS" + s), "1,2,3");
    EXPECT_EQ(PlayerPrefs::GetString("LEVELNAME" + s), "sandbox");
    EXPECT_EQ(PlayerPrefs::GetInt("FOOD" + s), 5);
    EXPECT_EQ(PlayerPrefs::GetInt("WATER" + s), 6);
    EXPECT_EQ(PlayerPrefs::GetInt("HEALTH" + s), 7);
    // Comparing the record texts covers all eleven fields at once.
    EXPECT_EQ(PlayerSaveDataText(PlayerSave::ReadData(s)), PlayerSaveDataText(r));

    // What was never written reads as a fresh record.
    EXPECT_EQ(PlayerSaveDataText(PlayerSave::ReadData("nobody")), "^^^^0^^^0^0^0^");

    // A record whose text would not read back whole is not stored at all.
    PlayerSaveData caret = r;
    // "^" separates the fields of the record text, so this name would turn eleven fields into
    // twelve.
    caret.PlayerName = "bad^name";
    LogCapture log;
    EXPECT_FALSE(PlayerSave::WriteData(caret));
    EXPECT_FALSE(PlayerPrefs::HasKey("PLAYER_U1_core_test_k_bad^name"));
    EXPECT_TRUE(log.ContainsPart("PlayerSave: not storing the record of 'bad^name'"));
}

// Forks a child that saves without pause, kills it at some arbitrary moment and checks that the
// parent reads a record from a single save. The three delays move the kill to different points.
// Nothing clears the store between passes, so a later pass may find a record from an earlier one,
// which must be whole too.
TEST_F(PlayerSaveStore, AWriterKilledMidSaveLeavesOneWholeRecord) {
    const std::string s = RecordKey("U", kLevel, "k", "n");
    for (const int ms : {300, 450, 600}) {
        SCOPED_TRACE(ms);
        PlayerPrefs::Close();  // the child opens its own connection
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Every field of record n says n: a torn record mixes two numbers.
            PlayerSaveData r;
            r.UID = "U", r.PlayerName = "n", r.CharacterKey = "k";
            // The loop has no exit, so the child never returns into the test runner; only the
            // SIGKILL ends it. Counting from 1 keeps 0 free to mean that no record was found.
            for (int n = 1;; ++n) {
                const std::string t = std::to_string(n);
                r.ItemData = r.EquipData = r.LevelName = t;
                r.Position = t + "," + t + "," + t;
                r.FPSItemIndex = r.Food = r.Water = r.Health = n;
                PlayerSave::WriteData(r);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting reaps the child and makes sure it is gone before the parent opens the store and
        // reads.
        waitpid(child, &status, 0);
        const PlayerSaveData r = PlayerSave::ReadData(s);
        if (r.Health == 0) {  // a slow machine: not one record landed, and none in part
            EXPECT_EQ(PlayerSaveDataText(r), PlayerSaveDataText({}));
            continue;
        }
        // Health serves as the reference number: if it reads 57, the texts must be "57", the
        // position "57,57,57" and the other numbers 57.
        const std::string t = std::to_string(r.Health);
        EXPECT_EQ(r.ItemData, t);
        EXPECT_EQ(r.EquipData, t);
        EXPECT_EQ(r.LevelName, t);
        EXPECT_EQ(r.Position, t + "," + t + "," + t);
        EXPECT_EQ(r.FPSItemIndex, r.Health);
        EXPECT_EQ(r.Food, r.Health);
        EXPECT_EQ(r.Water, r.Health);
    }
}

// Starts the store three times: on an empty file, on the same file again, and with no game manager
// linked. The id is checked after one frame step each time.
TEST_F(PlayerSaveStore, TheUserIdIsMadeOnceAndKept) {
    {
        LogCapture log;
        MakeSaveStore();
        Frame::Step(1.0 / 60);
        ASSERT_TRUE(peertext::IsHexId(userID)) << userID;
        EXPECT_EQ(PlayerPrefs::GetString("UID"), userID);
        EXPECT_TRUE(log.Contains("UID is not assigned"));
        EXPECT_TRUE(log.Contains("UID is " + userID));
    }
    const std::string first = userID;
    // The next start of the program: a fresh manager, the same file.
    PlayerPrefs::Close();
    // With the id in memory cleared, a match with the first one can only come from the file.
    userID.clear();
    MakeSaveStore();
    Frame::Step(1.0 / 60);
    EXPECT_EQ(userID, first);

    // Without a game manager nothing is read or written.
    SaveLinks::GameManager = {};
    // The UID row of the earlier starts has to go first, or its presence below would say nothing
    // about this start.
    PlayerPrefs::DeleteAll();
    LogCapture quiet;
    MakeSaveStore();
    Frame::Step(1.0 / 60);
    EXPECT_FALSE(PlayerPrefs::HasKey("UID"));
    EXPECT_EQ(quiet.Lines().size(), 0u) << quiet.Dump();
}

// Registration answers true only when it adds an entry; a repeated or empty id gives false and
// leaves the list alone. Entries are compared whole: "A" is new although the list already holds
// "A1,".
TEST_F(PlayerSaveStore, UsersRegisterOnce) {
    EXPECT_TRUE(PlayerSave::PlayersRegister("A1"));
    EXPECT_FALSE(PlayerSave::PlayersRegister("A1"));
    EXPECT_TRUE(PlayerSave::PlayersRegister("A"));  // a prefix of an entry is another user
    EXPECT_FALSE(PlayerSave::PlayersRegister(""));
    EXPECT_EQ(PlayerPrefs::GetString("PLAYERS"), "A1,A,");

    // Saving twice registers the user once.
    PlayerPrefs::DeleteAll();
    userID = "B2";
    userName = "Bo";
    PlayerSave* save = MakeSaveStore();
    StandInCharacter* c = MakeCharacter("k");
    // SavePlayer registers the user itself, so no call to PlayersRegister is needed before it.
    save->SavePlayer(c);
    save->SavePlayer(c);
    EXPECT_EQ(PlayerPrefs::GetString("PLAYERS"), "B2,");
}

TEST_F(PlayerSaveStore, TheRosterKeepsItsOrderAndForgetsARemovedEntry) {
    userID = "U";
    PlayerSave* save = MakeSaveStore();
    const CreateResult a = PlayerSave::CreateCharacter({"Ana", "", 1});
    const CreateResult b = PlayerSave::CreateCharacter({"Bo", "ignored", 9});
    ASSERT_TRUE(a.IsSuccess && b.IsSuccess);
    EXPECT_TRUE(peertext::IsHexId(a.CharacterKey));
    EXPECT_NE(a.CharacterKey, b.CharacterKey);
    // Here the comma comes before each key, unlike the PLAYERS list, where it follows each id.
    EXPECT_EQ(PlayerPrefs::GetString("CHARACTERS"), "," + a.CharacterKey + "," + b.CharacterKey);
    EXPECT_EQ(PlayerPrefs::GetString("CHARACTER_" + a.CharacterKey), "Ana");
    EXPECT_EQ(PlayerPrefs::GetInt("CharacterIndex_" + b.CharacterKey), 9);

    auto roster = PlayerSave::LoadAllCharacters();
    ASSERT_EQ(roster.size(), 2u);
    EXPECT_EQ(roster[1].PlayerName, "Bo");
    EXPECT_EQ(roster[1].CharacterKey, b.CharacterKey);
    EXPECT_EQ(roster[1].CharacterIndex, 9);

    // Removing blanks the record under the level loaded now.
    PlayerSaveData lived;
    lived.UID = "U";
    lived.PlayerName = "Ana";
    lived.CharacterKey = a.CharacterKey;
    lived.Health = 40;
    PlayerSave::WriteData(lived);
    // The roster entry carries no user id, so the record written above uses the same "U" as
    // userID; otherwise the blanking would hit another key.
    save->RemoveCharacter(roster[0]);
    EXPECT_EQ(PlayerPrefs::GetString("CHARACTERS"), "," + b.CharacterKey);
    EXPECT_FALSE(PlayerPrefs::HasKey("CHARACTER_" + a.CharacterKey));
    EXPECT_FALSE(PlayerPrefs::HasKey("CharacterIndex_" + a.CharacterKey));
    // The default of -1 tells a blanked record, whose health is stored as 0, from one whose rows
    // are missing.
    EXPECT_EQ(PlayerPrefs::GetInt("HEALTH" + RecordKey("U", kLevel, a.CharacterKey, "Ana"), -1), 0);
    ASSERT_EQ(PlayerSave::LoadAllCharacters().size(), 1u);

    // A key whose name row is gone is skipped; a key already taken is refused.
    PlayerPrefs::SetString("CHARACTERS", ",ghost," + b.CharacterKey + ",");
    // The list splits into an empty part, ghost, the real key and another empty part; only the
    // real key has a name row, so one character comes back.
    EXPECT_EQ(PlayerSave::LoadAllCharacters().size(), 1u);
    EXPECT_FALSE(PlayerSave::SaveCharacter({"Other", b.CharacterKey, 0}));
    EXPECT_EQ(PlayerPrefs::GetString("CHARACTER_" + b.CharacterKey), "Bo");
}

TEST_F(PlayerSaveStore, NamesThatWouldBreakARecordMakeNoCharacter) {
    // In turn: no name, the record's field separator, one character over the limit of 24, and a
    // control character.
    for (const std::string& name : {std::string(), std::string("A^B"), std::string(25, 'n'), std::string("a\tb")}) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_FALSE(PlayerSave::CreateCharacter({name, "", 0}).IsSuccess);
        EXPECT_TRUE(log.ContainsPart("PlayerSave: refused to create a character named"));
    }
    EXPECT_FALSE(PlayerPrefs::HasKey("CHARACTERS"));
    // Twenty-four characters are a name, however many bytes they take.
    EXPECT_TRUE(PlayerSave::CreateCharacter({"\xC3\xA9" + std::string(23, 'e'), "", 0}).IsSuccess);
}

// Each case stores a record under the same key, spawns a new character from it and checks both the
// resulting state and the instructions the character was handed.
TEST_F(PlayerSaveStore, ARecordOnSpawnRestoresTheCharacterOrMakesItWhole) {
    PlayerSave* save = MakeSaveStore();
    struct Case {
        const char* what;
        PlayerSaveData record;
        bool inventory, needs;
        int hp, hungry, water;
        bool moved;
        int equip;
    };
    auto rec = [](int health, int food, int water, const char* pos, int slot) {
        PlayerSaveData r;
        r.UID = "U", r.PlayerName = "n", r.CharacterKey = "k";
        r.Health = health, r.Food = food, r.Water = water, r.Position = pos, r.FPSItemIndex = slot;
        r.ItemData = "DK1,1,|";
        return r;
    };
    // Health, food and water all 0 count as a fresh record, giving HP 100 and the maxima 50 and
    // 60; with food 5 the health of 0 is taken literally. A slot is kept only from 0 to SlotCount
    // - 1, so with 3 slots both -1 and 3 become -1, as does any slot without an inventory. A
    // position needs three parts to move the character.
    const Case cases[] = {
        {"all zero: full", rec(0, 0, 0, "", 0), true, true, 100, 50, 60, false, 0},
        {"health 0 but food 5: dies", rec(0, 5, 0, "4,5,6", 1), true, true, 0, 5, 0, true, 1},
        {"negative held slot", rec(30, 1, 1, "4,5,6", -1), true, true, 30, 1, 1, true, -1},
        {"held slot past the slots", rec(30, 1, 1, "4,5,6", 3), true, true, 30, 1, 1, true, -1},
        {"two parts: stays put", rec(30, 1, 1, "4,5", 0), true, false, 30, 0, 0, false, 0},
        {"no inventory: the rest still lands", rec(30, 1, 1, "4,5,6", 0), false, true, 30, 1, 1, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at 9,9,9 makes an unmoved character distinguishable from one placed at the
        // record's 4,5,6.
        StandInCharacter* ch = MakeCharacter("k", {9, 9, 9});
        ch->state.HasInventory = c.inventory;
        ch->state.SlotCount = 3;
        ch->state.HasVitalNeeds = c.needs;
        ch->state.HungryMax = 50;
        ch->state.WaterMax = 60;
        PlayerSave::WriteData(c.record);
        save->InstantiateCharacter(ch, RecordKey("U", kLevel, "k", "n"));
        ASSERT_EQ(ch->applied, 1);
        EXPECT_EQ(ch->state.HP, c.hp);
        EXPECT_EQ(ch->state.Hungry, c.hungry);
        EXPECT_EQ(ch->state.Water, c.water);
        EXPECT_EQ(ch->lastApply.Move, c.moved);
        EXPECT_EQ(ch->lastApply.EquipSlot, c.equip);
        EXPECT_EQ(ch->lastApply.SetInventory, c.inventory);
        if (c.inventory) {
            EXPECT_EQ(ch->state.ItemData, "DK1,1,|");
        }
        EXPECT_EQ(ch->transform()->position(), c.moved ? glm::vec3(4, 5, 6) : glm::vec3(9, 9, 9));
    }
}

// Follows one record through save, load, blanking and load again, using a new character for each
// load so that no state carries over in the object.
TEST_F(PlayerSaveStore, WhatASaveWritesTheNextSpawnReads) {
    userID = "U";
    userName = "Ana";
    PlayerSave* save = MakeSaveStore();
    // 0.1 and -7.3 have no exact binary form, so the exact comparison after loading holds only if
    // the position text restores the very same floats.
    StandInCharacter* c = MakeCharacter("k", {0.1f, 64.25f, -7.3f});
    c->state.HP = 42;
    c->state.HasVitalNeeds = true;
    c->state.Hungry = 11;
    c->state.Water = 12;
    save->SavePlayer(c);
    const std::string s = RecordKey("U", kLevel, "k", "Ana");
    EXPECT_EQ(PlayerPrefs::GetString("POS" + s), "0.1,64.25,-7.3");
    EXPECT_EQ(PlayerPrefs::GetString("LEVELNAME" + s), kLevel);

    StandInCharacter* next = MakeCharacter("k", {0, 0, 0});
    next->state.HasVitalNeeds = true;
    save->LoadPlayer(next);
    EXPECT_EQ(save->MainCharacter.get(), next);
    EXPECT_EQ(next->transform()->position(), glm::vec3(0.1f, 64.25f, -7.3f));
    EXPECT_EQ(next->state.HP, 42);
    EXPECT_EQ(next->state.Hungry, 11);

    // Death blanks it: the next spawn is whole again, where it spawned.
    save->DeleteSave();  // the game manager's key is not "k": another record
    EXPECT_EQ(PlayerPrefs::GetInt("HEALTH" + s), 42);
    save->DeleteSave("U", "k", "Ana");
    // Blanking keeps the user id, name and character key and empties the rest. The zero vitals
    // then load as a fresh record, and the empty position leaves the character at 3,3,3.
    EXPECT_EQ(PlayerSaveDataText(PlayerSave::ReadData(s)), "U^Ana^^^0^^^0^0^0^k");
    StandInCharacter* fresh = MakeCharacter("k", {3, 3, 3});
    save->LoadPlayer(fresh);
    EXPECT_EQ(fresh->state.HP, 100);
    EXPECT_EQ(fresh->transform()->position(), glm::vec3(3, 3, 3));

    // With no user id nothing is blanked or registered.
    save->DeleteSave("", "k", "Ana");
    // The single entry comes from the SavePlayer call above; the empty id added none.
    EXPECT_EQ(PlayerPrefs::GetString("PLAYERS"), "U,");
}

}  // namespace
}  // namespace dravik::testing
