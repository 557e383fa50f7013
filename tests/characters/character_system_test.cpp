// A character on a real capsule, motor and floor, offline on the manual
// clock: the speeds it walks at, walking to a point, and the strokes it
// deals, including what its `doDamage` accepts from another peer.
#include "characters/character_kinds.h"
#include "characters/motor/character_motor.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/net/network.h"
#include "tests/characters/combat_fixture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace dravik::testing {
namespace {

class CharacterSystemTest : public CombatTest {
protected:
    // A humanoid standing at `feet`, facing +z, with everything a
    // character looks up at set-up added before it.
    static HumanCharacter* Human(const glm::vec3& feet) {
        CharacterController* cc = Walker("Zombie", feet);
        GameObject* go = cc->gameObject();
        go->SetLayer(Physics::NameToLayer(FPSRayActive::kCapsuleLayer));
        go->AddComponent<CharacterMotor>();
        go->AddComponent<FPSRayActive>();
        return go->AddComponent<HumanCharacter>();
    }
    // Player 4 of team "red" strikes a blue dummy 2 m ahead through
    // `stroke`, a handler called as from player `sender`; a refused stroke
    // leaves the dummy whole and exactly one line, an accepted one hurts it.
    template <typename Stroke>
    static DamageManager* ExpectStroke(bool host, int sender, const char* call, const char* refusal, Stroke stroke) {
        FreshOn(host);
        HumanCharacter* striker = Human({0.f, 0.f, 0.f});
        striker->ID = "4";
        striker->Team = "red";
        DamageManager* target = Target("Dummy", {0.f, 0.f, 2.f}, "blue");
        Steps(1);
        std::vector<std::string> lines;
        const int listener = Log::AddListener([&](LogLevel, std::string_view text) { lines.emplace_back(text); });
        NetworkMessageInfo from;
        from.sender = NetworkPlayer(sender);
        const bool accepted = stroke(*striker, from);
        Log::RemoveListener(listener);
        EXPECT_EQ(accepted, refusal == nullptr);
        if (refusal) {
            EXPECT_EQ(target->HP, 100);
            const std::vector<std::string> expected{std::string("Damage: refused ") + call + " from player " +
                                                    std::to_string(sender) + " on 'Zombie': " + refusal};
            EXPECT_EQ(lines, expected);
        } else {
            EXPECT_LT(target->HP, 100);
        }
        return target;
    }
};

TEST_F(CharacterSystemTest, MoveToWalksSprintsAndIsBoostedThroughTheMotor) {
    struct Case {
        const char* what;
        bool sprint;
        float boost;
        float attackMult;
        float speed;  // m/s forward
    };
    const Case cases[] = {
        {"walking", false, 1.f, 1.f, 0.7f},
        {"sprinting", true, 1.f, 1.f, 5.f},
        {"sprinting, boosted", true, 1.4f, 1.f, 13.72f},
        {"held by an attack", true, 1.f, 0.f, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Floor(1.f, 64);
        HumanCharacter* human = Human({32.f, 1.f, 4.f});
        Steps(5);
        human->Sprint = c.sprint;
        human->spdMovAtkMult = c.attackMult;
        human->Motor->boostMults = c.boost;
        float startZ = 0.f;
        for (int i = 0; i < 60; ++i) {
            if (i == 30) startZ = human->transform()->position().z;  // up to speed by then
            human->MoveTo({0.f, 0.f, 1.f});
            Steps(1);
        }
        ASSERT_TRUE(human->Motor->grounded);
        EXPECT_NEAR(human->Velocity().z, c.speed, 0.02f);
        EXPECT_NEAR(human->Velocity().x, 0.f, 0.02f);
        // The velocity reported is the one really walked.
        const float walked = human->transform()->position().z - startZ;
        EXPECT_NEAR(walked, c.speed * 30 * Time::fixedDeltaTime(), 0.05f);
    }
}

TEST_F(CharacterSystemTest, MoveToPositionSlowsWithinTheLastMetreAndIgnoresHeight) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        glm::vec3 offset;  // of the point from the feet
        glm::vec3 input;   // m/s handed to the motor, walking at 0.7
        bool turns;        // towards +x
    };
    const Case cases[] = {
        {"0.3 m ahead", {0.f, 0.f, 0.3f}, {0.f, 0.f, 0.21f}, false},
        {"far ahead: clamped to a metre", {0.f, 0.f, 30.f}, {0.f, 0.f, 0.7f}, false},
        // Clamped first, then flattened: (0, 3, 4) is 0.8 m of ground ahead.
        {"up a slope", {0.f, 3.f, 4.f}, {0.f, 0.f, 0.56f}, false},
        {"to the side", {2.f, 0.f, 0.f}, {0.7f, 0.f, 0.f}, true},
        {"straight above", {0.f, 5.f, 0.f}, {0.f, 0.f, 0.f}, false},
        {"where it stands", {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, false},
        {"not a number", {nan, 0.f, 0.f}, {0.f, 0.f, 0.f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Floor(1.f, 16);
        HumanCharacter* human = Human({8.f, 1.f, 8.f});
        Steps(5);
        human->MoveToPosition(human->transform()->position() + c.offset);
        const glm::vec3 input = human->Motor->inputMoveDirection;
        EXPECT_NEAR(input.x, c.input.x, 1e-4f);
        EXPECT_NEAR(input.y, c.input.y, 1e-4f);
        EXPECT_NEAR(input.z, c.input.z, 1e-4f);
        const glm::vec3 forward = human->transform()->forward();
        if (c.turns) {
            EXPECT_GT(forward.x, 0.05f);
        } else {
            EXPECT_EQ(forward, glm::vec3(0.f, 0.f, 1.f));
        }
    }
}

TEST_F(CharacterSystemTest, OwnStrokeReachesOnlyAsFarAsItsLength) {
    struct Case {
        float targetZ;  // the target's feet, ahead of the striker's at 0
        int hpAfter;
    };
    const Case cases[] = {{0.9f, 98}, {2.5f, 100}, {-0.9f, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetZ);
        Fresh();
        HumanCharacter* striker = Human({0.f, 0.f, 0.f});
        DamageManager* target = Target("Dummy", {0.f, -0.2f, c.targetZ});
        Steps(1);
        striker->DoDamage();
        EXPECT_EQ(target->HP, c.hpAfter);
    }
}

TEST_F(CharacterSystemTest, DoDamageFromAnotherPeerIsHeldToWhatAWeaponCanDo) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const glm::vec3 chest{0.f, 1.2f, 0.f};
    struct Case {
        const char* what;
        int directions;
        glm::vec3 origin;  // from the striker's feet
        int damage;
        float distance;
        int penetrate;
        const char* refusal;  // nullptr: accepted
        bool host = false;    // a server runs here: the stroke must carry the striker's own name
        std::string id = "4", team = "red";
    };
    const Case cases[] = {
        {"a shot", 1, chest, 10, 100.f, 1, nullptr},
        {"every limit at once", 32, chest + glm::vec3(0.f, 0.f, -3.7f), 1000, 1000.f, 16, nullptr},
        {"33 directions", 33, chest, 10, 100.f, 1, "directions"},
        {"too far", 1, chest, 10, 1000.5f, 1, "distance"},
        {"a negative distance", 1, chest, 10, -1.f, 1, "distance"},
        {"distance not a number", 1, chest, 10, nan, 1, "distance"},
        {"through 17", 1, chest, 10, 100.f, 17, "penetrate"},
        {"negative penetrate", 1, chest, 10, 100.f, -1, "penetrate"},
        {"a heal", 1, chest, -50, 100.f, 1, "damage"},
        {"over the cap", 1, chest, 1001, 100.f, 1, "damage"},
        {"from 6 m behind", 1, chest + glm::vec3(0.f, 0.f, -6.f), 10, 100.f, 1, "origin"},
        {"from nowhere", 1, {nan, 1.2f, 0.f}, 10, 100.f, 1, "origin"},
        {"on a client, another's name is the host's business", 1, chest, 10, 100.f, 1, nullptr, false, "5", ""},
        {"on the host, in its own name", 1, chest, 10, 100.f, 1, nullptr, true},
        {"on the host, in another's name", 1, chest, 10, 100.f, 1, "id or team", true, "5"},
        {"on the host, hiding its team", 1, chest, 10, 100.f, 1, "id or team", true, "4", ""},
    };
    int sender = 300;  // one sender per row: refusals are rate-limited per sender
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<glm::vec3> directions(c.directions, glm::vec3(0.f, 0.f, 1.f));
        const DamageManager* target = ExpectStroke(
            c.host, ++sender, "doDamage", c.refusal, [&](HumanCharacter& striker, const NetworkMessageInfo& from) {
                return striker.doDamage(c.origin, directions, c.damage, c.distance, c.penetrate, c.id, c.team, from);
            });
        if (!c.refusal) {
            EXPECT_EQ(target->LastHitByID, c.id);
        }
    }
}

// A cone from the wire is held to a bite's reach, a finite aim and, on the
// host, the striker's own name (or none, as an animal's bite) and team.
TEST_F(CharacterSystemTest, OverlapDamageFromAnotherPeerIsHeldToABitesReach) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const glm::vec3 chest{0.f, 1.2f, 0.f};
    struct Case {
        const char* what;
        glm::vec3 direction;
        int damage;
        float radius;
        const char* refusal;  // nullptr: accepted
        std::string id = "4", team = "red";
    };
    const Case cases[] = {
        {"a bite in its own name", {0.f, 0.f, 70.f}, 10, 3.f, nullptr},
        {"a bite that names no one", {0.f, 0.f, 70.f}, 10, 3.f, nullptr, ""},
        {"a blast-sized cone", {0.f, 0.f, 70.f}, 10, 30.f, "distance"},
        {"aim not a number", {nan, 0.f, 70.f}, 10, 3.f, "direction"},
        {"a heal", {0.f, 0.f, 70.f}, -50, 3.f, "damage"},
        {"in another's name", {0.f, 0.f, 70.f}, 10, 3.f, "id or team", "5"},
        {"hiding its team", {0.f, 0.f, 70.f}, 10, 3.f, "id or team", "4", ""},
    };
    int sender = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectStroke(true, ++sender, "doOverlapDamage", c.refusal,
                     [&](HumanCharacter& striker, const NetworkMessageInfo& from) {
                         return striker.doOverlapDamage(chest, c.direction, c.damage, c.radius, 0.5f, c.id, c.team,
                                                        from);
                     });
    }
}

// A fall kills from the velocity the motor reports, which on a copy that
// does not drive (a client's character on the host) is the streamed one.
TEST_F(CharacterSystemTest, FallingFasterThan20MetresASecondKills) {
    struct Case {
        const char* what;
        bool host;
        float streamed;  // m/s down, sent by the character's driver; 0 drops it from 60 m
        bool dies;
    };
    const Case cases[] = {
        {"offline, its own motor falling", false, 0.f, true},
        {"a client's copy on the host, streamed 25 m/s down", true, -25.f, true},
        {"a client's copy on the host, streamed 15 m/s down", true, -15.f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshOn(c.host);
        HumanCharacter* human = Human({0.f, 60.f, 0.f});
        human->ID = "5";  // not the host's player: a copy that follows its stream
        human->Team = "red";
        const Ref<HumanCharacter> alive(human);
        NetworkMessageInfo from;
        from.sender = NetworkPlayer(5);
        for (int i = 0; i < 100 && alive; ++i) {
            if (c.host) human->UpdateTransform(human->transform()->position(), glm::quat(1.f, 0.f, 0.f, 0.f),
                                               {0.f, c.streamed, 0.f}, from);
            Steps(1);
        }
        EXPECT_EQ(!alive, c.dies);
    }
}

}  // namespace
}  // namespace dravik::testing
