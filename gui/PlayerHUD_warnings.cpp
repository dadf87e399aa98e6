// Danger warnings: live explosives near the player get an icon and an arrow
// on a ring around the centre pointing towards them; low health darkens the
// screen with flashing splats while a heartbeat beats.
#include <cmath>

#include "character/Player.h"
#include "gui/Draw2D.h"
#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "gui/PlayerHUD.h"
#include "gui/PlayerHUD_local.h"
#include "render/GL.h"

namespace zv {

namespace {

constexpr float warningRange = 50.0f;
constexpr float lowHealth = 0.35f;

// The flat screen direction (x, y down) of a bearing; false for none.
bool ringDirection(const Vector4& bearing, float& ux, float& uy) {
    const float length = std::sqrt(bearing.x * bearing.x + bearing.z * bearing.z);
    if (!(length > 0.0f))
        return false;
    ux = bearing.x / length;
    uy = bearing.z / length;
    return true;
}

// The splats' strength for the timers: rising as the flash runs out, then
// falling with the warning timer.
float splatStrength(const HudLowHealthTimers& t) {
    if (t.flash > 0.0f)
        return 1.0f - t.flash;
    if (t.heartbeat > 0.0f)
        return t.heartbeat * 0.5f;
    return 0.0f;
}

} // namespace

float PlayerHUD::grenadeWarningAlpha(float distanceSquared) {
    if (!(distanceSquared < warningRange * warningRange))
        return 0.0f;
    return getHudRed().w * (1.0f - distanceSquared / (warningRange * warningRange));
}

void PlayerHUD::trackExplosive(const Ref<Object>& explosive) {
    if (explosive.isValid())
        mExplosives.push_back(explosive);
}

void PlayerHUD::pruneExplosives() {
    for (std::size_t i = 0; i < mExplosives.size();) {
        if (mExplosives[i].isNull()) {
            mExplosives[i] = mExplosives.back();
            mExplosives.pop_back();
        } else {
            ++i;
        }
    }
}

Vector4 PlayerHUD::getBearing(const Vector4& point) const {
    const Vector4 q = mPlayer ? mPlayer->getPosition() : Vector4();
    float dx = point.x - q.x, dy = point.y - q.y, dz = point.z - q.z;
    const float lengthSquared = dx * dx + dy * dy + dz * dz;
    if (lengthSquared < 0.00001f)
        return Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    dx *= inverse, dy *= inverse, dz *= inverse;
    if (!mPlayer)
        return Vector4(dx, 0.0f, dz, 0.0f);
    // Into the player's frame: the transpose of the orientation.
    const float* m = mPlayer->orientation.M;
    return Vector4(m[0] * dx + m[1] * dy + m[2] * dz, 0.0f, m[8] * dx + m[9] * dy + m[10] * dz, 0.0f);
}

bool PlayerHUD::ringMarkerCorners(const Vector4& point, float width, float height, float radius,
                                  float corners[8]) const {
    float ux = 0.0f, uy = 0.0f;
    // An explosive straight above or below the player points nowhere.
    if (!ringDirection(getBearing(point), ux, uy))
        return false;
    const float cx = mAspect * 0.5f + radius * ux, cy = 0.5f + radius * uy;
    // Across the ring (w) and along the bearing (h).
    const float px = -uy * width * 0.5f, py = ux * width * 0.5f;
    const float hx = ux * height * 0.5f, hy = uy * height * 0.5f;
    const float c[8] = {cx - px - hx, cy - py - hy, cx + px - hx, cy + py - hy,
                        cx + px + hx, cy + py + hy, cx - px + hx, cy - py + hy};
    for (int i = 0; i < 8; ++i)
        corners[i] = c[i];
    return true;
}

void PlayerHUD::drawGrenadeWarnings() {
    if (mExplosives.empty())
        return;
    const HudResources& r = hudResources();
    const Vector4 q = mPlayer ? mPlayer->getPosition() : Vector4();
    const Vector4& red = getHudRed();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    // The alpha of the warning for an explosive, or none beyond the range.
    const auto warning = [&](const Ref<Object>& e, float& alpha) {
        if (e.isNull())
            return false;
        const Vector4 p = e->getPosition();
        alpha = grenadeWarningAlpha((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) +
                                    (p.z - q.z) * (p.z - q.z));
        return alpha > 0.0f;
    };
    if (r.grenadeWarningArrow.isValid())
        r.grenadeWarningArrow->bind();
    glBegin(GL_QUADS);
    for (const Ref<Object>& e : mExplosives) {
        float alpha = 0.0f, c[8];
        if (!warning(e, alpha) || !ringMarkerCorners(e->getPosition(), 0.053f, 0.053f, 0.258f, c))
            continue;
        setHudDrawColor(red.x, red.y, red.z, alpha);
        const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            glTexCoord2f(uv[2 * k], uv[2 * k + 1]);
            glVertex2f(c[2 * k], c[2 * k + 1]);
        }
    }
    glEnd();
    if (r.grenadeWarning.isValid())
        r.grenadeWarning->bind();
    for (const Ref<Object>& e : mExplosives) {
        float alpha = 0.0f, ux = 0.0f, uy = 0.0f;
        if (!warning(e, alpha) || !ringDirection(getBearing(e->getPosition()), ux, uy))
            continue;
        setHudDrawColor(red.x, red.y, red.z, alpha);
        const float x = mAspect * 0.5f + 0.212f * ux, y = 0.5f + 0.212f * uy, h = 0.0265f;
        drawTexturedQuad(x - h, y - h, x + h, y + h, 0.0f, 1.0f, 1.0f, 0.0f);
    }
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void PlayerHUD::updateLowHealth(float dt) {
    HudLowHealthTimers& t = hudLowHealthTimers();
    if (t.flash > 0.0f)
        t.flash -= dt;
    if (t.heartbeat > 0.0f)
        t.heartbeat -= dt;
    const Ref<SoundEffect>& heartbeat = hudResources().heartbeat;
    if (heartbeat.isNull())
        return;
    if (t.flash <= 0.0f && t.heartbeat <= 0.0f) {
        heartbeat->cancel();
        return;
    }
    const float v = splatStrength(t);
    if (v > 0.01f) {
        heartbeat->play();
        heartbeat->setVolume(v);
    }
}

float PlayerHUD::stepLowHealth(float healthFraction) {
    HudLowHealthTimers& t = hudLowHealthTimers();
    if (healthFraction > lowHealth && t.heartbeat < 0.0f && t.flash < 0.0f)
        return -1.0f;
    if (healthFraction < lowHealth) {
        // A new warning cycle flashes first; the warning holds while health
        // stays low.
        if (t.heartbeat < 0.0f)
            t.flash = 1.0f;
        t.heartbeat = 2.0f;
    }
    return splatStrength(t);
}

void PlayerHUD::drawLowHealth() {
    const float h = mPlayer ? mPlayer->getHealthFraction() : 1.0f;
    const float b = stepLowHealth(h);
    if (b < 0.0f)
        return;
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // The splats darken what lies below them in proportion to b.
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    const Ref<Texture>& splats = hudResources().bigSplats;
    if (splats.isValid())
        splats->bind();
    glColor4f(b, b, b, 1.0f);
    drawTexturedQuad(0.0f, 0.0f, mAspect, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glPopAttrib();
}

} // namespace zv
