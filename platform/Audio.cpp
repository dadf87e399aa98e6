#include "platform/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

namespace zv {

namespace {

class OpenAlDriver final : public AudioDriver {
public:
    std::string defaultDeviceName() override {
        const ALCchar* name = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
        return name ? std::string(name) : std::string();
    }

    bool openDevice(const char* name) override {
        if (mDevice)
            return true;
        mDevice = alcOpenDevice(name);
        return mDevice != nullptr;
    }

    void closeDevice() override {
        if (!mDevice)
            return;
        alcCloseDevice(mDevice);
        mDevice = nullptr;
        mEfx = Efx();
    }

    bool createContext() override {
        if (!mDevice)
            return false;
        if (!mContext) {
            mContext = alcCreateContext(mDevice, nullptr);
            if (!mContext)
                return false;
        }
        if (alcMakeContextCurrent(mContext) == ALC_TRUE)
            return true;
        destroyContext();
        return false;
    }

    void destroyContext() override {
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
    bool takeError() override { return alGetError() != AL_NO_ERROR; }

    std::uint32_t createSource() override {
        // alGenSources leaves the name untouched when it fails.
        ALuint source = 0;
        alGenSources(1, &source);
        return source;
    }
    void deleteSources(const std::uint32_t* names, int count) override {
        static_assert(sizeof(ALuint) == sizeof(std::uint32_t));
        if (count > 0)
            alDeleteSources(count, names);
    }
    SourceState sourceState(std::uint32_t source) override {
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
    void setListenerMetersPerUnit(float metres) override { alListenerf(AL_METERS_PER_UNIT, metres); }
    void setSpeedOfSound(float unitsPerSecond) override { alSpeedOfSound(unitsPerSecond); }
    void disableDistanceModel() override { alDistanceModel(AL_NONE); }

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
        if (!mEfx.genAuxiliaryEffectSlots)
            return 0;
        ALuint slot = 0;
        mEfx.genAuxiliaryEffectSlots(1, &slot);
        return slot;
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
    Efx mEfx;
};

} // namespace

AudioDriver& openAlDriver() {
    // Never destroyed: the sound module may shut down during static
    // destruction.
    static auto* driver = new OpenAlDriver();
    return *driver;
}

} // namespace zv
