// The game flow in one process: the registry filled from the menu scene, a
// game played alone, a host's networked level load step by step, the status
// line, the spawn areas and the roster's limits.
#include "characters/character_system.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/storage/player_prefs.h"
#include "game/game_client.h"
#include "game/game_manager.h"
#include "game/game_server.h"
#include "game/player_manager.h"
#include "game/player_spawner.h"
#include "game/players_manager.h"
#include "registry/dravik.h"
#include "game/style_manager.h"
#include "saves/character_manager.h"
#include "tests/game/flow_content.h"

#include <set>

namespace dravik::testing {

// Hears the message the networked loader sends when a load is over.
class LoadWatcher : public Component {
    DRAVIK_COMPONENT(LoadWatcher, Component)
public:
    void OnNetworkLoadedLevel() { heardAt.push_back(Time::frameCount()); }
    // One frame number per message heard, so a test can check both how often the message came and
    // in which frame.
    std::vector<int64_t> heardAt;
};
DRAVIK_METHODS(LoadWatcher, Msg(&LoadWatcher::OnNetworkLoadedLevel));

namespace {

// Adds nothing to MenuFlowTest, where the gm used by these tests comes from; it gives them a suite
// name of their own.
class GameFlowTest : public MenuFlowTest {};

TEST_F(GameFlowTest, RegistryHoldsTheMenuServicesAndOnlyThose) {
    EXPECT_TRUE(Dravik::gameServer);
    EXPECT_TRUE(Dravik::gameClient);
    EXPECT_TRUE(Dravik::playersManager);
    EXPECT_TRUE(Dravik::playerManager);
    EXPECT_TRUE(Dravik::styleManager);
    EXPECT_TRUE(Dravik::popup);
    EXPECT_TRUE(Dravik::playerSave);
    EXPECT_TRUE(Dravik::characterManager);
    // Services of the game not built into this scene stay empty.
    EXPECT_FALSE(Dravik::itemManager);
    EXPECT_FALSE(Dravik::chatLog);
    EXPECT_FALSE(Dravik::sceneSave);
    EXPECT_EQ(Dravik::GameKeyVersion, "first_build");
    // The cast puts both sides in the same pointer type: flow() must lead to this very manager,
    // seen through its GameFlow base.
    EXPECT_EQ(Dravik::flow(), static_cast<GameFlow*>(gm));
    EXPECT_EQ(PlayerPrefs::GetString("landingpage"), "flow_menu");
}

// The second argument of CreateGame is false here, so no server is started. The player is still
// registered and spawned under the ID "0", the same ID the status line shows for a host.
TEST_F(GameFlowTest, AGameAloneLoadsTheLevelRegistersItselfAndSpawns) {
    gm->UserName = "Ann";
    gm->CreateGame("flow_level", false);
    gm->StartGame("flow_level");
    EXPECT_FALSE(Network::isServer());
    // The load is not finished when StartGame returns. Three frames cover the load and the spawn
    // that follows it.
    Frame::Steps(3);
    EXPECT_EQ(Level::loadedLevelName(), "flow_level");
    ASSERT_TRUE(Dravik::gameManager) << "the manager object survives the load";
    EXPECT_TRUE(gm->IsPlaying);
    const PlayerData* host = Dravik::playersManager->Find("0");
    // An ASSERT because the next two lines read through the pointer; a missing entry has to end
    // the test here.
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GameKey, "first_build");
    EXPECT_EQ(host->Name, "Ann");
    const auto characters = Scene::FindObjectsOfType<CharacterSystem>();
    ASSERT_EQ(characters.size(), 1u);
    EXPECT_EQ(characters[0]->ID, "0");
    EXPECT_TRUE(characters[0]->IsMine);
    EXPECT_EQ(Dravik::playerManager->playingCharacter.get(), characters[0]);
    EXPECT_EQ(PlayerPrefs::GetString("StartScene"), "flow_level");
    EXPECT_EQ(PlayerPrefs::GetString("user_name"), "Ann");

    // Quitting alone clears the networked objects and goes back to the menu.
    gm->QuitGame();
    Frame::Steps(2);
    EXPECT_EQ(Level::loadedLevelName(), "flow_menu");
    EXPECT_TRUE(Scene::FindObjectsOfType<CharacterSystem>().empty());
}

// Walks through one load frame by frame. Buffered calls go at once, the scene changes at the end
// of the first frame, and the message queue runs again only after the second. The order of the
// checks and the steps is the point of this test, so an extra Frame::Step between them would break
// it.
TEST_F(GameFlowTest, AHostLoadsInStepWithTheNetwork) {
    gm->CreateGame("flow_level", true);
    ASSERT_TRUE(Network::isServer());
    // Something of the old scene in each of the two groups the load clears.
    ASSERT_NE(Network::Instantiate("player_policeman", {}, glm::quat(1, 0, 0, 0), 0), nullptr);
    ASSERT_NE(Network::Instantiate("player_farmer", {}, glm::quat(1, 0, 0, 0), 1), nullptr);
    ASSERT_EQ(Network::BufferedCount(), 2u);

    // Taken before StartGame, because the frame of the final message is measured against it. With
    // start = 10 the scene is in after the first step and the watcher must have recorded 12.
    const int64_t start = Time::frameCount();
    gm->StartGame("flow_level");
    EXPECT_EQ(Network::BufferedCount(), 0u) << "creations of groups 0 and 1 go with their calls";
    EXPECT_FALSE(Network::isMessageQueueRunning());
    EXPECT_TRUE(gm->LevelLoading());
    Frame::Step();  // the scene loads at the end of this frame
    ASSERT_EQ(Level::loadedLevelName(), "flow_level");
    EXPECT_TRUE(Dravik::gameServer->isActive);
    // The queue is checked on both sides of the scene change, since messages let through at this
    // point would arrive before the load has been announced.
    EXPECT_FALSE(Network::isMessageQueueRunning()) << "still held after the scene is in";
    EXPECT_EQ(Network::levelPrefix(), 0);
    // Created after the scene change, so it belongs to the new level, and before the step in which
    // the message is sent; one step later it would hear nothing.
    auto* watcher = GameObject::Create("watcher")->AddComponent<LoadWatcher>();
    Frame::Step();
    ASSERT_EQ(watcher->heardAt.size(), 1u);
    EXPECT_EQ(watcher->heardAt[0], start + 2) << "two frames after the load started";
    EXPECT_TRUE(Network::isMessageQueueRunning());
    EXPECT_FALSE(gm->LevelLoading());
    // The host's own character is made once group 0 sends again, so it is
    // kept for those who join later.
    EXPECT_EQ(Scene::FindObjectsOfType<CharacterSystem>().size(), 1u);
    EXPECT_GE(Network::BufferedCount(), 1u);
    EXPECT_EQ(PlayerPrefs::GetString("StartScene"), "flow_level");
}

TEST_F(GameFlowTest, ASecondLoadDuringALoadIsIgnored) {
    gm->CreateGame("flow_level", true);
    gm->StartGame("flow_level");
    // The capture starts after the first StartGame, so the line it finds comes from the second
    // request.
    LogCapture log;
    gm->StartLoadLevel("flow_menu", 0);
    EXPECT_TRUE(log.ContainsPart("is still loading; the load of 'flow_menu' is ignored")) << log.Dump();
    // Four frames are twice what one load takes, which leaves time for a wrongly accepted second
    // load to replace the level or spawn another character.
    Frame::Steps(4);
    EXPECT_EQ(Level::loadedLevelName(), "flow_level");
    EXPECT_EQ(Scene::FindObjectsOfType<CharacterSystem>().size(), 1u) << "one spawn, not two";
}

// The count in brackets is 1 although nobody has joined, so the host is counted as a player.
// Turning LanOnly off changes the wording from "Local game" to "Online" without a new game being
// created.
TEST_F(GameFlowTest, StatusLineOfAHostForTheLocalNetworkCountsTheHost) {
    EXPECT_EQ(gm->StatusText(), "") << "nothing offline";
    gm->CreateGame("flow_level", true);
    gm->Team = "red";
    EXPECT_EQ(gm->StatusText(), "False - Local game  Server : 127.0.0.1 (1) Players : ID is :0 Team : red");
    Dravik::gameServer->LanOnly = false;
    EXPECT_NE(gm->StatusText().find(" - Online  Server"), std::string::npos);
}

TEST_F(GameFlowTest, StartingMultiplayerOnAServerOnlyStoresTheName) {
    gm->CreateGame("flow_level", true);
    gm->UserName = "Host";
    // With a server already running in this process the call must not turn to the client side: the
    // server stays up, no connection is begun, and the name is still saved.
    gm->StartMultiplayerGame();
    EXPECT_TRUE(Network::isServer());
    EXPECT_FALSE(Dravik::gameClient->isConnecting);
    EXPECT_EQ(PlayerPrefs::GetString("user_name"), "Host");
}

TEST_F(GameFlowTest, LoadsOfOtherScenesDoNotSpawn) {
    gm->CreateGame("flow_level", false);
    gm->IsPlaying = true;
    // Everything a spawn needs is set except that the level loaded next has another name. That
    // leaves the name as the one thing that can hold the spawn back, and StartScene must stay
    // unwritten as well.
    gm->PlayingLevel = "flow_level";
    Level::Load("chunk_walk");
    Frame::Steps(2);
    EXPECT_TRUE(Scene::FindObjectsOfType<CharacterSystem>().empty());
    EXPECT_EQ(PlayerPrefs::GetString("StartScene"), "");
}

TEST_F(GameFlowTest, SkinsByIndex) {
    StyleManager& styles = *Dravik::styleManager.get();
    // The resize comes before the addresses are taken below, because growing the vector later
    // could move its elements and leave the table with stale pointers.
    styles.Skins.resize(2);
    struct Case { int index; const GUISkin* skin; };
    // A negative index falls back to the first skin, so -3 gives Skins[0], while an index past the
    // end gives null: with two skins, 2 is already too large.
    const Case cases[] = {{-3, &styles.Skins[0]}, {0, &styles.Skins[0]}, {1, &styles.Skins[1]}, {2, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(styles.GetSkin(c.index), c.skin);
    }
}

TEST_F(GameFlowTest, SpawnAreasAndCharacterIndices) {
    // LoadNow has the level in place when it returns, so no frame has to be stepped before the
    // spawners are searched.
    ASSERT_TRUE(Level::LoadNow("flow_level"));
    PlayerManager& pm = *Dravik::playerManager.get();
    // No ground under the areas here: the point is the unadjusted one.
    GameObject* small = GameObject::Create("small");
    small->transform()->SetPosition({100, 5, 100});
    auto* spawner = small->AddComponent<PlayerSpawner>();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(spawner->SpawnPoint(), glm::vec3(100, 5, 100));
    // A set keeps each offset once, so its size tells how many different points were drawn.
    std::set<std::pair<float, float>> offsets;
    // The spawner made above is left out: its offset is always zero and would say nothing about
    // the scatter.
    for (PlayerSpawner* s : Scene::FindObjectsOfType<PlayerSpawner>())
        if (s != spawner)
            for (int i = 0; i < 50; ++i) {
                const glm::vec3 d = s->SpawnPoint() - s->transform()->position();
                // The range includes -2 and excludes 2. In whole units that leaves -2, -1, 0 and 1
                // for x.
                EXPECT_GE(d.x, -2.f);
                EXPECT_LT(d.x, 2.f);
                EXPECT_EQ(d.x, std::trunc(d.x)) << "whole units";
                offsets.insert({d.x, d.z});
            }
    // The four possible values of x can give at most four pairs while z stays the same, so a fifth
    // pair proves that z varies too.
    EXPECT_GT(offsets.size(), 4u);

    const int presets = static_cast<int>(Dravik::characterManager->CharacterPresets.size());
    EXPECT_FALSE(pm.InstantiatePlayerObject("0", "", "a", "", presets, "", -1)) << "index equal to the count";
    EXPECT_FALSE(pm.InstantiatePlayerObject("0", "", "a", "", -1, "", -1));
    // Only the character index is strict. Preset 0 exists, so the spawner index 5 must not make
    // the call fail.
    EXPECT_TRUE(pm.InstantiatePlayerObject("0", "", "a", "", 0, "", 5)) << "a spawner out of range is drawn at random";
}

}  // namespace
}  // namespace dravik::testing
