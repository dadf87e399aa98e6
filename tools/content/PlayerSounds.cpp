/*
 * Synthesises the player's sounds from formulas of time and writes two reverb presets as plain
 * text. Each sound is a small function handed to content::writeSound with a path and a length in
 * seconds, and the result goes to content::report under the same path. The noise is a hash of the
 * time step, so a rebuild computes the same samples.
 */
#include "tools/content/PlayerSounds.h"

#include "tools/content/ContentWriters.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using content::pi;

// The result tells whether a regular file stands at the path after the write; report is given
// that.
bool playerWriteText(const std::string& path, const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    content::writeBinary(path, bytes);
    return std::filesystem::is_regular_file(path);
}

// A repeatable noise in -1..1 at the given rate of change.
float noise(float t, float changes) {
    // Cutting to a whole number holds each value for 1/changes of a second. The time must not be
    // negative, as the cast is undefined for steps of -1 and below.
    auto n = static_cast<std::uint32_t>(t * changes);
    n = (n << 13) ^ n;
    n = n * (n * n * 15731u + 789221u) + 1376312589u;
    // The low 31 bits divided by 2^30 give 0 to 2, so the result runs from 1 down to -1. Step 0
    // hashes to 1376312589, which gives about 1 - 1.28 = -0.28.
    return 1.0f - static_cast<float>(n & 0x7fffffffu) / 1073741824.0f;
}

} // namespace

void buildPlayerSounds() {
    // Three grunts of pain, three thuds of a hard landing and three cries of
    // a long fall, each a little higher than the last.
    for (int i = 0; i < 3; ++i) {
        const float shift = 1.0f + 0.08f * static_cast<float>(i);
        std::string path = "base/sound/pain/player_ow" + std::to_string(i) + ".wav";
        content::report(content::writeSound(path, 0.35f,
                         [shift](float t) {
                             // The factor on t bends the pitch down: the first grunt's frequency
                             // is 170 * (1 - 0.8t), from 170 Hz to about 122 Hz at 0.35 s.
                             const float voice = std::sin(2 * pi * 170.0f * shift * t * (1.0f - 0.4f * t));
                             return 0.6f * voice * std::exp(-t * 6.0f) * std::fmin(1.0f, t * 60.0f);
                         }),
               path);
        path = "base/sound/pain/player_impact" + std::to_string(i) + ".wav";
        content::report(content::writeSound(path, 0.3f,
                         [shift, i](float t) {
                             const float thud = std::sin(2 * pi * 70.0f * shift * t) * std::exp(-t * 25.0f);
                             // Adding i seconds starts each file 1500 noise steps further on, past
                             // the 450 steps that one 0.3 s file uses, so the three differ.
                             return 0.8f * thud + 0.2f * noise(t + static_cast<float>(i), 1500.0f) * std::exp(-t * 30.0f);
                         }),
               path);
        path = "base/sound/pain/player_fall" + std::to_string(i) + ".wav";
        content::report(content::writeSound(path, 0.6f,
                         [shift](float t) {
                             const float cry = std::sin(2 * pi * 260.0f * shift * t * (1.0f - 0.3f * t));
                             return 0.5f * cry * std::exp(-t * 3.0f) * std::fmin(1.0f, t * 40.0f);
                         }),
               path);
    }
    // Two gulps of water: bubbles under a low gurgle.
    for (int i = 0; i < 2; ++i) {
        const std::string path = "base/sound/pain/drown" + std::to_string(i) + ".wav";
        content::report(content::writeSound(path, 0.5f,
                         [i](float t) {
                             const float gurgle = std::sin(2 * pi * (90.0f + 30.0f * static_cast<float>(i)) * t);
                             const float bubbles = noise(t, 300.0f) * (0.5f + 0.5f * std::sin(2 * pi * 12.0f * t));
                             return (0.4f * gurgle + 0.3f * bubbles) * std::exp(-t * 2.0f);
                         }),
               path);
    }
    // Breath in and out, twice a second, looping.
    std::string path = "base/sound/player/pant.wav";
    content::report(content::writeSound(path, 1.0f,
                     [](float t) {
                         // The rectified sine is zero at 0, 0.5 and 1 s, so the loop joins in
                         // silence.
                         const float breath = std::fabs(std::sin(2 * pi * t));
                         return 0.35f * breath * noise(t, 4000.0f);
                     }),
           path);
    path = "base/sound/player/crappyjump.wav";
    content::report(content::writeSound(path, 0.25f,
                     [](float t) { return 0.5f * std::sin(2 * pi * (300.0f + 600.0f * t) * t) * std::exp(-t * 12.0f); }),
           path);
    path = "base/sound/impact/leavewater.wav";
    content::report(content::writeSound(path, 0.6f, [](float t) { return 0.5f * noise(t, 6000.0f) * std::exp(-t * 5.0f); }), path);
    // The earthquake's rumble: a low roar that loops.
    path = "base/sound/earthquake.wav";
    content::report(content::writeSound(path, 2.0f,
                     [](float t) {
                         // Both tones fit whole cycles into the 2 s, 70 and 104, so they meet
                         // themselves where the loop joins.
                         const float roar = std::sin(2 * pi * 35.0f * t) + 0.5f * std::sin(2 * pi * 52.0f * t);
                         return 0.4f * roar + 0.2f * noise(t, 200.0f);
                     }),
           path);

    // Reverb presets: the open air, and the long wash of the dream.
    path = "base/sound/filter/outside.fil";
    content::report(playerWriteText(path, "// Outdoors: a short, thin reverb.\n"
                           "ReverbDensity 0.3\nReverbDiffusion 0.5\nReverbGain 0.2\nReverbDecayTime 0.8\n"),
           path);
    path = "base/sound/filter/trippingballs.fil";
    content::report(playerWriteText(path, "// The dream: a long, dense wash.\n"
                           "ReverbDensity 1.0\nReverbDiffusion 1.0\nReverbGain 0.6\nReverbDecayTime 8.0\n"),
           path);
}
