#pragma once
// The rigid-body physics layer.
//
// The engine's physics code is written against this small SDK: one SDK
// object, scenes stepped with simulate / fetchResults, actors built from
// actor, body and shape descriptions, materials by index, 32 collision groups
// with a pair-enable matrix, triggers, contact reports, ray casts and box
// overlaps, mesh cooking into a byte format of ours, and a character-
// controller manager. It runs on Bullet; nothing above platform/ sees Bullet.
//
//     NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, &allocator, &log, desc, &error);
//     NxScene* scene = sdk->createScene(sceneDesc);
//     NxActor* box = scene->createActor(actorDesc);
//     scene->simulate(dt);            // may run on the scene's own thread
//     scene->flushStream();
//     ...                             // render; do not touch the scene here
//     scene->fetchResults(NX_RIGID_BODY_FINISHED, true);  // reports delivered now
//
// Between simulate and fetchResults nothing may change the scene
// (isWritable answers false); a ray cast, sweep or overlap made then waits
// for a step running on the scene's thread and sees its result. Contact and
// trigger callbacks run inside fetchResults on the caller's thread.
//
// Poses are NxMat34: a 3x3 rotation stored row by row and a translation. All
// actors live in one world; a compartment is a handle an actor keeps so that
// callers can tell where they put it.
//
// The joint descriptions and joints are in platform/PhysicsJoints.h, the
// character-controller manager in platform/PhysicsControllers.h; this header
// brings both in.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

class btBvhTriangleMeshShape;
class btCollisionObject;
class btConvexHullShape;
class btRigidBody;
class btTriangleIndexVertexArray;
class btTypedConstraint;

class NxActor;
class NxBoxController;
struct NxBoxControllerDesc;
struct NxSweepQueryHit;
class NxCompartment;
class NxConvexMesh;
class NxJoint;
struct NxJointDesc;
class NxMaterial;
class NxScene;
class NxShape;
class NxTriangleMesh;
class NxHeightField;

// The version the layer answers to: 2.8.1 in the header-version encoding.
constexpr std::uint32_t NX_PHYSICS_SDK_VERSION = 0x02080100;
constexpr std::uint32_t NX_SDK_VERSION_MAJOR = 2;
constexpr std::uint32_t NX_SDK_VERSION_MINOR = 8;
constexpr std::uint32_t NX_SDK_VERSION_BUGFIX = 1;

// ---- Math ----

struct NxVec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    NxVec3() = default;
    NxVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    bool operator==(const NxVec3&) const = default;
};

// Rotation, row by row: m[r][c].
struct NxMat33 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    bool operator==(const NxMat33&) const = default;
};

struct NxMat34 {
    NxMat33 M;
    NxVec3 t;
    bool operator==(const NxMat34&) const = default;
    // True when all twelve numbers are finite.
    bool isFinite() const;
};

// An oriented box: centre, half extents and rotation.
struct NxBox {
    NxVec3 center;
    NxVec3 extents;
    NxMat33 rot;
};

struct NxRay {
    NxVec3 orig;
    NxVec3 dir;
};

// An axis-aligned box.
struct NxBounds3 {
    NxVec3 min{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    NxVec3 max{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
};

// Receives the results of a query in batches; answering false stops it.
template <class T> class NxUserEntityReport {
public:
    virtual ~NxUserEntityReport() = default;
    virtual bool onEvent(std::uint32_t count, T* entities) = 0;
};

struct NxSphere {
    NxVec3 center;
    float radius = 0.0f;
};

// ---- Program-supplied services ----

// Every allocation of the physics library goes through the allocator handed
// to NxCreatePhysicsSDK.
class NxUserAllocator {
public:
    virtual void* mallocDEBUG(std::size_t size, const char* fileName, int line, const char* className,
                              int memoryType) = 0;
    virtual void* mallocDEBUG(std::size_t size, const char* fileName, int line) = 0;
    virtual void* malloc(std::size_t size, int memoryType) = 0;
    virtual void* malloc(std::size_t size) = 0;
    virtual void* realloc(void* memory, std::size_t size) = 0;
    virtual void free(void* memory) = 0;
    virtual void checkDEBUG() {}
    virtual ~NxUserAllocator() = default;
};

enum NxErrorCode : std::uint32_t {
    NXE_NO_ERROR = 0,
    NXE_INVALID_PARAMETER = 1,
    NXE_INVALID_OPERATION = 2,
    NXE_OUT_OF_MEMORY = 3,
    NXE_INTERNAL_ERROR = 4,
    NXE_DB_WARNING = 7,
    NXE_ASSERTION = 107,
};

// Where the library reports misuse and failures.
class NxUserOutputStream {
public:
    virtual void reportError(NxErrorCode code, const char* message, const char* file, int line) = 0;
    // A broken internal assumption; the answer 0 lets the library continue.
    virtual int reportAssertViolation(const char* message, const char* file, int line) {
        (void)message, (void)file, (void)line;
        return 0;
    }
    virtual void print(const char* message) = 0;
    virtual ~NxUserOutputStream() = default;
};

// ---- Flags ----

// Shape flags. Bits 0-2 make a trigger: the shape reports and does not
// collide.
enum NxShapeFlag : std::uint32_t {
    NX_TRIGGER_ON_ENTER = 1u << 0,
    NX_TRIGGER_ON_LEAVE = 1u << 1,
    NX_TRIGGER_ON_STAY = 1u << 2,
    NX_TRIGGER_ENABLE = NX_TRIGGER_ON_ENTER | NX_TRIGGER_ON_LEAVE | NX_TRIGGER_ON_STAY,
    NX_SF_VISUALIZATION = 1u << 3,
    NX_SF_DISABLE_COLLISION = 1u << 4,
    NX_SF_FEATURE_INDICES = 1u << 5,
    NX_SF_DISABLE_RAYCASTING = 1u << 6,
    NX_SF_POINT_CONTACT_FORCE = 1u << 7,
    // Fluids are not simulated; the bit is kept.
    NX_SF_FLUID_DISABLE_COLLISION = 1u << 11,
    NX_SF_CLOTH_TWOWAY = 1u << 17,
    NX_SF_SOFTBODY_TWOWAY = 1u << 20,
};
constexpr std::uint32_t NX_SHAPE_DEFAULT_FLAGS =
    NX_SF_VISUALIZATION | NX_SF_CLOTH_TWOWAY | NX_SF_SOFTBODY_TWOWAY;

// Mesh shape flags.
enum NxMeshShapeFlag : std::uint32_t {
    NX_MESH_SMOOTH_SPHERE_COLLISIONS = 1u << 0,
    NX_MESH_DOUBLE_SIDED = 1u << 1,
};

enum NxBodyFlag : std::uint32_t {
    NX_BF_DISABLE_GRAVITY = 1u << 0,
    NX_BF_FROZEN_POS_X = 1u << 1,
    NX_BF_FROZEN_POS_Y = 1u << 2,
    NX_BF_FROZEN_POS_Z = 1u << 3,
    NX_BF_FROZEN_ROT_X = 1u << 4,
    NX_BF_FROZEN_ROT_Y = 1u << 5,
    NX_BF_FROZEN_ROT_Z = 1u << 6,
    NX_BF_KINEMATIC = 1u << 7,
    NX_BF_VISUALIZATION = 1u << 8,
    NX_BF_FILTER_SLEEP_VEL = 1u << 10,
    NX_BF_ENERGY_SLEEP_TEST = 1u << 11,
};

enum NxActorFlag : std::uint32_t {
    NX_AF_DISABLE_COLLISION = 1u << 0,
    NX_AF_DISABLE_RESPONSE = 1u << 1,
    NX_AF_LOCK_COM = 1u << 2,
    NX_AF_FLUID_DISABLE_COLLISION = 1u << 3,
    NX_AF_CONTACT_MODIFICATION = 1u << 4,
};

// Contact-pair notification flags (actor group pairs, actor report flags).
enum NxContactPairFlag : std::uint32_t {
    NX_IGNORE_PAIR = 1u << 0,
    NX_NOTIFY_ON_START_TOUCH = 1u << 1,
    NX_NOTIFY_ON_END_TOUCH = 1u << 2,
    NX_NOTIFY_ON_TOUCH = 1u << 3,
    NX_NOTIFY_ALL = NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH | NX_NOTIFY_ON_TOUCH,
};

enum NxShapeType : std::uint32_t {
    NX_SHAPE_PLANE = 0,
    NX_SHAPE_SPHERE = 1,
    NX_SHAPE_BOX = 2,
    NX_SHAPE_CAPSULE = 3,
    NX_SHAPE_WHEEL = 4,
    NX_SHAPE_CONVEX = 5,
    NX_SHAPE_MESH = 6,
    NX_SHAPE_HEIGHTFIELD = 7,
};

enum NxShapesType : std::uint32_t {
    NX_STATIC_SHAPES = 1,
    NX_DYNAMIC_SHAPES = 2,
    NX_ALL_SHAPES = NX_STATIC_SHAPES | NX_DYNAMIC_SHAPES,
};

// How two materials' coefficients combine in a contact; of the two modes the
// one later in this order wins.
enum NxCombineMode : std::uint32_t {
    NX_CM_AVERAGE = 0,
    NX_CM_MIN = 1,
    NX_CM_MULTIPLY = 2,
    NX_CM_MAX = 3,
};

enum NxForceMode : std::uint32_t {
    NX_FORCE = 0,
    NX_IMPULSE = 1,
    NX_VELOCITY_CHANGE = 2,
    NX_SMOOTH_IMPULSE = 3,
    NX_SMOOTH_VELOCITY_CHANGE = 4,
    NX_ACCELERATION = 5,
};

enum NxTimeStepMethod : std::uint32_t {
    NX_TIMESTEP_FIXED = 0,
    NX_TIMESTEP_VARIABLE = 1,
};

enum NxSimulationStatus : std::uint32_t {
    NX_RIGID_BODY_FINISHED = 1u << 0,
    NX_ALL_FINISHED = 0xFFFFFFFFu,
};

// Scene flags the layer honours; other bits are kept and ignored.
enum NxSceneFlags : std::uint32_t {
    NX_SF_DISABLE_SSE = 1u << 0,
    NX_SF_DISABLE_COLLISIONS = 1u << 1,
    NX_SF_SIMULATE_SEPARATE_THREAD = 1u << 2,
    NX_SF_ENABLE_MULTITHREAD = 1u << 3,
    NX_SF_DISABLE_SCENE_MUTEX = 1u << 6,
};

enum NxSimulationType : std::uint32_t { NX_SIMULATION_SW = 0, NX_SIMULATION_HW = 1 };
enum NxThreadPriority : std::uint32_t { NX_TP_HIGH = 0, NX_TP_ABOVE_NORMAL = 1, NX_TP_NORMAL = 2 };
enum NxPruningStructure : std::uint32_t {
    NX_PRUNING_NONE = 0,
    NX_PRUNING_OCTREE = 1,
    NX_PRUNING_QUADTREE = 2,
    NX_PRUNING_DYNAMIC_AABB_TREE = 3,
    NX_PRUNING_STATIC_AABB_TREE = 4,
};
enum NxBroadPhaseType : std::uint32_t { NX_BP_TYPE_SAP_SINGLE = 0, NX_BP_TYPE_SAP_MULTI = 1 };

enum NxCompartmentType : std::uint32_t {
    NX_SCT_RIGIDBODY = 0,
    NX_SCT_FLUID = 1,
    NX_SCT_CLOTH = 2,
    NX_SCT_SOFTBODY = 3
};
constexpr std::uint32_t NX_DC_CPU = 0xFFFF0000u;
constexpr std::uint32_t NX_DC_PPU_AUTO_ASSIGN = 0xFFFF0001u;
constexpr std::uint32_t NX_CF_INHERIT_SETTINGS = 1u << 1;

// SDK parameters.
enum NxParameter : std::uint32_t {
    NX_PENALTY_FORCE = 0,
    NX_SKIN_WIDTH,
    NX_DEFAULT_SLEEP_LIN_VEL_SQUARED,
    NX_DEFAULT_SLEEP_ANG_VEL_SQUARED,
    NX_BOUNCE_THRESHOLD,
    NX_DYN_FRICT_SCALING,
    NX_STA_FRICT_SCALING,
    NX_MAX_ANGULAR_VELOCITY,
    NX_CONTINUOUS_CD,
    NX_VISUALIZATION_SCALE,
    NX_VISUALIZE_WORLD_AXES,
    NX_VISUALIZE_BODY_AXES,
    NX_VISUALIZE_BODY_MASS_AXES,
    NX_VISUALIZE_BODY_LIN_VELOCITY,
    NX_VISUALIZE_BODY_ANG_VELOCITY,
    NX_VISUALIZE_BODY_JOINT_GROUPS,
    NX_VISUALIZE_JOINT_LOCAL_AXES,
    NX_VISUALIZE_JOINT_WORLD_AXES,
    NX_VISUALIZE_JOINT_LIMITS,
    NX_VISUALIZE_CONTACT_POINT,
    NX_VISUALIZE_CONTACT_NORMAL,
    NX_VISUALIZE_CONTACT_ERROR,
    NX_VISUALIZE_CONTACT_FORCE,
    NX_VISUALIZE_ACTOR_AXES,
    NX_VISUALIZE_COLLISION_AABBS,
    NX_VISUALIZE_COLLISION_SHAPES,
    NX_VISUALIZE_COLLISION_AXES,
    NX_VISUALIZE_COLLISION_COMPOUNDS,
    NX_VISUALIZE_COLLISION_VNORMALS,
    NX_VISUALIZE_COLLISION_FNORMALS,
    NX_VISUALIZE_COLLISION_EDGES,
    NX_VISUALIZE_COLLISION_SPHERES,
    NX_VISUALIZE_COLLISION_STATIC,
    NX_VISUALIZE_COLLISION_DYNAMIC,
    NX_VISUALIZE_COLLISION_FREE,
    NX_VISUALIZE_COLLISION_CCD,
    NX_VISUALIZE_COLLISION_SKELETONS,
    NX_VISUALIZE_FLUID_EMITTERS,
    NX_VISUALIZE_FLUID_POSITION,
    NX_VISUALIZE_FLUID_VELOCITY,
    NX_VISUALIZE_FLUID_KERNEL_RADIUS,
    NX_VISUALIZE_FLUID_BOUNDS,
    NX_CCD_EPSILON,
    NX_PARAMS_NUM_VALUES
};

// ---- Descriptions ----

// Shape descriptions carry the fields of every kind's base; the kind's own
// fields are in the derived descriptions. A fresh description holds the
// defaults: default shape flags, group 0, material 0, density 1, mass -1 (use
// the density), skin width -1 (the SDK's).
class NxShapeDesc {
public:
    virtual ~NxShapeDesc() = default;
    NxShapeType getType() const { return mType; }
    // Defaults again.
    virtual void setToDefault();
    virtual bool isValid() const;

    NxMat34 localPose;
    std::uint32_t shapeFlags = NX_SHAPE_DEFAULT_FLAGS;
    std::uint16_t group = 0;
    std::uint16_t materialIndex = 0;
    float density = 1.0f;
    float mass = -1.0f;
    float skinWidth = -1.0f;
    void* userData = nullptr;
    const char* name = nullptr;

protected:
    explicit NxShapeDesc(NxShapeType type) : mType(type) {}
    NxShapeDesc(const NxShapeDesc&) = default;
    NxShapeDesc& operator=(const NxShapeDesc&) = default;

private:
    NxShapeType mType;
};

class NxSphereShapeDesc : public NxShapeDesc {
public:
    NxSphereShapeDesc() : NxShapeDesc(NX_SHAPE_SPHERE) {}
    void setToDefault() override;
    bool isValid() const override;
    float radius = 1.0f;
};

class NxBoxShapeDesc : public NxShapeDesc {
public:
    NxBoxShapeDesc() : NxShapeDesc(NX_SHAPE_BOX) {}
    void setToDefault() override;
    bool isValid() const override;
    // Half extents.
    NxVec3 dimensions;
};

// Upright along the shape's local y axis; height is the distance between the
// two cap centres.
class NxCapsuleShapeDesc : public NxShapeDesc {
public:
    NxCapsuleShapeDesc() : NxShapeDesc(NX_SHAPE_CAPSULE) {}
    void setToDefault() override;
    bool isValid() const override;
    float radius = 1.0f;
    float height = 1.0f;
    std::uint32_t flags = 0;
};

class NxConvexShapeDesc : public NxShapeDesc {
public:
    NxConvexShapeDesc() : NxShapeDesc(NX_SHAPE_CONVEX) {}
    void setToDefault() override;
    bool isValid() const override;
    NxConvexMesh* meshData = nullptr;
    std::uint32_t meshFlags = 0;
};

// Triangle meshes collide only on static and kinematic actors.
class NxTriangleMeshShapeDesc : public NxShapeDesc {
public:
    NxTriangleMeshShapeDesc() : NxShapeDesc(NX_SHAPE_MESH) {}
    void setToDefault() override;
    bool isValid() const override;
    NxTriangleMesh* meshData = nullptr;
    std::uint32_t meshFlags = 0;
};

// A height field on a static actor: sample (i, j) of the field stands at
// x = i x rowScale, y = height x heightScale, z = j x columnScale in the
// shape's frame. Like triangle meshes, only static and kinematic actors take
// one.
class NxHeightFieldShapeDesc : public NxShapeDesc {
public:
    NxHeightFieldShapeDesc() : NxShapeDesc(NX_SHAPE_HEIGHTFIELD) {}
    void setToDefault() override;
    bool isValid() const override;
    NxHeightField* heightField = nullptr;
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;
    std::uint16_t materialIndexHighBits = 0;
    std::uint16_t holeMaterial = 0;
    std::uint32_t meshFlags = 0;
};

// A dynamic or kinematic actor's body. Negative sleep velocities and energy
// threshold take the SDK's defaults.
struct NxBodyDesc {
    NxMat34 massLocalPose;
    NxVec3 massSpaceInertia;
    float mass = 0.0f;
    NxVec3 linearVelocity;
    NxVec3 angularVelocity;
    float wakeUpCounter = 0.4f;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    float maxAngularVelocity = -1.0f;
    float CCDMotionThreshold = 0.0f;
    std::uint32_t flags = NX_BF_VISUALIZATION | NX_BF_ENERGY_SLEEP_TEST;
    float sleepLinearVelocity = -1.0f;
    float sleepAngularVelocity = -1.0f;
    std::uint32_t solverIterationCount = 4;
    float sleepEnergyThreshold = -1.0f;
    float sleepDamping = 0.0f;
    float contactReportThreshold = 3.4028235e38f;

    void setToDefault() { *this = NxBodyDesc(); }
    bool isValid() const;
};

// An actor: static without a body. With a body the mass comes either from
// body->mass (> 0) or from the density over the shapes (> 0), never both.
struct NxActorDesc {
    NxMat34 globalPose;
    const NxBodyDesc* body = nullptr;
    float density = 0.0f;
    std::uint32_t flags = 0;
    std::uint16_t group = 0;
    std::uint16_t dominanceGroup = 0;
    std::uint32_t contactReportFlags = 0;
    std::uint16_t forceFieldMaterial = 0;
    void* userData = nullptr;
    const char* name = nullptr;
    NxCompartment* compartment = nullptr;
    // Not owned.
    std::vector<NxShapeDesc*> shapes;

    void setToDefault() { *this = NxActorDesc(); }
    bool isValid() const;
};

struct NxMaterialDesc {
    float dynamicFriction = 0.0f;
    float staticFriction = 0.0f;
    float restitution = 0.0f;
    float dynamicFrictionV = 0.0f;
    float staticFrictionV = 0.0f;
    NxVec3 dirOfAnisotropy{1.0f, 0.0f, 0.0f};
    std::uint32_t flags = 0;
    NxCombineMode frictionCombineMode = NX_CM_AVERAGE;
    NxCombineMode restitutionCombineMode = NX_CM_AVERAGE;

    void setToDefault() { *this = NxMaterialDesc(); }
    bool isValid() const;
};

class NxUserContactReport;
class NxUserTriggerReport;

struct NxSceneDesc {
    NxVec3 gravity;
    NxUserContactReport* userContactReport = nullptr;
    NxUserTriggerReport* userTriggerReport = nullptr;
    float maxTimestep = 1.0f / 60.0f;
    std::uint32_t maxIter = 8;
    NxTimeStepMethod timeStepMethod = NX_TIMESTEP_FIXED;
    NxSimulationType simType = NX_SIMULATION_SW;
    std::uint32_t flags = NX_SF_SIMULATE_SEPARATE_THREAD;
    NxThreadPriority simThreadPriority = NX_TP_NORMAL;
    NxThreadPriority workerThreadPriority = NX_TP_NORMAL;
    std::uint32_t simThreadStackSize = 0;
    std::uint32_t simThreadMask = 0;
    std::uint32_t threadMask = 0;
    std::uint32_t internalThreadCount = 0;
    std::uint32_t backgroundThreadCount = 0;
    std::uint32_t upAxis = 0;
    std::uint32_t subdivisionLevel = 5;
    NxPruningStructure staticStructure = NX_PRUNING_STATIC_AABB_TREE;
    NxPruningStructure dynamicStructure = NX_PRUNING_NONE;
    std::uint32_t dynamicTreeRebuildRateHint = 100;
    NxBroadPhaseType bpType = NX_BP_TYPE_SAP_SINGLE;
    std::uint32_t nbGridCellsX = 0;
    std::uint32_t nbGridCellsY = 0;
    std::uint32_t solverBatchSize = 32;
};

struct NxCompartmentDesc {
    NxCompartmentType type = NX_SCT_RIGIDBODY;
    std::uint32_t deviceCode = NX_DC_CPU;
    float gridHashCellSize = 100.0f;
    std::uint32_t gridHashTablePower = 8;
    std::uint32_t flags = NX_CF_INHERIT_SETTINGS;
    std::uint32_t threadMask = 0;
    float timeScale = 1.0f;
};

struct NxPhysicsSDKDesc {
    std::uint32_t hwPageSize = 65536;
    std::uint32_t hwPageMax = 256;
    std::uint32_t hwConvexMax = 2048;
    std::uint32_t cookerThreadMask = 0;
    std::uint32_t flags = 0;
    std::uint32_t gpuHeapSize = 0;
    std::uint32_t meshCacheSize = 0xFFFFFFFFu;
};

// ---- Runtime objects ----

class NxMaterial {
public:
    std::uint16_t getMaterialIndex() const { return mIndex; }
    void loadFromDesc(const NxMaterialDesc& desc) { mDesc = desc; }
    void saveToDesc(NxMaterialDesc& desc) const { desc = mDesc; }
    void setRestitution(float value) { mDesc.restitution = value; }
    float getRestitution() const { return mDesc.restitution; }
    void setStaticFriction(float value) { mDesc.staticFriction = value; }
    float getStaticFriction() const { return mDesc.staticFriction; }
    void setDynamicFriction(float value) { mDesc.dynamicFriction = value; }
    float getDynamicFriction() const { return mDesc.dynamicFriction; }
    void setFrictionCombineMode(NxCombineMode mode) { mDesc.frictionCombineMode = mode; }
    NxCombineMode getFrictionCombineMode() const { return mDesc.frictionCombineMode; }
    void setRestitutionCombineMode(NxCombineMode mode) { mDesc.restitutionCombineMode = mode; }
    NxCombineMode getRestitutionCombineMode() const { return mDesc.restitutionCombineMode; }

private:
    friend class NxScene;
    NxMaterial(std::uint16_t index, const NxMaterialDesc& desc) : mIndex(index), mDesc(desc) {}
    std::uint16_t mIndex;
    NxMaterialDesc mDesc;
};

class NxCompartment {
public:
    const NxCompartmentDesc& getDesc() const { return mDesc; }
    void setTiming(float maxTimestep, std::uint32_t maxIter, NxTimeStepMethod method) {
        mMaxTimestep = maxTimestep, mMaxIter = maxIter, mMethod = method;
    }
    void getTiming(float& maxTimestep, std::uint32_t& maxIter, NxTimeStepMethod& method) const {
        maxTimestep = mMaxTimestep, maxIter = mMaxIter, method = mMethod;
    }

private:
    friend class NxScene;
    explicit NxCompartment(const NxCompartmentDesc& desc) : mDesc(desc) {}
    NxCompartmentDesc mDesc;
    float mMaxTimestep = 1.0f / 60.0f;
    std::uint32_t mMaxIter = 8;
    NxTimeStepMethod mMethod = NX_TIMESTEP_FIXED;
};

// One shape of an actor. Its description is kept, so saveToDesc gives back
// every field the actor was made with (the local pose and the settable
// fields as they are now).
struct NxRaycastHit;

class NxShape {
public:
    NxShapeType getType() const { return mDesc->getType(); }
    NxActor& getActor() const { return *mActor; }
    NxMat34 getLocalPose() const { return mDesc->localPose; }
    NxMat34 getGlobalPose() const;
    std::uint16_t getGroup() const { return mDesc->group; }
    void setGroup(std::uint16_t group);
    std::uint16_t getMaterial() const { return mDesc->materialIndex; }
    void setMaterial(std::uint16_t index) { mDesc->materialIndex = index; }
    bool getFlag(NxShapeFlag flag) const { return (mDesc->shapeFlags & flag) != 0; }
    // Trigger and collision flags take effect at the next step.
    void setFlag(NxShapeFlag flag, bool value);
    std::uint32_t getFlags() const { return mDesc->shapeFlags; }
    float getSkinWidth() const { return mDesc->skinWidth; }
    bool isTrigger() const { return (mDesc->shapeFlags & NX_TRIGGER_ENABLE) != 0; }
    const char* getName() const { return mDesc->name; }
    // Copies every field into a description of the same kind; false (and
    // nothing written) for a description of another kind.
    bool saveToDesc(NxShapeDesc& desc) const;

    // Kind-specific views; null for another kind.
    const NxBoxShapeDesc* isBox() const;
    const NxSphereShapeDesc* isSphere() const;
    const NxCapsuleShapeDesc* isCapsule() const;

    // The world-space box around the shape as it is now.
    void getWorldBounds(NxBounds3& bounds) const;
    // True when the shape's geometry and the sphere (world space) touch.
    bool checkOverlapSphere(const NxSphere& sphere) const;
    // Casts the world-space ray against this shape alone (whatever its
    // group, trigger or ray-cast flags); the nearest hit within maxDist fills
    // every field of hit. The hint flags and firstHit are accepted as the
    // SDK takes them: the nearest hit is always the one reported.
    bool raycast(const NxRay& worldRay, float maxDist, std::uint32_t hintFlags, NxRaycastHit& hit,
                 bool firstHit) const;
    // Triangle meshes: the index of every triangle that touches the world-
    // space box goes to the report, in batches, until it answers false.
    // False (nothing reported) for another kind of shape.
    bool overlapAABBTriangles(const NxBounds3& worldBounds, NxUserEntityReport<std::uint32_t>& report) const;
    // Moves the shape on its actor. A lone solid shape at the actor's frame
    // stays there (the layer refuses the move and reports it).
    void setLocalPose(const NxMat34& pose);
    void setLocalPosition(const NxVec3& position);
    void setGlobalPose(const NxMat34& pose);
    // Geometry changes: the sphere's or capsule's radius, the capsule's
    // height, the box's half extents; other kinds ignore them. The actor's
    // mass stays as it was made.
    void setRadius(float radius);
    void setHeight(float height);
    void setDimensions(const NxVec3& halfExtents);

    void* userData = nullptr;

private:
    friend class NxScene;
    friend class NxActor;
    friend struct NxSceneImpl;
    friend struct ShapeAccess;
    NxShape() = default;
    NxActor* mActor = nullptr;
    // The shape's own copy of its description, made in the same block of
    // the scene's actor memory as the shape and given back with it.
    NxShapeDesc* mDesc = nullptr;
    // Index among the actor's solid shapes (child of its collision body), or
    // the trigger object for a trigger shape.
    int mChildIndex = -1;
    std::uint32_t mSerial = 0;
    btCollisionObject* mTriggerObject = nullptr;
};

struct NxActorImpl;

// Where an actor's push record lies in the push table: its slot and the
// slot's generation. The empty key finds nothing.
struct NxPushKey {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
};

// The push table: one packed record per actor with a body, made with the
// actor, kept in step with its kinematic switches and emptied when it is
// released. A caller pushing many bodies at once (a blast) keeps each
// actor's key and reaches its body through the table, not through the
// actor and its owner. A released actor's slot is handed out again under
// a new generation, so an old key finds nothing. Main thread only.
struct NxPushRecord {
    // Null while the actor cannot take forces (kinematic) and once it is
    // released.
    btRigidBody* body = nullptr;
    // The actor frame's origin in the body frame.
    NxVec3 frameOrigin;
    float mass = 0.0f;
    std::uint32_t generation = 0;

    // The actor's getGlobalPosition, bit for bit.
    NxVec3 globalPosition() const;
    // The actor's addImpulseAtPos, bit for bit.
    void addImpulseAtPos(const NxVec3& impulse, const NxVec3& position) const;
};

// The table's records as the look-up below reads them, kept by the actor
// code whenever the table grows: a blast looks up hundreds of keys.
struct NxPushTableView {
    const NxPushRecord* records = nullptr;
    std::uint32_t count = 0;
};
inline NxPushTableView nxPushTableView;

// The record behind the key while its actor lives and can take forces;
// else null.
inline const NxPushRecord* NxFindPushRecord(NxPushKey key) {
    if (key.slot >= nxPushTableView.count)
        return nullptr;
    const NxPushRecord& record = nxPushTableView.records[key.slot];
    return record.generation == key.generation && record.body ? &record : nullptr;
}

// One push of a batch: the record's body takes the impulse at its actor's
// position.
struct NxPushOrder {
    const NxPushRecord* record = nullptr;
    NxVec3 impulse;
};
// Carries out the orders in turn, each as
// record->addImpulseAtPos(impulse, record->globalPosition()) would, with
// the bodies' memory asked for a few orders ahead; answers the last
// order's position (zero for none). No actor may be made or released while
// orders are held.
NxVec3 NxPushAtPositions(const NxPushOrder* orders, std::size_t count);
// The same for a row of pushes given side by side: for every set bit i of
// lanes, lowest first, records[i]'s body takes the impulse (x[i], y[i],
// z[i]). Answers the last one's position (zero for none).
NxVec3 NxPushRowAtPositions(const NxPushRecord* const* records, const float* x, const float* y, const float* z,
                            std::uint64_t lanes);
// How many actors hold a slot of the table now.
std::size_t NxLivePushRecords();

// Aligned so that its front (the user data and what a push needs) shares one
// cache line: a blast pushes hundreds of actors in one call.
class alignas(64) NxActor {
public:
    NxScene& getScene() const { return *mScene; }
    const char* getName() const { return mName; }
    // Unique within the scene: an actor made where a released one lived has
    // another serial.
    std::uint32_t getSerial() const;
    void setName(const char* name) { mName = name; }

    NxMat34 getGlobalPose() const;
    NxVec3 getGlobalPosition() const;
    void setGlobalPose(const NxMat34& pose);
    void setGlobalPosition(const NxVec3& position);
    // Kinematic actors: the target pose for the next step.
    void moveGlobalPose(const NxMat34& pose);
    void moveGlobalPosition(const NxVec3& position);

    bool isDynamic() const { return mBody != nullptr; }
    std::uint32_t getNbShapes() const { return static_cast<std::uint32_t>(mShapes.size()); }
    NxShape* const* getShapes() const { return mShapes.data(); }

    std::uint16_t getGroup() const { return mDesc.group; }
    void setGroup(std::uint16_t group) { mDesc.group = group; }
    std::uint16_t getDominanceGroup() const { return mDesc.dominanceGroup; }
    void setDominanceGroup(std::uint16_t group);
    NxCompartment* getCompartment() const { return mDesc.compartment; }
    std::uint32_t getContactReportFlags() const { return mDesc.contactReportFlags; }
    void setContactReportFlags(std::uint32_t flags) { mDesc.contactReportFlags = flags; }
    void raiseActorFlag(NxActorFlag flag);
    void clearActorFlag(NxActorFlag flag);
    bool readActorFlag(NxActorFlag flag) const { return (mDesc.flags & flag) != 0; }

    // Body operations; they do nothing (or answer zero) on a static actor.
    void raiseBodyFlag(NxBodyFlag flag);
    void clearBodyFlag(NxBodyFlag flag);
    bool readBodyFlag(NxBodyFlag flag) const;
    NxVec3 getLinearVelocity() const;
    NxVec3 getAngularVelocity() const;
    void setLinearVelocity(const NxVec3& velocity);
    void setAngularVelocity(const NxVec3& velocity);
    void setLinearDamping(float damping);
    void setAngularDamping(float damping);
    float getLinearDamping() const;
    float getAngularDamping() const;
    float getMass() const { return mMass; }
    NxVec3 getMassSpaceInertiaTensor() const;
    NxMat34 getCMassLocalPose() const;
    void addForce(const NxVec3& force, NxForceMode mode = NX_FORCE, bool wakeUp = true);
    void addForceAtPos(const NxVec3& force, const NxVec3& position, NxForceMode mode = NX_FORCE,
                       bool wakeUp = true);
    void addTorque(const NxVec3& torque, NxForceMode mode = NX_FORCE, bool wakeUp = true);
    // The force and torque kinds in the actor's own frame: a local force is
    // turned into the world frame, a local position is a point of the actor.
    void addForceAtLocalPos(const NxVec3& force, const NxVec3& position, NxForceMode mode = NX_FORCE,
                            bool wakeUp = true);
    void addLocalForce(const NxVec3& force, NxForceMode mode = NX_FORCE, bool wakeUp = true);
    void addLocalForceAtPos(const NxVec3& force, const NxVec3& position, NxForceMode mode = NX_FORCE,
                            bool wakeUp = true);
    void addLocalForceAtLocalPos(const NxVec3& force, const NxVec3& position, NxForceMode mode = NX_FORCE,
                                 bool wakeUp = true);
    void addLocalTorque(const NxVec3& torque, NxForceMode mode = NX_FORCE, bool wakeUp = true);
    void setGlobalOrientation(const NxMat33& rotation);
    NxMat33 getGlobalOrientation() const { return getGlobalPose().M; }
    // Momentum is mass times velocity: setting it sets the velocity.
    void setLinearMomentum(const NxVec3& momentum);
    void setAngularMomentum(const NxVec3& momentum);
    void wakeUp(float wakeCounterValue = 0.4f);
    void putToSleep();
    bool isSleeping() const;

    // Dynamic and not kinematic.
    bool canTakeForces() const { return mTakesForces; }
    // addForceAtPos(impulse, position, NX_IMPULSE, true), for callers that
    // push many actors at once: it reads only the front of the actor and
    // its body. Nothing on an actor that cannot take forces.
    void addImpulseAtPos(const NxVec3& impulse, const NxVec3& position);
    // The key of the actor's push record; empty for a static actor.
    NxPushKey getPushKey() const;

    // The description the actor was made from, with its pose and the fields
    // settable since as they are now. The shape list is left empty.
    void saveToDesc(NxActorDesc& desc) const;
    // False for a static actor.
    bool saveBodyToDesc(NxBodyDesc& desc) const;

    void* userData = nullptr;

private:
    friend class NxScene;
    friend class NxShape;
    friend struct ShapeAccess;
    friend struct NxSceneImpl;
    explicit NxActor(std::pmr::memory_resource* memory) : mShapes(memory) {}
    ~NxActor();
    // Writes the actor's push record from the front fields.
    void updatePushRecord() const;
    // What a push and the position read, kept together at the front: the
    // Bullet body, the actor frame's origin in the body frame, the mass,
    // and whether the body takes forces (kept in step with the kinematic
    // flag).
    btRigidBody* mRigid = nullptr;
    NxVec3 mFrameOrigin;
    float mMass = 0.0f;
    bool mTakesForces = false;
    // The actor's slot in the push table; none for a static actor.
    std::uint32_t mPushSlot = noPushSlot;
    static constexpr std::uint32_t noPushSlot = 0xFFFFFFFFu;
    NxScene* mScene = nullptr;
    const char* mName = nullptr;
    NxActorDesc mDesc;
    // Held for static actors too; null body = static.
    std::unique_ptr<NxBodyDesc> mBody;
    // The shapes, like the actor, its Bullet side and its body, live in
    // their scene's actor memory: a level makes and releases thousands of
    // actors in a row.
    std::pmr::vector<NxShape*> mShapes;
    NxActorImpl* mImpl = nullptr;
    bool mReleased = false;
};

// ---- Reports ----

struct NxContactPoint {
    NxVec3 position;
    NxVec3 normal; // from actor 1 towards actor 0
    float separation = 0.0f;
};

struct NxContactPair {
    NxActor* actors[2] = {nullptr, nullptr};
    // Sum over the step's contact points, as a force (impulse over the
    // simulated time).
    NxVec3 sumNormalForce;
    NxVec3 sumFrictionForce;
    bool isDeletedActor[2] = {false, false};
    // Up to four points of the last substep.
    std::uint32_t pointCount = 0;
    NxContactPoint points[4];
};

class NxUserContactReport {
public:
    virtual void onContactNotify(NxContactPair& pair, std::uint32_t events) = 0;
    virtual ~NxUserContactReport() = default;
};

enum NxTriggerFlag : std::uint32_t {
    NX_TRIGGER_STATUS_ENTER = NX_TRIGGER_ON_ENTER,
    NX_TRIGGER_STATUS_LEAVE = NX_TRIGGER_ON_LEAVE,
    NX_TRIGGER_STATUS_STAY = NX_TRIGGER_ON_STAY,
};

class NxUserTriggerReport {
public:
    virtual void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) = 0;
    virtual ~NxUserTriggerReport() = default;
};

struct NxRaycastHit {
    NxShape* shape = nullptr;
    NxVec3 worldImpact;
    NxVec3 worldNormal;
    std::uint32_t faceID = 0;
    float distance = 0.0f;
    std::uint16_t materialIndex = 0;
};

// Ray-cast hint flags: which fields of the hit to compute. The layer always
// fills every field.
enum NxRaycastBit : std::uint32_t {
    NX_RAYCAST_SHAPE = 1u << 0,
    NX_RAYCAST_IMPACT = 1u << 1,
    NX_RAYCAST_NORMAL = 1u << 2,
    NX_RAYCAST_FACE_INDEX = 1u << 3,
    NX_RAYCAST_DISTANCE = 1u << 4,
    NX_RAYCAST_MATERIAL = 1u << 7,
};

class NxUserRaycastReport {
public:
    // False stops the cast.
    virtual bool onHit(const NxRaycastHit& hit) = 0;
    virtual ~NxUserRaycastReport() = default;
};

// ---- Statistics and debug geometry ----

struct NxSceneStatistic {
    std::int32_t curValue = 0;
    std::int32_t maxValue = 0;
    const char* name = "";
    std::uint32_t parent = 0xFFFFFFFFu;
};

struct NxSceneStats2 {
    std::uint32_t numStats = 0;
    const NxSceneStatistic* stats = nullptr;
};

struct NxDebugPoint {
    NxVec3 p;
    std::uint32_t color = 0;
};
struct NxDebugLine {
    NxVec3 p0, p1;
    std::uint32_t color = 0;
};
struct NxDebugTriangle {
    NxVec3 p0, p1, p2;
    std::uint32_t color = 0;
};

class NxDebugRenderable {
public:
    std::uint32_t getNbPoints() const { return static_cast<std::uint32_t>(points.size()); }
    std::uint32_t getNbLines() const { return static_cast<std::uint32_t>(lines.size()); }
    std::uint32_t getNbTriangles() const { return static_cast<std::uint32_t>(triangles.size()); }
    const NxDebugPoint* getPoints() const { return points.data(); }
    const NxDebugLine* getLines() const { return lines.data(); }
    const NxDebugTriangle* getTriangles() const { return triangles.data(); }
    void clear() {
        points.clear();
        lines.clear();
        triangles.clear();
    }

    std::vector<NxDebugPoint> points;
    std::vector<NxDebugLine> lines;
    std::vector<NxDebugTriangle> triangles;
};

// ---- Scene ----

struct NxSceneImpl;

class NxScene {
public:
    // Materials: index 0 always exists (the default material); created
    // materials take the lowest free index from 1 up.
    NxMaterial* createMaterial(const NxMaterialDesc& desc);
    void releaseMaterial(NxMaterial& material);
    NxMaterial* getMaterialFromIndex(std::uint16_t index);
    std::uint32_t getNbMaterials() const;

    // Null when the description cannot be built (no usable shape, a mesh
    // shape on a dynamic actor, ...); the reason goes to the output stream.
    NxActor* createActor(const NxActorDesc& desc);
    void releaseActor(NxActor& actor);
    std::uint32_t getNbActors() const;
    NxActor** getActors();

    NxJoint* createJoint(const NxJointDesc& desc);
    void releaseJoint(NxJoint& joint);
    std::uint32_t getNbJoints() const;

    NxCompartment* createCompartment(const NxCompartmentDesc& desc);
    std::uint32_t getNbCompartments() const;

    // Collision groups 0-31: every pair collides until disabled.
    void setGroupCollisionFlag(std::uint16_t group1, std::uint16_t group2, bool enable);
    bool getGroupCollisionFlag(std::uint16_t group1, std::uint16_t group2) const;
    // Contact-report flags for pairs of actor groups (either order).
    void setActorGroupPairFlags(std::uint16_t group1, std::uint16_t group2, std::uint32_t flags);
    std::uint32_t getActorGroupPairFlags(std::uint16_t group1, std::uint16_t group2) const;
    // Dominance groups 0-31: (a, b) with factors (1, 0) means a is not pushed
    // by b. The default for every pair is (1, 1).
    void setDominanceGroupPair(std::uint16_t group1, std::uint16_t group2, float dominance1,
                               float dominance2);

    void setGravity(const NxVec3& gravity);
    NxVec3 getGravity() const;
    void setTiming(float maxTimestep, std::uint32_t maxIter, NxTimeStepMethod method);
    void getTiming(float& maxTimestep, std::uint32_t& maxIter, NxTimeStepMethod& method) const;
    std::uint32_t getFlags() const;

    void setUserContactReport(NxUserContactReport* report);
    void setUserTriggerReport(NxUserTriggerReport* report);

    // Starts one step of elapsed time dt. A step already running is
    // finished first (its results are kept for fetchResults).
    void simulate(float elapsedTime);
    void flushStream() {}
    // Blocks (or, without block, answers false while the step runs); then
    // delivers the step's contact and trigger reports. True when results were
    // fetched.
    bool fetchResults(NxSimulationStatus status, bool block, std::uint32_t* errorState = nullptr);
    bool checkResults(NxSimulationStatus status, bool block = false);
    // False between simulate and fetchResults.
    bool isWritable() const;
    // Stops the scene's simulation thread (released scenes stop it too).
    void shutdownWorkerThreads();

    // Closest hit along the ray within maxDist; shapes are selected by kind
    // (static / dynamic), by their group's bit in groups, and skip triggers
    // and shapes with NX_SF_DISABLE_RAYCASTING. Null when nothing was hit.
    NxShape* raycastClosestShape(const NxRay& ray, NxShapesType type, NxRaycastHit& hit,
                                 std::uint32_t groups = 0xFFFFFFFFu, float maxDist = 3.4028235e38f,
                                 std::uint32_t hintFlags = 0xFFFFFFFFu) const;
    // Every hit along the ray (in no particular order) to the report; the
    // number of hits reported.
    std::uint32_t raycastAllShapes(const NxRay& ray, NxUserRaycastReport& report, NxShapesType type,
                                   std::uint32_t groups = 0xFFFFFFFFu, float maxDist = 3.4028235e38f,
                                   std::uint32_t hintFlags = 0xFFFFFFFFu) const;
    // The shapes whose geometry overlaps the box, up to capacity written to
    // shapes; the number written.
    std::uint32_t overlapOBBShapes(const NxBox& box, NxShapesType type, std::uint32_t capacity,
                                   NxShape** shapes, std::uint32_t groups = 0xFFFFFFFFu) const;

    // The first shape an axis-aligned box meets when moved by motion, with
    // the fraction of the motion travelled; shapes are selected as for ray
    // casts, the ignored actor's shapes never count, and shapes the box only
    // leaves (their normal not against the motion) are passed through. Null
    // when the whole motion is free.
    NxShape* linearSweepBox(const NxVec3& center, const NxVec3& extents, const NxVec3& motion,
                            NxShapesType type, NxSweepQueryHit& hit, std::uint32_t groups = 0xFFFFFFFFu,
                            const NxActor* ignore = nullptr) const;

    // Entries: Actors, DynamicActors, AwakeActors, Shapes, Joints,
    // ContactPairs, with their maxima since the scene was made.
    const NxSceneStats2* getStats2() const;
    // The last fetch's debug geometry while the SDK's visualisation scale is
    // above 0; null otherwise.
    const NxDebugRenderable* getDebugRenderable();

    class NxPhysicsSDK& getPhysicsSDK() const {
        return *mSdk;
    }
    void* userData = nullptr;

private:
    friend class NxPhysicsSDK;
    friend class NxActor;
    friend class NxShape;
    friend struct ShapeAccess;
    friend struct NxSceneImpl;
    NxScene(NxPhysicsSDK& sdk, const NxSceneDesc& desc);
    ~NxScene();
    NxPhysicsSDK* mSdk;
    std::unique_ptr<NxSceneImpl> mImpl;
};

// ---- Meshes and cooking ----

// Triangle soup for cooking: points (3 floats each) and triangles (3
// indices each), with an optional material index per triangle.
struct NxTriangleMeshDesc {
    std::vector<float> points;
    std::vector<std::uint32_t> triangles;
    std::vector<std::uint16_t> materialIndices;
};

struct NxConvexMeshDesc {
    std::vector<float> points;
};

class NxTriangleMesh {
public:
    std::uint32_t getNbVertices() const { return static_cast<std::uint32_t>(mPoints.size() / 3); }
    std::uint32_t getNbTriangles() const { return static_cast<std::uint32_t>(mTriangles.size() / 3); }
    std::uint32_t getReferenceCount() const { return mShapeCount; }
    const std::vector<float>& points() const { return mPoints; }
    const std::vector<std::uint32_t>& triangles() const { return mTriangles; }
    // The material of a triangle; 0 without per-triangle materials.
    std::uint16_t getTriangleMaterial(std::uint32_t triangle) const {
        return triangle < mMaterials.size() ? mMaterials[triangle] : 0;
    }

private:
    friend class NxPhysicsSDK;
    friend class NxScene;
    friend struct NxSceneImpl;
    NxTriangleMesh() = default;
    ~NxTriangleMesh();
    std::vector<float> mPoints;
    std::vector<std::uint32_t> mTriangles;
    std::vector<std::uint16_t> mMaterials;
    btTriangleIndexVertexArray* mArray = nullptr;
    btBvhTriangleMeshShape* mShape = nullptr;
    std::uint32_t mShapeCount = 0;
};

// One height-field sample: the 16-bit signed height, then two bytes each
// holding a 7-bit material index; the first byte's top bit is the
// tessellation flag (which diagonal splits the cell).
struct NxHeightFieldSample {
    std::int16_t height = 0;
    std::uint8_t materialIndex0 = 0; // bit 7: tessellation flag
    std::uint8_t materialIndex1 = 0; // bit 7: reserved
};

// Rows along the shape's x, columns along its z; sample (i, j) at
// i x nbColumns + j. Format 1 (16-bit heights with two material bytes) is
// the only one.
struct NxHeightFieldDesc {
    std::uint32_t nbRows = 0;
    std::uint32_t nbColumns = 0;
    std::uint32_t format = 1;
    std::uint32_t sampleStride = 4;
    std::vector<NxHeightFieldSample> samples;
    float verticalExtent = 0.0f;
    float thickness = 0.0f;
    float convexEdgeThreshold = 0.0f;
    std::uint32_t flags = 0;
};

class NxHeightField {
public:
    std::uint32_t getNbRows() const { return mRows; }
    std::uint32_t getNbColumns() const { return mColumns; }
    std::uint32_t getReferenceCount() const { return mShapeCount; }
    const NxHeightFieldSample& getSample(std::uint32_t row, std::uint32_t column) const {
        return mSamples[static_cast<std::size_t>(row) * mColumns + column];
    }

private:
    friend class NxPhysicsSDK;
    friend class NxScene;
    friend struct NxSceneImpl;
    friend struct HeightFieldAccess;
    NxHeightField() = default;
    std::uint32_t mRows = 0;
    std::uint32_t mColumns = 0;
    std::vector<NxHeightFieldSample> mSamples;
    // The heights as the collision shape reads them: column-major (row
    // index fastest), as floats.
    std::vector<float> mHeights;
    float mMinHeight = 0.0f;
    float mMaxHeight = 0.0f;
    std::uint32_t mShapeCount = 0;
};

class NxConvexMesh {
public:
    std::uint32_t getNbVertices() const { return static_cast<std::uint32_t>(mPoints.size() / 3); }
    std::uint32_t getReferenceCount() const { return mShapeCount; }
    const std::vector<float>& points() const { return mPoints; }
    float getVolume() const { return mVolume; }

private:
    friend class NxPhysicsSDK;
    friend class NxScene;
    friend struct NxSceneImpl;
    NxConvexMesh() = default;
    ~NxConvexMesh();
    std::vector<float> mPoints;
    btConvexHullShape* mShape = nullptr;
    float mVolume = 0.0f;
    std::uint32_t mShapeCount = 0;
};

// Cooked meshes are byte arrays of our own: "ZVTM" or "ZVCM", a u32 version,
// then the data. A wrong magic or version reads as no mesh, so an old cache
// file is cooked again.
constexpr std::uint32_t NX_COOKED_MESH_VERSION = 1;
bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, std::vector<std::uint8_t>& out);
// The hull of the points, cooked.
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, std::vector<std::uint8_t>& out);
// The convex hull of a point cloud: its vertices and its triangles (indices
// into the hull vertices, counter-clockwise seen from outside). False for
// fewer than four points or a flat cloud.
bool NxComputeConvexHull(const float* points, std::uint32_t count, std::vector<float>& hullPoints,
                         std::vector<std::uint32_t>& hullTriangles);

// ---- SDK ----

class NxPhysicsSDK {
public:
    bool setParameter(NxParameter parameter, float value);
    float getParameter(NxParameter parameter) const;

    NxScene* createScene(const NxSceneDesc& desc);
    void releaseScene(NxScene& scene);
    std::uint32_t getNbScenes() const { return static_cast<std::uint32_t>(mScenes.size()); }

    // From cooked bytes; null when the bytes are not a cooked mesh of this
    // version or are cut short.
    NxTriangleMesh* createTriangleMesh(const std::uint8_t* bytes, std::size_t size);
    NxConvexMesh* createConvexMesh(const std::uint8_t* bytes, std::size_t size);
    // A mesh still used by shapes is not released (false).
    bool releaseTriangleMesh(NxTriangleMesh& mesh);
    bool releaseConvexMesh(NxConvexMesh& mesh);
    std::uint32_t getNbTriangleMeshes() const { return static_cast<std::uint32_t>(mTriangleMeshes.size()); }
    std::uint32_t getNbConvexMeshes() const { return static_cast<std::uint32_t>(mConvexMeshes.size()); }
    // Null for fewer than two rows or columns, a format other than 1 or a
    // sample count that does not match.
    NxHeightField* createHeightField(const NxHeightFieldDesc& desc);
    // A height field still used by shapes is not released (false).
    bool releaseHeightField(NxHeightField& field);
    std::uint32_t getNbHeightFields() const { return static_cast<std::uint32_t>(mHeightFields.size()); }

    // The software SDK has no hardware to report.
    std::uint32_t getHWVersion() const { return 0; }
    NxUserOutputStream* getOutputStream() const { return mOutput; }
    // Reports through the output stream when there is one.
    void report(NxErrorCode code, const char* message) const;

    // Releases every scene and mesh, then the SDK.
    void release();

private:
    friend NxPhysicsSDK* NxCreatePhysicsSDK(std::uint32_t, NxUserAllocator*, NxUserOutputStream*,
                                            const NxPhysicsSDKDesc&, NxErrorCode*);
    NxPhysicsSDK() = default;
    ~NxPhysicsSDK();
    float mParameters[NX_PARAMS_NUM_VALUES] = {};
    NxUserOutputStream* mOutput = nullptr;
    NxPhysicsSDKDesc mDesc;
    std::vector<NxScene*> mScenes;
    std::vector<NxTriangleMesh*> mTriangleMeshes;
    std::vector<NxConvexMesh*> mConvexMeshes;
    std::vector<NxHeightField*> mHeightFields;
};

// Null (and the error code set) when the version is not the layer's. The
// allocator, when given, serves every allocation of the physics library from
// then on (it must outlive all physics objects).
NxPhysicsSDK* NxCreatePhysicsSDK(std::uint32_t sdkVersion, NxUserAllocator* allocator,
                                 NxUserOutputStream* output,
                                 const NxPhysicsSDKDesc& desc = NxPhysicsSDKDesc(),
                                 NxErrorCode* errorCode = nullptr);

// The cooking library: initialised with the allocator and output stream;
// parameters are kept and ignored (cooking is exact either way).
struct NxCookingParams {
    std::uint32_t targetPlatform = 0;
    float skinWidth = 0.025f;
    bool hintCollisionSpeed = false;
};
class NxCookingInterface {
public:
    bool NxInitCooking(NxUserAllocator* allocator, NxUserOutputStream* output);
    void NxCloseCooking();
    bool NxSetCookingParams(const NxCookingParams& params);
    const NxCookingParams& NxGetCookingParams() const { return mParams; }
    bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, std::vector<std::uint8_t>& out) {
        return ::NxCookTriangleMesh(desc, out);
    }
    bool NxCookConvexMesh(const NxConvexMeshDesc& desc, std::vector<std::uint8_t>& out) {
        return ::NxCookConvexMesh(desc, out);
    }
    bool isInitialised() const { return mInitialised; }

private:
    NxCookingParams mParams;
    bool mInitialised = false;
};
// The one cooking library; null for another version.
NxCookingInterface* NxGetCookingLib(std::uint32_t sdkVersion);

// The joints and the character controllers are declared in headers of their
// own, which need the declarations above.
#include "platform/PhysicsControllers.h"
#include "platform/PhysicsJoints.h"
