#pragma once
// The physics world behind PhysicsWorld: Bullet objects, the records that tie them to
// components, the pair tracking for events. Private to platform/physics.

#include "platform/core/Events.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/TyreModel.h"
#include "platform/physics/detail/Convert.h"
#include "platform/physics/detail/SceneryGrid.h"
#include "platform/physics/detail/WheelSets.h"

#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ic {
class Collider;
class PhysicsWheel;
class Rigidbody;
}  // namespace ic

namespace ic::detail {

struct BodyRecord;
struct ColliderRecord;
class WheelSet;

enum class TagKind : uint8_t { Body, Static, Trigger };

// The user pointer of every Bullet object we create.
struct ObjectTag {
    TagKind kind = TagKind::Static;
    uint64_t serial = 0;           // creation order: pairs are ordered by it, for determinism
    GameObject* object = nullptr;  // the object that carries the Bullet object (gets its events)
    uint64_t objectId = 0;
    BodyRecord* body = nullptr;
    ColliderRecord* collider = nullptr;  // standalone colliders only
    BodyRecord* ownerBody = nullptr;     // a trigger riding below a body ignores that body
    int layer = 0;
    bool kinematic = false;
};

inline const ObjectTag* tagOf(const btCollisionObject* o) {
    return o ? static_cast<const ObjectTag*>(o->getUserPointer()) : nullptr;
}

struct MeshData {
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
};

struct ColliderRecord {
    Collider* component = nullptr;
    uint64_t order = 0;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<MeshData> mesh;
    Vec3 shapeCenter{};  // volume centre in the collider object's space
    float volume = 0;
    bool dirty = true;  // owner to resolve, shape to build
    bool shapeBuilt = false;
    BodyRecord* owner = nullptr;  // when part of a body's compound
    // Standalone (static or trigger) colliders own a collision object.
    std::unique_ptr<btCollisionObject> object;
    ObjectTag tag;
    // Where it was last placed, and from what: checking these is much cheaper than working out
    // the world pose of thousands of static colliders every step.
    Vec3 lastLocalPos{};
    Quat lastLocalRot{};
    const GameObject* lastParent = nullptr;
    Vec3 lastParentPos{}, lastParentScale{};
    Quat lastParentRot{};
};

struct BodyRecord {
    Rigidbody* component = nullptr;
    uint64_t order = 0;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::vector<ColliderRecord*> colliders;
    std::vector<PhysicsWheel*> wheels;
    std::unique_ptr<WheelSet> wheelSet;
    ObjectTag tag;
    bool inWorld = false;
    bool shapeDirty = true;
    bool kinematic = false;
    // Tuning as last applied to Bullet.
    float mass = -1, drag = -1, angularDrag = -1;
    bool useGravity = true;
    Vec3 com{};  // centre of mass in the object's space
    // The object-space pose we last wrote, to notice a transform moved by hand.
    Vec3 writtenLocalPos{};
    Quat writtenLocalRot{};
    GameObject* writtenParent = nullptr;
    bool written = false;
    // Before-step state, for contact velocities and trigger sweeps.
    btVector3 preVelocity{0, 0, 0}, preAngular{0, 0, 0};
    btTransform preTransform = btTransform::getIdentity();
    // Bullet finds contacts before it moves bodies, so each step's manifolds describe the poses
    // at its start: trigger sweeps cover the step before, from here to preTransform.
    btTransform sweepFrom = btTransform::getIdentity();
    btVector3 halfExtents{0.5f, 0.5f, 0.5f};  // of the local bounding box
    uint64_t readdedStep = 0;
    std::vector<btCollisionShape*> childShapes;  // for sweeps: convex children in COM space
    std::vector<btTransform> childTransforms;
};

class WorldImpl {
public:
    WorldImpl(PhysicsWorld& owner, Engine& engine, const PhysicsSettings& settings);
    ~WorldImpl();
    WorldImpl(const WorldImpl&) = delete;
    WorldImpl& operator=(const WorldImpl&) = delete;

    // ---- registration (from components) ------------------------------------------------
    void addBody(Rigidbody& rb);
    void removeBody(Rigidbody& rb);
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void refreshCollider(Collider& c);
    void addWheel(PhysicsWheel& w);
    void removeWheel(PhysicsWheel& w);

    // Brings Bullet in line with the components (new, removed, re-parented; with `tuning`, also
    // the bodies' tuning fields). Cheap when nothing changed, so queries may call it freely.
    void sync(bool tuning = false);
    void step(float dt);

    // ---- bodies ------------------------------------------------------------------------
    void setKinematic(BodyRecord& b, bool kinematic);
    void teleport(BodyRecord& b, Vec3 position, Quat rotation);
    void applyMassProperties(BodyRecord& b);  // after centre of mass or inertia changes
    Vec3 objectPosition(const BodyRecord& b) const;
    Quat objectRotation(const BodyRecord& b) const;

    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                      TriggerHits triggers, const Rigidbody* ignore = nullptr);
    // Bullet's ray test (every object the callback wants, nearest hit), the scenery taken from
    // the grid instead of the broadphase's tree.
    void rayTest(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& result);

    // ---- filters -----------------------------------------------------------------------
    bool layersCollide(int a, int b) const { return (layerMatrix_[a & 31] >> (b & 31)) & 1u; }
    void setLayerCollision(int a, int b, bool collide);
    bool pairAllowed(const ObjectTag& a, const ObjectTag& b) const;

    Engine& engine() { return engine_; }
    btDiscreteDynamicsWorld& world() { return *world_; }
    const PhysicsSettings& settings() const { return settings_; }
    PhysicsSettings& settings() { return settings_; }
    uint64_t stepCount() const { return steps_; }
    uint64_t posesRestored() const { return posesRestored_; }
    size_t bodyCount() const { return bodies_.size(); }
    size_t colliderCount() const { return colliders_.size(); }
    ColliderRecord* colliderAt(const btCollisionObject* o, int childIndex) const;
    // The tyre curve table for a shape and curvature, built once per world.
    std::shared_ptr<const tyre::CurveTable> curve(float shape, float curvature);

private:
    struct Pair {
        const btCollisionObject* a = nullptr;  // lower serial first
        const btCollisionObject* b = nullptr;
        uint64_t idA = 0, idB = 0;  // their objects
        bool trigger = false;
        bool active = false;  // touching / overlapping
        int unseenSteps = 0;  // steps in a row without contact points
    };
    struct Event {
        enum class Kind { Collision, TriggerEnter, TriggerExit } kind;
        uint64_t receiver = 0, other = 0;
        Collision collision;
    };
    using PairKey = std::pair<uint64_t, uint64_t>;

    BodyRecord* resolveBody(GameObject& from) const;
    void buildShape(ColliderRecord& c);
    void resolveCollider(ColliderRecord& c);
    void makeStandalone(ColliderRecord& c);
    void dropStandalone(ColliderRecord& c);
    void rebuildBody(BodyRecord& b);
    void addToWorld(BodyRecord& b);
    void removeFromWorld(BodyRecord& b);
    void syncTuning(BodyRecord& b);
    void attachWheels();
    void followTransforms(float dt);
    void writeBack();
    void collectEvents();
    void sweepTriggers(std::vector<Event>& out);
    void dispatch(std::vector<Event>& events);
    void forgetPairs(const btCollisionObject* o);
    void wakeTouching(const btCollisionObject* o);
    void markSubtreeDirty(GameObject& root);
    void placeStandalone(ColliderRecord& c);
    btTransform colliderLocal(const BodyRecord& b, const ColliderRecord& c) const;
    void refreshMass(BodyRecord& b);
    void applyGravityMode(BodyRecord& b);
    Vec3 pointVelocity(const ObjectTag& t, const btVector3& p, bool before) const;
    void addEnter(const Pair& p, const btVector3& point, const btVector3& normal, std::vector<Event>& out);
    void addTrigger(const Pair& p, bool enter, std::vector<Event>& out);
    void holdBodies(bool afterStep);
    static void preTickCallback(btDynamicsWorld* world, btScalar dt);
    static void tickCallback(btDynamicsWorld* world, btScalar dt);
    void rebuildStillTree();

    PhysicsWorld& owner_;
    Engine& engine_;
    PhysicsSettings settings_;
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btOverlapFilterCallback> filter_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    WheelSets wheelSets_;  // the one action that steps every body's wheels

    SceneryGrid scenery_;
    std::vector<btBroadphaseProxy*> bodyProxies_;  // of the bodies in the world
    // The bodies' boxes for rays, by their lowest X, sorted again when Bullet may have moved them
    // (each step before it finds contacts) or a body came, went or was put somewhere.
    struct BodyBox {
        btScalar minX;
        btBroadphaseProxy* proxy;
    };
    std::vector<BodyBox> bodyBoxes_;
    btScalar widestBody_ = 0;
    bool bodyBoxesStale_ = true;
    void sortBodyBoxes();
    std::vector<btCollisionObject*> rayCandidates_;
    std::vector<std::unique_ptr<BodyRecord>> bodies_;
    std::vector<std::unique_ptr<ColliderRecord>> colliders_;
    std::vector<PhysicsWheel*> wheels_;
    bool collidersDirty_ = false, wheelsDirty_ = false, shapesDirty_ = false;
    uint64_t nextSerial_ = 1;
    uint64_t steps_ = 0;
    uint64_t posesRestored_ = 0;  // bodies put back after a step left their pose no number
    uint32_t layerMatrix_[32];

    std::map<std::pair<float, float>, std::shared_ptr<const tyre::CurveTable>> curves_;
    std::map<PairKey, Pair> pairs_;
    std::vector<PairKey> triggerPairsThisStep_;  // inside at the start or the end of the step
    std::vector<Event> events_;
    // Trigger overlaps ended by one side leaving the world: reported with the next step's events.
    std::vector<Event> pendingExits_;
    bool dispatching_ = false;
    // Shapes that a body's compound may still point at until the body is rebuilt.
    std::vector<std::unique_ptr<ColliderRecord>> retiredColliders_;
    std::vector<std::unique_ptr<btCollisionShape>> retiredShapes_;
    std::vector<std::unique_ptr<MeshData>> retiredMeshes_;
    bool warnedTeleportDuringStep_ = false;
    // Leaves of the broadphase's tree of things at rest when it was last built from the top.
    static constexpr int kStillTreeSlack = 8;
    int stillLeavesBuilt_ = 0;
};

}  // namespace ic::detail
