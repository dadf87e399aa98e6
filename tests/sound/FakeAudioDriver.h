/*
 * Stands in for the sound hardware behind the AudioDriver interface and keeps sources, buffers and
 * effects in maps that a test can read directly. Public fields decide which calls fail, and a
 * failed create, parameter or attach call raises one shared error flag that stays up until
 * takeError, clearError or a new context lowers it. A context needs an open device, and effect
 * slots need loadEfx first. No playback time passes by itself, so a test moves a source's queue
 * along with playOut. A second type gathers the text of four log channels in string streams.
 */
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
    // Counts the delete, state, play, pause, stop and position queries on sources, and the
    // listener's gain, orientation and position calls. Creating a source, the per-source setters
    // and the queue calls leave it unchanged.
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

    // The processed count refers to the front of the queue, so it must stay between 0 and the
    // queue's length. The single buffer and the queue are stored independently; setting one does
    // not touch the other.
    struct Source {
        SourceState state = SourceState::Initial;
        std::array<float, 3> position{};
        std::array<float, 3> velocity{};
        float gain = 1.0f;
        float pitch = 1.0f;
        bool looping = false;
        bool relative = false;
        int sampleOffset = 0;
        std::uint32_t sendSlot = 0;
        int sendSets = 0;
        std::uint32_t buffer = 0;
        std::vector<std::uint32_t> queue; // oldest first
        int processed = 0;                // how many of the oldest are played
    };
    struct Buffer {
        SampleFormat format = SampleFormat::Mono16;
        std::vector<std::uint8_t> data;
        int rate = 0;
    };
    struct Effect {
        std::map<int, int> ints;
        std::map<int, float> floats;
        std::vector<int> order; // parameters in upload order
    };
    std::map<std::uint32_t, Buffer> buffers;
    std::map<std::uint32_t, Effect> effects;
    // Maps a slot to the effect last attached to it. Deleting the effect does not remove the
    // entry.
    std::map<std::uint32_t, std::uint32_t> slotEffects;
    int buffersDeleted = 0;
    // Script: failures of the EFX calls.
    bool effectCreationFails = false;
    bool parameterFails = false;
    bool attachFails = false;
    std::map<std::uint32_t, Source> sources;

    std::string defaultDeviceName() override { return defaultName; }
    // Records the attempt before its outcome is known, so failed names appear in opens too. A null
    // name becomes "", which matches the default device's entry in openable.
    bool openDevice(const char* name) override {
        std::string n = name ? name : "";
        opens.push_back(n);
        for (const std::string& o : openable)
            if (o == n)
                deviceOpen = true;
        return deviceOpen;
    }
    void closeDevice() override { deviceOpen = false; }
    // A successful context starts with gain 1, no slots used and no pending error. Slot names
    // therefore begin at 501 again, while buffers and effects carry over.
    bool createContext() override {
        contextAlive = deviceOpen && !contextFails;
        if (contextAlive) {
            gain = 1.0f;
            slotsMade = 0;
            error = false;
        }
        return contextAlive;
    }
    // Sources go with the context, but nextName keeps counting, so a name from an earlier context
    // is not handed out again.
    void destroyContext() override {
        contextAlive = false;
        sources.clear();
    }

    bool hasExtension(const char* name) override { return eaxRam && std::string(name) == "EAX-RAM"; }
    bool hasDeviceExtension(const char* name) override { return efx && std::string(name) == "ALC_EXT_EFX"; }
    void clearError() override { error = false; }
    // Reading the error also clears it, so a second call returns false unless something failed in
    // between.
    bool takeError() override {
        bool e = error;
        error = false;
        return e;
    }

    std::uint32_t createSource() override {
        // The limit applies to sources alive now, not to those ever made: deleting one makes room
        // for another. 0 signals failure and cannot be a real name, since names start at 1001.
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
        // The list is logged before it is checked, so deleteCalls also holds the rejected
        // requests.
        deleteCalls.push_back(list);
        // Like OpenAL: one bad name and nothing is deleted.
        for (std::uint32_t n : list) {
            if (!sources.count(n)) {
                ++rejectedDeletes;
                return;
            }
        }
        // Erasing waits until every name has passed the check; erasing in the first loop would
        // leave a half-done deletion when a later name is bad.
        for (std::uint32_t n : list)
            sources.erase(n);
    }
    SourceState sourceState(std::uint32_t source) override {
        ++calls;
        // Uses find rather than operator[], so asking about an unknown name does not add a source
        // that would count towards sourceLimit.
        auto it = sources.find(source);
        return it == sources.end() ? SourceState::Initial : it->second.state;
    }
    void playSource(std::uint32_t source) override {
        ++calls;
        played.push_back(source);
        Source& s = sources[source];
        // Like OpenAL: playing anything but a paused source starts its queue
        // over.
        if (s.state != SourceState::Paused)
            s.processed = 0;
        s.state = SourceState::Playing;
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
        // With the default limit of 4, the names run from 501 to 504 and the fifth request fails.
        // Before loadEfx, every request fails.
        if (!efxLoaded || slotsMade >= slotLimit) {
            error = true;
            return 0;
        }
        ++slotsMade;
        return 500 + static_cast<std::uint32_t>(slotsMade);
    }

    void stopSource(std::uint32_t source) override {
        ++calls;
        Source& s = sources[source];
        s.state = SourceState::Stopped;
        // Stopping marks the whole queue as processed, including buffers that were not played, so
        // that all of them can be unqueued afterwards.
        s.processed = static_cast<int>(s.queue.size());
    }
    void setSourcePosition(std::uint32_t source, float x, float y, float z) override {
        sources[source].position = {x, y, z};
    }
    void setSourceVelocity(std::uint32_t source, float x, float y, float z) override {
        sources[source].velocity = {x, y, z};
    }
    void setSourceGain(std::uint32_t source, float g) override { sources[source].gain = g; }
    void setSourcePitch(std::uint32_t source, float p) override { sources[source].pitch = p; }
    void setSourceLooping(std::uint32_t source, bool loop) override { sources[source].looping = loop; }
    void setSourceRelative(std::uint32_t source, bool relative) override {
        sources[source].relative = relative;
    }
    int sampleOffset(std::uint32_t source) override { return sources[source].sampleOffset; }
    void setSampleOffset(std::uint32_t source, int offset) override { sources[source].sampleOffset = offset; }
    // The last argument is ignored. sendSets goes up even when the slot is unchanged, which lets a
    // test spot redundant updates.
    void setSourceSend(std::uint32_t source, std::uint32_t slot, int) override {
        sources[source].sendSlot = slot;
        ++sources[source].sendSets;
    }
    void setSourceBuffer(std::uint32_t source, std::uint32_t buffer) override {
        sources[source].buffer = buffer;
    }
    void queueBuffer(std::uint32_t source, std::uint32_t buffer) override {
        sources[source].queue.push_back(buffer);
    }
    // Hands back the oldest buffer, but only once it is processed; otherwise returns 0. With queue
    // 3001, 3002, 3003 and two processed, it returns 3001 and leaves 3002, 3003 with one
    // processed.
    std::uint32_t unqueueBuffer(std::uint32_t source) override {
        Source& s = sources[source];
        if (s.processed <= 0 || s.queue.empty())
            return 0;
        std::uint32_t b = s.queue.front();
        s.queue.erase(s.queue.begin());
        // The count must shrink together with the queue, or the next buffer would pass as played
        // when it is not.
        --s.processed;
        return b;
    }
    int buffersProcessed(std::uint32_t source) override { return sources[source].processed; }
    int buffersQueued(std::uint32_t source) override {
        return static_cast<int>(sources[source].queue.size());
    }

    std::uint32_t createBuffer() override {
        std::uint32_t name = nextBuffer++;
        buffers[name] = Buffer();
        return name;
    }
    void deleteBuffer(std::uint32_t buffer) override {
        // erase returns how many entries it removed, so unknown or already deleted names do not
        // raise the count.
        if (buffers.erase(buffer))
            ++buffersDeleted;
    }
    void bufferData(std::uint32_t buffer, SampleFormat format, const void* data, int bytes,
                    int rate) override {
        Buffer& b = buffers[buffer];
        b.format = format;
        const auto* p = static_cast<const std::uint8_t*>(data);
        // Copies the bytes and replaces any earlier contents, so the caller may free or reuse its
        // memory after the call.
        b.data.assign(p, p + bytes);
        b.rate = rate;
    }
    BufferInfo bufferInfo(std::uint32_t buffer) override {
        BufferInfo info;
        auto it = buffers.find(buffer);
        if (it == buffers.end())
            return info;
        // The two flags split the format into channels and sample width: Stereo8 gives 2 channels
        // and 8 bits, Mono16 gives 1 channel and 16 bits. An unknown buffer returns a default
        // BufferInfo before this point.
        const bool stereo =
            it->second.format == SampleFormat::Stereo8 || it->second.format == SampleFormat::Stereo16;
        const bool wide =
            it->second.format == SampleFormat::Mono16 || it->second.format == SampleFormat::Stereo16;
        info.channels = stereo ? 2 : 1;
        info.bits = wide ? 16 : 8;
        info.size = static_cast<int>(it->second.data.size());
        info.rate = it->second.rate;
        return info;
    }

    std::uint32_t createEffect() override {
        if (effectCreationFails) {
            error = true;
            return 0;
        }
        std::uint32_t name = nextEffect++;
        effects[name] = Effect();
        return name;
    }
    void deleteEffect(std::uint32_t effect) override { effects.erase(effect); }
    void setEffecti(std::uint32_t effect, int parameter, int value) override {
        // The effect type is still accepted when parameterFails is set, so the failure first shows
        // on the parameters after it. Rejected values are not stored and do not enter order.
        if (parameterFails && parameter != efxEffectType) {
            error = true;
            return;
        }
        effects[effect].ints[parameter] = value;
        effects[effect].order.push_back(parameter);
    }
    void setEffectf(std::uint32_t effect, int parameter, float value) override {
        if (parameterFails) {
            error = true;
            return;
        }
        effects[effect].floats[parameter] = value;
        effects[effect].order.push_back(parameter);
    }
    void attachEffect(std::uint32_t slot, std::uint32_t effect) override {
        if (attachFails) {
            error = true;
            return;
        }
        slotEffects[slot] = effect;
    }

    // Plays out the given number of queued buffers (all by default); a
    // source that has played everything stops.
    void playOut(std::uint32_t source, int count = -1) {
        Source& s = sources[source];
        const int queued = static_cast<int>(s.queue.size());
        // The count adds to what is already processed and is capped at the queue's length. With
        // four queued and one processed, a count of 2 gives three and leaves the state alone; a
        // count of 5 gives four and stops the source.
        s.processed = count < 0 ? queued : std::min(queued, s.processed + count);
        if (s.processed == queued)
            s.state = SourceState::Stopped;
    }

    // The source behind a table entry.
    Source& at(const std::uint32_t* entry) { return sources.at(*entry); }

private:
    // Each kind of object numbers from its own start, so a buffer name passed as a source is not
    // mistaken for a live one until 2000 sources have been made.
    std::uint32_t nextName = 1001;
    std::uint32_t nextBuffer = 3001;
    std::uint32_t nextEffect = 7001;
    int slotsMade = 0;
    bool efxLoaded = false;
    bool error = false;
};

// The log channels, captured for the whole test program.
struct AllLogs {
    std::ostringstream error, warning, load, debug;
    static AllLogs& get() {
        // The static initializer runs once, so each stream is attached a single time however often
        // get is called. The object is never deleted because the channels are given pointers to
        // its streams and may still write during shutdown.
        static auto* capture = [] {
            auto* c = new AllLogs();
            errorLog.addStream(&c->error);
            warningLog.addStream(&c->warning);
            loadLog.addStream(&c->load);
            debugLog.addStream(&c->debug);
            return c;
        }();
        return *capture;
    }
    // The capture is shared by the whole program, so a test that checks log text should clear it
    // first or it will also see what earlier tests wrote. The streams stay attached.
    void clear() {
        for (std::ostringstream* s : {&error, &warning, &load, &debug})
            s->str("");
    }
};

} // namespace zv::test
