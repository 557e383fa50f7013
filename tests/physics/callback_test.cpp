// Trigger and contact callbacks after the step: order, stays, exits on
// departure, the layer matrix, and callbacks that destroy things.
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "tests/physics/physics_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>

#include <string>
#include <vector>

namespace dravik::testing {
namespace {

using ::testing::ElementsAre;

std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

// Writes "Object:Kind:Other" for every physics callback it hears.
class Listener : public Component {
    DRAVIK_COMPONENT(Listener, Component)
public:
    bool destroyOtherOnEnter = false;
    bool deactivateSelfOnEnter = false;
    Collision lastEnter;
    void OnTriggerEnter(Collider* other) override {
        Note("TriggerEnter", other);
        if (destroyOtherOnEnter) Scene::Destroy(other->gameObject());
        if (deactivateSelfOnEnter) gameObject()->SetActive(false);
    }
    void OnTriggerStay(Collider* other) override { ++stays; }
    void OnTriggerExit(Collider* other) override { Note("TriggerExit", other); }
    void OnCollisionEnter(const Collision& c) override {
        lastEnter = c;
        Note("CollisionEnter", c.collider);
    }
    void OnCollisionExit(const Collision& c) override { Note("CollisionExit", c.collider); }
    int stays = 0;

private:
    void Note(const char* kind, Collider* other) {
        Events().push_back(name() + ":" + kind + ":" + (other ? other->name() : std::string("null")));
    }
};
DRAVIK_TYPE(Listener)

class CallbackTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        Events().clear();
    }
    // A gravity-free body gliding along +x at `speed`.
    static Rigidbody* Glider(const std::string& name, const glm::vec3& at, float speed) {
        GameObject* o = Sphere(name, at, 0.25f);
        Rigidbody* rb = Body(o);
        rb->useGravity = false;
        rb->SetVelocity({speed, 0, 0});
        return rb;
    }
    static GameObject* Trigger(const std::string& name, const glm::vec3& at, const glm::vec3& size) {
        GameObject* o = Box(name, at, size);
        o->GetComponent<BoxCollider>()->isTrigger = true;
        return o;
    }
};

TEST_F(CallbackTest, TriggerEntersStaysEachStepAndExits) {
    GameObject* zone = Trigger("Zone", {0, 0, 0}, {2, 2, 2});
    Listener* heard = zone->AddComponent<Listener>();
    Rigidbody* ball = Glider("Ball", {-3, 0, 0}, 5);
    ball->gameObject()->AddComponent<Listener>();
    Steps(60);  // 6 m at 5 m/s: in at x = -1.25, out at 1.25
    EXPECT_THAT(Events(), ElementsAre("Zone:TriggerEnter:Ball", "Ball:TriggerEnter:Zone", "Zone:TriggerExit:Ball",
                                      "Ball:TriggerExit:Zone"));
    // 2.5 m inside at 0.1 m per step: a stay on every step but the entering one.
    EXPECT_NEAR(heard->stays, 24, 1);
    // Triggers never stop a body.
    EXPECT_NEAR(ball->velocity().x, 5.f, 1e-4f);
}

// Something passing through a trigger leaves it when the shapes part, not
// when their broadphase boxes do. A controller moves before the step, so it
// hears Enter and Exit in the steps its capsule first touches and first
// clears the box; a body moves in the step, after Bullet has found contacts,
// so both of its callbacks come one step after the crossing.
TEST_F(CallbackTest, ExitComesInTheStepTheShapesPart) {
    struct Case {
        const char* what;
        bool controller;
        int lag;  // steps from the crossing to its callback
    };
    const Case cases[] = {{"walking capsule", true, 0}, {"gliding body", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Events().clear();
        GameObject* zone = Trigger("Zone", {0, 1, 0}, {2, 2, 2});
        zone->AddComponent<Listener>();
        // 0.1 m a step from a few centimetres off, so no step ends exactly touching.
        CharacterController* cc = c.controller ? Walker("Mover", {-3.03f, 0.05f, 0}) : nullptr;
        GameObject* mover = cc ? cc->gameObject() : Glider("Mover", {-3.03f, 1, 0}, 5)->gameObject();
        const float reach = 1.f + (cc ? cc->radius : 0.25f);  // centre distance at which they touch
        int touched = -1, parted = -1, entered = -1, exited = -1;
        for (int step = 0; step < 60; ++step) {
            if (cc) cc->Move({0.1f, 0, 0});
            Steps(1);
            const float x = mover->transform()->position().x;
            if (touched < 0 && x > -reach) touched = step;
            if (parted < 0 && x > reach) parted = step;
            for (const std::string& e : Events()) {
                if (entered < 0 && e == "Zone:TriggerEnter:Mover") entered = step;
                if (exited < 0 && e == "Zone:TriggerExit:Mover") exited = step;
            }
        }
        ASSERT_GE(touched, 0);
        ASSERT_GE(parted, 0);
        EXPECT_EQ(entered, touched + c.lag);
        EXPECT_EQ(exited, parted + c.lag);
    }
}

TEST_F(CallbackTest, LeavingTheWorldGivesPartnersExit) {
    struct Case {
        const char* what;
        void (*leave)(GameObject* ball);
    };
    const Case cases[] = {
        {"destroyed", [](GameObject* b) { Scene::Destroy(b); }},
        {"deactivated", [](GameObject* b) { b->SetActive(false); }},
        {"collider disabled", [](GameObject* b) { b->GetComponent<SphereCollider>()->SetEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Events().clear();
        GameObject* zone = Trigger("Ladder", {0, 0, 0}, {2, 2, 2});
        zone->AddComponent<Listener>();
        GameObject* ball = Glider("Ball", {0, 0, 0}, 0)->gameObject();
        Steps(3);
        ASSERT_THAT(Events(), ElementsAre("Ladder:TriggerEnter:Ball"));
        c.leave(ball);
        Steps(2);
        EXPECT_THAT(Events(), ElementsAre("Ladder:TriggerEnter:Ball", "Ladder:TriggerExit:Ball"));
    }
}

TEST_F(CallbackTest, ChildTriggerOfABodyReportsOnItsOwnObject) {
    GameObject* mob = GameObject::Create("Mob");
    Rigidbody* rb = Body(mob);
    rb->useGravity = false;
    mob->AddComponent<SphereCollider>()->radius = 0.3f;
    mob->AddComponent<Listener>();
    GameObject* sense = Trigger("Sense", {0, 0, 0}, {1, 1, 1});
    sense->transform()->SetParent(mob->transform(), false);
    sense->transform()->SetLocalPosition({0, 0, 1});
    sense->AddComponent<Listener>();
    GameObject* wall = Box("Wall", {0, 0, 1.2f}, {4, 4, 0.2f});
    Steps(2);
    EXPECT_THAT(Events(), ElementsAre("Sense:TriggerEnter:Wall"));
    (void)wall;
}

TEST_F(CallbackTest, ContactReportsTheImpactVelocityToBothSides) {
    Floor(0.f);
    GameObject* floorObj = GameObject::Find("Floor");
    Listener* floorHeard = floorObj->AddComponent<Listener>();
    GameObject* ball = Sphere("Ball", {3, 5.25f, 3}, 0.25f);
    Body(ball, 2.f);
    Listener* ballHeard = ball->AddComponent<Listener>();
    Steps(80);
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().front(), "Floor:CollisionEnter:Ball");
    EXPECT_EQ(Events()[1], "Ball:CollisionEnter:Floor");
    // Dropped 5 m: it arrives at about sqrt(2 g h) = 9.9 m/s.
    const float impact = std::sqrt(2.f * 9.81f * 5.f);
    EXPECT_NEAR(ballHeard->lastEnter.relativeVelocity.y, -impact, 0.3f);
    EXPECT_NEAR(floorHeard->lastEnter.relativeVelocity.y, impact, 0.3f);
    EXPECT_EQ(ballHeard->lastEnter.gameObject, floorObj);
    EXPECT_EQ(floorHeard->lastEnter.rigidbody, ball->GetComponent<Rigidbody>());
    ASSERT_FALSE(ballHeard->lastEnter.contacts.empty());
    EXPECT_GT(ballHeard->lastEnter.contacts[0].normal.y, 0.9f);  // the floor pushes the ball up
    EXPECT_LT(floorHeard->lastEnter.contacts[0].normal.y, -0.9f);
    EXPECT_GT(ballHeard->lastEnter.impulse.y, 0.f);
}

TEST_F(CallbackTest, IgnoredLayersPassThroughAndAChangeAppliesAtOnce) {
    Floor(0.f);
    GameObject* ball = Sphere("Ball", {3, 3, 3}, 0.25f);
    ball->SetLayer(9);
    Body(ball);
    Physics::IgnoreLayerCollision(0, 9);
    Steps(60);
    EXPECT_LT(ball->transform()->position().y, 0.f);  // fell through the floor
    EXPECT_TRUE(Events().empty());
    // Put back above the floor with the layers colliding again: it lands.
    ball->transform()->SetPosition({3, 2, 3});
    ball->GetComponent<Rigidbody>()->SetVelocity({0, 0, 0});
    Physics::IgnoreLayerCollision(0, 9, false);
    Steps(60);
    EXPECT_NEAR(ball->transform()->position().y, 0.25f, 0.05f);
}

TEST_F(CallbackTest, CallbacksMayDestroyAndDeactivate) {
    GameObject* zone = Trigger("Mine", {0, 0, 0}, {2, 2, 2});
    zone->AddComponent<Listener>()->destroyOtherOnEnter = true;
    GameObject* gate = Trigger("Gate", {0, 0, 10}, {2, 2, 2});
    gate->AddComponent<Listener>()->deactivateSelfOnEnter = true;
    Glider("A", {-2, 0, 0}, 10);
    Glider("B", {-2, 0, 10}, 10);
    Steps(20);
    EXPECT_EQ(GameObject::Find("A"), nullptr);
    EXPECT_FALSE(gate->activeSelf());
    EXPECT_EQ(std::count(Events().begin(), Events().end(), "Mine:TriggerEnter:A"), 1);
    EXPECT_EQ(std::count(Events().begin(), Events().end(), "Gate:TriggerEnter:B"), 1);
}

}  // namespace
}  // namespace dravik::testing
