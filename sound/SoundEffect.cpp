/*
 * Moves each sound between three global lists of raw, non-owning pointers and turns its fields
 * into OpenAL source settings. queuePlay fills the pending list, and updateAll empties it through
 * play. restart starts an effect if it is in range and puts it on the update list, where update
 * handles fades and range changes. start borrows a source and joins the playing list, where
 * updateSource uploads gain and pitch and notices the end. mSource is non-null only while a source
 * is held, so setters store their value first and touch the device only then.
 */
#include "sound/SoundEffect.h"

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "platform/Audio.h"
#include "sound/SoundDevice.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace zv {

namespace {

// The gain model's tunables (console variables, bound on first use).
bool hdrGain = true;
float dynamicRangeMin = 0.0f;
float dynamicRangeMax = 225.0f;
float audibleGain = 0.08f;
float falloffExp = 0.9f;
float relativeGain = 0.15f;
float echoMinVolume = 1000.0f;

// Loudness of every flat (interface) sound.
constexpr float flatLoudness = 600.0f;

// The world's time scale as last read by the per-frame pass.
float timeScale = 1.0f;

// The lists outlive every sound: a sound held by some other global may be
// released while the program exits, after these would have been destroyed.
std::vector<SoundEffect*>& updateList = *new std::vector<SoundEffect*>;
std::vector<SoundEffect*>& playingList = *new std::vector<SoundEffect*>;
std::vector<SoundEffect*>& pendingList = *new std::vector<SoundEffect*>;
// The names of the last effects started, oldest first.
constexpr std::size_t startedNamesKept = 64;
std::vector<std::string>& startedNames = *new std::vector<std::string>;

// The function-local static binds everything once, on the first call, and holds the handles from
// then on. applyGain calls this before its test for a source, so a volume change on a silent
// effect binds the variables too.
void bindGainVariables() {
    static const struct Bindings {
        Ref<ConsoleVariable<bool>> hdr = bindConsoleVariable("sound.hdr", &hdrGain);
        Ref<ConsoleVariable<float>> min = bindConsoleVariable("sound.dynamicRangeMin", &dynamicRangeMin);
        Ref<ConsoleVariable<float>> max = bindConsoleVariable("sound.dynamicRangeMax", &dynamicRangeMax);
        Ref<ConsoleVariable<float>> audible = bindConsoleVariable("sound.audibleGain", &audibleGain);
        Ref<ConsoleVariable<float>> falloff = bindConsoleVariable("sound.falloffExp", &falloffExp);
        Ref<ConsoleVariable<float>> relative = bindConsoleVariable("sound.relativeGain", &relativeGain);
    } bindings;
}

void bindEchoVariable() {
    static const auto echo = bindConsoleVariable("echo.minVolume", &echoMinVolume);
}

// The world owns "time.scale" (a double); without it time runs at 1.
//
// The name is looked up every pass (a new binding replaces the map's
// entry), but the variable's type is worked out only when the entry changes.
// The variable last seen is held, so its address cannot come back as
// another variable's.
struct TimeScaleSource {
    Ref<ConsoleVariableBase> variable;
    bool looked = false;
    const double* asDouble = nullptr;
    const float* asFloat = nullptr;

    // Both casts give null for a null entry and for a variable of another type. Both pointers then
    // stay null, and readTimeScale falls back to 1.
    void follow(const Ref<ConsoleVariableBase>* entry) {
        ConsoleVariableBase* current = entry ? entry->get() : nullptr;
        if (looked && current == variable.get())
            return;
        looked = true;
        variable = entry ? *entry : Ref<ConsoleVariableBase>();
        asDouble = nullptr;
        asFloat = nullptr;
        if (auto* d = dynamic_cast<ConsoleVariable<double>*>(current))
            asDouble = d->target;
        else if (auto* f = dynamic_cast<ConsoleVariable<float>*>(current))
            asFloat = f->target;
    }
};

float readTimeScale() {
    // Never destroyed: the handle may outlive the map at exit.
    static TimeScaleSource& source = *new TimeScaleSource;
    // A view keeps its length, so the map's compares need no string scans.
    static constexpr std::string_view name = "time.scale";
    const auto it = consoleVariables.find(name);
    source.follow(it != consoleVariables.end() ? &it->second : nullptr);
    // The value is read through the pointer on every call, so a changed time scale shows on the
    // next pass without working out the type again.
    if (source.asDouble)
        return static_cast<float>(*source.asDouble);
    if (source.asFloat)
        return *source.asFloat;
    return 1.0f;
}

// Loudness at which a sound is just audible: the level audibleGain.
float audibleThreshold() {
    // With the defaults this is 0 + 225 * 0.08 = 18. The constructor, setLoudness and setRadius
    // use it to convert between loudness and radius, so a radius already stored keeps the tunables
    // of the moment it was computed.
    return dynamicRangeMin + (dynamicRangeMax - dynamicRangeMin) * audibleGain;
}

// Removal moves the last element into the hole.
void removeFrom(std::vector<SoundEffect*>& list, SoundEffect* effect) {
    // The swap with the last element changes the list's order, so nothing may read age or start
    // order from a position in it.
    auto it = std::find(list.begin(), list.end(), effect);
    if (it == list.end())
        return;
    *it = list.back();
    list.pop_back();
}

} // namespace

// At distance 0 the power is 0, so a positive loudness gives infinity and a loudness of 0 gives
// not-a-number. computeGain copes with both.
float attenuateLoudness(float loudness, float distance) {
    return loudness / std::pow(distance, falloffExp);
}

// The result is not clamped: with the defaults a loudness of 600 gives 600 / 225 = 2.67. Callers
// limit it where they need to.
float loudnessToLevel(float loudness) {
    return (loudness - dynamicRangeMin) / (dynamicRangeMax - dynamicRangeMin);
}

std::size_t soundUpdateListSize() {
    return updateList.size();
}
std::size_t soundPlayingListSize() {
    return playingList.size();
}
std::size_t soundPendingListSize() {
    return pendingList.size();
}
const std::vector<std::string>& recentlyStartedSounds() {
    return startedNames;
}

SoundEffect::SoundEffect() {
    // Solves loudness / r^falloffExp = threshold for r. With the defaults, (500 / 18)^(1 / 0.9) is
    // about 40 feet.
    mRadius = std::pow(mLoudness / audibleThreshold(), 1.0f / falloffExp);
}

SoundEffect::~SoundEffect() {
    // By now a derived kind's part is gone, so the releaseSource called inside stop is the base
    // one as well. A kind that overrides either must clean up its own state in its own destructor.
    SoundEffect::stop();
    leaveUpdateList();
    leavePendingList();
}

std::int32_t SoundEffect::getSampleOffset() {
    if (mSource)
        return audioDriver().sampleOffset(*mSource);
    return mPendingSampleOffset;
}

void SoundEffect::setSampleOffset(std::int32_t offset) {
    if (mSource)
        audioDriver().setSampleOffset(*mSource, offset);
    else
        mPendingSampleOffset = offset;
}

void SoundEffect::setTimeOffset(float seconds) {
    // Any rate the device plays: the offset stays within what it takes.
    const double samples = std::ceil(static_cast<double>(seconds) * getSampleRate());
    setSampleOffset(std::isfinite(samples) ? static_cast<std::int32_t>(std::clamp(samples, -2147483648.0, 2147483647.0))
                                           : 0);
}

void SoundEffect::write(FileWriteStream& out) {
    writeValue(out, mFadeLevel);
    writeValue(out, mFadeRate);
}

bool SoundEffect::read(FileReadStream& in) {
    // Must read in the order write uses. If the second read fails, the level just read stays in
    // place.
    return readValue(in, mFadeLevel) && readValue(in, mFadeRate);
}

void SoundEffect::obtainSource() {
    mSource = takeSource(mStream);
    if (mSource)
        return;
    // The first effect of the lowest priority strictly below ours; equal
    // priorities are never taken.
    SoundEffect* candidate = nullptr;
    // Starts at our own priority and drops with each find. For priority 50 against 40, 30, 30 the
    // first 30 is chosen, since the second is not below the bound.
    std::uint16_t bound = mPriority;
    for (SoundEffect* other : playingList) {
        if (other->mPriority < bound) {
            candidate = other;
            bound = other->mPriority;
        }
    }
    if (!candidate)
        return;
    // The stopped effect leaves the playing list but stays on the update list if it was there. The
    // second takeSource can still return null, which start checks for.
    candidate->stop();
    // A candidate of the other kind freed a source in the other pool.
    mSource = takeSource(mStream);
}

void SoundEffect::releaseSource() {
    if (!mSource)
        return;
    // Stops the sound before the source goes back, so the next holder does not receive one still
    // playing. returnSource then clears mSource.
    audioDriver().stopSource(*mSource);
    returnSource(mSource, mStream);
}

// Sources are reused, so each property is written even at its default value. Otherwise the
// previous holder's setting would carry over.
void SoundEffect::applySourceState() {
    if (!mSource)
        return;
    AudioDriver& audio = audioDriver();
    const std::uint32_t source = *mSource;
    audio.setSourcePosition(source, mPosition.x, mPosition.y, mPosition.z);
    audio.setSourceVelocity(source, mVelocity.x, mVelocity.y, mVelocity.z);
    // The time scale follows on the next per-frame pass.
    audio.setSourcePitch(source, mPitch);
    // Streams never loop at the source: OpenAL does not mark the buffers queued on a looping
    // source as processed, so a queue could not be refilled.
    audio.setSourceLooping(source, mLoop && !mStream);
    audio.setSourceRelative(source, mRelative);
    applyGain(getListenerPosition());
    if (isEfxAvailable()) {
        bindEchoVariable();
        // With the default limit of 1000, an effect at the default loudness of 500 gets no reverb.
        // The else branch detaches the slot explicitly, because the source may still be routed
        // from an earlier use.
        if (mEcho && mLoudness >= echoMinVolume)
            audio.setSourceSend(source, getEffectSlot(0), 0);
        else
            audio.setSourceSend(source, 0, 0);
    }
}

void SoundEffect::copyFrom(const SoundEffect& other) {
    setPosition(other.mPosition);
    setPitch(other.mPitch);
    setLoop(other.mLoop);
    mVelocity = other.mVelocity;
    mFlat = other.mFlat;
    setRelative(other.mRelative);
    setVolume(other.mVolume);
    // Also recomputes mRadius, which is why the radius is not copied by itself.
    setLoudness(other.mLoudness);
    mStream = other.mStream;
    mEcho = other.mEcho;
    mPriority = other.mPriority;
    mFadeLevel = other.mFadeLevel;
    mFadeRate = other.mFadeRate;
    mMinGain = other.mMinGain;
    mSource = nullptr;
    mPendingSampleOffset = 0;
    mInUpdateList = false;
    mWasInRange = other.mWasInRange;
    if (other.mInUpdateList)
        joinUpdateList();
    if (other.mInPlayingList)
        joinPlayingList();
}

// Compares the range now with that of the previous step and acts only on a change. A looping
// effect restarted out of range begins with mWasInRange true, so its first step stops it and
// records false; the step after the listener comes near calls play.
void SoundEffect::update(float dt) {
    const bool was = mWasInRange;
    const bool now = isInRange();
    mWasInRange = now;
    mFadeLevel += mFadeRate * dt;
    if (mFadeLevel > 1.0f)
        mFadeLevel = 1.0f;
    // The test is strictly below 0. After fadeOut(2) with steps of 0.5 s the level falls by 0.25
    // each time, reaches 0 on the fourth step and stops the effect on the fifth. A level of 0 with
    // rate 0 stays silent and keeps running.
    if (mFadeLevel < 0.0f) {
        rewind();
        stop();
        leaveUpdateList();
        leavePendingList();
        return;
    }
    if (now && !was) {
        play();
    } else if (was && !now) {
        // A looping effect waits on the update list for its return.
        if (mLoop)
            stop();
        else
            cancel();
    }
}

void SoundEffect::updateSource(const ListenerPosition& listener) {
    applyGain(listener);
    applyPitch();
    // A queued effect may have no source yet, and a stream with buffers queued is not judged by
    // its source state, so neither is treated as finished.
    if (mInPendingList || mStreamActive)
        return;
    if (mSource) {
        const SourceState state = audioDriver().sourceState(*mSource);
        // Paused counts as alive; otherwise pausing an effect would end it and give its source
        // away on the next pass.
        if (state == SourceState::Playing || state == SourceState::Paused)
            return;
    }
    rewind();
    stop();
    leaveUpdateList();
    leavePendingList();
}

// Keeps the update and pending lists as they are, so a looping effect can come back into range;
// cancel leaves those as well. The fade level returns to 1 for the next start.
void SoundEffect::stop() {
    releaseSource();
    leavePlayingList();
    mFadeLevel = 1.0f;
}

// Empty here; derived kinds can override it. update and updateSource call it before stop, while a
// held source is still available.
void SoundEffect::rewind() {}

void SoundEffect::setPosition(const Vector4& position) {
    mPosition = position;
    if (mSource)
        audioDriver().setSourcePosition(*mSource, position.x, position.y, position.z);
}

void SoundEffect::setVelocity(const Vector4& velocity) {
    mVelocity = velocity;
    if (mSource)
        audioDriver().setSourceVelocity(*mSource, velocity.x, velocity.y, velocity.z);
}

void SoundEffect::setPitch(float pitch) {
    mPitch = pitch;
    applyPitch();
}

void SoundEffect::applyPitch() {
    if (!mSource)
        return;
    audioDriver().setSourcePitch(*mSource, music ? mPitch : mPitch * timeScale);
}

void SoundEffect::setLoop(bool loop) {
    mLoop = loop;
    if (mSource)
        audioDriver().setSourceLooping(*mSource, loop && !mStream);
}

void SoundEffect::setRelative(bool relative) {
    mRelative = relative;
    if (mSource) {
        audioDriver().setSourceRelative(*mSource, relative);
        applyGain(getListenerPosition());
    }
}

// Setting flat also makes the effect relative. Clearing it leaves mRelative alone, so a caller who
// wants the sound placed in the world must also call setRelative(false).
void SoundEffect::setFlat(bool flat) {
    mFlat = flat;
    if (flat)
        setRelative(true);
    else
        applyGain(getListenerPosition());
}

void SoundEffect::setVolume(float volume) {
    mVolume = volume;
    applyGain(getListenerPosition());
}

void SoundEffect::setLoudness(float loudness) {
    mLoudness = loudness;
    mRadius = std::pow(loudness / audibleThreshold(), 1.0f / falloffExp);
    applyGain(getListenerPosition());
}

void SoundEffect::setRadius(float radius) {
    if (radius < 0.0f) {
        mRelative = true;
        if (mSource) {
            audioDriver().setSourceRelative(*mSource, true);
            applyGain(getListenerPosition());
        }
        return;
    }
    // The inverse of setLoudness: with the defaults a radius of 40 gives 40^0.9 * 18, about 498.
    // The comparison also turns a not-a-number radius into 0.
    mRadius = radius > 0.0f ? radius : 0.0f;
    mLoudness = std::pow(mRadius, falloffExp) * audibleThreshold();
    applyGain(getListenerPosition());
}

bool SoundEffect::isPlaying() {
    if (mInPendingList || mStreamActive)
        return true;
    return mSource && audioDriver().sourceState(*mSource) == SourceState::Playing;
}

// A paused source is neither playing nor stopped, so this is not the opposite of isPlaying.
bool SoundEffect::isStopped() {
    if (!mSource)
        return true;
    return audioDriver().sourceState(*mSource) == SourceState::Stopped;
}

bool SoundEffect::isInRange() const {
    // Effects with a gain floor, relative ones and those of radius 0 do not depend on distance, so
    // they count as in range everywhere.
    if (mMinGain > 0.0f || mRelative || mRadius <= 0.0f)
        return true;
    const ListenerPosition p = getListenerPosition();
    const float dx = p[0] - mPosition.x, dy = p[1] - mPosition.y, dz = p[2] - mPosition.z;
    return mRadius * mRadius > dx * dx + dy * dy + dz * dz;
}

void SoundEffect::pause() {
    if (mSource)
        audioDriver().pauseSource(*mSource);
}

// A paused effect passes both tests and goes on to start, which plays the source it still holds
// and so resumes it.
void SoundEffect::play() {
    if (mInPendingList || mStreamActive)
        return;
    if (mSource && audioDriver().sourceState(*mSource) == SourceState::Playing)
        return;
    restart();
}

void SoundEffect::restart() {
    const bool in = isInRange();
    if (in)
        start();
    // A one-shot out of range is dropped here for good; it will not sound if the listener
    // approaches later.
    if (mLoop || in)
        joinUpdateList();
}

void SoundEffect::start() {
    if (!mSource) {
        obtainSource();
        if (!mSource) {
            warningLog.write("SoundEffect: failed to obtain sound source!", "\n");
            if (mStream)
                warningLog.write(getName(), "\n");
            return;
        }
        applySourceState();
    }
    if (mPendingSampleOffset > 0) {
        const std::int32_t offset = mPendingSampleOffset;
        // Cleared before the seek so the offset is used for one start only. The seek needs the
        // source obtained above, since without one setSampleOffset would just store the value
        // again.
        mPendingSampleOffset = 0;
        setSampleOffset(offset);
    }
    audioDriver().playSource(*mSource);
    joinPlayingList();
    if (startedNames.size() >= startedNamesKept)
        startedNames.erase(startedNames.begin());
    startedNames.push_back(getName());
}

void SoundEffect::queuePlay() {
    if (mInPendingList)
        return;
    mInPendingList = true;
    pendingList.push_back(this);
}

// The rate stays positive after the level reaches 1, and update clamps it there on each step.
// Times up to a millisecond skip the ramp, which also avoids dividing by zero.
void SoundEffect::fadeIn(float seconds) {
    if (seconds > 0.001f) {
        mFadeLevel = 0.0f;
        mFadeRate = 1.0f / seconds;
    } else {
        mFadeLevel = 1.0f;
        mFadeRate = 0.0f;
    }
    play();
}

void SoundEffect::fadeOut(float seconds) {
    if (seconds > 0.001f) {
        mFadeLevel = 1.0f;
        mFadeRate = -1.0f / seconds;
    } else {
        mFadeLevel = 0.0f;
        mFadeRate = 0.0f;
    }
}

void SoundEffect::cancel() {
    stop();
    leaveUpdateList();
    leavePendingList();
}

// Each flag mirrors membership of its list, so an effect is listed at most once. Change the flag
// and the list together.
void SoundEffect::joinUpdateList() {
    if (mInUpdateList)
        return;
    mInUpdateList = true;
    updateList.push_back(this);
}

void SoundEffect::joinPlayingList() {
    if (mInPlayingList)
        return;
    mInPlayingList = true;
    playingList.push_back(this);
}

void SoundEffect::leaveUpdateList() {
    if (!mInUpdateList)
        return;
    removeFrom(updateList, this);
    mInUpdateList = false;
}

void SoundEffect::leavePlayingList() {
    if (!mInPlayingList)
        return;
    removeFrom(playingList, this);
    mInPlayingList = false;
}

void SoundEffect::leavePendingList() {
    if (!mInPendingList)
        return;
    removeFrom(pendingList, this);
    mInPendingList = false;
}

float SoundEffect::computeGain(const ListenerPosition& listener) const {
    const float c = music ? getMusicVolume() : getSoundVolume();
    float fade = getSoundFadeLevel();
    if (fade < 0.0f)
        fade = 0.0f;
    const float f = mFadeLevel;
    const float v = mVolume;
    // Flat sounds leave out the global fade factor, so interface sounds stay audible while the
    // world fades. With the defaults and full volumes the gain is 600 / 225 * 0.5 = 1.33.
    if (mFlat) {
        if (hdrGain)
            return loudnessToLevel(flatLoudness) * f * c * 0.5f * v;
        return f * c * v;
    }
    if (mRelative || mRadius <= 0.0f) {
        // Distance plays no part, so relativeGain scales the loudness instead: 500 * 0.15 / 225 *
        // 0.5 is about 0.17.
        if (hdrGain)
            return loudnessToLevel(mLoudness * relativeGain) * fade * c * f * 0.5f * v;
        return fade * c * f * v;
    }
    const float dx = listener[0] - mPosition.x, dy = listener[1] - mPosition.y,
                dz = listener[2] - mPosition.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (hdrGain) {
        const float level = loudnessToLevel(attenuateLoudness(mLoudness, d)) * v;
        // Not a number (silent effect at distance 0) counts as 0 too.
        const float audible = level > 0.0f ? level : 0.0f;
        // Stretches the audible part of the window to 0..1, so a sound fades in from 0 at its
        // radius instead of jumping. Loudness 500 at 10 feet has level 0.28 and gains (0.28 -
        // 0.08) / 0.92, about 0.22. mMinGain lifts only this part; the category volume and the
        // fades still scale it.
        const float g = clamp((audible - audibleGain) / (1.0f - audibleGain), mMinGain, 1.0f);
        return g * fade * c * f;
    }
    // Linear falloff without the window: radius 40 at distance 10 gives 0.75, halved on the next
    // line to 0.375.
    const float g = mRadius > d ? (mRadius - d) * v / mRadius : 0.0f;
    return fade * c * f * 0.5f * g;
}

void SoundEffect::applyGain(const ListenerPosition& listener) {
    bindGainVariables();
    if (!mSource)
        return;
    audioDriver().setSourceGain(*mSource, computeGain(listener));
}

// Only the gain uses the origin; update still tests the range against the real listener position.
void SoundEffect::updateAtOrigin(float dt) {
    update(dt);
    updateSource({0.0f, 0.0f, 0.0f, 1.0f});
}

void SoundEffect::updateAll(float dt) {
    // Read first, because applyPitch uses it for the effects updated below.
    timeScale = readTimeScale();
    const ListenerPosition listener = getListenerPosition();

    std::vector<SoundEffect*> pending;
    // Taking the whole list lets an effect queued during the loop wait for the next pass. Each
    // flag must be cleared before play, which returns at once for a pending effect.
    pending.swap(pendingList);
    for (SoundEffect* effect : pending) {
        effect->mInPendingList = false;
        effect->play();
    }

    // Copies: effects leave and join the lists while the pass runs.
    static std::vector<SoundEffect*> walk;
    walk = updateList;
    for (SoundEffect* effect : walk)
        effect->update(dt);
    // Copied after the update walk, so an effect started there gets its gain and its time-scaled
    // pitch in this same pass.
    walk = playingList;
    for (SoundEffect* effect : walk)
        effect->updateSource(listener);
}

} // namespace zv
