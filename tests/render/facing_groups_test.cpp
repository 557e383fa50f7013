// The draw layout that lets an opaque draw leave out faces turned away from
// the eye: nothing the eye could see may be left out, and the laid-out
// triangles must be the mesh's own.
#include "engine/render/facing_groups.h"
#include "engine/render/primitives.h"
#include "tests/testing/testing.h"

#include <glm/geometric.hpp>

#include <random>
#include <set>
#include <span>

namespace dravik::testing {
namespace {

// Boxes scattered like a chunk's blocks, plus a sphere whose faces face every way.
Mesh BlocksAndABall() {
    Mesh mesh;
    for (int i = 0; i < 6; ++i) Primitives::AddBox(mesh, 0, {i * 1.5f, (i % 3) * 1.f, (i % 2) * 2.f}, {1, 1, 1}, {1, 1, 1, 1});
    Primitives::AddBox(mesh, 1, {0, 4, 0}, {2, 0.5f, 2}, {1, 1, 1, 1});
    const MeshPtr ball = Primitives::Sphere();
    const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), ball->vertices.begin(), ball->vertices.end());
    mesh.normals.insert(mesh.normals.end(), ball->normals.begin(), ball->normals.end());
    for (uint32_t i : ball->submeshes[0]) mesh.submeshes[1].push_back(base + i);
    return mesh;
}

// The triangles (as corner positions) that a set of runs draws.
std::multiset<std::array<float, 9>> Drawn(const Mesh& mesh, const DrawLayout& layout, std::span<const IndexRun> runs) {
    std::multiset<std::array<float, 9>> out;
    for (const IndexRun& r : runs)
        for (uint32_t i = r.first; i < r.first + r.count; i += 3) {
            std::array<float, 9> t{};
            for (int c = 0; c < 3; ++c) {
                const uint16_t v = layout.indices[i + c];
                EXPECT_GE(v, r.lowVertex);
                EXPECT_LE(v, r.highVertex);
                const glm::vec3 p = mesh.vertices[layout.vertices[v]];
                t[c * 3] = p.x, t[c * 3 + 1] = p.y, t[c * 3 + 2] = p.z;
            }
            out.insert(t);
        }
    return out;
}

TEST(FacingGroups, EveryFaceTheEyeSeesIsDrawnAndFewOthers) {
    const Mesh mesh = BlocksAndABall();
    const DrawLayout layout = DrawLayout::Build(mesh);
    ASSERT_EQ(layout.submeshes.size(), 2u);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> around(-12.f, 12.f);
    size_t drawn = 0, total = 0;
    for (int trial = 0; trial < (Sanitized() ? 20 : 200); ++trial) {
        const glm::vec3 eye{around(random), around(random), around(random)};
        SCOPED_TRACE(trial);
        for (int s = 0; s < 2; ++s) {
            std::array<IndexRun, 4> runs;
            const int n = layout.submeshes[static_cast<size_t>(s)].VisibleRuns(eye, runs);
            const auto shown = Drawn(mesh, layout, std::span(runs.data(), static_cast<size_t>(n)));
            const auto& tris = mesh.submeshes[static_cast<size_t>(s)];
            for (size_t i = 0; i < tris.size(); i += 3) {
                const glm::vec3 a = mesh.vertices[tris[i]], b = mesh.vertices[tris[i + 1]], c = mesh.vertices[tris[i + 2]];
                const glm::vec3 outward = mesh.normals[tris[i]] + mesh.normals[tris[i + 1]] + mesh.normals[tris[i + 2]];
                if (glm::dot(outward, eye - a) <= 1e-3f) continue;  // turned away: may be left out
                EXPECT_EQ(shown.count({a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}), 1u) << "a face in view was left out";
            }
            if (s == 0) drawn += shown.size(), total += tris.size() / 3;  // the blocks alone
        }
    }
    EXPECT_LT(drawn, total * 6 / 10);  // about half the faces of a box look away from any eye outside it
}

TEST(FacingGroups, ACubeSeenFromOneSideDrawsThatSideOnly) {
    Mesh cube;
    Primitives::AddBox(cube, 0, {0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
    const DrawLayout layout = DrawLayout::Build(cube);
    struct Case {
        glm::vec3 eye;
        uint32_t indices;
    };
    const Case cases[] = {{{0, 0, -10}, 6}, {{10, 10, -10}, 18}, {{0, 0, 0}, 0}, {{0.5f, 0, -3}, 12}};  // edge-on keeps +x
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eye.x + c.eye.y * 10 + c.eye.z * 100);
        std::array<IndexRun, 4> runs;
        const int n = layout.submeshes[0].VisibleRuns(c.eye, runs);
        uint32_t count = 0;
        for (int i = 0; i < n; ++i) count += runs[static_cast<size_t>(i)].count;
        EXPECT_EQ(count, c.indices);
    }
    EXPECT_EQ(layout.submeshes[0].All().count, 36u);
}

// Two submeshes over one big vertex list would need a copy of each vertex
// per group; past 16-bit indices the mesh keeps its own layout instead.
TEST(FacingGroups, CopiesPastSixteenBitsFallBackToTheMeshsOwnLayout) {
    Mesh mesh;
    for (int i = 0; i < 40000; ++i) {
        mesh.vertices.push_back({static_cast<float>(i), 0, 0});
        mesh.normals.push_back({0, 1, 0});
    }
    mesh.submeshes.resize(2);
    for (auto& sub : mesh.submeshes)
        for (uint32_t i = 0; i + 2 < 40000; i += 3) sub.insert(sub.end(), {i, i + 1, i + 2});
    const DrawLayout layout = DrawLayout::Build(mesh);
    EXPECT_EQ(layout.vertices.size(), 40000u);
    ASSERT_EQ(layout.submeshes.size(), 2u);
    const IndexRun all = layout.submeshes[1].All();
    EXPECT_EQ(all.count, mesh.submeshes[1].size());
    EXPECT_EQ(all.highVertex, 39999u);
    std::array<IndexRun, 4> runs;
    EXPECT_EQ(layout.submeshes[1].VisibleRuns({0, -5, 0}, runs), 1);  // nothing is left out
    EXPECT_EQ(runs[0].count, all.count);
}

}  // namespace
}  // namespace dravik::testing
