#pragma once
// The fade timers every transient element of the heads-up display takes its
// opacity from, and the HUD pulse that makes an element throb.
//
// A starter sets a timer's hold time, fade-out time and peak opacity (usually
// through HudFade::start); the display's update advances all sixteen once per
// frame; a drawing step draws its element while the timer's active flag is
// set, with its colour's alpha multiplied by the timer's alpha. A hold of
// 10000 or more holds until the next start. An optional pulse adds an extra
// opacity that decays over its own time; with throb set the output follows
// the HUD pulse, which swings between 0.66 and 0.99 about 1.27 times a
// second.
//
//     HudFade& ammo = hudFades()[hudFadeLoaded];
//     ammo.start(8.0f, 1.5f, 0.95f);     // full strength 6.5 s, then 1.5 s out
//
// Main thread only: the timers and the pulse are plain globals shared by
// every display.

#include <array>
#include <cstdint>

namespace zv {

struct HudFade {
    // Seconds left; 10000 or more holds indefinitely.
    float remaining = -1.0f;
    bool active = false;
    float level = 1.0f;
    float alpha = 0.7f;
    // A free counter of the starters' phases (reload ring, compass, save
    // notice).
    std::int32_t stage = 0;
    // Seconds since the last start; grows while inactive too.
    float elapsed = 0.0f;
    float pulseRemaining = -1.0f;
    float pulseDuration = 0.0f;
    float pulseAmount = 0.0f;
    bool throb = false;
    float hold = 4.0f;
    float fadeDuration = 1.5f;
    float maxAlpha = 0.7f;

    void update(float dt);
    // remaining and hold = holdTime, the fade time and peak, throb as given,
    // stage 0, elapsed 0, active.
    void start(float holdTime, float fadeTime, float peak, bool throbbing = false);
    // A hold that ends at once and shows nothing (the reload ring's reset).
    void cut();
};

// The timers by element.
enum HudFadeIndex : int {
    hudFadeMarbles = 0,
    hudFadeMarblesShown = 1,
    hudFadeWeapon = 2,
    hudFadeAlternate = 3,
    hudFadeGrenadeIcon = 4,
    hudFadeGrenadeDots = 5,
    hudFadeReserve = 6,
    hudFadeLoaded = 7,
    hudFadeReloadRing = 8,
    hudFadeCompass = 9,
    hudFadeMapHint = 10,
    hudFadeObjective = 11,
    hudFadeSubtitles = 12,
    hudFadeUnused = 13,
    hudFadeSaveNotice = 14,
    hudFadePrompt = 15,
};
constexpr int hudFadeCount = 16;

std::array<HudFade, hudFadeCount>& hudFades();

// The alpha of the loaded-rounds display (0.7 until it first fades): a
// weapon's own gauge over the view fades with it.
float getAmmoDisplayAlpha();

struct HudPulse {
    float phase = 0.0f;
    float value = 0.5f;
};
HudPulse& hudPulse();
// phase += 8 dt; value = (sin(phase) × 0.5 + 0.5) × 0.33 + 0.66.
void advanceHudPulse(float dt);
// Back to phase 0 and value 0.5 (every level load).
void restartHudPulse();
// Every timer advanced once, in the display's order: 0 to 8, 15, 9 to last
// (the display advances the save notice's timer itself, after the compass's
// phase).
void advanceHudFades(float dt, int last = hudFadeSaveNotice);

} // namespace zv
