// Random numbers, noise, text formatting, files and meshes.
#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/format.h"
#include "engine/core/math.h"
#include "engine/core/mesh.h"
#include "engine/core/noise.h"
#include "engine/core/random.h"
#include "engine/core/rate_limited_log.h"
#include "engine/core/frame.h"
#include "engine/core/stopwatch.h"
#include "tests/testing/testing.h"

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace dravik::testing {
namespace {

// Calls the engine's helpers directly and compares their results with worked values, mostly
// without a scene or a frame. Random draws are seeded before use, so a failure comes back the same
// on the next run; the exact-normals test builds its mesh from such draws. The stopwatch and mesh
// asset tests use the engine fixture, because they step a frame or set the content path. Much of
// what is called is static and outlives a single call: generator state, test clock, frame hooks
// and registered meshes.
TEST(RandomTest, RangesAndRepeatability) {
    Random::InitState(42);
    std::set<int> seen;
    for (int i = 0; i < 10000; ++i) {
        const int v = Random::Range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);  // upper bound excluded
        seen.insert(v);
        const float f = Random::Range(1.5f, 2.5f);
        ASSERT_GE(f, 1.5f);
        ASSERT_LE(f, 2.5f);
    }
    // With the bounds checked in the loop, seven distinct values means each integer from -3 to 3
    // came up, both ends included.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(Random::Range(0, 0), 0);
    // An empty or reversed range gives back its first argument. Range(0, count) with a count of 0
    // therefore returns 0, which is no valid index, so callers must check for an empty list
    // themselves.
    EXPECT_EQ(Random::Range(5, 2), 5);

    Random::InitState(7);
    const uint32_t a = Random::NextUInt();
    const float b = Random::value();
    Random::InitState(7);
    EXPECT_EQ(Random::NextUInt(), a);
    EXPECT_EQ(Random::value(), b);
}

TEST(NoiseTest, SmoothBoundedAndFixed) {
    // Each starts at the opposite end of the expected range, so the first sample replaces both.
    float lo = 1, hi = 0;
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 200; ++j) {
            // x runs from -17 to about 17.4, crossing zero, and the fractional steps keep most
            // samples off the whole-number grid, where the noise is flat at 0.5.
            const float x = i * 0.173f - 17.f, y = j * 0.219f + 3.f;
            const float v = Noise::Perlin(x, y);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            // Continuous: a tiny step moves the value a tiny amount.
            ASSERT_LT(std::abs(Noise::Perlin(x + 1e-3f, y) - v), 0.01f);
        }
    EXPECT_GE(lo, 0.f);
    EXPECT_LE(hi, 1.f);
    EXPECT_LT(lo, 0.2f);  // it actually spreads out
    EXPECT_GT(hi, 0.8f);
    EXPECT_FLOAT_EQ(Noise::Perlin(3.f, 7.f), 0.5f);
    EXPECT_FLOAT_EQ(Noise::Perlin(0.25f, 0.75f), Noise::Perlin(256.25f, -255.25f));  // period 256
    // 1e30 is far beyond what an integer cell index can hold, yet the result must still be a
    // finite number.
    EXPECT_TRUE(std::isfinite(Noise::Perlin(1e30f, -1e30f)));
    EXPECT_FLOAT_EQ(Noise::Perlin(NAN, 1.f), 0.5f);
}

TEST(FormatTest, PlaceholdersAndPrecision) {
    EXPECT_EQ(Format("a {} b {} c", 1, "two"), "a 1 b two c");
    EXPECT_EQ(Format("{:.2f} ms", 1.23456), "1.23 ms");
    EXPECT_EQ(Format("{{literal}} {}", true), "{literal} true");
    EXPECT_EQ(Format("missing {} {}", 1), "missing 1 {}");  // a missing argument shows
    EXPECT_EQ(Format("extra", 1, 2), "extra");
}

TEST(RateLimitedLogTest, OneWarningPerKeyPerIntervalAndTheNextSaysWhatWasHeldBack) {
    RateLimitedLog lines(300);
    LogCapture log;
    // The first line for a key is written at once. The next two are held back but counted, which
    // gives the "2 more" on the line after the wait; the other key adds nothing to that count.
    EXPECT_TRUE(lines.Warning("1\nteam", "Damage: refused a"));
    EXPECT_FALSE(lines.Warning("1\nteam", "Damage: refused b"));
    EXPECT_FALSE(lines.Warning("1\nteam", "Damage: refused c"));
    EXPECT_TRUE(lines.Warning("2\nteam", "Damage: refused d"));  // another key, its own interval
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_TRUE(lines.Warning("1\nteam", "Damage: refused e"));
    // An assert rather than an expect, since the lines below index the first three entries.
    ASSERT_EQ(log.Lines().size(), 3u) << log.Dump();
    EXPECT_EQ(log.Lines()[0].text, "Damage: refused a");
    EXPECT_EQ(log.Lines()[1].text, "Damage: refused d");
    EXPECT_EQ(log.Lines()[2].text, "Damage: refused e (2 more like it held back)");
    EXPECT_EQ(log.Lines()[2].level, LogLevel::Warning);
}

TEST(MathTest, NormalizingZeroGivesZero) {
    EXPECT_EQ(SafeNormalize(glm::vec3(0.f)), glm::vec3(0.f));
    // A NaN length must also end in the zero vector, or it would spread into whatever is computed
    // from the direction.
    EXPECT_EQ(SafeNormalize(glm::vec3(NAN, 0, 0)), glm::vec3(0.f));
    EXPECT_FLOAT_EQ(glm::length(SafeNormalize(glm::vec3(3, 4, 0))), 1.f);
}

TEST(FileTest, AtomicWritesAndFreeNames) {
    TempDir dir;
    const std::string path = dir / "a/b/seed";
    ASSERT_TRUE(File::CreateDirectories(dir / "a/b"));
    // The explicit length keeps all six bytes; without it the string would end at the NUL, as
    // "12". The space after \0 matters too: "\034" would be read as one octal character.
    ASSERT_TRUE(File::WriteAtomic(path, std::string("12\0 34", 6)));
    EXPECT_EQ(File::ReadAll(path).value(), std::string("12\0 34", 6));  // bytes, NUL included
    ASSERT_TRUE(File::WriteAtomic(path, "99"));
    EXPECT_EQ(File::ReadAll(path).value(), "99");
    EXPECT_EQ(File::List(dir / "a/b"), std::vector<std::string>{"seed"});  // no temp file left
    EXPECT_EQ(File::FreeName(path, ".damaged-"), path + ".damaged-1");
    std::string error;
    EXPECT_FALSE(File::ReadAll(dir / "none", &error));
    EXPECT_NE(error.find("none"), std::string::npos);
    // The write does not create the parent folder, which is why the directories are made first
    // above.
    EXPECT_FALSE(File::WriteAtomic(dir / "missing/x", "1", &error));
}

TEST(ApplicationTest, OnlyWebAddressesOpen) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {{"https://example.org/page?a=1", true}, {"http://example.org", true},
                          {"file:///etc/passwd", false},          {"javascript:alert(1)", false},
                          {"https://a b", false},                 {"--help", false},
                          {"", false}};
    for (const auto& c : cases) EXPECT_EQ(Application::IsOpenableUrl(c.url), c.ok) << c.url;
}

TEST(MeshTest, BadTrianglesAreRefusedAndKeepTheOldOnes) {
    Mesh m;
    m.vertices = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    EXPECT_EQ(m.SetTriangles({0, 1, 3, 1, 2, 3}, 0), "");
    // SetTriangles returns an empty string on success and a message otherwise. Two indices make no
    // whole triangle, and in the next call index 4 is past the four vertices.
    EXPECT_NE(m.SetTriangles({0, 1}, 0), "");
    EXPECT_NE(m.SetTriangles({0, 1, 4}, 0), "");
    EXPECT_EQ(m.GetTriangles(0).size(), 6u);
    m.RecalculateNormals();
    // Clockwise as seen from -z: the face looks toward -z.
    EXPECT_NEAR(m.normals[0].z, -1.f, 1e-6f);
    EXPECT_EQ(m.bounds().center, glm::vec3(0.5f, 0.5f, 0));
}

// Each vertex's normal is the normalised sum of the face normals of the
// triangles that use it, added in triangle order, exactly as a plain loop
// over the triangles would give it: shared corners, a degenerate and a
// reversed triangle, a stray index, a dangling index pair, several lists,
// awkward magnitudes, and unused vertices, both among the first multiple of
// four vertices and after it.
TEST(MeshTest, NormalsEqualThePlainPerTriangleSumBitForBit) {
    Mesh m;
    Random::InitState(77);
    constexpr int kShared = 400;  // enough sums that any other order of adds shows in some last bit
    for (int i = 0; i < kShared; ++i)
        m.vertices.push_back({Random::Range(-3.f, 3.f) * 1e3f, Random::Range(-1.f, 1.f), Random::Range(-3.f, 3.f) * 1e-3f});
    // These are indices 400 to 403, then 404 and 405 follow. As 404 is a multiple of four, the
    // last two lie beyond the final whole group of four.
    for (int i = 0; i < 4; ++i) m.vertices.push_back({5, 5, static_cast<float>(i)});  // in no triangle
    m.vertices.push_back({-7, 2, 3});                                                  // in one
    m.vertices.push_back({5, 5, 5});                                                   // in none
    m.submeshes.resize(3);
    // The 2400 indices alternate between two lists, 1200 each. That is 400 whole triangles per
    // list, so the indices appended below start on a triangle boundary.
    for (int i = 0; i < 6 * kShared; ++i)
        m.submeshes[static_cast<size_t>(i % 2)].push_back(static_cast<uint32_t>(Random::Range(0, kShared)));
    m.submeshes[0].insert(m.submeshes[0].end(), {3, 3, 7, 9, 8, 9});  // degenerate; reversed
    // Written straight into the list, because SetTriangles refuses such input. 999 is past the 406
    // vertices, so that whole triangle is skipped and vertices 1 and 2 gain nothing from it.
    m.submeshes[1].insert(m.submeshes[1].end(), {1, 2, 999, 4, 5});    // a stray index; two left over
    m.submeshes[2] = {0, 1, 2, 2, 1, 0, kShared + 4, 10, 20};           // opposite faces cancel

    std::vector<glm::vec3> sums(m.vertices.size(), glm::vec3(0.f));
    for (const auto& sub : m.submeshes)
        for (size_t i = 0; i + 2 < sub.size(); i += 3) {
            const uint32_t a = sub[i], b = sub[i + 1], c = sub[i + 2];
            if (a >= m.vertices.size() || b >= m.vertices.size() || c >= m.vertices.size()) continue;
            // Left unnormalised: the cross product's length is twice the triangle's area, so
            // larger faces weigh more in the sum.
            const glm::vec3 n = glm::cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
            sums[a] += n;
            sums[b] += n;
            sums[c] += n;
        }
    m.RecalculateNormals();
    ASSERT_EQ(m.normals.size(), m.vertices.size());
    for (size_t i = 0; i < sums.size(); ++i) {
        const float len = glm::length(sums[i]);
        // A sum too short to give a direction falls back to straight up, which also covers
        // vertices in no triangle.
        const glm::vec3 want = len > 1e-12f ? sums[i] / len : glm::vec3(0, 1, 0);
        EXPECT_EQ(m.normals[i], want) << "vertex " << i;
    }
    EXPECT_EQ(m.normals[kShared + 1], glm::vec3(0, 1, 0));
    EXPECT_EQ(m.normals.back(), glm::vec3(0, 1, 0));
    EXPECT_NE(m.normals[kShared + 4], glm::vec3(0, 1, 0));
}

}  // namespace
}  // namespace dravik::testing

namespace dravik::testing {
namespace {

using StopwatchTest = EngineTest;

TEST_F(StopwatchTest, ABudgetCountsFromTheStartOfTheFrameLeavingOutItsDrawing) {
    Clock::UseTestClock(100);
    Frame::AddHook(FramePhase::Input, [] { Clock::AdvanceTestClock(0.004); });  // slow input costs budget too
    Frame::AddHook(FramePhase::Render, [] { Clock::AdvanceTestClock(0.010); });  // a slow draw does not
    Frame::Step();
    // By now 16 ms have passed since the frame began: 4 of input, 10 of drawing and 2 after the
    // step. Without the drawing that leaves 6, while the watch created after the step sees just
    // the last 2.
    Stopwatch sinceFrame;
    sinceFrame.RestartAtFrameStart();
    Stopwatch sinceNow;
    Clock::AdvanceTestClock(0.002);
    EXPECT_NEAR(sinceFrame.ElapsedMilliseconds(), 6.0, 1e-9);
    EXPECT_NEAR(sinceNow.ElapsedMilliseconds(), 2.0, 1e-9);
}

}  // namespace
}  // namespace dravik::testing

#include "engine/core/mesh_assets.h"

namespace dravik::testing {
namespace {

using MeshAssetsTest = EngineTest;

TEST_F(MeshAssetsTest, RegisteredAndFileMeshesByName) {
    auto made = std::make_shared<Mesh>();
    MeshAssets::Register("made_in_code", made);
    EXPECT_EQ(MeshAssets::Find("made_in_code"), made);

    TempDir content;
    content.Write("meshes/tri.json", R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]], "uv": [[0,0],[0,1],[1,0]], "triangles": [0,1,2]})");
    content.Write("meshes/bad.json", R"({"vertices": [[0,0,0]], "triangles": [0,1,2]})");
    Application::SetContentPath(content.path());
    const MeshPtr tri = MeshAssets::Find("tri");
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->vertexCount(), 3);
    EXPECT_EQ(tri->GetTriangles(0).size(), 3u);
    // The same pointer, not merely an equal mesh, so users of one name share one object.
    EXPECT_EQ(MeshAssets::Find("tri"), tri);  // loaded once

    std::string error;
    EXPECT_EQ(MeshAssets::Find("bad", &error), nullptr);
    EXPECT_NE(error.find("past 1 vertices"), std::string::npos) << error;
    EXPECT_EQ(MeshAssets::Find("../scenes/x", &error), nullptr);
    EXPECT_EQ(MeshAssets::Find("nope", &error), nullptr);
    // An exact match, although the string held earlier messages: each failure replaces the text
    // rather than adding to it.
    EXPECT_EQ(error, "no mesh 'nope'");
    MeshAssets::Clear();
}

}  // namespace
}  // namespace dravik::testing
