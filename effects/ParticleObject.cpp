/*
 * Runs one particle system as a level object. A level record goes through init, which loads the
 * system, poses it and keeps the start and delete flags; addToLevel then starts it. While the
 * system is active, update steps it and copies its bounds into centre and radius. From these
 * updateLod decides the culled flag, which addToVisibleSet and updateVisibility read. The system
 * handle may be empty, so the methods test it before use.
 */
#include "effects/ParticleObject.h"

#include <cmath>
#include <utility>

#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "effects/PSystem.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "world/Event.h"
#include "world/ObjectFactory.h"
#include "world/StoredFlags.h"

namespace zv {

// The prefix is compared case by case: "base/x.part" can pass, "Base/x.part" is refused.
bool checkContentPath(const std::string& path, const std::string& where) {
    if (path.compare(0, 5, "base/") == 0 && isInsideGameRoot(path))
        return true;
    errorLog.write("\"", path, "\" in ", where, " lies outside the game's base folder; refused\n");
    return false;
}

ParticleObject::ParticleObject() {
    makeUniqueName();
}

ParticleObject::~ParticleObject() {
    system.release();
    fileName.clear();
}

Ref<ParticleObject> ParticleObject::createFromLevel(FileReadStream& in) {
    Ref<ParticleObject> object(new ParticleObject);
    if (!object->init(in))
        return {};
    object->setHandle(object);
    return object;
}

Ref<ParticleObject> ParticleObject::createForSystem(const Ref<PSystem>& system) {
    if (system.isNull())
        return {};
    Ref<ParticleObject> object(new ParticleObject);
    object->system = system;
    object->fileName = system->name;
    // A system without a file cannot be read back from a level.
    if (object->fileName.empty())
        object->setPersistent(false);
    object->setHandle(object);
    object->cullFactor = system->CullFactor;
    return object;
}

// The name is kept even when loading fails. The path is not checked against the base folder here;
// init does that before it calls.
bool ParticleObject::loadFile(const std::string& path) {
    fileName = path;
    if (path.empty()) {
        errorLog.write("Failed to create particle object from blank file path\n");
        return false;
    }
    system = PSystem::load(path, true);
    if (system.isNull()) {
        errorLog.write("Failed to load particle object from file \"", path, "\"\n");
        return false;
    }
    system->setTransform(system->emitterMatrix);
    system->computeBounds();
    cullFactor = system->CullFactor;
    return true;
}

bool ParticleObject::init(FileReadStream& in) {
    const bool head = Object::init(in);
    std::string path;
    Matrix4 m;
    bool ok = head && readStringInto(in, path);
    for (float& value : m.M)
        ok = ok && readValue(in, value);
    // The flags are read before the system is loaded, so a system that does
    // not load still leaves the stream at the end of the record.
    bool startOnAdd = true, deleteFinished = true;
    if (ok && in.getVersion() >= 57)
        ok = readStoredFlag(in, startOnAdd) && readStoredFlag(in, deleteFinished);
    // Only a short record is marked unreadable, because the stream then stands at no known place.
    // A refused path or a system that does not load fails later, with the whole record already
    // read.
    if (!ok) {
        errorLog.write("Failed initialize ParticleObject from file \"", in.name(), "\"\n");
        markLevelRecordUnreadable();
        return false;
    }
    initiallyActive = startOnAdd;
    deleteWhenFinished = deleteFinished;
    if (!checkContentPath(path, "a particle object of " + in.name())) {
        fileName = path;
        return false;
    }
    if (!loadFile(path))
        return false;
    repairStoredPose(in, m);
    // The move also copies the bounds into the object. The placement after it sets the pose
    // outright, since a move alone would let the next emission trail from the pose the file gave.
    setTransform(m);
    system->setTransform(m);
    return true;
}

bool ParticleObject::writeLevel(FileWriteStream& out) {
    const bool head = Object::writeLevel(out);
    writeString(out, fileName);
    for (float value : settledPose(getTransform()).M)
        writeValue(out, value);
    if (out.getVersion() >= 57) {
        writeValue(out, std::uint8_t(initiallyActive ? 1 : 0));
        writeValue(out, std::uint8_t(deleteWhenFinished ? 1 : 0));
    }
    return head;
}

// Each writeValue stands left of the && so that it runs even after an earlier failure; only the
// result remembers the failure.
bool ParticleObject::writeState(FileWriteStream& out) {
    bool ok = Object::writeState(out);
    ok = writeValue(out, std::uint8_t(finished ? 1 : 0)) && ok;
    ok = writeValue(out, std::uint8_t(system.isValid() && system->active ? 1 : 0)) && ok;
    return ok;
}

bool ParticleObject::readState(FileReadStream& in) {
    if (!Object::readState(in))
        return false;
    bool wasFinished = false, wasActive = false;
    if (!readStoredFlag(in, wasFinished) || !readStoredFlag(in, wasActive)) {
        errorLog.write("Particle: ", in.name(), ": file ends inside a particle object's saved state\n");
        return false;
    }
    finished = wasFinished;
    // Both flag bytes are consumed by now, so an object without a system still leaves the stream
    // in the right place.
    if (system.isNull())
        return true;
    // An active system wins over the finished flag. With neither set, the system stays as it is.
    if (wasActive) {
        system->activate();
    } else if (finished) {
        system->reset();
        system->deactivate();
    }
    return true;
}

bool ParticleObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (system.isValid()) {
        if (type == eventActivate) {
            system->reset();
            system->activate();
            // Comes after activate, because updateLod counts an inactive system as culled and
            // would hide the restarted one until its next call.
            updateLod();
        } else if (type == eventDeactivate) {
            system->stopEmitting();
        } else if (type == eventReset) {
            system->reset();
            system->deactivate();
        }
    }
    return Object::handleEvent(std::move(event), type);
}

std::uint16_t ParticleObject::getListFlags() const {
    const std::uint16_t flags = listFlagNoLateUpdate | listFlagNoPhysicsUpdate;
    return system.isValid() && system->everywhere ? flags | listFlagEverywhere : flags;
}

Vector4 ParticleObject::getPosition() const {
    return system.isValid() ? system->getEmitterPosition() : Vector4(0.0f, 0.0f, 0.0f, 1.0f);
}

void ParticleObject::setPosition(const Vector4& position) {
    if (system.isNull())
        return;
    Matrix4 m = system->emitterMatrix;
    m.M[12] = position.x;
    m.M[13] = position.y;
    m.M[14] = position.z;
    // Moved, not placed: the next emission trails from the old place.
    system->moveTo(m);
    centre = system->boundsCentre;
    radius = system->boundsRadius;
}

void ParticleObject::setTransform(const Matrix4& transform) {
    if (system.isNull())
        return;
    system->moveTo(transform);
    centre = system->boundsCentre;
    radius = system->boundsRadius;
}

Matrix4 ParticleObject::getTransform() const {
    return system.isValid() ? system->emitterMatrix : Matrix4();
}

void ParticleObject::rotateAboutAxis(int axis, float angle, bool worldAxes) {
    const float degrees = angle * 180.0f / 3.1415927f;
    if (!(std::fabs(degrees) > 0.1f) || axis < 0 || axis > 2)
        return;
    Matrix4 r;
    r.rotate(degrees, axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
    Matrix4 m = getTransform();
    Matrix4 p;
    if (worldAxes)
        Matrix4::multiply(p, r, m);
    else
        Matrix4::multiply(p, m, r);
    // Only the 3 x 3 part is taken over. The translation in M[12] to M[14] stays, so the object
    // turns in place even about world axes.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m.M[4 * column + row] = p.M[4 * column + row];
    setTransform(m);
}

void ParticleObject::updateLod() {
    // Culled is the starting answer, which the early return for a missing or inactive system or a
    // NaN factor keeps. A negative factor is tested first and therefore shows even an inactive
    // system.
    culled = true;
    if (cullFactor < 0.0f) {
        culled = false;
        return;
    }
    // An inactive system counts as culled.
    if (system.isNull() || !system->active || std::isnan(cullFactor))
        return;
    const float reach = cullFactor * levelOfDetail.particleCullFactor;
    const Vector4* camera = getCameraPosition();
    const Vector4 eye = camera ? *camera : Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    // Squares are compared to spare the root. A factor of 2 and a setting of 50 give a reach of
    // 100; at distance 120, 10000 < 14400 culls the object.
    culled = reach * reach < (centre - eye).lengthSquared();
}

void ParticleObject::update(float dt) {
    if (system.isNull() || !system->active)
        return;
    setAwake(true);
    system->update(dt, true);
    // Tested after the step, so the system is reset and stopped in the same update in which it
    // finishes. An object that is not deleted stays, and an activate event can start it again.
    if (system->isFinished()) {
        system->reset();
        system->deactivate();
        finished = true;
        if (deleteWhenFinished)
            setLifetime(0.0f);
    }
    centre = system->boundsCentre;
    radius = system->boundsRadius;
}

void ParticleObject::addToLevel() {
    Object::addToLevel();
    // The finished flag, which readState may have restored, keeps an effect that has already run
    // out from starting again.
    if (initiallyActive && !finished && system.isValid())
        system->activate();
}

void ParticleObject::addToVisibleSet(VisibleSet& set) {
    if (!culled && system.isValid())
        set.addParticleSystem(system.get());
}

bool ParticleObject::updateVisibility() {
    const bool visible = !culled && visibleFrame == worldFrameCount && visibility > 0;
    if (system.isValid())
        system->visible = visible;
    return visible;
}

} // namespace zv
