/*
 * Keeps one Bullet world in step with the engine's colliders, bodies, wheels and joints. Add and
 * Remove maintain lists sorted by instance id and only mark structure as dirty; Sync later
 * decides, through ResolveStructure, whether a collider joins a body's compound or gets an object
 * of its own, then pushes poses and settings. Step runs Sync, the wheels, the solver, WriteBack
 * and CollectContacts in that order, since each works on what the one before left. PairFilter and
 * NearCallback decide which pairs Bullet tests. Slots are raw pointers shared by the lists, the
 * components and Bullet's user pointers, so Remove must clear every reference before it deletes
 * one.
 */
#include "engine/core/profiler.h"
#include "engine/physics/world.h"

#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/joints.h"
#include "engine/physics/heightfield_collider.h"
#include "engine/physics/layers.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/wheel_collider.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

#include <algorithm>
#include <set>
#include <utility>

namespace dravik {

namespace {

// Holding the world behind a function lets Exists ask about it without creating it; Get alone
// creates it on demand.
std::unique_ptr<PhysicsWorld>& Instance() {
    static std::unique_ptr<PhysicsWorld> world;
    return world;
}

// User index of a Bullet object: which slot kind its user pointer is.
constexpr int kColliderObject = 1;
// An object with neither index gives an empty Role, which PairFilter turns away.
constexpr int kBodyObject = 2;

// A solid collider inside a compound has no object of its own, so Bullet reports its body and
// collider stays null. A trigger riding a body has both pointers set.
struct Role {
    ColliderSlot* collider = nullptr;  // own object
    BodySlot* body = nullptr;          // rigid body object, or the body a trigger reports for
    bool trigger = false;
    bool controller = false;
    bool dynamic = false;  // a non-kinematic body
};

Role RoleOf(const btCollisionObject* o) {
    Role r;
    if (o->getUserIndex() == kBodyObject) {
        r.body = static_cast<BodySlot*>(o->getUserPointer());
        // This reads the kinematic state last applied to Bullet, not the Rigidbody's current
        // setting. For objects of their own, dynamic stays false even when their body is dynamic.
        r.dynamic = r.body && !r.body->kinematicApplied;
    } else if (o->getUserIndex() == kColliderObject) {
        r.collider = static_cast<ColliderSlot*>(o->getUserPointer());
        r.body = r.collider->body;
        r.trigger = r.collider->collider->isTrigger;
        r.controller = r.collider->isController;
    }
    return r;
}

Transform* RootTransformOf(const Role& r) {
    if (r.collider) return r.collider->collider->transform();
    return r.body ? r.body->rb->transform() : nullptr;
}

// Which pairs the broadphase keeps: those that can make a contact or a
// trigger event. Layers are checked later, per step, so a change applies at once.
struct PairFilter final : btOverlapFilterCallback {
    // A pair survives if one side is a trigger and either side belongs to a body or is a
    // controller, or if at least one side is a dynamic body. So a trigger riding a body is kept
    // against a static wall, while a controller against that wall, or two kinematic bodies, are
    // dropped. The same-body test keeps a trigger from reporting the body it rides.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const Role a = RoleOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const Role b = RoleOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        if (!a.collider && !a.body) return false;
        if (!b.collider && !b.body) return false;
        if (a.body && a.body == b.body) return false;
        // A controller never touches its own hierarchy.
        for (const auto& [c, other] : {std::pair{a, b}, std::pair{b, a}})
            if (c.controller)
                if (const Transform* t = RootTransformOf(other); t && t->IsChildOf(c.collider->collider->transform()))
                    return false;
        const bool aMoving = a.body || a.controller;
        const bool bMoving = b.body || b.controller;
        if (a.trigger || b.trigger) return aMoving || bMoving;
        const bool aDynamic = a.dynamic && !a.collider;
        const bool bDynamic = b.dynamic && !b.collider;
        return aDynamic || bDynamic;
    }
};

void ClearPair(btBroadphasePair& pair) {
    // Bullet gives a pair its algorithm when it first reaches the narrow phase, so before that
    // there are no contacts to clear.
    if (!pair.m_algorithm) return;
    // Kept between calls: clearing a pair allocates nothing once it has grown.
    static btManifoldArray manifolds;
    manifolds.resize(0);
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i) manifolds[i]->clearManifold();
}

// Runs for each overlapping pair during collision detection. A pair whose layers do not collide
// stays in the broadphase but skips the narrow phase, so turning the layers back on takes effect
// at the next step without the boxes having to part first.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!Layers::Collide(PhysicsWorld::LayerOf(o0), PhysicsWorld::LayerOf(o1))) {
        ClearPair(pair);  // no stale contact may be solved or reported
        return;
    }
    // Nothing stops what passes through a trigger, and a kept contact point
    // whose normal lies along that motion only grows deeper: it would hold
    // the pair "touching" until their broadphase boxes part. A trigger's
    // contacts are found afresh every step instead.
    if ((o0->getCollisionFlags() | o1->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE) ClearPair(pair);
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// The first cast that matches wins, and a type not listed becomes Other. Add calls this once and
// stores the answer in the slot.
ShapeKind KindOf(const Collider* c) {
    if (dynamic_cast<const BoxCollider*>(c)) return ShapeKind::Box;
    if (dynamic_cast<const SphereCollider*>(c)) return ShapeKind::Sphere;
    if (dynamic_cast<const CapsuleCollider*>(c)) return ShapeKind::Capsule;
    if (dynamic_cast<const CharacterController*>(c)) return ShapeKind::Controller;
    if (dynamic_cast<const MeshCollider*>(c)) return ShapeKind::Mesh;
    if (dynamic_cast<const HeightfieldCollider*>(c)) return ShapeKind::Heightfield;
    return ShapeKind::Other;
}

// The list must already be sorted by id. With ids 3 and 9 in it, 5 goes in before 9, so the order
// depends on ids and not on when items were added.
template <typename T>
void InsertById(std::vector<T*>& list, T* item) {
    auto at = std::lower_bound(list.begin(), list.end(), item, [](const T* x, const T* y) { return x->id < y->id; });
    list.insert(at, item);
}

// Keeps the order of the remaining items, so a sorted list stays sorted; an item that is not in
// the list changes nothing.
template <typename T>
void EraseItem(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// The hooks look the world up each time they run instead of holding a pointer, so they go on
// working after Reset replaces it. The flag keeps a later world from stepping twice a frame.
void InstallHooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Frame::AddHook(FramePhase::PhysicsStep, [] {
        if (PhysicsWorld::Exists()) PhysicsWorld::Get().Step(Time::fixedDeltaTime());
    });
    Frame::AddHook(FramePhase::PhysicsCallbacks, [] {
        if (PhysicsWorld::Exists()) PhysicsWorld::Get().DeliverCallbacks();
    });
}

}  // namespace

PhysicsWorld::PhysicsWorld() {
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    dispatcher->setNearCallback(NearCallback);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    filter = std::make_unique<PairFilter>();
    // From here on the pair cache asks this callback instead of comparing collision groups and
    // masks. Bullet keeps only the raw pointer; the filter member owns the object.
    dynamics->getPairCache()->setOverlapFilterCallback(filter.get());
    dynamics->setGravity(btVector3(0, -9.81f, 0));
    // Static colliders update their box when they move; bodies do every step.
    dynamics->setForceUpdateAllAabbs(false);
    // Same inputs, same order, same result: no solver randomisation.
    dynamics->getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Get() {
    auto& world = Instance();
    if (!world) {
        // The constructor is private, so make_unique cannot reach it.
        world.reset(new PhysicsWorld());
        InstallHooks();
    }
    return *world;
}

bool PhysicsWorld::Exists() { return Instance() != nullptr; }

// Rebuilds the Bullet world from nothing while the components stay registered. The owners are
// copied out first because Remove deletes slots and shrinks the lists being read. Joints leave
// first and return last, when their bodies exist again. Velocities survive because Remove stores
// them in the Rigidbody and Add reads them back, and gravity is carried over by hand.
void PhysicsWorld::Reset() {
    if (!Exists()) return;
    PhysicsWorld& old = Get();
    std::vector<Collider*> colliders;
    std::vector<Rigidbody*> bodies;
    const std::vector<WheelCollider*> wheels = old.wheelList;
    std::vector<Joint*> joints;
    for (JointSlot* j : old.jointList) joints.push_back(j->joint);
    for (Joint* j : joints) old.Remove(j);
    for (ColliderSlot* s : old.colliderList) colliders.push_back(s->collider);
    for (BodySlot* b : old.bodyList) bodies.push_back(b->rb);
    const btVector3 gravity = old.dynamics->getGravity();
    // With no pairs left, ForgetPairsOf returns early for each collider removed below.
    old.previousPairs.clear();  // a reset is not a departure: no Exit
    for (Collider* c : colliders) old.Remove(c);
    for (Rigidbody* rb : bodies) old.Remove(rb);
    Instance().reset(new PhysicsWorld());
    PhysicsWorld& fresh = Get();
    fresh.dynamics->setGravity(gravity);
    for (Rigidbody* rb : bodies) fresh.Add(rb);
    for (Collider* c : colliders) fresh.Add(c);
    for (WheelCollider* w : wheels) fresh.Add(w);
    for (Joint* j : joints) fresh.Add(j);
}

void PhysicsWorld::WarnOnce(const Object* who, const std::string& objectName, const std::string& what) {
    // The set lasts as long as the process, so Reset does not bring warnings back. The object's
    // name is not part of the key, and calls without an object share id 0.
    static std::set<std::pair<uint64_t, std::string>> said;
    if (said.emplace(who ? who->GetInstanceID() : 0, what).second)
        Log::Warning("Physics: {} on '{}'", what, objectName);
}

// A body's compound answers with the layer of the Rigidbody's own object, whatever layers its
// child colliders are on.
int PhysicsWorld::LayerOf(const btCollisionObject* o) {
    if (o->getUserIndex() == kBodyObject) return static_cast<BodySlot*>(o->getUserPointer())->rb->gameObject()->layer();
    if (o->getUserIndex() == kColliderObject)
        return static_cast<ColliderSlot*>(o->getUserPointer())->collider->gameObject()->layer();
    return 0;
}

// The index matters only for a body's compound. If no child holds it, the child with the lowest id
// stands in, and a body without children gives null.
ColliderSlot* PhysicsWorld::SlotOf(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kColliderObject) return static_cast<ColliderSlot*>(o->getUserPointer());
    if (o->getUserIndex() != kBodyObject) return nullptr;
    const BodySlot* b = static_cast<BodySlot*>(o->getUserPointer());
    for (ColliderSlot* s : b->children)
        if (s->childIndex == childIndex) return s;
    return b->children.empty() ? nullptr : b->children.front();
}

Collider* PhysicsWorld::ColliderOf(const btCollisionObject* o, int childIndex) {
    ColliderSlot* s = SlotOf(o, childIndex);
    return s ? s->collider : nullptr;
}

// Adding twice does nothing. No shape or Bullet object is made here; that waits for PlaceCollider
// in the next ResolveStructure. A controller needs the full pass because only that pass recomputes
// which bodies are driven.
void PhysicsWorld::Add(Collider* c) {
    if (c->slot) return;
    auto* s = new ColliderSlot();
    s->collider = c;
    s->id = c->GetInstanceID();
    s->isController = dynamic_cast<CharacterController*>(c) != nullptr;
    s->kind = KindOf(c);
    s->inWorld = true;
    c->slot = s;
    InsertById(colliderList, s);
    if (s->isController) structureDirty = structureFull = true;  // its body is driven now
    else QueueStructure(*s);
}

void PhysicsWorld::Remove(Collider* c) {
    ColliderSlot* s = c->slot;
    if (!s) return;
    // Exit goes out first, while the slot and its link to the body are still intact for the
    // callbacks.
    ForgetPairsOf(s);
    DetachFromBody(*s);
    if (s->object) dynamics->removeCollisionObject(s->object.get());
    EraseItem(colliderList, s);
    // A slot left in the queue would be read by ResolveStructure after its deletion.
    if (s->structureQueued) EraseItem(structureQueue, s);
    if (s->isController) structureDirty = structureFull = true;
    c->slot = nullptr;
    delete s;
}

// The body starts with a placeholder mass of 1 and an empty compound, and is not yet part of the
// Bullet world when this returns.
void PhysicsWorld::Add(Rigidbody* rb) {
    if (rb->slot) return;
    auto* b = new BodySlot();
    b->rb = rb;
    b->id = rb->GetInstanceID();
    b->compound = std::make_unique<btCompoundShape>();
    btRigidBody::btRigidBodyConstructionInfo info(1.f, nullptr, b->compound.get());
    b->body = std::make_unique<btRigidBody>(info);
    b->body->setUserIndex(kBodyObject);
    b->body->setUserPointer(b);
    // With this flag Bullet does not give the body the world's gravity, neither when it is added
    // nor when setGravity is called.
    b->body->setFlags(b->body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->body->setLinearVelocity(ToBt(rb->pendingVelocity));
    b->body->setAngularVelocity(ToBt(rb->pendingAngular));
    b->inWorld = true;
    rb->slot = b;
    InsertById(bodyList, b);
    structureDirty = structureFull = true;
}

void PhysicsWorld::Remove(Rigidbody* rb) {
    BodySlot* b = rb->slot;
    if (!b) return;
    // Constraints hold references to the Bullet body, so they must go before it is freed.
    for (JointSlot* j : jointList)
        if (j->a == b || j->b == b) DropConstraint(*j);
    rb->pendingVelocity = ToGlm(b->body->getLinearVelocity());
    rb->pendingAngular = ToGlm(b->body->getAngularVelocity());
    // Its colliders fall back to static (or join a body further up).
    for (ColliderSlot* s : colliderList)
        if (s->body == b) DetachFromBody(*s);
    if (b->body->isInWorld()) dynamics->removeRigidBody(b->body.get());
    EraseItem(bodyList, b);
    rb->slot = nullptr;
    delete b;
    structureDirty = structureFull = true;
}

void PhysicsWorld::Add(WheelCollider* w) {
    if (std::find(wheelList.begin(), wheelList.end(), w) != wheelList.end()) return;
    auto at = std::lower_bound(wheelList.begin(), wheelList.end(), w, [](const WheelCollider* a, const WheelCollider* b) {
        return a->GetInstanceID() < b->GetInstanceID();
    });
    wheelList.insert(at, w);
}

void PhysicsWorld::Remove(WheelCollider* w) { EraseItem(wheelList, w); }

// Clears the record of what the shape was built from, and the pose counter too, since Sync would
// otherwise return early when no transform has moved.
void PhysicsWorld::MarkShapeChanged(Collider* c) {
    if (!c->slot) return;
    c->slot->builtKey = 0;
    c->slot->builtScale = glm::vec3(0.f);
    syncedPoseCounter = ~0ull;
}

// Only undoes the link to the body. An object of its own stays as it is, for AttachToBody or
// Remove to deal with.
void PhysicsWorld::DetachFromBody(ColliderSlot& s) {
    if (!s.body) return;
    BodySlot* b = s.body;
    if (s.inCompound) {
        EraseItem(b->children, &s);
        b->membersDirty = true;
    }
    s.inCompound = false;
    s.childIndex = -1;
    s.body = nullptr;
}

void PhysicsWorld::AttachToBody(ColliderSlot& s, BodySlot* b) {
    DetachFromBody(s);
    s.body = b;
    const bool ownObject = !b || s.collider->isTrigger || s.isController;
    if (ownObject) {
        PlaceOwnObject(s);
        return;
    }
    // From now on the collider is represented by its part in the compound; keeping its own object
    // as well would make it collide twice. A broadphase handle shows that the object is in the
    // Bullet world.
    if (s.object && s.object->getBroadphaseHandle()) dynamics->removeCollisionObject(s.object.get());
    s.object.reset();
    InsertById(b->children, &s);
    s.inCompound = true;
    b->membersDirty = true;
}

// A full pass also covers whatever was queued, so the queue is emptied either way. The driven
// flags are refreshed before any collider is placed. Resetting the pose counter makes the
// following Sync visit everything, even if no transform moved.
void PhysicsWorld::ResolveStructure() {
    structureDirty = false;
    if (structureFull) {
        structureFull = false;
        for (BodySlot* b : bodyList) {
            const auto* cc = b->rb->gameObject()->GetComponent<CharacterController>();
            b->driven = cc && cc->slot;
        }
        for (ColliderSlot* s : colliderList) PlaceCollider(*s);
    } else {
        // In id order, as the full pass goes, so a compound's parts come in one order.
        std::sort(structureQueue.begin(), structureQueue.end(),
                  [](const ColliderSlot* a, const ColliderSlot* b) { return a->id < b->id; });
        for (ColliderSlot* s : structureQueue) PlaceCollider(*s);
    }
    for (ColliderSlot* s : structureQueue) s->structureQueued = false;
    structureQueue.clear();
    syncedPoseCounter = ~0ull;
}

void PhysicsWorld::QueueStructure(ColliderSlot& s) {
    structureDirty = true;
    if (s.structureQueued) return;
    s.structureQueued = true;
    structureQueue.push_back(&s);
}

// Puts a collider where it belongs: in the compound of the nearest body
// above it, or on an object of its own.
void PhysicsWorld::PlaceCollider(ColliderSlot& s) {
    BodySlot* want = nullptr;
    // The walk starts at the collider's own object and stops at the first registered body. A
    // collider under a door body under a car body therefore joins the door. A Rigidbody without a
    // slot is passed over.
    for (const Transform* t = s.collider->transform(); t && !want; t = t->parent())
        if (auto* rb = t->gameObject()->GetComponent<Rigidbody>(); rb && rb->slot) want = rb->slot;
    // A controller takes only a body on its own object, never one further up the hierarchy.
    if (s.isController) {
        auto* own = s.collider->gameObject()->GetComponent<Rigidbody>();
        want = own ? own->slot : nullptr;
    }
    const bool shouldOwn = !want || s.collider->isTrigger || s.isController;
    if (!s.shape) BuildShape(s);
    // The body alone does not settle it. If a solid part of a compound becomes a trigger, want is
    // unchanged, but shouldOwn is now true while inCompound still is too, so placed is false and
    // the collider moves to an object of its own.
    const bool placed = shouldOwn ? !s.inCompound && (s.object != nullptr || !s.shape) : s.inCompound;
    if (s.body == want && placed) return;
    if (!s.shape) BuildShape(s);
    AttachToBody(s, want);
}

// Takes the object out of the world before changing its shape and flags, then adds it again. A
// collider without a shape, such as an empty mesh, ends up with no object.
void PhysicsWorld::PlaceOwnObject(ColliderSlot& s) {
    if (!s.shape) BuildShape(s);
    if (s.object && s.object->getBroadphaseHandle()) dynamics->removeCollisionObject(s.object.get());
    if (!s.shape) {
        s.object.reset();
        return;
    }
    if (!s.object) s.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *s.object;
    o.setCollisionShape(s.shape.get());
    o.setUserIndex(kColliderObject);
    o.setUserPointer(&s);
    int flags = 0;
    if (s.isController) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    else if (!s.body) flags |= btCollisionObject::CF_STATIC_OBJECT;
    else flags |= btCollisionObject::CF_KINEMATIC_OBJECT;  // a trigger riding a body
    if (s.collider->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    // Bullet skips pairs in which both objects are inactive, so these are kept awake to go on
    // being tested against sleeping bodies.
    if (s.collider->isTrigger || s.isController || s.body) o.forceActivationState(DISABLE_DEACTIVATION);
    // The pose must be set before adding, because Bullet computes the broadphase box from it at
    // that moment.
    PushPose(s);
    dynamics->addCollisionObject(&o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
}

// Only the partners hear about the departure, not the collider that leaves. The pairs are copied
// out and erased before any callback runs, so a callback that removes colliders finds them already
// gone and cannot trigger the same Exit again.
void PhysicsWorld::ForgetPairsOf(ColliderSlot* s) {
    std::vector<Pair> leaving;
    for (const Pair& p : previousPairs)
        if (p.a == s->id || p.b == s->id) leaving.push_back(p);
    if (leaving.empty()) return;
    previousPairs.erase(std::remove_if(previousPairs.begin(), previousPairs.end(),
                                       [s](const Pair& p) { return p.a == s->id || p.b == s->id; }),
                        previousPairs.end());
    current.erase(std::remove_if(current.begin(), current.end(),
                                 [s](const ContactSet& c) { return c.pair.a == s->id || c.pair.b == s->id; }),
                  current.end());
    Collider* gone = s->collider;
    for (const Pair& p : leaving) {
        Collider* partner = p.a == s->id ? p.cb.get() : p.ca.get();
        if (!partner || !partner->gameObject()->activeInHierarchy()) continue;
        if (p.trigger) {
            for (const auto& comp : partner->gameObject()->Components())
                if (comp->isActiveAndEnabled()) comp->OnTriggerExit(gone);
        } else {
            Collision c;
            c.collider = gone;
            c.rigidbody = gone->attachedRigidbody();
            c.gameObject = gone->gameObject();
            for (const auto& comp : partner->gameObject()->Components())
                if (comp->isActiveAndEnabled()) comp->OnCollisionExit(c);
        }
    }
}

void PhysicsWorld::Sync(bool settings) {
    if (structureDirty) ResolveStructure();
    // Settings are compared only on request, so between steps a call with nothing moved ends here.
    if (!settings && Transform::latestPoseVersion() == syncedPoseCounter) return;
    // Colliders go before bodies because they can change which compound they belong to, and joints
    // come last, once both of their bodies are up to date.
    for (ColliderSlot* s : colliderList) SyncCollider(*s, settings);
    if (structureDirty) ResolveStructure();  // a trigger flag changed
    for (BodySlot* b : bodyList) SyncBody(*b, settings);
    for (JointSlot* j : jointList) SyncJoint(*j);
    syncedPoseCounter = Transform::latestPoseVersion();
}

void PhysicsWorld::Step(float seconds) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative values;
    // isfinite then stops infinity.
    if (!(seconds > 0.f) || !std::isfinite(seconds)) return;
    static const int section = Profiler::Section("physics");
    ProfileScope scope(section);
    lastStep = seconds;
    Sync(true);  // sizes and body settings are checked every step
    for (size_t i = 0; i < wheelList.size(); ++i) wheelList[i]->Simulate(seconds);
    // Keeps the velocities from before the solver changes them; after the step, the speed at which
    // bodies met is no longer in Bullet.
    for (BodySlot* b : bodyList) {
        b->preStepVelocity = ToGlm(b->body->getLinearVelocity());
        b->preStepAngular = ToGlm(b->body->getAngularVelocity());
    }
    // Zero substeps makes Bullet advance once by exactly this time, without saving up a remainder:
    // 0.02 gives one step of 0.02.
    dynamics->stepSimulation(seconds, 0, seconds);
    WriteBack();
    CollectContacts();
    // Makes the next Sync do a full pass, whatever the pose version says after WriteBack.
    syncedPoseCounter = ~0ull;
}

void PhysicsWorld::WriteBack() {
    for (BodySlot* b : bodyList) {
        // Kinematic bodies follow their transforms, not the reverse, and a sleeping body has not
        // moved.
        if (b->kinematicApplied || !b->body->isInWorld() || !b->body->isActive()) continue;
        const btTransform& t = b->body->getWorldTransform();
        const glm::quat rot = ToGlm(t.getRotation());
        // Bullet's origin is the centre of mass, so its offset is turned with the body and taken
        // off. With the origin at y = 2 and an offset of 0.5 up, an upright body gets y = 1.5, and
        // one turned upside down gets 2.5.
        const glm::vec3 pos = ToGlm(t.getOrigin()) - rot * b->comApplied;
        if (!IsFinite(pos)) {
            WarnOnce(b->rb, b->rb->name(), "ignored a non-finite pose from the solver");
            continue;
        }
        Transform* tr = b->rb->transform();
        tr->SetPositionAndRotation(pos, rot);
        // Storing the version this write produced lets it be told apart from a later move by game
        // code.
        b->pose = tr->poseVersion();
    }
}

}  // namespace dravik
