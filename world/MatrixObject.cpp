/*
 * Keeps one matrix as the whole placement of an object. Both setters wake the object and move its
 * sphere centre along; init and applyTransform place through the virtual setTransform, so an
 * override of that setter governs them too.
 */
#include "world/MatrixObject.h"

#include "core/LogChannel.h"
#include "core/Stream.h"

namespace zv {

MatrixObject::MatrixObject() = default;

MatrixObject::~MatrixObject() = default;

Vector4 MatrixObject::getPosition() const {
    return mTransform.column(3);
}

void MatrixObject::centreOnPosition() {
    centre = mTransform.column(3);
}

// position.w is not used: M[15] keeps its value.
void MatrixObject::setPosition(const Vector4& position) {
    mTransform.M[12] = position.x;
    mTransform.M[13] = position.y;
    mTransform.M[14] = position.z;
    setAwake(true);
    centreOnPosition();
}

void MatrixObject::setTransform(const Matrix4& transform) {
    mTransform = transform;
    setAwake(true);
    centreOnPosition();
}

Matrix4 MatrixObject::getTransform() const {
    return mTransform;
}

bool MatrixObject::applyTransform(const Matrix4& transform) {
    setTransform(transform);
    return true;
}

bool MatrixObject::writeLevel(FileWriteStream& out) {
    Object::writeLevel(out);
    for (float element : settledPose(getTransform()).M)
        writeValue(out, element);
    return true;
}

bool MatrixObject::init(FileReadStream& in) {
    if (!Object::init(in))
        return false;
    // Filled apart from mTransform, so a file that ends after 9 of the 16 floats leaves the object
    // where it was.
    Matrix4 placed;
    for (float& element : placed.M) {
        if (!readValue(in, element)) {
            errorLog.write("Object: ", in.name(), ": file ends inside an object's matrix\n");
            return false;
        }
    }
    repairStoredPose(in, placed);
    setTransform(placed);
    return true;
}

} // namespace zv
