// Grenades, blasts and tracers on real physics and the manual clock: how a
// blast's damage falls off and what shields from it, the push, a grenade's
// fuse, bounce and owner, and which removals leave an explosion.
#include "characters/character_system.h"
#include "characters/characters_types.h"
#include "characters/projectiles/explosion.h"
#include "characters/projectiles/projectile.h"
#include "characters/projectiles/projectile_move.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_types.h"
#include "engine/core/application.h"
#include "engine/core/core_types.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_types.h"
#include "tests/characters/combat_fixture.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace dravik::testing {

// Keeps every hit its object is sent.
class HitProbe : public Component {
    DRAVIK_COMPONENT(HitProbe, Component)
public:
    void OnHit(const DamagePackage& pack) { packs.push_back(pack); }
    std::vector<DamagePackage> packs;
};
DRAVIK_METHODS(HitProbe, Msg(&HitProbe::OnHit))

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class ProjectileTest : public CombatTest {
protected:
    // The game's templates hold components of every layer.
    void SetUp() override {
        CombatTest::SetUp();
        RegisterCoreTypes();
        RegisterPhysicsTypes();
        RegisterRenderTypes();
        RegisterAudioTypes();
        RegisterNetTypes();
        RegisterCharacterTypes();
    }

    // A blast at `at` of the default 30 m and 100 damage, run by the next frame.
    static Explosion* Blast(const glm::vec3& at, const std::string& id = "7", const std::string& team = "red") {
        GameObject* o = GameObject::Create("Blast");
        o->transform()->SetPosition(at);
        Explosion* blast = o->AddComponent<Explosion>();
        blast->OwnerID = id;
        blast->OwnerTeam = team;
        Steps(1);
        return blast;
    }

    static HitProbe* Probe(const glm::vec3& at, const glm::vec3& size = glm::vec3(1.f)) {
        return Box("Probe", at, size)->AddComponent<HitProbe>();
    }

    // A one-block wall across +x at x = 8, 4 m high and 16 m wide, made of
    // chunk blocks under `tag`.
    static void Wall(const std::string& tag) {
        static const Mesh wall = VoxelSurface::Blocks(16, [](int x, int y, int) { return x == 0 && y < 4; });
        Chunk("Wall", {8.f, -2.f, -8.f}, wall)->gameObject()->tag = tag;
    }

    static size_t Explosions() { return Scene::FindObjectsOfType<Explosion>().size(); }
};

TEST_F(ProjectileTest, BlastDamageFallsOffWithTheObjectsDistance) {
    struct Case {
        const char* what;
        glm::vec3 at;
        float size;
        int damage;  // -1: no message at all
    };
    const Case cases[] = {
        {"at the blast point: full damage, no direction", {0.f, 0.f, 0.f}, 1.f, 100},
        {"halfway out", {15.f, 0.f, 0.f}, 1.f, 50},
        {"its position on the edge", {0.f, 30.f, 0.f}, 1.f, 0},
        {"its position outside, its shape reaching in", {0.f, 0.f, -31.f}, 4.f, 0},
        {"wholly outside", {32.f, 0.f, 0.f}, 1.f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        HitProbe* probe = Probe(c.at, glm::vec3(c.size));
        Steps(1);
        Blast({0.f, 0.f, 0.f});
        if (c.damage < 0) {
            EXPECT_TRUE(probe->packs.empty());
            continue;
        }
        ASSERT_EQ(probe->packs.size(), 1u);
        const DamagePackage& p = probe->packs[0];
        EXPECT_EQ(p.Damage, c.damage);
        EXPECT_EQ(p.ID, "7");
        EXPECT_EQ(p.Team, "red");
        EXPECT_TRUE(Finite(p.Direction));
        // Away from the blast, as long as its push.
        EXPECT_NEAR(glm::distance(p.Direction, c.at == glm::vec3(0.f) ? glm::vec3(0.f) : glm::normalize(c.at) * 100.f),
                    0.f, 1e-3f);
        EXPECT_NEAR(glm::distance(p.Position, c.at), 0.f, 1e-4f);
    }
}

// A target 10 m out along +x, behind a wall at 8 m with `untagged` thin
// boxes in front of the wall; only what is tagged like a blocker shields,
// and only among the first ten things the sight ray meets.
TEST_F(ProjectileTest, BlockingSceneryShieldsCompletely) {
    struct Case {
        const char* what;
        const char* wallTag;  // nullptr: no wall
        int untagged;
        bool shielded;
    };
    const Case cases[] = {
        {"open ground", nullptr, 0, false},
        {"a chunk wall tagged Scene", "Scene", 0, true},
        {"a wall tagged like the shots' ground: no blocker here", "scene", 0, false},
        {"nine boxes, then the wall as the tenth hit", "Scene", 9, true},
        {"ten boxes hide the wall: in sight", "Scene", 10, false},
        {"ten boxes and no wall", nullptr, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        GameObject* target = Box("Target", {10.f, 0.f, 0.f});
        Rigidbody* body = Body(target);
        body->useGravity = false;
        HitProbe* probe = target->AddComponent<HitProbe>();
        if (c.wallTag) Wall(c.wallTag);
        for (int i = 0; i < c.untagged; ++i) Box("Crate", {1.f + 0.6f * i, 0.f, 0.f}, {0.1f, 3.f, 3.f});
        Steps(1);
        Blast({0.f, 0.f, 0.f});
        Steps(1);
        EXPECT_EQ(probe->packs.empty(), c.shielded);
        EXPECT_EQ(glm::length(body->velocity()) == 0.f, c.shielded);
    }
}

// The push is an impulse, so a blast throws the same at any physics step
// length: away from the blast and lifted by pushing from 3 m below it.
TEST_F(ProjectileTest, PushIsTheSameAtAnyStepLength) {
    for (const float step : {0.02f, 0.005f}) {
        SCOPED_TRACE(step);
        Fresh();
        Time::SetFixedDeltaTime(step);
        Rigidbody* body = Body(Box("Crate", {5.f, 0.f, 0.f}), 2.f);
        body->useGravity = false;
        Rigidbody* far = Body(Box("FarCrate", {0.f, 0.f, 40.f}));
        far->useGravity = false;
        Steps(1);
        Blast({0.f, 0.f, 0.f});
        Steps(1);
        // 100 N s x (1 - 5/30) on 2 kg, from (0, -3, 0) towards the crate.
        const glm::vec3 expected = glm::normalize(glm::vec3(5.f, 3.f, 0.f)) * (100.f * (1.f - 5.f / 30.f) / 2.f);
        EXPECT_NEAR(glm::distance(body->velocity(), expected), 0.f, 0.05f);
        EXPECT_EQ(far->velocity(), glm::vec3(0.f));
    }
}

// One message per collider in range: a character's body parts each take
// their own share, with their own multiplier, and the shares add up.
TEST_F(ProjectileTest, EveryBodyPartInRangeTakesItsShare) {
    DamageManager* zombie = Target("Zombie", {3.f, 0.f, 0.f});
    zombie->HP = zombie->HPmax = 1000;
    Part(zombie->gameObject(), "Head", {0.f, 1.7f, 0.f}, 2.f);
    Steps(1);
    Blast({0.f, 1.2f, 0.f}, "7", "blue");
    Steps(1);
    // Chest 3 m out: 90. Head sqrt(9.25) m out: 89, doubled.
    EXPECT_EQ(zombie->HP, 1000 - 90 - 178);
    EXPECT_EQ(zombie->LastHitByID, "7");
}

// A grenade from the game's template, dropped from 2 m onto a chunk floor
// between a target and the thrower's team mate: it lands with a sound,
// waits out its fuse and leaves one blast that credits the thrower and
// spares its team.
TEST_F(ProjectileTest, GrenadeBouncesThenExplodesWhenItsFuseRunsOut) {
    AudioMixer::Reset();
    static const Mesh floor = VoxelSurface::Columns(16, [](int, int) { return 1; });
    Chunk("Floor", {-8.f, -0.5f, -8.f}, floor)->gameObject()->tag = "Scene";
    DamageManager* enemy = Target("Enemy", {4.f, 0.f, 0.f}, "blue");
    DamageManager* mate = Target("Mate", {-4.f, 0.f, 0.f}, "red");
    Steps(1);

    Projectile* grenade = Projectile::Throw("grenade", {0.f, 2.f, 0.f}, glm::quat(1.f, 0.f, 0.f, 0.f), "7", "red");
    ASSERT_NE(grenade, nullptr);
    ASSERT_TRUE(grenade->Spawn);
    const Ref<GameObject> thrown = grenade->gameObject();
    EXPECT_EQ(grenade->gameObject()->GetComponent<NetworkView>()->group, Projectile::kGroup);
    bool bounced = false;
    while (Time::time() < 2.9f) {
        Steps(1);
        bounced |= AudioMixer::activeVoices() > 0;
    }
    ASSERT_TRUE(thrown);
    EXPECT_TRUE(bounced);
    const glm::vec3 rest = thrown->transform()->position();
    EXPECT_GT(rest.y, 0.f);  // on the floor, not through it
    EXPECT_LT(rest.y, 0.2f);
    EXPECT_EQ(Explosions(), 0u);
    EXPECT_EQ(enemy->HP, 100);

    while (Time::time() < 3.2f) Steps(1);
    EXPECT_FALSE(thrown);
    const std::vector<Explosion*> blasts = Scene::FindObjectsOfType<Explosion>();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_NEAR(glm::distance(blasts[0]->transform()->position(), rest), 0.f, 0.05f);
    EXPECT_EQ(blasts[0]->OwnerID, "7");
    EXPECT_EQ(blasts[0]->OwnerTeam, "red");
    EXPECT_LT(enemy->HP, 100);
    EXPECT_EQ(enemy->LastHitByID, "7");
    EXPECT_EQ(mate->HP, 100);
    while (Time::time() < 6.5f) Steps(5);
    EXPECT_EQ(Explosions(), 0u);  // the blast's object lasts its Duration
}

// Only an end announced by the grenade's own timer or its owner leaves a
// blast; a grenade removed any other way (its thrower leaving, the game
// quitting) vanishes. The owner's announcement names the thrower by who
// sent it, and its team by that player's character.
TEST_F(ProjectileTest, OnlyAnAnnouncedEndLeavesAnExplosion) {
    struct Case {
        const char* what;
        std::function<void(Projectile&)> remove;
        size_t explosions;
        const char* ownerID;
        const char* ownerTeam;
    };
    const Case cases[] = {
        {"its own timer", [](Projectile& g) { g.OnDead(); }, 1, "7", "blue"},
        {"its owner's end, then the network removal",
         [](Projectile& g) {
             g.EndFlight({1.f, 0.f, 2.f}, glm::quat(1.f, 0.f, 0.f, 0.f), {NetworkPlayer(2), {}});
             Scene::Destroy(g.gameObject());
         },
         1, "2", "red"},
        {"removed unannounced, as when its thrower leaves", [](Projectile& g) { Scene::Destroy(g.gameObject()); }, 0,
         "", ""},
        {"the game quits", [](Projectile& g) {
             Application::Quit();
             g.OnDead();
         },
         0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        // Player 2's character, on team red.
        GameObject* player = GameObject::Create("Player2");
        player->AddComponent<NetworkView>()->controller = NetworkPlayer(2);
        player->AddComponent<CharacterSystem>()->Team = "red";
        Projectile* grenade = Projectile::Throw("grenade", {0.f, 5.f, 0.f}, glm::quat(1.f, 0.f, 0.f, 0.f), "7", "blue");
        ASSERT_NE(grenade, nullptr);
        Steps(1);
        c.remove(*grenade);
        Steps(1);
        Application::ResetQuit();
        const std::vector<Explosion*> blasts = Scene::FindObjectsOfType<Explosion>();
        ASSERT_EQ(blasts.size(), c.explosions);
        if (blasts.empty()) continue;
        EXPECT_EQ(blasts[0]->OwnerID, c.ownerID);
        EXPECT_EQ(blasts[0]->OwnerTeam, c.ownerTeam);
    }
}

// A tracer flies straight at its speed and is gone after two seconds.
TEST_F(ProjectileTest, TracerFliesStraightAndGoes) {
    ProjectileMove* tracer = ProjectileMove::Fire("tracer", {0.f, 1.f, 0.f}, EulerToQuat({0.f, 90.f, 0.f}));
    ASSERT_NE(tracer, nullptr);
    const Ref<GameObject> object = tracer->gameObject();
    EXPECT_EQ(object->GetComponent<NetworkView>()->group, ProjectileMove::kGroup);
    Steps(50);
    EXPECT_NEAR(glm::distance(object->transform()->position(), glm::vec3(100.f, 1.f, 0.f)), 0.f, 0.01f);
    while (Time::time() < 1.9f) Steps(1);
    EXPECT_TRUE(object);
    while (Time::time() < 2.1f) Steps(1);
    EXPECT_FALSE(object);
}

}  // namespace
}  // namespace dravik::testing
