// Scene files: building, the build list, surviving objects and bad files.
#include "engine/core/dump.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/scene.h"
#include "tests/core/probe_components.h"
#include "tests/testing/testing.h"

#include <gmock/gmock.h>

namespace dravik::testing {
namespace {

class SceneFileTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterProbeTypes();
        Journal().clear();
        // The position in this list is the level number: menu 0, arena 1, broken 2. The last one
        // has no file until the bad file test writes it.
        content.Write("scenes/build.json", R"({"scenes": ["menu", "arena", "broken"]})");
        content.Write("scenes/menu.json", R"({"objects": [
            {"id": "mgr", "name": "Manager", "components": [{"type": "Recorder", "Label": "mgr"}]}]})");
        // The spawner refers to "goal" before that object appears in the file, and in both
        // accepted forms: an object with "ref" and the bare id.
        content.Write("scenes/arena.json", R"({"objects": [
            {"name": "Spawner", "position": [1, 2, 3], "rotation": [0, 90, 0],
             "components": [{"type": "Settings", "Count": 4, "Speed": 1.5, "Loud": true, "Title": "wave",
                             "Offset": [0, 1, 0], "Tint": "#ff000080", "State": "angry", "Ids": [1, 2],
                             "Target": {"ref": "goal"}, "Anchor": "goal", "Listener": {"ref": "goal"},
                             "Drops": [{"item": "gem", "count": 2, "spawnAt": "goal"}]}]},
            {"id": "goal", "name": "Goal", "tag": "Finish", "layer": 26,
             "components": [{"type": "Recorder", "Label": "goal", "enabled": false}],
             "children": [{"name": "Flag", "active": false}]}]})");
        Application::SetContentPath(content.path());
    }
    TempDir content;
};

TEST_F(SceneFileTest, BuildsObjectsFieldsAndReferences) {
    ASSERT_TRUE(Level::LoadNow("arena"));
    EXPECT_EQ(Level::loadedLevelName(), "arena");
    EXPECT_EQ(Level::loadedLevel(), 1);

    GameObject* spawner = GameObject::Find("Spawner");
    GameObject* goal = GameObject::FindWithTag("Finish");
    ASSERT_NE(spawner, nullptr);
    ASSERT_NE(goal, nullptr);
    auto* s = spawner->GetComponent<Settings>();
    EXPECT_EQ(s->Count, 4);
    EXPECT_FLOAT_EQ(s->Speed, 1.5f);
    EXPECT_TRUE(s->Loud);
    EXPECT_EQ(s->Title, "wave");
    EXPECT_EQ(s->Offset, glm::vec3(0, 1, 0));
    // The last two hex digits of the colour are its alpha: 80 is 128, so 128 / 255, about 0.5.
    EXPECT_NEAR(s->Tint.a, 128.f / 255.f, 1e-6f);
    EXPECT_EQ(s->State, Mood::angry);
    EXPECT_EQ(s->Ids, (std::vector<int>{1, 2}));
    EXPECT_EQ(s->Target.get(), goal);  // a reference forward in the file
    // The same id gives each field what its type asks for: the object itself, its transform, or
    // its recorder.
    EXPECT_EQ(s->Anchor.get(), goal->transform());
    EXPECT_EQ(s->Listener.get(), goal->GetComponent<Recorder>());
    EXPECT_EQ(s->Drops.at(0).spawnAt.get(), goal);
    EXPECT_EQ(goal->layer(), 26);
    EXPECT_FALSE(goal->GetComponent<Recorder>()->enabled());
    // Looked up through the parent's transform, because a search by name skips inactive objects.
    EXPECT_FALSE(goal->transform()->Find("Flag")->gameObject()->activeSelf());
    // A turn of 90 degrees about the y axis swings forward from +z to +x.
    EXPECT_NEAR(spawner->transform()->forward().x, 1.f, 1e-5f);
}

TEST_F(SceneFileTest, TheDumpShowsEveryReflectedField) {
    ASSERT_TRUE(Level::LoadNow("arena"));
    const Json dump = DumpObject(*GameObject::Find("Spawner"));
    const Json& s = dump["components"][0];
    EXPECT_EQ(s["type"], "Settings");
    EXPECT_EQ(s["State"], "angry");  // enums by name
    EXPECT_EQ(s["Ids"], Json::array({1, 2}));
    EXPECT_EQ(s["Target"]["object"], "Goal");
    EXPECT_EQ(s["Drops"][0]["item"], "gem");
    // Only root objects are listed at the top, so Flag, a child of Goal, does not make it three.
    EXPECT_EQ(DumpScene()["objects"].size(), 2u);
}

TEST_F(SceneFileTest, LoadingReplacesTheSceneButKeepsSurvivors) {
    ASSERT_TRUE(Level::LoadNow("menu"));
    GameObject* manager = GameObject::Find("Manager");
    Scene::DontDestroyOnLoad(manager);
    GameObject::Create("menu-only");
    Journal().clear();

    // Load only schedules the change, unlike LoadNow. The old scene must stay whole until the step
    // ends, which the checks before the step confirm.
    ASSERT_TRUE(Level::Load("arena"));  // at the end of the frame
    EXPECT_TRUE(Level::isLoadingLevel());
    EXPECT_NE(GameObject::Find("menu-only"), nullptr);
    Frame::Step();
    EXPECT_FALSE(Level::isLoadingLevel());
    EXPECT_EQ(GameObject::Find("menu-only"), nullptr);
    // Compares pointers, so the manager must be the very same object and not one built again.
    EXPECT_EQ(GameObject::Find("Manager"), manager);
    EXPECT_NE(GameObject::Find("Spawner"), nullptr);
    // The arena file has no recorder labelled "mgr", so this line can only come from the survivor,
    // which is told about the new level.
    EXPECT_THAT(Journal(), ::testing::Contains("mgr.OnLevelWasLoaded"));
}

TEST_F(SceneFileTest, NamesOutsideTheBuildListAreRefused) {
    // The file does exist, so the refusal can only come from the build list and not from a failed
    // read.
    content.Write("scenes/secret.json", R"({"objects": [{"name": "Secret"}]})");
    LogCapture log;
    for (const char* name : {"secret", "../../x", "/etc/passwd", ""}) {
        EXPECT_FALSE(Level::Load(name)) << name;
        EXPECT_FALSE(Level::LoadNow(name)) << name;
    }
    // The list has three entries, numbered 0 to 2, so 7 lies past its end.
    EXPECT_FALSE(Level::Load(7));
    EXPECT_EQ(GameObject::Find("Secret"), nullptr);
    EXPECT_TRUE(log.Contains("Level: '../../x' is not in the build list")) << log.Dump();
}

TEST_F(SceneFileTest, ABadFileNamesFileAndFieldAndLoadsNothing) {
    struct Case {
        const char* file;
        const char* expected;  // part of the error line
    };
    // Each text is only a part of the line. The location in it gives both index and name, as in
    // objects[0] 'A', then the component and its field. The "ghost" case can be judged only once
    // all ids are known, after object A has been read, and A must still not appear.
    const Case cases[] = {
        {R"({"objects": [{"name": "A"}, )", "not valid JSON"},
        {R"({"objects": {}})", "expected {\"objects\": [...]}"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "unknown component type 'Nope'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Settings", "Speed": "fast"}]}]})",
         "objects[0] 'A'.components[0] Settings.Speed: expected a number, got text"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Settings", "Sped": 1}]}]})", "Settings has no field 'Sped'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Settings", "Count": 1.5}]}]})", "Settings.Count: expected a whole number"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Settings", "State": "giddy"}]}]})", "unknown value 'giddy'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Settings", "Target": {"ref": "ghost"}}]}]})",
         "Settings.Target: no object with id 'ghost'"},
        {R"({"objects": [{"name": "A", "layer": 40}]})", "objects[0] 'A'.layer"},
        {R"({"objects": [{"name": "A", "position": [1, 2]}]})", "objects[0] 'A'.position: expected a list of 3 numbers"},
        {R"({"objects": [{"name": "A", "childs": []}]})", "unknown key 'childs'"},
    };
    // Gives the failed loads a running scene that they could damage; the checks at the end of the
    // loop look for its manager and its level name.
    ASSERT_TRUE(Level::LoadNow("menu"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The name "broken" is on the build list, so the load gets past the name check and reaches
        // the file, which is rewritten for each case.
        const std::string path = content.Write("scenes/broken.json", c.file);
        // A new capture for each case keeps the count of one error from including those of earlier
        // cases.
        LogCapture log;
        EXPECT_FALSE(Level::LoadNow("broken"));
        ASSERT_EQ(log.Count(LogLevel::Error), 1) << log.Dump();
        const std::string& line = log.Lines().back().text;
        // The line must carry the full path as well as the reason, so that whoever reads the log
        // can find the file.
        EXPECT_NE(line.find(path), std::string::npos) << line;
        EXPECT_NE(line.find(c.expected), std::string::npos) << line;
        // Nothing of the bad file, and the running scene untouched.
        EXPECT_EQ(GameObject::Find("A"), nullptr);
        EXPECT_NE(GameObject::Find("Manager"), nullptr);
        EXPECT_EQ(Level::loadedLevelName(), "menu");
    }
}

}  // namespace
}  // namespace dravik::testing
