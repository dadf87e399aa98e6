#include "tools/content/Hud.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tools/content/ContentWriters.h"

namespace content {

namespace {

// 1 inside the band of half width w around distance d = 0, with a soft edge
// of one texel.
float band(float d, float w, float texel) {
    return clamp01((w - std::fabs(d)) / texel + 0.5f);
}

// The display blends with (one, one minus source alpha): its images hold
// their colours premultiplied by their alpha, so a clear texel adds nothing.
void writeHudImage(const std::string& path, int width, int height,
                   const std::function<Colour(float u, float v)>& pattern) {
    report(writeImage(path, width, height, true,
                      [&](float u, float v) {
                          const Colour c = pattern(u, v);
                          return Colour{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
                      }),
           path);
}

// A white shape of the given coverage: the display tints its images itself.
std::function<Colour(float, float)> white(const std::function<float(float u, float v)>& coverage) {
    return [coverage](float u, float v) { return Colour{1.0f, 1.0f, 1.0f, coverage(u, v)}; };
}

float radius(float u, float v) {
    return std::hypot(u - 0.5f, v - 0.5f);
}

void buildReticles() {
    const std::string dir = "base/interface/hud/reticle/";
    constexpr float texel = 1.0f / 128.0f;
    // A ring.
    writeHudImage(dir + "reticle_1.tga", 128, 128,
                  white([](float u, float v) { return band(radius(u, v) - 0.4f, 0.03f, texel); }));
    // Four bars with a gap at the centre.
    writeHudImage(dir + "reticle_2.tga", 128, 128, white([](float u, float v) {
                      const float x = std::fabs(u - 0.5f), y = std::fabs(v - 0.5f);
                      const bool bar =
                          (x < 0.03f && y > 0.15f && y < 0.48f) || (y < 0.03f && x > 0.15f && x < 0.48f);
                      return bar ? 1.0f : 0.0f;
                  }));
    // Four corner brackets.
    writeHudImage(dir + "reticle_3.tga", 128, 128, white([](float u, float v) {
                      const float x = std::fabs(u - 0.5f), y = std::fabs(v - 0.5f);
                      const bool arm = (x > 0.3f && x < 0.46f && y > 0.40f && y < 0.46f) ||
                                       (y > 0.3f && y < 0.46f && x > 0.40f && x < 0.46f);
                      return arm ? 1.0f : 0.0f;
                  }));
    // No image: the choices "centre dot only" and "none".
    writeHudImage(dir + "reticle_4.tga", 32, 32, white([](float, float) { return 0.0f; }));
    writeHudImage(dir + "reticle_dot.tga", 32, 32,
                  white([](float u, float v) { return clamp01((0.4f - radius(u, v)) * 16.0f); }));
}

void buildIcons() {
    const std::string dir = "base/interface/hud/";
    constexpr float texel = 1.0f / 64.0f;
    // A marble with a highlight.
    writeHudImage(dir + "icon_chaser.tga", 64, 64, [](float u, float v) {
        const float shine = clamp01(1.0f - std::hypot(u - 0.38f, v - 0.62f) * 6.0f);
        const float g = 0.75f + 0.25f * shine;
        return Colour{g, g, g, clamp01((0.42f - radius(u, v)) * 32.0f)};
    });
    // A stick grenade: a head on a handle, at a slant.
    writeHudImage(dir + "icon_grenade.tga", 64, 64, white([](float u, float v) {
                      const float x = (u - 0.5f) * 0.8f + (v - 0.5f) * 0.6f;
                      const float y = -(u - 0.5f) * 0.6f + (v - 0.5f) * 0.8f;
                      const bool head = std::fabs(x) < 0.14f && y > 0.12f && y < 0.42f;
                      const bool handle = std::fabs(x) < 0.05f && y > -0.42f && y <= 0.12f;
                      return head || handle ? 1.0f : 0.0f;
                  }));
    writeHudImage(dir + "icon_ammodot.tga", 16, 16,
                  white([](float u, float v) { return clamp01((0.42f - radius(u, v)) * 16.0f); }));
    // A disk with its label and shutter.
    writeHudImage(dir + "quicksave.tga", 64, 64, white([](float u, float v) {
                      const bool body = u > 0.12f && u < 0.88f && v > 0.12f && v < 0.88f;
                      const bool label = u > 0.25f && u < 0.75f && v > 0.16f && v < 0.45f;
                      const bool shutter = u > 0.32f && u < 0.68f && v > 0.66f && v < 0.86f;
                      return body && !label && !shutter ? 1.0f : (label ? 0.4f : 0.0f);
                  }));
    // Eight points, the north one longest.
    writeHudImage(dir + "compassrose.tga", 64, 64, white([](float u, float v) {
                      const float r = radius(u, v);
                      const float a = std::atan2(v - 0.5f, u - 0.5f);
                      const float spike = std::pow(std::fabs(std::cos(2.0f * a)), 8.0f) * 0.3f +
                                          std::pow(std::fabs(std::cos(4.0f * a)), 16.0f) * 0.12f + 0.08f;
                      const float north = u > 0.45f && u < 0.55f && v > 0.5f ? 0.07f : 0.0f;
                      return clamp01((spike + north - r) * 40.0f) + band(r - 0.44f, 0.015f, texel) * 0.6f;
                  }));
    // A ring with an upward arrow: something to use.
    writeHudImage(dir + "useable_action.tga", 64, 64, white([](float u, float v) {
                      const float ring = band(radius(u, v) - 0.4f, 0.04f, texel);
                      const bool arrow =
                          (std::fabs(u - 0.5f) < 0.05f && v > 0.25f && v < 0.62f) ||
                          (v >= 0.55f && v < 0.78f && std::fabs(u - 0.5f) < (0.78f - v) * 0.9f);
                      return std::max(ring, arrow ? 1.0f : 0.0f);
                  }));
    // A warning disc with a grenade in it, and the arrow that points at it.
    writeHudImage(dir + "grenade_warning.tga", 64, 64, [](float u, float v) {
        const float disc = clamp01((0.45f - radius(u, v)) * 32.0f);
        const bool grenade = (std::fabs(u - 0.5f) < 0.1f && v > 0.45f && v < 0.7f) ||
                             (std::fabs(u - 0.5f) < 0.03f && v > 0.25f && v <= 0.45f);
        return grenade ? Colour{1.0f, 1.0f, 1.0f, 1.0f} : Colour{1.0f, 0.3f, 0.1f, disc * 0.8f};
    });
    writeHudImage(dir + "grenade_warning_arrow.tga", 32, 32, white([](float u, float v) {
                      return v > 0.2f && v < 0.85f && std::fabs(u - 0.5f) < (0.85f - v) * 0.7f ? 1.0f : 0.0f;
                  }));
    // A wedge pointing out from the screen centre, fading towards it. The
    // display lays the picture's top (v = 1) towards the centre and its
    // bottom (v = 0) towards the one who fired: the point is at the bottom.
    writeHudImage(dir + "pain_indicator.tga", 64, 32, white([](float u, float v) {
                      const float half = v * 0.5f;
                      return std::fabs(u - 0.5f) < half ? 1.0f - 0.6f * v : 0.0f;
                  }));
    writeHudImage(dir + "objective_circle.tga", 64, 64,
                  white([](float u, float v) { return band(radius(u, v) - 0.4f, 0.05f, texel); }));
    // A bar with end caps, drawn cut to the health left.
    writeHudImage(dir + "zephealth.tga", 256, 32, white([](float u, float v) {
                      const bool frame = v > 0.1f && v < 0.9f && u > 0.01f && u < 0.99f;
                      const bool inner = v > 0.25f && v < 0.75f && u > 0.03f && u < 0.97f;
                      return frame ? (inner ? 0.9f : 0.5f) : 0.0f;
                  }));
}

void buildPainImages() {
    const std::string dir = "base/interface/pain/";
    // Blood splats scattered over a clear sheet. The display multiplies what
    // lies below a splat by one minus the sheet's colour, so the sheet holds
    // what a splat takes away: much of the green and blue and some of the
    // red, which leaves the picture below dark red. A red sheet would take
    // the red away and leave cyan holes.
    const auto splats = [](int count, float size, unsigned seed) {
        return [count, size, seed](float u, float v) {
            float a = 0.0f;
            unsigned s = seed;
            for (int i = 0; i < count; ++i) {
                s = s * 1664525u + 1013904223u;
                const float cx = static_cast<float>(s >> 8 & 0xffff) / 65535.0f;
                s = s * 1664525u + 1013904223u;
                const float cy = static_cast<float>(s >> 8 & 0xffff) / 65535.0f;
                a = std::max(a, clamp01((size - std::hypot(u - cx, v - cy)) / size * 3.0f));
            }
            const Colour kept{0.5f, 0.06f, 0.05f};
            return Colour{1.0f - kept.r, 1.0f - kept.g, 1.0f - kept.b, a};
        };
    };
    writeHudImage(dir + "smallsplats.tga", 256, 256, splats(24, 0.05f, 7u));
    writeHudImage(dir + "bigsplats.tga", 256, 256, splats(8, 0.14f, 11u));
    // The screen's edges reddened, and a blur ring darkening towards them.
    writeHudImage(dir + "paincolor.tga", 128, 128, [](float u, float v) {
        const float edge = clamp01(radius(u, v) * 2.0f);
        return Colour{0.6f, 0.05f, 0.05f, edge * edge};
    });
    writeHudImage(dir + "painblur.tga", 128, 128, [](float u, float v) {
        const float edge = clamp01(radius(u, v) * 2.0f - 0.3f);
        return Colour{0.1f, 0.0f, 0.0f, edge};
    });
    // An arrow pointing up, the way the hit came from.
    writeHudImage(dir + "direction.tga", 64, 64, white([](float u, float v) {
                      return v > 0.15f && v < 0.9f && std::fabs(u - 0.5f) < (0.9f - v) * 0.5f ? 1.0f : 0.0f;
                  }));
}

// The HUD icons of the weapons the demo levels hold: wide silhouettes for the
// weapon panel.
void buildWeaponIcons() {
    // The Colt Navy revolver: barrel, cylinder, frame and grip.
    writeHudImage("base/weapon/coltnavy/icon.tga", 256, 64, white([](float u, float v) {
                      const bool barrel = u > 0.42f && u < 0.95f && v > 0.62f && v < 0.74f;
                      const bool cylinder = u > 0.32f && u < 0.5f && v > 0.5f && v < 0.8f;
                      const bool frame = u > 0.22f && u < 0.45f && v > 0.55f && v < 0.82f;
                      const bool grip = v > 0.12f && v <= 0.6f && u > 0.12f + (0.6f - v) * 0.25f &&
                                        u < 0.3f + (0.6f - v) * 0.25f;
                      const bool hammer = u > 0.2f && u < 0.26f && v >= 0.8f && v < 0.92f;
                      return barrel || cylinder || frame || grip || hammer ? 1.0f : 0.0f;
                  }));
    // The Springfield and the Henry: long rifles, barrel, receiver and stock.
    for (const char* path : {"base/weapon/springfield/icon.tga", "base/weapon/henryrifle/icon.tga"})
        writeHudImage(path, 256, 64, white([](float u, float v) {
                          const bool barrel = u > 0.4f && u < 0.98f && v > 0.6f && v < 0.68f;
                          const bool receiver = u > 0.3f && u < 0.45f && v > 0.5f && v < 0.72f;
                          const bool stock = u > 0.02f && u <= 0.3f && v > 0.3f + u * 0.6f && v < 0.72f;
                          return barrel || receiver || stock ? 1.0f : 0.0f;
                      }));
}

void buildHeartbeat() {
    // Lub-dub once a second: two low thumps, the second softer; the second
    // ends where the loop starts again.
    const std::string path = "base/sound/player/heartbeat.wav";
    report(writeSound(path, 1.0f,
                      [](float t) {
                          const auto thump = [t](float at, float strength) {
                              const float s = t - at;
                              return s < 0.0f
                                         ? 0.0f
                                         : strength * std::sin(2.0f * pi * 55.0f * s) * std::exp(-s * 18.0f);
                          };
                          return 0.9f * (thump(0.0f, 1.0f) + thump(0.28f, 0.7f));
                      }),
           path);
}

} // namespace

void buildHud() {
    buildReticles();
    buildIcons();
    buildPainImages();
    buildWeaponIcons();
    buildHeartbeat();
}

} // namespace content
