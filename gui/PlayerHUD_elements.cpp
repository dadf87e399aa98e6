// The display's own elements: the level title card, the save notice, the
// compass with its map hint, the zeppelin bar and the damage direction
// indicators; and the drawing helpers the display's files share.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "character/Player.h"
#include "core/Translation.h"
#include "gui/Draw2D.h"
#include "gui/HudFade.h"
#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "gui/PlayerHUD.h"
#include "gui/PlayerHUD_local.h"
#include "render/GL.h"

namespace zv {

namespace {

// Point i of count + 1 along an arc at radius r, from angle start over span.
void arcVertex(float start, float span, int count, int i, float r) {
    // Dividing by count makes the last point, i == count, land exactly on start + span, so count
    // must not be zero. With start 0, span pi and count 100, point 50 sits at a quarter turn.
    const float t = start + static_cast<float>(i) * span / static_cast<float>(count);
    glVertex2f(r * std::cos(t), r * std::sin(t));
}

} // namespace

void setDrawColour(const Vector4& c) {
    setHudDrawColor(c.x, c.y, c.z, c.w);
}

// A textured rectangle with texture (0, 1) at its top left; nothing without
// a texture.
void drawImage(const Ref<Texture>& texture, const HudRect& r) {
    if (texture.isNull())
        return;
    texture->bind();
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(r.x0, r.y0);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(r.x1, r.y0);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(r.x1, r.y1);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(r.x0, r.y1);
    glEnd();
}

// The HUD GL state of a group of 2D elements: texturing and premultiplied
// blending on, depth test off; popped by endHudState.
void beginHudState() {
    // GL_ENABLE_BIT covers the texturing, blend and depth test switches, and GL_COLOR_BUFFER_BIT
    // covers the blend function. The push must be matched by one endHudState, or the attribute
    // stack grows.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // The source colour is added as it stands, so it has to be multiplied by its alpha before it
    // gets here.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
}

void endHudState() {
    // The current colour is not among the attributes pushed by beginHudState, so it is put back to
    // white by hand.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}


// A band of rectangles between two radii through count + 1 point pairs from
// angle start over span, or its outline.
void drawBand(float start, float span, int count, float inner, float outer) {
    glBegin(GL_QUAD_STRIP);
    // The inclusive bound gives count + 1 pairs, which the strip joins into count quads.
    for (int i = 0; i <= count; ++i) {
        arcVertex(start, span, count, i, inner);
        arcVertex(start, span, count, i, outer);
    }
    glEnd();
}

void drawBandOutline(float start, float span, int count, float inner, float outer) {
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i <= count; ++i)
        arcVertex(start, span, count, i, inner);
    // The outer arc is walked backwards so that the loop goes round the band without crossing it;
    // GL_LINE_LOOP then closes the last outer point to the first inner one.
    for (int i = count; i >= 0; --i)
        arcVertex(start, span, count, i, outer);
    glEnd();
}

// Text drawn with the HUD font so that it starts at (x, y), the pen reset.
void drawTextAt(Font& font, float x, float y, const std::u16string& text) {
    glPushMatrix();
    glTranslatef(x, y, 0.0f);
    font.resetCursor();
    font.drawText(text);
    glPopMatrix();
}

Vector4 fadedColour(const Vector4& c, float alphaFactor) {
    return Vector4(c.x, c.y, c.z, c.w * alphaFactor);
}

// The initialisers read the font's present settings before the body changes them. The font is held
// by reference, so it must outlive this object.
FontLayout::FontLayout(Font& font, float size, bool wrapping, std::uint32_t columns)
    : mFont(font), mSize(font.getSize()), mWrapping(font.isWrapping()), mColumns(font.getWrapColumns()) {
    font.setSize(size);
    font.setWrapping(wrapping);
    font.setWrapColumns(columns);
}

FontLayout::~FontLayout() {
    mFont.setSize(mSize);
    mFont.setWrapping(mWrapping);
    mFont.restoreWrapColumns(mColumns);
}

float PlayerHUD::titleAlpha(float secondsLeft) {
    // t is the share of the time still left, so it runs from 1 down to 0. The first fifth fades in
    // and the last fifth fades out: t = 0.9 and t = 0.1 both give 0.5. Times outside 0 to
    // titleCardSeconds give a negative alpha.
    const float t = secondsLeft / titleCardSeconds;
    if (t < 0.2f)
        return t / 0.2f;
    if (t > 0.8f)
        return (1.0f - t) / 0.2f;
    return 1.0f;
}

float PlayerHUD::letterboxHeight(float amount) {
    // The height stops growing at amount 1: 0.5 gives 0.05, while 1 and 3 both give 0.1.
    return 0.1f * std::min(amount, 1.0f);
}

void PlayerHUD::drawTitle() {
    Ref<Font> font = getHudFont();
    if (font.isNull())
        return;
    const float size = font->getSize();
    // The font is shared, so its size is saved above and put back at the end. It has to be set
    // before the widths are measured, or the lines would be centred for another size.
    font->setSize(0.038f);
    setDrawColour(fadedColour(getHudColor(), titleAlpha(mTitleTime)));
    glPushMatrix();
    glTranslatef(0.0f, 0.5f, 0.0f);
    float y = 0.0f;
    for (const std::u16string& line : mTitleLines) {
        const float w = font->measureWidth(line);
        drawTextAt(*font, mCentreX - w / 2.0f, y, line);
        // The step is half the font size of 0.038. Lines are placed one by one with the pen reset,
        // so the line break kept at a line's end does not move the next one.
        y += 0.019f;
    }
    glPopMatrix();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    font->setSize(size);
}

void PlayerHUD::drawSaveNotice() {
    const HudFade& notice = hudFades()[hudFadeSaveNotice];
    if (!notice.active)
        return;
    // This is the centre of a square 0.08 wide, whose right edge therefore reaches 0.011 beyond
    // mRightX. The compass mirrors it at the same height on the left.
    const float x = mRightX - 0.029f;
    setDrawColour(fadedColour(getHudColor(), notice.alpha));
    drawImage(hudResources().saveNotice, HudRect{x - 0.04f, 0.594f, x + 0.04f, 0.674f});
}

void PlayerHUD::drawCompass() {
    const HudFade& compass = hudFades()[hudFadeCompass];
    const HudFade& hint = hudFades()[hudFadeMapHint];
    // Either fade is enough to go on, so the rose is still submitted with the compass's own alpha
    // while just the hint is active.
    if (!compass.active && !hint.active)
        return;
    const float x = mLeftX + 0.029f;
    setDrawColour(fadedColour(getHudColor(), compass.alpha));
    drawImage(hudResources().compassRose, HudRect{x - 0.04f, 0.594f, x + 0.04f, 0.674f});
    Ref<Font> font = getHudFont();
    if (!hint.active || font.isNull())
        return;
    const std::u16string text = getTranslation(messageTable, "game_player_hud_hold") + u" " +
                                expand(u"*viewMap*") + u" " + getTranslation(messageTable, "game_player_hud_formap");
    const float size = font->getSize();
    font->setSize(0.04625f);
    setDrawColour(fadedColour(getHudColor(), hint.alpha));
    drawTextAt(*font, mLeftX, 0.683f, text);
    font->setSize(size);
}

void PlayerHUD::drawZeppelinHealth() {
    if (!showsZeppelinHealth())
        return;
    // A negative health is drawn as an empty bar.
    const float v = std::max(mZeppelinHealth, 0.0f);
    // The bar is 0.3 wide and leaves a margin of 5% of the screen width: at an aspect of 1.6 it
    // runs from 1.22 to 1.52.
    const float x0 = mAspect - 0.3f - mAspect * 0.05f;
    const Ref<Texture>& image = hudResources().zeppelinHealth;
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (image.isValid())
        image->bind();
    // The sine keeps p between 0.4 and 1, so the lost part stays at least 40% red.
    const float p = std::sin(9.0f * mClock) * 0.3f + 0.7f;
    const Vector4& hud = getHudColor();
    const Vector4& red = getHudRed();
    // Draws the slice of the bar between two x positions with the matching slice of the image. At
    // v = 0.25 the remaining part spans 0.075 with u from 0 to 0.25 and the lost part takes the
    // rest, so the image is cut, not squeezed.
    const auto part = [](float xa, float xb, float ua, float ub) {
        glBegin(GL_QUADS);
        glTexCoord2f(ua, 1.0f);
        glVertex2f(xa, 0.05f);
        glTexCoord2f(ub, 1.0f);
        glVertex2f(xb, 0.05f);
        glTexCoord2f(ub, 0.0f);
        glVertex2f(xb, 0.11f);
        glTexCoord2f(ua, 0.0f);
        glVertex2f(xa, 0.11f);
        glEnd();
    };
    // What is lost pulses between red and the HUD colour.
    setHudDrawColor(red.x * p + hud.x * (1.0f - p), red.y * p + hud.y * (1.0f - p), red.z * p + hud.z * (1.0f - p),
                    0.7f);
    part(x0 + 0.3f * v, x0 + 0.3f, v, 1.0f);
    setHudDrawColor(hud.x, hud.y, hud.z, 0.7f);
    part(x0, x0 + 0.3f * v, 0.0f, v);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

void PlayerHUD::drawDamageIndicators() {
    if (mDamageIndicators.empty())
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const Ref<Texture>& image = hudResources().damageIndicator;
    if (image.isValid())
        image->bind();
    const Vector4& red = getHudRed();
    setHudDrawColor(red.x, red.y, red.z, 0.7f);
    // One batch holds the quads of the whole list, so the loop may issue nothing but vertex data
    // until glEnd.
    glBegin(GL_QUADS);
    for (const Ref<DamageIndicator>& indicator : mDamageIndicators) {
        // The horizontal x and z become screen x and y. Since y grows downwards, a positive z
        // points to the lower half.
        float dx = indicator->direction.x, dy = indicator->direction.z;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Not aimed yet (or straight above): no way to point.
        if (!(length > 0.0f))
            continue;
        dx /= length;
        dy /= length;
        const float cx = mAspect * 0.5f + 0.125f * dx, cy = 0.5f + 0.125f * dy;
        // q is half the thickness along the direction and p half the width across it. For a
        // direction of (0, -1) the centre is 0.125 above mid-screen, q is (0, -0.02) and p is
        // (0.05, 0), so the texture's v = 1 edge faces the middle of the screen.
        const float qx = 0.02f * dx, qy = 0.02f * dy;
        const float px = -0.05f * dy, py = 0.05f * dx;
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(cx - px - qx, cy - py - qy);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(cx + px - qx, cy + py - qy);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(cx + px + qx, cy + py + qy);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(cx - px + qx, cy - py + qy);
    }
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

} // namespace zv
