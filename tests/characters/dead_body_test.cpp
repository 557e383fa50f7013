// What death leaves behind: the messages a dying character sends, the body
// posed like the living one and how long it lasts, no body for anything
// removed alive or while the game quits or loads, and the resting ragdoll.
#include "characters/character_system.h"
#include "characters/combat/damage_manager.h"
#include "characters/combat/ragdoll_replace.h"
#include "engine/core/application.h"
#include "engine/core/level.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/type_info.h"
#include "tests/characters/combat_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dravik::testing {

// Counts what a dying character tells its own scripts.
class DeathProbe : public Component {
    DRAVIK_COMPONENT(DeathProbe, Component)
public:
    void OnThisThingDead() { heard.push_back("OnThisThingDead"); }
    void DropItem() { heard.push_back("DropItem"); }
    static inline std::vector<std::string> heard;
};
DRAVIK_METHODS(DeathProbe, Msg(&DeathProbe::OnThisThingDead), Msg(&DeathProbe::DropItem))

// Marks a dead body, so a test can find every one in the scene.
class BodyProbe : public Component {
    DRAVIK_COMPONENT(BodyProbe, Component)
};
DRAVIK_TYPE(BodyProbe)

namespace {

class DeadBodyTest : public CombatTest {
protected:
    static GameObject* Child(GameObject* parent, const std::string& name, const glm::vec3& local) {
        GameObject* o = GameObject::Create(name);
        o->transform()->SetParent(parent->transform(), false);
        o->transform()->SetLocalPosition(local);
        return o;
    }

    // A zombie turned and bent, with a gun the ragdoll has no part for.
    static CharacterSystem* Zombie() {
        GameObject* root = GameObject::Create("Zombie");
        root->transform()->SetPositionAndRotation({2.f, 0.f, 3.f}, EulerToQuat({0.f, 90.f, 0.f}));
        CharacterSystem* character = root->AddComponent<CharacterSystem>();
        root->AddComponent<DeathProbe>();
        GameObject* hips = Child(root, "Hips", {0.f, 1.f, 0.f});
        hips->transform()->SetLocalEulerAngles({30.f, 0.f, 0.f});
        Child(hips, "Head", {0.f, 0.6f, 0.2f});
        Child(root, "Gun", {0.5f, 1.f, 0.f});
        character->DeadReplacement = Ragdoll();
        return character;
    }

    // The body template: a root, a hips body with a head, and a tail that
    // no living part matches.
    static GameObject* Ragdoll() {
        GameObject* body = Templates::Create("ragdoll");
        body->AddComponent<BodyProbe>();
        GameObject* hips = Templates::CreateChild(body, "Hips");
        hips->transform()->SetLocalPosition({0.f, 0.9f, 0.f});
        hips->AddComponent<BoxCollider>()->size = glm::vec3(0.4f);
        hips->AddComponent<Rigidbody>();
        Templates::CreateChild(hips, "Head")->transform()->SetLocalPosition({0.f, 0.5f, 0.f});
        Templates::CreateChild(body, "Tail")->transform()->SetLocalPosition({0.f, 0.f, -1.f});
        return body;
    }

    static std::vector<BodyProbe*> Bodies() { return Scene::FindObjectsOfType<BodyProbe>(); }

    // Frames of 0.1 s until that much game time has passed.
    static void Seconds(double seconds) {
        const double end = Time::time() + seconds;
        while (Time::time() < end) Frame::Step(0.1);
    }
};

TEST_F(DeadBodyTest, KilledCharacterLeavesAPosedBody) {
    DeathProbe::heard.clear();
    CharacterSystem* zombie = Zombie();
    zombie->spectreThis = true;
    GameObject* followed = nullptr;
    DamageManager::lookAfterDead = [&](GameObject& body) { followed = &body; };
    Steps(1);
    const Transform* living = zombie->transform();
    const glm::vec3 hipsAt = living->Find("Hips")->position();
    const glm::quat hipsTurn = living->Find("Hips")->rotation();
    const glm::vec3 headAt = living->Find("Hips/Head")->position();

    zombie->ApplyDamage(105, {0.f, 0.f, 3.f}, "2", "");
    Steps(1);  // death is decided in the frame step, the body comes with the removal
    DamageManager::lookAfterDead = nullptr;

    std::sort(DeathProbe::heard.begin(), DeathProbe::heard.end());
    EXPECT_EQ(DeathProbe::heard, (std::vector<std::string>{"DropItem", "OnThisThingDead"}));
    const std::vector<BodyProbe*> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 1u);
    Transform* body = bodies[0]->transform();
    EXPECT_EQ(followed, bodies[0]->gameObject());
    EXPECT_NEAR(glm::distance(body->position(), glm::vec3(2.f, 0.f, 3.f)), 0.f, 1e-4f);
    EXPECT_NEAR(glm::distance(body->Find("Hips")->position(), hipsAt), 0.f, 0.05f);
    EXPECT_NEAR(std::abs(glm::dot(body->Find("Hips")->rotation(), hipsTurn)), 1.f, 1e-3f);
    EXPECT_NEAR(glm::distance(body->Find("Hips/Head")->position(), headAt), 0.f, 0.05f);
    // No living namesake: the template's own pose under the turned root.
    EXPECT_NEAR(glm::distance(body->Find("Tail")->localPosition(), glm::vec3(0.f, 0.f, -1.f)), 0.f, 1e-4f);
    // The last hit's direction throws the body.
    const glm::vec3 v = body->Find("Hips")->gameObject()->GetComponent<Rigidbody>()->velocity();
    EXPECT_NEAR(v.z, 3.f, 0.05f);
    EXPECT_NEAR(v.x, 0.f, 0.05f);
}

TEST_F(DeadBodyTest, BodyLifetimes) {
    struct Case {
        const char* what;
        bool expired;
        double stillThere, gone;  // seconds after death
    };
    const Case cases[] = {
        {"killed", false, 179.0, 181.0},
        {"expired creature", true, 2.5, 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        CharacterSystem* zombie = Zombie();
        zombie->dieByLifeTime = c.expired;
        Steps(1);
        zombie->ApplyDamage(100, {}, "", "");
        Steps(1);
        ASSERT_EQ(Bodies().size(), 1u);
        Seconds(c.stillThere);
        EXPECT_EQ(Bodies().size(), 1u);
        Seconds(c.gone - c.stillThere);
        EXPECT_TRUE(Bodies().empty());
    }
}

TEST_F(DeadBodyTest, NoBodyForWhatGoesAlive) {
    // An empty level to load, in a content folder of the test's own.
    temp.Write("content/scenes/build.json", R"({"scenes": ["empty"]})");
    temp.Write("content/scenes/empty.json", R"({"objects": []})");
    struct Case {
        const char* what;
        int hp;
        void (*remove)(GameObject*);
    };
    const Case cases[] = {
        {"removed at full health, as when its player leaves", 100, [](GameObject* o) { Scene::Destroy(o); }},
        {"the game quits", 0,
         [](GameObject* o) {
             Application::Quit();
             Frame::Quit();
             Scene::Destroy(o);
         }},
        {"a level loads", 0, [](GameObject*) { Level::LoadNow("empty"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Application::SetContentPath(temp / "content");
        CharacterSystem* zombie = Zombie();
        Steps(1);
        zombie->HP = c.hp;
        GameObject* object = zombie->gameObject();
        c.remove(object);
        Steps(1);
        Application::ResetQuit();
        EXPECT_TRUE(Scene::FindObjectsOfType<CharacterSystem>().empty());
        EXPECT_TRUE(Bodies().empty());
    }
}

TEST_F(DeadBodyTest, RagdollFreezesOnceAtRest) {
    struct Case {
        const char* what;
        float armHeight;  // the part that decides rest
        double at;        // seconds after the body appeared
        bool frozen;
    };
    const Case cases[] = {
        {"resting, before the delay", 0.3f, 4.5, false},
        {"resting, after the delay", 0.3f, 5.5, true},
        {"still falling after the delay", 300.f, 6.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Floor(0.f, 16, {-8.f, 0.f, -8.f});
        GameObject* body = GameObject::Create("Ragdoll");
        RagdollReplace* rest = body->AddComponent<RagdollReplace>();
        // The first body found at a level ends that level; a later sibling's replaces it.
        GameObject* pelvis = Child(body, "Pelvis", {0.f, 0.f, 0.f});
        GameObject* spine = Child(pelvis, "Spine", {0.f, 0.3f, 0.f});
        GameObject* arm = Child(body, "Arm", {2.f, c.armHeight, 0.f});
        for (GameObject* part : {spine, arm}) {
            part->AddComponent<BoxCollider>()->size = glm::vec3(0.4f);
            part->AddComponent<Rigidbody>();
        }
        Steps(1);
        EXPECT_EQ(rest->RootRagdoll.get(), arm);
        for (double t = 0.02; t < c.at; t += 0.02) Frame::Step(0.02);
        const bool gone = !body->GetComponent<RagdollReplace>();
        EXPECT_EQ(gone, c.frozen);
        EXPECT_EQ(body->GetComponentsInChildren<Collider>(true).empty(), c.frozen);
        EXPECT_EQ(spine->GetComponent<Rigidbody>()->isKinematic, c.frozen);
    }
}

}  // namespace
}  // namespace dravik::testing
