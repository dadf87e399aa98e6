#include "tools/content/WeaponSounds.h"

#include <cmath>
#include <string>

#include "tools/content/ContentWriters.h"

namespace content {

namespace {

// A shot: a bang of noise falling fast over a low thud, and a ringing tail
// the variant's pitch colours.
float shot(float t, float pitch) {
    const float bang = noiseAt(t, 9000.0f * pitch) * std::exp(-t * 28.0f);
    const float thud = std::sin(2 * pi * 70.0f * pitch * t) * std::exp(-t * 12.0f);
    const float ring = 0.25f * noiseAt(t, 1800.0f * pitch) * std::exp(-t * 5.0f);
    return 0.7f * bang + 0.5f * thud + ring;
}

// A short metallic click at time at.
float click(float t, float at, float pitch) {
    const float u = t - at;
    if (u < 0.0f)
        return 0.0f;
    return (0.6f * noiseAt(u, 6000.0f * pitch) + 0.4f * std::sin(2 * pi * 2400.0f * pitch * u)) *
           std::exp(-u * 90.0f);
}

} // namespace

void buildWeaponSounds() {
    const float pitches[] = {1.0f, 0.93f, 1.07f, 0.97f};
    for (int i = 0; i < 4; ++i) {
        const std::string path = "base/sound/weapons/coltnavy/fire" + std::to_string(i + 1) + ".wav";
        const float pitch = pitches[i];
        report(writeSound(path, 0.8f, [pitch](float t) { return shot(t, pitch); }), path);
    }
    // The reload: the loading gate opens, six chambers turn past, the gate
    // shuts.
    std::string path = "base/sound/weapons/coltnavy/reload.wav";
    report(writeSound(path, 2.2f,
                      [](float t) {
                          float v = click(t, 0.05f, 0.8f);
                          for (int k = 0; k < 6; ++k)
                              v += 0.8f * click(t, 0.35f + 0.27f * static_cast<float>(k), 1.2f);
                          return v + click(t, 2.05f, 0.8f);
                      }),
           path);
    // The jam: the cylinder sticks and is worked free.
    path = "base/sound/weapons/coltnavy/jam.wav";
    report(writeSound(path, 5.2f,
                      [](float t) {
                          float v = 0.0f;
                          for (int k = 0; k < 8; ++k)
                              v += 0.7f * click(t, 0.4f + 0.55f * static_cast<float>(k), 0.6f + 0.05f * static_cast<float>(k % 3));
                          return v + click(t, 5.0f, 0.8f);
                      }),
           path);
    path = "base/sound/weapons/coltnavy/ready.wav";
    report(writeSound(path, 0.6f, [](float t) { return click(t, 0.05f, 0.9f) + 0.7f * click(t, 0.4f, 1.3f); }),
           path);
    path = "base/sound/weapons/shared/emptyclick.wav";
    report(writeSound(path, 0.2f, [](float t) { return click(t, 0.0f, 1.5f); }), path);
}

} // namespace content
