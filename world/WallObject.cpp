/*
 * Builds a static box for the physics, keeps its state current and reads and writes its level
 * record. init parses the record and calls initWall, which describes the box to the physics base
 * class; showBlock then adds a stretched mesh if the record asks for one. Events change only
 * mEnabled, which updateLod passes on to the physics node while it refreshes the bounds.
 * mHalfExtents feeds the debug box, the mesh scale and the saved record, so it has to agree with
 * the shape given to the node.
 */
#include "world/WallObject.h"

#include <cmath>
#include <utility>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "physics/PhysicsNodeDesc.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "scene/VisibleSet.h"
#include "world/ApexObject.h"

namespace zv {

namespace {

// The "Silent" material of the scene's material order.
constexpr std::uint16_t wallSilentMaterial = 9;

// Returns false so that a failed read can log and leave init in one statement.
bool shortWall(FileReadStream& in) {
    errorLog.write("Wall: ", in.name(), ": file ends inside a wall record\n");
    return false;
}

} // namespace

WallObject::WallObject() {
    makeUniqueName();
}

WallObject::~WallObject() {
    mBlock.release();
}

Ref<WallObject> WallObject::createFromLevel(FileReadStream& in) {
    Ref<WallObject> wall(new WallObject);
    // The wall gets its handle only after init has succeeded; on failure the caller receives an
    // empty Ref.
    if (!wall->init(in))
        return {};
    wall->setHandle(wall);
    return wall;
}

bool WallObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventActivate) {
        mEnabled = true;
        return true;
    }
    if (type == eventDeactivate) {
        mEnabled = false;
        return true;
    }
    return PhysicsObject::handleEvent(std::move(event), type);
}

bool WallObject::init(FileReadStream& in) {
    const int version = in.getVersion();
    if (version >= 36 && !Object::init(in))
        return false;
    float h[3];
    Matrix4 pose;
    for (float& value : h)
        if (!readValue(in, value))
            return shortWall(in);
    for (float& value : pose.M)
        if (!readValue(in, value))
            return shortWall(in);
    repairStoredPose(in, pose);
    // These values stand wherever the record is too old to hold the field. A version 45 record,
    // for example, supplies the group and the enabled flag but leaves shown false.
    std::int32_t group = defaultGroup;
    bool enabled = true;
    bool shown = false;
    if (version >= 44) {
        std::uint16_t storedGroup = 0;
        std::uint8_t storedEnabled = 0;
        if (!readValue(in, storedGroup) || !readValue(in, storedEnabled))
            return shortWall(in);
        group = storedGroup;
        enabled = storedEnabled != 0;
    }
    if (version >= 49) {
        std::uint8_t storedShown = 0;
        if (!readValue(in, storedShown))
            return shortWall(in);
        shown = storedShown != 0;
    }
    // A shown block overrides the stored group before the destruction layer is asked for, so a
    // record with group 28 and the shown flag loads as group 1 even without that layer.
    if (shown)
        group = 1;
    else if (group == clothGroup && !isApexInUse()) {
        errorLog.write("Wall: ", in.name(), ": ", getName(), " needs the destruction layer, left out\n");
        return false;
    }
    const bool built = initWall(Vector4(h[0], h[1], h[2], 0.0f), pose, group);
    // initWall does not touch the flag; the node receives it at the next updateLod.
    mEnabled = enabled;
    // The block is placed by the wall's transform, so the node has to exist first.
    if (built && shown)
        showBlock();
    return built;
}

bool WallObject::writeLevel(FileWriteStream& out) {
    const int version = out.getVersion();
    bool ok = true;
    // The version tests mirror those in init, so a record written for an older version has just
    // the fields that version reads.
    if (version >= 36)
        ok = Object::writeLevel(out);
    writeValue(out, mHalfExtents.x);
    writeValue(out, mHalfExtents.y);
    writeValue(out, mHalfExtents.z);
    // A wall that has not moved keeps the pose it was read with.
    const Matrix4 pose = settledPose(storedPose());
    for (float value : pose.M)
        writeValue(out, value);
    if (version >= 44) {
        // For a shown block this is 1, because showBlock has replaced the group the wall had
        // before.
        writeValue(out, static_cast<std::uint16_t>(mGroup));
        writeValue(out, std::uint8_t(mEnabled ? 1 : 0));
    }
    if (version >= 49)
        writeValue(out, std::uint8_t(mBlockShown ? 1 : 0));
    // A failed head or an absent node does not stop the writing; it is reported only here, after
    // the whole record has gone out.
    return ok && mNode.isValid();
}

bool WallObject::initWall(const Vector4& halfExtents, const Matrix4& pose, std::int32_t group) {
    // Repeats the test in init because initWall is public and can be called without a record.
    if (group == clothGroup && !isApexInUse())
        return false;
    mHalfExtents = Vector4(halfExtents.x, halfExtents.y, halfExtents.z, 0.0f);
    mGroup = group;
    PhysicsNodeDesc desc(0);
    if (desc.addBox(halfExtents.x, halfExtents.y, halfExtents.z, Matrix4(), wallSilentMaterial, false).isNull())
        return false;
    // The pose goes to the body as a whole, while the box shape keeps its own local matrix.
    desc.setGlobalPose(pose);
    desc.shapeGroup = static_cast<std::uint32_t>(group);
    desc.createActor = false;
    if (!PhysicsObject::init(desc))
        return false;
    // Such walls take part only in queries such as ray casts.
    if (group == 16 || group == 17)
        mNode->setCollisionEnabled(false);
    Vector4 sphereCentre;
    // The negative start value serves as a marker: if it is still negative after the call, the
    // node had no sphere to give.
    float sphereRadius = -1.0f;
    mNode->getBoundingSphere(sphereCentre, sphereRadius);
    if (sphereRadius >= 0.0f) {
        centre = sphereCentre;
        radius = sphereRadius;
    } else {
        // Without an actor yet: the box's own sphere.
        centre = Vector4(pose.M[12], pose.M[13], pose.M[14], 1.0f);
        // Half the box's diagonal, which reaches its corners: half extents of 1, 2 and 2 give the
        // square root of 9, a radius of 3.
        radius = std::sqrt(halfExtents.x * halfExtents.x + halfExtents.y * halfExtents.y +
                           halfExtents.z * halfExtents.z);
    }
    return true;
}

void WallObject::updateLod() {
    if (mNode.isNull())
        return;
    mNode->setEnabled(mEnabled);
    Vector4 sphereCentre;
    float sphereRadius = -1.0f;
    mNode->getBoundingSphere(sphereCentre, sphereRadius);
    // The comparison is exact on purpose: an unmoved wall yields the same numbers and is left
    // alone, while a change in centre or radius updates the bounds and calls setAwake.
    if (sphereRadius >= 0.0f &&
        (sphereCentre.x != centre.x || sphereCentre.y != centre.y || sphereCentre.z != centre.z ||
         sphereCentre.w != centre.w || sphereRadius != radius)) {
        centre = sphereCentre;
        radius = sphereRadius;
        setAwake(true);
    }
    mNode->applyQueuedForces();
}

void WallObject::addToVisibleSet(VisibleSet& set) {
    // Without a block the wall adds nothing and stays invisible. The set is handed a plain
    // pointer, and mBlock holds the reference to the instance.
    if (mBlockShown && mBlock.isValid())
        set.meshes.append(mBlock.get());
}

Vector4 WallObject::debugColour() const {
    Vector4 colour(0.0f, 0.0f, 0.0f, 0.0f);
    switch (mGroup) {
    case 14: colour = Vector4(0.0f, 0.1f, 0.0f, 0.0f); break;
    case 15: colour = Vector4(0.1f, 0.1f, 0.0f, 0.0f); break;
    case 16: colour = Vector4(0.1f, 0.0f, 0.0f, 0.0f); break;
    case 17: colour = Vector4(0.0f, 0.0f, 0.1f, 0.0f); break;
    case 18: colour = Vector4(0.1f, 0.0f, 0.1f, 0.0f); break;
    case 28: colour = Vector4(0.25f, 0.15f, 0.0f, 0.0f); break;
    // Groups without a case keep the black set above.
    default: break;
    }
    // Disabled walls are drawn fainter, with an alpha of 0.09 instead of 0.3.
    colour.w = mEnabled ? 0.3f : 0.3f * 0.3f;
    return colour;
}

void WallObject::drawWall() {
    // A wall with a block can be seen by its mesh and needs no debug box; without a node nothing
    // is drawn either.
    if (mBlock.isValid() || mNode.isNull())
        return;
    const Vector4 colour = debugColour();
    const Matrix4 transform = getTransform();
    // With depth writes off, the translucent box does not hide what is drawn behind it later. The
    // attribute bits pushed below do not include the depth mask, so it is switched back by hand at
    // the end.
    glDepthMask(GL_FALSE);
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT);
    glPushMatrix();
    glMultMatrixf(transform.M);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(colour.x, colour.y, colour.z, colour.w);
    // The sides are passed at full length, twice the half extents.
    drawBox(2.0f * mHalfExtents.x, 2.0f * mHalfExtents.y, 2.0f * mHalfExtents.z);
    glColor4f(colour.x, colour.y, colour.z, 0.3f);
    // The second pass draws the same box as lines; with blending off they come out solid, whatever
    // their alpha.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_BLEND);
    drawBox(2.0f * mHalfExtents.x, 2.0f * mHalfExtents.y, 2.0f * mHalfExtents.z);
    // The current colour is not among the pushed attributes either, so it is reset to white for
    // later drawing.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopMatrix();
    glPopAttrib();
    glDepthMask(GL_TRUE);
}

void WallObject::showBlock() {
    mBlockShown = true;
    mGroup = 1;
    // When called from init the node is already in group 1; a wall shown later has to be moved out
    // of its old group here.
    if (mNode.isValid())
        mNode->setGroup(1);
    // The mesh is loaded on the first call only; further calls just place the block again.
    if (mBlock.isNull()) {
        Ref<Mesh> mesh = Mesh::load("base/prop/block/block.mesh", true, true, false, 1.0f);
        mBlock = MeshInstance::create(mesh, Ref<Mesh>());
    }
    updateBlock();
}

void WallObject::updateBlock() {
    if (mBlock.isNull() || mNode.isNull())
        return;
    Matrix4 b = getTransform();
    const float scale[3] = {2.0f * mHalfExtents.x, 2.0f * mHalfExtents.y, 2.0f * mHalfExtents.z};
    // Scales the three axis columns and leaves the fourth, the position, as it is. Half extents of
    // 2, 1 and 0.5 give factors of 4, 2 and 1, so a mesh one unit on a side takes the full size of
    // the box.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            b.M[column * 4 + row] *= scale[column];
    mBlock->moveTo(b);
}

} // namespace zv
