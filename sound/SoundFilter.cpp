/*
 * Turns a text of reverb keys and numbers into an effect object and connects it to an effect slot.
 * load() collects the values in two lists, one for floats and one for ints, and then calls
 * upload(), which creates the effect on first use and sends both lists to it. attach() is a
 * separate step that needs the effect made by upload(). setSoundFilter() runs the whole path: it
 * gets a filter from the shared manager, keeps it in activeFilter and attaches it to slot 0.
 */
#include "sound/SoundFilter.h"

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "platform/Audio.h"
#include "sound/SoundDevice.h"

#include <sstream>

namespace zv {

ResourceManager<SoundFilter> soundFilterManager;

namespace {

Ref<SoundFilter> activeFilter;

// One row per file key: the word in the file, the name for messages, the effect parameter's id and
// its range. T decides whether upload() sends an int or a float.
template <class T> struct KeySpec {
    const char* key;
    const char* name;
    int id;
    T min, max, defaultValue;
};

// The standard EFX reverb's ranges and defaults.
const KeySpec<float> floatKeys[] = {
    {"ReverbDensity", "Density", 1, 0.0f, 1.0f, 1.0f},
    {"ReverbDiffusion", "Diffusion", 2, 0.0f, 1.0f, 1.0f},
    {"ReverbGain", "Gain", 3, 0.0f, 1.0f, 0.32f},
    {"ReverbGainHF", "Gain (High Freq)", 4, 0.0f, 1.0f, 0.89f},
    {"ReverbDecayTime", "Decay Time", 5, 0.1f, 20.0f, 1.49f},
    {"ReverbDecayHFRatio", "Decay High Freq Ratio", 6, 0.1f, 2.0f, 0.83f},
    {"ReverbReflectionGain", "Reflection Gain", 7, 0.0f, 3.16f, 0.05f},
    {"ReverbReflectionDelay", "Reflection Delay", 8, 0.0f, 0.3f, 0.007f},
    {"ReverbLateGain", "Late Reverb Gain", 9, 0.0f, 10.0f, 1.26f},
    {"ReverbLateDelay", "Late Reverb Delay", 10, 0.0f, 0.1f, 0.011f},
    {"ReverbAirAbsorptionGainHF", "Air Absorption Gain (High Freq)", 11, 0.892f, 1.0f, 0.994f},
};
const KeySpec<int> decayLimitKey = {"ReverbDecayHFLimit", "Limit Decay (High Freq)", 13, 0, 1, 1};
const KeySpec<float> rolloffKey = {"ReverbRoomRollOffFactor", "Room Rolloff Factor", 12, 0.0f, 10.0f, 0.0f};

template <class T> bool checkParameter(FilterParameter<T>& p) {
    // Both bounds are allowed. A ReverbDecayTime of 25 exceeds 20 and becomes 1.49, while 20
    // itself stays.
    if (p.value < p.min || p.value > p.max) {
        errorLog.write("SoundFilter parameter ", p.name, " value ", p.value, " is out of bounds [", p.min,
                       ",", p.max, "], setting to default.\n");
        p.value = p.defaultValue;
        return false;
    }
    return true;
}

// Reads the number after a key into a new entry of the list; false when the
// text holds no number there.
template <class T>
bool readParameter(std::istream& in, const KeySpec<T>& spec, std::vector<FilterParameter<T>>& list) {
    FilterParameter<T> p;
    // upload() skips entries that are not set.
    p.set = true;
    p.id = spec.id;
    p.min = spec.min;
    p.max = spec.max;
    p.defaultValue = spec.defaultValue;
    p.name = spec.name;
    skipWhitespaceAndComments(in);
    // Returning before push_back keeps a half-read entry out of the list.
    if (!(in >> p.value))
        return false;
    // The result is not needed: a value out of range has become the default and is stored like the
    // others. A key given twice adds two entries, and the later one wins because upload() sends
    // them in order.
    checkParameter(p);
    list.push_back(std::move(p));
    return true;
}

} // namespace

SoundFilter::~SoundFilter() {
    // activeFilter and the manager are globals, so a filter can be destroyed at program exit; the
    // driver is called only while sound still runs.
    if (effect != 0 && isSoundStarted() && isEfxAvailable())
        audioDriver().deleteEffect(effect);
}

bool SoundFilter::checkRange(FilterParameter<float>& parameter) {
    return checkParameter(parameter);
}

bool SoundFilter::checkRangeInt(FilterParameter<int>& parameter) {
    return checkParameter(parameter);
}

bool SoundFilter::load(const std::string& fileName) {
    FileReadStream file(fileName);
    if (!file.isOpen()) {
        errorLog.write("Failed to load sound filter file \"", fileName, "\"\n");
        return false;
    }
    name = fileName;
    effectType = efxReverb;
    floatParameters.clear();
    intParameters.clear();
    loadLog.write("Loading SoundFilter \"", fileName, "\"...\n");
    std::string text;
    readStringInto(file, text);
    file.close();

    std::istringstream in(text);
    std::string word;
    while (readToken(in, word)) {
        bool read = true;
        bool known = false;
        for (const KeySpec<float>& spec : floatKeys) {
            if (word == spec.key) {
                read = readParameter(in, spec, floatParameters);
                known = true;
                break;
            }
        }
        // Other words are skipped without a message, and so is a number that follows them, since
        // it matches no key either.
        if (!known && word == decayLimitKey.key)
            read = readParameter(in, decayLimitKey, intParameters);
        else if (!known && word == rolloffKey.key)
            read = readParameter(in, rolloffKey, floatParameters);
        // A key without a number ends the text: nothing after it can be read
        // reliably. What was parsed so far stands.
        if (!read) {
            errorLog.write("SoundFilter: no number after ", word, " in \"", fileName, "\"\n");
            break;
        }
    }
    // Also reached after a broken text, so the values before the break take effect.
    upload();
    return true;
}

void SoundFilter::upload() {
    if (!isEfxAvailable())
        return;
    AudioDriver& audio = audioDriver();
    if (effect == 0) {
        // An error left from an earlier call would otherwise be taken for a failure of
        // createEffect().
        audio.clearError();
        effect = audio.createEffect();
        if (audio.takeError() || effect == 0) {
            effect = 0;
            errorLog.write("OpenAL failed to generate an effect ID for SoundFilter!\n");
            return;
        }
    }
    // The type goes first: a new OpenAL effect has none, and reverb parameters are accepted only
    // once it is a reverb.
    audio.setEffecti(effect, efxEffectType, effectType);
    if (audio.takeError())
        errorLog.write("SoundFilter unable to set effect type!\n");
    for (const FilterParameter<int>& p : intParameters) {
        if (!p.set)
            continue;
        audio.setEffecti(effect, p.id, p.value);
        if (audio.takeError())
            errorLog.write("SoundFilter unable to upload parameter ", p.name, " to OpenAL!\n");
    }
    for (const FilterParameter<float>& p : floatParameters) {
        if (!p.set)
            continue;
        audio.setEffectf(effect, p.id, p.value);
        if (audio.takeError())
            errorLog.write("SoundFilter unable to upload parameter ", p.name, " to OpenAL!\n");
    }
}

void SoundFilter::attach(std::uint32_t slot) {
    if (!isEfxAvailable())
        return;
    AudioDriver& audio = audioDriver();
    audio.clearError();
    audio.attachEffect(slot, effect);
    if (audio.takeError())
        errorLog.write("SoundFilter failed to attach reverb effect to slot ", slot, "!\n");
}

Ref<SoundFilter> SoundFilter::loadResource(const std::string& name) {
    Ref<SoundFilter> filter(new SoundFilter());
    if (!filter->load(name))
        return {};
    return filter;
}

void clearSoundFilters() {
    soundFilterManager.clear();
}

bool setSoundFilter(const std::string& fileName) {
    activeFilter = soundFilterManager.get(fileName, true);
    if (activeFilter.isNull())
        return false;
    activeFilter->attach(getEffectSlot(0));
    return true;
}

const Ref<SoundFilter>& getActiveSoundFilter() {
    return activeFilter;
}

} // namespace zv
