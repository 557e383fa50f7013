// engine/physics/world.h
//
// The one Bullet world of the process and what it keeps per collider and
// per body. Private to this library: only its .cpp files include it, so no
// Bullet type reaches game code.
#pragma once
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dravik {

class CharacterController;
class HeightfieldCollider;
class MeshCollider;
class WheelCollider;
class Joint;

inline btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat ToGlm(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

// A mesh collider's copy of its triangles and the tree built over them.
struct TriangleData {
    std::vector<glm::vec3> positions;  // three per triangle, side by side
    std::vector<int32_t> indices;      // 0, 1, 2, ...: Bullet reads triangles through them
    int given = 0;                     // triangles taken from the mesh
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btOptimizedBvh> ownTree;  // built by us, read by the shape: outlives it
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    // The built tree as our own walks read it, found once so a ray does not
    // chase pointers through the shape: its nodes and quantization
    // (p = treeOrigin + q * treeUnit). Null when the tree is not quantized.
    btOptimizedBvh* tree = nullptr;
    const btQuantizedBvhNode* nodes = nullptr;
    btVector3 treeOrigin{0, 0, 0}, treeUnit{1, 1, 1};
};

struct BodySlot;

enum class ShapeKind { Box, Sphere, Capsule, Controller, Mesh, Heightfield, Other };

struct ColliderSlot {
    Collider* collider = nullptr;
    ShapeKind kind = ShapeKind::Other;  // found once, so hot loops need no casts
    uint64_t id = 0;  // the collider's instance id: every ordering uses it
    std::unique_ptr<btCollisionShape> shape;                 // null: no shape (empty mesh)
    std::vector<std::unique_ptr<btCollisionShape>> parts;   // pieces a compound shape owns
    std::shared_ptr<TriangleData> triangles;                 // keeps a mesh alive while used
    std::vector<float> heightCopy;                           // a heightfield reads this in place
    std::unique_ptr<btCollisionObject> object;               // own object: static, trigger, controller
    BodySlot* body = nullptr;    // the body it belongs to (triggers too, for reporting)
    int childIndex = -1;         // its place in the body's compound
    bool inCompound = false;
    bool structureQueued = false;  // in structureQueue
    glm::vec3 shapeOffset{0.f};  // centre of the built shape in the object's frame
    glm::vec3 builtScale{0.f};
    uint64_t builtKey = 0;       // hash of the size fields the shape was built from
    bool builtTrigger = false;
    uint64_t pose = 0;           // transform pose version last pushed
    bool inWorld = false;
    bool isController = false;
    bool warnedDynamicMesh = false;
};

struct JointSlot {
    Joint* joint = nullptr;
    std::unique_ptr<btTypedConstraint> constraint;
    BodySlot* a = nullptr;  // the bodies it was made for
    BodySlot* b = nullptr;
};

struct BodySlot {
    Rigidbody* rb = nullptr;
    uint64_t id = 0;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderSlot*> children;  // by collider id
    uint64_t pose = 0;
    bool kinematicApplied = false;
    bool membersDirty = true;
    bool inWorld = false;
    bool driven = false;  // a CharacterController on its object moves it
    glm::vec3 comApplied{0.f};
    float massApplied = 0.f;
    bool freezeApplied = false;
    glm::vec3 preStepVelocity{0.f};
    glm::vec3 preStepAngular{0.f};
};

class PhysicsWorld {
public:
    static PhysicsWorld& Get();
    static bool Exists();
    static void Reset();

    btDiscreteDynamicsWorld& bullet() { return *dynamics; }

    void Add(Collider* c);
    void Remove(Collider* c);
    void Add(Rigidbody* rb);
    void Remove(Rigidbody* rb);
    void Add(Joint* j);
    void Remove(Joint* j);
    void Add(WheelCollider* w);
    void Remove(WheelCollider* w);
    void MarkStructureChanged() { structureDirty = structureFull = true; }
    void MarkShapeChanged(Collider* c);
    // Pushes moved transforms to Bullet (and, with `settings`, changed sizes
    // and body settings too). Cheap when nothing moved since the last call.
    void Sync(bool settings = false);
    bool IsSynced() const { return !structureDirty && Transform::latestPoseVersion() == syncedPoseCounter; }
    // The caller moved one transform and pushed it itself.
    void MarkSynced() { syncedPoseCounter = Transform::latestPoseVersion(); }
    void Step(float seconds);
    void DeliverCallbacks();

    // Replaces a mesh collider's shape with its current triangle data.
    void SwapMesh(MeshCollider* m);
    // Moves a collider's own Bullet object to its transform now.
    void PushPose(ColliderSlot& s);

    static ColliderSlot* SlotOf(const btCollisionObject* o, int childIndex);
    static Collider* ColliderOf(const btCollisionObject* o, int childIndex);
    static int LayerOf(const btCollisionObject* o);
    static ColliderSlot* Slot(Collider* c) { return c->slot; }
    static BodySlot* Slot(Rigidbody* rb) { return rb->slot; }
    static Rigidbody* BodyOf(const ColliderSlot* s) { return s && s->body ? s->body->rb : nullptr; }

    // Warns once per object and kind ("non-finite force").
    static void WarnOnce(const Object* who, const std::string& objectName, const std::string& what);

    void ForgetPairsOf(ColliderSlot* s);  // gives its partners Exit now
    const std::vector<ColliderSlot*>& colliders() const { return colliderList; }
    float stepSeconds() const { return lastStep; }
    // Raised whenever a shape is rebuilt or a static or kinematic collider
    // moves: a controller that has not moved since needs no overlap check.
    uint64_t geometryVersion() const { return geometry; }

    ~PhysicsWorld();

private:
    PhysicsWorld();
    void BuildShape(ColliderSlot& s);
    void BuildHeightfield(ColliderSlot& s, HeightfieldCollider& h, const glm::vec3& scale);
    void RefreshShape(ColliderSlot& s);
    void ApplyBodySetup(BodySlot& b);
    void PushBodyPose(BodySlot& b);
    void SyncJoint(JointSlot& s);
    void DropConstraint(JointSlot& s);
    void AttachToBody(ColliderSlot& s, BodySlot* b);
    void DetachFromBody(ColliderSlot& s);
    void PlaceOwnObject(ColliderSlot& s);
    // Refits a controller's broadphase box only once the capsule has left it.
    void FitControllerBox(btCollisionObject& o);
    void RebuildCompound(BodySlot& b);
    void ResolveStructure();
    void QueueStructure(ColliderSlot& s);
    void PlaceCollider(ColliderSlot& s);
    void SyncCollider(ColliderSlot& s, bool settings);
    void SyncBody(BodySlot& b, bool settings);
    void WriteBack();
    void CollectContacts();

    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics;
    std::unique_ptr<btOverlapFilterCallback> filter;

    std::vector<ColliderSlot*> colliderList;  // by id
    std::vector<BodySlot*> bodyList;          // by id
    std::vector<WheelCollider*> wheelList;    // by instance id
    std::vector<JointSlot*> jointList;        // by instance id
    // What the next ResolveStructure places: the queued colliders only, or,
    // once a body or a walking capsule came or went, every collider (a body
    // takes in the colliders beneath it). A world streaming chunk colliders
    // in every frame would otherwise walk every collider's parents each time.
    bool structureDirty = true;
    bool structureFull = true;
    std::vector<ColliderSlot*> structureQueue;
    uint64_t syncedPoseCounter = ~0ull;
    float lastStep = 0.02f;
    uint64_t geometry = 1;

public:
    // Contact and trigger pairs of the last step, sorted by (a, b, kind).
    struct Pair {
        uint64_t a = 0, b = 0;  // collider ids, a < b
        bool trigger = false;
        Ref<Collider> ca, cb;
        bool operator<(const Pair& o) const {
            return a != o.a ? a < o.a : b != o.b ? b < o.b : trigger < o.trigger;
        }
        bool operator==(const Pair& o) const { return a == o.a && b == o.b && trigger == o.trigger; }
    };
    struct ContactSet {
        Pair pair;
        std::vector<ContactPoint> points;  // normals point from b towards a
        glm::vec3 impulseOnA{0.f};
        glm::vec3 relativeVelocityA{0.f};
    };

private:
    std::vector<Pair> previousPairs;
    std::vector<ContactSet> current;
};

}  // namespace dravik
