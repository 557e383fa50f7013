// The item registry and the item files: ids follow the list order, lookups
// are exact and give the first match, and every item file loads with what a
// world item needs.
#include "engine/audio/audio_types.h"
#include "engine/core/application.h"
#include "engine/core/core_types.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene_loader.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/render_types.h"
#include "engine/render/screen.h"
#include "engine/ui/font.h"
#include "engine/ui/ui_probe.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "items/items_types.h"
#include "tests/testing/testing.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace dravik::testing {
namespace {

// Checks items from registry to world: ids and lookups over templates made in memory, world copies
// with their prompt and the units they accept, and the item files in the content folder. Kind
// makes a template, and Registry lists four entries in an ItemManager and numbers them. AssignIds
// writes each id onto the template itself, so an id belongs to the object and not to its place in
// the list, and a copy made afterwards carries it along. SetUp must register the component types
// before a test loads a file, since files name their components by type.
class ItemRegistryTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Template names such as "items/axe" are looked up under this path.
        Application::SetContentPath(ContentDir());
        RegisterCoreTypes();
        RegisterRenderTypes();
        RegisterAudioTypes();
        RegisterPhysicsTypes();
        RegisterNetTypes();
        RegisterItemTypes();
    }

    // The counter keeps template names unique, so two kinds may share the item name "Food" and
    // still be separate templates.
    static ItemData* Kind(const std::string& name) {
        auto* item = Templates::Create("kind_" + std::to_string(kinds++))->AddComponent<ItemData>();
        item->ItemName = name;
        return item;
    }

    // Wood, Food, a second Food, then the wood template listed again.
    ItemManager* Registry() {
        wood = Kind("Wood"), food = Kind("Food"), food2 = Kind("Food");
        auto* manager = GameObject::Create("Manager")->AddComponent<ItemManager>();
        // Wood stands at index 0 and again at index 3. AssignIds runs after the list is filled and
        // numbers by index, so wood first gets DK0 and then DK3 over it.
        manager->ItemsList = {wood, food, food2, wood};
        manager->AssignIds();
        return manager;
    }

    // Static because gtest builds a new fixture object for each test, while the count has to run
    // on across them.
    static inline int kinds = 0;
    // Null until Registry has been called.
    ItemData *wood = nullptr, *food = nullptr, *food2 = nullptr;
};

TEST_F(ItemRegistryTest, LookupsAreExactAndGiveTheFirstMatch) {
    ItemManager* manager = Registry();
    EXPECT_EQ(food->ItemID, "DK1");
    EXPECT_EQ(food2->ItemID, "DK2");
    // Listed twice, wood carries the later id; the first place still answers for it.
    EXPECT_EQ(wood->ItemID, "DK3");

    // The expected index by id and by name for the same key; -1 means not found.
    struct Row {
        const char* key;
        int byId, byName;
    };
    // The near misses (a leading zero, another case, a trailing space, an empty key) show that
    // keys are compared whole, without trimming or folding. "DK3" gives 0 because wood, which
    // carries that id, is met first at index 0.
    for (const Row& row : std::vector<Row>{{"DK1", 1, -1},
                                           {"DK2", 2, -1},
                                           {"DK3", 0, -1},
                                           {"DK0", -1, -1},  // no template kept it
                                           {"DK4", -1, -1},
                                           {"DK01", -1, -1},
                                           {"dk1", -1, -1},
                                           {"DK1 ", -1, -1},
                                           {"", -1, -1},
                                           {"Food", -1, 1},
                                           {"Wood", -1, 0},
                                           {"food", -1, -1},
                                           {"Food ", -1, -1}}) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(manager->GetIndexByID(row.key), row.byId);
        // GetItem gives null for -1, so a row that expects no index also expects no item.
        EXPECT_EQ(manager->GetItemDataByID(row.key), manager->GetItem(row.byId));
        EXPECT_EQ(manager->GetIndexByName(row.key), row.byName);
        EXPECT_EQ(manager->GetItemDataByName(row.key), manager->GetItem(row.byName));
    }
    // Below the list, one past its four entries, and far beyond it.
    for (int index : {-1, 4, 1 << 30}) EXPECT_EQ(manager->GetItem(index), nullptr) << index;
    EXPECT_EQ(manager->GetItemIndexByItemData(nullptr), -1);
}

TEST_F(ItemRegistryTest, CloneGivesTheRegistryTemplateNotTheWorldCopy) {
    ItemManager* manager = Registry();
    GameObject* copy = Instantiate(food2->gameObject(), glm::vec3(0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
    auto* world = copy->GetComponent<ItemData>();
    world->Quantity = 7;
    // The copy took DK2 from its template, so it is found at index 2; a search by name would stop
    // at the first Food, index 1.
    EXPECT_EQ(manager->GetItemIndexByItemData(world), 2);
    ItemData* canonical = manager->CloneItemData(world);
    // The result is the template itself, not a new object, so its quantity is still 1 while the
    // world copy holds 7.
    EXPECT_EQ(canonical, food2) << "the same name must not lead to the first Food";
    EXPECT_EQ(canonical->Quantity, 1);

    world->ItemID = "DK9";  // a stale reference from a longer list
    // The name "Food" is still in the list, but an unknown id is not rescued by a search by name.
    EXPECT_EQ(manager->CloneItemData(world), nullptr);
}

TEST_F(ItemRegistryTest, LookedAtItemShowsItsPromptBesideItForOneStep) {
    // The prompt is drawn as GUI text and read back through UiProbe, so the font, the screen size
    // and the render and GUI systems have to be in place before the first frame.
    std::string error;
    ASSERT_TRUE(Font::LoadDefaults(error)) << error;
    Screen::SetResolution(800, 600);
    Input::Install();
    RenderSystem::Install();
    GUI::Install();
    GameObject* eye = GameObject::Create("Eye");
    eye->tag = "MainCamera";
    const Camera* camera = eye->AddComponent<Camera>();

    // Above the middle of the view, so a prompt drawn without turning the
    // height over (screen points run down, the camera's up) shows.
    GameObject* copy = Instantiate(Kind("Food")->gameObject(), glm::vec3(0.5f, 1.f, 5.f), glm::quat(1.f, 0.f, 0.f, 0.f));
    auto* item = copy->GetComponent<ItemData>();
    item->Quantity = 5;
    const std::string prompt = "Press F to Pickup\nFood x 5";
    // Sent by hand, so the test needs no look ray.
    copy->SendMessage("GetInfo");
    Frame::Step();
    const GuiRecord* label = UiProbe::Find(prompt);
    ASSERT_NE(label, nullptr) << ::testing::PrintToString(UiProbe::Texts());
    const glm::vec3 at = camera->WorldToScreenPoint(copy->transform()->position());
    // Guards the check below: at exactly 300, half the screen height, turning the height over
    // changes nothing and a missing flip would pass.
    ASSERT_GT(at.y, 300.f);
    EXPECT_FLOAT_EQ(label->rect.x, at.x);
    // A point 400 px up from the bottom, for example, belongs 200 px down from the top.
    EXPECT_FLOAT_EQ(label->rect.y, 600.f - at.y);
    EXPECT_FLOAT_EQ(label->rect.width, 200.f);
    EXPECT_FLOAT_EQ(label->rect.height, 60.f);

    // The prompt has to be asked for again: with no new GetInfo the flag drops at the physics step
    // and the label goes with it.
    Frame::Step(0.05);  // a physics step passes without the look ray
    EXPECT_FALSE(item->ShowInfo);
    EXPECT_EQ(UiProbe::Find(prompt), nullptr);
}

TEST_F(ItemRegistryTest, WorldItemTakesItsCreatorsUnitsOnlyInRange) {
    auto* item = Kind("Rifle");
    struct Row {
        int numtag, quantity;
        bool taken;
        const char* line;  // the refusal, when refused
    };
    // Both ends of each range are accepted, quantity from 1 and numtag from -1 up to their maxima,
    // and one step past each end is refused. The refusal texts show that both maxima are 1000000.
    const std::vector<Row> rows{
        {30, 1, true, nullptr},
        {-1, ItemData::kMaxQuantity, true, nullptr},
        {ItemData::kMaxNumTag, 12, true, nullptr},
        {5, 0, false, "quantity 0 out of range"},
        {5, -3, false, "quantity -3 out of range"},
        {5, ItemData::kMaxQuantity + 1, false, "quantity 1000001 out of range"},
        {-2, 4, false, "numtag -2 out of range"},
        {ItemData::kMaxNumTag + 1, 4, false, "numtag 1000001 out of range"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(::testing::Message() << row.numtag << " " << row.quantity);
        // No row uses 7 or 8, so an untouched field can be told from a written one. A refusal must
        // leave both alone: with numtag 5 and quantity 0 the numtag is valid, yet it stays 8.
        item->Quantity = 7, item->NumTag = 8;
        LogCapture log;
        NetworkMessageInfo info;
        info.sender.id = static_cast<int>(i) + 2;  // one sender a row: each refusal gets its own line
        EXPECT_EQ(item->GetData(row.numtag, row.quantity, info), row.taken);
        EXPECT_EQ(item->Quantity, row.taken ? row.quantity : 7);
        EXPECT_EQ(item->NumTag, row.taken ? row.numtag : 8);
        // The first refused row has index 3, so its line must name player 5. Accepted rows must
        // log no warning at all.
        if (row.line)
            EXPECT_TRUE(log.Contains("Items: refused GetData from player " + std::to_string(info.sender.id) + ": " + row.line))
                << log.Dump();
        else
            EXPECT_EQ(log.Count(LogLevel::Warning), 0) << log.Dump();
    }
}

TEST_F(ItemRegistryTest, ItemFilesLoadAsWorldItems) {
    // Opened before the first lookup, so errors logged while a template loads are counted at the
    // end of the test.
    LogCapture log;
    struct Row {
        const char* file;
        const char* name;
        bool stack;
    };
    for (const Row& row : std::vector<Row>{{"axe", "Axe", false}, {"food", "Food", true}, {"water", "Water bottle", true}}) {
        const std::string templateName = std::string("items/") + row.file;
        SCOPED_TRACE(templateName);
        GameObject* root = Templates::Find(templateName);
        ASSERT_NE(root, nullptr) << log.Dump();
        // Peers find the template by the name the network creation sends.
        EXPECT_EQ(root->name, templateName);
        auto* item = root->GetComponent<ItemData>();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ItemName, row.name);
        EXPECT_EQ(item->Stack, row.stack);
        EXPECT_EQ(item->Quantity, 1);
        // -1 is the lowest value GetData accepts, and the one an item from a file starts with.
        EXPECT_EQ(item->NumTag, -1);
        EXPECT_NE(item->ImageSprite, nullptr);
        EXPECT_NE(item->SoundPickup, nullptr);
        EXPECT_NE(root->GetComponent<NetworkView>(), nullptr);
        EXPECT_NE(root->GetComponent<Collider>(), nullptr);
        EXPECT_NE(root->GetComponent<Rigidbody>(), nullptr);
        EXPECT_EQ(root->transform()->childCount(), 1);

        GameObject* world = Instantiate(root, glm::vec3(0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
        // The copy must point to its own network view; a pointer left on the template's view would
        // fail here.
        EXPECT_EQ(world->GetComponent<ItemData>()->networkViewer.get(), world->GetComponent<NetworkView>());
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Dump();
}

TEST_F(ItemRegistryTest, RegistryNumbersItsItemFilesAndStopsAtAMissingOne) {
    // Builds a manager object as a scene file would hold it, with the given text placed inside the
    // ItemsList brackets.
    const auto registry = [](const std::string& items) {
        return Json::parse(R"({"name": "Manager", "components": [{"type": "ItemManager", "ItemsList": [)" + items +
                           "]}]}");
    };
    StagedTree tree;
    std::string error;
    ASSERT_TRUE(SceneLoader::BuildObject(
        registry(R"({"template": "items/axe"}, {"template": "items/food"}, {"template": "items/water"})"), "menu.json",
        tree, error))
        << error;
    auto* manager = tree.root->GetComponent<ItemManager>();
    // Called by hand, as no frame has run since the object was built.
    manager->AssignIds();
    // Water is third in the list, hence DK2. The pointers must be equal: the list refers to the
    // shared template, not to a copy of it.
    EXPECT_EQ(manager->GetItemDataByID("DK2"), Templates::Find("items/water")->GetComponent<ItemData>());
    EXPECT_EQ(manager->GetIndexByName("Food"), 1);

    LogCapture log;
    StagedTree bad;
    // The axe entry is valid, but one missing template fails the whole object; the list is not
    // built shorter, which would shift the ids of later items.
    EXPECT_FALSE(SceneLoader::BuildObject(registry(R"({"template": "items/axe"}, {"template": "items/nope"})"),
                                          "menu.json", bad, error));
    // The message must lead to the fault: the scene file, the field and the template that was not
    // found.
    EXPECT_THAT(error, ::testing::AllOf(::testing::HasSubstr("menu.json"), ::testing::HasSubstr("ItemsList"),
                                        ::testing::HasSubstr("items/nope")));
}

}  // namespace
}  // namespace dravik::testing
