#pragma once
// A scripted audio driver: devices that open or not, a source limit, EFX
// present or not, and a record of every call the sound module makes.

#include "platform/Audio.h"
#include "sound/SoundDevice.h"

#include "core/LogChannel.h"

#include <array>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zv::test {

class FakeAudioDriver final : public AudioDriver {
public:
    // Script.
    std::string defaultName = "Fake Output";
    std::vector<std::string> openable = {"Fake Output", ""}; // "" is the default device
    bool contextFails = false;
    int sourceLimit = 256;
    bool efx = true;
    bool eaxRam = false;
    int slotLimit = 4;

    // Record.
    std::vector<std::string> opens; // names tried, "" for the default device
    bool deviceOpen = false;
    bool contextAlive = false;
    int calls = 0; // calls on sources and the listener
    std::vector<std::vector<std::uint32_t>> deleteCalls;
    int rejectedDeletes = 0;
    int gainSets = 0;
    float gain = 1.0f;
    std::array<float, 6> orientation{};
    std::array<float, 3> position{};
    float metersPerUnit = 1.0f;
    float speedOfSound = 343.3f;
    bool distanceModelOff = false;
    std::vector<std::uint32_t> played, paused;

    struct Source {
        SourceState state = SourceState::Initial;
        std::array<float, 3> position{};
    };
    std::map<std::uint32_t, Source> sources;

    std::string defaultDeviceName() override { return defaultName; }
    bool openDevice(const char* name) override {
        std::string n = name ? name : "";
        opens.push_back(n);
        for (const std::string& o : openable)
            if (o == n)
                deviceOpen = true;
        return deviceOpen;
    }
    void closeDevice() override { deviceOpen = false; }
    bool createContext() override {
        contextAlive = deviceOpen && !contextFails;
        if (contextAlive) {
            gain = 1.0f;
            slotsMade = 0;
            error = false;
        }
        return contextAlive;
    }
    void destroyContext() override {
        contextAlive = false;
        sources.clear();
    }

    bool hasExtension(const char* name) override { return eaxRam && std::string(name) == "EAX-RAM"; }
    bool hasDeviceExtension(const char* name) override { return efx && std::string(name) == "ALC_EXT_EFX"; }
    void clearError() override { error = false; }
    bool takeError() override {
        bool e = error;
        error = false;
        return e;
    }

    std::uint32_t createSource() override {
        if (static_cast<int>(sources.size()) >= sourceLimit) {
            error = true;
            return 0;
        }
        std::uint32_t name = nextName++;
        sources[name] = Source();
        return name;
    }
    void deleteSources(const std::uint32_t* names, int count) override {
        ++calls;
        std::vector<std::uint32_t> list(names, names + count);
        deleteCalls.push_back(list);
        // Like OpenAL: one bad name and nothing is deleted.
        for (std::uint32_t n : list) {
            if (!sources.count(n)) {
                ++rejectedDeletes;
                return;
            }
        }
        for (std::uint32_t n : list)
            sources.erase(n);
    }
    SourceState sourceState(std::uint32_t source) override {
        ++calls;
        auto it = sources.find(source);
        return it == sources.end() ? SourceState::Initial : it->second.state;
    }
    void playSource(std::uint32_t source) override {
        ++calls;
        played.push_back(source);
        sources[source].state = SourceState::Playing;
    }
    void pauseSource(std::uint32_t source) override {
        ++calls;
        paused.push_back(source);
        sources[source].state = SourceState::Paused;
    }
    void sourcePosition(std::uint32_t source, float out[3]) override {
        ++calls;
        const auto& p = sources[source].position;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    }

    void setListenerGain(float g) override {
        ++calls;
        ++gainSets;
        gain = g;
    }
    float listenerGain() override {
        ++calls;
        return gain;
    }
    void setListenerOrientation(const float atUp[6]) override {
        ++calls;
        std::copy(atUp, atUp + 6, orientation.begin());
    }
    void setListenerPosition(float x, float y, float z) override {
        ++calls;
        position = {x, y, z};
    }
    void setListenerMetersPerUnit(float m) override { metersPerUnit = m; }
    void setSpeedOfSound(float s) override { speedOfSound = s; }
    void disableDistanceModel() override { distanceModelOff = true; }

    void loadEfx() override { efxLoaded = true; }
    std::uint32_t createEffectSlot() override {
        if (!efxLoaded || slotsMade >= slotLimit) {
            error = true;
            return 0;
        }
        ++slotsMade;
        return 500 + static_cast<std::uint32_t>(slotsMade);
    }

    // The source behind a table entry.
    Source& at(const std::uint32_t* entry) { return sources.at(*entry); }

private:
    std::uint32_t nextName = 1001;
    int slotsMade = 0;
    bool efxLoaded = false;
    bool error = false;
};

// The log channels, captured for the whole test program.
struct LogCapture {
    std::ostringstream error, warning, load, debug;
    static LogCapture& get() {
        static auto* capture = [] {
            auto* c = new LogCapture();
            errorLog.addStream(&c->error);
            warningLog.addStream(&c->warning);
            loadLog.addStream(&c->load);
            debugLog.addStream(&c->debug);
            return c;
        }();
        return *capture;
    }
    void clear() {
        for (std::ostringstream* s : {&error, &warning, &load, &debug})
            s->str("");
    }
};

} // namespace zv::test
