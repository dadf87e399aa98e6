/*
 * Places a saved set of decals in a level and lets an editor move, turn and scale one entry of it.
 * An edit derives a frame from the selected entry's corners and writes moved corners straight
 * back, so the corners are the only record of the entry's placement. update copies the set's
 * bounds to the object, and updateVisible decides the distance culling that addToVisibleSet obeys.
 * init and writeLevel must keep the same field order.
 */
#include "effects/DecalGroup.h"

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

Vector4 point(const Vector3& v) {
    return {v.x, v.y, v.z, 1.0f};
}

Vector4 unitAxis(int axis) {
    Vector4 v;
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = 1.0f;
    return v;
}

} // namespace

DecalGroup::DecalGroup() {
    makeUniqueName();
}

DecalGroup::~DecalGroup() {
    mDecalSet.release();
}

Ref<DecalGroup> DecalGroup::createFromLevel(FileReadStream& in) {
    return makeFromLevel<DecalGroup>(in);
}

bool DecalGroup::hasSelection() const {
    // A set without corners has nothing to edit: its entries have no frame.
    return mDecalSet.isValid() && mDecalSet->corners.exists() && mSelectedEntry >= 0 &&
           static_cast<std::uint32_t>(mSelectedEntry) < mDecalSet->Count;
}

// Needs a valid selection, which the callers test first. The origin is the mean of the four
// corners, x runs from corner 0 to 1 and z from corner 2 to 1. Corners (0, 0, 0), (2, 0, 0), (2,
// 0, -2), (0, 0, -2) give x = (1, 0, 0), z = (0, 0, 1), y = (0, 1, 0) and origin (1, 0, -1).
Matrix4 DecalGroup::entryFrame() const {
    const ParticleCorners& c = mDecalSet->corners[static_cast<std::uint32_t>(mSelectedEntry)];
    Vector4 origin(0.0f, 0.0f, 0.0f, 1.0f);
    for (const Vector3& corner : c.corner)
        origin = origin + Vector4(corner.x, corner.y, corner.z, 0.0f) * 0.25f;
    const Vector4 x = (point(c.corner[1]) - point(c.corner[0])).normalized();
    const Vector4 z = (point(c.corner[1]) - point(c.corner[2])).normalized();
    const Vector4 y = Vector4::cross(z, x);
    Matrix4 frame;
    frame.setAxes(x, y, z, Vector3(origin.x, origin.y, origin.z));
    return frame;
}

void DecalGroup::transformEntry(const Matrix4& matrix) {
    ParticleCorners& c = mDecalSet->corners[static_cast<std::uint32_t>(mSelectedEntry)];
    for (Vector3& corner : c.corner) {
        // point sets w to 1, without which the matrix's translation would not reach the corner.
        Vector4 p = point(corner);
        p.transform(matrix);
        corner = Vector3(p.x, p.y, p.z);
    }
}

Matrix4 DecalGroup::getTransform() const {
    // With an entry selected, getPosition and the distance test in updateVisible follow that entry
    // too, not the stored matrix.
    return hasSelection() ? entryFrame() : mStoredMatrix;
}

Vector4 DecalGroup::getPosition() const {
    return getTransform().column(3);
}

void DecalGroup::setPosition(const Vector4& position) {
    mStoredMatrix.M[12] = position.x;
    mStoredMatrix.M[13] = position.y;
    mStoredMatrix.M[14] = position.z;
    setAwake(true);
}

void DecalGroup::moveAlongAxis(int axis, float distance, bool worldAxes) {
    if (!hasSelection() || axis < 0 || axis > 2)
        return;
    const Vector4 direction = worldAxes ? unitAxis(axis) : entryFrame().column(axis);
    Matrix4 move;
    move.setTranslation(Vector3(direction.x * distance, direction.y * distance, direction.z * distance));
    transformEntry(move);
}

void DecalGroup::rotateAboutAxis(int axis, float angle, bool worldAxes) {
    if (!hasSelection() || axis < 0 || axis > 2)
        return;
    // The angle arrives in radians while the matrix calls are given degrees: 1.5707964 becomes 90.
    const float degrees = angle * 180.0f / 3.1415927f;
    const Matrix4 frame = entryFrame();
    const Vector4 origin = frame.column(3);
    Matrix4 turn;
    // The translations by the centre and back enclose the turn, so the entry spins in place rather
    // than about the world origin.
    turn.translate(origin);
    if (worldAxes)
        turn.rotateAboutAxis(degrees, axis);
    else
        turn.rotate(degrees, frame.column(axis));
    turn.translate(Vector4(-origin.x, -origin.y, -origin.z, 0.0f));
    transformEntry(turn);
}

void DecalGroup::scaleAlongAxis(int axis, float amount) {
    if (!hasSelection())
        return;
    const Matrix4 frame = entryFrame();
    Matrix4 inverse = frame;
    // A frame that cannot be inverted leaves the entry as it was.
    if (!inverse.inverse())
        return;
    // Axis 1 scales the decal evenly; axes 0 and 2 only along themselves.
    const float f = 1.0f + amount;
    // The amount is relative, so 0 changes nothing. On axis 0 with amount 0.5, f is 1.5 and a
    // corner at (2, 0, 1) in the entry's frame moves to (3, 0, 1).
    const Vector3 s(axis == 0 || axis == 1 ? f : 1.0f, axis == 1 ? f : 1.0f, axis == 2 || axis == 1 ? f : 1.0f);
    ParticleCorners& c = mDecalSet->corners[static_cast<std::uint32_t>(mSelectedEntry)];
    for (Vector3& corner : c.corner) {
        Vector4 p = point(corner);
        p.transform(inverse);
        p = Vector4(p.x * s.x, p.y * s.y, p.z * s.z, 1.0f);
        p.transform(frame);
        corner = Vector3(p.x, p.y, p.z);
    }
}

void DecalGroup::update(float dt) {
    if (mDecalSet.isNull())
        return;
    mDecalSet->update(dt, false);
    centre = mDecalSet->boundsCentre;
    radius = mDecalSet->boundsRadius;
}

void DecalGroup::updateVisible(float) {
    // Only a group seen this frame learns how far away it is.
    if (getVisibility() <= 0)
        return;
    const Vector4* camera = getCameraPosition();
    const Vector4 d = getPosition() - *camera;
    // Compares squares and so needs no root; a group exactly at the limit is still drawn. An
    // unseen group keeps its last answer.
    mCulled = d.lengthSquared() > drawDistanceSquared;
}

void DecalGroup::addToVisibleSet(VisibleSet& set) {
    if (!mCulled && mDecalSet.isValid())
        set.addParticleSystem(mDecalSet.get());
}

void DecalGroup::drawDebug() {
    if (mDecalSet.isNull())
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1.0f, 0.0f, 0.3f);
    glDisable(GL_DEPTH_TEST);
    mDecalSet->drawDebug(mSelectedEntry);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 0.15f);
    // The translucent sphere is tested against depth but does not write it, so it cannot hide what
    // is drawn later.
    glDepthMask(GL_FALSE);
    glPushMatrix();
    glTranslatef(centre.x, centre.y, centre.z);
    drawSphere(radius, 16, 8, false);
    glPopMatrix();
    // Colour belongs to neither saved attribute group, so it is set back to white by hand.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

bool DecalGroup::loadDecalSet(const std::string& path) {
    // Replaces the old set even when loading fails, leaving mDecalSet null; the methods that use
    // it test for that.
    mDecalSet = PSystem::load(path, true);
    if (mDecalSet.isNull())
        return false;
    mDecalSet->activate();
    return true;
}

bool DecalGroup::init(FileReadStream& in) {
    if (!Object::init(in))
        return false;
    std::string path;
    if (!readStringInto(in, path)) {
        errorLog.write("DecalGroup: ", in.name(), ": file ends inside the decal set's path\n");
        return false;
    }
    if (!loadDecalSet(path)) {
        errorLog.write("DecalGroup: ", in.name(), ": decal set \"", path, "\" does not load\n");
        return false;
    }
    // The record is read into an existing set, so the set named by the path has to be loaded
    // first.
    const bool read = mDecalSet->read(in);
    // The record restores the flag bytes but not the live count; without
    // it the bounds would be the emitter's, not the decals'.
    PSystem& set = *mDecalSet;
    set.alive = 0;
    for (std::uint32_t i = 0; i < set.Count; ++i)
        set.alive += set.isLive(i) ? 1u : 0u;
    set.computeBounds();
    centre = set.boundsCentre;
    radius = set.boundsRadius;
    // The bounds are computed even after a failed read, but the failure is still reported.
    return read;
}

bool DecalGroup::writeLevel(FileWriteStream& out) {
    if (mDecalSet.isNull())
        return false;
    const bool head = Object::writeLevel(out);
    // init reads this name back as the path to load, so it must precede the set's own record.
    writeString(out, mDecalSet->name);
    return head && mDecalSet->write(out);
}

} // namespace zv
