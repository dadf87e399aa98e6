// The descriptions' defaults and checks: what an actor, body, shape or
// material description must hold before the scene makes anything from it.

#include <cmath>

#include "platform/PhysicsSdk_local.h"

namespace {

// Fills in the defaults of shape descriptions and answers whether shape, body, actor and material
// descriptions can be used. Each kind of shape runs the base shape's defaults or check first and
// then deals with its own fields. The actor check goes through its shapes and body before it
// weighs mass against density. The checks change nothing, and poses or vectors holding NaN or
// infinity fail through these helpers.
bool finite(float v) {
    return std::isfinite(v);
}
bool finite(const NxVec3& v) {
    return finite(v.x) && finite(v.y) && finite(v.z);
}

} // namespace

// ---- Description validity ----

bool NxMat34::isFinite() const {
    for (const auto& row : M.m)
        for (float v : row)
            if (!finite(v))
                return false;
    return finite(t);
}

// The mass of -1 counts as not given, so the density of 1 is what satisfies isValid, and a skin
// width of -1 is the one negative value it lets through.
void NxShapeDesc::setToDefault() {
    localPose = NxMat34();
    shapeFlags = NX_SHAPE_DEFAULT_FLAGS;
    group = 0;
    materialIndex = 0;
    density = 1.0f;
    mass = -1.0f;
    skinWidth = -1.0f;
    userData = nullptr;
    name = nullptr;
}

// The group stays within 0 to 31 because scene queries test it as one bit of a 32-bit mask; they
// would fold group 32 onto group 0.
bool NxShapeDesc::isValid() const {
    if (!localPose.isFinite() || group > 31)
        return false;
    // One positive value of the two is enough. Negating the comparison also turns down NaN.
    if (!(density > 0.0f) && !(mass > 0.0f))
        return false;
    return skinWidth == -1.0f || skinWidth >= 0.0f;
}

void NxSphereShapeDesc::setToDefault() {
    NxShapeDesc::setToDefault();
    radius = 1.0f;
}
bool NxSphereShapeDesc::isValid() const {
    return NxShapeDesc::isValid() && radius >= 0.0f && finite(radius);
}

void NxBoxShapeDesc::setToDefault() {
    NxShapeDesc::setToDefault();
    dimensions = NxVec3();
}
bool NxBoxShapeDesc::isValid() const {
    return NxShapeDesc::isValid() && finite(dimensions) && dimensions.x >= 0.0f && dimensions.y >= 0.0f &&
           dimensions.z >= 0.0f;
}

void NxCapsuleShapeDesc::setToDefault() {
    NxShapeDesc::setToDefault();
    radius = 1.0f;
    height = 1.0f;
    flags = 0;
}
bool NxCapsuleShapeDesc::isValid() const {
    return NxShapeDesc::isValid() && radius >= 0.0f && height >= 0.0f && finite(radius) && finite(height);
}

void NxConvexShapeDesc::setToDefault() {
    NxShapeDesc::setToDefault();
    meshData = nullptr;
    meshFlags = 0;
}
bool NxConvexShapeDesc::isValid() const {
    return NxShapeDesc::isValid() && meshData != nullptr;
}

void NxTriangleMeshShapeDesc::setToDefault() {
    NxShapeDesc::setToDefault();
    meshData = nullptr;
    meshFlags = 0;
}
bool NxTriangleMeshShapeDesc::isValid() const {
    return NxShapeDesc::isValid() && meshData != nullptr;
}

void NxHeightFieldShapeDesc::setToDefault() {
    NxShapeDesc::setToDefault();
    heightField = nullptr;
    heightScale = rowScale = columnScale = 1.0f;
    materialIndexHighBits = holeMaterial = 0;
    meshFlags = 0;
}
bool NxHeightFieldShapeDesc::isValid() const {
    return NxShapeDesc::isValid() && heightField != nullptr && heightScale > 0.0f && rowScale > 0.0f &&
           columnScale > 0.0f;
}

bool NxBodyDesc::isValid() const {
    if (!massLocalPose.isFinite() || !finite(massSpaceInertia) || !finite(linearVelocity) ||
        !finite(angularVelocity))
        return false;
    // Zero mass passes here, since only the actor check knows whether a density makes up for it.
    if (mass < 0.0f || massSpaceInertia.x < 0.0f || massSpaceInertia.y < 0.0f || massSpaceInertia.z < 0.0f)
        return false;
    if (wakeUpCounter < 0.0f || linearDamping < 0.0f || angularDamping < 0.0f || solverIterationCount < 1)
        return false;
    return CCDMotionThreshold >= 0.0f;
}

bool NxActorDesc::isValid() const {
    if (!globalPose.isFinite() || density < 0.0f || group > 0x7FFF || dominanceGroup > 31)
        return false;
    // Triggers are checked like other shapes but do not count as solid, so a body with only
    // triggers cannot get its mass from a density.
    bool solidShape = false;
    for (const NxShapeDesc* shape : shapes) {
        if (!shape || !shape->isValid())
            return false;
        if (!(shape->shapeFlags & NX_TRIGGER_ENABLE))
            solidShape = true;
        if ((shape->getType() == NX_SHAPE_MESH || shape->getType() == NX_SHAPE_HEIGHTFIELD) && body &&
            !(body->flags & NX_BF_KINEMATIC))
            return false; // triangle meshes and height fields cannot be simulated
    }
    // Without a body no mass is needed, but at least one shape is.
    if (!body)
        return !shapes.empty();
    // For example, mass 10 with density 0 passes, and so does mass 0 with density 5 given a solid
    // shape; 10 with 5, or 0 with 0, fails. A body with its own mass may have no shapes.
    if (!body->isValid())
        return false;
    // The mass comes from exactly one of the body's mass and the density.
    if ((body->mass > 0.0f) == (density > 0.0f))
        return false;
    // A density needs solid shapes to give a mass.
    return body->mass > 0.0f || solidShape;
}

bool NxMaterialDesc::isValid() const {
    return dynamicFriction >= 0.0f && staticFriction >= 0.0f && restitution >= 0.0f && restitution <= 1.0f &&
           frictionCombineMode <= NX_CM_MAX && restitutionCombineMode <= NX_CM_MAX;
}
