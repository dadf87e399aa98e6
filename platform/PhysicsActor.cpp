// Actors: building Bullet bodies from descriptions, masses, the push
// table, body operations and saving back to descriptions. The descriptions'
// checks, the shapes and the joints have files of their own.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/PhysicsSdk_local.h"

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {

// The push table's records and the slots released actors gave back. Never
// freed: actors of scenes torn down at exit still give their slots back.
struct PushTable {
    std::vector<NxPushRecord> records;
    std::vector<std::uint32_t> freeSlots;
};

PushTable& pushTable() {
    static PushTable& table = *new PushTable;
    return table;
}

// The address of a body's activation state, which Bullet keeps protected:
// a push reads and writes it.
struct BodyFields : btRigidBody {
    static const void* activationState(const btRigidBody& body) {
        return &(body.*&BodyFields::m_activationState1);
    }
    static int& activationStateOf(btRigidBody& body) { return body.*&BodyFields::m_activationState1; }
    static float& deactivationTimeOf(btRigidBody& body) { return body.*&BodyFields::m_deactivationTime; }
};

// Asks for the lines a push reads and writes: the pose, the inertia with
// the velocities, mass and factors, and the activation state.
void prefetchPush(const btRigidBody& body) {
    __builtin_prefetch(&body.getWorldTransform().getBasis()[0]);
    __builtin_prefetch(&body.getWorldTransform().getOrigin());
    __builtin_prefetch(&body.getInvInertiaTensorWorld()[0], 1);
    __builtin_prefetch(&body.getAngularVelocity(), 1);
    __builtin_prefetch(&body.getAngularFactor());
    __builtin_prefetch(BodyFields::activationState(body), 1);
}

bool isZero(const NxVec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

bool isIdentity(const btTransform& t) {
    const btMatrix3x3& b = t.getBasis();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(b[r][c] - (r == c ? 1.0f : 0.0f)) > 1e-6f)
                return false;
    return t.getOrigin().fuzzyZero();
}

// Damping in the descriptions is a rate per second; Bullet scales velocity by
// (1 - d) per second.
btScalar toBulletDamping(float rate) {
    return rate <= 0.0f ? 0.0f : 1.0f - std::exp(-rate);
}

// The size of a shape description of the kind; 0 for a kind an actor
// cannot hold.
std::size_t shapeDescSize(NxShapeType type) {
    switch (type) {
    case NX_SHAPE_SPHERE:
        return sizeof(NxSphereShapeDesc);
    case NX_SHAPE_BOX:
        return sizeof(NxBoxShapeDesc);
    case NX_SHAPE_CAPSULE:
        return sizeof(NxCapsuleShapeDesc);
    case NX_SHAPE_CONVEX:
        return sizeof(NxConvexShapeDesc);
    case NX_SHAPE_MESH:
        return sizeof(NxTriangleMeshShapeDesc);
    case NX_SHAPE_HEIGHTFIELD:
        return sizeof(NxHeightFieldShapeDesc);
    default:
        return 0;
    }
}

// A copy of the description made at the given place, which holds
// shapeDescSize of its kind.
NxShapeDesc* cloneShapeDescAt(const NxShapeDesc& desc, void* place) {
    switch (desc.getType()) {
    case NX_SHAPE_SPHERE:
        return new (place) NxSphereShapeDesc(static_cast<const NxSphereShapeDesc&>(desc));
    case NX_SHAPE_BOX:
        return new (place) NxBoxShapeDesc(static_cast<const NxBoxShapeDesc&>(desc));
    case NX_SHAPE_CAPSULE:
        return new (place) NxCapsuleShapeDesc(static_cast<const NxCapsuleShapeDesc&>(desc));
    case NX_SHAPE_CONVEX:
        return new (place) NxConvexShapeDesc(static_cast<const NxConvexShapeDesc&>(desc));
    case NX_SHAPE_MESH:
        return new (place) NxTriangleMeshShapeDesc(static_cast<const NxTriangleMeshShapeDesc&>(desc));
    case NX_SHAPE_HEIGHTFIELD:
        return new (place) NxHeightFieldShapeDesc(static_cast<const NxHeightFieldShapeDesc&>(desc));
    default:
        return nullptr;
    }
}

// Blocks of the scene's actor memory: the actor with its Bullet side behind
// it, and each shape with its description behind it.
constexpr std::size_t roundUp(std::size_t size, std::size_t alignment) {
    return (size + alignment - 1) / alignment * alignment;
}
constexpr std::size_t actorImplOffset = roundUp(sizeof(NxActor), alignof(NxActorImpl));
constexpr std::size_t actorBlockSize = actorImplOffset + sizeof(NxActorImpl);
constexpr std::size_t actorBlockAlignment = alignof(NxActor);
constexpr std::size_t shapeDescAlignment = alignof(std::max_align_t);
constexpr std::size_t shapeDescOffset = roundUp(sizeof(NxShape), shapeDescAlignment);
constexpr std::size_t shapeBlockAlignment = std::max(alignof(NxShape), shapeDescAlignment);
// Bullet keeps its bodies on 16-byte boundaries.
constexpr std::size_t bodyAlignment = 16;

float shapeVolume(const NxShapeDesc& desc) {
    constexpr float pi = std::numbers::pi_v<float>;
    switch (desc.getType()) {
    case NX_SHAPE_SPHERE: {
        float r = static_cast<const NxSphereShapeDesc&>(desc).radius;
        return 4.0f / 3.0f * pi * r * r * r;
    }
    case NX_SHAPE_BOX: {
        const NxVec3& d = static_cast<const NxBoxShapeDesc&>(desc).dimensions;
        return 8.0f * d.x * d.y * d.z;
    }
    case NX_SHAPE_CAPSULE: {
        const auto& c = static_cast<const NxCapsuleShapeDesc&>(desc);
        return pi * c.radius * c.radius * c.height + 4.0f / 3.0f * pi * c.radius * c.radius * c.radius;
    }
    case NX_SHAPE_CONVEX: {
        const auto& c = static_cast<const NxConvexShapeDesc&>(desc);
        return c.meshData ? c.meshData->getVolume() : 0.0f;
    }
    default:
        return 0.0f;
    }
}

} // namespace

// ---- Actor creation and release ----

namespace {

// The frozen-axis body flags as Bullet's per-axis motion factors.
void applyFrozenAxes(btRigidBody& body, std::uint32_t f) {
    body.setLinearFactor(btVector3((f & NX_BF_FROZEN_POS_X) ? 0 : 1, (f & NX_BF_FROZEN_POS_Y) ? 0 : 1,
                                   (f & NX_BF_FROZEN_POS_Z) ? 0 : 1));
    body.setAngularFactor(btVector3((f & NX_BF_FROZEN_ROT_X) ? 0 : 1, (f & NX_BF_FROZEN_ROT_Y) ? 0 : 1,
                                    (f & NX_BF_FROZEN_ROT_Z) ? 0 : 1));
}

btCollisionShape* makeCollisionShape(const NxShapeDesc& desc, NxActorImpl& impl) {
    btCollisionShape* shape = nullptr;
    switch (desc.getType()) {
    case NX_SHAPE_SPHERE:
        shape = new btSphereShape(static_cast<const NxSphereShapeDesc&>(desc).radius);
        break;
    case NX_SHAPE_BOX: {
        const NxVec3& d = static_cast<const NxBoxShapeDesc&>(desc).dimensions;
        shape = new btBoxShape(btVector3(d.x, d.y, d.z));
        break;
    }
    case NX_SHAPE_CAPSULE: {
        const auto& c = static_cast<const NxCapsuleShapeDesc&>(desc);
        shape = new btCapsuleShape(c.radius, c.height);
        break;
    }
    case NX_SHAPE_HEIGHTFIELD: {
        // Bullet centres its terrain on the middle of the field's box; the
        // field's own frame starts at sample (0, 0) and height 0.
        const auto& h = static_cast<const NxHeightFieldShapeDesc&>(desc);
        const NxHeightField& field = *h.heightField;
        auto* terrain = new btHeightfieldTerrainShape(
            static_cast<int>(field.getNbRows()), static_cast<int>(field.getNbColumns()),
            HeightFieldAccess::heights(field), HeightFieldAccess::minHeight(field),
            HeightFieldAccess::maxHeight(field), 1, false);
        terrain->setUseDiamondSubdivision(true);
        terrain->setLocalScaling(btVector3(h.rowScale, h.heightScale, h.columnScale));
        impl.ownedShapes.push_back(terrain);
        const btVector3 middle(0.5f * static_cast<float>(field.getNbRows() - 1) * h.rowScale,
                               0.5f * (HeightFieldAccess::minHeight(field) + HeightFieldAccess::maxHeight(field)) *
                                   h.heightScale,
                               0.5f * static_cast<float>(field.getNbColumns() - 1) * h.columnScale);
        auto* placed = new btCompoundShape(false, 1);
        placed->addChildShape(btTransform(btMatrix3x3::getIdentity(), middle), terrain);
        shape = placed;
        break;
    }
    default:
        return nullptr; // meshes are shared: see sharedMeshShape
    }
    impl.ownedShapes.push_back(shape);
    return shape;
}

} // namespace

NxActor* NxScene::createActor(const NxActorDesc& desc) {
    NxSceneImpl& scene = *mImpl;
    if (!desc.isValid()) {
        mSdk->report(NXE_INVALID_PARAMETER, "actor description is invalid");
        return nullptr;
    }
    if (scene.pending)
        scene.waitForStep();

    std::pmr::memory_resource* memory = &scene.actorMemory;
    void* block = memory->allocate(actorBlockSize, actorBlockAlignment);
    auto* actor = new (block) NxActor(memory);
    actor->mScene = this;
    actor->mName = desc.name;
    actor->userData = desc.userData;
    // The actor keeps its description without the shape and body pointers;
    // copying the shape list only to empty it would cost each actor an
    // allocation.
    NxActorDesc& kept = actor->mDesc;
    kept.globalPose = desc.globalPose;
    kept.density = desc.density;
    kept.flags = desc.flags;
    kept.group = desc.group;
    kept.dominanceGroup = desc.dominanceGroup;
    kept.contactReportFlags = desc.contactReportFlags;
    kept.forceFieldMaterial = desc.forceFieldMaterial;
    kept.userData = desc.userData;
    kept.name = desc.name;
    kept.compartment = desc.compartment;
    if (desc.body)
        actor->mBody = std::make_unique<NxBodyDesc>(*desc.body);
    actor->mImpl = new (static_cast<char*>(block) + actorImplOffset) NxActorImpl(memory);
    NxActorImpl& impl = *actor->mImpl;
    impl.serial = scene.nextSerial++;

    actor->mShapes.reserve(desc.shapes.size());
    for (const NxShapeDesc* shapeDesc : desc.shapes) {
        void* shapeBlock = memory->allocate(shapeDescOffset + shapeDescSize(shapeDesc->getType()),
                                            shapeBlockAlignment);
        auto* shape = new (shapeBlock) NxShape;
        shape->mActor = actor;
        shape->mDesc = cloneShapeDescAt(*shapeDesc, static_cast<char*>(shapeBlock) + shapeDescOffset);
        shape->userData = shapeDesc->userData;
        shape->mSerial = scene.nextSerial++;
        actor->mShapes.push_back(shape);
        NxSceneImpl::retainMeshShape(*shapeDesc, +1);
        if (shape->isTrigger())
            impl.triggers.push_back(shape);
        else
            impl.solids.push_back(shape);
    }

    const bool dynamic = desc.body != nullptr;
    const bool kinematic = dynamic && (desc.body->flags & NX_BF_KINEMATIC);

    // Masses of the solid shapes: their own mass, or density times volume.
    // A static actor has no mass.
    btAlignedObjectArray<btScalar> masses;
    btScalar totalMass = 0.0f;
    if (dynamic) {
        for (NxShape* shape : impl.solids) {
            const NxShapeDesc& d = *shape->mDesc;
            btScalar m = d.mass > 0.0f ? d.mass : desc.density * d.density * shapeVolume(d);
            masses.push_back(m);
            totalMass += m;
        }
    }
    btScalar mass = 0.0f;
    btVector3 inertia(0, 0, 0);
    if (dynamic) {
        mass = desc.body->mass > 0.0f ? desc.body->mass : totalMass;
        if (totalMass > 0.0f && mass != totalMass)
            for (int i = 0; i < masses.size(); ++i)
                masses[i] *= mass / totalMass;
        else if (totalMass <= 0.0f)
            for (int i = 0; i < masses.size(); ++i)
                masses[i] = mass / static_cast<btScalar>(masses.size());
    }

    // The body's collision shape.
    bool single = impl.solids.size() == 1 && isIdentity(toBt(impl.solids[0]->mDesc->localPose));
    bool givenInertia = dynamic && desc.body->mass > 0.0f && !isZero(desc.body->massSpaceInertia);
    if (givenInertia) {
        impl.massFrame = toBt(desc.body->massLocalPose);
        inertia = toBt(desc.body->massSpaceInertia);
    }
    if (impl.solids.empty()) {
        impl.shape = new btEmptyShape;
        impl.ownedShapes.push_back(impl.shape);
    } else if (single && (!givenInertia || isIdentity(impl.massFrame))) {
        const NxShapeDesc& d = *impl.solids[0]->mDesc;
        impl.shape = makeCollisionShape(d, impl);
        if (!impl.shape)
            impl.shape = NxSceneImpl::sharedMeshShape(d);
        // Meshes only move kinematically: they have no inertia.
        if (dynamic && !givenInertia && d.getType() != NX_SHAPE_MESH && d.getType() != NX_SHAPE_HEIGHTFIELD)
            impl.shape->calculateLocalInertia(mass, inertia);
    } else {
        impl.compound = new btCompoundShape(true, static_cast<int>(impl.solids.size()));
        impl.ownedShapes.push_back(impl.compound);
        for (NxShape* shape : impl.solids) {
            btCollisionShape* child = makeCollisionShape(*shape->mDesc, impl);
            if (!child)
                child = NxSceneImpl::sharedMeshShape(*shape->mDesc);
            impl.compound->addChildShape(toBt(shape->mDesc->localPose), child);
        }
        if (dynamic && !givenInertia && mass > 0.0f) {
            btTransform principal;
            impl.compound->calculatePrincipalAxisTransform(&masses[0], principal, inertia);
            impl.massFrame = principal;
        }
        if (!isIdentity(impl.massFrame)) {
            btTransform inverse = impl.massFrame.inverse();
            for (int i = 0; i < impl.compound->getNumChildShapes(); ++i)
                impl.compound->updateChildTransform(i, inverse * impl.compound->getChildTransform(i), false);
            impl.compound->recalculateLocalAabb();
        }
        impl.shape = impl.compound;
    }
    impl.hasMassFrame = !isIdentity(impl.massFrame);
    impl.massFrameInverse = impl.massFrame.inverse();
    for (int i = 0; i < 3; ++i)
        if (inertia[i] < 0.0f)
            inertia[i] = 0.0f;

    btRigidBody::btRigidBodyConstructionInfo info(dynamic && !kinematic ? mass : 0.0f, nullptr, impl.shape,
                                                  dynamic && !kinematic ? inertia : btVector3(0, 0, 0));
    info.m_startWorldTransform = toBt(desc.globalPose) * impl.massFrame;
    info.m_friction = 0.5f;
    impl.body = new (memory->allocate(sizeof(btRigidBody), bodyAlignment)) btRigidBody(info);
    actor->mRigid = impl.body;
    actor->mFrameOrigin = fromBt(impl.massFrameInverse.getOrigin());
    actor->mTakesForces = dynamic && !kinematic;
    if (dynamic) {
        // The body's own mass and inertia, kept for kinematic switches.
        actor->mMass = mass;
        actor->mBody->mass = mass;
        actor->mBody->massSpaceInertia = fromBt(inertia);
        actor->mBody->massLocalPose = fromBt(impl.massFrame);
        PushTable& table = pushTable();
        if (table.freeSlots.empty()) {
            actor->mPushSlot = static_cast<std::uint32_t>(table.records.size());
            table.records.emplace_back().generation = 1;
            nxPushTableView.records = table.records.data();
            nxPushTableView.count = static_cast<std::uint32_t>(table.records.size());
        } else {
            actor->mPushSlot = table.freeSlots.back();
            table.freeSlots.pop_back();
        }
        actor->updatePushRecord();
    }
    btRigidBody* body = impl.body;
    body->setUserPointer(actor);
    body->setUserIndex2(impl.solids.empty() ? 0 : impl.solids[0]->getGroup());
    int bits = (dynamic && !kinematic ? kObjectDynamic : 0) | (kinematic ? kObjectKinematic : 0);
    bool anySolidCollides = false;
    for (NxShape* shape : impl.solids)
        anySolidCollides |= !shape->getFlag(NX_SF_DISABLE_COLLISION);
    if (impl.solids.empty() || !anySolidCollides || (desc.flags & NX_AF_DISABLE_COLLISION))
        bits |= kObjectNoCollision;
    body->setUserIndex3(bits | ((desc.dominanceGroup & 31) << kDominanceShift));
    int flags = body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (!dynamic)
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (kinematic)
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (desc.flags & NX_AF_DISABLE_RESPONSE || impl.solids.empty())
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    body->setCollisionFlags(flags);

    const NxPhysicsSDK& sdk = *mSdk;
    if (dynamic) {
        const NxBodyDesc& b = *desc.body;
        body->setDamping(toBulletDamping(b.linearDamping), toBulletDamping(b.angularDamping));
        float linear = b.sleepLinearVelocity >= 0.0f
                           ? b.sleepLinearVelocity
                           : std::sqrt(std::max(0.0f, sdk.getParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED)));
        float angular = b.sleepAngularVelocity >= 0.0f
                            ? b.sleepAngularVelocity
                            : std::sqrt(std::max(0.0f, sdk.getParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED)));
        body->setSleepingThresholds(linear, angular);
        body->setLinearVelocity(toBt(b.linearVelocity));
        body->setAngularVelocity(toBt(b.angularVelocity));
        applyFrozenAxes(*body, b.flags);
        if (b.flags & NX_BF_DISABLE_GRAVITY)
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        if (b.CCDMotionThreshold > 0.0f && sdk.getParameter(NX_CONTINUOUS_CD) > 0.0f) {
            body->setCcdMotionThreshold(b.CCDMotionThreshold);
            btVector3 center;
            btScalar radius;
            impl.shape->getBoundingSphere(center, radius);
            body->setCcdSweptSphereRadius(radius * 0.5f);
        }
        if (kinematic)
            body->setActivationState(DISABLE_DEACTIVATION);
    }
    scene.world->addRigidBody(body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    if (dynamic && !kinematic) {
        if (desc.body->flags & NX_BF_DISABLE_GRAVITY)
            body->setGravity(btVector3(0, 0, 0));
        if (desc.body->wakeUpCounter <= 0.0f)
            body->setActivationState(ISLAND_SLEEPING);
    }

    // Trigger shapes are objects of their own that report and do not collide.
    for (std::size_t i = 0; i < impl.triggers.size(); ++i) {
        NxShape* shape = impl.triggers[i];
        btCollisionShape* collision = makeCollisionShape(*shape->mDesc, impl);
        if (!collision)
            collision = NxSceneImpl::sharedMeshShape(*shape->mDesc);
        btTransform offset = impl.massFrameInverse * toBt(shape->mDesc->localPose);
        impl.triggerOffsets.push_back(offset);
        auto* object = new btCollisionObject;
        object->setCollisionShape(collision);
        object->setWorldTransform(body->getWorldTransform() * offset);
        object->setCollisionFlags(
            btCollisionObject::CF_NO_CONTACT_RESPONSE |
            (dynamic ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT));
        object->setUserPointer(actor);
        object->setUserIndex(static_cast<int>(i));
        object->setUserIndex2(shape->getGroup());
        int triggerBits = kObjectTrigger | (bits & (kObjectDynamic | kObjectKinematic));
        if (shape->getFlag(NX_SF_DISABLE_COLLISION) || (desc.flags & NX_AF_DISABLE_COLLISION))
            triggerBits |= kObjectNoCollision;
        object->setUserIndex3(triggerBits);
        if (dynamic)
            object->setActivationState(DISABLE_DEACTIVATION);
        shape->mTriggerObject = object;
        scene.world->addCollisionObject(object, btBroadphaseProxy::DefaultFilter,
                                        btBroadphaseProxy::AllFilter);
    }
    for (std::size_t i = 0; i < impl.solids.size(); ++i)
        impl.solids[i]->mChildIndex = static_cast<int>(i);
    NxSceneImpl::noteRayGroups(*actor);
    if (dynamic && !impl.triggers.empty())
        scene.movingTriggerActors.push_back(actor);
    impl.slot = scene.actors.size();
    scene.actors.push_back(actor);
    return actor;
}

void NxScene::releaseActor(NxActor& actor) {
    NxSceneImpl& scene = *mImpl;
    if (actor.mScene != this)
        return;
    if (scene.delivering) {
        // Reports still to be delivered may name the actor.
        if (!actor.mReleased) {
            actor.mReleased = true;
            scene.deferredReleases.push_back(&actor);
        }
        return;
    }
    if (scene.pending)
        scene.waitForStep();
    NxActorImpl& impl = *actor.mImpl;
    while (!impl.joints.empty())
        releaseJoint(*impl.joints.back());
    for (NxShape* shape : impl.triggers) {
        scene.world->removeCollisionObject(shape->mTriggerObject);
        delete shape->mTriggerObject;
        shape->mTriggerObject = nullptr;
    }
    scene.world->removeRigidBody(impl.body);
    std::pmr::memory_resource* memory = actor.mShapes.get_allocator().resource();
    impl.body->~btRigidBody();
    memory->deallocate(impl.body, sizeof(btRigidBody), bodyAlignment);
    impl.body = nullptr;
    actor.mRigid = nullptr;
    actor.mTakesForces = false;
    actor.updatePushRecord();
    for (int i = 0; i < impl.ownedShapes.size(); ++i)
        delete impl.ownedShapes[i];
    impl.ownedShapes.clear();
    for (NxShape* shape : actor.mShapes)
        NxSceneImpl::retainMeshShape(*shape->mDesc, -1);
    scene.forgetActor(&actor);
    std::vector<NxActor*>& actors = scene.actors;
    if (impl.slot < actors.size() && actors[impl.slot] == &actor) {
        actors[impl.slot] = nullptr;
        ++scene.actorHoles;
        // The last slot is never empty.
        while (!actors.empty() && !actors.back()) {
            actors.pop_back();
            --scene.actorHoles;
        }
    } else {
        scene.compactActors();
        actors.erase(std::remove(actors.begin(), actors.end(), &actor), actors.end());
        for (std::size_t i = 0; i < actors.size(); ++i)
            actors[i]->mImpl->slot = i;
    }
    NxActorImpl* implBlock = actor.mImpl;
    actor.~NxActor();
    implBlock->~NxActorImpl();
    memory->deallocate(&actor, actorBlockSize, actorBlockAlignment);
}

// ---- Actor memory ----

std::size_t ActorMemory::blockSize(std::size_t bytes, std::size_t alignment) {
    if (alignment > slabAlignment)
        return 0;
    const std::size_t step = std::max(granule, alignment);
    const std::size_t size = (std::max<std::size_t>(bytes, 1) + step - 1) / step * step;
    return size <= largestBlock ? size : 0;
}

void ActorMemory::addSlab(std::size_t size) {
    // Blocks of a size that is a multiple of its alignment, cut from a slab
    // on a 64-byte boundary, keep that alignment.
    const std::size_t count = std::max<std::size_t>(8, 16384 / size);
    auto* slab = static_cast<char*>(::operator new(size * count, std::align_val_t(slabAlignment)));
    mSlabs.emplace_back(slab, size * count);
    FreeBlock*& list = mFree[size / granule];
    for (std::size_t i = count; i-- > 0;) {
        auto* block = reinterpret_cast<FreeBlock*>(slab + i * size);
        block->next = list;
        list = block;
    }
    ASAN_POISON_MEMORY_REGION(slab, size * count);
}

void* ActorMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
    const std::size_t size = blockSize(bytes, alignment);
    if (size == 0)
        return ::operator new(bytes, std::align_val_t(std::max(alignment, alignof(std::max_align_t))));
    FreeBlock*& list = mFree[size / granule];
    if (!list)
        addSlab(size);
    FreeBlock* block = list;
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    list = block->next;
    return block;
}

void ActorMemory::do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) {
    const std::size_t size = blockSize(bytes, alignment);
    if (size == 0) {
        ::operator delete(memory, std::align_val_t(std::max(alignment, alignof(std::max_align_t))));
        return;
    }
    FreeBlock*& list = mFree[size / granule];
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = list;
    list = block;
    ASAN_POISON_MEMORY_REGION(block, size);
}

ActorMemory::~ActorMemory() {
    for (const auto& [slab, bytes] : mSlabs) {
        ASAN_UNPOISON_MEMORY_REGION(slab, bytes);
        ::operator delete(slab, std::align_val_t(slabAlignment));
    }
}

NxActor::~NxActor() {
    std::pmr::memory_resource* memory = mShapes.get_allocator().resource();
    for (NxShape* shape : mShapes) {
        const std::size_t size = shapeDescOffset + shapeDescSize(shape->mDesc->getType());
        shape->mDesc->~NxShapeDesc();
        shape->~NxShape();
        memory->deallocate(shape, size, shapeBlockAlignment);
    }
    if (mPushSlot != noPushSlot) {
        // Keys taken from this actor find nothing from now on.
        PushTable& table = pushTable();
        NxPushRecord& record = table.records[mPushSlot];
        record.body = nullptr;
        if (++record.generation == 0)
            record.generation = 1;
        table.freeSlots.push_back(mPushSlot);
    }
}

void NxActor::updatePushRecord() const {
    if (mPushSlot == noPushSlot)
        return;
    NxPushRecord& record = pushTable().records[mPushSlot];
    record.body = mTakesForces ? mRigid : nullptr;
    record.frameOrigin = mFrameOrigin;
    record.mass = mMass;
}

NxPushKey NxActor::getPushKey() const {
    if (mPushSlot == noPushSlot)
        return {};
    return {mPushSlot, pushTable().records[mPushSlot].generation};
}

namespace {

// Wakes the body as activate(true) does: a body kept awake or out of the
// simulation keeps its state, any other becomes active, and its sleep
// clock starts again.
void activateBody(btRigidBody& body) {
    int& state = BodyFields::activationStateOf(body);
    if (state != DISABLE_DEACTIVATION && state != DISABLE_SIMULATION)
        state = ACTIVE_TAG;
    BodyFields::deactivationTimeOf(body) = 0.0f;
}

#if defined(__SSE2__)
__m128 loadVector(const btVector3& v) {
    return _mm_loadu_ps(v.m_floats);
}

// The rows of a matrix turned into its columns (w lanes zero).
void columnsOf(const btMatrix3x3& m, __m128& c0, __m128& c1, __m128& c2) {
    c0 = loadVector(m[0]);
    c1 = loadVector(m[1]);
    c2 = loadVector(m[2]);
    __m128 c3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
}

// m v with each row's products summed as a dot product sums them: (x + y) + z.
__m128 times(__m128 c0, __m128 c1, __m128 c2, __m128 v) {
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
}

// Adds to x, y, z of v; its w stays as it was.
void addTo(btVector3& v, __m128 change) {
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 old = loadVector(v);
    const __m128 sum = _mm_add_ps(old, change);
    _mm_storeu_ps(v.m_floats, _mm_or_ps(_mm_and_ps(xyz, sum), _mm_andnot_ps(xyz, old)));
}

// record.addImpulseAtPos(impulse, record.globalPosition()) with each
// vector's three sums in the lanes of one register: the same operations in
// the same order, so the same bits. Answers the position.
NxVec3 pushAtPosition(const NxPushRecord& record, const NxVec3& impulse) {
    btRigidBody& body = *record.body;
    const btTransform& pose = body.getWorldTransform();
    __m128 b0, b1, b2;
    columnsOf(pose.getBasis(), b0, b1, b2);
    const __m128 origin = loadVector(pose.getOrigin());
    const __m128 frame = _mm_setr_ps(record.frameOrigin.x, record.frameOrigin.y, record.frameOrigin.z, 0.0f);
    const __m128 at = _mm_add_ps(times(b0, b1, b2, frame), origin);
    alignas(16) float position[4];
    _mm_store_ps(position, at);
    if (body.getInvMass() != 0.0f) {
        const __m128 along =
            _mm_mul_ps(_mm_setr_ps(impulse.x, impulse.y, impulse.z, 0.0f), loadVector(body.getLinearFactor()));
        // Bullet lets the velocities be read, not written, without a
        // revision count that an impulse does not take.
        addTo(const_cast<btVector3&>(body.getLinearVelocity()), _mm_mul_ps(along, _mm_set1_ps(body.getInvMass())));
        // The moment of the impulse about the mass centre: rel x along.
        const __m128 rel = _mm_sub_ps(at, origin);
        const __m128 moment =
            _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(rel, rel, _MM_SHUFFLE(3, 0, 2, 1)),
                                  _mm_shuffle_ps(along, along, _MM_SHUFFLE(3, 1, 0, 2))),
                       _mm_mul_ps(_mm_shuffle_ps(rel, rel, _MM_SHUFFLE(3, 1, 0, 2)),
                                  _mm_shuffle_ps(along, along, _MM_SHUFFLE(3, 0, 2, 1))));
        __m128 i0, i1, i2;
        columnsOf(body.getInvInertiaTensorWorld(), i0, i1, i2);
        addTo(const_cast<btVector3&>(body.getAngularVelocity()),
              _mm_mul_ps(times(i0, i1, i2, moment), loadVector(body.getAngularFactor())));
    }
    activateBody(body);
    return NxVec3(position[0], position[1], position[2]);
}
#else
NxVec3 pushAtPosition(const NxPushRecord& record, const NxVec3& impulse) {
    const NxVec3 at = record.globalPosition();
    record.addImpulseAtPos(impulse, at);
    return at;
}
#endif

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
// Bodies' pushes side by side, one body per lane: eight at a time on a
// processor with AVX2. Every lane carries out the same
// operations in the same order as pushAtPosition does for its body
// (multiplications, additions and subtractions, never fused), so every
// body ends with the bits the one-at-a-time push gives it.

// Where a body keeps what a push reads and writes, from its address: the
// same in every body.
template <typename T> std::ptrdiff_t offsetIn(const btRigidBody& body, const T& member) {
    return reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&body);
}

struct PushPlaces {
    std::ptrdiff_t basis0, basis1, basis2, origin, linearFactor, angularFactor, inertia0, inertia1, inertia2,
        linear, angular;

    explicit PushPlaces(const btRigidBody& body) {
        const btTransform& pose = body.getWorldTransform();
        basis0 = offsetIn(body, pose.getBasis()[0]);
        basis1 = offsetIn(body, pose.getBasis()[1]);
        basis2 = offsetIn(body, pose.getBasis()[2]);
        origin = offsetIn(body, pose.getOrigin());
        linearFactor = offsetIn(body, body.getLinearFactor());
        angularFactor = offsetIn(body, body.getAngularFactor());
        inertia0 = offsetIn(body, body.getInvInertiaTensorWorld()[0]);
        inertia1 = offsetIn(body, body.getInvInertiaTensorWorld()[1]);
        inertia2 = offsetIn(body, body.getInvInertiaTensorWorld()[2]);
        linear = offsetIn(body, body.getLinearVelocity());
        angular = offsetIn(body, body.getAngularVelocity());
    }
};

#define ZV_PUSH_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Eight bodies: 0-3 in the low halves of the registers, 4-7 in the high.
struct Avx2Push {
    static constexpr std::size_t width = 8;
    using V = __m256;
    using Mask = __m256;
    struct Rows {
        V x, y, z, w;
    };
    // Four floats of each body at the offset as their x, y, z, w lanes.
    ZV_PUSH_AVX2 static Rows rows(const char* const bases[8], std::ptrdiff_t offset) {
        auto at = [&](int k) { return reinterpret_cast<const float*>(bases[k] + offset); };
        const V r0 =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at(0))), _mm_loadu_ps(at(4)), 1);
        const V r1 =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at(1))), _mm_loadu_ps(at(5)), 1);
        const V r2 =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at(2))), _mm_loadu_ps(at(6)), 1);
        const V r3 =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at(3))), _mm_loadu_ps(at(7)), 1);
        const V t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
        const V t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
        return {_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)),
                _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)),
                _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)),
                _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2))};
    }
    // The way back.
    ZV_PUSH_AVX2 static void store(char* const bases[8], std::ptrdiff_t offset, const Rows& v) {
        auto at = [&](int k) { return reinterpret_cast<float*>(bases[k] + offset); };
        const V t0 = _mm256_unpacklo_ps(v.x, v.y), t1 = _mm256_unpackhi_ps(v.x, v.y);
        const V t2 = _mm256_unpacklo_ps(v.z, v.w), t3 = _mm256_unpackhi_ps(v.z, v.w);
        const V r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const V r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const V r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const V r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        _mm_storeu_ps(at(0), _mm256_castps256_ps128(r0));
        _mm_storeu_ps(at(1), _mm256_castps256_ps128(r1));
        _mm_storeu_ps(at(2), _mm256_castps256_ps128(r2));
        _mm_storeu_ps(at(3), _mm256_castps256_ps128(r3));
        _mm_storeu_ps(at(4), _mm256_extractf128_ps(r0, 1));
        _mm_storeu_ps(at(5), _mm256_extractf128_ps(r1, 1));
        _mm_storeu_ps(at(6), _mm256_extractf128_ps(r2, 1));
        _mm_storeu_ps(at(7), _mm256_extractf128_ps(r3, 1));
    }
    ZV_PUSH_AVX2 static V add(V a, V b) { return _mm256_add_ps(a, b); }
    ZV_PUSH_AVX2 static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    ZV_PUSH_AVX2 static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    // Unordered: a NaN is not zero, as the scalar test answers.
    ZV_PUSH_AVX2 static Mask nonZero(V a) { return _mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_NEQ_UQ); }
    // a + b in the lanes of the mask, a in the others (masks and ors: the
    // compiler turns a variable blend into lane-by-lane branches).
    ZV_PUSH_AVX2 static V addWhere(Mask m, V a, V b) {
        return _mm256_or_ps(_mm256_and_ps(m, _mm256_add_ps(a, b)), _mm256_andnot_ps(m, a));
    }
    // v[lanes[0..8)]: the lanes rise, so eight side by side are the usual case.
    ZV_PUSH_AVX2 static V pick(const float* v, const std::uint8_t* lanes) {
        if (lanes[7] - lanes[0] == 7)
            return _mm256_loadu_ps(v + lanes[0]);
        return _mm256_setr_ps(v[lanes[0]], v[lanes[1]], v[lanes[2]], v[lanes[3]], v[lanes[4]], v[lanes[5]],
                              v[lanes[6]], v[lanes[7]]);
    }
    ZV_PUSH_AVX2 static V invMasses(btRigidBody* const bodies[8]) {
        return _mm256_setr_ps(bodies[0]->getInvMass(), bodies[1]->getInvMass(), bodies[2]->getInvMass(),
                              bodies[3]->getInvMass(), bodies[4]->getInvMass(), bodies[5]->getInvMass(),
                              bodies[6]->getInvMass(), bodies[7]->getInvMass());
    }
    ZV_PUSH_AVX2 static float lastLane(V v) {
        const __m128 high = _mm256_extractf128_ps(v, 1);
        return _mm_cvtss_f32(_mm_shuffle_ps(high, high, _MM_SHUFFLE(3, 3, 3, 3)));
    }
    // True when two of the bodies are one.
    ZV_PUSH_AVX2 static bool sharesABody(btRigidBody* const bodies[8]) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bodies));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bodies + 4));
        // Each half against itself turned by one and by two places covers
        // its six pairs; the halves against each other turned by zero to
        // three places cover the sixteen across.
        const __m256i low1 = _mm256_permute4x64_epi64(low, _MM_SHUFFLE(0, 3, 2, 1));
        const __m256i low2 = _mm256_permute4x64_epi64(low, _MM_SHUFFLE(1, 0, 3, 2));
        const __m256i high1 = _mm256_permute4x64_epi64(high, _MM_SHUFFLE(0, 3, 2, 1));
        const __m256i high2 = _mm256_permute4x64_epi64(high, _MM_SHUFFLE(1, 0, 3, 2));
        const __m256i high3 = _mm256_permute4x64_epi64(high, _MM_SHUFFLE(2, 1, 0, 3));
        __m256i same = _mm256_or_si256(_mm256_cmpeq_epi64(low, low1), _mm256_cmpeq_epi64(low, low2));
        same = _mm256_or_si256(same, _mm256_cmpeq_epi64(high, high1));
        same = _mm256_or_si256(same, _mm256_cmpeq_epi64(high, high2));
        same = _mm256_or_si256(same, _mm256_cmpeq_epi64(low, high));
        same = _mm256_or_si256(same, _mm256_cmpeq_epi64(low, high1));
        same = _mm256_or_si256(same, _mm256_cmpeq_epi64(low, high2));
        same = _mm256_or_si256(same, _mm256_cmpeq_epi64(low, high3));
        return !_mm256_testz_si256(same, same);
    }
};

// A group's pushes: the operations of pushAtPosition, lane by lane, on the
// bodies (all distinct) of records[0..width), whose impulses are lanes
// [0..width) of x, y, z. Answers the last body's position.
ZV_PUSH_AVX2 NxVec3 pushEight(const NxPushRecord* const records[8], btRigidBody* const bodies[8], const float* x,
                              const float* y, const float* z, const std::uint8_t* lanes) {
    using P = Avx2Push;
    using V = P::V;
    constexpr std::size_t width = P::width;
    const V impulseX = P::pick(x, lanes), impulseY = P::pick(y, lanes), impulseZ = P::pick(z, lanes);
    const PushPlaces places(*bodies[0]);
    char* bases[width];
    const char* readBases[width];
    const char* recordBases[width];
    for (std::size_t k = 0; k < width; ++k) {
        bases[k] = reinterpret_cast<char*>(bodies[k]);
        readBases[k] = bases[k];
        recordBases[k] = reinterpret_cast<const char*>(records[k]);
    }
    // The actor's position: the basis times the frame origin (followed by
    // the mass in the record), plus the body's origin.
    const auto b0 = P::rows(readBases, places.basis0), b1 = P::rows(readBases, places.basis1),
               b2 = P::rows(readBases, places.basis2), o = P::rows(readBases, places.origin),
               f = P::rows(recordBases, offsetof(NxPushRecord, frameOrigin));
    const V atX = P::add(P::add(P::add(P::mul(b0.x, f.x), P::mul(b0.y, f.y)), P::mul(b0.z, f.z)), o.x);
    const V atY = P::add(P::add(P::add(P::mul(b1.x, f.x), P::mul(b1.y, f.y)), P::mul(b1.z, f.z)), o.y);
    const V atZ = P::add(P::add(P::add(P::mul(b2.x, f.x), P::mul(b2.y, f.y)), P::mul(b2.z, f.z)), o.z);
    // Bodies without an inverse mass keep their velocities (written back
    // as they were read).
    const V invMass = P::invMasses(bodies);
    const auto moves = P::nonZero(invMass);
    const auto lf = P::rows(readBases, places.linearFactor);
    const V alongX = P::mul(impulseX, lf.x), alongY = P::mul(impulseY, lf.y), alongZ = P::mul(impulseZ, lf.z);
    auto v = P::rows(readBases, places.linear);
    v.x = P::addWhere(moves, v.x, P::mul(alongX, invMass));
    v.y = P::addWhere(moves, v.y, P::mul(alongY, invMass));
    v.z = P::addWhere(moves, v.z, P::mul(alongZ, invMass));
    P::store(bases, places.linear, v);
    // The moment of the impulse about the mass centre, through the
    // inverse inertia, scaled by the angular factor.
    const V relX = P::sub(atX, o.x), relY = P::sub(atY, o.y), relZ = P::sub(atZ, o.z);
    const V mX = P::sub(P::mul(relY, alongZ), P::mul(relZ, alongY));
    const V mY = P::sub(P::mul(relZ, alongX), P::mul(relX, alongZ));
    const V mZ = P::sub(P::mul(relX, alongY), P::mul(relY, alongX));
    const auto i0 = P::rows(readBases, places.inertia0), i1 = P::rows(readBases, places.inertia1),
               i2 = P::rows(readBases, places.inertia2), af = P::rows(readBases, places.angularFactor);
    const V spinX = P::mul(P::add(P::add(P::mul(i0.x, mX), P::mul(i0.y, mY)), P::mul(i0.z, mZ)), af.x);
    const V spinY = P::mul(P::add(P::add(P::mul(i1.x, mX), P::mul(i1.y, mY)), P::mul(i1.z, mZ)), af.y);
    const V spinZ = P::mul(P::add(P::add(P::mul(i2.x, mX), P::mul(i2.y, mY)), P::mul(i2.z, mZ)), af.z);
    v = P::rows(readBases, places.angular);
    v.x = P::addWhere(moves, v.x, spinX);
    v.y = P::addWhere(moves, v.y, spinY);
    v.z = P::addWhere(moves, v.z, spinZ);
    P::store(bases, places.angular, v);
    for (std::size_t k = 0; k < width; ++k)
        activateBody(*bodies[k]);
    return NxVec3(P::lastLane(atX), P::lastLane(atY), P::lastLane(atZ));
}

// The row's pushes (lanes row[0..count)) a group of width distinct bodies
// at a time while a group is left; a group in which one body comes twice
// is pushed one at a time. Answers how many of the row it pushed and
// leaves the last one's position in last.
ZV_PUSH_AVX2 std::size_t pushEightsIn(const NxPushRecord* const* records, const float* x, const float* y,
                                     const float* z, const std::uint8_t* row, std::size_t count, NxVec3& last) {
    using P = Avx2Push;
    constexpr std::size_t width = P::width;
    std::size_t i = 0;
    for (; i + width <= count; i += width) {
        const NxPushRecord* group[width];
        btRigidBody* bodies[width];
        for (std::size_t k = 0; k < width; ++k) {
            group[k] = records[row[i + k]];
            bodies[k] = group[k]->body;
        }
        // (Asking for the next group's bodies here measured slower: the
        // group's own loads already overlap.)
        if (P::sharesABody(bodies)) {
            for (std::size_t k = 0; k < width; ++k) {
                const std::size_t lane = row[i + k];
                last = pushAtPosition(*group[k], NxVec3(x[lane], y[lane], z[lane]));
            }
            continue;
        }
        last = pushEight(group, bodies, x, y, z, row + i);
    }
    return i;
}
#undef ZV_PUSH_AVX2

__attribute__((target("avx2"))) std::size_t pushEights(const NxPushRecord* const* records, const float* x,
                                                       const float* y, const float* z,
                                                       const std::uint8_t* row, std::size_t count,
                                                       NxVec3& last) {
    return pushEightsIn(records, x, y, z, row, count, last);
}

// The same pushes where AVX-512 runs: with its thirty-two registers a
// group's rows stay in registers. Its multiply-adds are kept apart, as the
// one-at-a-time push rounds the products and the sums.
#if defined(__clang__)
#define ZV_PUSH_UNFUSED
#else
#define ZV_PUSH_UNFUSED __attribute__((optimize("fp-contract=off")))
#endif
__attribute__((target("avx2,avx512f,avx512vl"))) ZV_PUSH_UNFUSED std::size_t
pushEightsWide(const NxPushRecord* const* records, const float* x, const float* y, const float* z,
               const std::uint8_t* row, std::size_t count, NxVec3& last) {
    return pushEightsIn(records, x, y, z, row, count, last);
}
#undef ZV_PUSH_UNFUSED

// How many bodies the processor pushes side by side: 8 or 1.
std::size_t pushWidth() {
    static const std::size_t width = __builtin_cpu_supports("avx2") ? 8 : 1;
    return width;
}

// True where the AVX-512 build of the eight-body pushes runs.
bool pushesWide() {
    static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    return wide;
}

// The row's first pushes, as many groups as the processor's width allows;
// answers how many.
std::size_t pushGroups(const NxPushRecord* const* records, const float* x, const float* y, const float* z,
                       const std::uint8_t* row, std::size_t count, NxVec3& last) {
    if (pushWidth() != 8)
        return 0;
    return pushesWide() ? pushEightsWide(records, x, y, z, row, count, last)
                        : pushEights(records, x, y, z, row, count, last);
}
#else
std::size_t pushWidth() {
    return 1;
}
std::size_t pushGroups(const NxPushRecord* const*, const float*, const float*, const float*,
                       const std::uint8_t*, std::size_t, NxVec3&) {
    return 0;
}
#endif

} // namespace

NxVec3 NxPushAtPositions(const NxPushOrder* orders, std::size_t count) {
    constexpr std::size_t ahead = 4;
    for (std::size_t i = 0; i < count && i < ahead; ++i)
        prefetchPush(*orders[i].record->body);
    NxVec3 last;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + ahead < count)
            prefetchPush(*orders[i + ahead].record->body);
        last = pushAtPosition(*orders[i].record, orders[i].impulse);
    }
    return last;
}

namespace {

// For every byte, the places of its set bits, lowest first, one place in
// each byte of the entry from the lowest up (the bytes past the set bits'
// count hold zeros), and that count (the processor may lack a population
// count instruction).
struct SetBits {
    std::array<std::uint64_t, 256> places{};
    std::array<std::uint8_t, 256> counts{};
};
constexpr SetBits setBitsOfBytes = [] {
    SetBits bits;
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (byte & (1u << bit))
                bits.places[byte] |= std::uint64_t{bit} << (8 * bits.counts[byte]++);
    return bits;
}();

// The lanes' numbers, lowest first, into row (room for 64); answers how
// many. A byte of the mask at a time, eight places written at once (those
// past the byte's set bits are written over by the next byte's, or lie
// past the count): a bit at a time is a chain of up to 64 steps, and a
// blast's rows are mostly full.
std::size_t laneNumbers(std::uint64_t lanes, std::uint8_t* row) {
    std::size_t count = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (unsigned b = 0; b < 8; ++b) {
            const unsigned byte = static_cast<unsigned>(lanes >> (8 * b)) & 0xFFu;
            // Every place moved up by the byte's first lane: at most 63, so
            // no byte carries into the next.
            const std::uint64_t places = setBitsOfBytes.places[byte] + 0x0808080808080808ull * b;
            std::memcpy(row + count, &places, sizeof places);
            count += setBitsOfBytes.counts[byte];
        }
    } else {
        for (; lanes != 0; lanes &= lanes - 1)
            row[count++] = static_cast<std::uint8_t>(std::countr_zero(lanes));
    }
    return count;
}

} // namespace

NxVec3 NxPushRowAtPositions(const NxPushRecord* const* records, const float* x, const float* y, const float* z,
                            std::uint64_t lanes) {
    std::uint8_t row[64];
    const std::size_t count = laneNumbers(lanes, row);
    // As many bodies side by side as the processor takes while that many
    // are left, the rest one at a time.
    constexpr std::size_t ahead = 4;
    for (std::size_t i = 0; i < count && i < std::max(ahead, pushWidth()); ++i)
        prefetchPush(*records[row[i]]->body);
    NxVec3 last;
    std::size_t i = pushGroups(records, x, y, z, row, count, last);
    for (; i < count; ++i) {
        if (i + ahead < count)
            prefetchPush(*records[row[i + ahead]]->body);
        const std::size_t lane = row[i];
        last = pushAtPosition(*records[lane], NxVec3(x[lane], y[lane], z[lane]));
    }
    return last;
}

std::size_t NxLivePushRecords() {
    const PushTable& table = pushTable();
    return table.records.size() - table.freeSlots.size();
}

NxVec3 NxPushRecord::globalPosition() const {
    return fromBt(body->getWorldTransform()(toBt(frameOrigin)));
}

void NxPushRecord::addImpulseAtPos(const NxVec3& impulse, const NxVec3& position) const {
    body->applyImpulse(toBt(impulse), toBt(position) - body->getWorldTransform().getOrigin());
    activateBody(*body);
}

// ---- Actor operations ----

NxMat34 NxActor::getGlobalPose() const {
    return fromBt(mImpl->body->getWorldTransform() * mImpl->massFrameInverse);
}

NxVec3 NxActor::getGlobalPosition() const {
    // The translation of getGlobalPose without its rotation product: the
    // same sums, so the same bits.
    return fromBt(mRigid->getWorldTransform()(toBt(mFrameOrigin)));
}

void NxActor::setGlobalPose(const NxMat34& pose) {
    NxActorImpl& impl = *mImpl;
    btTransform t = toBt(pose) * impl.massFrame;
    impl.body->setWorldTransform(t);
    impl.body->setInterpolationWorldTransform(t);
    impl.hasKinematicTarget = false;
    btDiscreteDynamicsWorld& world = *mScene->mImpl->world;
    for (std::size_t i = 0; i < impl.triggers.size(); ++i) {
        impl.triggers[i]->mTriggerObject->setWorldTransform(t * impl.triggerOffsets[i]);
        world.updateSingleAabb(impl.triggers[i]->mTriggerObject);
    }
    world.updateSingleAabb(impl.body);
    if (isDynamic())
        impl.body->activate(true);
}

void NxActor::setGlobalPosition(const NxVec3& position) {
    NxMat34 pose = getGlobalPose();
    pose.t = position;
    setGlobalPose(pose);
}

void NxActor::moveGlobalPose(const NxMat34& pose) {
    if (!mBody || !(mBody->flags & NX_BF_KINEMATIC))
        return;
    mImpl->kinematicTarget = toBt(pose);
    mImpl->hasKinematicTarget = true;
}

void NxActor::moveGlobalPosition(const NxVec3& position) {
    NxMat34 pose = mImpl->hasKinematicTarget ? fromBt(mImpl->kinematicTarget) : getGlobalPose();
    pose.t = position;
    moveGlobalPose(pose);
}

void NxActor::setDominanceGroup(std::uint16_t group) {
    mDesc.dominanceGroup = group;
    btRigidBody* body = mImpl->body;
    body->setUserIndex3((body->getUserIndex3() & ~(31 << kDominanceShift)) |
                        ((group & 31) << kDominanceShift));
}

void NxActor::raiseActorFlag(NxActorFlag flag) {
    mDesc.flags |= flag;
    if (flag == NX_AF_DISABLE_COLLISION) {
        mImpl->body->setUserIndex3(mImpl->body->getUserIndex3() | kObjectNoCollision);
        mScene->mImpl->refreshObject(mImpl->body);
        for (NxShape* shape : mImpl->triggers) {
            shape->mTriggerObject->setUserIndex3(shape->mTriggerObject->getUserIndex3() | kObjectNoCollision);
            mScene->mImpl->refreshObject(shape->mTriggerObject);
        }
    } else if (flag == NX_AF_DISABLE_RESPONSE) {
        mImpl->body->setCollisionFlags(mImpl->body->getCollisionFlags() |
                                       btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
}

void NxActor::clearActorFlag(NxActorFlag flag) {
    mDesc.flags &= ~static_cast<std::uint32_t>(flag);
    if (flag == NX_AF_DISABLE_COLLISION) {
        bool anySolid = false;
        for (NxShape* shape : mImpl->solids)
            anySolid |= !shape->getFlag(NX_SF_DISABLE_COLLISION);
        if (anySolid) {
            mImpl->body->setUserIndex3(mImpl->body->getUserIndex3() & ~kObjectNoCollision);
            mScene->mImpl->refreshObject(mImpl->body);
        }
        for (NxShape* shape : mImpl->triggers)
            if (!shape->getFlag(NX_SF_DISABLE_COLLISION)) {
                shape->mTriggerObject->setUserIndex3(shape->mTriggerObject->getUserIndex3() &
                                                     ~kObjectNoCollision);
                mScene->mImpl->refreshObject(shape->mTriggerObject);
            }
    } else if (flag == NX_AF_DISABLE_RESPONSE && !mImpl->solids.empty()) {
        mImpl->body->setCollisionFlags(mImpl->body->getCollisionFlags() &
                                       ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
}

void NxActor::raiseBodyFlag(NxBodyFlag flag) {
    if (!mBody || (mBody->flags & flag))
        return;
    mBody->flags |= flag;
    btRigidBody* body = mImpl->body;
    btDiscreteDynamicsWorld& world = *mScene->mImpl->world;
    switch (flag) {
    case NX_BF_KINEMATIC:
        mTakesForces = false;
        updatePushRecord();
        world.removeRigidBody(body);
        body->setMassProps(0.0f, btVector3(0, 0, 0));
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setUserIndex3((body->getUserIndex3() & ~kObjectDynamic) | kObjectKinematic);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        world.addRigidBody(body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        body->forceActivationState(DISABLE_DEACTIVATION);
        break;
    case NX_BF_DISABLE_GRAVITY:
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
        break;
    default:
        break;
    }
    if (flag >= NX_BF_FROZEN_POS_X && flag <= NX_BF_FROZEN_ROT_Z)
        applyFrozenAxes(*body, mBody->flags);
}

void NxActor::clearBodyFlag(NxBodyFlag flag) {
    if (!mBody || !(mBody->flags & flag))
        return;
    mBody->flags &= ~static_cast<std::uint32_t>(flag);
    btRigidBody* body = mImpl->body;
    btDiscreteDynamicsWorld& world = *mScene->mImpl->world;
    switch (flag) {
    case NX_BF_KINEMATIC:
        mTakesForces = true;
        updatePushRecord();
        world.removeRigidBody(body);
        body->setMassProps(mBody->mass, toBt(mBody->massSpaceInertia));
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setUserIndex3((body->getUserIndex3() & ~kObjectKinematic) | kObjectDynamic);
        world.addRigidBody(body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        body->forceActivationState(ACTIVE_TAG);
        body->setDeactivationTime(0.0f);
        if (mBody->flags & NX_BF_DISABLE_GRAVITY)
            body->setGravity(btVector3(0, 0, 0));
        mImpl->hasKinematicTarget = false;
        break;
    case NX_BF_DISABLE_GRAVITY:
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(world.getGravity());
        break;
    default:
        break;
    }
    if (flag >= NX_BF_FROZEN_POS_X && flag <= NX_BF_FROZEN_ROT_Z)
        applyFrozenAxes(*body, mBody->flags);
}

bool NxActor::readBodyFlag(NxBodyFlag flag) const {
    return mBody && (mBody->flags & flag);
}

NxVec3 NxActor::getLinearVelocity() const {
    return mBody ? fromBt(mImpl->body->getLinearVelocity()) : NxVec3();
}
NxVec3 NxActor::getAngularVelocity() const {
    return mBody ? fromBt(mImpl->body->getAngularVelocity()) : NxVec3();
}
void NxActor::setLinearVelocity(const NxVec3& velocity) {
    if (mBody && !(mBody->flags & NX_BF_KINEMATIC)) {
        mImpl->body->setLinearVelocity(toBt(velocity));
        mImpl->body->activate(true);
    }
}
void NxActor::setAngularVelocity(const NxVec3& velocity) {
    if (mBody && !(mBody->flags & NX_BF_KINEMATIC)) {
        mImpl->body->setAngularVelocity(toBt(velocity));
        mImpl->body->activate(true);
    }
}
void NxActor::setLinearDamping(float damping) {
    if (!mBody)
        return;
    mBody->linearDamping = damping;
    mImpl->body->setDamping(toBulletDamping(mBody->linearDamping), toBulletDamping(mBody->angularDamping));
}
void NxActor::setAngularDamping(float damping) {
    if (!mBody)
        return;
    mBody->angularDamping = damping;
    mImpl->body->setDamping(toBulletDamping(mBody->linearDamping), toBulletDamping(mBody->angularDamping));
}
float NxActor::getLinearDamping() const {
    return mBody ? mBody->linearDamping : 0.0f;
}
float NxActor::getAngularDamping() const {
    return mBody ? mBody->angularDamping : 0.0f;
}
NxVec3 NxActor::getMassSpaceInertiaTensor() const {
    return mBody ? mBody->massSpaceInertia : NxVec3();
}
NxMat34 NxActor::getCMassLocalPose() const {
    return fromBt(mImpl->massFrame);
}

void NxActor::addForce(const NxVec3& force, NxForceMode mode, bool wake) {
    addForceAtPos(force, fromBt(mImpl->body->getWorldTransform().getOrigin()), mode, wake);
}

void NxActor::addForceAtPos(const NxVec3& force, const NxVec3& position, NxForceMode mode, bool wake) {
    if (!mBody || (mBody->flags & NX_BF_KINEMATIC))
        return;
    btRigidBody* body = mImpl->body;
    btVector3 f = toBt(force);
    btVector3 rel = toBt(position) - body->getWorldTransform().getOrigin();
    switch (mode) {
    case NX_FORCE:
        body->applyForce(f, rel);
        break;
    case NX_ACCELERATION:
        body->applyForce(f * mBody->mass, rel);
        break;
    case NX_IMPULSE:
    case NX_SMOOTH_IMPULSE:
        body->applyImpulse(f, rel);
        break;
    case NX_VELOCITY_CHANGE:
    case NX_SMOOTH_VELOCITY_CHANGE:
        body->applyImpulse(f * mBody->mass, rel);
        break;
    }
    if (wake)
        body->activate(true);
}

void NxActor::addImpulseAtPos(const NxVec3& impulse, const NxVec3& position) {
    if (!mTakesForces)
        return;
    btRigidBody& body = *mRigid;
    body.applyImpulse(toBt(impulse), toBt(position) - body.getWorldTransform().getOrigin());
    body.activate(true);
}

void NxActor::addTorque(const NxVec3& torque, NxForceMode mode, bool wake) {
    if (!mBody || (mBody->flags & NX_BF_KINEMATIC))
        return;
    btRigidBody* body = mImpl->body;
    btVector3 t = toBt(torque);
    btMatrix3x3 inertiaWorld = body->getInvInertiaTensorWorld();
    switch (mode) {
    case NX_FORCE:
        body->applyTorque(t);
        break;
    case NX_IMPULSE:
    case NX_SMOOTH_IMPULSE:
        body->applyTorqueImpulse(t);
        break;
    case NX_ACCELERATION:
    case NX_VELOCITY_CHANGE:
    case NX_SMOOTH_VELOCITY_CHANGE: {
        // Scale by the inertia: the change asked for is angular.
        btVector3 scaled =
            inertiaWorld.determinant() != 0.0f ? inertiaWorld.inverse() * t : btVector3(0, 0, 0);
        if (mode == NX_ACCELERATION)
            body->applyTorque(scaled);
        else
            body->applyTorqueImpulse(scaled);
        break;
    }
    }
    if (wake)
        body->activate(true);
}

void NxActor::wakeUp(float wakeCounterValue) {
    if (!mBody || (mBody->flags & NX_BF_KINEMATIC))
        return;
    mBody->wakeUpCounter = wakeCounterValue;
    mImpl->body->forceActivationState(ACTIVE_TAG);
    mImpl->body->setDeactivationTime(0.0f);
}

void NxActor::putToSleep() {
    if (!mBody || (mBody->flags & NX_BF_KINEMATIC))
        return;
    mImpl->body->setLinearVelocity(btVector3(0, 0, 0));
    mImpl->body->setAngularVelocity(btVector3(0, 0, 0));
    mImpl->body->forceActivationState(ISLAND_SLEEPING);
}

bool NxActor::isSleeping() const {
    if (!mBody)
        return true;
    if (mBody->flags & NX_BF_KINEMATIC)
        return false;
    return !mImpl->body->isActive();
}

void NxActor::saveToDesc(NxActorDesc& desc) const {
    desc = mDesc;
    desc.globalPose = getGlobalPose();
    desc.body = nullptr;
    desc.shapes.clear();
    desc.userData = userData;
    desc.name = mName;
}

bool NxActor::saveBodyToDesc(NxBodyDesc& desc) const {
    if (!mBody)
        return false;
    desc = *mBody;
    if (!(mBody->flags & NX_BF_KINEMATIC)) {
        desc.linearVelocity = getLinearVelocity();
        desc.angularVelocity = getAngularVelocity();
    }
    return true;
}

std::uint32_t NxActor::getSerial() const {
    return mImpl->serial;
}
