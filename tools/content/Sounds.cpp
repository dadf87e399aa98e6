#include "tools/content/Sounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "tools/content/ContentWriters.h"

namespace content {

void buildSounds() {
    // A latch closing: a click and a short metal ring.
    std::string path = "base/sound/interaction/kachunk.wav";
    report(writeSound(path, 0.35f,
                      [](float t) {
                          const float click = noiseAt(t, 8000.0f) * std::exp(-t * 90.0f);
                          const float ring = std::sin(2 * pi * 620.0f * t) * std::exp(-t * 14.0f) * 0.4f;
                          const float thud = std::sin(2 * pi * 90.0f * t) * std::exp(-t * 25.0f) * 0.6f;
                          return click + ring + thud;
                      }),
           path);
    // A body meeting the ground: a low, damped thump.
    path = "base/sound/pain/bodyfall.wav";
    report(writeSound(path, 0.5f,
                      [](float t) {
                          return std::sin(2 * pi * (70.0f - 30.0f * t) * t) * std::exp(-t * 9.0f) +
                                 0.3f * noiseAt(t, 2000.0f) * std::exp(-t * 30.0f);
                      }),
           path);
    // Loops for the demo levels: a machine-room hum and wind.
    path = "base/sound/ambient/hum.wav";
    report(writeSound(path, 2.0f,
                      [](float t) {
                          return 0.5f * std::sin(2 * pi * 60.0f * t) + 0.25f * std::sin(2 * pi * 120.0f * t) +
                                 0.1f * std::sin(2 * pi * 180.0f * t + 0.3f);
                      }),
           path);
    path = "base/sound/ambient/wind.wav";
    report(writeSound(path, 4.0f,
                      [](float t) {
                          // Two noise speeds; the loop joins because both return to their
                          // start over the four seconds.
                          const float swell = 0.6f + 0.4f * std::sin(2 * pi * t / 4.0f);
                          return swell * (0.6f * noiseAt(t, 400.0f) + 0.3f * noiseAt(t + 7.0f, 1500.0f));
                      }),
           path);
    // The menu: a soft click when an entry takes the focus, a brighter one
    // when it is chosen, and a slow chord that loops under the pages.
    path = "base/interface/menu/onfocus.wav";
    report(writeSound(path, 0.08f,
                      [](float t) { return 0.5f * std::sin(2 * pi * 880.0f * t) * std::exp(-t * 60.0f); }),
           path);
    path = "base/interface/menu/onselect.wav";
    report(writeSound(path, 0.2f,
                      [](float t) {
                          return 0.5f * std::sin(2 * pi * 660.0f * t) * std::exp(-t * 20.0f) +
                                 0.3f * std::sin(2 * pi * 990.0f * t) * std::exp(-t * 30.0f);
                      }),
           path);
    path = "base/interface/menu/menu_music.wav";
    report(writeSound(path, 8.0f,
                      [](float t) {
                          // Whole cycles of every tone over the eight seconds, so the loop
                          // joins.
                          const float swell = 0.7f + 0.3f * std::sin(2 * pi * t / 8.0f);
                          return swell * (0.25f * std::sin(2 * pi * 110.0f * t) +
                                          0.15f * std::sin(2 * pi * 165.0f * t) +
                                          0.1f * std::sin(2 * pi * 220.0f * t + 0.5f * std::sin(2 * pi * t / 4.0f)));
                      }),
           path);
}

// The time portal's sounds: a rising whoosh when the player steps in, a
// falling one when he steps back out, the rush that carries him away and the
// low drone the portal hums while he is inside (played at half speed).
void buildPortalSounds() {
    const std::pair<const char*, std::function<float(float)>> sounds[] = {
        {"base/sound/portal/enter.wav",
         [](float t) {
             const float sweep = std::sin(2 * pi * (200.0f * t + 300.0f * t * t));
             return (0.5f * sweep + 0.3f * noiseAt(t, 3000.0f)) * std::sin(pi * t / 0.8f);
         }},
        {"base/sound/portal/exit.wav",
         [](float t) {
             const float sweep = std::sin(2 * pi * (500.0f * t - 300.0f * t * t));
             return (0.5f * sweep + 0.3f * noiseAt(t, 2000.0f)) * std::sin(pi * t / 0.8f);
         }},
        {"base/sound/portal/teleportout.wav",
         [](float t) {
             const float swell = std::min(1.0f, t / 3.0f) * std::exp(-std::max(0.0f, t - 4.0f) * 4.0f);
             return swell * (0.6f * noiseAt(t, 1500.0f + 1500.0f * t) + 0.3f * std::sin(2 * pi * 110.0f * t));
         }},
        {"base/sound/player/underwater.wav",
         [](float t) {
             // Whole cycles over the two seconds, so the loop joins.
             return 0.4f * std::sin(2 * pi * 60.0f * t) + 0.25f * noiseAt(t, 400.0f) * (0.6f + 0.4f * std::sin(pi * t));
         }},
        {"base/sound/weapons/time_stop/first_aura_kill.wav",
         [](float t) {
             return std::sin(2 * pi * 880.0f * t) * std::exp(-t * 3.0f) * 0.5f +
                    std::sin(2 * pi * 440.0f * t * (1.0f - 0.2f * t)) * std::exp(-t * 2.0f) * 0.4f;
         }},
    };
    const float lengths[] = {0.8f, 0.8f, 4.6f, 2.0f, 1.5f};
    int i = 0;
    for (const auto& [path, wave] : sounds)
        report(writeSound(path, lengths[i++], wave), path);

    // The time battle: a falling sweep as time stops, the drone under the
    // fight (whole cycles over its four seconds, so the loop joins) and the
    // rising sweep of the snap-back.
    const std::tuple<const char*, float, std::function<float(float)>> battle[] = {
        {"base/sound/weapons/time_stop/time_stop_intro.ogg", 2.0f,
         [](float t) {
             const float sweep = std::sin(2 * pi * (600.0f * t - 120.0f * t * t));
             return (0.5f * sweep + 0.2f * noiseAt(t, 2000.0f)) * std::exp(-t * 1.2f);
         }},
        {"base/sound/weapons/time_stop/time_stop_loop.ogg", 4.0f,
         [](float t) {
             return 0.3f * std::sin(2 * pi * 55.0f * t) + 0.15f * std::sin(2 * pi * 82.5f * t) * std::sin(pi * t / 2.0f);
         }},
        {"base/sound/weapons/time_stop/time_stop_outro.ogg", 2.0f,
         [](float t) {
             const float sweep = std::sin(2 * pi * (150.0f * t + 150.0f * t * t));
             return (0.5f * sweep + 0.2f * noiseAt(t, 3000.0f)) * std::min(1.0f, t * 4.0f) * std::exp(-t * 0.8f);
         }},
    };
    for (const auto& [path, seconds, wave] : battle)
        report(writeOggSound(path, seconds, wave), path);
}

// The steps of a walker on each ground material, five variants each: a
// short thud with a scuff whose colour tells the material, and the rustle
// of clothing that runs under a moving body.
void buildFootstepSounds() {
    struct Ground {
        const char* name;
        float thud;  // Hz of the heel's thump
        float scuff; // noise rate of the sole's scrape
        float ring;  // Hz of a ringing surface, 0 for none
    };
    const Ground grounds[] = {{"wood", 140.0f, 2500.0f, 0.0f},
                              {"ground", 90.0f, 1200.0f, 0.0f},
                              {"metal", 180.0f, 5000.0f, 900.0f},
                              {"water", 60.0f, 800.0f, 0.0f},
                              {"concrete", 110.0f, 4000.0f, 0.0f}};
    for (const Ground& g : grounds)
        for (int variant = 0; variant < 5; ++variant) {
            const std::string path = std::string("base/sound/player/run_") + g.name + std::to_string(variant) + ".wav";
            const float shift = 1.0f + 0.06f * static_cast<float>(variant - 2);
            report(writeSound(path, 0.25f,
                              [&g, shift, variant](float t) {
                                  const float thud = std::sin(2 * pi * g.thud * shift * t) * std::exp(-t * 40.0f);
                                  const float scuff = noiseAt(t + 3.0f * static_cast<float>(variant), g.scuff) *
                                                      std::exp(-t * 25.0f) * 0.5f;
                                  const float ring =
                                      g.ring > 0.0f ? 0.2f * std::sin(2 * pi * g.ring * shift * t) * std::exp(-t * 18.0f)
                                                    : 0.0f;
                                  return 0.7f * thud + scuff + ring;
                              }),
                   path);
        }
    const std::string rustle = "base/sound/unsorted/clothingrustleloop.wav";
    report(writeSound(rustle, 2.0f,
                      [](float t) {
                          const float swell = 0.5f + 0.5f * std::sin(2 * pi * t);
                          return 0.3f * swell * noiseAt(t, 3000.0f);
                      }),
           rustle);
}

} // namespace content
