/*
 * Joins a model's set of meshes to a physics body and to a placed instance for drawing. Creation
 * runs in a fixed order: the meshes load, a collision shape is built from them, the node is set up
 * with that shape, then the instance is placed. Later moves, from a setter or from the body, are
 * passed on to the instance, the sphere centre and the AI agent. updateLod leaves the low-mesh
 * flag and mInRange for addToVisibleSet to draw by. Level records hold a shape kind and a mesh
 * name, so loading one newer than version 6 runs the same creation again.
 */
#include "world/MeshObject.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "character/DamageInfo.h"
#include "ai/AiEntity.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "physics/PhysicsNode.h"
#include "render/LevelOfDetail.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

bool isDefaultMaterial(const Ref<Material>& material) {
    return material.isNull() || pathEquals(material->getName(), defaultMaterialPath);
}

// Companion meshes exported without materials take the one of the model's
// largest chunk (the first of equal ones).
void giveMaterials(const Mesh& high, Mesh& target) {
    // Without chunks there is no material to hand over, and chunk(0) below would not exist.
    if (high.getChunkCount() == 0)
        return;
    std::uint32_t largest = 0;
    for (std::uint32_t i = 1; i < high.getChunkCount(); ++i)
        if (high.chunk(i).vertexCount > high.chunk(largest).vertexCount)
            largest = i;
    const Ref<Material>& material = high.chunk(largest).material;
    // Only chunks with no material or the default one are filled; a chunk with a material of its
    // own keeps it.
    for (std::uint32_t i = 0; i < target.getChunkCount(); ++i)
        if (isDefaultMaterial(target.chunk(i).material))
            target.chunk(i).material = material;
}

} // namespace

// "crate.mesh" has 10 characters, so the split is at 5 and "LOW" gives "crateLOW.mesh". A name
// shorter than five characters gets the variant in front.
std::string meshVariantName(const std::string& name, const char* variant) {
    const std::size_t at = name.size() >= 5 ? name.size() - 5 : 0;
    return name.substr(0, at) + variant + name.substr(at);
}

bool MeshSet::load(const std::string& name, bool loadLow, bool loadCollision, bool loadRay) {
    // Cleared before the high mesh is tried, so a set loaded a second time keeps no companion of
    // the earlier model even when this load fails.
    low.release();
    collision.release();
    ray.release();
    high = Mesh::load(name, true, true, false, 1.0f);
    if (high.isNull())
        return false;
    // With loadLow false the low mesh stays empty instead of becoming the high one, and a
    // raycastLowMesh model then gets an empty ray mesh as well.
    if (loadLow) {
        low = Mesh::load(meshVariantName(name, "LOW"), true, true, true, 1.0f);
        if (low.isNull())
            low = high;
    }
    if (loadCollision) {
        collision = Mesh::load(meshVariantName(name, "COL"), false, true, true, 1.0f);
        if (collision.isValid())
            giveMaterials(*high, *collision);
        else
            collision = high;
    }
    // Must follow the low and collision steps, whose results two of the modes share. Through their
    // fallbacks ray can turn out to be the high mesh itself, hence the ray != high test before
    // materials are given.
    switch (high->getRaycastMode()) {
    case raycastNone:
        break;
    case raycastHighMesh:
        ray = high;
        break;
    case raycastLowMesh:
        ray = low;
        break;
    case raycastCollisionMesh:
        ray = collision;
        break;
    default:
        // A missing "RAY" file has no fallback: ray stays empty. The outcome is written back into
        // the high mesh's mode, so the mode tells whether a ray mesh was found.
        if (loadRay) {
            ray = Mesh::load(meshVariantName(name, "RAY"), false, true, true, 1.0f);
            high->setRaycastMode(ray.isValid() ? raycastRayMesh : raycastDefault);
        }
        break;
    }
    if (ray.isValid() && ray != high)
        giveMaterials(*high, *ray);
    return true;
}

MeshObject::MeshObject() {
    makeUniqueName();
}

MeshObject::~MeshObject() {
    // The picture goes at once: it frees its atlas cell.
    if (mImpostor.isValid())
        mImpostor.deleteObject();
    // The body goes first: its shapes use the collision meshes the meshes
    // keep.
    if (mNode.isValid())
        mNode.deleteObject();
}

Ref<MeshObject> MeshObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<MeshObject>(in);
}

Ref<MeshObject> MeshObject::create(const std::string& meshName, std::uint16_t shapeKind, PhysicsNodeDesc desc) {
    Ref<MeshObject> object(new MeshObject);
    if (!object->init(meshName, shapeKind, desc))
        return {};
    // A failed init returns before this, so a half-built object gets no handle.
    object->setHandle(object);
    return object;
}

void MeshObject::writeNamePrefix() const {
    if (!getName().empty())
        errorLog.write(getName(), ": ");
}

// Needs an instance: mInstance is dereferenced untested, so callers check it first or run after
// initMeshHugger has made it.
const Ref<Mesh>& MeshObject::currentMesh() const {
    return mInstance->getMesh();
}

bool MeshObject::init(const std::string& meshName, std::uint16_t shapeKind, PhysicsNodeDesc& desc) {
    if (shapeKind == meshShapeNone) {
        errorLog.write(getName(), ": ", "MeshObject::init was given NO_SHAPE, its gotta have a shape ...\n");
        return false;
    }
    if (!mMeshes.load(meshName, true, true, true)) {
        errorLog.write(getName(), ": ", "MeshSet::load failed on file '" + meshName + "'\n");
        return false;
    }
    // The body comes first because initMeshHugger may have to switch off ray tests on mNode, which
    // it can do only once the node exists.
    if (!initPhysics(shapeKind, desc) || !initMeshHugger())
        return false;
    // Drawing uses the GPU buffers and the body its cooked shapes: only the
    // collision data stays in memory.
    for (const Ref<Mesh>* mesh : {&mMeshes.high, &mMeshes.low, &mMeshes.ray, &mMeshes.collision})
        if (mesh->isValid())
            (*mesh)->freeVertexArrays(true);
    return true;
}

bool MeshObject::initPhysics(std::uint16_t shapeKind, PhysicsNodeDesc& desc) {
    // The shape has to be in the description before the node is set up from it; when no shape can
    // be made, PhysicsObject::init is not reached.
    return initPhysicsDesc(desc, shapeKind) && PhysicsObject::init(desc);
}

// A convex or triangle mesh that cannot be made falls back to a box around the collision mesh; a
// capsule or sphere that cannot be made fails the call. kind follows the shape being tried,
// shapeKind stays the one asked for.
bool MeshObject::initPhysicsDesc(PhysicsNodeDesc& desc, std::uint16_t shapeKind) {
    if (shapeKind == meshShapeNone)
        return false;
    desc.createActor = false;
    const Ref<Mesh>& collision = mMeshes.collision;
    Ref<NxShapeDesc> shape;
    std::uint16_t kind = shapeKind;
    if (kind == meshShapeConvex) {
        shape = desc.addConvex(collision, 1.0f, Matrix4(), false);
        if (shape.isNull())
            kind = meshShapeBox;
    } else if (kind == meshShapeTriangleMesh) {
        shape = desc.addTriangleMesh(collision, 1.0f, Matrix4(), false);
        if (shape.isValid() && desc.getBodyKind() == 1)
            desc.setBodyKind(0);
        else if (shape.isNull())
            kind = meshShapeBox;
    }
    if (shape.isNull() && collision.isValid() && (kind == meshShapeBox || kind == meshShapeCapsule)) {
        const Vector4& lo = collision->getBoundsMin();
        const Vector4& hi = collision->getBoundsMax();
        // Read from the first chunk alone; 0 stands when there is no chunk or it has no material.
        std::uint16_t material = 0;
        if (collision->getChunkCount() > 0 && collision->chunk(0).material.isValid())
            material = static_cast<std::uint16_t>(collision->chunk(0).material->getMadeOf());
        // Box and capsule sit at the middle of the mesh's bounds, not at its origin: bounds from y
        // 0 to y 2 put the shape at y 1.
        Matrix4 pose;
        pose.M[12] = (lo.x + hi.x) * 0.5f;
        pose.M[13] = (lo.y + hi.y) * 0.5f;
        pose.M[14] = (lo.z + hi.z) * 0.5f;
        if (kind == meshShapeBox) {
            shape = desc.addBox(std::fabs(hi.x - lo.x) * 0.5f, std::fabs(hi.y - lo.y) * 0.5f,
                                std::fabs(hi.z - lo.z) * 0.5f, pose, material, false);
        } else {
            // The capsule stands along y and its radius is half the diagonal of the footprint, so
            // the corners fit inside its width. Bounds of 3 by 10 by 4 give r = 2.5 and height =
            // 10 - 5 = 5, the part between the two caps. When the bounds are lower than the caps,
            // as with 4 - 5, the height is held at 0.
            const float dx = hi.x - lo.x, dz = hi.z - lo.z;
            const float r = 0.5f * std::sqrt(dx * dx + dz * dz);
            const float height = std::max(std::fabs(hi.y - lo.y) - 2.0f * r, 0.0f);
            shape = desc.addCapsule(r, height, pose, material, false);
        }
    } else if (shape.isNull() && kind == meshShapeSphere && mMeshes.high.isValid()) {
        // The sphere is the drawn mesh's own, so this kind works without a collision mesh.
        shape = desc.addSphere(mMeshes.high->getSphereRadius(), mMeshes.high->getSphereCentre(), 0, false);
    }
    if (shape.isNull()) {
        writeNamePrefix();
        errorLog.write("MeshObject::initPhysicsDesc failed to create collision shape\n");
        return false;
    }
    // Only groups 1 and 22 are decided here; another group set by the caller is kept. The choice
    // goes both ways: a description that arrives with 22 returns to 1 when neither mesh refuses
    // characters.
    if (desc.shapeGroup == 1 || desc.shapeGroup == 22) {
        const bool noCharacters = (collision.isValid() && collision->noCollisionWithCharacter()) ||
                                  (mMeshes.high.isValid() && mMeshes.high->noCollisionWithCharacter());
        desc.shapeGroup = noCharacters ? 22 : 1;
    }
    // A static body keeps ray tests on their own mesh: the first shape only
    // collides, the second only answers rays.
    if (desc.getBodyKind() == 0 && mMeshes.ray.isValid() &&
        (shapeKind != meshShapeTriangleMesh || mMeshes.ray != mMeshes.collision)) {
        // The flags change only once the ray shape exists. If it cannot be made, the first shape
        // goes on answering rays and the body is still accepted.
        if (Ref<NxShapeDesc> rayShape = desc.addTriangleMesh(mMeshes.ray, 1.0f, Matrix4(), false);
            rayShape.isValid()) {
            rayShape->shapeFlags |= NX_SF_DISABLE_COLLISION;
            desc.shapes.front()->shapeFlags |= NX_SF_DISABLE_RAYCASTING;
        }
    }
    return true;
}

bool MeshObject::usesImpostor() const {
    if (mInstance.isNull())
        return false;
    const Ref<Mesh>& mesh = currentMesh();
    // The mesh's refusal is tested before the size, so it also holds for a mesh with a radius
    // above impostorRadius.
    if (mesh.isValid() && mesh->noImpostor())
        return false;
    if (mInstance->getWorldSphere().radius > impostorRadius)
        return true;
    return mesh.isValid() && mesh->wantsImpostor();
}

void MeshObject::createImpostor() {
    if (mImpostor.isValid())
        return;
    // The zv:: is needed: inside the class the plain name finds this method. The impostor starts
    // inactive, and updateLod turns it on once the object is out of range.
    mImpostor = zv::createImpostor({mInstance}, Impostor::meshKind);
    if (mImpostor.isValid())
        mImpostor->setActive(false);
}

void MeshObject::updateVisible(float dt) {
    (void)dt;
    if (mImpostor.isValid())
        mImpostor->setVisible(getVisibility() > 0);
}

bool MeshObject::initMeshHugger() {
    mInstance = MeshInstance::create(mMeshes.high, mMeshes.low);
    if (mInstance.isNull()) {
        writeNamePrefix();
        errorLog.write("MeshObject::initMeshHugger failed to create mesh hugger\n", "\thigh mesh: ",
                       mMeshes.high.isValid() ? 1 : 0, "\n", "\tlow mesh: ", mMeshes.low.isValid() ? 1 : 0,
                       "\n");
        return false;
    }
    // The instance is placed before its world sphere is read, since the default distances and the
    // impostor test below depend on the world radius.
    mInstance->moveTo(getTransform());
    const MeshInstance::WorldSphere& sphere = mInstance->getWorldSphere();
    centre = sphere.centre;
    radius = sphere.radius;
    const Ref<Mesh>& mesh = currentMesh();
    mCullDistance = mesh->getCullDistance();
    mLodDistance = mesh->getLodDistance();
    const bool impostor = usesImpostor();
    // A negative distance means the mesh sets none, and the radius decides. Radius 2 gives an LOD
    // distance of 22 and a cull distance of 80, or 30 with an impostor, which can take over from
    // the mesh sooner.
    if (mCullDistance < 0.0f)
        mCullDistance = radius * (impostor ? 15.0f : 40.0f);
    if (mLodDistance < 0.0f)
        mLodDistance = radius * 11.0f;
    pushTransformToAgent();
    if (impostor)
        createImpostor();
    if (mesh->getRaycastMode() == raycastNone && mNode.isValid()) {
        mNode->setRaycastEnabled(false);
        mNode->setFluidCollisionEnabled(false);
    }
    return true;
}

void MeshObject::updateLod() {
    PhysicsObject::updateLod();
    if (mInstance.isNull()) {
        mInRange = false;
        return;
    }
    const Vector4* eye = getCameraPosition();
    const float dx = centre.x - eye->x, dy = centre.y - eye->y, dz = centre.z - eye->z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    // Distances are compared squared, which saves the root: with a limit of 22 and a factor of 1,
    // an object 30 away has 900 > 484 and draws its low mesh. The distance runs to the sphere's
    // centre, not to its surface.
    const float lod = mLodDistance * levelOfDetail.meshDetailFactor;
    if (d2 > lod * lod)
        mInstance->flags |= MeshInstance::useLowMesh;
    else
        mInstance->flags &= ~MeshInstance::useLowMesh;
    const float cull = mCullDistance * levelOfDetail.meshCullFactor;
    // Any one of three reasons keeps the mesh in range: distance culling is off for this object,
    // it lies within the near distance whatever its own cull distance is, or it lies within the
    // scaled cull distance. The near value is stored squared already.
    mInRange = !mMeshDistanceCull || d2 < levelOfDetail.meshNearDistanceSquared || d2 < cull * cull;
    // Mesh and impostor take turns: the picture is asked to be active exactly when mInRange is
    // false, after it has been given the current sphere.
    if (mImpostor.isValid()) {
        mImpostor->setBoundingSphere(centre, radius);
        mImpostor->setActive(!mInRange);
    }
}

void MeshObject::addToVisibleSet(VisibleSet& set) {
    // Out of range the impostor stands in; one that got no atlas cell
    // cannot, and the mesh is drawn instead.
    const bool pictureMissing = mImpostor.isValid() && !mInRange && !mImpostor->isActive();
    if ((mInRange || pictureMissing) && mInstance.isValid())
        set.meshes.append(mInstance.get());
}

std::uint16_t MeshObject::getListFlags() const {
    std::uint16_t flags = listFlagNoLateUpdate;
    NxActor* actor = mNode.isValid() ? mNode->getActor() : nullptr;
    // A kinematic body keeps its physics update, because it can still be moved and the instance
    // must follow. A body that is neither kinematic nor dynamic drops that update too, and an
    // object without an actor drops only the late one.
    if (actor && mNode->isKinematic())
        flags = listFlagNoLateUpdate | listFlagNoUpdate;
    else if (actor && !mNode->isDynamic())
        flags = listFlagNoLateUpdate | listFlagNoUpdate | listFlagNoPhysicsUpdate;
    const bool impostor = usesImpostor();
    // updateVisible has work only for an impostor, so an object that uses none can do without the
    // call.
    if (!impostor)
        flags |= listFlagNoVisibleUpdate;
    // The far-room value is compared in its squared form, as stored.
    if (levelOfDetail.farRoomDistanceSquared > mCullDistance && !impostor)
        flags |= listFlagNotFarDrawnInRooms;
    return flags;
}

void MeshObject::setPosition(const Vector4& position) {
    PhysicsObject::setPosition(position);
    if (mInstance.isValid()) {
        Matrix4 moved = mInstance->world;
        // The sphere's centre need not lie at the mesh's origin, so its offset is kept across the
        // move. With the instance at (10, 0, 0) and the centre at (10, 1, 0), a move to (20, 0, 0)
        // puts the centre at (20, 1, 0). It must be taken before the matrix is overwritten.
        const Vector4 offset(centre.x - moved.M[12], centre.y - moved.M[13], centre.z - moved.M[14], 0.0f);
        moved.M[12] = position.x;
        moved.M[13] = position.y;
        moved.M[14] = position.z;
        mInstance->moveTo(moved);
        centre = Vector4(position.x + offset.x, position.y + offset.y, position.z + offset.z, centre.w);
    } else {
        centre = position;
    }
    pushTransformToAgent();
}

void MeshObject::setTransform(const Matrix4& transform) {
    PhysicsObject::setTransform(transform);
    if (mInstance.isValid()) {
        mInstance->moveTo(transform);
        // New axes can change the sphere's size as well as its place, so the radius is read again
        // too, which setPosition does not do.
        const MeshInstance::WorldSphere& sphere = mInstance->getWorldSphere();
        centre = sphere.centre;
        radius = sphere.radius;
    } else {
        centre = transform.column(3);
    }
    pushTransformToAgent();
}

void MeshObject::updateFromPhysics() {
    if (mNode.isNull())
        return;
    // Must run before movedThisFrame is asked below. Movement can wake the object here, but a lack
    // of it does not put it to sleep.
    mNode->trackMovement();
    setAwake(isAwake() || mNode->movedThisFrame());
    // A sleeping object keeps its instance, sphere and agent as they are, and its height is not
    // tested either.
    if (!isAwake())
        return;
    if (mInstance.isValid()) {
        mInstance->moveTo(mNode->getGlobalPose());
        const MeshInstance::WorldSphere& sphere = mInstance->getWorldSphere();
        centre = sphere.centre;
        radius = sphere.radius;
    } else {
        centre = getPosition();
    }
    pushTransformToAgent();
    const float y = getPosition().y;
    if (y < lowestY || y > highestY)
        setLifetime(0.0f);
}

void MeshObject::addToLevel() {
    PhysicsObject::addToLevel();
    // mInRange starts out false, so without this first distance test the object would count as out
    // of range until the next updateLod.
    updateLod();
    // Follows the base class call because the actor is made when the object enters the level;
    // before that there is no key to take.
    if (NxActor* actor = mNode.isValid() ? mNode->getActor() : nullptr)
        takePushKey(*actor);
}

void MeshObject::onAddedToLevel() {
    // Small objects leave before the base class step as well, so below a radius of 1 even an
    // "AIBox" mesh gets no agent here.
    if (radius < 1.0f)
        return;
    PhysicsObject::onAddedToLevel();
    // A dynamic "AIBox" mesh stands in every team's way: the agents steer
    // around it.
    if (mInstance.isNull() || mNode.isNull() || !mNode->isDynamic() || currentMesh().isNull() ||
        !currentMesh()->isAiBox())
        return;
    Ref<AiEntity> agent = createAiEntity();
    agent->addTeam(0xFFFF);
    agent->setSolid(true);
    agent->setRadius(radius);
    agent->setTransform(getTransform());
    setAiEntity(agent);
}

bool MeshObject::writeLevel(FileWriteStream& out) {
    const bool ok = Object::writeLevel(out);
    std::uint16_t shapeKind = meshShapeNone;
    const PhysicsNodeDesc& current = mNode->getDesc();
    // The kind is read from the body as built, not from what was asked for: a convex shape that
    // fell back to a box is stored as meshShapeBox. The first shape decides, as initPhysicsDesc
    // adds the ray shape after the colliding one.
    if (!current.shapes.empty()) {
        switch (current.shapes.front()->getType()) {
        case NX_SHAPE_MESH:
            shapeKind = meshShapeTriangleMesh;
            break;
        case NX_SHAPE_CONVEX:
            shapeKind = meshShapeConvex;
            break;
        case NX_SHAPE_BOX:
            shapeKind = meshShapeBox;
            break;
        case NX_SHAPE_SPHERE:
            shapeKind = meshShapeSphere;
            break;
        case NX_SHAPE_CAPSULE:
            shapeKind = meshShapeCapsule;
            break;
        default:
            break;
        }
    }
    writeValue(out, shapeKind);
    // Comes before the copy, so that the record carries the actor's present state and not the one
    // the node was made with.
    mNode->storeActorState();
    PhysicsNodeDesc record(mNode->getDesc());
    // The copy shares the buoyancy record, which dropping the shapes clears.
    if (record.buoyancy.isValid())
        record.buoyancy = Ref<BuoyancyPoints>(new BuoyancyPoints(*record.buoyancy));
    // Only the copy loses its shapes; current still refers to the node's own description, whose
    // shapes the trigger test below needs.
    record.clearShapes();
    // The reader makes the body's actor when the object enters the level,
    // whatever the record says; an old record's flag is not carried on.
    record.createActor = false;
    record.updateGlobalPose(getTransform());
    record.write(out);
    writeString(out, mMeshes.high.isValid() ? mMeshes.high->getFileName() : std::string());
    if (shapeKind == meshShapeNone) {
        // A record without a shape kind does not read back (an old record's
        // body may have none, or one of another type): the level write
        // leaves the object out rather than store a record that stops the
        // load.
        errorLog.write("Mesh: ", getName(), ": the body has no shape a level record can store\n");
        return false;
    }
    if (current.hasOnlyTriggerShapes()) {
        // The record keeps a shape kind, not the shapes: the mesh's own
        // shapes are made at reading and are solid, so a body of triggers
        // (an old record's) would come back as another body.
        errorLog.write("Mesh: ", getName(), ": a body of trigger shapes only cannot be stored in a level record\n");
        return false;
    }
    return ok;
}

bool MeshObject::init(FileReadStream& in) {
    // Records up to version 6 hold no shape kind: the base class reads the body, and only the mesh
    // name follows. Newer ones must be read in the order writeLevel stores them.
    if (in.getVersion() <= 6) {
        if (!PhysicsObject::init(in))
            return false;
        std::string meshName;
        if (!readStringInto(in, meshName)) {
            errorLog.write("Mesh: ", in.name(), ": file ends inside a mesh object's record\n");
            return false;
        }
        mMeshes.load(meshName, true, true, true);
        return initMeshHugger();
    }
    if (!Object::init(in))
        return false;
    std::uint16_t shapeKind = 0;
    if (!readValue(in, shapeKind)) {
        errorLog.write("Mesh: ", in.name(), ": file ends inside a mesh object's record\n");
        return false;
    }
    PhysicsNodeDesc desc;
    if (!desc.read(in))
        return false;
    if (desc.poseRepaired)
        warnRepairedPose(in);
    desc.createActor = false;
    std::string meshName;
    if (!readStringInto(in, meshName)) {
        errorLog.write("Mesh: ", in.name(), ": file ends inside a mesh object's record\n");
        return false;
    }
    const NxBodyDesc* readBody = desc.actorDesc.body;
    // Copied out before init, which takes desc by reference and may change these values while it
    // adds the shapes. The zeros for a record without a body are not applied, since readBody is
    // tested again below.
    const float linearDamping = readBody ? readBody->linearDamping : 0.0f;
    const float angularDamping = readBody ? readBody->angularDamping : 0.0f;
    if (!init(meshName, shapeKind, desc))
        return false;
    // The mesh's shapes set their material's damping on the body; the
    // record's is the one the body was saved with (the actor is made from
    // the node's description when the object enters the level).
    PhysicsNodeDesc& kept = mNode->getDesc();
    if (readBody && kept.body.isValid()) {
        kept.body->linearDamping = linearDamping;
        kept.body->angularDamping = angularDamping;
    }
    return true;
}

void MeshObject::applyDamage(DamageInfo& damage, void* extra) {
    (void)extra;
    NxActor* actor = mNode.isValid() ? mNode->getActor() : nullptr;
    if (!actor || !actor->canTakeForces())
        return;
    // The key is taken anew with each hit, because the actor may have been made again since the
    // last one and the old key would no longer find its record.
    takePushKey(*actor);
    // The length of damage.direction is the strength of the hit. For a mass of 10 the cap is 1300:
    // a length of 500 passes unchanged, a length of 2000 is cut to 1300.
    actor->addImpulseAtPos(pushImpulse(actor->getMass(), damage.direction),
                           NxVec3(damage.hitPoint.x, damage.hitPoint.y, damage.hitPoint.z));
}

// typeid compares the exact class, so in a derived object mPushKey stays as constructed and its
// hits go through the virtual applyDamage, where an override can act.
void MeshObject::takePushKey(const NxActor& actor) {
    // A derived class may do more with a hit: it keeps no key.
    if (typeid(*this) == typeid(MeshObject))
        mPushKey = actor.getPushKey();
}

} // namespace zv
