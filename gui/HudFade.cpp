/*
 * Counts the display's fade timers down and turns each into an opacity. start arms a timer, update
 * works out its level and combines it with the peak, an optional pulse and the shared throb, and
 * drawing code reads alpha. A throbbing timer uses whatever value advanceHudPulse last stored, so
 * that call belongs before advanceHudFades.
 */
#include "gui/HudFade.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr float holdForever = 10000.0f;

// part / whole, 0 for a share of nothing: a fade or pulse started with no
// fade time ends at 0 rather than at 0 / 0.
float share(float part, float whole) {
    return whole > 0.0f ? part / whole : 0.0f;
}

} // namespace

void HudFade::update(float dt) {
    elapsed += dt;
    bool pulsed = false;
    float strength = 0.0f;
    if (remaining >= holdForever) {
        level = 1.0f;
    } else if (active && remaining > 0.0f) {
        remaining -= dt;
        if (remaining < 0.0f)
            active = false;
        // After start(8, 1.5, 0.95), 0.75 s left gives a level of 0.5 and, without pulse or throb,
        // an alpha of 0.475.
        level = remaining > fadeDuration ? 1.0f : share(std::max(remaining, 0.0f), fadeDuration);
        if (pulseRemaining > 0.0f) {
            pulsed = true;
            pulseRemaining = std::max(pulseRemaining - dt, 0.0f);
            strength = pulseRemaining > pulseDuration ? 1.0f : share(pulseRemaining, pulseDuration);
        }
    }
    // The pulse comes on top of the faded peak, so alpha can exceed maxAlpha while it lasts.
    alpha = maxAlpha * level + (pulsed ? pulseAmount * strength : 0.0f);
    if (throb)
        alpha *= hudPulse().value;
}

void HudFade::start(float holdTime, float fadeTime, float peak, bool throbbing) {
    remaining = hold = holdTime;
    fadeDuration = fadeTime;
    maxAlpha = peak;
    throb = throbbing;
    stage = 0;
    elapsed = 0.0f;
    active = true;
}

void HudFade::cut() {
    remaining = hold = fadeDuration = 0.0f;
    throb = false;
    elapsed = 0.0f;
    active = true;
}

std::array<HudFade, hudFadeCount>& hudFades() {
    static std::array<HudFade, hudFadeCount> fades;
    return fades;
}

float getAmmoDisplayAlpha() {
    return hudFades()[hudFadeLoaded].alpha;
}

HudPulse& hudPulse() {
    static HudPulse pulse;
    return pulse;
}

void advanceHudPulse(float dt) {
    HudPulse& p = hudPulse();
    p.phase += 8.0f * dt;
    p.value = (std::sin(p.phase) * 0.5f + 0.5f) * 0.33f + 0.66f;
}

void restartHudPulse() {
    hudPulse() = HudPulse();
}

void advanceHudFades(float dt, int last) {
    std::array<HudFade, hudFadeCount>& f = hudFades();
    for (int i = hudFadeMarbles; i <= hudFadeReloadRing; ++i)
        f[static_cast<std::size_t>(i)].update(dt);
    f[hudFadePrompt].update(dt);
    // Capping last at the save notice keeps the prompt, index 15 and already advanced above, from
    // moving twice; a last below the compass skips this loop.
    for (int i = hudFadeCompass; i <= std::min(last, static_cast<int>(hudFadeSaveNotice)); ++i)
        f[static_cast<std::size_t>(i)].update(dt);
}

} // namespace zv
