// Templates and Instantiate: deep copies with references remapped.
#include "engine/core/frame.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "tests/core/probe_components.h"
#include "tests/testing/testing.h"

#include <gmock/gmock.h>

namespace dravik::testing {
namespace {

// The base SetUp runs first, then the probe types are registered so that components such as
// Settings can be made by type name from JSON. The journal is shared between tests, so it is
// emptied last: an exact check on its entries then sees nothing left over.
class TemplateTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterProbeTypes();
        Journal().clear();
    }
};

TEST_F(TemplateTest, ReferencesIntoTheTreeFollowTheCopy) {
    GameObject* outside = GameObject::Create("outside");
    GameObject* tpl = Templates::Create("guard");
    GameObject* eye = Templates::CreateChild(tpl, "eye");
    auto* rec = eye->AddComponent<Recorder>();
    auto* s = tpl->AddComponent<Settings>();
    s->Target = eye;
    s->Anchor = eye->transform();
    s->Listener = rec;
    // One drop points at a child of the template and the other at an object outside it, so a
    // single list covers both outcomes of the copy: remapped and kept.
    s->Drops = {{"gold", 2, eye}, {"map", 1, outside}};
    s->Ids = {4, 5};
    s->Speed = 9.f;
    EXPECT_TRUE(Journal().empty()) << "a template never wakes";

    GameObject* copy = Instantiate(tpl, {1, 2, 3}, EulerToQuat({0, 90, 0}));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_FALSE(copy->isTemplate());
    GameObject* copyEye = copy->transform()->Find("eye")->gameObject();
    auto* cs = copy->GetComponent<Settings>();
    ASSERT_NE(cs, nullptr);
    EXPECT_NE(cs, s);
    EXPECT_EQ(cs->Target.get(), copyEye);
    EXPECT_EQ(cs->Anchor.get(), copyEye->transform());
    EXPECT_EQ(cs->Listener.get(), copyEye->GetComponent<Recorder>());
    EXPECT_EQ(cs->Drops[0].spawnAt.get(), copyEye);   // inside a struct in a list
    EXPECT_EQ(cs->Drops[1].spawnAt.get(), outside);   // outside the tree: kept
    EXPECT_EQ(cs->Ids, (std::vector<int>{4, 5}));
    EXPECT_FLOAT_EQ(cs->Speed, 9.f);
    // The eye was never moved from its parent, so it sits where the root was placed, at x = 1,
    // whatever the 90 degree yaw does.
    EXPECT_NEAR(copyEye->transform()->position().x, 1.f, 1e-5f);
    // ElementsAre wants exactly these entries in this order, so the one Recorder in the copy woke
    // and was enabled once, and the template's own still wrote nothing.
    EXPECT_THAT(Journal(), ::testing::ElementsAre("rec.Awake", "rec.OnEnable"));

    // The template is live: a change reaches later copies, not earlier ones.
    s->Speed = 3.f;
    GameObject* second = Instantiate(tpl);
    EXPECT_FLOAT_EQ(second->GetComponent<Settings>()->Speed, 3.f);
    EXPECT_FLOAT_EQ(cs->Speed, 9.f);

    // Destroying a copy leaves the template alone.
    Scene::Destroy(copy);
    // A frame runs before the checks, so that destruction work left to the frame would also show
    // up if it touched the template.
    Frame::Step();
    EXPECT_EQ(Templates::FindLoaded("guard"), tpl);
    EXPECT_EQ(tpl->GetComponent<Settings>()->Target.get(), eye);
}

TEST_F(TemplateTest, TemplatesLoadFromContentAndRefuseStrangeNames) {
    TempDir content;
    // The reference on the root names the id of a child listed further down, so the Target check
    // holds only if that child exists by the time the reference is joined.
    content.Write("prefabs/crate.json", R"({"name": "crate", "tag": "Loot",
        "components": [{"type": "Settings", "Count": 3, "Target": {"ref": "lid"}}],
        "children": [{"id": "lid", "name": "lid"}]})");
    content.Write("blocks/block_2.json", R"({"name": "block_2", "components": [{"type": "Settings", "Title": "Grass"}]})");
    Application::SetContentPath(content.path());

    GameObject* crate = Templates::Find("crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(crate->isTemplate());
    EXPECT_EQ(crate->GetComponent<Settings>()->Count, 3);
    EXPECT_EQ(crate->GetComponent<Settings>()->Target->name, "lid");
    // A bare name reaches both folders: crate came from prefabs, block_2 comes from blocks.
    EXPECT_EQ(Templates::Find("block_2")->GetComponent<Settings>()->Title, "Grass");
    EXPECT_EQ(Templates::Find("blocks/block_2"), Templates::Find("blocks/block_2"));
    EXPECT_EQ(Scene::Objects().size(), 0u) << "templates are not in the scene";

    LogCapture log;
    // The last name is well formed but has no file, so it gets the "no template" message, while a
    // name refused for its form gets the other one. Both end in null.
    for (const char* bad : {"../prefabs/crate", "/etc/passwd", "crate;rm", "", "nope"})
        EXPECT_EQ(Templates::Find(bad), nullptr) << bad;
    EXPECT_TRUE(log.ContainsPart("is not a template name")) << log.Dump();
    EXPECT_TRUE(log.Contains("Core: no template 'nope'")) << log.Dump();
}

}  // namespace
}  // namespace dravik::testing
