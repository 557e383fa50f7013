// Building Bullet shapes from collider fields, and pushing poses and body
// settings to Bullet before a step or a query.
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/heightfield_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/world.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravik {

namespace {

constexpr float kMinSize = 0.001f;  // metres; smaller sizes are clamped
// A walking capsule's broadphase box is kept this much larger than the
// capsule (metres): it moves a few centimetres a step, so its leaf in the
// broadphase tree is refitted, and its new pairs looked for, only every few
// steps instead of on every move. Pairs still touch only through contacts.
constexpr float kControllerBoxSlack = 0.3f;

// Each byte is xored in before the multiply, so the order of the bytes matters; overflow wraps, as
// unsigned arithmetic does.
uint64_t Mix(uint64_t h, const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Hashes the raw bytes of the values from left to right. An unchanged NaN therefore gives the same
// key and does not look like a new setting.
template <typename... T>
uint64_t KeyOf(const T&... values) {
    uint64_t h = 1469598103934665603ull;
    ((h = Mix(h, &values, sizeof(values))), ...);
    return h | 1;  // 0 means "not built"
}

// Covers the collider fields that SyncCollider watches for a rebuild. A field that BuildShape
// reads but that is left out here can change without the shape following. Scale is compared apart,
// through builtScale.
uint64_t ShapeKey(const ColliderSlot& slot) {
    const Collider* c = slot.collider;
    const bool trigger = c->isTrigger;
    switch (slot.kind) {
        case ShapeKind::Box: {
            const auto* b = static_cast<const BoxCollider*>(c);
            return KeyOf(trigger, b->center, b->size);
        }
        case ShapeKind::Sphere: {
            const auto* s = static_cast<const SphereCollider*>(c);
            return KeyOf(trigger, s->center, s->radius);
        }
        case ShapeKind::Capsule: {
            const auto* k = static_cast<const CapsuleCollider*>(c);
            return KeyOf(trigger, k->center, k->radius, k->height, k->direction);
        }
        case ShapeKind::Controller: {
            const auto* cc = static_cast<const CharacterController*>(c);
            return KeyOf(trigger, cc->center, cc->radius, cc->height);
        }
        case ShapeKind::Heightfield: {
            const auto* h = static_cast<const HeightfieldCollider*>(c);
            // The heights and trees are not hashed, so editing them leaves the key as it was; a
            // rebuild then needs builtKey set to 0.
            return KeyOf(trigger, h->resolution, h->size);
        }
        default:
            // Mesh data is not part of the key either; SwapMesh rebuilds the shape for it.
            return KeyOf(trigger);
    }
}

// A size the shape may use: positive and finite, else clamped with a warning.
float Positive(float v, const Collider* c, const char* what) {
    // A positive size below 1 mm is raised as well.
    if (std::isfinite(v) && v >= kMinSize) return v;
    PhysicsWorld::WarnOnce(c, c->name(), std::string(what) + " <= 0 or not finite; clamped to 1 mm");
    return kMinSize;
}

std::unique_ptr<btCollisionShape> CapsuleShape(float radius, float height, int axis) {
    // Height is measured from tip to tip, while Bullet wants the distance between the cap centres:
    // height 2 with radius 0.5 gives 1. A height below the diameter gives 0, which is a sphere.
    const float between = std::max(0.f, height - 2.f * radius);
    if (axis == 0) return std::make_unique<btCapsuleShapeX>(radius, between);
    if (axis == 2) return std::make_unique<btCapsuleShapeZ>(radius, between);
    return std::make_unique<btCapsuleShape>(radius, between);
}

float Largest(float a, float b) { return std::max(a, b); }

// Bitwise, so a NaN setting compares equal to itself and is applied once.
bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Replaces the slot's shape with one built from the collider's current fields and scale. It may
// end with no shape, so callers must cope with null. The old shape is freed here, so whatever
// still points at it has to be rebuilt or taken out of the world, as RefreshShape does.
void PhysicsWorld::BuildShape(ColliderSlot& s) {
    Collider* c = s.collider;
    glm::vec3 scale = glm::abs(c->transform()->lossyScale());
    s.builtScale = scale;
    // Recorded before the early returns, so a collider with zero scale is not rebuilt at each sync
    // until something changes.
    s.builtKey = ShapeKey(s);
    s.builtTrigger = c->isTrigger;
    // The outer shape goes first, as it holds bare pointers to the parts and the mesh data.
    s.shape.reset();
    s.parts.clear();
    s.triangles.reset();
    // The offset runs from the object's origin to the shape's centre, in the object's axes with
    // scale applied; PushPose and RebuildCompound only rotate and add it.
    s.shapeOffset = glm::vec3(0.f);
    // Written as a negated test so that NaN fails it too.
    if (!(scale.x >= 1e-6f && scale.y >= 1e-6f && scale.z >= 1e-6f) || !IsFinite(scale)) {
        WarnOnce(c, c->name(), "zero or non-finite scale; collider left without a shape");
        return;
    }
    if (auto* b = dynamic_cast<BoxCollider*>(c)) {
        const glm::vec3 size = glm::abs(b->size) * scale;
        // Holds the full clamped sizes until the next line halves them, since Bullet takes half
        // extents: size 2 at scale 3 becomes 6, then 3.
        const glm::vec3 half(Positive(size.x, c, "box size"), Positive(size.y, c, "box size"),
                             Positive(size.z, c, "box size"));
        s.shape = std::make_unique<btBoxShape>(ToBt(half * 0.5f));
        s.shapeOffset = b->center * scale;
    } else if (auto* sp = dynamic_cast<SphereCollider*>(c)) {
        // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, 3, 2) becomes
        // 1.5.
        const float r = Positive(sp->radius * Largest(scale.x, Largest(scale.y, scale.z)), c, "sphere radius");
        s.shape = std::make_unique<btSphereShape>(r);
        s.shapeOffset = sp->center * scale;
    } else if (auto* k = dynamic_cast<CapsuleCollider*>(c)) {
        const int axis = std::clamp(k->direction, 0, 2);
        const float along = scale[axis];
        // Height scales along the capsule's own axis and the radius by the larger of the other
        // two: upright at scale (2, 3, 1), height grows 3 times and radius 2 times.
        const float across = axis == 0 ? Largest(scale.y, scale.z) : axis == 1 ? Largest(scale.x, scale.z) : Largest(scale.x, scale.y);
        const float r = Positive(k->radius * across, c, "capsule radius");
        s.shape = CapsuleShape(r, Positive(k->height * along, c, "capsule height"), axis);
        s.shapeOffset = k->center * scale;
    } else if (auto* cc = dynamic_cast<CharacterController*>(c)) {
        const float r = Positive(cc->radius * Largest(scale.x, scale.z), c, "controller radius");
        s.shape = CapsuleShape(r, Positive(cc->height * scale.y, c, "controller height"), 1);
        s.shapeOffset = cc->center * scale;
    } else if (auto* m = dynamic_cast<MeshCollider*>(c)) {
        if (!m->data || !m->data->shape) return;
        // The scaled shape only wraps the mesh's shape, so the slot holds on to the data for as
        // long as the wrapper lives.
        s.triangles = m->data;
        s.shape = std::make_unique<btScaledBvhTriangleMeshShape>(m->data->shape.get(), ToBt(scale));
    } else if (auto* h = dynamic_cast<HeightfieldCollider*>(c)) {
        BuildHeightfield(s, *h, scale);
    }
}

void PhysicsWorld::BuildHeightfield(ColliderSlot& s, HeightfieldCollider& h, const glm::vec3& scale) {
    const int n = h.resolution;
    if (n < 2 || h.heights.size() != static_cast<size_t>(n) * static_cast<size_t>(n)) {
        // No resolution and no heights means a collider not filled yet, which stays empty without
        // a warning.
        if (n != 0 || !h.heights.empty())
            WarnOnce(&h, h.name(), "heightfield needs resolution >= 2 and resolution^2 heights; collider left empty");
        return;
    }
    // Width and depth must be positive, but the height factor may be zero or negative, for flat or
    // inverted ground.
    const glm::vec3 size(Positive(h.size.x, &h, "terrain size"), std::isfinite(h.size.y) ? h.size.y : 0.f,
                         Positive(h.size.z, &h, "terrain size"));
    // Bullet keeps a pointer to the heights, not a copy, so they must live in the slot beside the
    // shape.
    s.heightCopy.resize(h.heights.size());
    float lo = 0.f, hi = 0.f;
    for (size_t i = 0; i < h.heights.size(); ++i) {
        const float v = std::isfinite(h.heights[i]) ? h.heights[i] * size.y : 0.f;
        s.heightCopy[i] = v;
        // The first sample starts the range, so ground lying wholly above or below zero gets a
        // tight box.
        lo = i == 0 ? v : std::min(lo, v);
        hi = i == 0 ? v : std::max(hi, v);
    }
    auto field = std::make_unique<btHeightfieldTerrainShape>(n, n, s.heightCopy.data(), 1.f, lo, hi, 1, PHY_FLOAT, false);
    // A grid of n samples spans n - 1 cells: 101 samples over 100 m are 1 m apart. The heights
    // already include size.y, so only the object's scale is left for that axis.
    const float cell = 1.f / static_cast<float>(n - 1);
    field->setLocalScaling(btVector3(size.x * cell * scale.x, scale.y, size.z * cell * scale.z));
    // Bullet centres the grid on its box; ours starts at the object's position.
    const glm::vec3 middle(size.x * 0.5f * scale.x, (lo + hi) * 0.5f * scale.y, size.z * 0.5f * scale.z);
    // Without trees the field is the shape itself and the offset centres it. With trees the child
    // transform does that and shapeOffset stays zero.
    if (h.trees.empty()) {
        s.shapeOffset = middle;
        s.shape = std::move(field);
        return;
    }
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(h.trees.size() + 1));
    compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(middle)), field.get());
    // The compound does not own its children; parts keeps them alive.
    s.parts.push_back(std::move(field));
    for (const TreeCapsule& tree : h.trees) {
        if (!IsFinite(tree.position) || !(tree.radius > 0.f) || !(tree.height > 0.f)) {
            WarnOnce(&h, h.name(), "skipped a tree with a bad position or size");
            continue;
        }
        auto trunk = CapsuleShape(tree.radius * Largest(scale.x, scale.z), tree.height * scale.y, 1);
        // A tree's position is its foot, so the capsule's centre goes up by half its height: a
        // height of 4 at scale 2 puts it 4 above the scaled foot.
        const glm::vec3 at = tree.position * scale + glm::vec3(0.f, tree.height * scale.y * 0.5f, 0.f);
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(at)), trunk.get());
        s.parts.push_back(std::move(trunk));
    }
    s.shape = std::move(compound);
}

// Rebuilds one collider's shape and puts it back to use, either through its body's compound or as
// its own collision object.
void PhysicsWorld::RefreshShape(ColliderSlot& s) {
    ++geometry;
    if (s.inCompound) {
        BodySlot& b = *s.body;
        BuildShape(s);
        b.membersDirty = true;
        ApplyBodySetup(b);  // the compound must never hold the old shape
        return;
    }
    // Taken out before the old shape is freed, so that no broadphase pair or cached contact still
    // refers to it.
    if (s.object && s.object->getBroadphaseHandle()) dynamics->removeCollisionObject(s.object.get());
    BuildShape(s);
    PlaceOwnObject(s);
}

void PhysicsWorld::PushPose(ColliderSlot& s) {
    Transform* t = s.collider->transform();
    const glm::vec3 pos = t->position();
    const glm::quat rot = t->rotation();
    // Stored before the check, so a bad pose is reported and then left alone until the transform
    // changes again; the object keeps its last good pose.
    s.pose = t->poseVersion();
    // Adding the four parts tests them together, as one NaN or infinity makes the sum non-finite.
    if (!IsFinite(pos) || !std::isfinite(rot.w + rot.x + rot.y + rot.z)) {
        WarnOnce(s.collider, s.collider->name(), "ignored non-finite position");
        return;
    }
    btCollisionObject& o = *s.object;
    if (!s.isController) ++geometry;
    o.setWorldTransform(btTransform(ToBt(rot), ToBt(pos + rot * s.shapeOffset)));
    // Outside the world there is no broadphase box to update.
    if (!o.getBroadphaseHandle()) return;
    if (s.isController) FitControllerBox(o);
    else dynamics->updateSingleAabb(&o);
}

void PhysicsWorld::FitControllerBox(btCollisionObject& o) {
    // The box Bullet would give it, contact threshold included.
    btVector3 lo, hi;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    lo -= threshold;
    hi += threshold;
    const auto* proxy = static_cast<const btDbvtProxy*>(o.getBroadphaseHandle());
    // While the tight box still fits in the stored one, nothing is touched. At 5 cm a step, a
    // slack of 0.3 m lasts at least five steps.
    if (proxy->leaf && proxy->leaf->volume.Contain(btDbvtVolume::FromMM(lo, hi))) return;
    const btVector3 slack(kControllerBoxSlack, kControllerBoxSlack, kControllerBoxSlack);
    broadphase->setAabb(o.getBroadphaseHandle(), lo - slack, hi + slack, dispatcher.get());
}

// With settings set, the fields are hashed and compared, which finds edits made directly to them.
// Without it, only a zeroed key or a moved transform is looked at, which is cheaper but misses
// such edits.
void PhysicsWorld::SyncCollider(ColliderSlot& s, bool settings) {
    Collider* c = s.collider;
    if (settings) {
        if (c->isTrigger != s.builtTrigger) QueueStructure(s);  // moves between compound and own object
        const glm::vec3 scale = glm::abs(c->transform()->lossyScale());
        if (ShapeKey(s) != s.builtKey || scale != s.builtScale) {
            RefreshShape(s);
            return;
        }
    } else if (s.builtKey == 0 ||
               (c->transform()->poseVersion() != s.pose && glm::abs(c->transform()->lossyScale()) != s.builtScale)) {
        RefreshShape(s);  // asked for by MarkShapeChanged, or rescaled
        return;
    }
    // A collider in a compound has no pose of its own to push; its body carries it.
    if (!s.inCompound && s.object && c->transform()->poseVersion() != s.pose) PushPose(s);
}

// Places the children relative to the centre of mass, because that is where a Bullet body has its
// origin.
void PhysicsWorld::RebuildCompound(BodySlot& b) {
    Transform* bt = b.rb->transform();
    const glm::quat inv = glm::inverse(bt->rotation());
    const glm::vec3 origin = bt->position();
    const glm::vec3 com = IsFinite(b.rb->centerOfMass) ? b.rb->centerOfMass : glm::vec3(0.f);
    auto next = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
    int index = 0;
    for (ColliderSlot* s : b.children) {
        s->childIndex = -1;
        if (!s->shape) continue;
        const Transform* ct = s->collider->transform();
        const glm::quat rel = inv * ct->rotation();
        // Unrotated and without a shape offset, a child at x = 7 on a body at x = 5 with its
        // centre of mass at 0.5 lands at 1.5.
        const glm::vec3 at = inv * (ct->position() - origin) + rel * s->shapeOffset - com;
        next->addChildShape(btTransform(ToBt(rel), ToBt(at)), s->shape.get());
        // Counts only children that have a shape, so the index matches the compound's order, not
        // the place in b.children.
        s->childIndex = index++;
        if (dynamic_cast<MeshCollider*>(s->collider) && !b.rb->isKinematic && !s->warnedDynamicMesh) {
            s->warnedDynamicMesh = true;
            WarnOnce(s->collider, s->collider->name(), "mesh collider under a non-kinematic body; it collides poorly");
        }
    }
    // A lone convex collider at the body's centre is used as it is: Bullet
    // sweeps only convex bodies, and fast small ones (grenades) need that.
    btCollisionShape* shape = next.get();
    if (next->getNumChildShapes() == 1 && next->getChildShape(0)->isConvex()) {
        const btTransform& t = next->getChildTransform(0);
        if (t.getOrigin().length2() < 1e-12f && t.getRotation().angle(btQuaternion::getIdentity()) < 1e-6f)
            shape = next->getChildShape(0);
    }
    // The body is pointed at the new shape before the next line frees the old compound. The
    // compound is kept even when its lone child is used, as ApplyBodySetup counts its children.
    b.body->setCollisionShape(shape);
    b.compound = std::move(next);
    b.comApplied = com;
    b.membersDirty = false;
}

// Brings the body in line with its component while it is out of the world, then adds it again. The
// shape must come before the inertia and sweep sizes, which are taken from it, and the pose before
// the adding, which computes the broadphase box.
void PhysicsWorld::ApplyBodySetup(BodySlot& b) {
    Rigidbody* rb = b.rb;
    btRigidBody& body = *b.body;
    if (body.isInWorld()) dynamics->removeRigidBody(&body);  // drops its pairs and cached shapes
    if (b.membersDirty || rb->centerOfMass != b.comApplied) RebuildCompound(b);
    const bool kinematic = rb->isKinematic || b.driven;
    // Velocities are cleared only on the switch to kinematic, not at each later setup.
    if (kinematic && !b.kinematicApplied) {
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
    }
    float mass = rb->mass;
    if (!(mass > 0.f) || !std::isfinite(mass)) {
        WarnOnce(rb, rb->name(), "mass <= 0 or not finite; using 0.01 kg");
        mass = 0.01f;
    }
    b.kinematicApplied = kinematic;
    // Keeps the raw field, not the corrected mass, so SyncBody sees a bad value as already applied
    // and does not set the body up again each time.
    b.massApplied = rb->mass;
    b.freezeApplied = rb->freezeRotation;
    if (kinematic) {
        // Zero mass makes Bullet flag the body as static, which is why the dynamic branch clears
        // that flag along with the kinematic one.
        body.setMassProps(0.f, btVector3(0, 0, 0));
        body.setCollisionFlags((body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT));
        // Keeps the body from falling asleep, so that its moves are still picked up.
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        btVector3 inertia(0, 0, 0);
        if (b.compound->getNumChildShapes() > 0) body.getCollisionShape()->calculateLocalInertia(mass, inertia);
        else inertia = btVector3(1, 1, 1) * (0.4f * mass * 0.25f);  // a 0.5 m ball's, for a shapeless body
        body.setCollisionFlags(body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                            btCollisionObject::CF_STATIC_OBJECT));
        body.setMassProps(mass, inertia);
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0.f);
    }
    body.setAngularFactor(rb->freezeRotation ? 0.f : 1.f);
    body.updateInertiaTensor();
    // Small fast bodies (grenades) sweep so one-sided chunk faces still stop them.
    btVector3 lo, hi;
    body.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 extent = (hi - lo) * 0.5f;
    // A smallest half extent of 0.1 m sweeps a sphere of radius 0.09 once a step moves the body
    // more than 0.05 m. Zero, for a body without shapes, turns sweeping off.
    const float smallest = b.compound->getNumChildShapes() > 0 ? std::max(0.01f, extent[extent.minAxis()]) : 0.f;
    body.setCcdMotionThreshold(smallest * 0.5f);
    body.setCcdSweptSphereRadius(smallest * 0.9f);
    // Zero tells PushBodyPose that this is a placement and not a move.
    b.pose = 0;
    PushBodyPose(b);
    dynamics->addRigidBody(&body);
}

void PhysicsWorld::PushBodyPose(BodySlot& b) {
    Transform* t = b.rb->transform();
    const glm::vec3 pos = t->position();
    const glm::quat rot = t->rotation();
    if (!IsFinite(pos) || !std::isfinite(rot.w + rot.x + rot.y + rot.z)) {
        b.pose = t->poseVersion();
        WarnOnce(b.rb, b.rb->name(), "ignored non-finite position");
        return;
    }
    // The object's origin and the body's differ by the centre of mass: an upright object at y = 3
    // with its centre at (0, 1, 0) puts the body at y = 4.
    const btTransform pose(ToBt(rot), ToBt(pos + rot * b.comApplied));
    btRigidBody& body = *b.body;
    ++geometry;
    // Read before the next line overwrites the marker.
    const bool placing = b.pose == 0;
    b.pose = t->poseVersion();
    body.setWorldTransform(pose);
    // A kinematic body's velocity comes from its last pose: on placing it
    // there is none, or its first step would fling what it touches.
    if (placing && b.kinematicApplied) body.setInterpolationWorldTransform(pose);
    if (!b.kinematicApplied) {
        // A teleport: the body keeps its velocity and is woken.
        body.setInterpolationWorldTransform(pose);
        body.activate(true);
    }
    if (body.isInWorld()) dynamics->updateSingleAabb(&body);
}

// Without settings, a body that is in the world and whose members are unchanged only gets a new
// pose if its transform moved. Otherwise the settings are compared with those last applied, and a
// full setup runs only on a difference.
void PhysicsWorld::SyncBody(BodySlot& b, bool settings) {
    Rigidbody* rb = b.rb;
    btRigidBody& body = *b.body;
    if (!settings && !b.membersDirty && body.isInWorld()) {
        if (rb->transform()->poseVersion() != b.pose) PushBodyPose(b);
        return;
    }
    const bool kinematic = rb->isKinematic || b.driven;
    if (b.membersDirty || !body.isInWorld() || kinematic != b.kinematicApplied || !Same(rb->mass, b.massApplied) ||
        rb->freezeRotation != b.freezeApplied || rb->centerOfMass != b.comApplied)
        ApplyBodySetup(b);
    // Negative or non-finite drag counts as none. After the conversion below, a drag of 2 loses 1
    // - e^-2, about 86 percent, of the speed per second.
    const float drag = std::isfinite(rb->drag) ? std::max(0.f, rb->drag) : 0.f;
    const float angularDrag = std::isfinite(rb->angularDrag) ? std::max(0.f, rb->angularDrag) : 0.f;
    // Our drag is a rate (1/s); Bullet wants the fraction lost per second.
    body.setDamping(1.f - std::exp(-drag), 1.f - std::exp(-angularDrag));
    // Must follow ApplyBodySetup: adding a dynamic body gives it the world's gravity, and Bullet
    // works out the weight from the mass set at this moment.
    body.setGravity(rb->useGravity ? dynamics->getGravity() : btVector3(0, 0, 0));
    if (rb->transform()->poseVersion() != b.pose) PushBodyPose(b);
}

void PhysicsWorld::SwapMesh(MeshCollider* m) {
    // Needs the new data in place already. Without a slot there is nothing to rebuild.
    if (m->slot) RefreshShape(*m->slot);
}

}  // namespace dravik
