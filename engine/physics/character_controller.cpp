// The walking capsule: sweep, slide, step. A move sweeps the capsule up by
// the move's rise, along the ground (sliding along what it meets, up to four
// times), then down by the move's fall. When something blocks it sideways it
// also tries the move raised by stepOffset and lowered again, and keeps that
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
#include "engine/physics/layers.h"
#include "engine/physics/physics.h"
#include "engine/physics/world.h"

#include <array>
#include <cmath>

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
    const btConvexShape& shape;
    int layer;
    float skin;
    float walkable;  // cos(slopeLimit)
    uint32_t flags = 0;
    glm::vec3 ground{0.f};
    glm::vec3 groundPoint{0.f};
    Collider* groundHit = nullptr;
    float stepTop = 0.f;  // highest edge a step may land on (world y)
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
            world.bullet().convexSweepTest(&shape, btTransform(btQuaternion::getIdentity(), from),
                                           btTransform(btQuaternion::getIdentity(), to), sweep);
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
        const auto& capsule = static_cast<const btCapsuleShape&>(shape);
        stepTop = start.y - capsule.getHalfHeight() - capsule.getRadius() + stepOffset + skin;
        // The plain move first; most moves touch no wall and need no step.
        const glm::vec3 risen = rise > 0.f ? Slide(start, {0.f, rise, 0.f}, Phase::Up) : start;
        const uint32_t risenFlags = flags;
        const glm::vec3 plain = Slide(risen, across, Phase::Side);
        if ((flags & kCollidedSides) && stepOffset > 0.f && glm::length(across) > kTiny) {
            // Blocked: try over it. Rise a skin more than the offset, so a
            // step of exactly stepOffset is climbed.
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
    ControllerMove move{world, *this, *slot->object, static_cast<const btConvexShape&>(*slot->shape),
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
