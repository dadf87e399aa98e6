#pragma once
// Audio driver: the OpenAL calls of the sound module, in the engine's terms.
//
// The sound module (sound/SoundDevice.h) owns the process-wide sound state
// and speaks to the hardware only through an AudioDriver. The real one,
// openAlDriver(), is OpenAL Soft with the EFX extension and holds the one
// device and the one context a process has. Tests hand the sound module a
// fake driver to reach the branches real hardware seldom shows: a device
// named "Generic ...", a device that will not open, fewer sources than asked.
//
// Sources and effect slots are OpenAL names (u32); 0 never names one. Calls
// that need a context do nothing (and read as zero) while none is current,
// as OpenAL itself behaves. Main thread only.

#include <cstdint>
#include <string>

namespace zv {

enum class SourceState : std::uint8_t { Initial, Playing, Paused, Stopped };

// PCM layouts a buffer can hold: 8-bit samples are unsigned, 16-bit signed,
// both little-endian and interleaved.
enum class SampleFormat : std::uint8_t { Mono8, Mono16, Stereo8, Stereo16 };

// What OpenAL reports of a buffer.
struct BufferInfo {
    int channels = 0;
    int bits = 0;
    int size = 0; // bytes
    int rate = 0;
};

class AudioDriver {
public:
    virtual ~AudioDriver() = default;

    // The system's default output device name; empty when it names none.
    virtual std::string defaultDeviceName() = 0;
    // Opens the named device, or the default device for a null name. False
    // when it cannot be opened. At most one device is open.
    virtual bool openDevice(const char* name) = 0;
    virtual void closeDevice() = 0;
    // A context on the open device, without attributes, made current.
    virtual bool createContext() = 0;
    // Makes no context current and destroys the context.
    virtual void destroyContext() = 0;

    // Extension questions: of the current context, and of the open device.
    virtual bool hasExtension(const char* name) = 0;
    virtual bool hasDeviceExtension(const char* name) = 0;
    // Clears, or reads and clears, the context's error state.
    virtual void clearError() = 0;
    virtual bool takeError() = 0;

    // One new source, or 0 when OpenAL gives no more.
    virtual std::uint32_t createSource() = 0;
    // Deletes the given sources in one call; every name must be a live source.
    virtual void deleteSources(const std::uint32_t* names, int count) = 0;
    virtual SourceState sourceState(std::uint32_t source) = 0;
    virtual void playSource(std::uint32_t source) = 0;
    virtual void pauseSource(std::uint32_t source) = 0;
    virtual void sourcePosition(std::uint32_t source, float out[3]) = 0;

    virtual void setListenerGain(float gain) = 0;
    virtual float listenerGain() = 0;
    // "At" vector then "up" vector.
    virtual void setListenerOrientation(const float atUp[6]) = 0;
    virtual void setListenerPosition(float x, float y, float z) = 0;
    // World units per metre for the EFX effects (air absorption, reverb).
    virtual void setListenerMetersPerUnit(float metres) = 0;
    virtual void setSpeedOfSound(float unitsPerSecond) = 0;
    // Turns OpenAL's distance attenuation off: the engine sets every gain.
    virtual void disableDistanceModel() = 0;

    // Fetches the EFX entry points of the open device by name.
    virtual void loadEfx() = 0;
    // One new auxiliary effect slot; 0 when none was made (see takeError).
    virtual std::uint32_t createEffectSlot() = 0;

    // ---- Sources as sound effects drive them ------------------------------
    virtual void stopSource(std::uint32_t source) = 0;
    virtual void setSourcePosition(std::uint32_t source, float x, float y, float z) = 0;
    virtual void setSourceVelocity(std::uint32_t source, float x, float y, float z) = 0;
    virtual void setSourceGain(std::uint32_t source, float gain) = 0;
    virtual void setSourcePitch(std::uint32_t source, float pitch) = 0;
    virtual void setSourceLooping(std::uint32_t source, bool loop) = 0;
    virtual void setSourceRelative(std::uint32_t source, bool relative) = 0;
    // The playing position in sample frames.
    virtual int sampleOffset(std::uint32_t source) = 0;
    virtual void setSampleOffset(std::uint32_t source, int offset) = 0;
    // Routes auxiliary send 'send' to the effect slot (0: no slot), without a
    // filter.
    virtual void setSourceSend(std::uint32_t source, std::uint32_t slot, int send) = 0;
    // A whole buffer to play (0 detaches it).
    virtual void setSourceBuffer(std::uint32_t source, std::uint32_t buffer) = 0;
    // The stream queue.
    virtual void queueBuffer(std::uint32_t source, std::uint32_t buffer) = 0;
    // Takes the oldest processed buffer off the queue; 0 when none is.
    virtual std::uint32_t unqueueBuffer(std::uint32_t source) = 0;
    virtual int buffersProcessed(std::uint32_t source) = 0;
    virtual int buffersQueued(std::uint32_t source) = 0;

    // ---- Buffers ----------------------------------------------------------
    // One new buffer, or 0 when OpenAL gives none.
    virtual std::uint32_t createBuffer() = 0;
    virtual void deleteBuffer(std::uint32_t buffer) = 0;
    virtual void bufferData(std::uint32_t buffer, SampleFormat format, const void* data, int bytes,
                            int rate) = 0;
    virtual BufferInfo bufferInfo(std::uint32_t buffer) = 0;

    // ---- EFX effects (nothing without EFX) --------------------------------
    // One new effect object; 0 and the error state set when none was made.
    virtual std::uint32_t createEffect() = 0;
    virtual void deleteEffect(std::uint32_t effect) = 0;
    // Effect parameters by their EFX numbers (AL_EFFECT_TYPE, AL_REVERB_...).
    virtual void setEffecti(std::uint32_t effect, int parameter, int value) = 0;
    virtual void setEffectf(std::uint32_t effect, int parameter, float value) = 0;
    // Puts the effect into the auxiliary slot.
    virtual void attachEffect(std::uint32_t slot, std::uint32_t effect) = 0;

    // ---- Rendering without an output device (tests) -----------------------
    // Makes the next openDevice open a loopback device that renders 16-bit
    // stereo at the given rate on request only. False when unsupported.
    virtual bool useLoopback(int /*rate*/) { return false; }
    // Renders frames of 16-bit stereo from the loopback device into out.
    virtual bool renderSamples(std::int16_t* /*out*/, int /*frames*/) { return false; }
};

// EFX numbers the engine passes through setEffecti/setEffectf.
constexpr int efxEffectType = 0x8001; // AL_EFFECT_TYPE
constexpr int efxReverb = 1;          // AL_EFFECT_REVERB

// The OpenAL Soft driver; one per process.
AudioDriver& openAlDriver();

} // namespace zv
