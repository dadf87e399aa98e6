#pragma once
// Sound filters: EFX reverb presets.
//
// A filter file (".fil", under "base/sound/filter/") is a small text of
// reverb parameters, a key and a number each, with // and /* */ comments:
//
//     ReverbDecayTime 2.5      // seconds
//     ReverbGain      0.4
//
// It is parsed, each value checked against the standard EFX reverb range
// (a value outside it is reported and replaced by the default), and
// uploaded into one EFX effect object. The active filter sits in effect slot
// 0, where every echoing sound sends (see SoundEffect::setEcho):
//
//     zv::setSoundFilter("base/sound/filter/cave.fil");
//
// Parameters a file does not name keep OpenAL's defaults for a new reverb.
// Without EFX, files are still parsed and checked; nothing is uploaded.
//
// Filters are shared through zv::soundFilterManager, emptied at every level
// unload; the active filter's handle keeps it alive across that. Main thread
// only.

#include "core/Ref.h"
#include "render/ResourceManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

template <class T> struct FilterParameter {
    bool set = false;
    int id = 0;
    T value{};
    T defaultValue{};
    T min{};
    T max{};
    std::string name;
};

class SoundFilter {
public:
    SoundFilter() = default;
    SoundFilter(const SoundFilter&) = delete;
    SoundFilter& operator=(const SoundFilter&) = delete;
    ~SoundFilter();

    // Parses the file into this filter and uploads it; false (filter
    // unchanged) when the file does not open.
    bool load(const std::string& fileName);
    // Creates the effect object when needed and uploads type and parameters.
    void upload();
    void attach(std::uint32_t slot);
    // True when the value lies in its range; otherwise a message and the
    // default.
    static bool checkRange(FilterParameter<float>& parameter);
    static bool checkRangeInt(FilterParameter<int>& parameter);

    // The managers' loader: a loaded filter, or empty.
    static Ref<SoundFilter> loadResource(const std::string& name);

    std::uint32_t effect = 0;
    std::int32_t effectType = 0;
    std::string name;
    std::vector<FilterParameter<float>> floatParameters;
    std::vector<FilterParameter<int>> intParameters;
};

extern ResourceManager<SoundFilter> soundFilterManager;

// Empties the filter cache (level unload).
void clearSoundFilters();
// Makes the named filter the active one and attaches it to effect slot 0;
// false, with no active filter, when it does not load.
bool setSoundFilter(const std::string& fileName);
// The active filter (may be empty).
const Ref<SoundFilter>& getActiveSoundFilter();

} // namespace zv
