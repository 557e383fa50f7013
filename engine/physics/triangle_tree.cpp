#include "engine/physics/triangle_tree.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>

#include <algorithm>
#include <cmath>

namespace dravik {

namespace {

// Deep enough for any tree Bullet builds over a chunk; a deeper one falls
// back to Bullet's walk rather than lose a branch.
constexpr int kStackDepth = 64;

// The segment in the mesh's own frame, and again in the tree's quantized
// units, where a node's box is its stored integers: no unpacking per node.
struct Segment {
    btVector3 from, delta;
    float quantizedFrom[3], quantizedInverse[3];
};

// Where the segment enters the node's box, as a fraction, or a value above
// 1 when it misses it.
float Enter(const Segment& s, const btQuantizedBvhNode& n) {
    float enter = 0.f, leave = 1.f;
    for (int i = 0; i < 3; ++i) {
        const float a = (static_cast<float>(n.m_quantizedAabbMin[i]) - s.quantizedFrom[i]) * s.quantizedInverse[i];
        const float b = (static_cast<float>(n.m_quantizedAabbMax[i]) - s.quantizedFrom[i]) * s.quantizedInverse[i];
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    return enter <= leave ? enter : 2.f;
}

// A hit only from the front, the side (B - A) x (C - A) points to: the
// segment must start in front of the plane and end behind it.
bool FrontHit(const Segment& s, const btVector3& v0, const btVector3& v1, const btVector3& v2, float best,
              float& fraction, btVector3& normal) {
    const btVector3 n = (v1 - v0).cross(v2 - v0);
    const float da = (s.from - v0).dot(n);
    const float db = da + s.delta.dot(n);
    if (!(da > 0.f && db < 0.f)) return false;
    const float t = da / (da - db);
    if (!(t < best)) return false;
    const btVector3 p = s.from + s.delta * t;
    // A sliver of tolerance, relative to the triangle's size, so a ray down
    // the shared edge of two faces hits one of them.
    const float tolerance = -1e-4f * n.length2();
    if ((v1 - v0).cross(p - v0).dot(n) < tolerance) return false;
    if ((v2 - v1).cross(p - v1).dot(n) < tolerance) return false;
    if ((v0 - v2).cross(p - v2).dot(n) < tolerance) return false;
    fraction = t;
    normal = n;
    return true;
}

// The collider's triangles with their quantized tree and its shape's scale,
// if it has them.
const TriangleData* TreeOf(const ColliderSlot& s, btVector3& scale) {
    const TriangleData* d = s.triangles.get();
    if (!d || !d->nodes || !s.object || !s.shape || s.shape->getShapeType() != SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE)
        return nullptr;
    scale = static_cast<const btScaledBvhTriangleMeshShape&>(*s.shape).getLocalScaling();
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(scale[i]) > 1e-12f)) return nullptr;
    return d;
}

}  // namespace

TreeRay RaycastTriangleTree(const ColliderSlot& s, const btVector3& from, const btVector3& to, float maxFraction,
                            TreeRayHit& hit) {
    btVector3 scale;
    const TriangleData* d = TreeOf(s, scale);
    if (!d) return TreeRay::Unsupported;
    // The tree and the triangles are in the mesh's own, unscaled frame.
    const btTransform& world = s.object->getWorldTransform();
    Segment seg;
    seg.from = world.invXform(from) / scale;
    seg.delta = world.invXform(to) / scale - seg.from;
    // The tree stores (p - origin) * quantization as integers.
    for (int i = 0; i < 3; ++i) {
        seg.quantizedFrom[i] = (seg.from[i] - d->treeOrigin[i]) / d->treeUnit[i];
        const float step = seg.delta[i] / d->treeUnit[i];
        seg.quantizedInverse[i] = step == 0.f ? BT_LARGE_FLOAT : 1.f / step;
    }

    const btQuantizedBvhNode* nodes = d->nodes;
    const glm::vec3* corners = d->positions.data();
    struct Pending {
        int node;
        float enter;
    };
    Pending stack[kStackDepth];
    int depth = 0;
    float best = maxFraction;
    bool found = false;
    btVector3 normal(0, 0, 0);
    const auto box = [&](int i) { return Enter(seg, nodes[i]); };
    if (const float e = box(0); e < best) stack[depth++] = {0, e};
    while (depth > 0) {
        const Pending p = stack[--depth];
        if (!(p.enter < best)) continue;
        const btQuantizedBvhNode& node = nodes[p.node];
        if (node.isLeafNode()) {
            const glm::vec3* t = corners + 3 * node.getTriangleIndex();
            const auto vertex = [&](int k) { return btVector3(t[k].x, t[k].y, t[k].z); };
            float fraction = 0.f;
            btVector3 n;
            if (FrontHit(seg, vertex(0), vertex(1), vertex(2), best, fraction, n)) {
                best = fraction;
                normal = n;
                found = true;
            }
            continue;
        }
        if (depth + 2 > kStackDepth) return TreeRay::Unsupported;
        const int left = p.node + 1;
        const int right = left + (nodes[left].isLeafNode() ? 1 : nodes[left].getEscapeIndex());
        Pending near{left, box(left)}, far{right, box(right)};
        if (far.enter < near.enter) std::swap(near, far);
        // The nearer box goes on top, so it is searched first.
        if (far.enter < best) stack[depth++] = far;
        if (near.enter < best) stack[depth++] = near;
    }
    if (!found) return TreeRay::Miss;
    hit.fraction = best;
    // Normals take the inverse scale, so a stretched mesh still reports the
    // face's true direction.
    hit.normal = world.getBasis() * (normal / scale);
    return TreeRay::Hit;
}

bool ForEachTriangleNear(const ColliderSlot& s, const btVector3& localLo, const btVector3& localHi,
                         TriangleVisitor& visitor) {
    btVector3 scale;
    const TriangleData* d = TreeOf(s, scale);
    if (!d) return false;
    // Into the tree's unscaled frame; a negative scale swaps the box's ends.
    btVector3 lo = localLo / scale, hi = localHi / scale;
    for (int i = 0; i < 3; ++i)
        if (lo[i] > hi[i]) std::swap(lo[i], hi[i]);
    unsigned short qlo[3], qhi[3];
    d->tree->quantizeWithClamp(qlo, lo, 0);
    d->tree->quantizeWithClamp(qhi, hi, 1);
    const btQuantizedBvhNode* nodes = d->nodes;
    const auto meets = [&](const btQuantizedBvhNode& n) {
        for (int i = 0; i < 3; ++i)
            if (qlo[i] > n.m_quantizedAabbMax[i] || qhi[i] < n.m_quantizedAabbMin[i]) return false;
        return true;
    };
    const btTransform& world = s.object->getWorldTransform();
    const glm::vec3* corners = d->positions.data();
    int stack[kStackDepth];
    int depth = 0;
    if (meets(nodes[0])) stack[depth++] = 0;
    while (depth > 0) {
        const int i = stack[--depth];
        const btQuantizedBvhNode& node = nodes[i];
        if (node.isLeafNode()) {
            const int triangle = node.getTriangleIndex();
            const glm::vec3* t = corners + 3 * triangle;
            btVector3 local[3], inWorld[3];
            for (int k = 0; k < 3; ++k) {
                local[k] = btVector3(t[k].x, t[k].y, t[k].z) * scale;
                inWorld[k] = world * local[k];
            }
            visitor.Visit(inWorld, local, triangle);
            continue;
        }
        // Too deep for the stack: the caller walks the shape instead (a
        // triangle met twice only offers the same hit again).
        if (depth + 2 > kStackDepth) return false;
        const int left = i + 1;
        const int right = left + (nodes[left].isLeafNode() ? 1 : nodes[left].getEscapeIndex());
        // Right pushed first, so the left branch is walked first, as Bullet walks it.
        if (meets(nodes[right])) stack[depth++] = right;
        if (meets(nodes[left])) stack[depth++] = left;
    }
    return true;
}

}  // namespace dravik
