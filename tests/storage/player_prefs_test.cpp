// The preference store: types, durability across processes, whole records
// and damaged files.
#include "engine/core/file.h"
#include "engine/storage/player_prefs.h"
#include "tests/testing/testing.h"

#include <sys/wait.h>

#include <array>
#include <functional>
#include <cstdio>
#include <memory>

namespace dravik::testing {
namespace {

class PrefsTest : public EngineTest {
protected:
    void TearDown() override {
        PlayerPrefs::Close();
        EngineTest::TearDown();
    }
    // Runs the tool in a child process and returns what it printed.
    std::string Tool(const std::string& args) { return Tool(dataPath, args); }
    std::string Tool(const std::string& data, const std::string& args) {
        const std::string cmd = std::string(PREFS_TOOL) + " '" + data + "' " + args + " 2>&1";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
        std::string out;
        std::array<char, 256> buf{};
        while (pipe && fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
};

TEST_F(PrefsTest, TypedValuesDefaultsAndDeletion) {
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 5), 5);
    PlayerPrefs::SetInt("worldInt", 3);
    PlayerPrefs::SetFloat("volume", 0.25f);
    PlayerPrefs::SetString("user_name", std::string("A\0B", 3));
    EXPECT_EQ(PlayerPrefs::GetInt("worldInt"), 3);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("volume"), 0.25f);
    EXPECT_EQ(PlayerPrefs::GetString("user_name"), std::string("A\0B", 3));
    // Another type under the key reads as missing.
    EXPECT_EQ(PlayerPrefs::GetString("worldInt", "x"), "x");
    EXPECT_EQ(PlayerPrefs::GetInt("volume", -1), -1);
    PlayerPrefs::SetString("worldInt", "now text");  // a key holds one value of one type
    EXPECT_EQ(PlayerPrefs::GetInt("worldInt", -1), -1);

    EXPECT_TRUE(PlayerPrefs::HasKey("volume"));
    PlayerPrefs::DeleteKey("volume");
    EXPECT_FALSE(PlayerPrefs::HasKey("volume"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("user_name"));

    // Keys are data, never SQL.
    PlayerPrefs::SetInt("x'); DROP TABLE prefs; --", 1);
    EXPECT_EQ(PlayerPrefs::GetInt("x'); DROP TABLE prefs; --"), 1);
    EXPECT_EQ(PlayerPrefs::Path(), File::Join(dataPath, "prefs.sqlite"));
}

TEST_F(PrefsTest, WhatOneProcessWritesTheNextReads) {
    Tool("set-int UID 4242");
    Tool("set-string PLAYERS 'a^b^c|'");
    EXPECT_EQ(Tool("get-int UID"), "4242");
    EXPECT_EQ(Tool("get-string PLAYERS"), "a^b^c|");
    EXPECT_EQ(PlayerPrefs::GetInt("UID"), 4242);  // and this process too
}

TEST_F(PrefsTest, ARecordCutOffMidWayLeavesNothing) {
    PlayerPrefs::SetString("hero_name", "Old");
    PlayerPrefs::Close();
    Tool("die-mid-record");
    EXPECT_EQ(Tool("get-string hero_name"), "Old");
    EXPECT_EQ(Tool("get-int hero_level"), "-1");

    {
        PlayerPrefs::Transaction outer;
        PlayerPrefs::SetInt("a", 1);
        {
            PlayerPrefs::Transaction inner;  // nested scopes land with the outermost
            PlayerPrefs::SetInt("b", 2);
        }
    }
    EXPECT_EQ(Tool("get-int b"), "2");
}

TEST_F(PrefsTest, ADeferredRecordReadsBackAtOnceAndLandsWholeInTheOrderSet) {
    PlayerPrefs::SetInt("hp", 1);
    PlayerPrefs::SetString("gone", "x");
    // Another process holds the write lock: nothing of ours can reach the
    // file until it lets go, yet a Deferred scope ends without waiting.
    const std::string cmd = std::string(PREFS_TOOL) + " '" + dataPath + "' hold-write 2000";
    std::unique_ptr<FILE, int (*)(FILE*)> holder(popen(cmd.c_str(), "r"), pclose);
    std::array<char, 16> line{};
    ASSERT_TRUE(holder && fgets(line.data(), line.size(), holder.get()));
    ASSERT_EQ(std::string(line.data()), "held\n");
    {
        PlayerPrefs::Deferred record;
        PlayerPrefs::SetInt("hp", 7);
        PlayerPrefs::SetString("name", "Ada");
        PlayerPrefs::DeleteKey("gone");
        EXPECT_EQ(PlayerPrefs::GetInt("hp"), 7);  // the open scope reads its own rows
    }
    {
        PlayerPrefs::Deferred record;
        PlayerPrefs::SetFloat("speed", 1.5f);
    }
    EXPECT_EQ(PlayerPrefs::GetInt("hp"), 7);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "Ada");
    EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
    EXPECT_EQ(PlayerPrefs::GetString("hp", "not text"), "not text");
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("speed"), 1.5f);
    EXPECT_EQ(Tool("get-int hp"), "1") << "not on disk while the lock is held";
    EXPECT_EQ(Tool("get-string gone"), "x");

    // A plain write lands after every record handed on before it.
    PlayerPrefs::SetInt("hp", 9);
    holder.reset();
    EXPECT_EQ(Tool("get-int hp"), "9");
    EXPECT_EQ(Tool("get-string name"), "Ada");
    EXPECT_EQ(Tool("get-string gone"), "<none>");

    {
        PlayerPrefs::Deferred record;
        PlayerPrefs::SetInt("hp", 10);
    }
    PlayerPrefs::Save();  // waits for the writer
    EXPECT_EQ(Tool("get-int hp"), "10");
}

TEST_F(PrefsTest, ADamagedFileIsMovedAsideAndAFreshStoreStarts) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"garbage", "this is not a database at all, just words words words words words words words"},
        {"truncated header", std::string("SQLite format 3\0\x10\x00", 18)},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerPrefs::Close();
        TempDir data;
        const std::string path = File::Join(data.path(), "prefs.sqlite");
        File::WriteAtomic(path, c.bytes);
        Application::SetDataPath(data.path());
        LogCapture log;
        PlayerPrefs::SetInt("k", 9);
        EXPECT_EQ(PlayerPrefs::GetInt("k"), 9);
        if (c.bytes.empty()) continue;  // an empty file is simply a new store
        const std::string aside = path + ".broken-1";
        ASSERT_TRUE(File::Exists(aside)) << log.Dump();
        EXPECT_EQ(File::ReadAll(aside).value(), c.bytes);  // nothing lost
        EXPECT_TRUE(log.ContainsPart(path)) << log.Dump();
        EXPECT_TRUE(log.ContainsPart(aside)) << log.Dump();
    }
}

// What a player stands to lose: the id drawn once, and enough besides to
// fill several pages of the file.
void FillStore() {
    PlayerPrefs::SetInt("player_id", 4242);
    PlayerPrefs::Transaction many;
    for (int i = 0; i < 200; ++i) PlayerPrefs::SetString("filler" + std::to_string(i), std::string(100, 'a' + i % 26));
}

std::string Flip(std::string bytes, size_t at, size_t count) {
    for (size_t i = at; i < at + count && i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
    return bytes;
}

TEST_F(PrefsTest, EveryKindOfDamageIsSetAsideWithOneLineAndAFreshStoreStarts) {
    constexpr size_t kPage = 4096, kWalHeader = 32, kFrameHeader = 24;
    struct Case {
        const char* what;
        bool inLog;  // the damage is in the write-ahead log the last run left
        std::function<std::string(const std::string&)> damage;
    };
    const Case cases[] = {
        {"file header", false, [](const std::string& b) { return Flip(b, 0, 16); }},
        {"a page", false, [](const std::string& b) { return Flip(b, kPage, 64); }},
        {"truncated", false, [](const std::string& b) { return b.substr(0, 2 * kPage); }},
        {"log header", true, [](const std::string& b) { return Flip(b, 16, 4); }},
        {"log frame", true, [](const std::string& b) { return Flip(b, kWalHeader + kFrameHeader + 100, 8); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerPrefs::Close();
        TempDir data;
        const std::string path = File::Join(data.path(), "prefs.sqlite");
        Application::SetDataPath(data.path());
        FillStore();
        PlayerPrefs::Close();  // folds the log into the file
        std::string damagedFile = path;
        if (c.inLog) {
            // Two runs that end without closing: their commits wait in the log.
            ASSERT_EQ(Tool(data.path(), "set-int player_id 4343"), "");
            ASSERT_EQ(Tool(data.path(), "set-int other 1"), "");
            damagedFile = path + "-wal";
        }
        const std::string damaged = c.damage(File::ReadAll(damagedFile).value());
        ASSERT_TRUE(File::WriteAtomic(damagedFile, damaged));

        LogCapture log;
        EXPECT_EQ(PlayerPrefs::GetInt("player_id", -1), -1) << "a fresh store";
        PlayerPrefs::SetInt("player_id", 7);
        EXPECT_EQ(PlayerPrefs::GetInt("player_id", -1), 7);
        const std::string aside = path + ".broken-1";
        EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Dump();
        EXPECT_TRUE(log.ContainsPart(path + " could not be used")) << log.Dump();
        EXPECT_TRUE(log.ContainsPart("moved it to " + aside)) << log.Dump();
        EXPECT_EQ(File::ReadAll(damagedFile == path ? aside : aside + "-wal"), damaged) << "kept as it was found";
        if (c.inLog) {
            EXPECT_TRUE(log.ContainsPart("(with its -wal, -shm)")) << log.Dump();
        }
    }
}

TEST_F(PrefsTest, ALogLeftByAKilledRunIsReadWhole) {
    ASSERT_EQ(Tool("set-int player_id 11"), "");
    ASSERT_EQ(Tool("set-int player_id 12"), "");
    LogCapture log;
    EXPECT_EQ(PlayerPrefs::GetInt("player_id", -1), 12);
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Dump();
}

TEST_F(PrefsTest, AnUnusableFolderRunsOnInMemory) {
    TempDir data;
    File::WriteAtomic(data / "file", "x");
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::Open(data / "file/prefs.sqlite"));  // its folder is a file
    PlayerPrefs::SetInt("k", 1);
    EXPECT_EQ(PlayerPrefs::GetInt("k"), 1);
    EXPECT_TRUE(log.ContainsPart("kept in memory")) << log.Dump();
}

}  // namespace
}  // namespace dravik::testing
