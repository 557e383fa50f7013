// The walking capsule: sweep, slide, step. A move sweeps the capsule up by
// the move's rise, along the ground (sliding along what it meets, up to four
// times), then down by the move's fall. When something blocks it sideways
// and touched it no higher than stepOffset above its feet, it also tries
// the move raised by stepOffset and lowered again, and keeps that
// only when it lands higher on walkable ground (or on a step's edge no higher
// than stepOffset) and got further. Sweeps reach a skin beyond the move, so
// touching within the skin counts as touching.
#include "engine/physics/character_controller.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/capsule_cast.h"
#include "engine/physics/layers.h"
#include "engine/physics/physics.h"
#include "engine/physics/triangle_tree.h"
#include "engine/physics/world.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <array>
#include <cmath>
#include <vector>

namespace dravik {

DRAVIK_TYPE(CharacterController)

namespace {

constexpr int kSlideIterations = 4;
constexpr float kTiny = 1e-5f;

// What the capsule may touch: solid, colliding layers, not its own hierarchy.
bool Blocks(const btCollisionObject* self, const Transform* own, int layer, const btCollisionObject* o) {
    if (o == self || (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
    if (!Layers::Collide(layer, PhysicsWorld::LayerOf(o))) return false;
    const ColliderSlot* s = PhysicsWorld::SlotOf(o, -1);
    const Transform* t = nullptr;
    if (o->getUserIndex() == 2) t = static_cast<const BodySlot*>(o->getUserPointer())->rb->transform();
    else if (s) t = s->collider->transform();
    return !(t && t->IsChildOf(own));
}

struct Sweep final : btCollisionWorld::ClosestConvexResultCallback {
    Sweep(const btVector3& from, const btVector3& to, const btCollisionObject* me, const Transform* own, int l,
          const btVector3& d)
        : ClosestConvexResultCallback(from, to), self(me), root(own), layer(l), dir(d) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(self, root, layer, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool inWorld) override {
        const btVector3 n = inWorld ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.dot(dir) > -kTiny) return m_closestHitFraction;  // moving away from it
        child = r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1 ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestConvexResultCallback::addSingleResult(r, inWorld);
    }
    const btCollisionObject* self;
    const Transform* root;
    int layer;
    btVector3 dir;
    int child = -1;
};

// The capsule swept against one mesh's triangles, in closed form; a start
// with the axis through a triangle goes to Bullet's convex cast.
struct TriangleCast final : btTriangleConvexcastCallback, TriangleVisitor {
    TriangleCast(const btCapsuleShape& capsule, const btTransform& from, const btTransform& to,
                 const btCollisionObject& mesh, Sweep& result)
        : btTriangleConvexcastCallback(&capsule, from, to, mesh.getWorldTransform(), mesh.getCollisionShape()->getMargin()),
          object(mesh), sweep(result), radius(capsule.getRadius()), halfHeight(capsule.getHalfHeight()) {
        m_hitFraction = result.m_closestHitFraction;
    }
    // From Bullet's walk of the shape: corners in the object's scaled frame.
    void processTriangle(btVector3* local, int partId, int triangleIndex) override {
        const btVector3 world[3] = {m_triangleToWorld * local[0], m_triangleToWorld * local[1], m_triangleToWorld * local[2]};
        Cast(world, local, partId, triangleIndex);
    }
    // From our own walk of the tree.
    void Visit(const btVector3* world, btVector3* local, int triangle) override { Cast(world, local, 0, triangle); }
    void Cast(const btVector3* world, btVector3* local, int partId, int triangleIndex) {
        const btVector3& from = m_convexShapeFrom.getOrigin();
        CapsuleContact hit;
        switch (CastUprightCapsule(from, m_convexShapeTo.getOrigin() - from, halfHeight, radius, world,
                                   sweep.m_closestHitFraction, hit)) {
            case CapsuleCastResult::Miss: return;
            case CapsuleCastResult::Hit: reportHit(hit.normal, hit.point, hit.fraction, partId, triangleIndex); return;
            case CapsuleCastResult::Through: btTriangleConvexcastCallback::processTriangle(local, partId, triangleIndex);
        }
    }
    btScalar reportHit(const btVector3& normal, const btVector3& point, btScalar fraction, int partId,
                       int triangleIndex) override {
        if (fraction > sweep.m_closestHitFraction) return m_hitFraction;
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = partId;
        info.m_triangleIndex = triangleIndex;
        btCollisionWorld::LocalConvexResult r(&object, &info, normal, point, fraction);
        // Like Bullet's own walk, a later triangle at the same fraction wins.
        return sweep.addSingleResult(r, true);
    }
    const btCollisionObject& object;
    Sweep& sweep;
    float radius, halfHeight;
};

// One capsule sweep against the broadphase: every object whose box meets
// the box the capsule sweeps is cast against, meshes through TriangleCast,
// other upright capsules in closed form, the rest as Bullet casts them. The sweeps are short, so a box walk of the
// trees is cheaper than Bullet's ray walk, and it skips the rotating-shape
// bound Bullet's sweep entry computes for a capsule that never turns.
struct CapsuleSweep {
    void Run(const btDbvtBroadphase& broadphase) {
        btVector3 a, b;
        capsule.getAabb(fromT, lo, hi);
        capsule.getAabb(toT, a, b);
        lo.setMin(a);
        hi.setMax(b);
        for (const btDbvt& tree : broadphase.m_sets) Walk(tree.m_root);
    }

    void Walk(const btDbvtNode* root) {
        if (!root) return;
        // Kept between sweeps, so a sweep allocates nothing once it has grown.
        static thread_local std::vector<const btDbvtNode*> stack;
        stack.clear();
        stack.push_back(root);
        while (!stack.empty()) {
            const btDbvtNode* node = stack.back();
            stack.pop_back();
            const btVector3 &min = node->volume.Mins(), &max = node->volume.Maxs();
            if (min.x() > hi.x() || max.x() < lo.x() || min.y() > hi.y() || max.y() < lo.y() || min.z() > hi.z() ||
                max.z() < lo.z())
                continue;
            if (node->isinternal()) {
                stack.push_back(node->childs[1]);
                stack.push_back(node->childs[0]);
                continue;
            }
            Visit(static_cast<btCollisionObject*>(static_cast<btBroadphaseProxy*>(node->data)->m_clientObject));
        }
    }

    void Visit(btCollisionObject* o) {
        if (!sweep.needsCollision(o->getBroadphaseHandle())) return;
        const btCollisionShape* shape = o->getCollisionShape();
        if (shape->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE && capsule.getUpAxis() == 1) {
            const btTransform& world = o->getWorldTransform();
            btVector3 localLo, localHi, a, b;
            capsule.getAabb(world.inverseTimes(fromT), localLo, localHi);
            capsule.getAabb(world.inverseTimes(toT), a, b);
            localLo.setMin(a);
            localHi.setMax(b);
            TriangleCast cast(capsule, fromT, toT, *o, sweep);
            const ColliderSlot* s = PhysicsWorld::SlotOf(o, -1);
            if (s && s->kind == ShapeKind::Mesh && s->object.get() == o && ForEachTriangleNear(*s, localLo, localHi, cast))
                return;
            static_cast<const btConcaveShape*>(shape)->processAllTriangles(&cast, localLo, localHi);
            return;
        }
        if (shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE && capsule.getUpAxis() == 1 && Upright(*o) &&
            CastAtCapsule(*o, static_cast<const btCapsuleShape&>(*shape)))
            return;
        btCollisionWorld::objectQuerySingle(&capsule, fromT, toT, o, shape, o->getWorldTransform(), sweep, 0.f);
    }

    // Whether a y-axis capsule on this object stands upright (turned about y at most).
    static bool Upright(const btCollisionObject& o) {
        const btMatrix3x3& basis = o.getWorldTransform().getBasis();
        return std::abs(basis[1][1] - 1.f) < 1e-6f;
    }

    // Another walking capsule, in closed form; false: the caller asks Bullet.
    bool CastAtCapsule(const btCollisionObject& o, const btCapsuleShape& other) {
        if (other.getUpAxis() != 1) return false;
        const btVector3& from = fromT.getOrigin();
        CapsuleContact hit;
        switch (CastUprightCapsuleAtCapsule(from, toT.getOrigin() - from, capsule.getHalfHeight(), capsule.getRadius(),
                                            o.getWorldTransform().getOrigin(), other.getHalfHeight(), other.getRadius(),
                                            sweep.m_closestHitFraction, hit)) {
            case CapsuleCastResult::Through: return false;
            case CapsuleCastResult::Miss: return true;
            case CapsuleCastResult::Hit: break;
        }
        if (hit.fraction > sweep.m_closestHitFraction) return true;
        btCollisionWorld::LocalConvexResult r(&o, nullptr, hit.normal, hit.point, hit.fraction);
        sweep.addSingleResult(r, true);
        return true;
    }

    const btCapsuleShape& capsule;
    btTransform fromT, toT;
    Sweep& sweep;
    btVector3 lo{0, 0, 0}, hi{0, 0, 0};
};

struct DownRay final : btCollisionWorld::ClosestRayResultCallback {
    DownRay(const btVector3& from, const btVector3& to, const btCollisionObject* me, const Transform* own, int l)
        : ClosestRayResultCallback(from, to), self(me), root(own), layer(l) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(self, root, layer, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    const btCollisionObject* self;
    const Transform* root;
    int layer;
};

struct Overlaps final : btCollisionWorld::ContactResultCallback {
    Overlaps(const btCollisionObject* me, const Transform* own, int l) : self(me), root(own), layer(l) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Blocks(self, root, layer, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        const float depth = -cp.getDistance();
        if (depth <= deepest) return 0.f;
        deepest = depth;
        // normalWorldOnB points from the other object towards A.
        push = w0->getCollisionObject() == self ? ToGlm(cp.m_normalWorldOnB) : -ToGlm(cp.m_normalWorldOnB);
        return 0.f;
    }
    const btCollisionObject* self;
    const Transform* root;
    int layer;
    float deepest = 0.f;
    glm::vec3 push{0.f};
};

}  // namespace

// One move of the capsule centre, its contacts and what it stood on.
struct ControllerMove {
    PhysicsWorld& world;
    CharacterController& cc;
    btCollisionObject& object;
    const btCapsuleShape& shape;
    int layer;
    float skin;
    float walkable;  // cos(slopeLimit)
    uint32_t flags = 0;
    glm::vec3 ground{0.f};
    glm::vec3 groundPoint{0.f};
    Collider* groundHit = nullptr;
    float stepTop = 0.f;  // highest edge a step may land on (world y)
    float lowestSideTouch = INFINITY;  // lowest point a sideways sweep touched (world y)
    std::array<Collider*, 8> touched{};
    int touchedCount = 0;

    void Touch(Collider* c) {
        for (int i = 0; i < touchedCount; ++i)
            if (touched[static_cast<size_t>(i)] == c) return;
        if (touchedCount < static_cast<int>(touched.size())) touched[static_cast<size_t>(touchedCount++)] = c;
    }

    void Depenetrate(glm::vec3& centre) {
        for (int i = 0; i < 4; ++i) {
            object.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(centre)));
            Overlaps probe(&object, cc.transform(), layer);
            world.bullet().contactTest(&object, probe);
            if (probe.deepest <= kTiny) return;
            centre += probe.push * (probe.deepest + skin * 0.5f);
        }
    }

    // The capsule's sweep from `from` to `to`.
    void Cast(const btVector3& from, const btVector3& to, Sweep& sweep) {
        CapsuleSweep walk{shape, btTransform(btQuaternion::getIdentity(), from),
                          btTransform(btQuaternion::getIdentity(), to), sweep};
        walk.Run(static_cast<const btDbvtBroadphase&>(*world.bullet().getBroadphase()));
    }

    enum class Phase { Up, Side, Down };

    // `stepAcross`: the move's horizontal part while stepping down after a
    // step up, so landing on a step's edge counts as standing.
    glm::vec3 Slide(glm::vec3 centre, glm::vec3 motion, Phase phase, const glm::vec3* stepAcross = nullptr) {
        for (int i = 0; i < kSlideIterations; ++i) {
            const float length = glm::length(motion);
            if (length < kTiny) break;
            const glm::vec3 dir = motion / length;
            // Sweep a skin further than the move: touching within the skin counts as a hit.
            const float reach = length + skin;
            const btVector3 from = ToBt(centre), to = ToBt(centre + dir * reach);
            Sweep sweep(from, to, &object, cc.transform(), layer, ToBt(dir));
            Cast(from, to, sweep);
            if (!sweep.hasHit()) {
                centre += motion;
                break;
            }
            const float travel = std::clamp(sweep.m_closestHitFraction * reach - skin, 0.f, length);
            centre += dir * travel;
            glm::vec3 n = SafeNormalize(ToGlm(sweep.m_hitNormalWorld));
            Collider* hit = PhysicsWorld::ColliderOf(sweep.m_hitCollisionObject, sweep.child);
            if (hit) Touch(hit);
            glm::vec3 rest = motion - dir * travel;
            if (n.y > 0.01f && phase == Phase::Down) {
                flags |= kCollidedBelow;
                ground = n;
                groundPoint = ToGlm(sweep.m_hitPointWorld);
                groundHit = hit;
                if (n.y >= walkable) break;  // standing: the rest of the fall is stopped
                if (stepAcross && LandedOnStepEdge(*stepAcross)) break;
            } else if (n.y < -0.5f || phase == Phase::Up) {
                flags |= kCollidedAbove;
                if (phase == Phase::Up) break;
            } else {
                flags |= kCollidedSides;
                if (phase == Phase::Side) lowestSideTouch = std::min(lowestSideTouch, sweep.m_hitPointWorld.y());
                // Too steep to walk up: treat as a wall, so walking never climbs it.
                if (phase == Phase::Side && n.y < walkable) n = SafeNormalize(glm::vec3(n.x, 0.f, n.z));
            }
            rest -= n * glm::dot(rest, n);
            if (glm::dot(rest, dir) < 0.f) break;  // no turning back into where we came from
            motion = rest;
        }
        return centre;
    }

    // The rounded bottom lands on a step's edge with a slanted normal. Just
    // past the edge a step is flat and a steep slope is not: look there.
    bool LandedOnStepEdge(const glm::vec3& across) {
        if (groundPoint.y > stepTop) return false;  // higher than a step: a ledge to stop at
        const glm::vec3 ahead = SafeNormalize(across);
        const glm::vec3 from = groundPoint + ahead * 0.05f + glm::vec3(0.f, 0.05f, 0.f);
        const glm::vec3 to = from - glm::vec3(0.f, 0.1f, 0.f);
        DownRay ray(ToBt(from), ToBt(to), &object, cc.transform(), layer);
        world.bullet().rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
        if (!ray.hasHit() || ray.m_hitNormalWorld.y() < walkable) return false;
        ground = ToGlm(ray.m_hitNormalWorld);
        return true;
    }

    glm::vec3 Run(glm::vec3 centre, const glm::vec3& motion, float stepOffset) {
        const glm::vec3 across(motion.x, 0.f, motion.z);
        const float rise = std::max(motion.y, 0.f), fall = std::min(motion.y, 0.f);
        const glm::vec3 start = centre;
        stepTop = start.y - shape.getHalfHeight() - shape.getRadius() + stepOffset + skin;
        // The plain move first; most moves touch no wall and need no step.
        const glm::vec3 risen = rise > 0.f ? Slide(start, {0.f, rise, 0.f}, Phase::Up) : start;
        const uint32_t risenFlags = flags;
        const glm::vec3 plain = Slide(risen, across, Phase::Side);
        // Blocked by something low enough to be a step: try over it. What
        // touched the capsule only above stepTop is a wall or a ledge, and
        // raising the capsule by a step would meet it again.
        if ((flags & kCollidedSides) && lowestSideTouch <= stepTop && stepOffset > 0.f && glm::length(across) > kTiny) {
            // Rise a skin more than the offset, so a step of exactly stepOffset is climbed.
            const uint32_t plainFlags = flags;
            flags = risenFlags;
            const float step = stepOffset + skin;
            glm::vec3 c = Slide(risen, {0.f, step, 0.f}, Phase::Up);
            const float climbed = std::clamp(c.y - risen.y, 0.f, step);
            c = Slide(c, across, Phase::Side);
            c = Slide(c, {0.f, fall - climbed, 0.f}, Phase::Down, &across);
            const auto flat = [&](const glm::vec3& p) { return glm::length(glm::vec3(p.x - start.x, 0.f, p.z - start.z)); };
            const bool climbedOnto = c.y > risen.y + 0.005f;
            if ((flags & kCollidedBelow) && ground.y >= walkable && climbedOnto && flat(c) > flat(plain) + kTiny) return c;
            // The step found no walkable ground above, or gained nothing: keep the plain move.
            flags = plainFlags, ground = glm::vec3(0.f), groundHit = nullptr;
        }
        return Slide(plain, {0.f, fall, 0.f}, Phase::Down);
    }
};

void CharacterController::Reflect(Reflector<CharacterController>& r) {
    r.Field("height", &CharacterController::height);
    r.Field("radius", &CharacterController::radius);
    r.Field("center", &CharacterController::center);
    r.Field("slopeLimit", &CharacterController::slopeLimit);
    r.Field("stepOffset", &CharacterController::stepOffset);
    r.Field("skinWidth", &CharacterController::skinWidth);
}

uint32_t CharacterController::Move(const glm::vec3& motion) {
    if (!slot || !isActiveAndEnabled()) return kCollidedNone;
    if (!IsFinite(motion)) {
        PhysicsWorld::WarnOnce(this, name(), "ignored non-finite motion");
        return flags;
    }
    PhysicsWorld& world = PhysicsWorld::Get();
    world.Sync();
    if (!slot->object || !slot->shape || slot->shape->getShapeType() != CAPSULE_SHAPE_PROXYTYPE) return kCollidedNone;
    Transform* t = transform();
    const glm::vec3 offset = t->rotation() * slot->shapeOffset;
    const glm::vec3 startPos = t->position();
    const float limit = std::clamp(std::isfinite(slopeLimit) ? slopeLimit : 45.f, 0.f, 90.f);
    ControllerMove move{world, *this, *slot->object, static_cast<const btCapsuleShape&>(*slot->shape),
                        gameObject()->layer(), std::max(0.001f, std::isfinite(skinWidth) ? skinWidth : 0.f),
                        std::cos(glm::radians(limit))};
    glm::vec3 centre = startPos + offset;
    if (t->poseVersion() != movedPose || world.geometryVersion() != movedGeometry) move.Depenetrate(centre);
    centre = move.Run(centre, motion, std::max(0.f, std::isfinite(stepOffset) ? stepOffset : 0.f));
    flags = move.flags;
    ground = move.ground;
    groundHit = move.groundHit;
    const glm::vec3 endPos = centre - offset;
    const bool synced = world.IsSynced();
    t->SetPosition(endPos);
    world.PushPose(*slot);
    // Only this transform moved and it is pushed: the next query needs no pass.
    if (synced && t->childCount() == 0) world.MarkSynced();
    movedPose = t->poseVersion();
    movedGeometry = world.geometryVersion();
    const float dt = Time::deltaTime();
    lastVelocity = dt > 0.f ? (endPos - startPos) / dt : glm::vec3(0.f);
    for (int i = 0; i < move.touchedCount; ++i) {
        Ref<Collider> hit = move.touched[static_cast<size_t>(i)];
        for (const auto& c : gameObject()->Components())
            if (hit && c->isActiveAndEnabled()) c->OnControllerColliderHit(hit.get());
    }
    return flags;
}

bool CharacterController::SimpleMove(const glm::vec3& speed) {
    const float dt = Time::deltaTime();
    fallSpeed = isGrounded() ? 0.f : fallSpeed + Physics::gravity().y * dt;
    Move(glm::vec3(speed.x, 0.f, speed.z) * dt + glm::vec3(0.f, fallSpeed * dt, 0.f));
    return isGrounded();
}

}  // namespace dravik
