// Making sound effects by file name: Ogg before WAV.

#include "sound/SoundEffect.h"

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "sound/OggSoundEffect.h"
#include "sound/WavSoundEffect.h"

namespace zv {

extern bool oggStreamDebug;

namespace {

// Overwrites the last three characters and leaves the dot alone, so "step.wav" becomes "step.ogg".
// A name shorter than three characters stays as it is.
void replaceEnding(std::string& name, const char* ending) {
    if (name.size() >= 3)
        name.replace(name.size() - 3, 3, ending);
}

} // namespace

Ref<SoundEffect> loadSoundEffect(const std::string& name, bool volumeTrack) {
    std::string variant = name;
    replaceEnding(variant, "ogg");
    // Quiet is true because a missing Ogg is no failure yet: the WAV is still to be tried.
    Ref<SoundEffect> effect = createOggSoundEffect(variant, volumeTrack, true);
    if (effect.isValid())
        return effect;
    // Works on the Ogg variant, which has kept its length, so the same three characters are
    // replaced again.
    replaceEnding(variant, "wav");
    effect = createWavSoundEffect(variant, volumeTrack);
    if (effect.isValid())
        return effect;
    errorLog.write("Cannot load audio file ", name, "!", "\n");
    return {};
}

Ref<SoundEffect> createOggSoundEffect(const std::string& name, bool volumeTrack, bool quiet) {
    // A static local, so the variable is bound once, on the first call.
    static const auto debugVariable = bindConsoleVariable("sound.oggdbg", &oggStreamDebug);
    Ref<OggBuffer> file = loadOggBuffer(name, volumeTrack, quiet);
    if (file.isNull())
        return {};
    return Ref<SoundEffect>(new OggSoundEffect(file));
}

Ref<SoundEffect> createWavSoundEffect(const std::string& name, bool volumeTrack) {
    return makeWavSoundEffect(loadSoundBuffer(name, volumeTrack));
}

Ref<SoundEffect> makeWavSoundEffect(const Ref<SoundBuffer>& buffer) {
    if (buffer.isNull())
        return {};
    return Ref<SoundEffect>(new WavSoundEffect(buffer));
}

} // namespace zv
