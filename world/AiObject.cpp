/*
 * Keeps an object's matrix, its centre and its navigation agent's matrix in agreement. The setters
 * store the new pose, wake the object and hand the matrix to the agent if there is one. In the
 * other direction update takes the agent's matrix, and updateFromPhysics then refreshes the centre
 * and pushes the matrix back while the object is awake. Loading ends in applyTransform, which goes
 * through the same setter.
 */
#include "world/AiObject.h"

#include <numbers>

#include "ai/AiEntity.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/DebugDraw.h"
#include "render/GL.h"

namespace zv {

AiObject::AiObject() {
    makeUniqueName();
}

AiObject::~AiObject() = default;

Vector4 AiObject::getPosition() const {
    return transform.column(3);
}

void AiObject::setPosition(const Vector4& position) {
    centre = Vector4(position.x, position.y, position.z, 1.0f);
    setAwake(true);
    transform.M[12] = position.x;
    transform.M[13] = position.y;
    transform.M[14] = position.z;
    if (mAiEntity.isValid())
        mAiEntity->setTransform(transform);
}

void AiObject::rotateAboutAxis(int axis, float angle, bool worldAxes) {
    // The matrix functions take degrees: pi / 2 becomes 90.
    const float degrees = angle * (180.0f / std::numbers::pi_v<float>);
    Matrix4 turned = transform;
    if (worldAxes) {
        Matrix4 rotation;
        rotation.setRotationAboutAxis(degrees, axis);
        Matrix4::multiply(turned, rotation, transform);
        // Elements 12 to 14 are the position; putting them back undoes what the product did to it,
        // so the object turns in place.
        for (int i : {12, 13, 14})
            turned.M[i] = transform.M[i];
    } else {
        turned.rotateAboutAxis(degrees, axis);
    }
    setTransform(turned);
}

void AiObject::setTransform(const Matrix4& m) {
    centre = m.column(3);
    transform = m;
    setAwake(true);
    if (mAiEntity.isValid())
        mAiEntity->setTransform(m);
}

void AiObject::update(float dt) {
    (void)dt;
    pullTransformFromAgent();
}

void AiObject::updateFromPhysics() {
    if (!isAwake())
        return;
    centre = getPosition();
    pushTransformToAgent();
}

void AiObject::addToLevel() {
    onAddedToLevel();
    Object::addToLevel();
}

void AiObject::pushTransformToAgent() {
    if (mAiEntity.isValid())
        mAiEntity->setTransform(transform);
}

void AiObject::pullTransformFromAgent() {
    if (mAiEntity.isNull())
        return;
    // The centre is not touched here. Waking the object lets updateFromPhysics past its test, and
    // that refreshes the centre.
    transform = mAiEntity->getTransform();
    setAwake(true);
}

bool AiObject::applyTransform(const Matrix4& m) {
    setTransform(m);
    radius = 1.0f;
    setAwake(true);
    return true;
}

bool AiObject::writeLevel(FileWriteStream& out) {
    const bool written = Object::writeLevel(out);
    for (float element : settledPose(transform).M)
        writeValue(out, element);
    return written;
}

bool AiObject::init(FileReadStream& in) {
    if (!Object::init(in))
        return false;
    // Read into a local, so a short stream leaves the object's own matrix unchanged.
    Matrix4 placed;
    for (float& element : placed.M) {
        if (!readValue(in, element)) {
            errorLog.write("AiObject: ", in.name(), ": file ends inside the transform of ", getName(), "\n");
            return false;
        }
    }
    repairStoredPose(in, placed);
    return applyTransform(placed);
}

void AiObject::drawMarkerAndCircle() {
    const Vector3 rgb(colour.x, colour.y, colour.z);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glEnable(GL_DEPTH_TEST);
    drawMarker(transform, rgb, true, showDirection, false);
    if (showCircle) {
        glPushMatrix();
        glMultMatrixf(transform.M);
        glColor4f(colour.x, colour.y, colour.z, colour.w);
        drawCircle(circleRadius, 12, 1);
        glPopMatrix();
    }
    glPopAttrib();
    // The pop has just restored the caller's colour; this replaces it with opaque white.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void AiObject::drawDebug() {
    drawMarkerAndCircle();
}

} // namespace zv
