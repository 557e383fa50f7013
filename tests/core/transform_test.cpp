// Transform poses in the left-handed world, Euler order z, x, y.
#include "engine/core/game_object.h"
#include "tests/testing/testing.h"

#include <glm/gtc/epsilon.hpp>
#include <glm/gtx/string_cast.hpp>

namespace dravik::testing {
namespace {

void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
    EXPECT_TRUE(glm::all(glm::epsilonEqual(a, b, 1e-4f))) << glm::to_string(a) << " vs " << glm::to_string(b);
}

using TransformTest = EngineTest;

TEST_F(TransformTest, EulerAnglesTurnTheAxesAsTheWorldExpects) {
    struct Case {
        glm::vec3 euler;
        glm::vec3 forward, up;
    };
    const Case cases[] = {
        {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},    // yaw right: forward becomes +x
        {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}},   // pitch down
        {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},   // roll left
        {{90, 90, 0}, {0, -1, 0}, {1, 0, 0}},  // pitch first, then yaw
        {{0, 90, 90}, {1, 0, 0}, {0, 0, 1}},   // roll first, then yaw
    };
    GameObject* go = GameObject::Create("axis");
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        go->transform()->SetEulerAngles(c.euler);
        ExpectNear(go->transform()->forward(), c.forward);
        ExpectNear(go->transform()->up(), c.up);
        // Round trip through the angles gives the same rotation.
        const glm::quat back = EulerToQuat(go->transform()->eulerAngles());
        EXPECT_NEAR(std::abs(glm::dot(back, go->transform()->rotation())), 1.f, 1e-5f);
    }
}

TEST_F(TransformTest, ParentingKeepsOrResetsTheWorldPose) {
    GameObject* parent = GameObject::Create("parent");
    parent->transform()->SetPosition({10, 0, 0});
    parent->transform()->SetEulerAngles({0, 90, 0});
    parent->transform()->SetLocalScale({2, 2, 2});
    GameObject* child = GameObject::Create("child");
    child->transform()->SetPosition({10, 0, 4});

    child->transform()->SetParent(parent->transform(), true);
    ExpectNear(child->transform()->position(), {10, 0, 4});
    ExpectNear(child->transform()->localPosition(), {-2, 0, 0});  // 4 m ahead of a parent facing +x, halved
    ExpectNear(child->transform()->lossyScale(), {1, 1, 1});

    ExpectNear(parent->transform()->TransformPoint({0, 0, 1}), {12, 0, 0});
    ExpectNear(parent->transform()->InverseTransformPoint({12, 0, 0}), {0, 0, 1});

    parent->transform()->SetPosition({0, 5, 0});  // children follow
    ExpectNear(child->transform()->position(), {0, 5, 4});

    GameObject* other = GameObject::Create("other");
    child->transform()->SetParent(other->transform(), false);  // keeps the local pose
    ExpectNear(child->transform()->position(), {-2, 0, 0});
    EXPECT_EQ(parent->transform()->childCount(), 0);

    // A parent cannot go under its own child.
    LogCapture log;
    other->transform()->SetParent(child->transform());
    EXPECT_EQ(other->transform()->parent(), nullptr);
}

TEST_F(TransformTest, MovingAParentRaisesThePoseVersionOfItsChildren) {
    GameObject* parent = GameObject::Create("p");
    GameObject* child = GameObject::Create("c");
    child->transform()->SetParent(parent->transform());
    const uint64_t before = child->transform()->poseVersion();
    parent->transform()->SetLocalPosition({1, 0, 0});
    EXPECT_GT(child->transform()->poseVersion(), before);
}

}  // namespace
}  // namespace dravik::testing
