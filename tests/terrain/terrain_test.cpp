// The terrain: heights from a raw file, the ground height under a point,
// and the tree array that rebuilds the trees and their trunks as a whole.
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/physics/heightfield_collider.h"
#include "engine/terrain/terrain.h"
#include "tests/testing/testing.h"

namespace dravik::testing {
namespace {

// A 3x3 raw heightmap rising along x: 0, half, full.
std::string Ramp() {
    std::string bytes;
    for (int z = 0; z < 3; ++z)
        for (uint16_t v : {uint16_t(0), uint16_t(32768), uint16_t(65535)}) bytes += static_cast<char>(v & 0xFF), bytes += static_cast<char>(v >> 8);
    return bytes;
}

class TerrainTest : public EngineTest {
protected:
    Terrain* Make() {
        Application::SetContentPath(temp.path());
        temp.Write("terrain/ramp.raw", Ramp());
        GameObject* go = GameObject::Create("Terrain");
        go->SetActive(false);
        auto* t = go->AddComponent<Terrain>();
        t->heightmap = "terrain/ramp.raw";
        t->heightmapResolution = 3;
        t->size = {10, 4, 10};
        t->trees = {{{0.5f, 0, 0.5f}, 1, 1, 0}};
        go->transform()->SetPosition({100, 1, 0});
        go->SetActive(true);
        return t;
    }
};

TEST_F(TerrainTest, SampleHeightInterpolatesTheGridInWorldSpace) {
    Terrain* t = Make();
    EXPECT_EQ(Terrain::activeTerrain(), t);
    struct Case {
        glm::vec3 at;
        float height;
    };
    const Case cases[] = {{{100, 0, 5}, 1}, {{105, 9, 5}, 1 + 2.0001f}, {{110, 0, 0}, 5}, {{102.5f, 0, 7}, 2}, {{-50, 0, 0}, 1}};
    for (const Case& c : cases) EXPECT_NEAR(t->SampleHeight(c.at), c.height, 1e-3f) << c.at.x;
}

TEST_F(TerrainTest, SettingTheTreeArrayRebuildsTreesAndTrunks) {
    Terrain* t = Make();
    auto* col = t->gameObject()->GetComponent<HeightfieldCollider>();
    ASSERT_TRUE(col);
    EXPECT_EQ(col->trees.size(), 1u);
    EXPECT_NEAR(col->trees[0].position.y, 2.f, 1e-3f);  // standing on the ground
    std::vector<TreeInstance> more = t->treeInstances();
    more.push_back({{0.9f, 0, 0.1f}, 2, 1, 0});
    more.push_back({{0.1f, 0, 0.9f}, 1, 1, 5});  // no such prototype: a plain box stands in
    t->SetTreeInstances(more);
    EXPECT_EQ(col->trees.size(), 3u);
    EXPECT_NEAR(col->trees[1].radius, t->trunkRadius * 2, 1e-5f);
    EXPECT_EQ(t->transform()->Find("Trees")->childCount(), 3);
    more.clear();
    t->SetTreeInstances(more);
    EXPECT_TRUE(col->trees.empty());
}

TEST(TerrainRaw, WrongSizesAreRefused) {
    std::vector<float> h;
    std::string error;
    EXPECT_TRUE(Terrain::ReadRaw16(Ramp(), 3, h, error));
    EXPECT_NEAR(h[1], 0.5f, 1e-4f);
    EXPECT_FALSE(Terrain::ReadRaw16(Ramp().substr(1), 3, h, error));
    EXPECT_NE(error.find("17 bytes"), std::string::npos) << error;
    EXPECT_FALSE(Terrain::ReadRaw16(Ramp(), 1, h, error));
}

}  // namespace
}  // namespace dravik::testing
