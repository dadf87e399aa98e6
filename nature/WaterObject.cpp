/*
 * Reads a body of water from a level record, keeps its surface and its trigger box together, and
 * writes it back. createFromLevel runs init, which loads the settings, places the surface and
 * passes it to setSurface; that derives the level, the bounding sphere and the physics node from
 * the surface's box. The height then lives in the node, the surface and mLevel: update moves them
 * by one common step, and updateFromPhysics copies the node's position to the surface. Shapes that
 * touch the trigger lead back to their owners, which are told through onEnter and onLeave.
 */
#include "nature/WaterObject.h"

#include <cmath>

#include "character/DamageInfo.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "physics/PhysicsServices.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "scene/VisibleSet.h"
#include "world/ObjectFactory.h"

namespace zv {

namespace {

// Shape group and physical material of water.
constexpr std::uint32_t waterShapeGroup = 6;
constexpr std::uint16_t waterMaterial = 5;
// The bytes of the record after the settings path.
constexpr int recordFloatBytes = 36;

// Null when the actor carries no user data or its data names no owner; onEnter and onLeave then
// tell nobody.
Object* ownerOf(NxShape& shape) {
    ActorUserData* data = getActorUserData(&shape.getActor());
    return data ? data->owner.get() : nullptr;
}

} // namespace

WaterSurface* waterSurfaceOf(Object& water) {
    // The kind is compared first, so objects of other kinds never reach the dynamic_cast. The
    // result is also null for a water that has no surface yet.
    auto* object = water.getKind() == WaterObject::kind ? dynamic_cast<WaterObject*>(&water) : nullptr;
    return object ? object->getSurface().get() : nullptr;
}

Ref<Object> WaterObject::createFromLevel(FileReadStream& in) {
    Ref<WaterObject> water(new WaterObject);
    if (!water->init(in))
        return {};
    // onEnter and onLeave pass this handle to the touching object, so it is set before the water
    // is returned.
    water->setHandle(water);
    return water;
}

WaterObject::~WaterObject() {
    mSurface = Ref<WaterSurface>();
}

bool WaterObject::init(FileReadStream& in) {
    // A failed head is remembered, not returned at once: the rest of the record is still read,
    // which leaves the stream at the record's end.
    const bool head = Object::init(in);
    std::string path;
    if (!readStringInto(in, path)) {
        markLevelRecordUnreadable();
        return false;
    }
    Ref<WaterSurface> surface = loadWaterSettings(path);
    if (surface.isValid()) {
        float p[3] = {0.0f, 0.0f, 0.0f}, width = 0.0f, depth = 0.0f, height = 0.0f;
        if (!readValue(in, p[0]) || !readValue(in, p[1]) || !readValue(in, p[2]) || !readValue(in, width) ||
            !readValue(in, depth) || !readValue(in, height) || !readValue(in, storedA) || !readValue(in, storedB) ||
            !readValue(in, storedC)) {
            errorLog.write("Water: ", in.name(), ": the record of \"", mName, "\" ends early\n");
            markLevelRecordUnreadable();
            return false;
        }
        // The second float is the height of the surface, not of the box's centre. Position and
        // sizes must be in place before setSurface, which takes its bounds from them.
        surface->setPosition(Vector4(p[0], p[1], p[2], 0.0f));
        surface->setWidth(width);
        surface->setDepth(depth);
        surface->setHeight(height);
    } else {
        errorLog.write("Water: cannot load the settings file \"", path, "\" of \"", mName, "\"\n");
        const int before = in.tell();
        in.skip(recordFloatBytes);
        // The distance moved shows whether all 36 bytes were there. A shorter skip means the
        // record is cut off, so the level record is marked unreadable.
        if (in.tell() - before != recordFloatBytes) {
            markLevelRecordUnreadable();
            return false;
        }
    }
    // With a null surface setSurface returns false, so unloadable settings end here without an
    // object, yet the stream stands at the next record.
    return setSurface(surface) && head;
}

bool WaterObject::setSurface(const Ref<WaterSurface>& surface) {
    if (surface.isNull())
        return false;
    mSurface = surface;
    Vector4 lo, hi;
    surface->getBounds(lo, hi);
    // Level and target start equal, so update moves nothing until setTargetLevel gives a new
    // height.
    mLevel = mTargetLevel = hi.y;
    centre = Vector4((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f);
    const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    // Half the box's diagonal, the sphere that just encloses it: sides of 8, 4 and 8 have a
    // diagonal of 12 and give a radius of 6.
    radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
    // The trigger box is the water's own box: half extents, hung below the
    // surface by half the volume's height.
    PhysicsNodeDesc desc;
    Matrix4 below;
    below.M[13] = -0.5f * std::fabs(dy);
    desc.addBox(0.5f * std::fabs(dx), 0.5f * std::fabs(dy), 0.5f * std::fabs(dz), below, waterMaterial, true);
    desc.shapeGroup = waterShapeGroup;
    for (Ref<NxShapeDesc>& shape : desc.shapes)
        if (shape.isValid())
            shape->group = waterShapeGroup;
    // The node's origin lies at the surface height, which lets updateFromPhysics copy its position
    // straight to the surface. With the surface at 10 and a height of 4, lo.y is 6, the node sits
    // at 6 + 4 = 10, and the box, hung 2 lower, spans 6 to 10.
    desc.setPosition(Vector4(centre.x, lo.y + surface->getHeight(), centre.z, 1.0f));
    storedB = -4.2f;
    storedBNext = 0.0f;
    storedC = -2.8f;
    storedCNext = 0.0f;
    if (!PhysicsObject::init(desc))
        return false;
    // Ray casting stays on: a bullet's water ray and the water ferns' rays
    // (the water group's) meet the surface, while other rays leave out the
    // group.
    mNode->setEnabled(true);
    updateShapeBounds();
    return true;
}

// The amount is a fraction of the present size: 0.1 turns a width of 100 into 110, and -1 gives
// zero. The surface level stays put, since height is measured downwards from it. The base class
// call is made even without a surface.
void WaterObject::scaleAlongAxis(int axis, float amount) {
    if (mSurface.isValid()) {
        if (axis == 0)
            mSurface->setWidth(mSurface->getWidth() * (1.0f + amount));
        else if (axis == 1)
            mSurface->setHeight(mSurface->getHeight() * (1.0f + amount));
        else if (axis == 2)
            mSurface->setDepth(mSurface->getDepth() * (1.0f + amount));
    }
    TriggerObject::scaleAlongAxis(axis, amount);
}

void WaterObject::update(float dt) {
    if (mTargetLevel != mLevel) {
        // Each update closes 1 % of the gap, whatever the frame time.
        const float step = 0.01f * (mTargetLevel - mLevel);
        if (mNode.isValid()) {
            Vector4 at = getPosition();
            at.y += step;
            setPosition(at);
        }
        if (mSurface.isValid()) {
            Vector4 surfaceAt = mSurface->getPosition();
            surfaceAt.y += step;
            mSurface->setPosition(surfaceAt);
        }
        mLevel += step;
    }
    if (mNode.isValid())
        PhysicsObject::update(dt);
    if (mSurface.isValid())
        mSurface->update(dt);
}

void WaterObject::updateFromPhysics() {
    PhysicsObject::updateFromPhysics();
    if (!isAwake() || !isInLevel() || mSurface.isNull() || mNode.isNull())
        return;
    Vector4 at = getPosition();
    // Only x, y and z follow the node; w stays as the surface had it, which is 0 for a water read
    // by init.
    at.w = mSurface->getPosition().w;
    mSurface->setPosition(at);
    Vector4 lo, hi;
    mSurface->getBounds(lo, hi);
    // The centre and radius must follow the surface's new place, by the same formulas as in
    // setSurface.
    centre = Vector4((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f);
    const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

void WaterObject::addToVisibleSet(VisibleSet& set) {
    if (mSurface.isNull())
        return;
    set.waters.append(mSurface.get());
    mSurface->addParticles(set);
}

void WaterObject::drawDebug() {
    if (mSurface.isNull())
        return;
    const Vector4 at = mSurface->getPosition();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    // The surface's position is the middle of its top face, so the box is drawn half a height
    // lower.
    glTranslatef(at.x, at.y - 0.5f * mSurface->getHeight(), at.z);
    const float w = mSurface->getWidth(), h = mSurface->getHeight(), d = mSurface->getDepth();
    glColor4f(0.0f, 0.3f, 1.0f, 0.3f);
    drawBox(w, h, d);
    // The second, fainter fill and the outline are drawn without the depth test, so they show
    // through whatever stands in front.
    glDisable(GL_DEPTH_TEST);
    glColor4f(0.0f, 0.3f, 1.0f, 0.1f);
    drawBox(w, h, d);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor4f(0.0f, 0.3f, 1.0f, 1.0f);
    drawBox(w, h, d);
    glPopMatrix();
    glPushMatrix();
    glTranslatef(at.x, at.y, at.z);
    drawAxes(10.0f);
    glPopMatrix();
    glPopAttrib();
    // The attribute groups pushed above don't include the current colour, so it is set back to
    // white by hand.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void WaterObject::applyDamage(DamageInfo& damage, void*) {
    // Strength 0 with effects off gives just the ring, which lives 2.5 seconds and grows to a
    // radius of 7.5.
    if (mSurface.isValid())
        mSurface->addSplash(damage.hitPoint.x, damage.hitPoint.z, 2.5f, 0.0f, false);
}

bool WaterObject::writeLevel(FileWriteStream& out) {
    const bool ok = Object::writeLevel(out);
    if (mSurface.isNull()) {
        writeString(out, std::string());
        // Nine zero floats keep the record at the length init expects, whether it reads the floats
        // or skips them.
        for (int i = 0; i < recordFloatBytes / 4; ++i)
            writeValue(out, 0.0f);
        return ok;
    }
    writeString(out, mSurface->getName());
    const Vector4 at = mSurface->getPosition();
    // Width, depth, height: the order must match the reads in init.
    for (float value : {at.x, at.y, at.z, mSurface->getWidth(), mSurface->getDepth(), mSurface->getHeight(), storedA,
                        storedB, storedC})
        writeValue(out, value);
    return ok;
}

void WaterObject::onEnter(NxShape& other) {
    if (Object* object = ownerOf(other))
        object->enterWater(getHandle());
}

void WaterObject::onLeave(NxShape& other) {
    if (Object* object = ownerOf(other))
        object->leaveWater(getHandle());
}

} // namespace zv
