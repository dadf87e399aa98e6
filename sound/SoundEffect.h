#pragma once
// Sound effects and the gain model.
//
// A SoundEffect is one playable sound: a position and velocity in the world,
// a loudness from which its audible radius follows, a volume, a pitch, a fade,
// a priority and a few flags. It holds an OpenAL source only while it plays
// and is audible, borrowed from the pools of the sound device and given back
// when it stops; when the pools are empty it may take the source of a playing
// effect of lower priority.
//
// OpenAL's distance model is off: every playing effect computes its own gain
// each frame from the listener position. By default ("sound.hdr") loudness is
// mapped through a dynamic-range window: a sound of loudness L heard at
// distance d has level (L / d^falloffExp - min) / (max - min), and anything
// below "sound.audibleGain" is silent, which is what sets the radius.
//
// Effects are held through zv::Ref and made by name:
//
//     zv::Ref<zv::SoundEffect> shot = zv::loadSoundEffect("base/sound/gun.wav", false);
//     if (shot.isValid()) {
//         shot->setPosition(muzzle);
//         shot->play();
//     }
//
// "x.wav" is looked for as "x.ogg" first: Ogg files stream, WAV files play
// from a shared buffer. The world frame runs SoundEffect::updateAll through
// zv::updateSound; sounds kept out of the global lists (the menu's) call
// updateAtOrigin themselves.
//
// Main thread only; the three global lists are unlocked.

#include "core/Ref.h"
#include "core/Vector.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

class FileReadStream;
class FileWriteStream;
class VolumeTrack;

using ListenerPosition = std::array<float, 4>;

class SoundEffect {
public:
    SoundEffect();
    SoundEffect(const SoundEffect&) = delete;
    SoundEffect& operator=(const SoundEffect&) = delete;

    virtual Ref<SoundEffect> clone() const = 0;
    virtual const std::string& getName() const = 0;
    virtual Ref<VolumeTrack> getVolumeTrack() const = 0;
    // Leaves no source held and no list holding the effect.
    virtual ~SoundEffect();
    virtual float getDuration() const = 0;
    virtual std::uint32_t getSampleRate() const = 0;
    virtual std::uint32_t getSampleCount() const = 0;
    // The source's playing position, or the offset waiting for the next start.
    virtual std::int32_t getSampleOffset();
    virtual void setSampleOffset(std::int32_t offset);
    // Saved-game form: fadeLevel, fadeRate (f32 each); kinds append theirs.
    virtual void write(FileWriteStream& out);
    // False when the stream ended early (what was read is kept).
    virtual bool read(FileReadStream& in);
    // 1 whole-buffer, 2 streamed.
    virtual int getType() const = 0;
    virtual void obtainSource();
    virtual void releaseSource();
    // Uploads the whole state to a freshly obtained source.
    virtual void applySourceState();
    virtual void copyFrom(const SoundEffect& other);
    // The fade and range step.
    virtual void update(float dt);
    // Gain and pitch upload, and end detection.
    virtual void updateSource(const ListenerPosition& listener);
    virtual void stop();
    virtual void rewind();
    // Seeks to a time in seconds: whole buffers by sample frame.
    virtual void setTimeOffset(float seconds);

    void setPosition(const Vector4& position);
    const Vector4& getPosition() const { return mPosition; }
    void setVelocity(const Vector4& velocity);
    const Vector4& getVelocity() const { return mVelocity; }
    void setPitch(float pitch);
    float getPitch() const { return mPitch; }
    // Pitch as OpenAL gets it: music ignores the world's time scale.
    void applyPitch();
    void setLoop(bool loop);
    bool isLooping() const { return mLoop; }
    void setRelative(bool relative);
    bool isRelative() const { return mRelative; }
    // An interface sound: fixed loudness, listener-relative.
    void setFlat(bool flat);
    bool isFlat() const { return mFlat; }
    void setVolume(float volume);
    float getVolume() const { return mVolume; }
    void setLoudness(float loudness);
    float getLoudness() const { return mLoudness; }
    // A negative radius makes the effect relative and changes nothing else.
    void setRadius(float radius);
    float getRadius() const { return mRadius; }
    void setMinGain(float minGain) { mMinGain = minGain; }
    float getMinGain() const { return mMinGain; }
    void setPriority(std::uint16_t priority) { mPriority = priority; }
    std::uint16_t getPriority() const { return mPriority; }
    // Takes effect at the next start.
    void setEcho(bool echo) { mEcho = echo; }
    bool getEcho() const { return mEcho; }
    float getFadeLevel() const { return mFadeLevel; }
    float getFadeRate() const { return mFadeRate; }
    bool isStream() const { return mStream; }
    bool isStreamActive() const { return mStreamActive; }

    // Queued, streaming, or its source is playing.
    bool isPlaying();
    bool isStopped();
    bool isInRange() const;
    bool hasSource() const { return mSource != nullptr; }
    // The OpenAL source name while one is held, else 0.
    std::uint32_t sourceName() const { return mSource ? *mSource : 0; }

    void pause();
    // Starts unless already going; an effect out of range only waits (when
    // looping) on the update list.
    void play();
    // Starts even when already going: a playing effect begins again.
    void restart();
    // Obtains a source and plays now.
    void start();
    // Starts on the next per-frame pass (saved games).
    void queuePlay();
    void fadeIn(float seconds);
    // Neither starts nor stops: the per-frame step stops the effect when the
    // level falls below 0, and an immediate fade-out leaves it silent.
    void fadeOut(float seconds);
    void cancel();

    void leaveUpdateList();
    void leavePlayingList();
    void leavePendingList();
    bool inUpdateList() const { return mInUpdateList; }
    bool inPlayingList() const { return mInPlayingList; }
    bool inPendingList() const { return mInPendingList; }

    // The gain model for the listener at that position; nothing without a
    // source.
    void applyGain(const ListenerPosition& listener);
    // The gain applyGain would upload.
    float computeGain(const ListenerPosition& listener) const;
    // update then updateSource with the listener at the origin.
    void updateAtOrigin(float dt);

    // The per-frame pass: pending effects start, then every effect of the
    // update list steps and every effect of the playing list uploads.
    static void updateAll(float dt);

    // Music category (music volume; pitch ignores the time scale). Set
    // directly by its owners.
    bool music = false;

protected:
    void joinUpdateList();
    void joinPlayingList();

    std::uint32_t* mSource = nullptr;
    float mRadius = 0.0f;
    float mPitch = 1.0f;
    float mLoudness = 500.0f;
    float mVolume = 1.0f;
    float mMinGain = 0.0f;
    float mFadeRate = 0.0f;
    float mFadeLevel = 1.0f;
    std::int32_t mPendingSampleOffset = 0;
    std::uint16_t mPriority = 50;
    bool mWasInRange = true;
    // The streamed kind: sources come from the stream pool.
    bool mStream = false;
    // The streamed kind: buffers are queued on the source.
    bool mStreamActive = false;
    bool mLoop = false;
    bool mRelative = false;
    bool mFlat = false;
    bool mEcho = true;
    bool mInUpdateList = false;
    bool mInPlayingList = false;
    bool mInPendingList = false;
    Vector4 mPosition;
    Vector4 mVelocity;
};

// L / d^sound.falloffExp.
float attenuateLoudness(float loudness, float distance);
// Loudness to the 0..1 level of the dynamic-range window.
float loudnessToLevel(float loudness);

// How many effects each global list holds (debugging and tests).
std::size_t soundUpdateListSize();
std::size_t soundPlayingListSize();
std::size_t soundPendingListSize();
// The file names of the last 64 effects started, oldest first.
const std::vector<std::string>& recentlyStartedSounds();

// ---- Making effects by file name ---------------------------------------------

// Tries the name with the ending "ogg", then "wav"; with neither, one error
// line and an empty handle. volumeTrack loads or builds the lip-sync track.
Ref<SoundEffect> loadSoundEffect(const std::string& name, bool volumeTrack);
Ref<SoundEffect> createOggSoundEffect(const std::string& name, bool volumeTrack, bool quiet);
Ref<SoundEffect> createWavSoundEffect(const std::string& name, bool volumeTrack);
class SoundBuffer;
Ref<SoundEffect> makeWavSoundEffect(const Ref<SoundBuffer>& buffer);

} // namespace zv
