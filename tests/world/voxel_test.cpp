// Block types from their template files and the six editing calls: order
// of store and handlers, the id-100 rule, refused ids and shared worlds.
#include "engine/core/fields.h"
#include "engine/core/frame.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "tests/world/world_fixture.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/voxel.h"
#include "world/voxel_events.h"

namespace dravik::testing {

// Records each handler with the block stored at the moment it runs, so a
// test sees whether the store came before or after.
class RecordingEvents : public VoxelEvents {
    DRAVIK_COMPONENT(RecordingEvents, VoxelEvents)
public:
    // Static, because handlers run on short-lived copies of a template rather than on one lasting
    // object; the list outlives them and must be emptied between checks.
    static inline std::vector<std::string> calls;
    void Awake() override { calls.push_back("Awake"); }
    // Builds an entry such as "place block_5 sees 5": the name is that of the object the handler
    // runs on, the number is read from the chunk at this moment. A handler that ran before the
    // store would show the old id.
    void Note(const char* what, const VoxelInfo& v) {
        calls.push_back(std::string(what) + " " + gameObject()->name + " sees " + std::to_string(v.GetVoxel()));
    }
    void NoteFrom(const char* what, const VoxelInfo& v, const NetworkPlayer& p) {
        calls.push_back(std::string(what) + " from " + p.ToString() + " sees " + std::to_string(v.GetVoxel()));
    }
    void OnBlockPlace(const VoxelInfo& v) override { Note("place", v); }
    void OnBlockChange(const VoxelInfo& v) override { Note("change", v); }
    void OnBlockDestroy(const VoxelInfo& v) override { Note("destroy", v); }
    void OnBlockPlaceMultiplayer(const VoxelInfo& v, const NetworkPlayer& p) override { NoteFrom("placeMP", v, p); }
    void OnBlockChangeMultiplayer(const VoxelInfo& v, const NetworkPlayer& p) override { NoteFrom("changeMP", v, p); }
    void OnBlockDestroyMultiplayer(const VoxelInfo& v, const NetworkPlayer& p) override { NoteFrom("destroyMP", v, p); }
};
DRAVIK_TYPE(RecordingEvents)

// Stands where the sync layer's client will: it takes the edits of a shared world.
class ClientProbe : public Component {
    DRAVIK_COMPONENT(ClientProbe, Component)
public:
    static inline std::vector<std::string> sent;
    void SendPlaceBlock(const VoxelInfo& v, BlockId id) { sent.push_back("place " + v.index.ToString() + " " + std::to_string(id)); }
    void SendChangeBlock(const VoxelInfo& v, BlockId id) { sent.push_back("change " + v.index.ToString() + " " + std::to_string(id)); }
};
DRAVIK_METHODS(ClientProbe, Msg(&ClientProbe::SendPlaceBlock), Msg(&ClientProbe::SendChangeBlock))

namespace {

class EditTest : public WorldTest {
protected:
    // The base SetUp empties the block table and LoadStarterBlocks then assigns a whole new one,
    // so the recording templates for 5, 7 and 100 have to go in afterwards, over the starter
    // entries.
    void SetUp() override {
        WorldTest::SetUp();
        LoadStarterBlocks();
        for (int id : {5, 7, 100}) {
            GameObject* t = Templates::Create("rec_block_" + std::to_string(id));
            // GetID reads the id from the object's name, so the template created as rec_block_5
            // has to be called block_5 before it stands in for the starter block.
            t->name = "block_" + std::to_string(id);
            t->AddComponent<Voxel>();
            t->AddComponent<RecordingEvents>();
            Engine::Blocks.entries[static_cast<size_t>(id)] = t;
        }
        RecordingEvents::calls.clear();
        ClientProbe::sent.clear();
        // Two neighbours along x, linked only once both exist, so that an edit at x = 15 of the
        // first can flag the second.
        chunk = MakeChunk({0, 0, 0});
        east = MakeChunk({1, 0, 0});
        LinkAll();
    }
    Chunk* chunk = nullptr;
    Chunk* east = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(EditTest, PlaceAndChangeStoreFirstDestroyRunsFirst) {
    const VoxelInfo at({15, 2, 2}, chunk);
    chunk->SetVoxelSimple(15, 2, 2, 7);
    Voxel::PlaceBlock(at, 5);  // over block 7: 7's destroy handler does not run
    EXPECT_EQ(RecordingEvents::calls, (Calls{"place block_5 sees 5"}));
    EXPECT_TRUE(chunk->FlaggedToUpdate);
    EXPECT_TRUE(east->FlaggedToUpdate);  // x = 15 borders the east chunk

    RecordingEvents::calls.clear();
    Voxel::ChangeBlock(at, 7);
    // Destroy is the reverse of the other two: the handler still sees 7, and the voxel reads 0
    // only after it has run.
    Voxel::DestroyBlock(at);
    EXPECT_EQ(RecordingEvents::calls, (Calls{"change block_7 sees 7", "destroy block_7 sees 7"}));
    EXPECT_EQ(at.GetVoxel(), 0);

    RecordingEvents::calls.clear();
    // The multiplayer calls run the plain handler first and then the one that names the sender.
    // Both destroy handlers see 7, so the voxel is cleared after the second of them.
    Voxel::PlaceBlockMultiplayer(at, 5, NetworkPlayer(3));
    Voxel::ChangeBlockMultiplayer(at, 7, NetworkPlayer(4));
    Voxel::DestroyBlockMultiplayer(at, NetworkPlayer(0));
    EXPECT_EQ(RecordingEvents::calls,
              (Calls{"place block_5 sees 5", "placeMP from 3 sees 5", "change block_7 sees 7", "changeMP from 4 sees 7",
                     "destroy block_7 sees 7", "destroyMP from 0 sees 7"}));
    EXPECT_EQ(at.GetVoxel(), 0);
}

TEST_F(EditTest, TheFloorResistsOnlyUnsharedDestroys) {
    const VoxelInfo at({3, 3, 3}, chunk);
    chunk->SetVoxelSimple(3, 3, 3, 100);
    chunk->FlaggedToUpdate = false;
    Voxel::DestroyBlock(at);
    EXPECT_EQ(at.GetVoxel(), 100);
    EXPECT_TRUE(RecordingEvents::calls.empty());
    EXPECT_FALSE(chunk->FlaggedToUpdate);
    // The id-100 rule is not applied on this path: the floor block goes, and both of its destroy
    // handlers run while it is still stored.
    Voxel::DestroyBlockMultiplayer(at, NetworkPlayer(2));
    EXPECT_EQ(at.GetVoxel(), 0);
    EXPECT_EQ(RecordingEvents::calls, (Calls{"destroy block_100 sees 100", "destroyMP from 2 sees 100"}));
}

TEST_F(EditTest, EventCopiesAreInactiveAndGoAtTheEndOfTheFrame) {
    const size_t before = Scene::Objects().size();
    Voxel::PlaceBlock(VoxelInfo({1, 1, 1}, chunk), 5);
    // The one extra object is the copy that ran the handler. It is still in the scene after the
    // call, and its Awake was not recorded because it is inactive.
    EXPECT_EQ(Scene::Objects().size(), before + 1);
    EXPECT_EQ(std::count(RecordingEvents::calls.begin(), RecordingEvents::calls.end(), "Awake"), 0);
    Frame::Step();
    size_t alive = 0;
    for (const auto& o : Scene::Objects()) alive += !o->IsDestroyPending();
    EXPECT_EQ(alive, before);
    // A block without a handler and an unknown id run nothing and still store.
    LogCapture log;
    // Starter block 3 has no VoxelEvents; 5000 has no entry in the table, which is logged but does
    // not stop the store.
    Voxel::PlaceBlock(VoxelInfo({1, 1, 1}, chunk), 3);
    Voxel::PlaceBlock(VoxelInfo({1, 1, 2}, chunk), 5000);
    EXPECT_EQ(chunk->GetVoxel(1, 1, 2), 5000);
    EXPECT_TRUE(log.Contains("Kubrel: Invalid voxel id: 5000"));
}

TEST_F(EditTest, IdsNoSaveFileCanHoldAreRefused) {
    const VoxelInfo at({2, 2, 2}, chunk);
    chunk->SetVoxelSimple(2, 2, 2, 5);
    // Each id goes through all four storing calls. The log capture is created anew per id, so a
    // count of four means one error per call, and the 5 stored beforehand must survive.
    for (BlockId bad : {BlockId{65535}, BlockId{0xD800}, BlockId{0xDBFF}, BlockId{0xDFFF}}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        Voxel::PlaceBlock(at, bad);
        Voxel::ChangeBlock(at, bad);
        Voxel::PlaceBlockMultiplayer(at, bad, NetworkPlayer(1));
        Voxel::ChangeBlockMultiplayer(at, bad, NetworkPlayer(1));
        EXPECT_EQ(at.GetVoxel(), 5);
        EXPECT_EQ(log.Count(LogLevel::Error), 4);
    }
    EXPECT_TRUE(RecordingEvents::calls.empty());
    // One above 0xDFFF, the last id refused in the loop, so this pins the upper edge of that
    // range.
    Voxel::PlaceBlock(at, 0xE000);  // storable, just not a known type
    EXPECT_EQ(at.GetVoxel(), 0xE000);
}

TEST_F(EditTest, SharedWorldEditsGoToTheClient) {
    // The flag alone does not send edits away. Without a running network the floor still resists
    // and block 3 is stored directly.
    Engine::EnableMultiplayer = true;
    const VoxelInfo at({4, 4, 4}, chunk);
    chunk->SetVoxelSimple(4, 4, 4, 100);
    // Offline, the shared level edits locally, with the offline rules.
    Voxel::DestroyBlock(at);
    EXPECT_EQ(at.GetVoxel(), 100);
    Voxel::PlaceBlock(VoxelInfo({4, 4, 5}, chunk), 3);
    EXPECT_EQ(chunk->GetVoxel(4, 4, 5), 3);

    Network::settings().bindAddress = "127.0.0.1";
    ASSERT_EQ(Network::InitializeServer(1, 0, false), NetworkConnectionError::NoError);
    Voxel::PlaceBlock(at, 5);  // networked, with no network object yet: nothing happens
    EXPECT_TRUE(ClientProbe::sent.empty());
    EXPECT_EQ(at.GetVoxel(), 100);

    GameObject* network = GameObject::Create("network");
    network->AddComponent<ClientProbe>();
    // Edits are handed to the object that stands here, so from now on the same three calls reach
    // the probe.
    Engine::KubrelNetwork = network;
    Voxel::PlaceBlock(at, 5);
    Voxel::ChangeBlock(at, 7);
    Voxel::DestroyBlock(at);  // travels as a place of air, even for the floor
    EXPECT_EQ(ClientProbe::sent, (Calls{"place 4,4,4 5", "change 4,4,4 7", "place 4,4,4 0"}));
    // Sending replaces the local edit: the floor block is still stored and no handler ran,
    // although three edits were sent.
    EXPECT_EQ(at.GetVoxel(), 100);
    EXPECT_TRUE(RecordingEvents::calls.empty());
    Network::Reset();
}

TEST_F(EditTest, TemplateIdsFromNames) {
    GameObject* t = Templates::Create("named");
    Voxel* v = t->AddComponent<Voxel>();
    v->SetID(7);
    EXPECT_EQ(t->name, "block_7");
    EXPECT_EQ(v->GetID(), 7);
    v->SetID(65535);
    EXPECT_EQ(v->GetID(), 65535);
    // No number, no digits, too large for 16 bits, negative, and trailing text. All give 0, which
    // is also the id of air, so the logged error is what marks a bad name.
    for (const char* bad : {"block", "block_", "block_x", "block_70000", "block_-1", "block_7a"}) {
        SCOPED_TRACE(bad);
        t->name = bad;
        LogCapture log;
        EXPECT_EQ(v->GetID(), 0);
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
    }
}

// Built on WorldTest rather than EditTest, whose recording templates replace entries 5, 7 and 100
// and would fail the check that no starter block has VoxelEvents.
TEST_F(WorldTest, StarterBlocksLoadAsTheTablePlansThem) {
    struct Case {
        int id;
        const char* name;
        Transparency transparency;
        ColliderType collider;
        int submesh;
    };
    const auto S = Transparency::solid, Semi = Transparency::semiTransparent, T = Transparency::transparent;
    const auto Cube = ColliderType::cube, None = ColliderType::none;
    const Case cases[] = {
        {0, "Air", Semi, None, 0},          {1, "Dirt", S, Cube, 0},       {2, "Grass", S, Cube, 0},
        {3, "Stone", S, Cube, 0},           {4, "Sand", S, Cube, 0},        {5, "Cobblestone", S, Cube, 0},
        {6, "Log", S, Cube, 0},             {7, "Hatch closed", S, Cube, 0}, {8, "Flower", Semi, None, 1},
        {9, "Leaves", Semi, Cube, 1},       {10, "Glass", T, Cube, 1},      {11, "Reed", Semi, None, 1},
        {12, "Tall grass", Semi, None, 1},  {13, "Planks", S, Cube, 0},     {14, "Brick", S, Cube, 0},
        {70, "Hatch open", T, None, 1},     {100, "Deep floor", S, Cube, 0},
    };
    LoadStarterBlocks();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Voxel* v = Engine::GetVoxelType(static_cast<BlockId>(c.id));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->VName, c.name);
        EXPECT_EQ(v->GetID(), c.id);
        EXPECT_EQ(v->VTransparency, c.transparency);
        EXPECT_EQ(v->VColliderType, c.collider);
        EXPECT_EQ(v->VSubmeshIndex, c.submesh);
        EXPECT_FALSE(v->VCustomMesh);
        // Holds in both directions: air has no texture, and each other block in the table has one.
        EXPECT_EQ(v->VTexture.empty(), c.id == 0);
        EXPECT_FALSE(v->gameObject()->GetComponent<VoxelEvents>());
    }
}

}  // namespace
}  // namespace dravik::testing
