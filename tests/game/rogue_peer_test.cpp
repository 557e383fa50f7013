// What a host does with calls a client should never send: each one is
// refused with one line naming the sender and the field, and the host's
// roster and characters stay as they were. The handlers run as the network
// layer runs them, with the sender the connection says.
#include "characters/character_system.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/net/network.h"
#include "game/game_client.h"
#include "game/game_manager.h"
#include "game/game_server.h"
#include "game/player_manager.h"
#include "game/players_manager.h"
#include "game/popup.h"
#include "registry/dravik.h"
#include "registry/peer_text.h"
#include "tests/game/flow_content.h"

#include <cmath>
#include <functional>
#include <limits>

namespace dravik::testing {
namespace {

// Calls the host's handlers directly in one process, with the sender taken from a hand-made
// NetworkMessageInfo, so the id a call claims and the player it comes from can differ. The fixture
// starts a real hosted game and keeps plain pointers to its managers. The tests pass through Hello
// first when a handler wants a matching game key, then compare the return value, the captured log
// and the roster or characters. One test turns to the client's side and one checks the text rules
// on their own.
const NetworkMessageInfo kFromThree{NetworkPlayer(3), {}};
const NetworkMessageInfo kFromHost{NetworkPlayer(0), {}};

class RoguePeerTest : public FlowTest {
public:
    // The order matters: the level is loaded and stepped once before the managers are fetched, and
    // the server settings and user name are in place before CreateGame. A failed ASSERT here makes
    // googletest skip the test body, so tests may rely on the managers and on the host's character
    // existing.
    void SetUp() override {
        FlowTest::SetUp();
        ASSERT_TRUE(Level::LoadNow("flow_menu"));
        Frame::Step();
        gm = Dravik::gameManager.get();
        roster = Dravik::playersManager.get();
        spawns = Dravik::playerManager.get();
        Dravik::gameServer->Port = 0;
        Dravik::gameServer->LanOnly = true;
        gm->UserName = "Host";
        gm->CreateGame("flow_level", true);
        gm->StartGame("flow_level");
        // After these frames the only character is the host's own, which is why a later test can
        // take element 0 of the search without looking at its ID.
        Frame::Steps(3);
        ASSERT_EQ(Scene::FindObjectsOfType<CharacterSystem>().size(), 1u);
    }
    // Player 3 says hello with our key.
    void Hello() { ASSERT_TRUE(roster->UpdatePlayerInfo("3", 0, 0, "F00-1-2", "", "first_build", true, kFromThree)); }
    // The sender is fixed to player 3, so id is merely a claim. Returns the handler's own verdict:
    // true when the spawn was accepted.
    bool Spawn(const std::string& id, const std::string& uid, const std::string& name, const std::string& key,
               const std::string& team = "") {
        return spawns->RequestSpawn(id, uid, name, key, 0, team, -1, kFromThree);
    }
    // Flattens the roster and the character IDs into one string, in list order, so a reordered
    // roster counts as a change too. A connected player 3 named Ann in team blue with key K and no
    // score gives "3|Ann|blue|K|0|0|1;", and that player's character adds "c3;". Positions are not
    // included.
    std::string Snapshot() const {
        std::string out;
        for (const PlayerData& p : roster->PlayerList)
            out += p.ID + "|" + p.Name + "|" + p.Team + "|" + p.GameKey + "|" + std::to_string(p.Score) + "|" +
                   std::to_string(p.Dead) + "|" + std::to_string(p.IsConnected) + ";";
        for (CharacterSystem* c : Scene::FindObjectsOfType<CharacterSystem>()) out += "c" + c->ID + ";";
        return out;
    }
    GameManager* gm = nullptr;
    PlayersManager* roster = nullptr;
    PlayerManager* spawns = nullptr;
};

TEST_F(RoguePeerTest, EachFaultIsRefusedWithItsLineAndChangesNothing) {
    const std::string longName(25, 'n');
    const std::string longKey(65, 'k');
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* fault;
        bool hello;  // the sender has said hello with our key first
        // A std::function because some rows capture the long strings by reference; those strings
        // are declared before the table and outlive it.
        std::function<bool(RoguePeerTest&)> call;
        const char* line;
    };
    // The first row sends both a foreign id and a key other than Hello's, yet expects the id line
    // alone, so the id has to be checked before the key.
    const Row rows[] = {
        {"roster entry of another player", true,
         [](RoguePeerTest& t) { return t.roster->UpdatePlayerInfo("0", 0, 0, "x", "", "wrong", true, kFromThree); },
         "UpdatePlayerInfo from player 3 refused: id is not the sender's"},
        {"name of another player", true,
         [](RoguePeerTest& t) { return t.roster->UpdateMyInfo("0", "Mallory", "", true, kFromThree); },
         "UpdateMyInfo from player 3 refused: id is not the sender's"},
        {"name before any game key", false,
         [](RoguePeerTest& t) { return t.roster->UpdateMyInfo("3", "Mallory", "", true, kFromThree); },
         "UpdateMyInfo from player 3 refused: no matching game key yet"},
        {"spawn before any game key", false, [](RoguePeerTest& t) { return t.Spawn("3", "", "Mallory", ""); },
         "RequestSpawn from player 3 refused: no matching game key yet"},
        {"name with a caret", true, [](RoguePeerTest& t) { return t.roster->UpdateMyInfo("3", "a^b", "", true, kFromThree); },
         "UpdateMyInfo from player 3 refused: name"},
        {"name too long", true, [&](RoguePeerTest& t) { return t.roster->UpdateMyInfo("3", longName, "", true, kFromThree); },
         "UpdateMyInfo from player 3 refused: name"},
        {"team with a control character", true,
         [](RoguePeerTest& t) { return t.roster->UpdateMyInfo("3", "ok", "re\nd", true, kFromThree); },
         "UpdateMyInfo from player 3 refused: team"},
        {"game key too long", false,
         [&](RoguePeerTest& t) { return t.roster->UpdatePlayerInfo("3", 0, 0, "", "", longKey, true, kFromThree); },
         "UpdatePlayerInfo from player 3 refused: game key"},
        {"user id that is not three hex groups", true,
         [](RoguePeerTest& t) { return t.Spawn("3", "12-34", "Mallory", ""); },
         "RequestSpawn from player 3 refused: user id"},
        {"character key with a caret", true, [](RoguePeerTest& t) { return t.Spawn("3", "", "Mallory", "1-2-3^"); },
         "RequestSpawn from player 3 refused: character key"},
        {"spawn name with a caret", true, [](RoguePeerTest& t) { return t.Spawn("3", "", "Mal^lory", ""); },
         "RequestSpawn from player 3 refused: name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // Starts every row from the host's entry alone. Without this, the key accepted in an
        // earlier row's Hello would still stand when a row that expects no key runs.
        roster->ClearPlayers();
        roster->AddPlayer("0");
        if (row.hello) Hello();
        // Taken after Hello, so the entry Hello makes belongs to the expected state and only the
        // refused call is measured.
        const std::string before = Snapshot();
        // Opened after Hello as well, because the count below allows exactly one line and must not
        // include anything the hello logs.
        LogCapture log;
        EXPECT_FALSE(row.call(*this));
        EXPECT_TRUE(log.ContainsPart(row.line)) << log.Dump();
        EXPECT_EQ(log.Lines().size(), 1u) << log.Dump();
        EXPECT_EQ(Snapshot(), before);
    }

    // A character's stream from its controller: only finite positions near the world.
    CharacterSystem* host = Scene::FindObjectsOfType<CharacterSystem>()[0];
    const glm::vec3 at = host->transform()->position();
    // NaN compares false against any bound, so a plain "greater than the limit" test would let it
    // through; the second position is finite and simply too far up at 2,000,000.
    for (const glm::vec3 p : {glm::vec3(nan, 0, 0), glm::vec3(0, 2e6f, 0)}) {
        LogCapture log;
        EXPECT_FALSE(host->UpdateTransform(p, glm::quat(1, 0, 0, 0), glm::vec3(0), kFromThree));
        EXPECT_TRUE(log.ContainsPart("UpdateTransform from player 3 refused: position"));
        // Exact equality is fine here, since no frame is stepped between reading the position and
        // comparing it.
        EXPECT_EQ(host->transform()->position(), at);
    }
}

TEST_F(RoguePeerTest, ASpawnRequestSpawnsTheSenderOnlyAndOnlyOnce) {
    Hello();
    // Remembered before the request, to show that a spawn for another player does not replace the
    // host's playing character.
    CharacterSystem* hostCharacter = spawns->playingCharacter.get();
    ASSERT_NE(hostCharacter, nullptr);
    // It claims to be the host: it still gets a character of its own.
    EXPECT_TRUE(Spawn("0", "", "Mallory", ""));
    EXPECT_EQ(spawns->playingCharacter.get(), hostCharacter) << "the host's character stays the host's";
    int ofThree = 0;
    // Counts by the sender's number, not the claimed "0": each match adds 1.
    for (CharacterSystem* c : Scene::FindObjectsOfType<CharacterSystem>()) ofThree += c->ID == "3";
    EXPECT_EQ(ofThree, 1);
    LogCapture log;
    // This time the claimed id is honest, and the refusal comes from the character created by the
    // first request.
    EXPECT_FALSE(Spawn("3", "", "Mallory", ""));
    EXPECT_TRUE(log.ContainsPart("RequestSpawn from player 3 refused: that player's character is alive"));
}

TEST_F(RoguePeerTest, AClientSpeaksOnlyForItselfAndNotForItsScore) {
    Hello();
    // The call is accepted, but the claimed score of 99 and 7 deaths are dropped and both stay 0,
    // while the team is taken over.
    ASSERT_TRUE(roster->UpdatePlayerInfo("3", 99, 7, "F00-1-2", "blue", "first_build", true, kFromThree));
    const PlayerData* entry = roster->Find("3");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Score, 0);
    EXPECT_EQ(entry->Dead, 0);
    EXPECT_EQ(entry->Name, "") << "the user id in the hello is not a name to broadcast";
    EXPECT_EQ(entry->Team, "blue");
    EXPECT_TRUE(roster->UpdateMyInfo("3", "Ann", "blue", true, kFromThree));
    // Looked up afresh, so the check does not lean on the pointer obtained before the update.
    EXPECT_EQ(roster->Find("3")->Name, "Ann");
}

TEST_F(RoguePeerTest, DisconnectedEntriesStopAtThePlayerLimitOldestFirst) {
    // With a limit of 2, the four disconnected entries 1 to 4 shrink to 3 and 4. The host's entry
    // 0 stays and does not use up a place.
    Dravik::gameServer->MaxPlayer = 2;
    for (int i = 1; i <= 4; ++i) {
        // Sent as the host, since a client may only describe its own id.
        ASSERT_TRUE(roster->UpdatePlayerInfo(std::to_string(i), 0, 0, "", "", "first_build", false, kFromHost));
        Frame::Step();
    }
    Frame::Step();  // one roster step: nobody is connected
    std::vector<std::string> ids;
    for (const PlayerData& p : roster->PlayerList) ids.push_back(p.ID);
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "3", "4"}));
}

TEST_F(RoguePeerTest, AClientRefusesAHostLevelOutsideOurBuild) {
    // SetUp left this process hosting, so the network is reset before the client's callback is
    // run.
    Network::Reset();
    LogCapture log;
    // The level name is a path that climbs out of its folder. The client must keep the level it
    // has, not be playing, and show the user a popup.
    Dravik::gameClient->PlayerConnectedCallback("2", "../../etc/passwd", 0, "first_build", true, kFromHost);
    EXPECT_TRUE(log.ContainsPart("is not a level of this build; disconnecting")) << log.Dump();
    EXPECT_FALSE(gm->IsPlaying);
    EXPECT_EQ(Level::loadedLevelName(), "flow_level");
    EXPECT_NE(Dravik::popup->Shown(), "");
}

TEST(PeerText, Caps) {
    // The three flags are the expected answers of IsName, IsHexId and IsPlayerId, in that order.
    struct Case { const char* text; bool name, hex, player; };
    // Names must be valid UTF-8 without control characters: U+0085 and U+009F are refused, while
    // U+00A0 just above them passes. ED A0 80 would decode to a surrogate and F4 90 80 80 to
    // U+110000, one past the last code point. For hex ids, eight digits in the first group pass
    // and nine do not.
    const Case cases[] = {
        {"Ann", true, false, false},
        {"", true, false, false},
        {"a^b", false, false, false},
        {"tab\there", false, false, false},
        {"del\x7f", false, false, false},
        {"c1 \xc2\x85 next line", false, false, false},
        {"c1 \xc2\x9f", false, false, false},
        {"\xc2\xa0no-break space", true, false, false},
        {"stray \x80", false, false, false},
        {"cut \xc3", false, false, false},
        {"overlong \xc0\xbe", false, false, false},
        {"surrogate \xed\xa0\x80", false, false, false},
        {"past the last \xf4\x90\x80\x80", false, false, false},
        {"\xf0\x9f\x99\x82 four bytes", true, false, false},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", true, false, false},
        {"6B2AEA07-570D-631075F", true, true, false},
        {"6B2AEA07-570D", true, false, false},
        {"6B2AEA071-570D-1", true, false, false},
        {"1--2", true, false, false},
        {"12", true, false, true},
        {"-1", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(peertext::IsName(c.text), c.name);
        EXPECT_EQ(peertext::IsHexId(c.text), c.hex);
        EXPECT_EQ(peertext::IsPlayerId(c.text), c.player);
    }
    // The accented row in the table is 24 bytes long and passes, while 25 letters are refused.
    EXPECT_FALSE(peertext::IsName(std::string(25, 'a')));
    // Eleven nines do not fit a 32-bit int; the answer is -1, not a wrapped number that might
    // match a real player.
    EXPECT_EQ(peertext::PlayerNumber("99999999999"), -1);
    // A record has exactly eleven fields, so ten carets: a to k passes, while ten fields and
    // twelve fields are both refused.
    EXPECT_TRUE(peertext::IsRecordText("a^b^c^d^e^f^g^h^i^j^k"));
    EXPECT_FALSE(peertext::IsRecordText("a^b^c^d^e^f^g^h^i^j"));
    EXPECT_FALSE(peertext::IsRecordText("a^b^c^d^e^f^g^h^i^j^k^l"));
    EXPECT_FALSE(peertext::IsRecordText(std::string(16 * 1024 + 1, 'x')));
}

}  // namespace
}  // namespace dravik::testing
