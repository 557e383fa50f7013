// Objects, references, destruction, look-ups and messages by name.
#include "engine/core/frame.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "tests/core/probe_components.h"
#include "tests/testing/testing.h"

#include <gmock/gmock.h>

namespace dravik::testing {
namespace {

using ::testing::ElementsAre;

class ObjectTest : public EngineTest {
protected:
    // The journal is one static list shared by all tests, so lines left by an earlier test are
    // cleared before each one.
    void SetUp() override {
        EngineTest::SetUp();
        RegisterProbeTypes();
        Journal().clear();
    }
};

TEST_F(ObjectTest, RefTurnsFalseWhenItsTargetIsDestroyed) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform());
    auto* rec = child->AddComponent<Recorder>();

    Ref<GameObject> parentRef = parent;
    Ref<GameObject> childRef = child;
    Ref<Recorder> recRef = rec;
    // Taken from another reference and not from the object, to show that a copy follows the target
    // by itself.
    Ref<GameObject> copy = childRef;

    // Destroy only marks the parent. After the step the raw pointers dangle, so the checks go
    // through the references or a look-up by name.
    Scene::Destroy(parent);
    // Until the end of the frame the object is still there.
    EXPECT_TRUE(parentRef);
    EXPECT_TRUE(recRef);
    Frame::Step();
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);  // children go with their parent
    EXPECT_FALSE(recRef);
    EXPECT_FALSE(copy);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(GameObject::Find("child"), nullptr);
}

TEST_F(ObjectTest, DestroyingAComponentKeepsItsObject) {
    GameObject* go = GameObject::Create("keeper");
    Ref<Recorder> rec = go->AddComponent<Recorder>();
    // The step below removes the component for good, while the object must still be found under
    // its name.
    Scene::Destroy(rec.get());
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);  // pending counts as gone for look-ups
    Frame::Step();
    EXPECT_FALSE(rec);
    EXPECT_EQ(GameObject::Find("keeper"), go);
}

TEST_F(ObjectTest, DelayedDestroyWaitsForGameTime) {
    Ref<GameObject> go = GameObject::Create("later");
    Scene::Destroy(go.get(), 1.f);
    // At 0.1 s a frame, 9 frames make 0.9 s and 11 make 1.1 s. The tenth is not checked, because
    // summed fractions may land on either side of 1 s.
    Application::targetFrameRate = 10;
    Frame::Steps(9);
    EXPECT_TRUE(go);
    Frame::Steps(2);
    EXPECT_FALSE(go);
    // The frame rate is a static setting, so it is put back for whatever runs next.
    Application::targetFrameRate = 60;
}

TEST_F(ObjectTest, DeactivationDisablesTheSubtreeAndHidesIt) {
    GameObject* parent = GameObject::Create("p");
    GameObject* child = GameObject::Create("c");
    child->transform()->SetParent(parent->transform());
    child->AddComponent<Recorder>()->Label = "c";
    child->tag = "Enemy";
    Journal().clear();

    parent->SetActive(false);
    // The child's own flag stays on; only its state in the hierarchy follows the parent. That is
    // why reactivating the parent alone brings it back.
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(GameObject::Find("c"), nullptr);
    EXPECT_EQ(GameObject::FindWithTag("Enemy"), nullptr);
    EXPECT_EQ(Scene::FindObjectOfType<Recorder>(), nullptr);
    Frame::Step();  // an inactive object gets no Start or Update
    parent->SetActive(true);
    EXPECT_EQ(GameObject::FindWithTag("Enemy"), child);
    // The match is exact, so a Start or Update from the step taken while inactive would fail it.
    // No step follows the reactivation, so Start is not due yet.
    EXPECT_THAT(Journal(), ElementsAre("c.OnDisable", "c.OnEnable"));
}

TEST_F(ObjectTest, SendMessageReachesEveryReceiverAndNeedsNone) {
    GameObject* go = GameObject::Create("target");
    go->AddComponent<Recorder>()->Label = "one";
    go->AddComponent<Settings>();  // has no OnHit: skipped quietly
    go->AddComponent<Recorder>()->Label = "two";
    // Drops the Awake and OnEnable lines written while the components were added.
    Journal().clear();

    LogCapture log;
    go->SendMessage("OnHit", 5);
    go->SendMessage("Ping", 7);        // a receiver without parameters takes it
    go->SendMessage("NobodyHasThis");  // no receiver: nothing happens
    EXPECT_THAT(Journal(), ElementsAre("one.OnHit 5", "two.OnHit 5", "one.Ping", "two.Ping"));
    EXPECT_EQ(log.Lines().size(), 0u) << log.Dump();

    go->SendMessage("OnHit", std::string("five"));  // wrong type: refused, logged, not run
    // Two receivers for each of the two delivered messages make four lines, and the refused one
    // must add none.
    EXPECT_EQ(Journal().size(), 4u);
    EXPECT_TRUE(log.Contains("Core: 'OnHit' on 'target' expects (int), got (string)")) << log.Dump();
}

TEST_F(ObjectTest, DerivedClassesKeepBaseFieldsAndMessages) {
    const TypeInfo& t = LoudSettings::StaticType();
    ASSERT_NE(t.FindField("Speed"), nullptr);
    ASSERT_NE(t.FindField("Volume"), nullptr);
    // Count is the first field that Settings registers, so it leads the list although LoudSettings
    // registers only Volume itself.
    EXPECT_EQ(t.fields.front()->name, "Count");  // base fields first
    EXPECT_TRUE(t.IsA(Settings::StaticType()));

    GameObject* go = GameObject::Create("loud");
    auto* loud = go->AddComponent<LoudSettings>();
    go->SendMessage("Shout");
    EXPECT_EQ(loud->shouts, 1);
    // A look-up by the base type, or by its name as text, also finds the derived component.
    EXPECT_EQ(go->GetComponent<Settings>(), loud);
    EXPECT_EQ(go->GetComponent("Settings"), loud);
}

TEST_F(ObjectTest, FindByTypeReturnsCreationOrder) {
    auto* a = GameObject::Create("a")->AddComponent<Settings>();
    auto* b = GameObject::Create("b")->AddComponent<LoudSettings>();
    // The derived component counts as a Settings too, and it comes second because it was created
    // second.
    EXPECT_THAT(Scene::FindObjectsOfType<Settings>(), ElementsAre(a, b));
    EXPECT_EQ(Scene::FindObjectOfType<LoudSettings>(), b);
}

TEST_F(ObjectTest, LayersOutsideTheRangeAreRefused) {
    GameObject* go = GameObject::Create("layered");
    LogCapture log;
    // The valid layer is set first, so the check shows that the refused 32 leaves the old value in
    // place and does not reset it.
    go->SetLayer(26);
    go->SetLayer(32);
    EXPECT_EQ(go->layer(), 26);
    EXPECT_TRUE(log.ContainsPart("layer 32")) << log.Dump();
}

}  // namespace
}  // namespace dravik::testing
