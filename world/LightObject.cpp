/*
 * Places one Light in the world and decides each step whether and how brightly it shines. The
 * distance test in updateLod sets the culled flag, update then sets the brightness and advances
 * the light, and addToVisibleSet reads both the culled and the on flag, so updateLod has to run
 * first. The inherited centre and radius are copies of the light's values, refreshed by
 * setPosition and setTransform. The two private distance helpers use the light unchecked, so their
 * callers test for null beforehand.
 */
#include "world/LightObject.h"

#include <algorithm>
#include <utility>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"

namespace zv {

LightObject::LightObject() {
    makeUniqueName();
}

LightObject::~LightObject() {
    mLight.release();
}

Ref<LightObject> LightObject::createFromLevel(FileReadStream& in) {
    Ref<LightObject> light(new LightObject);
    if (!light->init(in))
        return {};
    light->setHandle(light);
    return light;
}

Ref<LightObject> LightObject::create() {
    Ref<LightObject> light(new LightObject);
    light->initLight();
    // Handing the light its own matrix leaves it where it is; the call is needed to fill centre
    // and radius from the new light.
    light->setTransform(light->mLight->getMatrix());
    light->setHandle(light);
    return light;
}

void LightObject::initLight() {
    mLight = Ref<Light>(new Light);
}

bool LightObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventActivate)
        mOn = true;
    else if (type == eventDeactivate)
        mOn = false;
    return Object::handleEvent(std::move(event), type);
}

Vector4 LightObject::getPosition() const {
    return mLight.isValid() ? mLight->getPosition() : centre;
}

void LightObject::setPosition(const Vector4& position) {
    if (mLight.isNull())
        initLight();
    mLight->setPosition(position);
    centre = position;
    radius = mLight->getRadius();
    setAwake(true);
}

void LightObject::setTransform(const Matrix4& transform) {
    if (mLight.isNull())
        initLight();
    mLight->setMatrix(transform);
    centre = mLight->getPosition();
    radius = mLight->getRadius();
    setAwake(true);
}

Matrix4 LightObject::getTransform() const {
    return mLight.isValid() ? mLight->getMatrix() : Matrix4();
}

float LightObject::cullRadius() const {
    return mLight->getRadius() * mCullFactor * levelOfDetail.lightCullFactor;
}

float LightObject::cameraDistanceSquared() const {
    const Vector4* eye = getCameraPosition();
    const Vector4 at = mLight->getPosition();
    const Vector4 d(eye->x - at.x, eye->y - at.y, eye->z - at.z, 0.0f);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void LightObject::updateLod() {
    if (mLight.isNull())
        return;
    const float r = cullRadius();
    // Comparing squares saves a square root. A camera exactly at the radius still counts as in
    // range.
    mCulled = cameraDistanceSquared() > r * r;
}

void LightObject::update(float dt) {
    if (mLight.isNull())
        return;
    if (mOn) {
        if (!mCulled) {
            const float fade = 0.95f * cullRadius();
            // With a cull radius of 100, fade is 95: at distance 90 this gives 4 - 4 * 8100 /
            // 9025, about 0.41, while at 80 it gives about 1.16, which the clamp cuts to 1. The
            // test on fade keeps a zero radius from dividing by zero.
            const float b = fade > 0.0f ? 4.0f - 4.0f * cameraDistanceSquared() / (fade * fade) : 0.0f;
            mLight->setBrightness(std::clamp(b, 0.0f, 1.0f));
        }
        // Runs for a culled light too, so that a short-lived one still reaches its limit out of
        // sight.
        mLight->update(dt);
    }
    // A limit of zero or less, such as the default -1, means the light does not expire.
    if (mLifetimeLimit > 0.0f && mLight->getTime() > mLifetimeLimit)
        setLifetime(0.0f);
}

void LightObject::addToVisibleSet(VisibleSet& set) {
    if (!mCulled && mOn && mLight.isValid())
        set.addLight(mLight);
}

void LightObject::drawDebug() {
    if (mLight.isNull())
        return;
    const Vector4& colour = mLight->getColor();
    glPushMatrix();
    glTranslatef(centre.x, centre.y, centre.z);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(colour.x, colour.y, colour.z, 0.15f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    drawSphere(radius, 15, 15, false);
    // The state is set back to fixed values, not to what the caller had; only the matrix is saved
    // and restored.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glPopMatrix();
}

bool LightObject::writeLevel(FileWriteStream& out) {
    const bool head = Object::writeLevel(out);
    const bool light = mLight.isValid() && mLight->write(out);
    writeValue(out, std::uint8_t(mOn ? 1 : 0));
    writeValue(out, mLifetimeLimit);
    // This byte is the empty string that init skips; field order and the version test must match
    // there.
    writeValue(out, std::uint8_t(0));
    if (out.getVersion() >= 60)
        writeValue(out, mCullFactor);
    return head && light;
}

bool LightObject::init(FileReadStream& in) {
    // The head's and the light's own results do not decide: a light record
    // is always used. Only a record cut short is refused, so that nothing is
    // made of the bytes that are missing.
    const bool head = Object::init(in);
    // Made even when the head failed, because setTransform below reads the light's matrix.
    initLight();
    const bool light = head && mLight->read(in);
    std::uint8_t on = 1;
    // The chain stops at the first failed read, leaving later fields at their earlier values.
    bool whole = light && readValue(in, on) && readValue(in, mLifetimeLimit) && skipString(in);
    if (whole && in.getVersion() >= 60)
        whole = readValue(in, mCullFactor);
    else if (in.getVersion() < 60)
        mCullFactor = 1.0f;
    mOn = on != 0;
    setTransform(mLight->getMatrix());
    if (!whole && head && light)
        errorLog.write("Light: ", in.name(), ": file ends inside a light object record\n");
    return whole;
}

} // namespace zv
