// The fighting levels as a game plays them: the combat test level hosted,
// zombieland alone. What the host places, where it lands, what stops shots
// and blasts, and the level's word on food and water.
#include "characters/character_kinds.h"
#include "characters/combat/damage_manager.h"
#include "characters/living/character_living.h"
#include "characters/motor/character_motor.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"
#include "game/game_manager.h"
#include "game/game_server.h"
#include "game/host_spawner.h"
#include "registry/dravik.h"
#include "tests/game/flow_content.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace dravik::testing {

namespace {

class LevelsTest : public MenuFlowTest {
protected:
    // Plays `level` (hosted or alone) until its host has placed everything.
    void Play(const std::string& level, bool hosted) {
        gm->UserName = "Ann";
        gm->CreateGame(level, hosted);
        gm->StartGame(level);
        for (int i = 0; i < 1200 && !(spawner && spawner->Finished()); ++i) {
            Frame::Step();
            if (!spawner && Level::loadedLevelName() == level) spawner = Scene::FindObjectOfType<HostSpawner>();
        }
        ASSERT_TRUE(spawner && spawner->Finished()) << level << ": the host never placed everything";
        Frame::Steps(2);
    }

    // What the host made, by object name.
    static std::vector<GameObject*> Made(const std::string& name) {
        std::vector<GameObject*> out;
        for (NetworkView* v : Scene::FindObjectsOfType<NetworkView>())
            if (v->gameObject()->name == name) out.push_back(v->gameObject());
        return out;
    }

    static std::vector<std::string> Teams(const std::vector<GameObject*>& objects) {
        std::vector<std::string> teams;
        for (GameObject* o : objects) teams.push_back(o->GetComponent<DamageManager>()->Team);
        std::sort(teams.begin(), teams.end());
        return teams;
    }

    // The first thing a ray meets, or null.
    static Collider* Hit(const glm::vec3& from, const glm::vec3& direction, float distance, RaycastHit& hit) {
        return Physics::Raycast(from, direction, hit, distance) ? hit.collider : nullptr;
    }

    HostSpawner* spawner = nullptr;
};

TEST_F(LevelsTest, TheHostedCombatLevelHasItsTargetsWallAndTowerWhereItSays) {
    Play("combat_test", true);
    ASSERT_TRUE(Network::isServer());

    const std::vector<GameObject*> dummies = Made("Dummy");
    ASSERT_EQ(dummies.size(), 3u);
    EXPECT_EQ(Teams(dummies), (std::vector<std::string>{"", "red", "red"}));
    std::map<float, glm::vec3> feet;  // by z
    for (GameObject* d : dummies) {
        auto* human = d->GetComponent<HumanCharacter>();
        ASSERT_NE(human, nullptr);
        // Initialised, the host streams team and health to every peer.
        EXPECT_TRUE(human->initialized);
        EXPECT_TRUE(human->isAlive);
        feet[d->transform()->position().z] = d->transform()->position();
    }
    for (const auto& [z, p] : feet) {
        EXPECT_NEAR(p.x, 14.f, 1e-3f);
        EXPECT_NEAR(p.y, 7.5f, 0.05f) << "a dummy stands on the ground at z " << z;
    }
    EXPECT_EQ(Made("Barrel").size(), 1u);
    EXPECT_EQ(Made("Crate").size(), 1u);

    struct Case {
        const char* what;
        glm::vec3 from, direction;
        float expect;  // the coordinate the ray stops at along its axis
        int axis;
    };
    const Case cases[] = {
        {"the chunk wall faces the yard", {8.f, 9.f, 12.f}, {0.f, 0.f, 1.f}, 19.5f, 2},
        {"the wall stands four blocks high", {8.f, 30.f, 20.f}, {0.f, -1.f, 0.f}, 11.5f, 1},
        {"the tower's top is 30 m above the ground", {24.f, 60.f, 8.f}, {0.f, -1.f, 0.f}, 37.5f, 1},
        {"the ground beside them", {30.f, 60.f, 30.f}, {0.f, -1.f, 0.f}, 7.5f, 1},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        Collider* met = Hit(c.from, c.direction, 100.f, hit);
        ASSERT_NE(met, nullptr) << c.what;
        EXPECT_NEAR(hit.point[c.axis], c.expect, 0.05f) << c.what;
        // Shots stop at scenery and blasts are shielded by it.
        EXPECT_EQ(met->gameObject()->tag, "scene") << c.what;
    }
}

TEST_F(LevelsTest, ZombielandAloneStandsItsPeopleOnTheTerrainWithNeedsOn) {
    Play("zombieland", false);
    Terrain* terrain = Terrain::activeTerrain();
    ASSERT_NE(terrain, nullptr);

    const std::vector<GameObject*> dummies = Made("Dummy");
    ASSERT_EQ(dummies.size(), 3u);
    EXPECT_EQ(Teams(dummies), (std::vector<std::string>{"", "red", "red"}));
    EXPECT_EQ(Made("Barrel").size(), 3u);
    EXPECT_EQ(Made("Crate").size(), 3u);

    // Offline the dummies walk on their own motors: the heightfield holds
    // them up, and pushing one across the slope keeps it on the ground.
    auto* walker = dummies.front()->GetComponent<HumanCharacter>();
    for (int i = 0; i < 120; ++i) {
        walker->MoveTo(glm::vec3(1.f, 0.f, 0.f));
        Frame::Step();
    }
    Frame::Steps(60);
    for (GameObject* d : dummies) {
        const glm::vec3 p = d->transform()->position();
        EXPECT_NEAR(p.y, terrain->SampleHeight(p), 0.1f) << d->name << " at x " << p.x << " z " << p.z;
    }
    EXPECT_GT(walker->transform()->position().x, 5.5f) << "it walked";

    RaycastHit top;
    ASSERT_NE(Hit({26.f, 80.f, 22.f}, {0.f, -1.f, 0.f}, 100.f, top), nullptr);
    EXPECT_EQ(top.collider->gameObject()->name, "Tower");
    EXPECT_NEAR(top.point.y - terrain->SampleHeight(top.point), 30.f, 0.5f);
    RaycastHit ground;
    ASSERT_NE(Hit({40.f, 80.f, 40.f}, {0.f, -1.f, 0.f}, 100.f, ground), nullptr);
    EXPECT_EQ(ground.collider->gameObject()->tag, "scene") << "the terrain stops shots and shields blasts";
}

// The creature and target templates on the terrain: each stands where it
// is put, and a shot finds its body parts through its capsule, a head
// hurting more than a body.
TEST_F(LevelsTest, CharacterTemplatesStandOnTheTerrainAndTakeShotsOnTheirParts) {
    Play("zombieland", false);
    Terrain* terrain = Terrain::activeTerrain();
    ASSERT_NE(terrain, nullptr);
    auto* shooter = Made("Dummy").front()->GetComponent<CharacterSystem>();
    struct Case {
        const char* templateName;
        float aim;  // metres above the feet
        int lost;   // of a 10-point shot
        float side = 0.f;  // metres right of the middle: a player's model stands on two legs
    };
    const Case cases[] = {
        {"dummy", 1.85f, 20}, {"dummy", 1.2f, 10}, {"dummy", 0.4f, 7, 0.13f},
        {"zombie", 1.85f, 20}, {"zombie", 1.2f, 10},
        {"wolf", 0.55f, 10}, {"wolf", 0.7f, 10},
    };
    float x = -30.f;
    for (const Case& c : cases) {
        x -= 4.f;
        const glm::vec3 at{x, terrain->SampleHeight({x, 0.f, 30.f}) + 0.5f, 30.f};
        GameObject* made = Instantiate(Templates::Find(c.templateName), at, glm::quat(1.f, 0.f, 0.f, 0.f));
        ASSERT_NE(made, nullptr) << c.templateName;
        auto* target = made->GetComponent<CharacterSystem>();
        ASSERT_NE(target, nullptr) << c.templateName;
        Frame::Steps(90);
        const glm::vec3 feet = made->transform()->position();
        EXPECT_NEAR(feet.y, terrain->SampleHeight(feet), 0.1f) << c.templateName << " stands on the ground";
        const int before = target->HP;
        shooter->DoDamage(feet + glm::vec3(c.side, c.aim, -3.f), {glm::vec3(0.f, 0.f, 1.f)}, 10, 10.f, 1, "", "");
        EXPECT_EQ(before - target->HP, c.lost) << c.templateName << " shot at " << c.aim << " m";
        Scene::Destroy(made);
        Frame::Step();
    }
}

// Food runs down in a survival level and stays put where the level says
// there are no needs; a level that says nothing has them.
TEST_F(LevelsTest, FoodRunsDownOnlyWhereTheLevelHasNeeds) {
    struct Case {
        const char* level;
        int hungryAfter;
    };
    for (const Case c : {Case{"zombieland", 98}, Case{"sandbox", 100}, Case{"flow_level", 98}}) {
        ASSERT_TRUE(Level::LoadNow(c.level)) << c.level;
        Frame::Step();
        GameObject* go = GameObject::Create("Eater");
        auto* needs = go->AddComponent<CharacterLiving>();
        Frame::Step();
        // A point after the first second and one a quarter minute later.
        for (int i = 0; i < 80; ++i) Frame::Step(0.25);
        EXPECT_EQ(needs->Hungry, c.hungryAfter) << c.level;
        Scene::Destroy(go);
    }
}

}  // namespace

}  // namespace dravik::testing
