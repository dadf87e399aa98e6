/*
 * Fills, copies and serialises the description an SDK actor is made from. The SDK's actor
 * description holds only raw pointers, while the body and shape handles beside it keep the
 * pointed-to objects alive, so the code that changes one side changes the other with it. Copies
 * share those objects, but a description takes its own reference on the cooked mesh behind a shape
 * and gives it back when it drops its shape list. Mass and density are reconciled after the body
 * and shapes are in place, since the outcome depends on whether the shapes are all triggers. The
 * binary record has no field tags: writer and reader must step through the same fields in the same
 * order, with the stream's version deciding which optional ones are there.
 */
#include "physics/PhysicsNodeDesc.h"

#include <cmath>
#include <sstream>

#include "core/LogChannel.h"
#include "physics/CookedMesh.h"
#include "physics/PhysicsServices.h"
#include "physics/PhysicsWorld.h"

namespace zv {

// ---- Cooked mesh records ----

void CookedMesh::release(CookedMesh*& mesh) {
    // Drops one reference. The caller's pointer becomes null only when the last reference goes;
    // otherwise it still points at the live record. With a count of 2 the first call leaves 1 and
    // the pointer as it was, and the second call frees the record and nulls the pointer.
    if (!mesh)
        return;
    if (mesh->referenceCount > 1) {
        --mesh->referenceCount;
        return;
    }
    // The SDK meshes can only be handed back while the SDK exists; the record itself is deleted
    // either way.
    if (NxPhysicsSDK* sdk = physicsSdk()) {
        if (mesh->triangleMesh)
            sdk->releaseTriangleMesh(*mesh->triangleMesh);
        if (mesh->convexMesh)
            sdk->releaseConvexMesh(*mesh->convexMesh);
    }
    delete mesh;
    mesh = nullptr;
}

// ---- Poses ----

NxMat34 toPhysicsPose(const Matrix4& m) {
    NxMat34 pose;
    // The matrix is column-major, so row r, column c sits at 4 * c + r: row 1, column 2 comes from
    // M[9]. The bottom row has no place in an SDK pose and is dropped.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pose.M.m[r][c] = m.M[4 * c + r];
    pose.t = NxVec3(m.M[12], m.M[13], m.M[14]);
    return pose;
}

Matrix4 fromPhysicsPose(const NxMat34& pose) {
    Matrix4 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.M[4 * c + r] = pose.M.m[r][c];
    // The SDK pose carries no bottom row, so the affine 0, 0, 0, 1 is put back here.
    m.M[3] = m.M[7] = m.M[11] = 0.0f;
    m.M[12] = pose.t.x;
    m.M[13] = pose.t.y;
    m.M[14] = pose.t.z;
    m.M[15] = 1.0f;
    return m;
}

// ---- Construction ----

PhysicsNodeDesc::PhysicsNodeDesc() {
    actorDesc.density = 1.0f;
    actorDesc.compartment = physicsCompartment(0);
}

PhysicsNodeDesc::PhysicsNodeDesc(std::int32_t bodyKind) : PhysicsNodeDesc() {
    setBodyKind(bodyKind);
}

PhysicsNodeDesc::PhysicsNodeDesc(const PhysicsNodeDesc& other) {
    copyFrom(other);
}

PhysicsNodeDesc& PhysicsNodeDesc::operator=(const PhysicsNodeDesc& other) {
    if (this != &other) {
        // Take the other's references before dropping ours: the two may share
        // shapes.
        PhysicsNodeDesc copy(other);
        // Copying from the temporary keeps the counts right. If both descriptions hold the same
        // shape and its mesh count is 2, the copy makes it 3, this release 2, copyFrom 3 again,
        // and the copy's destructor 2.
        releaseCookedMeshes();
        copyFrom(copy);
        // copyFrom took a second set of references; the copy's destructor
        // drops it.
    }
    return *this;
}

PhysicsNodeDesc::PhysicsNodeDesc(PhysicsNodeDesc&& other) noexcept {
    moveFrom(other);
}

PhysicsNodeDesc& PhysicsNodeDesc::operator=(PhysicsNodeDesc&& other) noexcept {
    if (this != &other) {
        // moveFrom replaces the shape list without touching mesh counts, so the references held by
        // the old shapes must be given back first.
        releaseCookedMeshes();
        moveFrom(other);
    }
    return *this;
}

PhysicsNodeDesc::PhysicsNodeDesc(FileReadStream& stream) : PhysicsNodeDesc() {
    // The result of read is not kept. A caller that must know whether the record was whole should
    // call read itself on a default description.
    read(stream);
}

PhysicsNodeDesc::~PhysicsNodeDesc() {
    releaseCookedMeshes();
}

// Overwrites the shape list without releasing what it held, so the target must be new or have had
// releaseCookedMeshes called on it. The body, shape and buoyancy objects are shared afterwards:
// changing the mass or a body flag through one copy shows in the other.
void PhysicsNodeDesc::copyFrom(const PhysicsNodeDesc& other) {
    compartmentIndex = other.compartmentIndex;
    createActor = other.createActor;
    actorDesc = other.actorDesc;
    body = other.body;
    shapes = other.shapes;
    shapeGroup = other.shapeGroup;
    buoyancy = other.buoyancy;
    carriedWord = other.carriedWord;
    materialType = other.materialType;
    poseRepaired = other.poseRepaired;
    // The raw pointers copied with actorDesc stay valid because the handles refer to the same
    // objects. The mesh counts are not part of those handles and need this separate step, matched
    // by releaseCookedMeshes.
    for (const Ref<NxShapeDesc>& shape : shapes)
        if (shape->userData)
            static_cast<CookedMesh*>(shape->userData)->addRef();
}

void PhysicsNodeDesc::moveFrom(PhysicsNodeDesc& other) noexcept {
    compartmentIndex = other.compartmentIndex;
    createActor = other.createActor;
    // The actor description points at the body and shape descriptions,
    // which move along unchanged.
    actorDesc = std::move(other.actorDesc);
    // Emptying the source matters twice: it keeps no raw pointers to objects it no longer owns,
    // and its destructor finds no shapes whose mesh references it would drop a second time.
    other.actorDesc.shapes.clear();
    other.actorDesc.body = nullptr;
    body = std::move(other.body);
    shapes = std::move(other.shapes);
    other.shapes.clear();
    shapeGroup = other.shapeGroup;
    buoyancy = std::move(other.buoyancy);
    carriedWord = other.carriedWord;
    materialType = other.materialType;
    poseRepaired = other.poseRepaired;
}

// Gives back one mesh reference per shape but leaves the shapes in the list. Callers must replace
// or clear the list right after, or be the destructor; a second call on the same list would drop
// references that belong to other descriptions.
void PhysicsNodeDesc::releaseCookedMeshes() {
    for (const Ref<NxShapeDesc>& shape : shapes) {
        if (shape.isValid() && shape->userData) {
            auto* mesh = static_cast<CookedMesh*>(shape->userData);
            CookedMesh::release(mesh);
            // Writes back the null left by a final release, so that another description sharing
            // this shape description does not follow a pointer to a deleted record.
            shape->userData = mesh;
        }
    }
}

// ---- Body, mass, compartment, pose ----

NxBodyDesc* PhysicsNodeDesc::setBodyKind(std::int32_t kind) {
    // Dropping the body loses its velocities, damping and mass; going back to kind 1 or 2 later
    // starts from a new one.
    if (kind != 1 && kind != 2) {
        actorDesc.body = nullptr;
        body.release();
        return nullptr;
    }
    // Only a new body gets its mass and damping set here. Switching an existing body between 1 and
    // 2 changes nothing but the kinematic flag, so its mass, damping and velocities survive.
    if (body.isNull()) {
        body.reset(new NxBodyDesc);
        actorDesc.body = body.get();
        checkMass();
        body->linearDamping = getMaterialLinearDamping(static_cast<std::int16_t>(materialType));
        body->angularDamping = getMaterialAngularDamping(static_cast<std::int16_t>(materialType));
    }
    if (kind == 2)
        body->flags |= NX_BF_KINEMATIC;
    else
        body->flags &= ~static_cast<std::uint32_t>(NX_BF_KINEMATIC);
    return body.get();
}

std::int32_t PhysicsNodeDesc::getBodyKind() const {
    if (body.isNull())
        return 0;
    return (body->flags & NX_BF_KINEMATIC) ? 2 : 1;
}

void PhysicsNodeDesc::setDensity(float density) {
    actorDesc.density = density;
    // The old mass is cleared so that it cannot stand in for the density. With mass 5,
    // setDensity(0) leaves both at 0 and checkMass falls back to density 20 for an ordinary body,
    // instead of keeping the 5.
    if (body.isValid())
        body->mass = 0.0f;
    checkMass();
}

bool PhysicsNodeDesc::hasOnlyTriggerShapes() const {
    // An empty list gives false, so a body without shapes is treated as an ordinary one by
    // checkMass.
    bool allTriggers = !shapes.empty();
    for (const Ref<NxShapeDesc>& shape : shapes)
        allTriggers &= (shape->shapeFlags & NX_TRIGGER_ENABLE) != 0;
    return allTriggers;
}

// Must run again whenever shapes, mass or density have changed. Traced for an ordinary body: mass
// 5 with density 10 becomes mass 0, density 10; mass 5 with density 0 stays as it is; mass 0 with
// density 0 becomes density 20 with a warning. For triggers only, mass 0 with density 10 becomes
// mass 1, density 0.
void PhysicsNodeDesc::checkMass() {
    if (body.isNull())
        return;
    if (hasOnlyTriggerShapes()) {
        actorDesc.density = 0.0f;
        if (body->mass <= 0.0f)
            body->mass = 1.0f;
        body->massSpaceInertia = NxVec3(0.0f, 1.0f, 0.0f);
        return;
    }
    if (body->mass > 0.0f && actorDesc.density > 0.0f)
        body->mass = 0.0f;
    if (body->mass <= 0.0f && actorDesc.density <= 0.0f) {
        warningLog.write("PhysicsNodeDesc has no mass or mass density, using 0, 20\n");
        actorDesc.density = 20.0f;
    }
    // Replaces whatever inertia was stored, including the fixed one a trigger-only body was given
    // before a solid shape joined it.
    body->massSpaceInertia = NxVec3();
}

void PhysicsNodeDesc::setCompartment(std::int32_t index) {
    if (index < 0 || index > 2)
        return;
    compartmentIndex = index;
    actorDesc.compartment = physicsCompartment(index);
}

void PhysicsNodeDesc::setGlobalPose(const Matrix4& pose) {
    actorDesc.globalPose = toPhysicsPose(pose);
}

bool isSamePoseWithinRounding(const NxMat34& a, const NxMat34& b) {
    // An absolute tolerance for each component: x of 1.000004 against 1 counts as the same,
    // 1.00002 does not. A NaN fails the comparison, so a pose containing one is never the same,
    // not even as itself.
    constexpr float rounding = 1e-5f;
    bool same = std::fabs(a.t.x - b.t.x) <= rounding && std::fabs(a.t.y - b.t.y) <= rounding &&
                std::fabs(a.t.z - b.t.z) <= rounding;
    for (int r = 0; r < 3 && same; ++r)
        for (int c = 0; c < 3 && same; ++c)
            same = std::fabs(a.M.m[r][c] - b.M.m[r][c]) <= rounding;
    return same;
}

// Compares with the stored pose, not with the one from the last call, so slow creep is not lost. A
// body near the origin moving 4e-6 per call is ignored twice, at 4e-6 and 8e-6, and stored on the
// third call at 1.2e-5.
void PhysicsNodeDesc::updateGlobalPose(const NxMat34& pose) {
    // A body whose pose is no longer finite has gone nowhere a record could
    // name: the stored pose stays.
    if (pose.isFinite() && !isSamePoseWithinRounding(actorDesc.globalPose, pose))
        actorDesc.globalPose = pose;
}

void PhysicsNodeDesc::updateGlobalPose(const Matrix4& pose) {
    updateGlobalPose(toPhysicsPose(pose));
}

Matrix4 PhysicsNodeDesc::getGlobalPose() const {
    return fromPhysicsPose(actorDesc.globalPose);
}

void PhysicsNodeDesc::setPosition(const Vector4& position) {
    actorDesc.globalPose.t = NxVec3(position.x, position.y, position.z);
}

Vector4 PhysicsNodeDesc::getPosition() const {
    const NxVec3& t = actorDesc.globalPose.t;
    return {t.x, t.y, t.z, 1.0f};
}

// ---- Shapes ----

void PhysicsNodeDesc::addShape(Ref<NxShapeDesc> shape) {
    if (shape.isNull())
        return;
    // Appended to both lists, so that an index means the same shape in either. The raw pointer is
    // valid only as long as the handle stored at the end of this method.
    actorDesc.shapes.push_back(shape.get());
    if (shape->userData)
        static_cast<CookedMesh*>(shape->userData)->addRef();
    // The last shape added decides: after shapes of materials 3 and then 5, the material type is 5
    // and the body damps like 5.
    materialType = shape->materialIndex;
    if (body.isValid()) {
        body->linearDamping = getMaterialLinearDamping(static_cast<std::int16_t>(materialType));
        body->angularDamping = getMaterialAngularDamping(static_cast<std::int16_t>(materialType));
    }
    shapes.push_back(std::move(shape));
}

void PhysicsNodeDesc::clearShapes() {
    // The raw pointers go first, before the handles that keep their targets alive. The buoyancy
    // record stays with its divisor and density; only its sample points are emptied. The mesh
    // references must be released while the list still names the shapes.
    actorDesc.shapes.clear();
    if (buoyancy.isValid())
        buoyancy->points.clear();
    releaseCookedMeshes();
    shapes.clear();
}

// ---- The binary record ----

namespace {

// Reads values and remembers whether any was cut short.
struct RecordReader {
    FileReadStream& stream;
    bool ok = true;
    template <class T> T get(T fallback = T()) {
        T value = fallback;
        // After the first short read nothing more is taken from the stream and fallbacks are
        // returned. This lets read fetch a run of fields and test ok once, before the values are
        // used.
        if (ok && !readValue(stream, value)) {
            ok = false;
            value = fallback;
        }
        return value;
    }
    NxVec3 vec() {
        // Reading into three variables in turn fixes the order x, y, z, which must match writeVec.
        float x = get<float>(), y = get<float>(), z = get<float>();
        return {x, y, z};
    }
    Matrix4 matrix() {
        Matrix4 m;
        for (float& v : m.M)
            v = get<float>();
        return m;
    }
};

// Settled rather than orthonormalised outright: a pose that is orthonormal
// to within rounding keeps its bits, so a record read and written again is
// unchanged.
// A pose the reader would repair is written repaired, so that what is read
// back is what was written.
void writeMatrix(FileWriteStream& stream, const Matrix4& m) {
    const Matrix4 pose = isDegeneratePose(m) ? repairedPose(m) : settledPose(m);
    for (float v : pose.M)
        writeValue(stream, v);
}

void writeVec(FileWriteStream& stream, const NxVec3& v) {
    writeValue(stream, v.x);
    writeValue(stream, v.y);
    writeValue(stream, v.z);
}

// Shared by write and read so that both agree on which types a record may hold. A type added here
// also needs its own case in both switches; otherwise it falls into the default branch and is
// handled as a mesh with a name.
bool isWritableShape(NxShapeType type) {
    return type == NX_SHAPE_SPHERE || type == NX_SHAPE_BOX || type == NX_SHAPE_CAPSULE ||
           type == NX_SHAPE_CONVEX || type == NX_SHAPE_MESH;
}

std::string matrixDump(const Matrix4& m) {
    std::ostringstream text;
    for (int r = 0; r < 4; ++r) {
        text << '|';
        for (int c = 0; c < 4; ++c) {
            float v = m.M[4 * c + r];
            // Rounding noise and negative zeros print as plain 0. A NaN fails this test and stays
            // visible in the log.
            if (std::fabs(v) < 1e-7f)
                v = 0.0f;
            text << (c ? ", " : "") << v;
        }
        text << '|' << (r < 3 ? "\n" : "\n\n");
    }
    return text.str();
}

} // namespace

// The order and width of these fields are the file format, and read must change with them. The
// carried word, the material type, the repair flag and the buoyancy sample points are not stored.
void PhysicsNodeDesc::write(FileWriteStream& stream) const {
    writeMatrix(stream, getGlobalPose());
    writeValue(stream, actorDesc.density);
    writeValue(stream, actorDesc.flags);
    writeValue(stream, actorDesc.group);
    writeValue(stream, static_cast<std::uint8_t>(compartmentIndex & 0xFF));
    const NxBodyDesc* b = actorDesc.body;
    writeValue(stream, static_cast<std::uint8_t>(b ? 1 : 0));
    if (b) {
        writeValue(stream, b->flags);
        writeValue(stream, b->angularDamping);
        writeVec(stream, b->angularVelocity);
        writeValue(stream, b->sleepAngularVelocity);
        writeValue(stream, b->maxAngularVelocity);
        writeValue(stream, b->linearDamping);
        writeVec(stream, b->linearVelocity);
        writeValue(stream, b->sleepLinearVelocity);
        writeValue(stream, b->sleepEnergyThreshold);
        writeValue(stream, b->sleepDamping);
        writeValue(stream, b->mass);
        writeVec(stream, b->massSpaceInertia);
        writeMatrix(stream, fromPhysicsPose(b->massLocalPose));
        writeValue(stream, b->CCDMotionThreshold);
        writeValue(stream, b->solverIterationCount);
        writeValue(stream, b->wakeUpCounter);
    }
    writeValue(stream, shapeGroup);
    writeValue(stream, static_cast<std::uint8_t>(createActor ? 1 : 0));
    writeValue(stream, static_cast<std::uint8_t>(buoyancy.isValid() ? 1 : 0));
    // Both floats are written even without buoyancy, because read consumes them whatever the flag
    // before them says.
    writeValue(stream, buoyancy.isValid() ? buoyancy->massDivisor : 0.0f);
    writeValue(stream, buoyancy.isValid() ? buoyancy->sampleDensity : 0.0f);

    // Shapes the record cannot carry are left out of the count and the
    // entries, so the record still reads back.
    std::uint32_t count = 0;
    // The count precedes the entries, so it takes a pass of its own with the same test as the loop
    // below. Of three shapes with one unsupported type, the record says 2 and holds two entries.
    for (const Ref<NxShapeDesc>& shape : shapes) {
        if (isWritableShape(shape->getType()))
            ++count;
        else
            warningLog.write("NxShapeType #", static_cast<std::uint32_t>(shape->getType()),
                             " not handled in PhysicsNodeDesc::write, ignoring\n");
    }
    writeValue(stream, count);
    for (const Ref<NxShapeDesc>& shape : shapes) {
        NxShapeType type = shape->getType();
        if (!isWritableShape(type))
            continue;
        writeValue(stream, static_cast<std::uint32_t>(type));
        writeMatrix(stream, fromPhysicsPose(shape->localPose));
        writeValue(stream, shape->skinWidth);
        writeValue(stream, shape->materialIndex);
        writeValue(stream, shape->shapeFlags);
        switch (type) {
        case NX_SHAPE_SPHERE:
            writeValue(stream, static_cast<const NxSphereShapeDesc&>(*shape).radius);
            break;
        case NX_SHAPE_BOX:
            writeVec(stream, static_cast<const NxBoxShapeDesc&>(*shape).dimensions);
            break;
        case NX_SHAPE_CAPSULE:
            writeValue(stream, static_cast<const NxCapsuleShapeDesc&>(*shape).radius);
            writeValue(stream, static_cast<const NxCapsuleShapeDesc&>(*shape).height);
            break;
        default: {
            // read skips one float at this place; leaving it out would shift the name and
            // everything after it.
            writeValue(stream, 1.0f);
            const auto* mesh = static_cast<const CookedMesh*>(shape->userData);
            // A shape without a cooked mesh is written with an empty name. It still counts as an
            // entry, and read passes over it without an error.
            writeString(stream, mesh ? mesh->name : std::string());
            break;
        }
        }
    }
}

// When this returns false, the fields and shapes read so far remain, and the closing steps
// (restoring the damping, checkMass) have not run.
bool PhysicsNodeDesc::read(FileReadStream& stream) {
    clearShapes();
    actorDesc.body = nullptr;
    body.release();
    buoyancy.release();

    const int version = stream.getVersion();
    RecordReader in{stream};
    float linearDamping = 0.0f, angularDamping = 0.0f;
    // Returns false so that the error exits below can log and leave in one statement.
    auto cutShort = [&stream]() {
        errorLog.write("PhysicsNodeDesc::read() record cut short in ", stream.name(), "\n");
        return false;
    };

    poseRepaired = false;
    // A pose that places nothing sensibly is repaired once, here, and the
    // owner told; the others are settled as the writer settles them.
    auto storedPose = [this](const Matrix4& m) {
        if (!isDegeneratePose(m))
            return settledPose(m);
        poseRepaired = true;
        return repairedPose(m);
    };
    Matrix4 read = in.matrix();
    NxMat34 physicsPose = toPhysicsPose(settledPose(read));
    if (!physicsPose.isFinite()) {
        errorLog.write("PhysicsNodeDesc::read() read an invalid globalPose\n");
        errorLog.write(matrixDump(read));
        physicsPose.M = NxMat33();
        poseRepaired = true;
    } else {
        physicsPose = toPhysicsPose(storedPose(read));
    }
    actorDesc.globalPose = physicsPose;
    actorDesc.density = in.get<float>();
    actorDesc.flags = in.get<std::uint32_t>();
    actorDesc.group = in.get<std::uint16_t>();
    compartmentIndex = 0;
    actorDesc.compartment = physicsCompartment(0);
    if (version >= 33) {
        compartmentIndex = static_cast<std::int8_t>(in.get<std::uint8_t>());
        // The byte is signed and its index is kept even when it names no compartment: 255 reads as
        // -1, gives the actor a null compartment, and is written again as 255.
        actorDesc.compartment =
            compartmentIndex >= 0 && compartmentIndex <= 2 ? physicsCompartment(compartmentIndex) : nullptr;
    }
    if (in.get<std::uint8_t>() != 0) {
        body.reset(new NxBodyDesc);
        actorDesc.body = body.get();
        NxBodyDesc& b = *body;
        // The energy sleep test is switched on whatever the record says, so the body's flags may
        // differ from the stored ones by this bit.
        b.flags = in.get<std::uint32_t>() | NX_BF_ENERGY_SLEEP_TEST;
        b.angularDamping = in.get<float>();
        b.angularVelocity = in.vec();
        b.sleepAngularVelocity = in.get<float>();
        b.maxAngularVelocity = in.get<float>();
        b.linearDamping = in.get<float>();
        b.linearVelocity = in.vec();
        b.sleepLinearVelocity = in.get<float>();
        // Older records go straight on to the mass. Reading the two floats regardless would take
        // the mass and the first inertia component for them.
        if (version >= 95) {
            b.sleepEnergyThreshold = in.get<float>();
            b.sleepDamping = in.get<float>();
        } else {
            b.sleepEnergyThreshold = 0.01f;
            b.sleepDamping = 0.0f;
        }
        b.mass = in.get<float>();
        b.massSpaceInertia = in.vec();
        b.massLocalPose = toPhysicsPose(storedPose(in.matrix()));
        b.CCDMotionThreshold = in.get<float>();
        b.solverIterationCount = in.get<std::uint32_t>();
        b.wakeUpCounter = in.get<float>();
        linearDamping = b.linearDamping;
        angularDamping = b.angularDamping;
    }
    shapeGroup = in.get<std::uint32_t>();
    createActor = in.get<std::uint8_t>() != 0;
    bool hasBuoyancy = in.get<std::uint8_t>() != 0;
    float massDivisor = in.get<float>();
    float sampleDensity = in.get<float>();
    if (hasBuoyancy) {
        buoyancy.reset(new BuoyancyPoints);
        buoyancy->massDivisor = massDivisor;
        buoyancy->sampleDensity = sampleDensity;
    }
    std::uint32_t count = in.get<std::uint32_t>();
    // Tested before the loop because a missing count falls back to 0, which would otherwise pass
    // for a complete record without shapes.
    if (!in.ok)
        return cutShort();

    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = in.get<std::uint32_t>();
        if (!in.ok)
            return cutShort();
        // The length of an unknown entry cannot be told, so there is no way to step over it to the
        // next one.
        if (!isWritableShape(static_cast<NxShapeType>(type))) {
            errorLog.write("NxShapeType #", type, " not handled in PhysicsNodeDesc::read, aborting\n");
            return false;
        }
        const Matrix4 readLocal = in.matrix();
        // The matrix is consumed in any version, to keep the stream in step, but up to version 24
        // its value is ignored and the shape sits at the actor's origin, unrotated.
        const Matrix4 local = version <= 24 ? Matrix4() : storedPose(readLocal);
        in.get<float>(); // skin width: the add operation sets its own
        std::uint16_t material = in.get<std::uint16_t>();
        // Only the trigger bit of the stored shape flags is used; the rest is left to the add
        // operations.
        bool trigger = (in.get<std::uint32_t>() & NX_TRIGGER_ENABLE) != 0;
        switch (type) {
        case NX_SHAPE_SPHERE: {
            float radius = in.get<float>();
            if (!in.ok)
                return cutShort();
            addSphere(radius, Vector4(local.M[12], local.M[13], local.M[14], 1.0f), material, trigger);
            break;
        }
        case NX_SHAPE_BOX: {
            NxVec3 d = in.vec();
            if (!in.ok)
                return cutShort();
            addBox(d.x, d.y, d.z, local, material, trigger);
            break;
        }
        case NX_SHAPE_CAPSULE: {
            float radius = in.get<float>();
            float height = in.get<float>();
            if (!in.ok)
                return cutShort();
            addCapsule(radius, height, local, material, trigger);
            break;
        }
        default: {
            in.get<float>();
            if (!in.ok)
                return cutShort();
            std::string name = readString(stream);
            // This break leaves the switch, not the loop. The entry has been read to its end by
            // now, so the next shape follows in the stream.
            if (name.empty())
                break;
            // An unset loader yields a null handle and so takes the same path as a mesh that fails
            // to load.
            Ref<PhysicsMesh> mesh = physicsServices.loadMesh ? physicsServices.loadMesh(name) : Ref<PhysicsMesh>();
            if (mesh.isNull()) {
                // The rest of the record still reads; the body goes without
                // this shape.
                errorLog.write("PhysicsNodeDesc::read() cannot load mesh \"", name, "\" in ", stream.name(),
                               ", its shape is left out\n");
                break;
            }
            if (type == NX_SHAPE_CONVEX)
                addConvex(mesh, 1.0f, local, trigger);
            else
                addTriangleMesh(mesh, 1.0f, local, trigger);
            break;
        }
        }
    }
    // Adding the shapes set the body's damping from their materials; the
    // record's own values are the ones the object was saved with.
    if (body.isValid()) {
        body->linearDamping = linearDamping;
        body->angularDamping = angularDamping;
    }
    carriedWord = 0;
    // Runs last because the trigger-only test needs the complete shape list. It also replaces the
    // inertia read from the record, and clears the stored mass of an ordinary body if the density
    // is positive too.
    checkMass();
    return true;
}

} // namespace zv
