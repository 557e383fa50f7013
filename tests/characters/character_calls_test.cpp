// A character's calls beyond walking and striking, offline or as a host on
// the manual clock: the animation parameters each kind drives, the attack
// clips' events reaching the character from its model, the player's head
// and flashlight, what a death tells the layers above, and the text form
// of a vector list.
#include "characters/character_kinds.h"
#include "characters/clip_event_relay.h"
#include "characters/motor/character_motor.h"
#include "engine/anim/animator.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/scene_loader.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "tests/characters/combat_fixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <optional>
#include <string>
#include <vector>

namespace dravik::testing {

// Hears the by-name messages a dying character sends its own scripts.
class DropProbe : public Component {
    // Makes the probe a component that can sit on the character itself, where the message sent at
    // death arrives.
    DRAVIK_COMPONENT(DropProbe, Component)
public:
    // Writes to the same list as the death links in the tests below, so the order between those
    // calls and the drop can be checked.
    void DropItem() { heard->push_back("DropItem"); }
    // Not owned, and used without a null check: a test must set it before the character can die.
    std::vector<std::string>* heard = nullptr;
};
// Registers DropItem under its name. The message is sent by name, so without this the probe would
// hear nothing.
DRAVIK_METHODS(DropProbe, Msg(&DropProbe::DropItem))

namespace {

// Builds characters for the tests, on top of the combat scene and with animation running. Most
// tests are tables of cases that call Fresh first, so no parameter, health or message carries over
// from one case to the next.
class CharacterCallsTest : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        AnimationSystem::Install();
    }
    void TearDown() override {
        // The links are static and hold lambdas that refer to a test's local variables. Left in
        // place, a death in a later test would write to a list that no longer exists.
        CharacterSystem::deathLinks = {};
        CombatTest::TearDown();
    }

    // A character of kind T at `feet`, facing +z, on a capsule and motor,
    // with a model below it that plays `controller` (none: no model).
    template <typename T>
    static T* Make(const glm::vec3& feet, const std::string& controller) {
        GameObject* go = Walker("Walker", feet)->gameObject();
        go->SetLayer(Physics::NameToLayer(FPSRayActive::kCapsuleLayer));
        go->AddComponent<CharacterMotor>();
        go->AddComponent<FPSRayActive>();
        if (!controller.empty()) {
            // The animator sits on a child and not on the character, so clip events fire one
            // object below the script that has to act on them.
            GameObject* model = GameObject::Create("Model");
            model->transform()->SetParent(go->transform(), false);
            auto* animator = model->AddComponent<Animator>();
            Json doc;
            std::string error;
            // The controller is loaded only if its file could be read, and error then holds the
            // text of whichever step failed. EXPECT is used because an ASSERT cannot return from a
            // function that gives back a value.
            EXPECT_TRUE(SceneLoader::ReadJsonFile(File::Join(ContentDir(), "controllers/" + controller + ".json"),
                                                  doc, error) &&
                        animator->LoadController(doc, controller, error))
                << error;
        }
        // Added last, when the motor and the model are already there: the tests use the
        // character's Motor and animator without ever setting them.
        return go->AddComponent<T>();
    }
};

TEST_F(CharacterCallsTest, EachKindDrivesItsOwnAnimationParameters) {
    const glm::quat still{1.f, 0.f, 0.f, 0.f};
    struct Case {
        const char* what;
        bool animal;
        std::function<void(CharacterSystem&, const NetworkMessageInfo&)> call;
        const char* parameter;
        int value;          // ints as set, triggers and bools as 0 or 1
        float holdAfter;    // spdMovAtkMult afterwards
    };
    // Sends the character's own position back with a new velocity, so only the speed can change
    // the legs. The speed is captured by value because the returned call runs long after this one
    // has ended.
    const auto walkingAt = [still](float speed) {
        return [=](CharacterSystem& c, const NetworkMessageInfo& info) {
            c.UpdateTransform(c.transform()->position(), still, {0.f, 0.f, speed}, info);
        };
    };
    // A case reads one parameter, so a call that touches two appears twice: attackAnimation(2)
    // must raise Shoot and also set Shoot_Type to 2, while updateAnimation(3) sets the type and
    // leaves Shoot at 0. The speeds lie on both sides of the point where walking begins, 0.3 and
    // 0.7 for a human, 0.2 and 0.7 for an animal.
    const Case cases[] = {
        {"a streamed walk shows walking legs", false, walkingAt(0.7f), "LowerState", 1, 1.f},
        {"a slow shuffle is standing", false, walkingAt(0.3f), "LowerState", 0, 1.f},
        {"an attack triggers the arms", false, [](auto& c, auto&) { c.attackAnimation(2); }, "Shoot", 1, 1.f},
        {"an attack sets its type", false, [](auto& c, auto&) { c.attackAnimation(2); }, "Shoot_Type", 2, 1.f},
        {"an aimed attack shows its type only", false, [](auto& c, auto&) { c.attackTo({1.f, 0.f, 0.f}, 1); },
         "Shoot_Type", 1, 1.f},
        {"an equip sets the type without attacking", false, [](auto& c, auto&) { c.updateAnimation(3); }, "Shoot", 0,
         1.f},
        {"an equip's type", false, [](auto& c, auto&) { c.updateAnimation(3); }, "Shoot_Type", 3, 1.f},
        {"offline, the character's own attack plays here", false, [](auto& c, auto&) { c.AttackAnimation(4); },
         "Shoot_Type", 4, 1.f},
        {"an animal walks", true, walkingAt(0.7f), "StateAnimation", 1, 1.f},
        {"an animal stands", true, walkingAt(0.2f), "StateAnimation", 0, 1.f},
        {"a bite triggers and holds the animal", true, [](auto& c, auto&) { c.attackAnimation(0); }, "Attacking", 1,
         0.f},
        {"an equip does not bite", true, [](auto& c, auto&) { c.updateAnimation(1); }, "Attacking", 0, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        CharacterSystem* character = c.animal ? static_cast<CharacterSystem*>(Make<AnimalCharacter>({}, "animal"))
                                               : Make<PlayerCharacter>({}, "human");
        // Gives the character its first frame before the call, so what is read afterwards comes
        // from the call and not from starting up.
        Steps(1);
        NetworkMessageInfo from;
        from.sender = NetworkPlayer(3);
        c.call(*character, from);
        const Animator& animator = *character->animator;
        // Triggers and bools are read as 0 or 1 and the rest as integers. There is no step between
        // the call and this read, because a frame could use up a trigger that was just raised.
        const int value = std::string(c.parameter) == "Shoot" || std::string(c.parameter) == "Attacking"
                              ? static_cast<int>(animator.GetBool(c.parameter))
                              : animator.GetInteger(c.parameter);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(character->spdMovAtkMult, c.holdAfter);
    }
}

TEST_F(CharacterCallsTest, AHumanShowsItsAttackTypeFromTheStartAndHoldsItsArmsReadyEveryFrame) {
    PlayerCharacter* player = Make<PlayerCharacter>({}, "human");
    // Set before the first frame, so the type has to reach the animator without any attack or
    // equip.
    player->AttackType = 2;
    Steps(1);
    EXPECT_EQ(player->animator->GetInteger("Shoot_Type"), 2);
    EXPECT_EQ(player->animator->GetInteger("UpperState"), 1);
}

// A preset may come without a model yet: it still streams, and it still dies.
TEST_F(CharacterCallsTest, AHumanWithoutAnAnimatorStillRunsItsFrame) {
    HumanCharacter* bare = Make<HumanCharacter>({}, "");
    bare->ID = "9";
    bare->HP = 250;
    Steps(1);
    // The capped health and the motor's ID below are both work of the frame step, so they show
    // that it ran on although there was no animator to drive.
    EXPECT_EQ(bare->HP, 100) << "health is capped in the frame step";
    EXPECT_EQ(bare->Motor->ID, "9");
}

// The attack clips play on the model; their events act on the character.
TEST_F(CharacterCallsTest, ClipEventsReachTheCharacterFromItsModel) {
    struct Case {
        const char* what;
        bool animal;
        int damage;
    };
    // The two damages differ, and neither is a default that could hide a missing value: the target
    // must end at 98 and at 93.
    const Case cases[] = {
        {"a human's stroke lands at the attack's hit moment", false, 2},
        {"an animal's bite lands, then lets it walk again", true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Floor(1.f, 16);
        CharacterSystem* striker = c.animal ? static_cast<CharacterSystem*>(Make<AnimalCharacter>({8.f, 1.f, 8.f}, "animal"))
                                            : Make<HumanCharacter>({8.f, 1.f, 8.f}, "human");
        striker->Damage = c.damage;
        // The striker has to settle first, because the target is placed relative to where it
        // stands.
        Steps(30);  // standing on the floor (an animal is lifted a metre at creation)
        // Chest high to the stroke, which starts a metre above the feet.
        DamageManager* target = Target("Dummy", striker->transform()->position() + glm::vec3(0.f, -0.2f, 0.9f), "blue");
        Steps(1);
        // Make adds no relay, so finding one on the model shows that the character put it there
        // itself.
        ASSERT_NE(striker->animator->gameObject()->GetComponent<ClipEventRelay>(), nullptr);
        striker->AttackAnimation(0);
        // The animal is held from the moment it attacks, while a human may go on walking.
        EXPECT_EQ(striker->spdMovAtkMult, c.animal ? 0.f : 1.f);
        Steps(75);  // the whole clip and its way back
        // Exactly one hit: an event that arrived twice would leave 96 or 86.
        EXPECT_EQ(target->HP, 100 - c.damage);
        // For the animal this is the work of a later event in the clip, since its factor was 0
        // when the attack began.
        EXPECT_EQ(striker->spdMovAtkMult, 1.f);
    }
}

TEST_F(CharacterCallsTest, RotationsFromTheWireAreNormalisedAndZeroIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        glm::quat sent;
        bool accepted;
    };
    // The long one has length 2 and becomes the unit rotation 1, 0, 0, 0. Zero has no direction to
    // scale up to length one, and a NaN would spread to all four parts if it were divided out.
    const Case cases[] = {
        {"a unit rotation", glm::angleAxis(0.5f, glm::vec3(0.f, 1.f, 0.f)), true},
        {"a long one is normalised", glm::quat(2.f, 0.f, 0.f, 0.f), true},
        {"zero", glm::quat(0.f, 0.f, 0.f, 0.f), false},
        {"not a number", glm::quat(nan, 0.f, 0.f, 0.f), false},
    };
    int sender = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        PlayerCharacter* player = Make<PlayerCharacter>({}, "human");
        // A starting turn that matches none of the sent rotations, so taking a new one and keeping
        // the old one cannot be confused.
        const glm::quat turned = glm::angleAxis(0.2f, glm::vec3(0.f, 1.f, 0.f));
        player->CameraRotation = turned;
        player->transform()->SetRotation(turned);
        Steps(1);
        NetworkMessageInfo from;
        from.sender = NetworkPlayer(++sender);
        std::vector<std::string> lines;
        // Collects the log lines of the two calls alone. The listener refers to the local list, so
        // it is removed again before that list goes out of scope.
        const int listener = Log::AddListener([&](LogLevel, std::string_view text) { lines.emplace_back(text); });
        EXPECT_EQ(player->UpdateHeadRotation(c.sent, from), c.accepted);
        EXPECT_EQ(player->UpdateTransform(player->transform()->position(), c.sent, {}, from), c.accepted);
        Log::RemoveListener(listener);
        if (c.accepted) {
            // A quaternion and its negative are the same rotation, so the dot product may come out
            // as 1 or -1.
            EXPECT_NEAR(std::abs(glm::dot(player->CameraRotation, glm::normalize(c.sent))), 1.f, 1e-5f);
            EXPECT_NEAR(glm::length(player->transform()->rotation()), 1.f, 1e-5f);
        } else {
            // Compared exactly: a refused rotation must leave the old value untouched, not blended
            // or normalised again.
            EXPECT_EQ(player->CameraRotation, turned);
            EXPECT_EQ(player->transform()->rotation(), turned);
            const std::vector<std::string> refused{
                "Damage: refused UpdateHeadRotation from player " + std::to_string(sender) + " on 'Walker': rotation",
                "Game: UpdateTransform from player " + std::to_string(sender) + " refused: rotation"};
            // Each refused call says so in one line of its own, in the order of the calls, and
            // nothing else is logged.
            EXPECT_EQ(lines, refused);
        }
    }
}

TEST_F(CharacterCallsTest, TheFlashlightFlipsWhereTheCharacterIsDrivenAndACopyShowsWhatItIsSent) {
    struct Case {
        const char* what;
        bool host;  // a host with the character of player 5: a copy this peer does not drive
        std::function<void(PlayerCharacter&)> act;
        bool on;
    };
    // Two calls differ only in their first letter: ToggleFlash is the key press and flips the
    // light where the character is driven, while toggleFlash carries the state to show. On the
    // host the character belongs to player 5, so a press there changes nothing.
    const Case cases[] = {
        {"offline, a press turns it on", false, [](PlayerCharacter& p) { p.ToggleFlash(); }, true},
        {"offline, a second press turns it off", false,
         [](PlayerCharacter& p) {
             p.ToggleFlash();
             p.ToggleFlash();
         },
         false},
        {"a copy ignores a press of its own", true, [](PlayerCharacter& p) { p.ToggleFlash(); }, false},
        {"a copy shows the driver's light", true, [](PlayerCharacter& p) { p.toggleFlash(true); }, true},
        {"a field set from outside shows at the next frame", false,
         [](PlayerCharacter& p) { p.ToggleFlashlight = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshOn(c.host);
        PlayerCharacter* player = Make<PlayerCharacter>({}, "human");
        GameObject* light = GameObject::Create("Flashlight");
        light->transform()->SetParent(player->animator->transform(), false);
        // Starts dark to agree with ToggleFlashlight, which is false on a new character.
        light->SetActive(false);
        player->Flashlight = light;
        // The ID goes in before the first frame, so the character never runs a step as if this
        // peer drove it.
        if (c.host) player->ID = "5";
        Steps(1);
        c.act(*player);
        // The case that only sets the field needs this frame, since the light follows the field in
        // the frame step.
        Steps(1);
        EXPECT_EQ(player->ToggleFlashlight, c.on);
        EXPECT_EQ(light->activeSelf(), c.on);
    }
}

TEST_F(CharacterCallsTest, DeathBlanksTheRecordCountsTheDeathCreditsTheKillerThenDrops) {
    struct Case {
        const char* what;
        std::string killer;
        bool animal = false;
        std::vector<std::string> heard;
    };
    // The victim is "4". A killer with that same ID, or with none, earns no score, but the death
    // itself is counted in all three cases of a player. The expected lists also fix the order: the
    // record goes first and the drop comes last.
    const Case cases[] = {
        {"killed by another player", "7", false,
         {"DeleteSave U1 K1 Ann", "AddDead 1 4", "AddScore 1 7", "DropItem"}},
        {"killed by itself", "4", false, {"DeleteSave U1 K1 Ann", "AddDead 1 4", "DropItem"}},
        {"killed by the world", "", false, {"DeleteSave U1 K1 Ann", "AddDead 1 4", "DropItem"}},
        {"an animal leaves nothing", "7", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        std::vector<std::string> heard;
        // All three links are set anew for each case, because they write to this case's own list.
        CharacterSystem::deathLinks.DeleteSave = [&](const std::string& u, const std::string& k, const std::string& n) {
            heard.push_back("DeleteSave " + u + " " + k + " " + n);
        };
        CharacterSystem::deathLinks.AddDead = [&](int n, const std::string& id) {
            heard.push_back("AddDead " + std::to_string(n) + " " + id);
        };
        CharacterSystem::deathLinks.AddScore = [&](int n, const std::string& id) {
            heard.push_back("AddScore " + std::to_string(n) + " " + id);
        };
        CharacterSystem* victim = c.animal ? static_cast<CharacterSystem*>(Make<AnimalCharacter>({}, ""))
                                           : Make<PlayerCharacter>({}, "");
        victim->gameObject()->AddComponent<DropProbe>()->heard = &heard;
        victim->ID = "4";
        victim->UserID = "U1";
        victim->CharacterKey = "K1";
        victim->UserName = "Ann";
        // A Ref can be asked after the object is destroyed whether it still exists, which the
        // plain victim pointer cannot.
        const Ref<CharacterSystem> alive(victim);
        Steps(1);
        // More than the 100 a human's health is capped at, so one blow kills.
        victim->ApplyDamage(150, {0.f, 0.f, 1.f}, c.killer, "");
        Steps(1);
        EXPECT_FALSE(alive);
        EXPECT_EQ(heard, c.heard);
    }
}

// Without a score manager the death still blanks the record and drops.
TEST_F(CharacterCallsTest, DeathWithoutAScoreManagerStillDrops) {
    std::vector<std::string> heard;
    // The two score links stay empty although a killer is named, so the death has to check each
    // one before calling it.
    CharacterSystem::deathLinks.DeleteSave = [&](const std::string&, const std::string&, const std::string&) {
        heard.push_back("DeleteSave");
    };
    PlayerCharacter* victim = Make<PlayerCharacter>({}, "");
    victim->gameObject()->AddComponent<DropProbe>()->heard = &heard;
    victim->ID = "4";
    Steps(1);
    // Killer "7" is not the victim, so with a score manager both the death and the kill would have
    // been reported here.
    victim->ApplyDamage(150, {}, "7", "");
    Steps(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"DeleteSave", "DropItem"}));
}

// A decimal comma in the machine's language must not leak into the text.
struct CommaDecimals : std::numpunct<char> {
    // Streams that use a locale with this facet write one and a half as 1,5, which in a vector
    // list would read as two numbers.
    char do_decimal_point() const override { return ','; }
};

TEST_F(CharacterCallsTest, VectorListText) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using List = std::vector<glm::vec3>;
    struct Case {
        const char* what;
        std::string text;
        std::optional<List> list;  // nothing: refused
    };
    // An accepted text must also be the exact text written back, so each is in the form the writer
    // produces: 1e+06 and not 1000000, 0.1 and not 0.100000001. The last value of the fourth case
    // is the largest float, while 1e39 lies past it and is refused. An empty text is a valid empty
    // list, which is not the same as a refusal.
    const Case cases[] = {
        {"two vectors", "1,2,3|0.5,0,-1", List{{1.f, 2.f, 3.f}, {0.5f, 0.f, -1.f}}},
        {"the empty list", "", List{}},
        {"one vector", "-0.25,1e+06,7", List{{-0.25f, 1e6f, 7.f}}},
        {"awkward decimals survive the trip", "0.1,0.3,3.4028235e+38", List{{0.1f, 0.3f, 3.4028235e38f}}},
        {"two numbers", "1,2", std::nullopt},
        {"four numbers", "1,2,3,4", std::nullopt},
        {"one bad part spoils the list", "1,2,3|1,2", std::nullopt},
        {"a trailing separator", "1,2,3|", std::nullopt},
        {"text", "1,a,3", std::nullopt},
        {"text after a number", "1,2,3x", std::nullopt},
        {"not a number", "nan,0,0", std::nullopt},
        {"infinity", "inf,0,0", std::nullopt},
        {"past a float", "1e39,0,0", std::nullopt},
        {"a decimal comma", "1,5,2,3", std::nullopt},
        {"spaces", "1, 2, 3", std::nullopt},
    };
    // The locale takes ownership of the new facet and deletes it with its last copy. Setting it
    // globally reaches streams made from here on, and the call returns the locale that was in
    // force before.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<List> read = CharacterSystem::ReadArrayFromString(c.text);
        // Both must agree on whether there is a list before either is opened below, as reading an
        // empty optional is undefined.
        ASSERT_EQ(read.has_value(), c.list.has_value());
        if (!read) continue;
        EXPECT_EQ(*read, *c.list);
        EXPECT_EQ(CharacterSystem::ConvertArrayToString(*c.list), c.text) << "written back as it was read";
    }
    // A list that is no number cannot be written as one either way round.
    EXPECT_EQ(CharacterSystem::ReadArrayFromString(CharacterSystem::ConvertArrayToString({{nan, 0.f, 0.f}})),
              std::nullopt);
    // The global locale belongs to the whole process, so without this later tests would go on
    // writing decimal commas.
    std::locale::global(before);
}

}  // namespace
}  // namespace dravik::testing
