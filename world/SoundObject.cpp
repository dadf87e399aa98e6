/*
 * Places one sound effect in the world and drives it from the object's events and frame updates.
 * The create functions build the object by three routes, a level record, a file name or a ready
 * effect, and set the handle only once building has succeeded. Adding the object to the level or
 * an activate event marks it as playing, and only then does update act on it, ending it after its
 * sound has stopped or feeding the wind's strength into the volume. init and writeLevel must keep
 * the same field order and version limits, as must writeState and readState, because the streams
 * carry no field tags.
 */
#include "world/SoundObject.h"

#include <utility>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "world/Event.h"
#include "nature/TreeWind.h"

namespace zv {


namespace {

// Returns false so that init can log a cut record and fail in a single return statement.
bool shortSound(FileReadStream& in) {
    errorLog.write("Sound: ", in.name(), ": file ends inside a sound object record\n");
    return false;
}

// Any byte but 0 counts as true. When the stream ends first, flag keeps the value the caller gave
// it.
bool readFlag(FileReadStream& in, bool& flag) {
    std::uint8_t value = 0;
    if (!readValue(in, value))
        return false;
    flag = value != 0;
    return true;
}

} // namespace

SoundObject::SoundObject() {
    makeUniqueName();
}

SoundObject::~SoundObject() {
    mSound.release();
}

// init can fail on a short record or on a sound that does not load. The handle is set after that
// check, so a half-read object never gets one.
Ref<SoundObject> SoundObject::createFromLevel(FileReadStream& in) {
    Ref<SoundObject> sound(new SoundObject);
    if (!sound->init(in))
        return {};
    sound->setHandle(sound);
    return sound;
}

Ref<SoundObject> SoundObject::createFromFile(const std::string& fileName) {
    Ref<SoundObject> sound(new SoundObject);
    if (!sound->setSound(fileName))
        return {};
    sound->setHandle(sound);
    return sound;
}

// Takes the effect as it is: unlike setSound it neither loads anything nor changes the priority. A
// null effect still gives an object, which is why the other methods test mSound before using it.
Ref<SoundObject> SoundObject::createFromEffect(const Ref<SoundEffect>& effect) {
    Ref<SoundObject> sound(new SoundObject);
    sound->mSound = effect;
    sound->radius = 0.5f;
    sound->setHandle(sound);
    return sound;
}

// The new effect is loaded into a local first, so a failed load leaves the present sound in place.
bool SoundObject::setSound(const std::string& fileName) {
    Ref<SoundEffect> effect = loadSoundEffect(fileName, false);
    if (effect.isNull())
        return false;
    mSound = std::move(effect);
    mSound->setPriority(100);
    return true;
}

// Keeps mPosition and centre equal and wakes the object. The radius is set only when there is a
// sound. The effect's own relative flag decides whether it moves too, so that flag has to be set
// before this call.
void SoundObject::setPosition(const Vector4& position) {
    mPosition = position;
    centre = position;
    setAwake(true);
    if (mSound.isValid()) {
        // A listener-relative sound keeps its offset from the listener.
        if (!mSound->isRelative())
            mSound->setPosition(position);
        radius = 0.5f;
    }
}

// Elements 12 to 15 of the matrix hold the translation; rotation and scale are dropped, and
// getTransform gives back a pure translation.
void SoundObject::setTransform(const Matrix4& transform) {
    setPosition(Vector4(transform.M[12], transform.M[13], transform.M[14], transform.M[15]));
}

Matrix4 SoundObject::getTransform() const {
    Matrix4 m;
    m.setTranslation(Vector3(mPosition.x, mPosition.y, mPosition.z));
    return m;
}

void SoundObject::update(float dt) {
    (void)dt;
    if (!mPlaying)
        return;
    // Looping sounds are excluded, so the object ends itself only after a sound that can run out.
    // A lifetime of 0 hands the removal to the object's normal expiry instead of deleting it in
    // the middle of its own update.
    if (mDeleteWhenFinished && mSound.isValid() && mSound->isStopped() && !mSound->isLooping())
        setLifetime(0.0f);
    // Replaces the volume on each update while playing, so a volume set elsewhere does not last on
    // a sound that follows the wind.
    if (mFollowWind && mSound.isValid())
        mSound->setVolume(getTreeWindStrength());
}

void SoundObject::addToLevel() {
    Object::addToLevel();
    if (mPlayOnAdd && mSound.isValid()) {
        mSound->queuePlay();
        mPlaying = true;
    }
}

void SoundObject::removeFromLevel() {
    Object::removeFromLevel();
    if (mSound.isValid())
        mSound->cancel();
}

// Activate restarts the effect even when it is already running. A fade needs both the event type
// and the matching event class; otherwise it changes nothing here. The base class receives every
// event afterwards.
bool SoundObject::handleEvent(Ref<Event> event, std::uint32_t type) {
    if (type == eventActivate) {
        if (mSound.isValid())
            mSound->restart();
        mPlaying = true;
    } else if (type == eventDeactivate) {
        if (mSound.isValid())
            mSound->cancel();
        mPlaying = false;
    } else if (type == eventSoundFade && mSound.isValid()) {
        if (const auto* fade = dynamic_cast<const SoundFadeEvent*>(event.get())) {
            if (fade->fadesOut)
                mSound->fadeOut(fade->fadeTime);
            else
                mSound->fadeIn(fade->fadeTime);
        }
    }
    // The event is moved away here, so this has to stay last: the fade branch above still reads
    // it.
    return Object::handleEvent(std::move(event), type);
}

// Reads the whole record into locals before loading the sound, so a sound that fails to load has
// still had its record read to the end. A version 40 record, for example, holds the relative flag,
// then volume, pitch and radius, and neither of the last two flags; those keep false.
bool SoundObject::init(FileReadStream& in) {
    const int version = in.getVersion();
    const bool head = Object::init(in);
    if (!head)
        return false;
    std::string file;
    float position[3] = {0.0f, 0.0f, 0.0f};
    bool playOnAdd = false, loop = false, relative = false, followWind = false, music = false;
    float volume = 1.0f, pitch = 1.0f, radiusValue = 0.0f, loudness = 0.0f;
    if (!readStringInto(in, file) || !readValue(in, position[0]) || !readValue(in, position[1]) ||
        !readValue(in, position[2]) || !readFlag(in, playOnAdd) || !readFlag(in, loop))
        return shortSound(in);
    if (version >= 35 && !readFlag(in, relative))
        return shortSound(in);
    // The two layouts differ in length, three floats against two, so a wrong choice here would
    // shift every later read.
    if (version < 46) {
        if (!readValue(in, volume) || !readValue(in, pitch) || !readValue(in, radiusValue))
            return shortSound(in);
    } else if (!readValue(in, pitch) || !readValue(in, loudness)) {
        return shortSound(in);
    }
    if (version >= 71 && (!readFlag(in, followWind) || !readFlag(in, music)))
        return shortSound(in);
    // From here on mSound is not null, which the unchecked calls below rely on.
    if (!setSound(file))
        return false;
    mSound->music = music;
    mSound->setLoop(loop);
    mSound->setRelative(relative);
    mSound->setPitch(pitch);
    // Only the values this version's record held are applied; the others are still the defaults of
    // the locals.
    if (version >= 46) {
        mSound->setLoudness(loudness);
    } else {
        mSound->setVolume(volume);
        mSound->setRadius(radiusValue);
    }
    mFollowWind = followWind;
    mPlayOnAdd = playOnAdd;
    // Comes after setRelative because setPosition asks the effect whether it is relative before
    // moving it.
    setPosition(Vector4(position[0], position[1], position[2], 0.0f));
    return head;
}

bool SoundObject::writeLevel(FileWriteStream& out) {
    // Without a sound there is no record to write: the level writer leaves
    // the whole record out rather than store a head the reader cannot end.
    if (mSound.isNull()) {
        errorLog.write(getName(), ": a sound object without a sound is not written\n");
        return false;
    }
    const int version = out.getVersion();
    const bool head = Object::writeLevel(out);
    writeString(out, mSound->getName());
    writeValue(out, centre.x);
    writeValue(out, centre.y);
    writeValue(out, centre.z);
    writeValue(out, std::uint8_t(mPlayOnAdd ? 1 : 0));
    writeValue(out, std::uint8_t(mSound->isLooping() ? 1 : 0));
    if (version >= 35)
        writeValue(out, std::uint8_t(mSound->isRelative() ? 1 : 0));
    if (version < 46) {
        writeValue(out, mSound->getVolume());
        writeValue(out, mSound->getPitch());
        writeValue(out, mSound->getRadius());
    } else {
        writeValue(out, mSound->getPitch());
        writeValue(out, mSound->getLoudness());
    }
    if (version >= 71) {
        writeValue(out, std::uint8_t(mFollowWind ? 1 : 0));
        writeValue(out, std::uint8_t(mSound->music ? 1 : 0));
    }
    return head;
}

// The effect's state follows the object's with no marker for its presence. readState therefore
// needs the object to have a sound exactly when it had one at writing, or the reads after it go
// out of step.
bool SoundObject::writeState(FileWriteStream& out) {
    const bool ok = Object::writeState(out);
    if (mSound.isValid())
        mSound->write(out);
    return ok;
}

bool SoundObject::readState(FileReadStream& in) {
    const bool ok = Object::readState(in);
    if (!ok)
        return false;
    return mSound.isNull() || mSound->read(in);
}

} // namespace zv
