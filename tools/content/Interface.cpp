#include "tools/content/Interface.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/MovieDecoder.h"
#include "tools/content/ContentWriters.h"

namespace content {

// ---------------------------------------------------------------------------
// Interface pictures the game names

// The movie of the video state: a short clip of moving bars at 4:3 with a
// steady tone, in a container FFmpeg recognises by content under the name
// the state plays.
void buildMovie() {
    const std::string path = "base/video/trailer1.bik";
    makeParent(path);
    std::string fault;
    bool ok = zv::writeSampleMovie(path, 320, 240, 48, 24, fault, 440);
    if (!ok)
        std::fprintf(stderr, "content_builder: %s: %s\n", path.c_str(), fault.c_str());
    report(ok, path);
}

void buildInterface() {
    // The small buttons of the key-binding list.
    std::string path = "base/interface/menu/smallbutton_idle.tga";
    auto button = [](float glow) {
        return [glow](float u, float v) {
            const float edge = std::fmin(std::fmin(u, 1 - u) * 4.0f, std::fmin(v, 1 - v));
            const float a = clamp01(edge * 8.0f);
            return Colour{0.18f + glow * 0.5f, 0.22f + glow * 0.4f, 0.28f + glow * 0.2f, 0.4f + 0.5f * a};
        };
    };
    report(writeImage(path, 128, 32, true, button(0.0f)), path);
    path = "base/interface/menu/smallbutton_mouseover.tga";
    report(writeImage(path, 128, 32, true, button(0.6f)), path);
    // The arrows of the scrolling lists.
    auto arrow = [](bool up, float glow) {
        return [up, glow](float u, float v) {
            const float y = up ? v : 1 - v;
            const bool inside = y > 0.2f && y < 0.8f && std::fabs(u - 0.5f) < (0.8f - y) * 0.6f;
            return inside ? Colour{0.8f + glow * 0.2f, 0.8f + glow * 0.2f, 0.7f + glow * 0.3f, 1.0f}
                          : Colour{0, 0, 0, 0};
        };
    };
    // The overlay that fades in when the player has failed: the edges of the
    // screen darken to red.
    path = "base/interface/omfg.tga";
    report(writeImage(path, 256, 128, true,
                      [](float u, float v) {
                          const float edge = std::hypot(u - 0.5f, v - 0.5f) * 1.6f;
                          return Colour{0.45f, 0.02f, 0.02f, clamp01(edge * edge)};
                      }),
           path);
    // The menu's entries, its logo with the glow behind it, the eight gun
    // pictures the main page picks from and the gamma test ramp.
    auto mainButton = [](float glow) {
        return [glow](float u, float v) {
            const float fade = clamp01(std::fmin(u * 6.0f, (1 - u) * 1.5f)) * clamp01(std::fmin(v, 1 - v) * 8.0f);
            return Colour{0.2f + glow * 0.6f, 0.15f + glow * 0.35f, 0.1f + glow * 0.1f, fade * (0.35f + glow * 0.4f)};
        };
    };
    path = "base/interface/menu/mainbutton_idle.tga";
    report(writeImage(path, 256, 32, true, mainButton(0.0f)), path);
    path = "base/interface/menu/mainbutton_mouseover.tga";
    report(writeImage(path, 256, 32, true, mainButton(1.0f)), path);
    path = "base/interface/menu/menu_logo.tga";
    report(writeImage(path, 512, 128, true,
                      [](float u, float v) {
                          // Embers along a bar: the name is drawn by the menu's font.
                          const float bar = clamp01(1.0f - std::fabs(v - 0.7f) * 12.0f) * clamp01(std::fmin(u, 1 - u) * 6.0f);
                          const float ember = fractalNoise(u * 4, v, 8, 3, 171);
                          return Colour{0.9f, 0.45f + 0.3f * ember, 0.1f, bar * (0.5f + 0.5f * ember)};
                      }),
           path);
    path = "base/interface/menu/glow.tga";
    report(writeImage(path, 128, 128, true,
                      [](float u, float v) {
                          const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.0f;
                          const float a = clamp01(1.0f - r);
                          return Colour{1.0f, 0.6f, 0.25f, a * a};
                      }),
           path);
    for (int gun = 1; gun <= 8; ++gun) {
        path = "base/interface/menu/menu_gun" + std::to_string(gun) + ".tga";
        const float tilt = 0.05f * static_cast<float>(gun - 4);
        report(writeImage(path, 512, 256, true,
                          [tilt](float u, float v) {
                              // A long barrel over a stock, in silhouette.
                              const float y = v + tilt * (u - 0.5f);
                              const bool barrel = u > 0.25f && u < 0.95f && std::fabs(y - 0.45f) < 0.025f;
                              const bool stock = u > 0.08f && u < 0.4f && y > 0.45f && y < 0.45f + (0.4f - u) * 0.5f;
                              return (barrel || stock) ? Colour{0.5f, 0.35f, 0.2f, 0.45f} : Colour{0, 0, 0, 0};
                          }),
               path);
    }
    path = "base/interface/gammaramp.tga";
    report(writeImage(path, 192, 32, false,
                      [](float u, float) {
                          const float g = std::floor(u * 6.0f) / 5.0f * 0.25f;
                          return Colour{g, g, g};
                      }),
           path);
    for (bool up : {true, false})
        for (bool rollover : {false, true}) {
            path = std::string("base/interface/levelselect/scroll") + (up ? "up" : "down") +
                   (rollover ? "_rollover" : "") + ".tga";
            report(writeImage(path, 32, 32, true, arrow(up, rollover ? 1.0f : 0.0f)), path);
        }
}

} // namespace content
