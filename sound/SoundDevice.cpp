/*
 * Owns the sound device, its context, the fixed set of sources and the listener and volume state.
 * initSound opens everything on first need and splits the sources into a static and a stream pool;
 * effects borrow entries through takeSource and hand them back through returnSource. Sources
 * travel as pointers into one table, which pausing, shutdown and the debug view walk directly.
 * After shutdownSound the next call that needs sound starts again with a new context and empty
 * bookkeeping.
 */
#include "sound/SoundDevice.h"

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "platform/Audio.h"
#include "render/GL.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundEffect.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

namespace zv {

float soundDebugSeparation = 0.2f;

namespace {

// The device tried when the system's default is a generic software device.
const char* const preferredDeviceName = "DirectSound";
// Only the space reserved for the stream pool; the split in initSound decides how many streams
// there are.
constexpr int maxStreamSources = 32;
const char* const overlayFontName = "base/interface/courier_tiny.tga";
constexpr float overlayCharHeight = 0.0165f;

// Null until first use, unless setAudioDriver has supplied one.
AudioDriver* driver = nullptr;
// True from a successful context creation until shutdownSound.
bool started = false;
// The missing device has been reported since the last reset.
bool deviceFailureReported = false;
// Every listener update and every sound asks for the device: without one,
// opening it again each time costs more than the whole frame, so a failed
// open holds the next attempt back a while (or until the next level load).
constexpr auto deviceRetryDelay = std::chrono::seconds(2);
std::optional<std::chrono::steady_clock::time_point> lastFailedOpen;

// The pools and the effects hold pointers into this array, so its entries must never move. 0 marks
// an entry without a source.
std::array<std::uint32_t, maxSoundSources> sourceTable{};
std::vector<std::uint32_t*> staticPool;
std::vector<std::uint32_t*> streamPool;
int totalSources = 0;
int totalStreams = 0;

bool efxAvailable = false;
std::array<std::uint32_t, maxEffectSlots> effectSlots{};

// Holds a value only between a pause and its resume or a shutdown; indexed like sourceTable.
std::optional<std::array<bool, maxSoundSources>> pauseMarks;

// Kept whether or not a device is open, so the listener's position can be asked for without sound.
float listenerMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float masterVolume = 1.0f;
float musicVolume = 1.0f;
bool musicMuted = false;
float soundVolume = 1.0f;
float soundFadeFactor = 1.0f;

SoundDebugText* debugText = nullptr;
bool debugFontLoaded = false;

AudioDriver& al() {
    // Chosen at the first use rather than at program start, which leaves time for setAudioDriver
    // to install another driver.
    if (!driver)
        driver = &openAlDriver();
    return *driver;
}

// Number of table entries holding a source; the table fills from the start.
int filledSourceCount() {
    int n = 0;
    // Relies on initSound stopping at the first source it is refused, which leaves no gaps before
    // the last filled entry.
    while (n < maxSoundSources && sourceTable[n] != 0)
        ++n;
    return n;
}

} // namespace

// Costs one test once started, so callers may ask before each operation. A false result means no
// sound for now, and a later call may still succeed.
bool initSound() {
    if (started)
        return true;
    AudioDriver& audio = al();
    if (lastFailedOpen && std::chrono::steady_clock::now() - *lastFailedOpen < deviceRetryDelay)
        return false;

    bool opened = false;
    std::string name = audio.defaultDeviceName();
    // An empty or generic default goes to the preferred device first; if that fails, a null name
    // lets OpenAL choose.
    if (!name.empty() && name.find("Generic") == std::string::npos) {
        opened = audio.openDevice(name.c_str());
        loadLog.write("OpenAL device: ", name, "\n");
    } else if (audio.openDevice(preferredDeviceName)) {
        opened = true;
        loadLog.write("OpenAL device: ", preferredDeviceName, "\n");
    } else {
        opened = audio.openDevice(nullptr);
    }
    if (!opened) {
        if (!deviceFailureReported)
            errorLog.write("Sound: cannot get a sound device!\n");
        deviceFailureReported = true;
        lastFailedOpen = std::chrono::steady_clock::now();
        return false;
    }
    deviceFailureReported = false;
    lastFailedOpen.reset();

    if (!audio.createContext()) {
        errorLog.write("Sound: cannot create a sound context!\n");
        // Closed again so that the next attempt can begin with opening a device.
        audio.closeDevice();
        return false;
    }
    started = true;
    // A new context's listener starts at full gain.
    masterVolume = 1.0f;

    // Pointers left in the pools by an earlier start would alias the entries
    // handed out below.
    sourceTable.fill(0);
    staticPool.clear();
    streamPool.clear();
    staticPool.reserve(maxSoundSources);
    streamPool.reserve(maxStreamSources);
    for (int i = 0; i < maxSoundSources; ++i) {
        std::uint32_t source = audio.createSource();
        // The driver may grant fewer sources than asked for; the sound system then runs with those
        // it has.
        if (source == 0)
            break;
        sourceTable[i] = source;
        staticPool.push_back(&sourceTable[i]);
    }
    debugLog.write("Obtained ", staticPool.size(), " sources from OpenAL\n");

    // A quarter of what is left, re-evaluated after every move: 128 sources
    // give 25 streams, not 32.
    for (std::size_t i = 0; i < staticPool.size() / 4; ++i) {
        // Taken from the back, so streams get the highest table entries. With 16 sources the limit
        // falls from 4 to 3 as the pool shrinks, and the split ends at 13 and 3.
        streamPool.push_back(staticPool.back());
        staticPool.pop_back();
    }
    // The totals stay fixed from here on, while the pool sizes fall and rise with use.
    totalStreams = static_cast<int>(streamPool.size());
    totalSources = static_cast<int>(staticPool.size());
    debugLog.write(" - ", totalSources, " sources\n");
    debugLog.write(" - ", totalStreams, " streams\n");

    efxAvailable = initEfx();
    audio.setSpeedOfSound(1140.0f);
    // OpenAL now applies no attenuation by distance of its own, so any fading with distance has to
    // come from the gains set on the sources.
    audio.disableDistanceModel();
    // The metres-per-unit property belongs to the EFX extension.
    if (efxAvailable)
        audio.setListenerMetersPerUnit(0.3048f);
    return true;
}

// Lets the next initSound try at once instead of waiting out the delay, and report a failure anew.
void resetSoundDeviceReport() {
    deviceFailureReported = false;
    lastFailedOpen.reset();
}

bool initEfx() {
    AudioDriver& audio = al();
    if (audio.hasExtension("EAX-RAM"))
        loadLog.write("OpenAL EAX RAM supported! Rock on ...", "\n", '\a');
    if (!audio.hasDeviceExtension("ALC_EXT_EFX")) {
        warningLog.write("ALC_EXT_EFX not supported!", "\n");
        return false;
    }
    loadLog.write("OpenAL EFX found! Rock on...\n");
    audio.loadEfx();

    effectSlots.fill(0);
    // An error left over from earlier calls would otherwise be taken for a failure of the first
    // slot.
    audio.clearError();
    for (std::uint32_t& slot : effectSlots) {
        std::uint32_t made = audio.createEffectSlot();
        // The first refusal ends the loop and the remaining slots stay 0. EFX still counts as
        // available, even with no slot at all.
        if (audio.takeError())
            break;
        slot = made;
    }
    return true;
}

void shutdownSound() {
    if (!started)
        return;
    AudioDriver& audio = al();
    // OpenAL rejects the whole call when one name in it is not a source, so
    // the empty entries must stay out of it.
    audio.deleteSources(sourceTable.data(), filledSourceCount());
    sourceTable.fill(0);
    staticPool.clear();
    streamPool.clear();
    effectSlots.fill(0);
    efxAvailable = false;
    pauseMarks.reset();
    audio.destroyContext();
    audio.closeDevice();
    started = false;
}

// Null when the pool is exhausted, which callers must expect. The result points at a table entry
// and has to come back through returnSource with the same stream flag, or it lands in the other
// pool.
std::uint32_t* takeSource(bool stream) {
    std::vector<std::uint32_t*>& pool = stream ? streamPool : staticPool;
    if (pool.empty())
        return nullptr;
    std::uint32_t* source = pool.back();
    pool.pop_back();
    return source;
}

void returnSource(std::uint32_t*& holder, bool stream) {
    // A source held across a shutdown no longer exists; a null holder has
    // nothing to give back.
    if (holder && started)
        (stream ? streamPool : staticPool).push_back(holder);
    holder = nullptr;
}

void setListenerMatrix(const float matrix[16]) {
    // Stored before the device check, so getListenerPosition is right even when there is no sound.
    std::memcpy(listenerMatrix, matrix, sizeof(listenerMatrix));
    if (!initSound())
        return;
    const float* m = listenerMatrix;
    // OpenAL wants the viewing direction, then the up vector. The matrix's third axis points
    // backwards and is negated: the identity gives (0, 0, -1) and (0, 1, 0).
    const float orientation[6] = {-m[8], -m[9], -m[10], m[4], m[5], m[6]};
    al().setListenerOrientation(orientation);
    al().setListenerPosition(m[12], m[13], m[14]);
}

std::array<float, 4> getListenerPosition() {
    return {listenerMatrix[12], listenerMatrix[13], listenerMatrix[14], listenerMatrix[15]};
}

void setMasterVolume(float volume) {
    if (!initSound())
        return;
    // Skips the driver call when nothing changes. The comparison holds after a restart because
    // initSound sets the remembered value back to a new context's gain.
    if (volume == masterVolume)
        return;
    masterVolume = volume;
    al().setListenerGain(volume);
}

float getMasterVolume() {
    initSound();
    // Asks the driver rather than the remembered value.
    return al().listenerGain();
}

void setMusicVolume(float volume) {
    musicVolume = volume;
}
void setSoundVolume(float volume) {
    soundVolume = volume;
}
void setSoundFadeLevel(float level) {
    soundFadeFactor = level;
}
float getMusicVolume() {
    // Muting leaves the stored volume alone, so unmuting brings it back.
    return musicMuted ? 0.0f : musicVolume;
}
void setMusicMuted(bool muted) {
    musicMuted = muted;
}
bool isMusicMuted() {
    return musicMuted;
}
float getSoundVolume() {
    return soundVolume;
}
float getSoundFadeLevel() {
    return soundFadeFactor;
}

void updateSound(float dt) {
    SoundEffect::updateAll(dt);
}

void pauseAllSounds() {
    pauseMarks.emplace();
    pauseMarks->fill(false);
    AudioDriver& audio = al();
    for (int i = 0; i < maxSoundSources; ++i) {
        std::uint32_t source = sourceTable[i];
        // Only sources playing now are paused and marked, so the resume does not start one that
        // had stopped or was already paused.
        if (source != 0 && audio.sourceState(source) == SourceState::Playing) {
            audio.pauseSource(source);
            (*pauseMarks)[i] = true;
        }
    }
}

void resumeAllSounds() {
    if (!pauseMarks)
        return;
    AudioDriver& audio = al();
    for (int i = 0; i < maxSoundSources; ++i) {
        if (sourceTable[i] != 0 && (*pauseMarks)[i])
            audio.playSource(sourceTable[i]);
    }
    // Without marks a second resume does nothing.
    pauseMarks.reset();
}

bool reportSounds(const std::string& fileName) {
    return writeSoundReport(fileName);
}

bool isEfxAvailable() {
    return efxAvailable;
}

std::uint32_t getEffectSlot(int i) {
    // An index out of range gives the same 0 as a slot that could not be made.
    return i >= 0 && i < maxEffectSlots ? effectSlots[i] : 0;
}

int getTotalSources() {
    return totalSources;
}
int getTotalStreams() {
    return totalStreams;
}
int getFreeSourceCount(bool stream) {
    return static_cast<int>(stream ? streamPool.size() : staticPool.size());
}
const std::uint32_t* getSourceTable() {
    return sourceTable.data();
}

AudioDriver& audioDriver() {
    return al();
}

bool isSoundStarted() {
    return started;
}

void setAudioDriver(AudioDriver* replacement) {
    // Sources and context belong to the driver that made them, so it can be exchanged only while
    // sound is down. Null brings back the OpenAL driver at the next use.
    if (started)
        return;
    driver = replacement;
}

std::array<SoundDebugLine, soundDebugLineCount> formatSoundDebug(int playing) {
    // Stream figures come from the pool alone: with 25 streams and 20 in the pool, 5 count as
    // playing, whether or not they are heard. A line turns red when its pool is empty.
    const int freeSources = static_cast<int>(staticPool.size());
    const int freeStreams = static_cast<int>(streamPool.size());
    auto line = [](const char* label, int value) { return label + std::to_string(value); };
    return {{
        {"SOUND EFFECTS", false},
        {line("Total Slots:   ", totalSources), false},
        {line("Playing:       ", playing), false},
        {line("Free:          ", totalSources - playing), false},
        {line("Free on Stack: ", freeSources), freeSources == 0},
        {"", false},
        {"SOUND STREAMS", false},
        {line("Total Slots:   ", totalStreams), false},
        {line("Playing:       ", totalStreams - freeStreams), false},
        {line("Free:          ", freeStreams), false},
        {line("Free on Stack: ", freeStreams), freeStreams == 0},
    }};
}

void setSoundDebugText(SoundDebugText* text) {
    // The pointer is only borrowed and must stay valid until replaced. Clearing the flag makes the
    // next draw load the font into the new object.
    debugText = text;
    debugFontLoaded = false;
}

SoundDebugText* soundDebugText() {
    return debugText;
}

int drawSourceMarkers(const std::uint32_t* names, int count, bool skipStopped) {
    // Bound at the first call, so the console variable does not exist before the markers are first
    // drawn.
    static const auto separationVariable =
        bindConsoleVariable("sound.debug.separation", &soundDebugSeparation);
    AudioDriver& audio = al();
    const float separation = soundDebugSeparation;
    int drawn = 0;
    glBegin(GL_POINTS);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t source = names[i];
        if (source == 0)
            continue;
        // A source in any other state is drawn and counted, a paused one included.
        if (skipStopped && audio.sourceState(source) == SourceState::Stopped)
            continue;
        ++drawn;
        float p[3];
        audio.sourcePosition(source, p);
        // Lifted by table index so that sources at one spot stay distinguishable: at a separation
        // of 0.2, entry 10 is drawn 2 units higher.
        glVertex3f(p[0], p[1] + static_cast<float>(i) * separation, p[2]);
    }
    glEnd();
    return drawn;
}

void drawSoundDebug() {
    // Saves the enable flags changed below, but neither colour nor point size; the size is
    // therefore set back by hand after the markers.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);

    glPointSize(10.0f);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glDisable(GL_POINT_SMOOTH);
    // Larger black points go under each source first. The smaller blue ones of the second pass
    // cover their middle, so a stopped source stays plain black.
    drawSourceMarkers(sourceTable.data(), maxSoundSources, false);

    glPointSize(8.0f);
    glColor4f(0.5f, 0.6f, 1.0f, 1.0f);
    glDisable(GL_POINT_SMOOTH);
    const int playing = drawSourceMarkers(sourceTable.data(), maxSoundSources, true);

    glPointSize(1.0f);
    if (debugText) {
        // Loaded at the first draw and once per text object, since this runs for each debug frame.
        if (!debugFontLoaded) {
            debugText->loadFont(overlayFontName, overlayCharHeight);
            debugFontLoaded = true;
        }
        debugText->setColor(1.0f, 1.0f, 1.0f, 1.0f);
        debugText->begin();
        for (const SoundDebugLine& line : formatSoundDebug(playing)) {
            // White returns after a red line so that the warning colour does not spread to the
            // lines below.
            if (line.red)
                debugText->setColor(1.0f, 0.0f, 0.0f, 1.0f);
            debugText->writeLine(line.text);
            if (line.red)
                debugText->setColor(1.0f, 1.0f, 1.0f, 1.0f);
        }
        debugText->end();
    }
    glPopAttrib();
}

} // namespace zv
