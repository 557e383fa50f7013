// tests/saves/player_save_data_test.cpp
//
// The record text peers exchange, the position text and user ids: the forms
// stored files and other devices rely on, and what a peer's text must pass
// before it reaches a record.
#include "engine/core/random.h"
#include "registry/peer_text.h"
#include "saves/player_save.h"
#include "saves/player_save_data.h"
#include "tests/testing/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <locale>

namespace dravik {
namespace {

PlayerSaveData Sample() {
    PlayerSaveData r;
    r.UID = "6A1B2C3D-FFFF-3B9AC9FF";
    r.ItemData = "DK1,3,|DK4,1,|";
    r.EquipData = "DK2,";
    r.FPSItemIndex = 2;
    r.PlayerName = "Ana";
    r.CharacterKey = "1-2-3";
    r.Position = "1.5,-2,0.1";
    r.LevelName = "sandbox";
    r.Food = 70;
    r.Water = -3;
    r.Health = 99;
    return r;
}

TEST(RecordText, ElevenFieldsInTheWireOrderAndBack) {
    const std::string text = PlayerSaveDataText(Sample());
    EXPECT_EQ(text, "6A1B2C3D-FFFF-3B9AC9FF^Ana^DK1,3,|DK4,1,|^DK2,^2^1.5,-2,0.1^sandbox^70^-3^99^1-2-3");
    const auto back = GetSaveDataFromText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(PlayerSaveDataText(*back), text);
    EXPECT_EQ(back->Water, -3);
    EXPECT_EQ(back->CharacterKey, "1-2-3");

    // A blanked record is still eleven fields.
    PlayerSaveData blank;
    blank.UID = "A-B-C";
    EXPECT_EQ(PlayerSaveDataText(blank), "A-B-C^^^^0^^^0^0^0^");
    EXPECT_TRUE(GetSaveDataFromText(PlayerSaveDataText(blank)));
}

TEST(RecordText, AnyOtherShapeIsRefused) {
    PlayerSaveData caret = Sample();
    caret.PlayerName = "A^na";
    const std::string big = "U^N^" + std::string(peertext::kMaxRecord, 'i') + "^^0^^^0^0^0^k";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"ten fields", "U^N^^^0^^^0^0^0"},
        {"twelve fields", "U^N^^^0^^^0^0^0^k^extra"},
        {"a name holding ^", PlayerSaveDataText(caret)},
        {"over 16 KiB", big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(GetSaveDataFromText(c.text));
    }
    EXPECT_FALSE(HasSoundFields(caret));
    EXPECT_TRUE(HasSoundFields(Sample()));
}

TEST(RecordText, NumbersThatDoNotParseReadAsZero) {
    const auto r = GetSaveDataFromText("U^N^^^two^p^^1e3^ 5^7x^k");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->FPSItemIndex, 0);
    EXPECT_EQ(r->Food, 0);
    EXPECT_EQ(r->Water, 0);
    EXPECT_EQ(r->Health, 0);
}

// A locale that writes "1,5"; no such system locale need be installed.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(PositionText, ShortestRoundTripWithAPointInEveryLocale) {
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(PositionText({1.5f, -2.f, 0.1f}), "1.5,-2,0.1");
    EXPECT_EQ(PositionText({1e20f, 3.4028235e38f, -0.f}), "1e+20,3.4028235e+38,-0");
    Random::InitState(7);
    const int draws = testing::Sanitized() ? 2000 : 20000;
    for (int i = 0; i < draws; ++i) {
        const glm::vec3 p{Random::Range(-1e6f, 1e6f), Random::Range(-1.f, 1.f), Random::Range(-300.f, 300.f)};
        glm::vec3 back{9.f};
        ASSERT_TRUE(ParsePosition(PositionText(p), back));
        ASSERT_EQ(std::memcmp(&back, &p, sizeof p), 0) << PositionText(p);
    }
    std::locale::global(previous);
}

TEST(PositionText, ReadingAndWhatAPeerMaySend) {
    const struct {
        const char* text;
        bool parts;       // three or more parts
        glm::vec3 value;  // parts that do not parse are 0
        bool plausible;
    } cases[] = {
        {"1,2,3", true, {1, 2, 3}, true},
        {"", false, {}, true},  // a blanked record: the character stays where it spawned
        {"1,2", false, {}, false},
        {"1,x,3", true, {1, 0, 3}, false},
        {"1,2,3,4", true, {1, 2, 3}, false},
        {"nan,0,0", true, {0, 0, 0}, false},
        {"inf,0,0", true, {0, 0, 0}, false},
        {"1000001,0,0", true, {1000001, 0, 0}, false},
        {"-1000000,0,1000000", true, {-1e6f, 0, 1e6f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        glm::vec3 p{0.f};
        EXPECT_EQ(ParsePosition(c.text, p), c.parts);
        if (c.parts) {
            EXPECT_EQ(p, c.value);
        }
        EXPECT_EQ(IsPlausiblePosition(c.text), c.plausible);
    }
}

TEST(UserIds, ThreeHexGroupsThatWrapInsteadOfOverflowing) {
    const struct {
        double unix, running;
        uint32_t random;
        const char* id;
    } cases[] = {
        {28800, 0, 0, "0-0-0"},                                  // the id's own epoch
        {28800 + 255, 0.0000015, 999999999, "FF-2-3B9AC9FF"},    // 1.5 us: ties go to even
        {28800 + 1, 0.0000025, 1000000000, "1-2-0"},             // 2.5 us: even again; random kept in range
        {28800, 4295.0, 1, "0-7FC0-1"},                          // 4 295 000 000 us wraps past 2^32
        {28800, 4294.967295, 1, "0-FFFFFFFF-1"},
        {0, 0, 0, "FFFF8F80-0-0"},                               // before the epoch wraps too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(PlayerSave::UniqueIdFrom(c.unix, c.running, c.random), c.id);
        EXPECT_TRUE(peertext::IsHexId(c.id));
    }
    const std::string fresh = PlayerSave::GetUniqueID();
    EXPECT_TRUE(peertext::IsHexId(fresh)) << fresh;
    EXPECT_NE(fresh, PlayerSave::GetUniqueID());
}

}  // namespace
}  // namespace dravik
