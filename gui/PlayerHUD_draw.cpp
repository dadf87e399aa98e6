// The display's drawing: the order of the elements in the 2D space, the
// crosshair and reload ring at the centre, the weapon panels bottom left and
// the ammunition counters bottom right. The weapons' own overlays have no
// drawing step yet.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "character/Player.h"
#include "gui/Draw2D.h"
#include "gui/HudFade.h"
#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "gui/HudWeapons.h"
#include "gui/PlayerHUD.h"
#include "gui/PlayerHUD_local.h"
#include "render/GL.h"
#include "weapon/Weapon.h"

namespace zv {

namespace {

// Half sizes in the 2D space, whose height is 1: a reticle at the smallest spans 0.05 of the
// screen's height, at the largest 0.198.
constexpr float smallestReticle = 0.025f;
constexpr float largestReticle = 0.099f;
constexpr float hudFontSize = 0.04625f;
// The AMP-60 aims with its own sight and shows no reticle.
constexpr std::int32_t weaponAmp60 = 23;
constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;

// Widening character by character is enough here because std::to_string gives only ASCII digits
// and a minus sign.
std::u16string decimal(std::int32_t value) {
    const std::string narrow = std::to_string(value);
    return std::u16string(narrow.begin(), narrow.end());
}

} // namespace

// Scales the bloom by 0.65 of the field of view, so the same bloom looks larger when zoomed in. A
// bloom of 2 at a field of view of 60 gives 2 / 39, about 0.051; results outside the two limits
// are clamped.
void PlayerHUD::reticleShape(float bloom, float fieldOfView, float& halfSize, float& alpha) {
    // Without a field of view there is no angle to spread over.
    const float s = fieldOfView > 0.0f ? bloom / (fieldOfView * 0.65f) : smallestReticle;
    halfSize = std::clamp(s, smallestReticle, largestReticle);
    if (halfSize < 0.0495f) {
        alpha = 0.8649f;
    } else {
        // The falling part of the curve meets the constant part without a jump: at 0.0495, half
        // the largest size, t is 0.93 and its square 0.8649. At the largest size t is 0.465,
        // giving about 0.216. Changing one of these constants alone makes the alpha jump as the
        // reticle grows.
        const float t = 0.93f - (halfSize / largestReticle) * 0.93f + 0.465f;
        alpha = t * t;
    }
    alpha = std::max(alpha, 0.2f);
}

Vector4 PlayerHUD::crosshairColour(const HudWeaponView& weapon, float& alpha) {
    Vector4 c = getHudColor();
    // Blends colour and alpha by the same strength f, which must lie in 0 to 1. The alpha moves
    // towards 1, so feedback also makes a faint reticle more solid: 0.8649 at f 0.5 becomes about
    // 0.932.
    const auto tint = [&](const Vector4& towards, float f) {
        const auto mix = [f](float to, float from) { return to * f + from * (1.0f - f); };
        c = Vector4(mix(towards.x, c.x), mix(towards.y, c.y), mix(towards.z, c.z), mix(towards.w, c.w));
        alpha = alpha * (1.0f - f) + f;
    };
    // A hit hides a warning: the two tints are never mixed, and the warning shows only once the
    // hit feedback has run down to 0.
    if (weapon.hitFeedback > 0.0f)
        tint(getHudGreen(), weapon.hitFeedback);
    else if (weapon.warningFeedback > 0.0f)
        tint(getHudRed(), weapon.warningFeedback);
    return c;
}

Vector4 PlayerHUD::noticeColour(bool empty, float fadeAlpha) {
    Vector4 c = empty ? getHudRed() : getHudColor();
    c.w *= fadeAlpha;
    return c;
}

std::vector<HudRect> PlayerHUD::ammoDotRects(std::int32_t count, float x, float firstSign) {
    std::vector<HudRect> dots;
    float side = firstSign;
    for (std::int32_t k = 0; k < count; ++k) {
        const float rise = 0.013f * static_cast<float>(k);
        dots.push_back(HudRect{x, 0.915f - rise, x + side * 0.013f, 0.928f - rise});
        side = -side;
    }
    return dots;
}

// The side anchors keep a margin of 0.0375 of the width: at 4:3 the left one is 0.05 and the right
// one about 1.283.
void PlayerHUD::setAnchors(float aspect) {
    mAspect = aspect;
    mCentreX = aspect * 0.5f;
    mRightX = aspect * 0.9625f;
    mLeftX = aspect * 0.0375f;
}

// Picks one of four layouts: title card, map, normal display or cutscene. The map takes precedence
// over the title card, and a cutscene over the map. Of these only the title card can be combined
// with a cutscene, by falling through to the end of the method.
void PlayerHUD::draw() {
    const float amount = mPlayer ? mPlayer->cutsceneTime : 0.0f;
    const bool letterboxed = amount > 0.0f;
    const bool mapShown = mMap.isShown();
    if (!mapShown && !letterboxed && mVisible)
        drawStep("item highlight", &PlayerHUD::drawItemHighlight);
    // This has to come before the 2D steps, since they place themselves by the anchors it sets
    // from the current aspect. The item highlight is drawn earlier because it still needs the 3D
    // view.
    setAnchors(begin2D());
    if (mTitleTime > 0.0f && !mapShown) {
        // Nothing but the title card and the message panel shows while it
        // runs.
        beginHudState();
        drawStep("title", &PlayerHUD::drawTitle);
        // In a cutscene the messages are left to the shared end of the method, which would
        // otherwise draw them a second time.
        if (!letterboxed)
            drawStep("messages", &PlayerHUD::drawMessages);
        endHudState();
        if (!letterboxed) {
            end2D();
            return;
        }
    } else if (!letterboxed && mapShown) {
        beginHudState();
        drawStep("map", &PlayerHUD::drawMap);
        drawStep("messages", &PlayerHUD::drawMessages);
        endHudState();
        // Called directly and not through drawStep, so it leaves no entry in drawSteps; the same
        // goes for the weapon's own drawHud below.
        drawWeaponDebug();
        end2D();
        return;
    } else if (!letterboxed) {
        beginHudState();
        // Hiding the display removes only the steps under this test and the later one; messages,
        // hint and zeppelin bar are drawn regardless. The reload ring is advanced by the crosshair
        // step, so it also stands still while the display is hidden, the map is up or a title or
        // cutscene runs.
        if (mVisible) {
            drawStep("crosshair", &PlayerHUD::drawCrosshair);
            drawStep("weapon panels", &PlayerHUD::drawWeaponPanels);
            drawStep("ammo", &PlayerHUD::drawAmmo);
            drawStep("prompt", &PlayerHUD::drawPrompt);
            drawStep("save notice", &PlayerHUD::drawSaveNotice);
            drawStep("compass", &PlayerHUD::drawCompass);
        }
        drawStep("messages", &PlayerHUD::drawMessages);
        drawStep("hint", &PlayerHUD::drawHint);
        // The HUD state is closed before the weapon draws its own marks, and the steps after it
        // also run outside that state, so they can't count on what beginHudState sets.
        endHudState();
        if (mVisible) {
            // The weapon's own marks over the view (a scope's, a designator's).
            if (mPlayer)
                if (Weapon* weapon = mPlayer->mainWeapons.activeWeapon())
                    weapon->drawHud();
            drawStep("grenade warnings", &PlayerHUD::drawGrenadeWarnings);
            drawStep("low health", &PlayerHUD::drawLowHealth);
            drawStep("damage indicators", &PlayerHUD::drawDamageIndicators);
            drawStep("objective markers", &PlayerHUD::drawObjectiveMarkers);
        }
        drawStep("zeppelin health", &PlayerHUD::drawZeppelinHealth);
        drawWeaponDebug();
        end2D();
        return;
    }
    // Only a cutscene amount above 0 leads here, but the bars also need the flag: with the flag
    // clear the display is gone and just the messages remain.
    if (mPlayer && mPlayer->cutsceneFlag)
        drawStep("letterbox", &PlayerHUD::drawLetterbox);
    beginHudState();
    drawStep("messages", &PlayerHUD::drawMessages);
    endHudState();
    end2D();
}

void PlayerHUD::drawWeaponDisplayUnseen(Weapon& standIn) {
    if (!mPlayer)
        return;
    // The fades are shared global state, so they are copied before being overwritten. The ring is
    // copied too, because the crosshair step runs stepReloadRing, which changes both the ring and
    // its fade.
    std::array<HudFade, hudFadeCount>& fades = hudFades();
    const std::array<HudFade, hudFadeCount> keptFades = fades;
    const RingState keptRing = mRing;
    for (HudFade& fade : fades) {
        fade.active = true;
        fade.alpha = 1.0f;
    }
    mRing.shown = true;
    mStandIn = &standIn;
    setAnchors(begin2D());
    beginHudState();
    drawStep("crosshair", &PlayerHUD::drawCrosshair);
    drawStep("weapon panels", &PlayerHUD::drawWeaponPanels);
    drawStep("ammo", &PlayerHUD::drawAmmo);
    endHudState();
    end2D();
    mStandIn = nullptr;
    mRing = keptRing;
    fades = keptFades;
}

void PlayerHUD::drawMap() {
    mMap.draw();
}

void PlayerHUD::drawWeaponDebug() {
    // The weapon's debug crosshair ("gun.debug").
    if (mPlayer)
        if (Weapon* weapon = mPlayer->mainWeapons.activeWeapon())
            weapon->drawDebugCrosshair();
}

void PlayerHUD::drawLetterbox() {
    const float h = letterboxHeight(mPlayer ? mPlayer->cutsceneTime : 0.0f);
    // Saves the texture and blend switches, so the bars can be plain opaque black. The current
    // colour is not part of this group, which is why it is set back to white by hand below.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    setHudDrawColor(0.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    // The first pass draws the top bar from 0 to h, the second the bottom bar from 1 - h to 1.
    for (const float y0 : {0.0f, 1.0f - h}) {
        glVertex2f(0.0f, y0);
        glVertex2f(mAspect, y0);
        glVertex2f(mAspect, y0 + h);
        glVertex2f(0.0f, y0 + h);
    }
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

// Keeps the ring in step with the weapon through the fade's stage: 1 while a reload or jam runs, 2
// while the finished ring fades out. Call it once per drawn frame and before drawReloadRing, which
// reads the stage and the ring set here.
bool PlayerHUD::stepReloadRing(const HudWeaponView& weapon, float& progress) {
    // A tried quick reload counts as finished even if the weapon is still reloading, so the ring
    // stops at the moment of the attempt.
    const bool busy = (weapon.reloading && !weapon.quickReloadTried) || weapon.jammed;
    const bool same = weapon.type == mRing.weaponType;
    HudFade& fade = hudFades()[hudFadeReloadRing];
    // Only the first busy frame gets here; it clears the outcome of the previous reload so that
    // its colour can't carry over.
    if (busy && !mRing.active) {
        mRing.windowHit = false;
        mRing.progress = 0.0f;
        mRing.jammed = false;
        fade.start(10000.0f, 1.5f, 0.7f);
        fade.stage = 1;
        mRing.active = true;
        mRing.shown = true;
    } else if (!busy && mRing.active) {
        // The ring freezes and fades out in the colour of the reload's end.
        const std::int32_t stage = fade.stage;
        // The stage is read before start and written back one higher, so it becomes 2 whatever
        // start does to it. The current maximum alpha is passed on to keep the ring's brightness.
        fade.start(1.5f, 1.5f, fade.maxAlpha);
        fade.stage = stage + 1;
        mRing.active = false;
        mRing.shown = true;
    }
    mRing.weaponType = weapon.type;
    // Runs after the two cases above and overrides them. If the new weapon is itself busy,
    // clearing active makes the next frame begin a fresh ring; otherwise the ring stays hidden
    // until the next reload or jam.
    if (!same) {
        // Another weapon: the ring goes at once.
        const std::int32_t stage = fade.stage;
        fade.cut();
        fade.stage = stage + 1;
        mRing.active = false;
        mRing.shown = false;
    }
    // Once the weapon is no longer busy the last progress is kept, so a reload stopped at 0.6
    // fades out as a 0.6 arc.
    if (busy)
        mRing.progress = weapon.reloadProgress;
    progress = mRing.progress;
    return busy;
}

void PlayerHUD::drawCrosshair() {
    Weapon* w = weaponInHand();
    if (!w)
        return;
    const HudWeaponView v = viewHudWeapon(*w);
    // A weapon with iron sights loses the reticle as soon as aiming begins; one without keeps it
    // while aiming.
    if (v.showsReticle && (!v.ironSights || v.aimAmount == 0.0f) && v.type != weaponAmp60) {
        float s = 0.0f, a = 0.0f;
        reticleShape(v.bloom, mPlayer->getFieldOfView(), s, a);
        const Vector4 c = crosshairColour(v, a);
        glPushMatrix();
        glTranslatef(mCentreX, 0.5f, 0.0f);
        setHudDrawColor(c.x, c.y, c.z, a);
        drawImage(hudReticleTexture(), HudRect{-s, -s, s, s});
        if (reticleHasDot()) {
            // The dot keeps its size and alpha whatever the bloom, so the centre stays readable
            // when the reticle is wide and faint.
            setHudDrawColor(c.x, c.y, c.z, 0.95f);
            drawImage(hudReticleDotTexture(), HudRect{-0.005f, -0.005f, 0.005f, 0.005f});
        }
        glPopMatrix();
    }
    float progress = 0.0f;
    // Stepped outside the reticle's test, so the ring also works for weapons that show no reticle.
    // The state advances even for a weapon without quick reload; only the drawing depends on it.
    const bool busy = stepReloadRing(v, progress);
    if (v.quickReload && (busy || hudFades()[hudFadeReloadRing].active) && mRing.shown)
        drawReloadRing(v, progress);
}

void PlayerHUD::drawReloadRing(const HudWeaponView& weapon, float progress) {
    const HudFade& fade = hudFades()[hudFadeReloadRing];
    // The enable group restores the texture, blend and depth-test switches, the colour-buffer
    // group the blend function.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glLineWidth(1.0f);
    const float A = fade.alpha;
    glTranslatef(mCentreX, 0.5f, 0.0f);
    const bool ok = weapon.inQuickReloadWindow;
    const bool jammed = weapon.jammed;
    // The outcome is noted on each running frame, so after the end the last one noted chooses the
    // fade-out colour: green if the reload stopped inside the window, red after a jam.
    if (fade.stage == 1) {
        mRing.jammed = jammed;
        mRing.windowHit = ok;
    }
    const Vector4& colour = getHudColor();
    const Vector4& red = getHudRed();
    const Vector4& green = getHudGreen();
    if (jammed || (fade.stage == 2 && mRing.jammed)) {
        const float p = hudPulse().value;
        setHudDrawColor(red.x * p, red.y * p, red.z * p, red.w * 0.5f * A);
    } else if (ok || (fade.stage == 2 && mRing.windowHit)) {
        setHudDrawColor(green.x, green.y, green.z, green.w * 0.5f * A);
    } else {
        setHudDrawColor(colour.x, colour.y, colour.z, colour.w * 0.5f * A);
    }
    // The arc grows with the progress: 0.25 gives a quarter circle.
    drawBand(0.0f, twoPi * progress, 100, 0.1f, 0.11f);
    setHudDrawColor(colour.x, colour.y, colour.z, colour.w * 0.5f * A);
    drawBandOutline(0.0f, twoPi * progress, 100, 0.1f, 0.11f);
    // The quick-reload window comes last, over the arc, and its band reaches 0.005 further on both
    // sides. A window from 0.5 to 0.7 starts at half a turn and spans a fifth of one.
    const float start = twoPi * weapon.windowStart;
    const float span = twoPi * (weapon.windowEnd - weapon.windowStart);
    setHudDrawColor(green.x, green.y, green.z, green.w * 0.4f * A);
    drawBand(start, span, 20, 0.095f, 0.115f);
    setHudDrawColor(green.x, green.y, green.z, green.w * A);
    drawBandOutline(start, span, 20, 0.095f, 0.115f);
    glPopMatrix();
    glPopAttrib();
}

void PlayerHUD::drawWeaponPanels() {
    if (!mPlayer)
        return;
    const std::array<HudFade, hudFadeCount>& f = hudFades();
    const WeaponInventory& inventory = mPlayer->mainWeapons;
    Weapon* a = weaponInHand();
    const Weapon* b = mStandIn ? mStandIn : hudActiveWeapon(inventory, true);
    const Weapon* c = mStandIn ? mStandIn : hudAlternateWeapon(inventory);
    const float x0 = mLeftX;
    // With the Stun Marbles in hand the main icon shrinks to the size of the alternate one and
    // follows the alternate's fade.
    const bool marbles = a && a->getType() == weaponStunMarbles;
    const float width = marbles ? 0.236f : 0.35f;
    const float height = marbles ? 0.06f : 0.09f;
    // No weapon counts as spent, and a weapon turns red only when both its loaded and carried
    // rounds are gone.
    const auto spent = [](const Weapon* w) { return !w || w->loadedRounds + w->carriedRounds == 0; };

    if (f[hudFadeWeapon].active) {
        const float panelAlpha = marbles ? f[hudFadeAlternate].alpha : f[hudFadeWeapon].alpha;
        if (b) {
            if (const Ref<Texture> icon = getWeaponIcon(b->getType()); icon.isValid()) {
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                setDrawColour(noticeColour(spent(b), panelAlpha));
                drawImage(icon, HudRect{x0, 0.853f, x0 + width, 0.853f + height});
            }
        }
        Ref<Font> font = getHudFont();
        if (a && font.isValid()) {
            const std::u16string name = viewHudWeapon(*a).name;
            setDrawColour(noticeColour(false, f[hudFadeWeapon].alpha));
            // The font is shared, so its cell ratio and size are put back after the name is drawn.
            const float ratio = font->getCellRatio();
            const float size = font->getSize();
            font->setCellRatio(1.0f);
            font->setSize(hudFontSize);
            drawTextAt(*font, x0 - 0.024f, 0.924969f, name);
            font->setCellRatio(ratio);
            font->setSize(size);
        }
    }
    if (f[hudFadeAlternate].active && c) {
        if (const Ref<Texture> icon = getWeaponIcon(c->getType()); icon.isValid()) {
            setDrawColour(noticeColour(spent(c), f[hudFadeAlternate].alpha));
            drawImage(icon, HudRect{x0, 0.795f, x0 + 0.236f, 0.855f});
        }
    }
    if (f[hudFadeMarbles].active || f[hudFadeMarblesShown].active) {
        if (const Weapon* m = inventory.findWeapon(weaponStunMarbles).get()) {
            const std::int32_t n = m->loadedRounds;
            const float x = x0 - 0.024f;
            const HudResources& r = hudResources();
            setDrawColour(noticeColour(n == 0, f[hudFadeMarbles].alpha));
            drawImage(r.marblesIcon, HudRect{x - 0.02475f, 0.92725f, x + 0.02475f, 0.97675f});
            // The first dot goes left of x here, while the grenade dots on the other side of the
            // screen start on the right. With no marbles left there are no dots, only the red
            // icon.
            for (const HudRect& dot : ammoDotRects(n, x, -1.0f))
                drawImage(r.ammoDot, dot);
        }
    }
}

void PlayerHUD::drawAmmo() {
    if (!mPlayer)
        return;
    const std::array<HudFade, hudFadeCount>& f = hudFades();
    Weapon* w = weaponInHand();
    const float right = mRightX;
    Ref<Font> font = getHudFont();
    // Stun Marbles are left out because their count is already shown as dots by drawWeaponPanels.
    if ((f[hudFadeReserve].active || f[hudFadeLoaded].active) && w && w->getType() != weaponStunMarbles &&
        !viewHudWeapon(*w).infiniteAmmo && font.isValid()) {
        const float ratio = font->getCellRatio();
        const float size = font->getSize();
        font->setCellRatio(1.0f);
        // Right-aligned: each count ends at its anchor.
        const auto counter = [&](std::int32_t count, float fadeAlpha, float textSize, float end, float y) {
            setDrawColour(noticeColour(count == 0, fadeAlpha));
            // The size must be set before measuring, since the width to subtract depends on it.
            font->setSize(textSize);
            const std::u16string text = decimal(count);
            font->resetCursor();
            drawTextAt(*font, end - font->measureWidth(text), y, text);
        };
        counter(w->loadedRounds, f[hudFadeLoaded].alpha, 0.185f, right + 0.012f, 0.723969f);
        counter(w->carriedRounds, f[hudFadeReserve].alpha, 0.111f, right + 0.007f, 0.841f);
        font->setCellRatio(ratio);
        font->setSize(size);
    }
    if (f[hudFadeGrenadeDots].active) {
        const Weapon* grenade = mPlayer->secondWeapons.findWeapon(weaponStickGrenade).get();
        const std::int32_t n = grenade ? grenade->loadedRounds : 0;
        const float x = right + 0.024f;
        const HudResources& r = hudResources();
        setDrawColour(noticeColour(n == 0, f[hudFadeGrenadeIcon].alpha));
        drawImage(r.grenadeIcon, HudRect{x - 0.02475f, 0.92725f, x + 0.02475f, 0.97675f});
        setDrawColour(noticeColour(false, f[hudFadeGrenadeDots].alpha));
        for (const HudRect& dot : ammoDotRects(n, x, 1.0f))
            drawImage(r.ammoDot, dot);
    }
}

} // namespace zv
