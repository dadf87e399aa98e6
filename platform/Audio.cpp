/*
 * Implements the AudioDriver interface on OpenAL, mostly as thin calls that act on the current
 * context. The order matters: useLoopback if wanted, openDevice, createContext, then loadEfx
 * before any effect call; at shutdown the context goes before the device. EFX functions are looked
 * up at run time, and effect calls do nothing or return 0 while their function is absent. The
 * driver is one shared object that holds one device and one context.
 */
#include "platform/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

namespace zv {

namespace {

class OpenAlDriver final : public AudioDriver {
public:
    std::string defaultDeviceName() override {
        // The string belongs to OpenAL, so a copy is returned; no default device gives an empty
        // string.
        const ALCchar* name = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
        return name ? std::string(name) : std::string();
    }

    bool openDevice(const char* name) override {
        // An open device is kept whatever name is asked for. To switch devices or loopback mode,
        // close it first.
        if (mDevice)
            return true;
        if (mLoopbackRate > 0) {
            // The loopback function is fetched with a null device because none is open yet. In
            // this mode the name is ignored.
            auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            mDevice = openLoopback ? openLoopback(nullptr) : nullptr;
        } else {
            mDevice = alcOpenDevice(name);
        }
        return mDevice != nullptr;
    }

    void closeDevice() override {
        if (!mDevice)
            return;
        // Call destroyContext before this: OpenAL refuses to close a device that still has
        // contexts.
        alcCloseDevice(mDevice);
        mDevice = nullptr;
        mEfx = Efx();
    }

    bool createContext() override {
        if (!mDevice)
            return false;
        // An existing context is reused and only made current again.
        if (!mContext) {
            // Attribute pairs ended by 0. They fix the output as 16-bit stereo at the loopback
            // rate, which is the layout renderSamples delivers. An ordinary device gets null and
            // picks its own defaults.
            const ALCint loopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                                 ALC_STEREO_SOFT,
                                                 ALC_FORMAT_TYPE_SOFT,
                                                 ALC_SHORT_SOFT,
                                                 ALC_FREQUENCY,
                                                 mLoopbackRate,
                                                 0};
            mContext = alcCreateContext(mDevice, mLoopbackRate > 0 ? loopbackAttributes : nullptr);
            if (!mContext)
                return false;
        }
        if (alcMakeContextCurrent(mContext) == ALC_TRUE)
            return true;
        // A context that cannot be made current is destroyed, so the next call starts with a new
        // one.
        destroyContext();
        return false;
    }

    void destroyContext() override {
        // OpenAL does not destroy a context while it is current, so it is detached first.
        alcMakeContextCurrent(nullptr);
        if (mContext)
            alcDestroyContext(mContext);
        mContext = nullptr;
    }

    bool hasExtension(const char* name) override { return alIsExtensionPresent(name) == AL_TRUE; }
    bool hasDeviceExtension(const char* name) override {
        return mDevice && alcIsExtensionPresent(mDevice, name) == ALC_TRUE;
    }
    void clearError() override { alGetError(); }
    // Reading the error also resets it. To test one operation, call clearError before it and
    // takeError after it; otherwise an older error would be blamed on it.
    bool takeError() override { return alGetError() != AL_NO_ERROR; }

    std::uint32_t createSource() override {
        // alGenSources leaves the name untouched when it fails.
        ALuint source = 0;
        alGenSources(1, &source);
        return source;
    }
    void deleteSources(const std::uint32_t* names, int count) override {
        // The names are handed over as an ALuint array without conversion, which needs both types
        // to have the same width.
        static_assert(sizeof(ALuint) == sizeof(std::uint32_t));
        if (count > 0)
            alDeleteSources(count, names);
    }
    SourceState sourceState(std::uint32_t source) override {
        // Preset so that a failed query, which leaves the variable alone, reads as Initial. The
        // other queries here preset 0 for the same reason.
        ALint state = AL_INITIAL;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        switch (state) {
        case AL_PLAYING:
            return SourceState::Playing;
        case AL_PAUSED:
            return SourceState::Paused;
        case AL_STOPPED:
            return SourceState::Stopped;
        default:
            return SourceState::Initial;
        }
    }
    void playSource(std::uint32_t source) override { alSourcePlay(source); }
    void pauseSource(std::uint32_t source) override { alSourcePause(source); }
    void sourcePosition(std::uint32_t source, float out[3]) override {
        out[0] = out[1] = out[2] = 0.0f;
        alGetSource3f(source, AL_POSITION, &out[0], &out[1], &out[2]);
    }

    void setListenerGain(float gain) override { alListenerf(AL_GAIN, gain); }
    float listenerGain() override {
        ALfloat gain = 0.0f;
        alGetListenerf(AL_GAIN, &gain);
        return gain;
    }
    void setListenerOrientation(const float atUp[6]) override { alListenerfv(AL_ORIENTATION, atUp); }
    void setListenerPosition(float x, float y, float z) override { alListener3f(AL_POSITION, x, y, z); }
    // This property comes from the EFX extension; without it the call only raises an AL error.
    void setListenerMetersPerUnit(float metres) override { alListenerf(AL_METERS_PER_UNIT, metres); }
    // Measured in the units of positions and velocities: if one unit is half a metre, 343 metres
    // per second is 686.
    void setSpeedOfSound(float unitsPerSecond) override { alSpeedOfSound(unitsPerSecond); }
    // Distance no longer lowers the volume, so any falloff has to come through setSourceGain.
    // Positions still decide the panning.
    void disableDistanceModel() override { alDistanceModel(AL_NONE); }

    // Needs a current context. A function that is not found stays null, which the effect methods
    // test before calling.
    void loadEfx() override {
        mEfx.genEffects = reinterpret_cast<LPALGENEFFECTS>(alGetProcAddress("alGenEffects"));
        mEfx.deleteEffects = reinterpret_cast<LPALDELETEEFFECTS>(alGetProcAddress("alDeleteEffects"));
        mEfx.isEffect = reinterpret_cast<LPALISEFFECT>(alGetProcAddress("alIsEffect"));
        mEfx.effecti = reinterpret_cast<LPALEFFECTI>(alGetProcAddress("alEffecti"));
        mEfx.effectf = reinterpret_cast<LPALEFFECTF>(alGetProcAddress("alEffectf"));
        mEfx.genAuxiliaryEffectSlots =
            reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(alGetProcAddress("alGenAuxiliaryEffectSlots"));
        mEfx.auxiliaryEffectSloti =
            reinterpret_cast<LPALAUXILIARYEFFECTSLOTI>(alGetProcAddress("alAuxiliaryEffectSloti"));
        mEfx.genFilters = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
        mEfx.filteri = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
        mEfx.filterf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
    }

    std::uint32_t createEffectSlot() override {
        // Returns 0 both when EFX is not loaded and when no further slot can be made.
        if (!mEfx.genAuxiliaryEffectSlots)
            return 0;
        ALuint slot = 0;
        mEfx.genAuxiliaryEffectSlots(1, &slot);
        return slot;
    }

    // Stopping marks all queued buffers as processed, so they can then be unqueued.
    void stopSource(std::uint32_t source) override { alSourceStop(source); }
    void setSourcePosition(std::uint32_t source, float x, float y, float z) override {
        alSource3f(source, AL_POSITION, x, y, z);
    }
    void setSourceVelocity(std::uint32_t source, float x, float y, float z) override {
        alSource3f(source, AL_VELOCITY, x, y, z);
    }
    void setSourceGain(std::uint32_t source, float gain) override { alSourcef(source, AL_GAIN, gain); }
    void setSourcePitch(std::uint32_t source, float pitch) override { alSourcef(source, AL_PITCH, pitch); }
    void setSourceLooping(std::uint32_t source, bool loop) override {
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    void setSourceRelative(std::uint32_t source, bool relative) override {
        alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    }
    int sampleOffset(std::uint32_t source) override {
        ALint offset = 0;
        // For a source with queued buffers the offset counts from the start of the whole queue,
        // including processed buffers not yet unqueued.
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        return offset;
    }
    void setSampleOffset(std::uint32_t source, int offset) override {
        alSourcei(source, AL_SAMPLE_OFFSET, offset);
    }
    void setSourceSend(std::uint32_t source, std::uint32_t slot, int send) override {
        // The number in send picks which of the source's auxiliary sends feeds the slot, with no
        // filter on the way. Slot 0 disconnects that send.
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), send, AL_FILTER_NULL);
    }
    void setSourceBuffer(std::uint32_t source, std::uint32_t buffer) override {
        // Buffer 0 detaches whatever the source holds, including its queue. OpenAL accepts the
        // change only while the source is initial or stopped.
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    }
    void queueBuffer(std::uint32_t source, std::uint32_t buffer) override {
        ALuint name = buffer;
        alSourceQueueBuffers(source, 1, &name);
    }
    std::uint32_t unqueueBuffer(std::uint32_t source) override {
        // Only processed buffers can be removed, oldest first. If there is none the call fails and
        // 0 is returned, so ask buffersProcessed beforehand.
        ALuint name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
        return name;
    }
    int buffersProcessed(std::uint32_t source) override {
        ALint n = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &n);
        return n;
    }
    int buffersQueued(std::uint32_t source) override {
        ALint n = 0;
        // Processed buffers count here as well until they are unqueued: with 4 queued and 1
        // processed, 3 are still playing or waiting.
        alGetSourcei(source, AL_BUFFERS_QUEUED, &n);
        return n;
    }

    std::uint32_t createBuffer() override {
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        return buffer;
    }
    void deleteBuffer(std::uint32_t buffer) override {
        ALuint name = buffer;
        // A buffer still attached to a source cannot be deleted, so detach or unqueue it first.
        if (name != 0)
            alDeleteBuffers(1, &name);
    }
    void bufferData(std::uint32_t buffer, SampleFormat format, const void* data, int bytes,
                    int rate) override {
        // Indexed by the value of SampleFormat, so its enumerators must keep this order; value 2
        // selects 8-bit stereo.
        static constexpr ALenum formats[] = {AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_STEREO8,
                                             AL_FORMAT_STEREO16};
        // OpenAL copies the samples, so the caller may free data afterwards.
        alBufferData(buffer, formats[static_cast<int>(format)], data, bytes, rate);
    }
    BufferInfo bufferInfo(std::uint32_t buffer) override {
        // Size is in bytes. Frames are size / (channels * bits / 8): 176400 bytes of 16-bit stereo
        // are 44100 frames, one second at a rate of 44100.
        BufferInfo info;
        alGetBufferi(buffer, AL_CHANNELS, &info.channels);
        alGetBufferi(buffer, AL_BITS, &info.bits);
        alGetBufferi(buffer, AL_SIZE, &info.size);
        alGetBufferi(buffer, AL_FREQUENCY, &info.rate);
        return info;
    }

    std::uint32_t createEffect() override {
        if (!mEfx.genEffects)
            return 0;
        ALuint effect = 0;
        mEfx.genEffects(1, &effect);
        return effect;
    }
    void deleteEffect(std::uint32_t effect) override {
        ALuint name = effect;
        if (mEfx.deleteEffects && name != 0)
            mEfx.deleteEffects(1, &name);
    }
    void setEffecti(std::uint32_t effect, int parameter, int value) override {
        if (mEfx.effecti)
            mEfx.effecti(effect, parameter, value);
    }
    void setEffectf(std::uint32_t effect, int parameter, float value) override {
        if (mEfx.effectf)
            mEfx.effectf(effect, parameter, value);
    }
    void attachEffect(std::uint32_t slot, std::uint32_t effect) override {
        // The slot takes a copy of the effect's settings, so later setEffecti or setEffectf calls
        // are heard only after attaching again. Effect 0 empties the slot.
        if (mEfx.auxiliaryEffectSloti)
            mEfx.auxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
    }

    bool useLoopback(int rate) override {
        // Call this before openDevice, since the rate is read when the device and context are
        // made. A refusal leaves the earlier setting in place, and a rate of 0 or less returns to
        // ordinary devices.
        if (rate > 0 && alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE)
            return false;
        mLoopbackRate = rate > 0 ? rate : 0;
        return true;
    }
    bool renderSamples(std::int16_t* out, int frames) override {
        if (mLoopbackRate <= 0 || !mDevice)
            return false;
        auto render =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(mDevice, "alcRenderSamplesSOFT"));
        if (!render)
            return false;
        // The count is in stereo frames, so out must hold twice as many values: 512 frames fill
        // 1024. A loopback device plays on only as frames are rendered, so these calls set its
        // pace.
        render(mDevice, out, frames);
        return true;
    }

private:
    // EFX entry points; they belong to the device they were fetched for.
    struct Efx {
        LPALGENEFFECTS genEffects = nullptr;
        LPALDELETEEFFECTS deleteEffects = nullptr;
        LPALISEFFECT isEffect = nullptr;
        LPALEFFECTI effecti = nullptr;
        LPALEFFECTF effectf = nullptr;
        LPALGENAUXILIARYEFFECTSLOTS genAuxiliaryEffectSlots = nullptr;
        LPALAUXILIARYEFFECTSLOTI auxiliaryEffectSloti = nullptr;
        LPALGENFILTERS genFilters = nullptr;
        LPALFILTERI filteri = nullptr;
        LPALFILTERF filterf = nullptr;
    };

    ALCdevice* mDevice = nullptr;
    ALCcontext* mContext = nullptr;
    // All null until loadEfx runs and again after closeDevice.
    Efx mEfx;
    // Above 0: devices open as loopback devices rendering at this rate.
    ALCint mLoopbackRate = 0;
};

} // namespace

// The first call builds the driver and later calls return the same one. Its device and context are
// let go only through closeDevice and destroyContext.
AudioDriver& openAlDriver() {
    // Never destroyed: the sound module may shut down during static
    // destruction.
    static auto* driver = new OpenAlDriver();
    return *driver;
}

} // namespace zv
