// The render system's frame as data: what each camera draws, in what order,
// with how much state change, and the camera's screen mapping.
#include "engine/core/game_object.h"
#include "engine/core/frame.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "tests/testing/testing.h"

#include <gmock/gmock.h>
#include <glm/geometric.hpp>

namespace dravik::testing {
namespace {

// Each test builds a small scene with the helpers, runs Frame::Step and then reads what
// RenderSystem recorded: LastFrame for the draws of each camera, Stats for the counters. A test
// that changes the scene steps again before it looks.
class RenderTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RenderSystem::Install();
        // The tests run without a backend, so what they check is recorded draws and counters,
        // never pixels.
        RenderSystem::SetBackend(nullptr);
        RenderSystem::Reset();
        // These settings are static, so fog left on by one test would cull boxes in the next.
        RenderSettings::Reset();
        // At this size the middle of the screen is pixel (400, 300), which the screen mapping test
        // relies on.
        Screen::SetResolution(800, 600);
    }

    // The camera keeps its default rotation, which looks along +z: from z = -10 a box at z = 0 is
    // 10 units ahead and one at z = -20 is behind.
    static Camera* MakeCamera(glm::vec3 at, float depth = 0, const char* tag = "MainCamera") {
        GameObject* go = GameObject::Create("Camera");
        go->tag = tag;
        go->transform()->SetPosition(at);
        auto* cam = go->AddComponent<Camera>();
        cam->depth = depth;
        return cam;
    }

    // Without a mesh the box uses the shared cube, so a test that edits vertices has to pass a
    // mesh of its own. Materials pair with submeshes by index.
    static MeshRenderer* MakeBox(const char* name, glm::vec3 at, std::vector<MaterialPtr> materials, MeshPtr mesh = nullptr) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(at);
        go->AddComponent<MeshFilter>()->mesh = mesh ? mesh : Primitives::Cube();
        auto* r = go->AddComponent<MeshRenderer>();
        r->materials = std::move(materials);
        return r;
    }

    // Gives one name per draw record, in draw order. A camera index that was not recorded throws
    // from at() instead of reading past the end.
    static std::vector<std::string> DrawnNames(size_t camera = 0) {
        std::vector<std::string> names;
        for (const DrawRecord& d : RenderSystem::LastFrame().at(camera).draws) names.push_back(d.object->name);
        return names;
    }
};

// Creation order is a1, b1, a2, so the two draws of one material come together only through
// sorting. The near glass is created first, yet at 5 units from the camera it must follow the far
// one at 15, because blending needs what lies behind to be there already.
TEST_F(RenderTest, OpaqueSortsByMaterialTransparentBackToFrontAndCullsOutsideTheView) {
    MakeCamera({0, 0, -10});
    auto a = std::make_shared<Material>(Shader::Find("Diffuse"));
    auto b = std::make_shared<Material>(Shader::Find("Diffuse"));
    auto glass = std::make_shared<Material>(Shader::Find("Transparent/Diffuse"));
    MakeBox("a1", {-2, 0, 0}, {a});
    MakeBox("b1", {0, 0, 0}, {b});
    MakeBox("a2", {2, 0, 0}, {a});
    MakeBox("nearGlass", {0, 0, -5}, {glass});
    MakeBox("farGlass", {0, 0, 5}, {glass});
    MakeBox("behind", {0, 0, -20}, {a});
    MakeBox("farAway", {0, 0, 5000}, {a});
    Frame::Step();

    const CameraRecord& frame = RenderSystem::LastFrame().at(0);
    EXPECT_THAT(DrawnNames(), ::testing::ElementsAre("a1", "a2", "b1", "farGlass", "nearGlass"));
    // "behind" is 10 units at the camera's back and "farAway" is 5010 units ahead, past the far
    // plane.
    EXPECT_EQ(frame.culled, 2);
    // Each material is bound once although five objects are drawn.
    EXPECT_EQ(RenderSystem::Stats().materialBinds, 3);
    EXPECT_EQ(RenderSystem::Stats().drawCalls, 5);
}

// Past the distance where fog hides everything nothing is drawn; a box that
// reaches back inside it still is, and without fog the far plane alone decides.
TEST_F(RenderTest, DrawsWhollyInsideTheFogAreCulled) {
    // The far plane lies well past the last box at 400, so a box missing from a frame was culled
    // by fog.
    MakeCamera({0, 0, 0})->farClipPlane = 1000;
    auto m = std::make_shared<Material>();
    MakeBox("near", {0, 0, 20}, {m});
    MakeBox("straddles", {0, 0, 50.4f}, {m});  // the unit cube reaches back to 49.9
    MakeBox("beyond", {0, 0, 60}, {m});
    MakeBox("farBeyond", {0, 0, 400}, {m});
    struct Case {
        const char* what;
        bool fog;
        FogMode mode;
        float density;
        std::vector<std::string> drawn;
    };
    // At distance 50 both nonzero densities leave about 0.002 of a surface's own colour: the first
    // gives e^-6.23, and 2.496 squared is again about 6.23. They therefore share the limit of the
    // linear case. Exponential fog with zero density hides nothing at any distance, so it must
    // cull nothing.
    const Case cases[] = {
        {"no fog", false, FogMode::Linear, 0, {"near", "straddles", "beyond", "farBeyond"}},
        {"linear, ends at 50", true, FogMode::Linear, 0, {"near", "straddles"}},
        {"exponential", true, FogMode::Exponential, 6.23f / 50, {"near", "straddles"}},
        {"exponential squared", true, FogMode::ExponentialSquared, 2.496f / 50, {"near", "straddles"}},
        {"exponential without density", true, FogMode::Exponential, 0, {"near", "straddles", "beyond", "farBeyond"}},
    };
    // The boxes stay in place and each pass writes all five fog settings, so no case depends on
    // the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderSettings::fog = c.fog;
        RenderSettings::fogMode = c.mode;
        RenderSettings::fogDensity = c.density;
        RenderSettings::fogStartDistance = 10, RenderSettings::fogEndDistance = 50;
        Frame::Step();
        EXPECT_EQ(DrawnNames(), c.drawn);
        EXPECT_EQ(RenderSystem::LastFrame().at(0).culled, static_cast<int>(4 - c.drawn.size()));
    }
}

// Bounds are kept between frames; moving the object or editing its mesh
// must still move what the culling sees.
TEST_F(RenderTest, CullingFollowsMovesAndMeshEdits) {
    MakeCamera({0, 0, -10});
    auto mesh = std::make_shared<Mesh>();
    Primitives::AddBox(*mesh, 0, {0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
    MeshRenderer* moved = MakeBox("moved", {0, 0, 0}, {std::make_shared<Material>()});
    MakeBox("edited", {0, 0, -40}, {std::make_shared<Material>()}, mesh);
    Frame::Step();
    EXPECT_THAT(DrawnNames(), ::testing::ElementsAre("moved"));

    moved->transform()->SetPosition({0, 0, -30});  // behind the camera
    // The object stands at z = -40, so its box ends up around z = 5, which is 15 units ahead of
    // the camera.
    for (glm::vec3& v : mesh->vertices) v.z += 45;  // now in front of it
    // The vertices were written directly, so the mesh has to be told; otherwise culling could go
    // on using the bounds from the first frame.
    mesh->MarkChanged();
    Frame::Step();
    EXPECT_THAT(DrawnNames(), ::testing::ElementsAre("edited"));

    // A parent's move reaches the child's bounds too.
    GameObject* holder = GameObject::Create("holder");
    // The holder is still at the origin, so parenting moves nothing. Its own move afterwards
    // carries the child from z = -30 to z = 10, back into view.
    moved->transform()->SetParent(holder->transform());
    holder->transform()->SetPosition({0, 0, 40});
    Frame::Step();
    EXPECT_THAT(DrawnNames(), ::testing::UnorderedElementsAre("edited", "moved"));
}

// Within one material the near draws come first (the depth test then spares
// hidden pixels), yet each material is still bound once.
TEST_F(RenderTest, OpaqueDrawsOfOneMaterialGoNearFirst) {
    MakeCamera({0, 0, -10});
    auto a = std::make_shared<Material>();
    auto b = std::make_shared<Material>();
    // A separate mesh for each box means the expected order cannot come from draws sharing a mesh.
    auto own = [] {
        auto mesh = std::make_shared<Mesh>();
        Primitives::AddBox(*mesh, 0, {0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
        return mesh;
    };
    // The boxes of material a are 70, 10 and 40 units from the camera in creation order, so
    // keeping that order would fail the checks.
    MakeBox("aFar", {0, 0, 60}, {a}, own());
    MakeBox("bNear", {1, 0, 0}, {b}, own());
    MakeBox("aNear", {0, 0, 0}, {a}, own());
    MakeBox("aMiddle", {0, 0, 30}, {a}, own());
    Frame::Step();
    const std::vector<std::string> drawn = DrawnNames();
    // A name that was not drawn yields drawn.size(), which compares as last. The triangle count
    // below, 12 for each of four boxes, catches a missing draw.
    const auto at = [&](const char* name) { return std::find(drawn.begin(), drawn.end(), name) - drawn.begin(); };
    EXPECT_LT(at("aNear"), at("aMiddle"));
    EXPECT_LT(at("aMiddle"), at("aFar"));
    EXPECT_EQ(RenderSystem::Stats().materialBinds, 2);
    EXPECT_EQ(RenderSystem::Stats().triangles, 4 * 12);
}

// The mesh has two submeshes but its renderer has one material, so submesh 1 has nothing to be
// drawn with. The second object is in view and has a material, which leaves its layer as the
// reason it is skipped.
TEST_F(RenderTest, SubmeshWithoutMaterialAndMaskedLayersAreNotDrawn) {
    Camera* cam = MakeCamera({0, 0, -10});
    auto mesh = std::make_shared<Mesh>();
    Primitives::AddBox(*mesh, 0, {0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
    Primitives::AddBox(*mesh, 1, {0, 2, 0}, {1, 1, 1}, {1, 1, 1, 1});
    MakeBox("twoParts", {0, 0, 0}, {std::make_shared<Material>()}, mesh);
    MeshRenderer* hidden = MakeBox("onLayer9", {1, 0, 0}, {std::make_shared<Material>()});
    hidden->gameObject()->SetLayer(9);
    // Clears bit 9 and leaves the other layers visible.
    cam->cullingMask = ~(int64_t{1} << 9);
    Frame::Step();
    const auto& draws = RenderSystem::LastFrame().at(0).draws;
    // An assertion rather than an expectation, because the next line indexes the first draw.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].submesh, 0);
}

// The camera with the higher depth is created first, so creation order would give the wrong
// sequence. Its different tag also keeps it from being picked by Camera::main.
TEST_F(RenderTest, CamerasDrawByDepthSoTheHandsCameraComesLast) {
    Camera* hands = MakeCamera({0, 0, -10}, 5, "Untagged");
    hands->clearFlags = CameraClearFlags::Depth;
    Camera* world = MakeCamera({0, 0, -10}, -1);
    MakeBox("box", {0, 0, 0}, {std::make_shared<Material>()});
    Frame::Step();
    ASSERT_EQ(RenderSystem::LastFrame().size(), 2u);
    EXPECT_EQ(RenderSystem::LastFrame()[0].camera, world);
    EXPECT_EQ(RenderSystem::LastFrame()[1].camera, hands);
    EXPECT_EQ(Camera::main(), world);
}

// The big mesh uses only indices 0 to 2, so it is the vertex count of 65536 that gets it refused.
// The stray mesh has three vertices and an index of 7.
TEST_F(RenderTest, MeshesPastSixteenBitIndicesOrWithStrayIndicesAreRefusedOnce) {
    MakeCamera({0, 0, -10});
    auto big = std::make_shared<Mesh>();
    big->name = "big";
    big->vertices.assign(65536, glm::vec3(0.f));
    big->submeshes = {{0, 1, 2}};
    big->MarkChanged();
    auto stray = std::make_shared<Mesh>();
    stray->name = "stray";
    stray->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    stray->submeshes = {{0, 1, 7}};  // written directly, past SetTriangles' check
    stray->MarkChanged();
    MakeBox("big", {0, 0, 0}, {std::make_shared<Material>()}, big);
    MakeBox("stray", {0, 0, 0}, {std::make_shared<Material>()}, stray);
    MakeBox("fine", {0, 0, 0}, {std::make_shared<Material>()});
    LogCapture log;
    // Three frames with two bad meshes must log two errors, not six: a refusal is reported once
    // and not again on each frame.
    Frame::Steps(3);
    EXPECT_THAT(DrawnNames(), ::testing::ElementsAre("fine"));
    EXPECT_EQ(log.Count(LogLevel::Error), 2) << log.Dump();
    EXPECT_TRUE(log.ContainsPart("mesh 'big' has 65536 vertices")) << log.Dump();
    EXPECT_EQ(big->vertexCount(), 65536);  // kept as it was
}

TEST_F(RenderTest, WorldToScreenAndBackFollowTheScreenAxes) {
    Camera* cam = MakeCamera({0, 0, -10});
    struct Case {
        glm::vec3 world;
        bool right, above;
    };
    const Case cases[] = {{{3, 0, 0}, true, false}, {{-3, 2, 0}, false, true}, {{1, -1, 5}, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world.x);
        const glm::vec3 s = cam->WorldToScreenPoint(c.world);
        EXPECT_EQ(s.x > 400.f, c.right);
        EXPECT_EQ(s.y > 300.f, c.above);  // pixels from the bottom left, y up
        // The third component is the depth along the view axis, not a 0 to 1 value: world z = 5
        // seen from z = -10 gives 15.
        EXPECT_NEAR(s.z, c.world.z + 10.f, 1e-3f);
        const Ray ray = cam->ScreenPointToRay(s);
        // Finds the point of the ray nearest to the world point by projecting onto its direction,
        // which works only if that direction has unit length.
        const glm::vec3 closest = ray.origin + ray.direction * glm::dot(c.world - ray.origin, ray.direction);
        EXPECT_LT(glm::length(closest - c.world), 1e-2f);
    }
    const Ray centre = cam->ScreenPointToRay({400, 300, 0});
    EXPECT_NEAR(centre.direction.z, 1.f, 1e-4f);
    // A point behind the camera is told apart by its negative depth, here about -10.
    EXPECT_LT(cam->WorldToScreenPoint({0, 0, -20}).z, 0.f);
}

// Every triangle of the shared primitives must wind clockwise on screen when
// its face looks at the camera, or back-face culling eats the front.
TEST_F(RenderTest, PrimitiveFacesTowardsTheCameraWindClockwiseOnScreen) {
    // Off both axes, the camera sees three faces of the cube instead of one.
    Camera* cam = MakeCamera({0.7f, 1.3f, -6});
    cam->transform()->LookAt({0, 0, 0});
    for (const MeshPtr& mesh : {Primitives::Cube(), Primitives::Sphere(), Primitives::Quad()}) {
        SCOPED_TRACE(mesh->name);
        int facing = 0;
        const auto& tris = mesh->submeshes[0];
        for (size_t i = 0; i < tris.size(); i += 3) {
            const glm::vec3 a = mesh->vertices[tris[i]], b = mesh->vertices[tris[i + 1]], c = mesh->vertices[tris[i + 2]];
            // The face's own plane, turned outwards by its vertex normals.
            const glm::vec3 outward = mesh->normals[tris[i]] + mesh->normals[tris[i + 1]] + mesh->normals[tris[i + 2]];
            // The sign of this cross product depends on the winding under test, so the vertex
            // normals decide which side is outward.
            glm::vec3 face = glm::cross(b - a, c - a);
            if (glm::dot(face, outward) < 0.f) face = -face;
            // Faces that look away or are seen edge-on have no winding to check.
            if (glm::dot(face, cam->transform()->position() - a) <= 1e-6f) continue;
            const glm::vec3 sa = cam->WorldToScreenPoint(a), sb = cam->WorldToScreenPoint(b), sc = cam->WorldToScreenPoint(c);
            // Twice the signed area on screen. With y up, clockwise is negative: (0,0), (0,1),
            // (1,0) gives 0 * 0 - 1 * 1 = -1.
            const float area = (sb.x - sa.x) * (sc.y - sa.y) - (sc.x - sa.x) * (sb.y - sa.y);
            // For slivers, rounding could flip the sign.
            if (std::abs(area) < 1e-3f) continue;
            EXPECT_LT(area, 0.f) << "triangle " << i / 3;
            ++facing;
        }
        // Without this, a mesh whose triangles were all skipped would pass.
        EXPECT_GT(facing, 0);
    }
}

// Two points make four vertices, a pair at each point. The line runs along x and the camera looks
// along z, so the width of 0.2 must spread as 0.1 to either side in y.
TEST_F(RenderTest, LineRibbonSpansItsPointsAndTurnsToTheViewer) {
    MakeCamera({0, 0, -10});
    GameObject* go = GameObject::Create("Tracer");
    auto* line = go->AddComponent<LineRenderer>();
    line->SetPositionCount(2);
    line->SetPosition(0, {-1, 0, 0});
    line->SetPosition(1, {1, 0, 0});
    line->SetPosition(5, {9, 9, 9});  // out of range: ignored
    line->SetWidth(0.2f, 0.2f);
    line->materials = {std::make_shared<Material>(Shader::Find("Unlit/Color"))};
    Frame::Step();
    ASSERT_EQ(RenderSystem::LastFrame().at(0).draws.size(), 1u);
    const Mesh& ribbon = line->ribbon;
    ASSERT_EQ(ribbon.vertexCount(), 4);
    for (const glm::vec3& v : ribbon.vertices) {
        EXPECT_NEAR(std::abs(v.y), 0.1f, 1e-4f);  // across the view, not along z
        EXPECT_NEAR(v.z, 0.f, 1e-4f);
    }
}

}  // namespace
}  // namespace dravik::testing
