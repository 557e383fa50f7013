// tests/saves/save_calls_test.cpp
//
// A host's save store as a rogue client sees it: this process hosts a game
// on 127.0.0.1 and a raw client writes save calls for records that are not
// its own, of the wrong shape or too big. Only the record of the character
// the host spawned for that client may land, and only its key may be read.
// Then the other side: this process is the client and a raw host hears its
// records and answers its load.
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/net/net_codec.h"
#include "engine/net/net_session.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/storage/player_prefs.h"
#include "registry/peer_text.h"
#include "saves/player_save.h"
#include "tests/saves/save_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace dravik::testing {
namespace {

constexpr NetworkViewID kManagerView{kSceneViewBase | 1};

// A peer that speaks raw calls and keeps the texts of what it is sent:
// a rogue client of our host, or the host of our client.
struct RawPeer final : NetSessionHandler {
    NetSession session{Network::settings()};
    bool connected = false;
    std::vector<std::string> heard;  // "Method:first string argument"
    // Runs game frames, with this peer taking and sending what it has between
    // them, until `done` or three seconds.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            Frame::Step(1.0 / 60);
            session.Poll(*this);
            session.Flush();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void OnConnectedToServer() override { connected = true; }
    void OnPlayerConnected(NetworkPlayer) override { connected = true; }
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override {
        NetMessageSplitter split(packet);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        while (split.Next(kind, body)) {
            DecodedCall c;
            if (kind != NetMessageKind::Call || DecodeCall(body, c)) continue;
            std::string line(c.method);
            if (c.argCount > 0 && c.args[0].type == NetArgType::String)
                line += ":" + std::string(reinterpret_cast<const char*>(c.args[0].data), c.args[0].count);
            heard.push_back(line);
        }
    }
    // To the host, or from the host to player `to`.
    void Call(std::string_view method, const std::string& text, NetworkPlayer to = NetworkPlayer(0)) {
        std::vector<uint8_t> out;
        NetWriter w(out);
        w.Begin(NetMessageKind::Call);
        const RpcTarget target = to.id == 0 ? RpcTarget::Server : RpcTarget::Player;
        w.CallHeader(kManagerView, method, target, NetworkPlayer(0), to, 0, 1, 1);
        w.Arg(std::string_view(text));
        w.End();
        session.Send(to, out, NetChannel::Reliable);
    }
};

// The manager object's view and save store, as every peer builds them.
PlayerSave* MakeNetworkedSaveStore() {
    GameObject* manager = GameObject::Create("Manager");
    auto* view = manager->AddComponent<NetworkView>();
    view->SetViewID(kManagerView);
    view->SetGroup(1);
    return manager->AddComponent<PlayerSave>();
}

class SaveCalls : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        Network::Reset();
        RegisterNetTypes();
        Network::settings().bindAddress = "127.0.0.1";
        save = MakeNetworkedSaveStore();
        ASSERT_EQ(Network::InitializeServer(4, 0, false), NetworkConnectionError::NoError);
        ASSERT_EQ(client.session.Connect("127.0.0.1", Network::listenPort()), NetworkConnectionError::NoError);
        ASSERT_TRUE(PumpUntil([&] { return client.connected; }));
        Frame::Step(1.0 / 60);  // the store starts: it takes its channel
    }
    void TearDown() override {
        client.session.Disconnect();
        Network::Reset();
        SaveTest::TearDown();
    }
    bool PumpUntil(const std::function<bool()>& done) { return client.PumpUntil(done); }
    // Sends the calls, then a marker the host answers; once the answer is
    // back, everything before it was handled.
    void Deliver(const std::function<void()>& send) {
        send();
        client.Call("RequestLoadFromServer", spawnedKey);
        const size_t before = client.heard.size();
        ASSERT_TRUE(PumpUntil([&] { return client.heard.size() > before; }));
    }
    PlayerSaveData Own() const {
        PlayerSaveData r;
        r.UID = "C1-2-3";
        r.PlayerName = "Cli";
        r.CharacterKey = "K";
        r.Position = "1,2,3";
        r.Health = 50;
        return r;
    }
    PlayerSave* save = nullptr;
    RawPeer client;
    std::string spawnedKey = RecordKey("C1-2-3", kLevel, "K", "Cli");
};

TEST_F(SaveCalls, OnlyTheSpawnedCharactersRecordLandsAndOnlyItsKeyIsRead) {
    // Before its character exists a client may neither write nor read.
    {
        LogCapture log;
        client.Call("SaveToServer", PlayerSaveDataText(Own()));
        client.Call("RequestLoadFromServer", spawnedKey);
        PumpUntil([&] { return log.Count(LogLevel::Warning) >= 2; });
        EXPECT_TRUE(log.Contains("PlayerSave: refused SaveToServer from player 1: the record's user, level, key and "
                                 "name is not the one its character was spawned with")) << log.Dump();
        EXPECT_TRUE(log.Contains("PlayerSave: refused RequestLoadFromServer from player 1: the key is not the one its "
                                 "character was spawned with"));
        EXPECT_FALSE(PlayerPrefs::HasKey("HEALTH" + spawnedKey));
    }

    save->InstantiateCharacter(MakeCharacter("K", {}, "1"), spawnedKey);
    ASSERT_EQ(save->SpawnedKeys().at(1).key, spawnedKey);
    client.heard.clear();
    Deliver([&] { client.Call("SaveToServer", PlayerSaveDataText(Own())); });
    EXPECT_EQ(PlayerPrefs::GetInt("HEALTH" + spawnedKey), 50);
    EXPECT_EQ(client.heard.back(), "ReceiveFromServer:" + PlayerSaveDataText(Own()));

    // Gone from the game: its key is forgotten.
    Network::CloseConnection(NetworkPlayer(1), true);
    ASSERT_TRUE(PumpUntil([&] { return save->SpawnedKeys().empty(); }));
}

// Death blanks the record on the host; the client's next periodic save (or
// a forged one) must not fill it again. A new character takes saves again.
TEST_F(SaveCalls, ASaveAfterTheCharacterDiedLeavesTheBlankedRecord) {
    StandInCharacter* first = MakeCharacter("K", {}, "1");
    save->InstantiateCharacter(first, spawnedKey);
    Deliver([&] { client.Call("SaveToServer", PlayerSaveDataText(Own())); });
    ASSERT_EQ(PlayerPrefs::GetInt("HEALTH" + spawnedKey), 50);

    save->DeleteSave("C1-2-3", "K", "Cli");
    Scene::Destroy(first->gameObject());
    Frame::Step(1.0 / 60);
    {
        LogCapture log;
        Deliver([&] { client.Call("SaveToServer", PlayerSaveDataText(Own())); });
        EXPECT_TRUE(log.Contains("PlayerSave: refused SaveToServer from player 1: the character it was spawned with is "
                                 "gone")) << log.Dump();
        EXPECT_EQ(PlayerPrefs::GetInt("HEALTH" + spawnedKey), 0);
        EXPECT_EQ(PlayerPrefs::GetString("POS" + spawnedKey), "");
    }

    save->InstantiateCharacter(MakeCharacter("K", {}, "1"), spawnedKey);
    Deliver([&] { client.Call("SaveToServer", PlayerSaveDataText(Own())); });
    EXPECT_EQ(PlayerPrefs::GetInt("HEALTH" + spawnedKey), 50);
}

TEST_F(SaveCalls, EveryRogueRecordIsRefusedWithItsLineAndChangesNothing) {
    save->InstantiateCharacter(MakeCharacter("K", {}, "1"), spawnedKey);
    save->InstantiateCharacter(MakeCharacter("HK", {}, "0"), RecordKey("H1-1-1", kLevel, "HK", "Host"));
    auto with = [&](const std::function<void(PlayerSaveData&)>& change) {
        PlayerSaveData r = Own();
        change(r);
        return PlayerSaveDataText(r);
    };
    const std::string ok = PlayerSaveDataText(Own());
    const struct {
        const char* what;
        const char* call;
        std::string text;
        std::string log;
    } cases[] = {
        {"another user's record", "SaveToServer", with([](auto& r) { r.UID = "H1-1-1", r.CharacterKey = "HK", r.PlayerName = "Host"; }),
         "PlayerSave: refused SaveToServer from player 1: the record's user, level, key and name is not the one its character was spawned with"},
        {"another name", "SaveToServer", with([](auto& r) { r.PlayerName = "Clj"; }),
         "PlayerSave: refused SaveToServer from player 1: the record's user, level, key and name is not the one its character was spawned with"},
        {"ten fields", "SaveToServer", ok.substr(0, ok.rfind('^')),
         "PlayerSave: refused SaveToServer from player 1: record text is not 11 fields within 16 KiB"},
        {"a caret in the name", "SaveToServer", with([](auto& r) { r.PlayerName = "C^li"; }),
         "PlayerSave: refused SaveToServer from player 1: record text is not 11 fields within 16 KiB"},
        {"a control in the name", "SaveToServer", with([](auto& r) { r.PlayerName = "C\nli"; }),
         "PlayerSave: refused SaveToServer from player 1: PlayerName is not a valid name"},
        {"a negative held slot", "SaveToServer", with([](auto& r) { r.FPSItemIndex = -1; }),
         "PlayerSave: refused SaveToServer from player 1: FPSItemIndex is negative"},
        {"a position far out", "SaveToServer", with([](auto& r) { r.Position = "1e9,0,0"; }),
         "PlayerSave: refused SaveToServer from player 1: Position is not three finite numbers within 1e6"},
        {"over 16 KiB", "SaveToServer", with([](auto& r) { r.ItemData = std::string(peertext::kMaxRecord, 'i'); }),
         "over cap 16384"},
        {"another user's key", "RequestLoadFromServer", RecordKey("H1-1-1", kLevel, "HK", "Host"),
         "PlayerSave: refused RequestLoadFromServer from player 1: the key is not the one its character was spawned with"},
    };
    PlayerSaveData hostRecord;
    hostRecord.UID = "H1-1-1", hostRecord.PlayerName = "Host", hostRecord.CharacterKey = "HK", hostRecord.Health = 77;
    PlayerSave::WriteData(hostRecord);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        client.heard.clear();
        Deliver([&] { client.Call(c.call, c.text); });
        EXPECT_TRUE(log.ContainsPart(c.log)) << log.Dump();
        // The marker's answer is all the client heard: nothing of the host's record.
        ASSERT_EQ(client.heard.size(), 1u);
        EXPECT_EQ(client.heard[0], "ReceiveFromServer:" + PlayerSaveDataText(PlayerSave::ReadData(spawnedKey)));
        EXPECT_FALSE(PlayerPrefs::HasKey("HEALTH" + spawnedKey));
        EXPECT_EQ(PlayerPrefs::GetInt("HEALTH" + RecordKey("H1-1-1", kLevel, "HK", "Host")), 77);
        EXPECT_FALSE(PlayerPrefs::HasKey("HEALTH" + RecordKey("C1-2-3", kLevel, "K", "Clj")));
    }
}

// This process is a client; a raw host answers.
class ClientSaves : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        Network::Reset();
        RegisterNetTypes();
        Network::settings().bindAddress = "127.0.0.1";
        save = MakeNetworkedSaveStore();
        ASSERT_EQ(host.session.InitializeServer(4, 0), NetworkConnectionError::NoError);
        ASSERT_EQ(Network::Connect("127.0.0.1", host.session.port()), NetworkConnectionError::NoError);
        ASSERT_TRUE(PumpUntil([&] { return host.connected && Network::isClient(); }));
        userID = "C1-2-3";
        userName = "Cli";
    }
    void TearDown() override {
        Network::Reset();
        host.session.Disconnect();
        SaveTest::TearDown();
    }
    bool PumpUntil(const std::function<bool()>& done) { return host.PumpUntil(done); }
    PlayerSave* save = nullptr;
    RawPeer host;
};

TEST_F(ClientSaves, RecordsGoToTheHostAndComeBackFromIt) {
    StandInCharacter* mine = MakeCharacter("K", {1.5f, 2, -3}, "1");
    mine->state.HP = 64;
    save->SavePlayer(mine);
    save->DeleteSave("C1-2-3", "K", "Cli");
    save->LoadPlayer(mine);
    ASSERT_TRUE(PumpUntil([&] { return host.heard.size() >= 3; }));
    EXPECT_EQ(host.heard[0], "SaveToServer:C1-2-3^Cli^^^0^1.5,2,-3^core_test^0^0^64^K");
    EXPECT_EQ(host.heard[1], "SaveToServer:C1-2-3^Cli^^^0^^^0^0^0^K");
    EXPECT_EQ(host.heard[2], "RequestLoadFromServer:" + RecordKey("C1-2-3", kLevel, "K", "Cli"));
    // A client stores nothing of its own: the host keeps the records.
    EXPECT_FALSE(PlayerPrefs::HasKey("HEALTH" + RecordKey("C1-2-3", kLevel, "K", "Cli")));

    // The answer lands on the character that asked; a torn one is ignored.
    LogCapture log;
    host.Call("ReceiveFromServer", "C1-2-3^Cli^^^0^7,8,9^core_test", NetworkPlayer(1));
    host.Call("ReceiveFromServer", "C1-2-3^Cli^^^0^4,5,6^core_test^0^0^33^K", NetworkPlayer(1));
    ASSERT_TRUE(PumpUntil([&] { return mine->applied > 0; }));
    EXPECT_EQ(mine->applied, 1);
    EXPECT_EQ(mine->transform()->position(), glm::vec3(4, 5, 6));
    EXPECT_EQ(mine->state.HP, 33);
    EXPECT_TRUE(log.Contains("PlayerSave: ignored a record text that is not 11 fields within 16384 bytes"));
}

}  // namespace
}  // namespace dravik::testing
