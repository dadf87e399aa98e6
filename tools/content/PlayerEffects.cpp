#include "tools/content/PlayerEffects.h"

#include <cmath>
#include <string>

#include "render/PostEffectSettings.h"
#include "tools/content/ContentWriters.h"

namespace content {

// The player's screen and sound effects: the fixed colour grades of death,
// failure, warps, the time battle and cutscenes, the teleport and gas-mask
// sounds, and the underwater and gas-mask overlays.
void buildPlayerEffects() {
    struct Grade {
        const char* name;
        float saturation, brightness, bloomGamma;
        float tint[3];
    };
    const Grade grades[] = {
        {"death", 0.2f, 0.6f, 2.0f, {1.0f, 0.55f, 0.5f}},   {"failure", 0.0f, 0.8f, 2.0f, {1.0f, 1.0f, 1.0f}},
        {"warp", 1.4f, 1.3f, 1.2f, {0.8f, 0.9f, 1.0f}},     {"paradox", 0.5f, 1.1f, 1.5f, {0.7f, 1.0f, 0.8f}},
        {"overcast", 0.7f, 0.9f, 2.5f, {0.9f, 0.95f, 1.0f}}, {"agentfight2", 1.2f, 0.9f, 1.6f, {1.0f, 0.8f, 0.7f}},
        {"cutscene", 0.9f, 0.95f, 2.0f, {1.0f, 0.95f, 0.9f}},
    };
    for (const Grade& g : grades) {
        zv::PostEffectSettings settings;
        for (int i = 0; i < 3; ++i) {
            settings.saturation[i] = g.saturation;
            settings.brightness[i] = g.brightness * g.tint[i];
        }
        settings.bloomGamma = g.bloomGamma;
        const std::string path = std::string("base/post/") + g.name + ".post";
        makeParent(path);
        report(settings.save(path), path);
    }
    // A rising and a falling sweep for warping in and snapping back, and a
    // rubber squeeze with a hiss for the mask.
    std::string path = "base/sound/portal/teleportin.wav";
    report(writeSound(path, 0.8f,
                      [](float t) { return std::sin(2 * pi * (200.0f + 900.0f * t) * t) * std::exp(-t * 3.0f) * 0.6f; }),
           path);
    path = "base/sound/portal/snapback.wav";
    report(writeSound(path, 0.8f,
                      [](float t) { return std::sin(2 * pi * (1100.0f - 900.0f * t) * t) * std::exp(-t * 3.0f) * 0.6f; }),
           path);
    for (const char* name : {"gasmaskon", "gasmaskoff"}) {
        const bool on = name[7] == 'n';
        path = std::string("base/sound/player/") + name + ".wav";
        report(writeSound(path, 0.4f,
                          [on](float t) {
                              const float squeeze = std::sin(2 * pi * (on ? 140.0f : 180.0f) * t) * std::exp(-t * 12.0f);
                              return 0.5f * squeeze + 0.3f * noiseAt(t, 5000.0f) * std::exp(-t * 8.0f);
                          }),
               path);
    }
    // Blur overlays: white where the screen blurs. Under water all of it;
    // the mask blurs its rim and darkens beyond its two lenses.
    path = "base/interface/underwaterblur.tga";
    report(writeImage(path, 64, 64, true, [](float, float) { return Colour{1.0f, 1.0f, 1.0f, 1.0f}; }), path);
    const auto lensDistance = [](float u, float v) {
        const float dx = std::fabs(u - 0.5f) - 0.22f;
        const float dy = (v - 0.5f) * 1.3f;
        return std::sqrt(dx * dx + dy * dy);
    };
    path = "base/interface/gasmask/gasmask.tga";
    report(writeImage(path, 256, 256, true,
                      [&](float u, float v) {
                          const float a = clamp01((lensDistance(u, v) - 0.2f) * 12.0f);
                          return Colour{0.05f, 0.05f, 0.04f, a};
                      }),
           path);
    path = "base/interface/gasmask/gasmask_blur.tga";
    report(writeImage(path, 128, 128, true,
                      [&](float u, float v) {
                          const float a = clamp01((lensDistance(u, v) - 0.12f) * 8.0f);
                          return Colour{1.0f, 1.0f, 1.0f, a};
                      }),
           path);
}

} // namespace content
