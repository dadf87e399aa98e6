/*
 * Keeps one object's transform tied to another's through a pair of names. The names arrive from
 * setup or init, link turns them into handles from the current level, and computeOffset records
 * the child's pose relative to the parent. lateUpdate then builds the child's new transform from
 * the parent's on each pass. An offset read from a saved state waits in mSavedOffset until the
 * next lateUpdate, because linking recomputes mOffset.
 */
#include "world/GlueObject.h"

#include <utility>

#include "character/Character.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "physics/PhysicsNode.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"
#include "world/PhysicsObject.h"

namespace zv {

namespace {

bool glueFault(FileReadStream& in, const char* what) {
    errorLog.write("Glue: ", in.name(), ": file ends inside ", what, "\n");
    return false;
}

// A nonzero byte counts as true. When the byte cannot be read, flag keeps its earlier value.
bool readFlag(FileReadStream& in, bool& flag) {
    std::uint8_t byte = 0;
    if (!readValue(in, byte))
        return false;
    flag = byte != 0;
    return true;
}

} // namespace

GlueObject::GlueObject() {
    makeUniqueName();
}

GlueObject::~GlueObject() {
    mChild = Ref<Object>();
    mParent = Ref<Object>();
}

Ref<GlueObject> GlueObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<GlueObject>(in);
}

// The new glue is attached, follows translation and rotation and ignores the offset, so the child
// takes on the parent's pose. Just the names are stored here; both ends stay null until link runs.
Ref<GlueObject> GlueObject::create(const std::string& childName, const std::string& parentName) {
    Ref<GlueObject> glue(new GlueObject);
    if (!glue->setup(childName, parentName, true, false, true, true))
        return {};
    glue->setHandle(glue);
    return glue;
}

bool GlueObject::setup(const std::string& childName, const std::string& parentName, bool attached, bool keepOffset,
                       bool followTranslation, bool followRotation) {
    mChildName = childName;
    mParentName = parentName;
    mAttached = attached;
    mKeepOffset = keepOffset;
    mFollowTranslation = followTranslation;
    mFollowRotation = followRotation;
    return true;
}

// A name that is empty or not found leaves the handle from an earlier link in place. The handle
// comes from copyHandle, so a group found by name hands over its first member instead of itself.
void GlueObject::link() {
    if (Level* level = currentLevelPointer()) {
        if (!mChildName.empty())
            if (Ref<Object> found = level->findObject(mChildName); found.isValid())
                mChild = found->copyHandle();
        if (!mParentName.empty())
            if (Ref<Object> found = level->findObject(mParentName); found.isValid())
                mParent = found->copyHandle();
    }
    // An object glued to itself (or nothing to nothing) never moves.
    if (mChild.get() == mParent.get()) {
        // Clearing the name as well keeps a later link from finding the same object again.
        mChildName.clear();
        mChild = Ref<Object>();
    }
    // The glue moves its child by setting the transform, so a body that is not dynamic is made
    // kinematic. A dynamic body stays as it is.
    if (mChild.isValid() && mChild->isPhysical())
        if (auto* physical = dynamic_cast<PhysicsObject*>(mChild.get()))
            if (const Ref<PhysicsNode>& node = physical->getPhysicsNode(); node.isValid() && !node->isDynamic())
                node->makeKinematic();
    computeOffset();
}

// The offset is inverse(parent) * child, so parent * offset gives the child's pose back. With no
// rotation, a parent at x = 10 and a child at x = 12 give an offset of 2; once the parent is at
// 15, the child belongs at 17.
void GlueObject::computeOffset() {
    if (mParent.isNull() || mChild.isNull()) {
        mOffset.setIdentity();
        return;
    }
    Matrix4 inverse = mParent->getTransform();
    inverse.invertAffine();
    Matrix4::multiply(mOffset, inverse, mChild->getTransform());
}

void GlueObject::lateUpdate() {
    // This comes before the attached test, so a loaded offset is taken over even while the glue is
    // let go.
    if (mSavedOffsetPending) {
        mOffset = mSavedOffset;
        mSavedOffsetPending = false;
    }
    if (!mAttached || mParent.isNull() || mChild.isNull())
        return;
    const Matrix4 c = mChild->getTransform(), p = mParent->getTransform();
    // e is the child's own matrix with the followed parts replaced by the parent's: elements 12 to
    // 14 are the translation, the nine others the rotation.
    Matrix4 e = c;
    if (mFollowTranslation)
        for (int i : {12, 13, 14})
            e.M[i] = p.M[i];
    if (mFollowRotation)
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
            e.M[i] = p.M[i];
    Matrix4 result = e;
    if (mKeepOffset) {
        result = c;
        // The offset goes through the parent's full matrix, so a turning parent swings the child
        // round even if rotation is not followed. With an offset of (2, 0, 0) and a parent at x =
        // 10 turned half round the y axis, the child lands at x = 8.
        if (mFollowTranslation) {
            const Vector4 t = Vector4::transformed(p, mOffset.column(3));
            result.M[12] = t.x;
            result.M[13] = t.y;
            result.M[14] = t.z;
        }
        // In this branch e already holds the parent's rotation. Just the rotation part of the
        // product is used; the translation was settled above.
        if (mFollowRotation) {
            Matrix4 turned;
            Matrix4::multiply(turned, e, mOffset);
            for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
                result.M[i] = turned.M[i];
        }
    }
    mChild->setTransform(result);
    // A glued player keeps none of its own motion either.
    if (mChild->getKind() == playerKind)
        if (auto* character = dynamic_cast<Character*>(mChild.get()))
            character->resetMotion();
    mChild->setVelocity(Vector4());
}

// The immediate lateUpdate puts the child in place without waiting for the next pass, and lets a
// pending saved offset replace the one link has just computed.
void GlueObject::resolveReferences() {
    link();
    lateUpdate();
}

// Activating links again, so the offset is taken from where the two objects are now. Deactivating
// keeps the handles and the offset but stops lateUpdate from applying them. Both events still go
// on to the base class.
bool GlueObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventActivate) {
        mAttached = true;
        link();
    } else if (type == eventDeactivate) {
        mAttached = false;
    }
    return Object::handleEvent(std::move(event), type);
}

bool GlueObject::writeLevel(FileWriteStream& out) {
    bool ok = MatrixObject::writeLevel(out);
    writeString(out, mChildName);
    writeString(out, mParentName);
    // The write stands before the && so that the remaining flags go out even after one has failed.
    // Their order must match init.
    for (bool flag : {mAttached, mKeepOffset, mFollowTranslation, mFollowRotation})
        ok = writeValue(out, std::uint8_t(flag ? 1 : 0)) && ok;
    return ok;
}

bool GlueObject::init(FileReadStream& in) {
    if (!MatrixObject::init(in))
        return false;
    if (!readStringInto(in, mChildName) || !readStringInto(in, mParentName) || !readFlag(in, mAttached) ||
        !readFlag(in, mKeepOffset))
        return glueFault(in, "a glue's record");
    if (in.getVersion() >= 65 && (!readFlag(in, mFollowTranslation) || !readFlag(in, mFollowRotation)))
        return glueFault(in, "a glue's record");
    return true;
}

bool GlueObject::writeState(FileWriteStream& out) {
    if (!Object::writeState(out))
        return false;
    // A detached or half-linked glue writes a zero byte and no matrix, which readState relies on
    // to know how much to read.
    const bool hasOffset = mAttached && mParent.isValid() && mChild.isValid();
    bool ok = writeValue(out, std::uint8_t(hasOffset ? 1 : 0));
    if (hasOffset)
        for (float value : mOffset.M)
            ok = writeValue(out, value) && ok;
    return ok;
}

bool GlueObject::readState(FileReadStream& in) {
    if (!Object::readState(in))
        return false;
    std::uint8_t hasOffset = 0;
    if (!readValue(in, hasOffset))
        return glueFault(in, "a glue's saved state");
    if (hasOffset == 1) {
        Matrix4 offset;
        for (float& value : offset.M)
            if (!readValue(in, value))
                return glueFault(in, "a glue's saved state");
        // Filled from a local matrix, so a read that fails midway leaves the earlier saved offset
        // whole.
        mSavedOffset = offset;
        mSavedOffsetPending = true;
    }
    return true;
}

} // namespace zv
