#pragma once
// Sound device and source pools.
//
// One audio device per process, with its context, the listener, the volumes
// and a fixed table of at most 128 OpenAL sources. Sources are made once at
// start-up and lent out from two stacks: the static pool for sounds played
// from a whole buffer and the stream pool (a quarter of the sources obtained)
// for streamed sounds. A sound effect takes a source while it is audible and
// returns it to the pool of its own kind when it stops:
//
//     std::uint32_t* source = zv::takeSource(false);  // null: pool empty
//     ... use *source, the OpenAL name ...
//     zv::returnSource(source, false);                // source is now null
//
// A source is handed out as a pointer to its table entry, never as a bare
// name, so the table, the pools and the holders always agree on it.
//
// Start-up is lazy: the boot state calls zv::initSound, and everything that
// needs the device (the listener, the master volume, buffer loading) calls it
// too; it does nothing once started. After zv::shutdownSound, or a failed
// start, the next such call starts again from the beginning.
//
// Without a sound device the sounds played later try again, at most once
// every two seconds (and at once after zv::resetSoundDeviceReport, which
// every level load calls); the failure is written to the error log once,
// and once more after each reset.
//
// The engine computes every gain itself: OpenAL's distance model is off, and
// the category volumes and the fade factor stored here are read by each
// effect when it next computes its gain. Distances are in feet, hence the
// speed of sound of 1140 units per second and 0.3048 metres per unit for the
// EFX reverb.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

class AudioDriver;

constexpr int maxSoundSources = 128;
constexpr int maxEffectSlots = 4;

bool initSound();
void shutdownSound();
// The next start tries the device at once and, finding none, says so again.
void resetSoundDeviceReport();
// Sets up EFX on the open device; called by initSound.
bool initEfx();

// Pops a source from the stream pool or the static pool; null when that pool
// is empty (the other pool is never borrowed from).
std::uint32_t* takeSource(bool stream);
// Pushes the held source onto the stream or static pool and clears holder.
void returnSource(std::uint32_t*& holder, bool stream);

// The camera's world matrix, row-major: elements 4-7 up, 8-11 the view axis
// (the listener looks along its negative), 12-15 the position.
void setListenerMatrix(const float matrix[16]);
std::array<float, 4> getListenerPosition();

void setMasterVolume(float volume);
float getMasterVolume();
void setMusicVolume(float volume);
void setSoundVolume(float volume);
void setSoundFadeLevel(float level);
float getMusicVolume();
float getSoundVolume();
// Silences the music at run time without touching the volume the player
// chose (the time battle): getMusicVolume answers 0 while it is set.
void setMusicMuted(bool muted);
bool isMusicMuted();
float getSoundFadeLevel();

// The per-frame sound pass, dt in seconds.
void updateSound(float dt);

// Pauses every playing source and remembers which; resume plays exactly
// those again. Sources paused by other means stay paused.
void pauseAllSounds();
void resumeAllSounds();

// Writes the sound memory report into the named file; false when the file
// could not be written whole.
bool reportSounds(const std::string& fileName);

// State for the sound effects and filters.
bool isEfxAvailable();
// Auxiliary effect slot i (0 carries the active reverb); 0 when missing.
std::uint32_t getEffectSlot(int i);
// Pool sizes right after start-up, and now.
int getTotalSources();
int getTotalStreams();
int getFreeSourceCount(bool stream);
const std::uint32_t* getSourceTable();

// Replaces the OpenAL driver (tests use a fake); null restores OpenAL. Only
// while the module is not started.
void setAudioDriver(AudioDriver* driver);
// The driver in use: the sound effects, buffers and filters speak to OpenAL
// through it.
AudioDriver& audioDriver();
// Whether the module is started (a context exists).
bool isSoundStarted();

// ---- Debug overlay (console variable sound.debug) ----------------------------

// Vertical spacing per table index of the overlay's source points, so that
// sources at one place fan out. Console variable sound.debug.separation.
extern float soundDebugSeparation;

// Draws the pools: one point per source at its position (black for all,
// blue over the ones not stopped) and the pool figures as text.
void drawSoundDebug();
// Draws one point per non-zero source name (skipping stopped ones when
// asked) and returns how many it drew.
int drawSourceMarkers(const std::uint32_t* names, int count, bool skipStopped);

// One line of the overlay's text; red marks an empty pool.
struct SoundDebugLine {
    std::string text;
    bool red = false;
};
constexpr int soundDebugLineCount = 11;
// The overlay's text for the current pools, playing being the number of
// sources not stopped.
std::array<SoundDebugLine, soundDebugLineCount> formatSoundDebug(int playing);

// Where the overlay's text goes. The user interface's bitmap fonts provide
// it; until one is installed the overlay draws its points only.
class SoundDebugText {
public:
    virtual ~SoundDebugText() = default;
    // Once, on the first draw: the font's glyph sheet and character height.
    virtual void loadFont(const char* fileName, float charHeight) = 0;
    // 2-D drawing on, pen at line 0, column 0.
    virtual void begin() = 0;
    virtual void setColor(float r, float g, float b, float a) = 0;
    // Writes the text and a line feed.
    virtual void writeLine(std::string_view text) = 0;
    virtual void end() = 0;
};
void setSoundDebugText(SoundDebugText* text);
// The installed text drawer; null when none.
SoundDebugText* soundDebugText();

} // namespace zv
