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
};

// The OpenAL Soft driver; one per process.
AudioDriver& openAlDriver();

} // namespace zv
