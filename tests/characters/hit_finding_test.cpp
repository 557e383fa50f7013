// Which colliders an attack reaches: piercing rays, the cone in front of a
// biting animal, and the short use ray, in a real physics world.
#include "characters/character_system.h"
#include "characters/combat/fps_ray_active.h"
#include "engine/core/math.h"
#include "engine/core/type_info.h"
#include "tests/characters/combat_fixture.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace dravik::testing {

// Stands in for a world item: remembers who used it.
class PickupProbe : public Component {
    DRAVIK_COMPONENT(PickupProbe, Component)
public:
    // Repeated calls are all kept in order, so a test can tell one use from two.
    void Pickup(GameObject* actor) { by.push_back(actor); }
    std::vector<GameObject*> by;
};
DRAVIK_METHODS(PickupProbe, Msg(&PickupProbe::Pickup))

namespace {

// Straight above the shooter's feet at z = -5, which puts the three dummies in the row 5, 7 and 9
// m ahead.
constexpr glm::vec3 kMuzzle{0.f, 1.2f, -5.f};

class HitFindingTest : public CombatTest {};

TEST_F(HitFindingTest, PiercingTagsAndTheShootersOwnBody) {
    // Three dummies in a row along +z and one off to the side; the shooter
    // holds its own arm in front of the muzzle. The first dummy's capsule
    // is off the capsules' layer: it is passed all the same.
    const glm::vec3 ahead{0.f, 0.f, 1.f};
    // From the muzzle at (0, 1.2, -5) to the side dummy at x = 3, z = 0 the level offset is (3, 0,
    // 5).
    const glm::vec3 side = glm::normalize(glm::vec3(3.f, 0.f, 5.f));
    struct Case {
        const char* what;
        int hitmax;
        float size = 100.f;
        bool wall = false;               // a "scene" block between the first and second dummy
        std::string firstTag = "Untagged";
        std::vector<glm::vec3> directions;
        // Same order as `targets` below, since the two are compared index by index.
        std::array<bool, 4> hurt;        // the three in a row, then the side one
    };
    // The limit counts dummies along one direction, not over the whole call: with hitmax 1 and two
    // directions, one dummy falls to each ray. A range of 6.5 lies between the first dummy at 5 m
    // and the second at 7 m. A passed player uses up none of the limit, so hitmax 2 still reaches
    // the second and third.
    const Case cases[] = {
        {"nearest only", 1, 100.f, false, "Untagged", {ahead}, {true, false, false, false}},
        {"two of three", 2, 100.f, false, "Untagged", {ahead}, {true, true, false, false}},
        {"all three", 3, 100.f, false, "Untagged", {ahead}, {true, true, true, false}},
        {"no penetration hits nothing", 0, 100.f, false, "Untagged", {ahead}, {false, false, false, false}},
        {"ground stops the shot", 3, 100.f, true, "Untagged", {ahead}, {true, false, false, false}},
        {"players are passed, not counted", 2, 100.f, false, "Player", {ahead}, {false, true, true, false}},
        {"out of range", 3, 6.5f, false, "Untagged", {ahead}, {true, false, false, false}},
        {"every direction shoots", 1, 100.f, false, "Untagged", {ahead, side}, {true, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Floor(0.f, 16, {-8.f, 0.f, -8.f})->gameObject()->tag = "scene";
        FPSRayActive* gun = Shooter({0.f, 0.f, -5.f});
        DamageManager* self = gun->gameObject()->AddComponent<DamageManager>();
        // 0.6 m ahead of the muzzle and so the nearest thing on the ray. If it counted as a hit,
        // the hitmax 1 cases would stop here and leave the first dummy unhurt.
        Part(gun->gameObject(), "Arm", {0.f, 1.2f, 0.6f});
        std::array<DamageManager*, 4> targets = {
            Target("Z1", {0.f, 0.f, 0.f}, "", 1.f, c.firstTag, false), Target("Z2", {0.f, 0.f, 2.f}),
            Target("Z3", {0.f, 0.f, 4.f}), Target("Side", {3.f, 0.f, 0.f})};
        if (c.wall) Box("Block", {0.f, 1.5f, 1.f})->tag = "scene";
        Steps(1);

        const bool anyHurt = c.hurt[0] || c.hurt[1] || c.hurt[2] || c.hurt[3];
        // The test shot has to come first: it must give the same answer as the real one while
        // every HP is still 100.
        EXPECT_EQ(gun->ShootRayTest(kMuzzle, c.directions, 10, c.size, c.hitmax, "1", "blue"), anyHurt);
        for (DamageManager* t : targets) EXPECT_EQ(t->HP, 100) << "the test shot sent a hit";
        EXPECT_EQ(gun->ShootRay(kMuzzle, c.directions, 10, c.size, c.hitmax, "1", "blue"), anyHurt);
        for (size_t i = 0; i < targets.size(); ++i)
            EXPECT_EQ(targets[i]->HP, c.hurt[i] ? 90 : 100) << targets[i]->gameObject()->name;
        EXPECT_EQ(self->HP, 100);
    }
}

TEST_F(HitFindingTest, ConeInFrontOfTheAttacker) {
    const glm::vec3 origin{0.f, 1.f, 0.f};
    // A point level with the origin, the angle turning from +z towards +x: 0 degrees is straight
    // ahead, 90 is along +x.
    auto at = [&](float degrees, float distance) {
        const float r = glm::radians(degrees);
        return origin + distance * glm::vec3(std::sin(r), 0.f, std::cos(r));
    };
    struct Case {
        const char* what;
        std::vector<glm::vec3> parts;  // one target's body parts
        float forwardLength;
        int hp;
    };
    // The limit passed below is 0.5, compared with the dot product of the bite vector and the unit
    // direction to the part. At length 1 that is a 60 degree half angle: cos 59 = 0.515 is in, cos
    // 61 = 0.485 is out. The vector is not normalised, so length 70 at 89 degrees gives 70 x
    // 0.0175 = 1.22, a hit. A part on the origin has no direction to measure and still counts.
    const Case cases[] = {
        {"in front", {at(0.f, 1.5f)}, 1.f, 90},
        {"behind", {at(180.f, 1.5f)}, 1.f, 100},
        {"just inside the cone", {at(59.f, 1.5f)}, 1.f, 90},
        {"just outside the cone", {at(61.f, 1.5f)}, 1.f, 100},
        {"beyond the radius", {at(0.f, 2.6f)}, 1.f, 100},
        {"standing on the origin", {origin}, 1.f, 90},
        {"a long bite vector widens the cone", {at(89.f, 1.5f)}, 70.f, 90},
        {"once per part in the cone", {at(0.f, 1.f), at(10.f, 1.6f)}, 1.f, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        FPSRayActive* jaws = Shooter({0.f, 0.f, 0.f}, "Wolf");
        DamageManager* self = jaws->gameObject()->AddComponent<DamageManager>();
        // Half a metre straight ahead of the origin, well inside radius and cone, so the wolf
        // would bite itself if its own parts were not left out.
        Part(jaws->gameObject(), "Snout", {0.f, 1.f, 0.5f});
        GameObject* target = GameObject::Create("Target");
        DamageManager* dm = target->AddComponent<DamageManager>();
        // The colliders sit on children while the health is on the parent, so two parts in the
        // cone take 10 each from the same HP and leave 80.
        for (size_t i = 0; i < c.parts.size(); ++i) {
            GameObject* part = Sphere("Zone" + std::to_string(i), c.parts[i], 0.2f);
            part->transform()->SetParent(target->transform(), true);
            part->AddComponent<HitMark>()->Freeze = true;
        }
        Steps(1);
        const glm::vec3 forward{0.f, 0.f, c.forwardLength};
        const bool hits = c.hp < 100;
        EXPECT_EQ(jaws->OverlapTest(origin, forward, 10, 2.f, 0.5f, "", "wolves"), hits);
        EXPECT_EQ(dm->HP, 100);
        EXPECT_EQ(jaws->Overlap(origin, forward, 10, 2.f, 0.5f, "", "wolves"), hits);
        EXPECT_EQ(dm->HP, c.hp);
        EXPECT_EQ(self->HP, 100);
    }
}

TEST_F(HitFindingTest, UseRayHandsOverTheActingCharacter) {
    GameObject* player = GameObject::Create("Player");
    player->AddComponent<CharacterSystem>();
    // The ray sits on a child without a CharacterSystem, so the item must be handed the player
    // above it, not the hand.
    GameObject* hand = GameObject::Create("Hand");
    hand->transform()->SetParent(player->transform(), false);
    FPSRayActive* ray = hand->AddComponent<FPSRayActive>();
    GameObject* nearItem = Box("Near", {0.f, 1.f, 2.f}, glm::vec3(0.5f));
    // On the same line as the near item but behind it: the ray must end at the first item.
    GameObject* farItem = Box("Far", {0.f, 1.f, 4.f}, glm::vec3(0.5f));
    PickupProbe* nearProbe = nearItem->AddComponent<PickupProbe>();
    PickupProbe* farProbe = farItem->AddComponent<PickupProbe>();
    Steps(1);
    ray->ActiveRay({0.f, 1.f, 0.f}, {0.f, 0.f, 1.f});
    // Asserted rather than expected, because the next line reads the first entry.
    ASSERT_EQ(nearProbe->by.size(), 1u);
    EXPECT_EQ(nearProbe->by[0], player);
    EXPECT_TRUE(farProbe->by.empty());
}

}  // namespace
}  // namespace dravik::testing
