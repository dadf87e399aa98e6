#pragma once
// Inside the physics layer: the Bullet objects behind scenes and actors.
// Only platform/Physics*.cpp include this.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <condition_variable>
#include <memory_resource>
#include <mutex>
#include <span>
#include <thread>

#include "platform/PhysicsSdk.h"

// What each Bullet collision object carries in its user index 3.
enum PhysicsObjectBits : int {
    kObjectDynamic = 1 << 0,
    kObjectKinematic = 1 << 1,
    kObjectTrigger = 1 << 2,
    kObjectNoCollision = 1 << 3,
    // A trigger whose shape has its ray casting turned off.
    kObjectNoRaycast = 1 << 4,
};
// Bits 8-12 of user index 3: the dominance group, read by the solver.
constexpr int kDominanceShift = 8;

inline btVector3 toBt(const NxVec3& v) {
    return {v.x, v.y, v.z};
}
inline NxVec3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btTransform toBt(const NxMat34& m) {
    btMatrix3x3 basis(m.M.m[0][0], m.M.m[0][1], m.M.m[0][2], m.M.m[1][0], m.M.m[1][1], m.M.m[1][2],
                      m.M.m[2][0], m.M.m[2][1], m.M.m[2][2]);
    return btTransform(basis, toBt(m.t));
}
inline NxMat34 fromBt(const btTransform& t) {
    NxMat34 m;
    const btMatrix3x3& b = t.getBasis();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.M.m[r][c] = b[r][c];
    m.t = fromBt(t.getOrigin());
    return m;
}
inline NxMat33 fromBt(const btMatrix3x3& b) {
    NxMat33 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = b[r][c];
    return m;
}

// The Bullet side of one actor. It shares one block of the scene's actor
// memory with its actor.
struct NxActorImpl {
    explicit NxActorImpl(std::pmr::memory_resource* memory) : solids(memory), triggers(memory) {}

    std::uint32_t serial = 0;
    btRigidBody* body = nullptr;
    // The collision shape of the body: a primitive, a shared mesh shape, a
    // compound of the solid shapes, or an empty shape.
    btCollisionShape* shape = nullptr;
    btCompoundShape* compound = nullptr;
    // Shapes this actor made (primitives, the compound, the empty shape).
    btAlignedObjectArray<btCollisionShape*> ownedShapes;
    // The solid shapes in child order.
    std::pmr::vector<NxShape*> solids;
    std::pmr::vector<NxShape*> triggers;
    // The body frame relative to the actor frame (centre of mass and
    // principal axes); the actor pose is body * inverse(massFrame).
    btTransform massFrame = btTransform::getIdentity();
    btTransform massFrameInverse = btTransform::getIdentity();
    bool hasMassFrame = false;
    // Where a trigger shape sits relative to the body frame.
    std::vector<btTransform> triggerOffsets;
    bool hasKinematicTarget = false;
    btTransform kinematicTarget;
    float userMaxAngularVelocity = -1.0f;
    std::vector<NxJoint*> joints;
    // Where the actor stands in its scene's actor list.
    std::size_t slot = 0;
};

// One contact pair gathered during a step.
struct ContactEntry {
    std::uint64_t key = 0;
    NxActor* actors[2] = {nullptr, nullptr};
    std::uint32_t flags = 0;
    btVector3 normalImpulse{0, 0, 0};
    btVector3 frictionImpulse{0, 0, 0};
    std::uint32_t pointCount = 0;
    NxContactPoint points[4];
};

struct TriggerEntry {
    std::uint64_t key = 0;
    NxShape* trigger = nullptr;
    NxShape* other = nullptr;
};

// A pair that touched in the last step: what an end-of-touch report needs.
struct TouchedPair {
    std::uint64_t key = 0;
    NxActor* actors[2] = {nullptr, nullptr};
    std::uint32_t flags = 0;
};

// A report to deliver: the pair's merged entry in contactsNow, or for a pair
// that stopped touching none (entry is noEntry, no impulses or points).
struct ContactEvent {
    static constexpr std::uint32_t noEntry = 0xFFFFFFFFu;
    std::uint32_t entry = noEntry;
    NxActor* actors[2] = {nullptr, nullptr};
    std::uint32_t events = 0;
};

struct TriggerEvent {
    NxShape* trigger = nullptr;
    NxShape* other = nullptr;
    std::uint32_t status = 0;
};

class PhysicsBroadphaseFilter : public btOverlapFilterCallback {
public:
    explicit PhysicsBroadphaseFilter(const std::uint32_t* groupMasks) : mGroupMasks(groupMasks) {}
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;

private:
    const std::uint32_t* mGroupMasks;
};

// The broadphase of a scene. A static body never pairs with another static
// body, so it is filed into the tree of bodies at rest and paired only with
// the moving ones; the plain broadphase files it with the moving bodies and
// walks both trees for it. Filing many bodies one by one (a level's rooms)
// costs a walk down the tree each and, for bodies of equal bounds, a walk
// down one ever longer chain: so resting bodies wait in a list and are filed
// together, the tree built whole once, when the tree is next read (a step,
// a trace, a change of bounds, a removal of a filed body). A body removed
// while it still waits (a level unloaded before its first step) only leaves
// the list. The tree is also rebuilt whole at the next step once it has
// grown by half since it was last built.
class PhysicsBroadphase : public btDbvtBroadphase {
public:
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                   void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                   btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin, const btVector3& aabbMax) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void resetPool(btDispatcher* dispatcher) override;

    // Files the waiting resting bodies into their tree.
    void fileWaitingProxies();
    std::size_t waitingProxies() const { return mWaiting.size() - mWaitingHoles; }

    // Leaves in the tree of bodies at rest when it was last rebuilt whole.
    int restingLeavesAtRebuild = 0;

private:
    // A resting body's proxy knows its place in the waiting list while it
    // has no leaf.
    struct RestingProxy : btDbvtProxy {
        RestingProxy(const btVector3& aabbMin, const btVector3& aabbMax, void* userPtr, int group, int mask)
            : btDbvtProxy(aabbMin, aabbMax, userPtr, group, mask) {}
        std::size_t waitingSlot = 0;
    };
    void forgetWaitingProxy(RestingProxy* proxy, btDispatcher* dispatcher);

    // Removed bodies leave empty slots (never the last one) until the list
    // is filed.
    std::vector<RestingProxy*> mWaiting;
    std::size_t mWaitingHoles = 0;
};

class PhysicsDebugDrawer : public btIDebugDraw {
public:
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawContactPoint(const btVector3& point, const btVector3& normal, btScalar distance, int lifeTime,
                          const btVector3& color) override;
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { mMode = mode; }
    int getDebugMode() const override { return mMode; }

    NxDebugRenderable* target = nullptr;

private:
    int mMode = 0;
};

class DominanceSolver;

// The memory of a scene's actors, their shapes and their bodies: blocks of
// each size (rounded up to 16 bytes, or to the alignment asked for, up to 64)
// cut from slabs that hold many of them. A released block waits in its
// size's list for the next actor and the slabs go with the scene: a level
// makes thousands of static actors in a row and releases them all when it
// goes, and a taking or a giving back is a few instructions where the
// general heap (or the standard pool, which looks each block's slab up when
// it is given back) spends a few hundred. Larger blocks and stricter
// alignments come from the heap. Released blocks are poisoned for the address
// sanitizer until they are handed out again. Main thread only.
class ActorMemory : public std::pmr::memory_resource {
public:
    ActorMemory() = default;
    ~ActorMemory() override;
    ActorMemory(const ActorMemory&) = delete;
    ActorMemory& operator=(const ActorMemory&) = delete;

    static constexpr std::size_t granule = 16;
    static constexpr std::size_t largestBlock = 2048;
    static constexpr std::size_t slabAlignment = 64;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    // The block size serving the request; 0 when the heap serves it.
    static std::size_t blockSize(std::size_t bytes, std::size_t alignment);
    void addSlab(std::size_t size);

    FreeBlock* mFree[largestBlock / granule + 1] = {};
    std::vector<std::pair<void*, std::size_t>> mSlabs;
};

// How many contact manifolds, and as many pair algorithms, a scene's
// collision configuration keeps in its pools. Bullet hands its memory out
// cleared, so its default of 4096 of each clears about 4 MB for every level
// made; the pairs past a pool take their memory from the heap, as they do
// whenever a pool runs out, and the simulation is the same either way.
constexpr int contactPoolSize = 512;

inline btDefaultCollisionConstructionInfo contactPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = contactPoolSize;
    info.m_defaultMaxCollisionAlgorithmPoolSize = contactPoolSize;
    return info;
}

struct NxSceneImpl {
    explicit NxSceneImpl(NxScene& scene, const NxSceneDesc& desc);
    ~NxSceneImpl();

    // Where the scene's actors, their shapes and their bodies live. Declared
    // first so that it goes last, after every actor.
    ActorMemory actorMemory;

    NxScene& scene;
    NxSceneDesc desc;
    // Bit g2 of groupMasks[g1]: groups g1 and g2 collide. The filter is
    // declared before the world, which uses it until it goes.
    std::uint32_t groupMasks[32];
    PhysicsBroadphaseFilter filter{groupMasks};
    btDefaultCollisionConfiguration configuration{contactPools()};
    btCollisionDispatcher dispatcher{&configuration};
    PhysicsBroadphase broadphase;
    std::unique_ptr<DominanceSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    // Dominance factors per group pair: bit g2 of notPushedBy[g1] means a
    // body of dominance group g1 is not pushed by one of group g2.
    std::uint32_t notPushedBy[32] = {};
    bool anyDominance = false;

    std::vector<std::pair<std::uint32_t, std::uint32_t>> actorPairFlags; // key (g1 << 16 | g2), flags
    bool anyContactFlags = false;

    std::vector<std::unique_ptr<NxMaterial>> materials;
    // The actors in the order they were made. A released actor leaves an
    // empty slot (never the last one), so that a level's thousands of
    // actors go without a search and a shift each; the list is closed up
    // before anyone reads it (compactActors).
    std::vector<NxActor*> actors;
    std::size_t actorHoles = 0;
    void compactActors();
    std::vector<NxJoint*> joints;
    std::vector<std::unique_ptr<NxCompartment>> compartments;
    std::uint32_t nextSerial = 1;

    NxVec3 gravity;
    float maxTimestep;
    std::uint32_t maxIter;
    NxTimeStepMethod method;

    // Step bookkeeping (touched by the simulation thread only while a step
    // runs).
    float simulatedTime = 0.0f;
    int substeps = 0;
    // The step's entries in the order they were gathered (one per manifold
    // and substep), and their keys with their indices sorted by key then
    // index: sorting these few bytes instead of the entries themselves.
    std::vector<ContactEntry> contactsNow;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> contactOrder;
    // The pairs touching after the previous step, by key.
    std::vector<TouchedPair> contactsPrev, contactsTouched;
    std::vector<TriggerEntry> triggersNow, triggersPrev;
    std::vector<ContactEvent> contactEvents;
    // Impulses summed over the step become forces: times this.
    float contactForceScale = 0.0f;
    std::vector<TriggerEvent> triggerEvents;
    std::vector<NxActor*> movingTriggerActors;
    int contactPairCount = 0;

    // Release requests made while reports are delivered wait until the end.
    bool delivering = false;
    std::vector<NxActor*> deferredReleases;

    // Simulation state and thread.
    bool pending = false;
    bool threaded = false;
    std::thread worker;
    std::mutex lock;
    std::condition_variable wake;
    bool workReady = false;
    bool workDone = true;
    bool quit = false;
    float workDt = 0.0f;

    NxDebugRenderable debug;
    PhysicsDebugDrawer debugDrawer;
    bool debugValid = false;

    mutable NxSceneStatistic stats[6];
    mutable NxSceneStats2 stats2;

    std::uint32_t pairFlags(const NxActor& a, const NxActor& b) const;
    void runStep(float dt);
    void finishStep();
    void gatherAfterSubstep(btScalar timeStep);
    void syncTriggers();
    void workerLoop();
    void waitForStep();
    // A query made while a step runs on the worker waits for that step to
    // end: the worker moves the bodies and their broadphase entries.
    void settleForQuery() {
        if (pending)
            waitForStep();
    }
    void forgetActor(NxActor* actor);
    void refreshObject(btCollisionObject* object);
    void buildDebugGeometry();

    // Bullet's contact-added callback: combines the two materials.
    static bool contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int partId0, int index0,
                             const btCollisionObjectWrapper* w1, int partId1, int index1);
    static NxShape* shapeOf(const btCollisionObject* object, int childIndex);
    // Every shape shapeOf can name for the object: its trigger shape, or
    // its first solid, or every solid of a compound; none without an actor.
    static std::span<NxShape* const> shapesOf(const btCollisionObject* object);
    // Writes down on the actor's objects which groups a ray may find on
    // them (rayGroupsOf), after its shapes are made and whenever one of
    // them changes its group or its ray casting.
    static void noteRayGroups(NxActor& actor);
    // The material at the contact point (height fields have one per cell
    // half).
    static std::uint16_t materialOf(const btCollisionObjectWrapper* wrapper, const btVector3& worldPoint);
    // The material of a height-field shape's surface under a world point:
    // the point's cell (clamped to the field) and the half of it that holds
    // the point. A cell whose tessellation flag is set is split from sample
    // (i, j) to (i + 1, j + 1), else from (i + 1, j) to (i, j + 1); its
    // first material belongs to the half along the edge from (i, j) to
    // (i + 1, j), its second to the other. The 7-bit index is extended by
    // the shape's high bits.
    static std::uint16_t heightFieldMaterialAt(const NxShape& shape, const NxVec3& worldPoint);
    // The Bullet shape a mesh shape description shares, and the count of
    // shapes that use each mesh.
    static btCollisionShape* sharedMeshShape(const NxShapeDesc& desc);
    static void retainMeshShape(const NxShapeDesc& desc, int delta);
};

// The collision shape's view of a height field.
struct HeightFieldAccess {
    static const float* heights(const NxHeightField& field) { return field.mHeights.data(); }
    static float minHeight(const NxHeightField& field) { return field.mMinHeight; }
    static float maxHeight(const NxHeightField& field) { return field.mMaxHeight; }
};


// The actor a Bullet object belongs to.
inline NxActor* actorOf(const btCollisionObject* object) {
    return static_cast<NxActor*>(object->getUserPointer());
}

// The groups, a bit each, of the shapes shapesOf names for the object that
// a ray may report: those whose ray casting is on. A body keeps them in its
// user index; a trigger has its shape's group in user index 2 and a bit
// saying whether its ray casting is off. A ray's broadphase walk reads them
// from the object alone, not from its actor and shapes.
inline std::uint32_t rayGroupsOf(const btCollisionObject* object) {
    const int bits = object->getUserIndex3();
    if (bits & kObjectTrigger)
        return (bits & kObjectNoRaycast) ? 0u : 1u << (object->getUserIndex2() & 31);
    return static_cast<std::uint32_t>(object->getUserIndex());
}
