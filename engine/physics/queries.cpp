// Ray, sweep and overlap queries. Every query first pushes what scripts
// moved, so it sees the same world the next step will.
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/physics/box_ray.h"
#include "engine/physics/physics.h"
#include "engine/physics/triangle_tree.h"
#include "engine/physics/world.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

namespace dravik {

namespace {

// Longer rays are cut here; Bullet's numbers stay sane and the cursor ray
// of 9999.9 m still fits.
constexpr float kLongestRay = 100000.f;

// Gate shared by the ray and sweep queries. A zero direction would make the later normalize divide
// by zero. An infinite maxDistance passes, because the callers cut it to kLongestRay; only NaN is
// refused.
bool ValidRay(const RayQuery& q) {
    return IsFinite(q.origin) && IsFinite(q.direction) && glm::length(q.direction) > 1e-12f && q.maxDistance > 0.f &&
           !std::isnan(q.maxDistance) && q.layers.value != 0;
}

// The one filter for rays, sweeps and overlaps. An object with CF_NO_CONTACT_RESPONSE counts as a
// trigger and passes only when the caller asked for triggers.
bool Wanted(const btCollisionObject* o, LayerMask mask, bool triggers) {
    if (!mask.Contains(PhysicsWorld::LayerOf(o))) return false;
    if (!triggers && (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
    return true;
}

// World pose of one collider's shape. A shape inside a body's compound is stored relative to the
// body, so its pose is the body's times the child's.
btTransform ShapeTransform(const ColliderSlot& s) {
    if (s.inCompound && s.childIndex >= 0)
        return s.body->body->getWorldTransform() * s.body->compound->getChildTransform(s.childIndex);
    return s.object ? s.object->getWorldTransform() : btTransform::getIdentity();
}

// Whether a point lies inside a convex collider (rays from inside skip it).
bool Contains(const ColliderSlot& s, const glm::vec3& p) {
    if (!s.shape) return false;
    // In the shape's own frame each test below is a plain comparison around the origin, whatever
    // the collider's rotation.
    const btVector3 local = ShapeTransform(s).invXform(ToBt(p));
    switch (s.shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 half = static_cast<const btBoxShape&>(*s.shape).getHalfExtentsWithMargin();
            return std::abs(local.x()) <= half.x() && std::abs(local.y()) <= half.y() && std::abs(local.z()) <= half.z();
        }
        case SPHERE_SHAPE_PROXYTYPE:
            return local.length() <= static_cast<const btSphereShape&>(*s.shape).getRadius();
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& c = static_cast<const btCapsuleShape&>(*s.shape);
            btVector3 onAxis(0, 0, 0);
            const int axis = c.getUpAxis();
            // Nearest point on the capsule's core segment. With half height 1 and radius 0.5, a
            // point 1.3 up the axis clamps to 1 and is 0.3 away, so inside; at 1.6 it is 0.6 away,
            // so outside.
            onAxis[axis] = std::clamp(local[axis], -c.getHalfHeight(), c.getHalfHeight());
            return (local - onAxis).length() <= c.getRadius();
        }
        // Meshes and other shapes have no inside here; for a mesh, MakeHit decides by the side of
        // the face alone.
        default:
            return false;
    }
}

// Bullet names a compound's child by setting m_shapePart to -1 and putting the child index in
// m_triangleIndex. Anything else, a mesh triangle or null info, gives -1, meaning the object as a
// whole.
int ChildOf(const btCollisionWorld::LocalShapeInfo* info) {
    return info && info->m_shapePart == -1 ? info->m_triangleIndex : -1;
}

// Turns one Bullet ray result into our hit, or rejects it: back faces of
// meshes, convex colliders the ray starts in.
bool MakeHit(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info, btVector3 normal,
             float fraction, const RayQuery& q, const glm::vec3& dir, float length, RaycastHit& out) {
    ColliderSlot* s = PhysicsWorld::SlotOf(o, ChildOf(info));
    if (!s) return false;
    glm::vec3 n = SafeNormalize(ToGlm(normal));
    // This test needs the triangle's own normal, which Bullet keeps only because RayBase sets
    // kF_KeepUnflippedNormal. A face seen exactly edge-on (dot 0) is dropped too.
    if (s->kind == ShapeKind::Mesh) {
        if (glm::dot(n, dir) >= 0.f) return false;  // one-sided: the back of a face is open
    } else if (glm::dot(n, dir) > 0.f) {
        n = -n;
    }
    // Tests the ray's origin, not the hit point, so a collider the ray starts in is ignored
    // entirely, its exit side included.
    if (Contains(*s, q.origin)) return false;
    // dir has unit length, so the fraction scales straight to metres: 0.25 of a 200 m ray is 50 m.
    out.distance = fraction * length;
    out.point = q.origin + dir * out.distance;
    out.normal = n;
    out.collider = s->collider;
    out.rigidbody = PhysicsWorld::BodyOf(s);
    out.transform = s->collider->transform();
    return true;
}

// Hits arrive by two routes, from Bullet through addSingleResult and from RayWalk straight into
// Offer, and both end in MakeHit. The query is held by reference and must outlive the callback.
struct RayBase : btCollisionWorld::RayResultCallback {
    RayBase(const RayQuery& query, const glm::vec3& d, float len) : q(query), dir(d), length(len) {
        m_flags = btTriangleRaycastCallback::kF_KeepUnflippedNormal | btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    // Asked only when Bullet walks the broadphase itself; RayWalk applies the same filter in Test.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Wanted(static_cast<const btCollisionObject*>(proxy->m_clientObject), q.layers, q.hitTriggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool inWorld) final {
        // Bullet hands over some normals in the object's frame; MakeHit compares them with the
        // world direction, so they are rotated first.
        const btVector3 normal =
            inWorld ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        Offer(r.m_collisionObject, r.m_localShapeInfo, normal, r.m_hitFraction);
        // Bullet goes on searching up to the returned fraction. After a rejected hit it is
        // unchanged, so whatever lies behind that hit can still be found.
        return m_closestHitFraction;
    }
    // A hit nearer than m_closestHitFraction, from Bullet or from our walks.
    virtual void Offer(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info,
                       const btVector3& normal, float fraction) = 0;
    const RayQuery& q;
    glm::vec3 dir;
    float length;
};

struct NearestRay final : RayBase {
    using RayBase::RayBase;
    void Offer(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info, const btVector3& normal,
               float fraction) override {
        RaycastHit candidate;
        // A rejected hit must not touch the fraction, or an open back face would hide the
        // colliders behind it.
        if (!MakeHit(o, info, normal, fraction, q, dir, length, candidate)) return;
        hit = candidate;
        // hasHit() looks at this pointer alone, so it is set only for accepted hits.
        m_collisionObject = o;
        // Shortens the ray for the rest of the search: RayWalk skips boxes that begin at or beyond
        // this fraction.
        m_closestHitFraction = fraction;
    }
    RaycastHit hit;
};

// Leaves m_closestHitFraction alone on purpose: lowering it would prune colliders behind the
// first, which this query has to report.
struct AllRay final : RayBase {
    AllRay(const RayQuery& query, const glm::vec3& d, float len, std::span<RaycastHit> o) : RayBase(query, d, len), out(o) {}
    void Offer(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info, const btVector3& normal,
               float fraction) override {
        RaycastHit h;
        if (!MakeHit(o, info, normal, fraction, q, dir, length, h)) return;
        m_collisionObject = o;
        for (size_t i = 0; i < count; ++i)
            if (out[i].collider == h.collider) {
                // A mesh can offer several faces of one collider. Hits at 12 m and then 7 m leave
                // a single entry at 7 m.
                if (h.distance < out[i].distance) out[i] = h;
                return;
            }
        if (count < out.size()) {
            out[count++] = h;
            return;
        }
        // Full: keep the nearest ones.
        auto far = std::max_element(out.begin(), out.end(),
                                    [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
        // With 5, 9 and 3 m stored in a buffer of three, a new hit at 4 m replaces the one at 9 m,
        // while one at 10 m is dropped.
        if (far != out.end() && h.distance < far->distance) *far = h;
    }
    std::span<RaycastHit> out;
    size_t count = 0;
};

struct SweepResult final : btCollisionWorld::ClosestConvexResultCallback {
    SweepResult(const btVector3& from, const btVector3& to, LayerMask m, bool t)
        : ClosestConvexResultCallback(from, to), mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Wanted(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool inWorld) override {
        // The base class keeps the hit object but not which compound child was struck. Bullet
        // reports only hits at least as near as the last, so the child saved last belongs to the
        // final result.
        child = ChildOf(r.m_localShapeInfo);
        return ClosestConvexResultCallback::addSingleResult(r, inWorld);
    }
    LayerMask mask;
    bool triggers;
    int child = -1;
};

// Climbs from the wrapper of a triangle or inner shape to the one directly below a compound, whose
// m_index is the child index. Without a compound it ends at the top wrapper, which has no parent.
const btCollisionObjectWrapper* CompoundChild(const btCollisionObjectWrapper* w) {
    while (w->m_parent && w->m_parent->getCollisionShape()->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) w = w->m_parent;
    return w;
}

struct OverlapResult final : btCollisionWorld::ContactResultCallback {
    OverlapResult(const btCollisionObject* self, LayerMask m, bool t, std::span<Collider*> o)
        : probe(self), mask(m), triggers(t), out(o) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Wanted(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // A positive distance is a gap: the shapes are near each other but do not touch.
        if (cp.getDistance() > 0.f) return 0.f;
        // Bullet may pass the probe as either of the two objects, so the other side is picked by
        // comparing with it.
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe ? w1 : w0;
        const btCollisionObjectWrapper* leaf = CompoundChild(other);
        Collider* c = PhysicsWorld::ColliderOf(other->getCollisionObject(), leaf->m_parent ? leaf->m_index : -1);
        // One collider can yield many contact points, so repeats are skipped. Once the buffer is
        // full, further colliders are ignored.
        if (!c || count >= out.size() || std::find(out.begin(), out.begin() + count, c) != out.begin() + count) return 0.f;
        out[count++] = c;
        return 0.f;
    }
    const btCollisionObject* probe;
    LayerMask mask;
    bool triggers;
    std::span<Collider*> out;
    size_t count = 0;
};

// The broadphase trees walked nearest box first, skipping every box that
// starts beyond the best hit so far, so a long weapon ray stops paying for
// chunks once it has hit one (Bullet's own walk visits every object on the
// ray). Boxes are solved exactly; a mesh walks its triangle tree nearest
// first when `meshTrees` is set, else through Bullet, which tests every
// face on the ray.
class RayWalk {
public:
    RayWalk(RayBase& result, const btVector3& rayFrom, const btVector3& rayTo, bool meshTrees)
        : cb(result), from(rayFrom), to(rayTo), trees(meshTrees),
          fromT(btQuaternion::getIdentity(), rayFrom), toT(btQuaternion::getIdentity(), rayTo) {
        const btVector3 d = rayTo - rayFrom;
        // A large finite number stands in for 1/0. With infinity, a box face exactly level with
        // the origin would give 0 times infinity, a NaN, and spoil the min and max in Enter.
        for (int i = 0; i < 3; ++i) inverse[i] = d[i] == 0.f ? BT_LARGE_FLOAT : 1.f / d[i];
    }

    // False when the tree is too deep for the walk's stack: the caller asks
    // Bullet instead.
    bool Walk(const btDbvtNode* root) {
        if (!root) return true;
        const btDbvtNode* stack[kDepth];
        float enters[kDepth];
        int depth = 0;
        if (const float e = Enter(root->volume); e < cb.m_closestHitFraction) stack[depth] = root, enters[depth++] = e;
        while (depth > 0) {
            --depth;
            const btDbvtNode* node = stack[depth];
            // Checked again because a hit may have come in since the push: a box pushed at 0.5 is
            // dropped once the best hit is at 0.3.
            if (!(enters[depth] < cb.m_closestHitFraction)) continue;
            if (node->isleaf()) {
                Test(static_cast<btCollisionObject*>(static_cast<btBroadphaseProxy*>(node->data)->m_clientObject));
                continue;
            }
            // The pop freed one entry and up to two are pushed, so there must be room for both
            // before writing.
            if (depth + 2 > kDepth) return false;
            const btDbvtNode* near = node->childs[0];
            const btDbvtNode* far = node->childs[1];
            float nearEnter = Enter(near->volume), farEnter = Enter(far->volume);
            if (farEnter < nearEnter) std::swap(near, far), std::swap(nearEnter, farEnter);
            // The nearer box goes on top, so it is searched first.
            if (farEnter < cb.m_closestHitFraction) stack[depth] = far, enters[depth++] = farEnter;
            // The strict comparison also drops missed boxes, since Enter gives 2 for those and the
            // best fraction starts at 1.
            if (nearEnter < cb.m_closestHitFraction) stack[depth] = near, enters[depth++] = nearEnter;
        }
        return true;
    }

private:
    // Each level leaves at most one sibling waiting, so inner nodes down to level 126, counting
    // the root as 0, fit on the stack.
    static constexpr int kDepth = 128;

    // Where the ray enters the box, as a fraction of it (0 when it starts
    // inside), or a value above 1 when it misses.
    float Enter(const btDbvtVolume& box) const {
        // Intersects the spans in which the ray is between each pair of faces. Spans of 0.4 to 0.6
        // on x and 0.5 to 0.9 on y overlap from 0.5, so that is the entry. A box behind the origin
        // makes leave negative and counts as a miss.
        float enter = 0.f, leave = 1.f;
        for (int i = 0; i < 3; ++i) {
            const float a = (box.Mins()[i] - from[i]) * inverse[i];
            const float b = (box.Maxs()[i] - from[i]) * inverse[i];
            enter = std::max(enter, std::min(a, b));
            leave = std::min(leave, std::max(a, b));
        }
        return enter <= leave ? enter : 2.f;
    }

    void Test(btCollisionObject* o) {
        // The walk does not go through needsCollision, so without this line layers and triggers
        // would be ignored.
        if (!Wanted(o, cb.q.layers, cb.q.hitTriggers)) return;
        TreeRayHit h;
        // Matches only an object whose whole shape is a box. Boxes inside a compound report the
        // compound's type and go to Bullet at the end.
        if (o->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            const auto& box = static_cast<const btBoxShape&>(*o->getCollisionShape());
            const BoxRay r = RaycastBox(box, o->getWorldTransform(), from, to, cb.m_closestHitFraction, h);
            if (r == BoxRay::Hit) cb.Offer(o, nullptr, h.normal, h.fraction);
            // Only Rounded falls through to the general test; any other answer is final for this
            // object.
            if (r != BoxRay::Rounded) return;
        }
        // Index -1 asks for the object's own slot rather than a compound child. With trees off, s
        // stays null and meshes go to Bullet.
        const ColliderSlot* s = trees ? PhysicsWorld::SlotOf(o, -1) : nullptr;
        if (s && s->kind == ShapeKind::Mesh && s->object.get() == o) {
            const TreeRay r = RaycastTriangleTree(*s, from, to, cb.m_closestHitFraction, h);
            if (r == TreeRay::Hit) cb.Offer(o, nullptr, h.normal, h.fraction);
            // Unsupported means the tree could not answer, so Bullet tests the mesh instead.
            if (r != TreeRay::Unsupported) return;
        }
        // Takes every remaining shape, compounds included, and reports back through
        // addSingleResult, which calls Offer.
        btCollisionWorld::rayTestSingle(fromT, toT, o, o->getCollisionShape(), o->getWorldTransform(), cb);
    }

    RayBase& cb;
    btVector3 from, to;
    bool trees;
    btTransform fromT, toT;
    btVector3 inverse;
};

// Both broadphase sets, static first. A tree too deep for the walk:
// Bullet's walk finishes the search from the best hit so far (a collider
// it reports again keeps its nearer hit).
void WalkWorld(PhysicsWorld& world, RayBase& cb, const btVector3& from, const btVector3& to, bool meshTrees) {
    // The cast is unchecked, so the world must be created with a btDbvtBroadphase. Bullet keeps
    // static objects in set 1 and also moves objects there whose boxes have stopped changing, so
    // set 1 can hold resting bodies too.
    auto& broadphase = static_cast<btDbvtBroadphase&>(*world.bullet().getBroadphase());
    RayWalk walk(cb, from, to, meshTrees);
    // If the first walk gives up, the second is skipped: rayTest covers both sets.
    if (!walk.Walk(broadphase.m_sets[1].m_root) || !walk.Walk(broadphase.m_sets[0].m_root))
        world.bullet().rayTest(from, to, cb);
}

}  // namespace

bool Physics::Raycast(const RayQuery& q, RaycastHit& hit) {
    // On every false return the caller's hit is left as it was.
    if (!ValidRay(q)) return false;
    PhysicsWorld& world = PhysicsWorld::Get();
    world.Sync();
    const glm::vec3 dir = glm::normalize(q.direction);
    const float length = std::min(q.maxDistance, kLongestRay);
    NearestRay cb(q, dir, length);
    const btVector3 from = ToBt(q.origin), to = ToBt(q.origin + dir * length);
    // Static colliders (chunks) first: their hit prunes most of the moving set.
    WalkWorld(world, cb, from, to, true);
    if (!cb.hasHit()) return false;
    hit = cb.hit;
    return true;
}

// Shorthand without a trigger option: hitTriggers keeps its default of false.
bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                      LayerMask layers) {
    RayQuery q;
    q.origin = origin;
    q.direction = direction;
    q.maxDistance = maxDistance;
    q.layers = layers;
    return Raycast(q, hit);
}

int Physics::RaycastAll(const RayQuery& q, std::span<RaycastHit> out) {
    if (!ValidRay(q) || out.empty()) return 0;
    PhysicsWorld& world = PhysicsWorld::Get();
    world.Sync();
    const glm::vec3 dir = glm::normalize(q.direction);
    const float length = std::min(q.maxDistance, kLongestRay);
    // The callback writes straight into the caller's buffer; only the first cb.count entries
    // belong to the result.
    AllRay cb(q, dir, length, out);
    // Meshes through Bullet: every face on the ray, which is what the
    // nearest-hit walk of their trees is checked against.
    WalkWorld(world, cb, ToBt(q.origin), ToBt(q.origin + dir * length), false);
    // Hits were stored in the order the walk met them, and replacements change that further, so
    // they are sorted at the end.
    std::sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(cb.count),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return static_cast<int>(cb.count);
}

bool Physics::SphereCast(const RayQuery& q, float radius, RaycastHit& hit) {
    // Writing !(radius > 0) also refuses a NaN radius, which a plain radius <= 0 would let
    // through.
    if (!ValidRay(q) || !(radius > 0.f) || !std::isfinite(radius)) return false;
    PhysicsWorld& world = PhysicsWorld::Get();
    world.Sync();
    const glm::vec3 dir = glm::normalize(q.direction);
    const float length = std::min(q.maxDistance, kLongestRay);
    const btVector3 from = ToBt(q.origin), to = ToBt(q.origin + dir * length);
    btSphereShape sphere(radius);
    SweepResult cb(from, to, q.layers, q.hitTriggers);
    // The sweep is Bullet's own and does not pass through MakeHit, so its tests for back faces and
    // for starting inside a collider do not apply here.
    world.bullet().convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                   btTransform(btQuaternion::getIdentity(), to), cb);
    if (!cb.hasHit()) return false;
    ColliderSlot* s = PhysicsWorld::SlotOf(cb.m_hitCollisionObject, cb.child);
    if (!s) return false;
    // The distance the sphere's centre travels, not the distance to the touched point: a sphere of
    // radius 0.5 swept at a wall 10 m ahead reports about 9.5, with the point on the wall.
    hit.distance = cb.m_closestHitFraction * length;
    hit.point = ToGlm(cb.m_hitPointWorld);
    hit.normal = SafeNormalize(ToGlm(cb.m_hitNormalWorld));
    hit.collider = s->collider;
    hit.rigidbody = PhysicsWorld::BodyOf(s);
    hit.transform = s->collider->transform();
    return true;
}

int Physics::OverlapSphere(const glm::vec3& center, float radius, std::span<Collider*> out, LayerMask layers,
                           bool hitTriggers) {
    if (!IsFinite(center) || !(radius > 0.f) || !std::isfinite(radius) || layers.value == 0 || out.empty()) return 0;
    PhysicsWorld& world = PhysicsWorld::Get();
    world.Sync();
    btSphereShape sphere(radius);
    // A temporary object that is not added to the world; it and the sphere only need to live
    // through contactTest.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapResult cb(&probe, layers, hitTriggers, out);
    world.bullet().contactTest(&probe, cb);
    // Contacts come in Bullet's order, so sorting by instance id gives the same list for the same
    // set of colliders.
    std::sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(cb.count),
              [](const Collider* a, const Collider* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    return static_cast<int>(cb.count);
}

glm::vec3 Physics::gravity() { return ToGlm(PhysicsWorld::Get().bullet().getGravity()); }

void Physics::SetGravity(const glm::vec3& g) {
    // A NaN or infinite gravity would spread into the velocity of bodies at the next step, so the
    // old value stays in force.
    if (!IsFinite(g)) {
        PhysicsWorld::WarnOnce(nullptr, "world", "ignored non-finite gravity");
        return;
    }
    PhysicsWorld::Get().bullet().setGravity(ToBt(g));
}

void Physics::Simulate(float seconds) {
    PhysicsWorld& world = PhysicsWorld::Get();
    // Step comes first, so the callbacks delivered after it report the contacts of this step.
    world.Step(seconds);
    world.DeliverCallbacks();
}

void Physics::ResetWorld() { PhysicsWorld::Reset(); }

}  // namespace dravik
