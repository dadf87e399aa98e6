// The shape add operations of physics descriptions.

#include "anim/Mesh.h"
#include "core/LogChannel.h"
#include "physics/CookedMesh.h"
#include "physics/MeshCooking.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"

namespace zv {

namespace {

// Primitive shapes get a skin of 0.01 and no user data.
template <class Desc> Desc* primitive(const Matrix4& pose, std::uint16_t material, bool trigger) {
    // The caller owns the returned raw pointer and wraps it in a Ref at once. The descriptor's
    // other fields keep the defaults of its constructor.
    auto* desc = new Desc;
    desc->skinWidth = 0.01f;
    desc->userData = nullptr;
    desc->localPose = toPhysicsPose(pose);
    desc->materialIndex = material;
    if (trigger)
        desc->shapeFlags |= NX_TRIGGER_ENABLE;
    return desc;
}

// The mesh a collision mesh can be cooked from (only a full mesh has the
// geometry) with the running physics world's SDK; null, with a line naming
// the mesh, when there is either none.
Mesh* cookableMesh(PhysicsMesh& mesh, NxPhysicsSDK*& sdk) {
    // The SDK is looked up before the mesh is judged, so sdk is set on both outcomes. A non-null
    // result guarantees that both the mesh and the SDK exist, which is why addMeshShape may
    // dereference sdk after testing only the mesh.
    sdk = physicsSdk();
    auto* full = dynamic_cast<Mesh*>(&mesh);
    if (!full)
        errorLog.write("Mesh \"", mesh.getFileName(), "\": no geometry to cook a collision mesh from\n");
    else if (!sdk)
        errorLog.write("Mesh \"", mesh.getFileName(), "\": physics is not running, no collision mesh\n");
    return sdk ? full : nullptr;
}

} // namespace

Ref<NxShapeDesc> PhysicsNodeDesc::addBox(float halfX, float halfY, float halfZ, const Matrix4& pose,
                                         std::uint16_t material, bool trigger) {
    auto* desc = primitive<NxBoxShapeDesc>(pose, material, trigger);
    // The SDK measures a box from its centre, so a box 2 by 4 by 6 units in size is passed as 1,
    // 2, 3.
    desc->dimensions = NxVec3(halfX, halfY, halfZ);
    Ref<NxShapeDesc> handle(desc);
    addShape(handle);
    return handle;
}

Ref<NxShapeDesc> PhysicsNodeDesc::addSphere(float radius, const Vector4& position, std::uint16_t material,
                                            bool trigger) {
    // Only the translation elements are written. A sphere looks the same from each side, so it
    // takes a position instead of a full pose.
    Matrix4 pose;
    pose.M[12] = position.x;
    pose.M[13] = position.y;
    pose.M[14] = position.z;
    auto* desc = primitive<NxSphereShapeDesc>(pose, material, trigger);
    desc->radius = radius;
    Ref<NxShapeDesc> handle(desc);
    addShape(handle);
    return handle;
}

Ref<NxShapeDesc> PhysicsNodeDesc::addCapsule(float radius, float height, const Matrix4& pose,
                                             std::uint16_t material, bool trigger) {
    auto* desc = primitive<NxCapsuleShapeDesc>(pose, material, trigger);
    desc->radius = radius;
    desc->height = height;
    // Only the low 16 bits of shapeGroup fit the field: 0x10003 becomes group 3. The box and
    // sphere operations do not set a group themselves.
    desc->group = static_cast<std::uint16_t>(shapeGroup & 0xFFFF);
    Ref<NxShapeDesc> handle(desc);
    addShape(handle);
    return handle;
}

Ref<NxShapeDesc> PhysicsNodeDesc::addTriangleMesh(const Ref<PhysicsMesh>& mesh, float, const Matrix4& pose,
                                                  bool trigger) {
    // The unnamed float parameter is ignored here, as it is in the smooth and convex variants.
    return addMeshShape(mesh, pose, trigger, false, false);
}

Ref<NxShapeDesc> PhysicsNodeDesc::addSmoothTriangleMesh(const Ref<PhysicsMesh>& mesh, float,
                                                        const Matrix4& pose, bool trigger) {
    return addMeshShape(mesh, pose, trigger, false, true);
}

Ref<NxShapeDesc> PhysicsNodeDesc::addConvex(const Ref<PhysicsMesh>& mesh, float, const Matrix4& pose,
                                            bool trigger) {
    return addMeshShape(mesh, pose, trigger, true, false);
}

Ref<NxShapeDesc> PhysicsNodeDesc::addMeshShape(const Ref<PhysicsMesh>& mesh, const Matrix4& pose,
                                               bool trigger, bool convex, bool smooth) {
    // A null mesh yields an empty handle without a log line, and no shape is added.
    if (mesh.isNull())
        return {};
    // The descriptor stays in a unique_ptr until it is complete, so the failure returns below free
    // it and leave the description unchanged.
    std::unique_ptr<NxShapeDesc> desc;
    NxPhysicsSDK* sdk = nullptr;
    if (convex) {
        auto convexDesc = std::make_unique<NxConvexShapeDesc>();
        // A mesh is cooked at most once per kind while its cooked mesh stays cached. The first
        // shape cooks and stores the result, and a second shape from the same mesh takes this
        // branch and needs no geometry and no running SDK.
        if (NxConvexMesh* cooked = mesh->getCookedConvexMesh()) {
            convexDesc->meshData = cooked;
            convexDesc->materialIndex = mesh->getPhysicsMaterial();
        } else if (Mesh* full = cookableMesh(*mesh, sdk);
                   full && loadConvexMesh(*convexDesc, *full, *sdk) && convexDesc->meshData) {
            mesh->setCookedConvexMesh(convexDesc->meshData);
            // The material is stored next to the cooked mesh because the cached branch has no
            // other source for it. Convex and triangle cooking write the same slot.
            mesh->setPhysicsMaterial(convexDesc->materialIndex);
        } else {
            // Reached when there is no geometry, no SDK, a failed load or a load without mesh
            // data. In the first two cases cookableMesh has already logged the precise reason.
            errorLog.write("failed to create NxConvexMesh\n");
            return {};
        }
        desc = std::move(convexDesc);
    } else {
        auto meshDesc = std::make_unique<NxTriangleMeshShapeDesc>();
        // The flag belongs to the shape, so it is set for a cached mesh too. The cooking step sees
        // the smooth argument only when the mesh is cooked here.
        if (smooth)
            meshDesc->meshFlags |= NX_MESH_SMOOTH_SPHERE_COLLISIONS;
        if (NxTriangleMesh* cooked = mesh->getCookedTriangleMesh()) {
            meshDesc->meshData = cooked;
            meshDesc->materialIndex = mesh->getPhysicsMaterial();
        } else if (Mesh* full = cookableMesh(*mesh, sdk);
                   full && loadTriangleMesh(*meshDesc, *full, *sdk, smooth) && meshDesc->meshData) {
            mesh->setCookedTriangleMesh(meshDesc->meshData);
            mesh->setPhysicsMaterial(meshDesc->materialIndex);
        } else {
            errorLog.write("failed to create NxTriangleMesh\n");
            return {};
        }
        desc = std::move(meshDesc);
    }
    desc->localPose = toPhysicsPose(pose);
    if (trigger)
        desc->shapeFlags |= NX_TRIGGER_ENABLE;
    // Allocated only after the failure returns, so a failed cook leaves no record behind.
    // Primitive shapes keep null here instead.
    desc->userData = new CookedMesh(mesh->getFileName());
    // Ownership moves from the unique_ptr to the reference-counted handle, which both the
    // description and the caller receive.
    Ref<NxShapeDesc> handle(desc.release());
    addShape(handle);
    return handle;
}

} // namespace zv
