// The generated box models as the game loads them: every file is a template
// whose parts carry what the scripts look for, and every model has its icon.
#include "building/building_types.h"
#include "characters/characters_types.h"
#include "characters/combat/hit_mark.h"
#include "engine/anim/anim_types.h"
#include "engine/anim/animator.h"
#include "engine/core/frame.h"
#include "engine/core/type_info.h"
#include "engine/core/application.h"
#include "engine/core/core_types.h"
#include "engine/core/file.h"
#include "engine/core/game_object.h"
#include "engine/core/scene_loader.h"
#include "engine/core/templates.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/render_types.h"
#include "engine/render/texture.h"
#include "tests/testing/testing.h"

namespace dravik::testing {
namespace {

// Counts the attack moments a clip sends.
class AttackCounter : public Component {
    DRAVIK_COMPONENT(AttackCounter, Component)
public:
    int attacks = 0;
    void DoAttack() { ++attacks; }
};
DRAVIK_METHODS(AttackCounter, Msg(&AttackCounter::DoAttack))

class ModelsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Application::SetContentPath(ContentDir());
        RegisterCoreTypes();
        RegisterRenderTypes();
        RegisterPhysicsTypes();
        RegisterAnimTypes();
        RegisterBuildingTypes();
        RegisterCharacterTypes();
        AnimationSystem::Install();
    }
};

TEST_F(ModelsTest, EveryModelLoadsWithItsIcon) {
    LogCapture log;
    const std::vector<std::string> files = File::List(File::Join(ContentDir(), "models"));
    ASSERT_GE(files.size(), 25u);
    for (const std::string& file : files) {
        const std::string name = file.substr(0, file.rfind('.'));
        SCOPED_TRACE(name);
        EXPECT_NE(Templates::Find("models/" + name), nullptr);
        std::string error;
        const auto icon = Texture2D::LoadPNG(File::Join(ContentDir(), "textures/icons/" + name + ".png"), &error);
        ASSERT_NE(icon, nullptr) << error;
        EXPECT_EQ(icon->width(), 64);
        int covered = 0;  // the model fills a good share of its square, and leaves the rest clear
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) covered += icon->GetPixel(x, y).a > 0.5f;
        EXPECT_GT(covered, 64 * 64 / 20);
        EXPECT_LT(covered, 64 * 64);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Dump();
}

// The bones and bodies other code finds by name.
TEST_F(ModelsTest, PartsCarryTheBonesAndBodiesTheScriptsFind) {
    struct Case {
        const char* model;
        const char* part;
        bool collider, body;
    };
    const Case cases[] = {
        {"models/player_3", "Hips/Spine/Head/FPScamera", false, false},
        {"models/player_3", "Hips/Spine/Head", true, false},  // a zone shots land on, moved by the character
        {"models/player_3", "Hips/LeftLeg", true, false},
        {"models/zombie", "Hips/Spine/RightArm/RightHand/ItemSticker", false, false},
        {"models/ragdoll", "Hips/Spine/Head", true, true},
        {"models/ragdoll", "Hips/LeftLeg", true, true},
        {"models/ragdoll", "Hips/Spine/Head/Hair", false, false},  // inside the head's box: it rides on the head
        {"models/gun", "Body/Barrel/MuzzlePoint", false, false},
        {"models/pistol", "Body/Barrel/MuzzlePoint", false, false},
        {"models/rifle", "Body/Barrel/MuzzlePoint", false, false},
        {"models/flashlight", "Tube/Head/Lens/Tip", false, false},
        {"models/wall", "Wall", true, false},  // placed: it stands on its own collider
        {"models/campfire", "Hearth", true, false},
        {"models/crate", "Crate", true, false},
        {"models/grenade", "Shell", true, true},
        {"models/car", "DriverSeat", false, false},
        {"models/fps_hands", "RightHand/ItemSticker", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.part);
        const GameObject* model = Templates::Find(c.model);
        ASSERT_NE(model, nullptr);
        const Transform* part = model->transform()->Find(c.part);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->gameObject()->GetComponent<BoxCollider>() != nullptr, c.collider);
        EXPECT_EQ(part->gameObject()->GetComponent<Rigidbody>() != nullptr, c.body);
    }
    // A part's collider is its box: the head is 0.42 m each way.
    const auto* head = Templates::Find("models/ragdoll")->transform()->Find("Hips/Spine/Head")->gameObject()->GetComponent<BoxCollider>();
    EXPECT_NEAR(head->size.y, 0.42f, 1e-4f);
}

// A player's zones hurt by where they are hit and are never pushed off the
// body; its flashlight sits on the head, off.
TEST_F(ModelsTest, PlayerZonesAndFlashlight) {
    const Transform* player = Templates::Find("models/player_0")->transform();
    struct Case {
        const char* part;
        float mult;
    };
    const Case cases[] = {{"Hips/Spine/Head", 2.f}, {"Hips/Spine/Body", 1.f}, {"Hips/Spine/LeftArm", 0.75f},
                          {"Hips/Spine/RightArm", 0.75f}, {"Hips/LeftLeg", 0.75f}, {"Hips/RightLeg", 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const HitMark* mark = player->Find(c.part)->gameObject()->GetComponent<HitMark>();
        ASSERT_NE(mark, nullptr);
        EXPECT_FLOAT_EQ(mark->DamageMult, c.mult);
        EXPECT_TRUE(mark->Freeze);
        EXPECT_TRUE(mark->HitFX);
    }
    const Transform* lamp = player->Find("Hips/Spine/Head/Flashlight");
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->gameObject()->GetComponent("Light"), nullptr);
    EXPECT_FALSE(lamp->gameObject()->GetComponent("Light")->enabled());
}

// Every limb and the head of the ragdoll hangs from the trunk.
TEST_F(ModelsTest, RagdollLimbsHangFromTheTrunk) {
    const Transform* ragdoll = Templates::Find("models/ragdoll")->transform();
    const Rigidbody* trunk = ragdoll->Find("Hips/Spine/Body")->gameObject()->GetComponent<Rigidbody>();
    ASSERT_NE(trunk, nullptr);
    for (const char* part : {"Hips/LeftLeg", "Hips/RightLeg", "Hips/Spine/Head", "Hips/Spine/LeftArm", "Hips/Spine/RightArm"}) {
        SCOPED_TRACE(part);
        const auto* joint = ragdoll->Find(part)->gameObject()->GetComponent<CharacterJoint>();
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->connectedBody.get(), trunk);
    }
}

// The character controllers speak the parameters the characters set: the
// legs walk on one int, the attack plays in its own layer over the walk and
// sends its attack moment once.
TEST_F(ModelsTest, CharacterControllersWalkAndAttackOnTheirParameters) {
    struct Case {
        const char* model;
        const char* controller;
        const char* walk;    // the int that walks
        const char* attack;  // the trigger that attacks
        const char* leg;
        int attackLayer;
        const char* attackState;
    };
    const Case cases[] = {
        {"models/zombie", "human", "LowerState", "Shoot", "Hips/LeftLeg", 1, "Attack"},
        {"models/wolf", "animal", "StateAnimation", "Attacking", "Spine/LegFL", 0, "Bite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        LogCapture log;
        GameObject* body = Instantiate(Templates::Find(c.model));
        ASSERT_NE(body, nullptr);
        auto* animator = body->AddComponent<Animator>();
        Json doc;
        std::string error;
        ASSERT_TRUE(SceneLoader::ReadJsonFile(File::Join(ContentDir(), std::string("controllers/") + c.controller + ".json"), doc, error) &&
                    animator->LoadController(doc, c.controller, error))
            << error;
        auto* counter = body->AddComponent<AttackCounter>();
        Frame::Steps(2);
        const Transform* leg = body->transform()->Find(c.leg);
        const glm::quat standing = leg->localRotation();
        animator->SetInteger(c.walk, 1);
        Frame::Steps(20);
        EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
        EXPECT_NE(leg->localRotation(), standing);
        animator->SetTrigger(c.attack);
        Frame::Steps(10);
        EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(c.attackLayer).IsName(c.attackState));
        Frame::Steps(60);
        EXPECT_EQ(counter->attacks, 1);
        EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0) << log.Dump();
    }
}

}  // namespace
}  // namespace dravik::testing
