// The sniper's targeting, zoom steps and heads-up display.

#include <algorithm>
#include <array>
#include <cmath>

#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/Translation.h"
#include "gui/Draw2D.h"
#include "gui/Font.h"
#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "gui/PlayerHUD.h"
#include "physics/PhysicsNode.h"
#include "physics/Raycast.h"
#include "render/GL.h"
#include "render/OverlayLayer.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "sound/SoundEffect.h"
#include "weapon/DNGrSniper.h"
#include "world/Object.h"

namespace zv {

namespace {

// The same value as aimGroups in the shot code, so target picking and the aim point test the same
// collision groups.
constexpr std::uint32_t hudAimGroups = 0x816BA;

// The target indicator's console variables.
struct IndicatorSettings {
    // x is a share of the screen's width and is multiplied by a when drawn; y and size are used as
    // they are, in units where the screen is 1 high.
    float x = 0.35f;
    float y = 0.514f;
    float targetY = 0.483f;
    float size = 0.013f;
    float freq = 3.0f;
};

IndicatorSettings& indicatorSettings() {
    static IndicatorSettings s;
    static const auto x = bindConsoleVariable("notarget.x", &s.x);
    static const auto y = bindConsoleVariable("notarget.y", &s.y);
    static const auto ty = bindConsoleVariable("notarget.tr.y", &s.targetY);
    static const auto size = bindConsoleVariable("notarget.size", &s.size);
    static const auto freq = bindConsoleVariable("notarget.freq", &s.freq);
    return s;
}

// The indicator's colour; its alpha is never bound and stays 1. The three
// colour variables are bound again at every draw.
Vector4& indicatorColour() {
    static Vector4 colour(0.0f, 0.0f, 0.0f, 1.0f);
    static std::array<Ref<ConsoleVariable<float>>, 3> handles;
    handles[0] = bindConsoleVariable("notarget.color.r", &colour.x);
    handles[1] = bindConsoleVariable("notarget.color.g", &colour.y);
    handles[2] = bindConsoleVariable("notarget.color.b", &colour.z);
    return colour;
}

// r is half the side, and the quad is centred on the current origin, so callers translate first.
void quad(float r) {
    glBegin(GL_POLYGON);
    glTexCoord2f(0.0f, 1.0f), glVertex2f(-r, -r);
    glTexCoord2f(1.0f, 1.0f), glVertex2f(r, -r);
    glTexCoord2f(1.0f, 0.0f), glVertex2f(r, r);
    glTexCoord2f(0.0f, 0.0f), glVertex2f(-r, r);
    glEnd();
}

} // namespace

// With freq 3, a hudTime of 0.2 gives 0 and hides it, 0.5 gives 1 and shows it, and 0.7 gives 2
// and hides it again: a full cycle lasts 2/3 s.
bool sniperIndicatorShown(float hudTime, float freq, bool hasTarget) {
    if (hasTarget)
        return true;
    return (static_cast<std::int64_t>(hudTime * freq) & 1) != 0;
}

// Looking at nothing useful keeps the old target, so the result says whether a target is held, not
// whether this ray found one.
bool DNGrSniper::selectTarget() {
    const Vector4 o(transform.M[12], transform.M[13], transform.M[14], 1.0f);
    const Vector4 f(-transform.M[8], -transform.M[9], -transform.M[10], 0.0f);
    NxRaycastHit hit;
    // Only the closest shape counts, so an NPC behind a wall in these groups is not selected.
    if (raycastClosestShapeNormalizing(hit, Ray(o, f), hudAimGroups, NX_RAYCAST_SHAPE, NX_ALL_SHAPES) && hit.shape) {
        // A shape whose actor has no owning object selects nothing.
        const ActorUserData* data = getActorUserData(&hit.shape->getActor());
        const Object* owner = data ? data->owner.get() : nullptr;
        if (owner && owner->getKind() == npcObjectKind) {
            const CharacterLink link(owner);
            if (link.isValid())
                setTarget(link);
        }
    }
    return target.isValid();
}

// The comparison has to come before the assignment. Selection can repeat every frame with the same
// NPC, and without the test the lock sound would restart each time.
void DNGrSniper::setTarget(const CharacterLink& link) {
    if (!link.sameAs(target) && lockSound.isValid())
        lockSound->restart();
    target = link;
}

// At the last step nothing happens at all: no sound and no flash.
void DNGrSniper::zoomIn() {
    if (zoomStep >= maxZoomStep)
        return;
    ++zoomStep;
    applyZoomStep();
}

void DNGrSniper::zoomOut() {
    // zoomStep is unsigned, so decrementing it at 0 would wrap to a huge value.
    if (zoomStep == 0)
        return;
    --zoomStep;
    applyZoomStep();
}

void DNGrSniper::applyZoomStep() {
    // Step 1 gives 1/4 and step 6 gives 1/14. This repeats the formula of update so that the new
    // zoom holds at once, without waiting for the next visible frame.
    aimZoom = 1.0f / (2.0f * static_cast<float>(zoomStep + 1));
    // The flash belongs to the overlay stack from here on.
    if (zoomStepBlurTexture.isValid())
        pushBlurLayer(zoomStepBlurTexture, 0.3f);
    if (zoomSound.isValid())
        zoomSound->restart();
}

// Draws back to front: indicator, corrected aim mark, scope, then help text, so the text stays
// readable over the scope's black bars. Coordinates run from 0 to a across and 0 to 1 in height.
void DNGrSniper::drawHud() {
    const float a = begin2D();
    const Matrix4 view = *getViewMatrix();
    const Matrix4 projection = *getProjectionMatrix();
    // Saves the enable flags only; the blend function and current colour are not restored by the
    // matching pop.
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);

    const Object* followed = target.get();
    if (noTargetTexture.isValid()) {
        const IndicatorSettings& s = indicatorSettings();
        const Vector4& colour = indicatorColour();
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        noTargetTexture->bind();
        const float x = s.x * a;
        const float y = followed ? s.targetY : s.y;
        // The blink works through alpha, so in the hidden phase the quad is still drawn but leaves
        // no trace.
        const float alpha = sniperIndicatorShown(hudTime, s.freq, followed != nullptr) ? 1.0f : 0.0f;
        // The picture holds two labels, one in each half of v: 0 to 0.5 without a target, 0.5 to 1
        // with one.
        const float vBase = followed ? 0.5f : 0.0f;
        const float r = s.size;
        glColor4f(colour.x, colour.y, colour.z, alpha);
        // The strip is eight times as wide as high: at size 0.013 it measures 0.208 by 0.026.
        glBegin(GL_POLYGON);
        glTexCoord2f(0.0f, vBase + 0.5f), glVertex2f(x - 8.0f * r, y - r);
        glTexCoord2f(1.0f, vBase + 0.5f), glVertex2f(x + 8.0f * r, y - r);
        glTexCoord2f(1.0f, vBase), glVertex2f(x + 8.0f * r, y + r);
        glTexCoord2f(0.0f, vBase), glVertex2f(x - 8.0f * r, y + r);
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }

    if (hudTexture.isValid() && followed) {
        const Vector4 p = getTargetAimPoint(*followed);
        const Vector4 corrected = p + adjustment;
        Matrix4 m;
        Matrix4::multiply(m, view, projection);
        Vector4 sa(0.5f, 0.5f, 0.0f, 0.0f);
        Vector4 sp(0.5f, 0.5f, 0.0f, 0.0f);
        projectToScreen(m, corrected, sa, true);
        projectToScreen(m, p, sp, true);
        // The projected x is a share of the width, so it is scaled to the 0 to a range.
        sa.x *= a;
        sp.x *= a;
        const Matrix4& camera = *getCameraMatrix();
        const Vector4 back(camera.M[8], camera.M[9], camera.M[10], 0.0f);
        Vector4 n = *getCameraPosition() - corrected;
        n.w = 0.0f;
        // Passes only when the corrected point lies in front of the camera, within about 84
        // degrees of its axis. A point behind it would otherwise project to a misleading place on
        // the screen.
        if (Vector4::dot(n.normalized(), back) > 0.1f) {
            const Vector4 o(transform.M[12], transform.M[13], transform.M[14], 1.0f);
            Vector4 forward(-transform.M[8], -transform.M[9], -transform.M[10], 0.0f);
            Vector4 toCorrected = corrected - o;
            toCorrected.w = 0.0f;
            const float c = std::clamp(Vector4::dot(forward.normalized(), toCorrected.normalized()), -1.0f, 1.0f);
            const float angle = std::acos(c) * 180.0f / pi;
            // The same angle test as in fireShot, so the mark turns red when a shot fired now
            // would get the auto-aim correction.
            const Vector4 colour = getAutoAimAngle() > angle ? Vector4(1.0f, 0.0f, 0.0f, 0.999f) : getHudColor();
            glPushMatrix();
            glTranslatef(sa.x, sa.y, 0.0f);
            glEnable(GL_BLEND);
            if (adjustmentTexture.isValid()) {
                glEnable(GL_TEXTURE_2D);
                adjustmentTexture->bind();
            }
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // A dark, slightly smaller copy goes first with normal blending. The coloured copy is
            // then added on top, which alone would wash out against a bright background.
            glColor4f(0.0f, 0.0f, 0.0f, 0.8f);
            quad(0.95f * overlaySize);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glColor4f(colour.x, colour.y, colour.z, colour.w);
            quad(overlaySize);
            // Texturing must be off before the line, or it would be tinted by the mark's picture.
            glDisable(GL_TEXTURE_2D);
            glPopMatrix();
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // The line is solid at the corrected point and fades to nothing at the target's real
            // aim point.
            glBegin(GL_LINES);
            glColor4f(colour.x, colour.y, colour.z, colour.w);
            glVertex2f(sa.x, sa.y);
            glColor4f(colour.x, colour.y, colour.z, 0.0f);
            glVertex2f(sp.x, sp.y);
            glEnd();
        }
    }

    if (scopeLayer.isValid()) {
        glPushMatrix();
        glTranslatef(a * 0.5f, 0.5f, 0.0f);
        glEnable(GL_TEXTURE_2D);
        scopeLayer->apply();
        quad(0.5f);
        glPopMatrix();
        glDisable(GL_TEXTURE_2D);
        // The scope is a square of side 1 in the middle, and black bars cover the rest. With a
        // 1.6, w is 0.3 and the bars span 0 to 0.3 and 1.3 to 1.6. They take the layer's alpha, so
        // they fade with the scope.
        const float w = (a - 1.0f) * 0.5f;
        glColor4f(0.0f, 0.0f, 0.0f, scopeLayer->alpha);
        glBegin(GL_POLYGON);
        glVertex2f(0.0f, 0.0f), glVertex2f(w, 0.0f), glVertex2f(w, 1.0f), glVertex2f(0.0f, 1.0f);
        glEnd();
        glBegin(GL_POLYGON);
        glVertex2f(a, 0.0f), glVertex2f(a - w, 0.0f), glVertex2f(a - w, 1.0f), glVertex2f(a, 1.0f);
        glEnd();
    }

    const Player* player = Player::current();
    Ref<Font> font = getHudFont();
    // A player is needed because the key names come from that player's bindings.
    if (showHelp && player && font.isValid()) {
        const std::u16string press = getTranslation(0, "game_player_hud_press");
        const std::u16string selectLine = press + u" " + player->getActionBindingText(u"*aim*") + u" " +
                                          getTranslation(0, "game_player_hud_selecttarget");
        const std::u16string zoomLine = press + u" " + player->getActionBindingText(u"*forward*") + u" / " +
                                        player->getActionBindingText(u"*back*") + u" " +
                                        getTranslation(0, "game_player_hud_zoominout");
        const Vector4 colour = getHudColor();
        // The font comes from a shared getter, so its size is put back after drawing.
        const float keptSize = font->getSize();
        font->setSize(0.045f);
        // Widths depend on the font size, so they are measured after it is set.
        const float wZoom = font->measureWidth(std::u16string_view(zoomLine));
        const float wSelect = font->measureWidth(std::u16string_view(selectLine));
        const float w = std::max(wZoom, wSelect) + 0.01f;
        const float xSelect = a * 0.5f - w;
        const float xZoom = (0.5f + w - wZoom) * a;
        glColor4f(colour.x, colour.y, colour.z, colour.w);
        // Each line is drawn twice in the same place, first blended normally and then added, which
        // brightens the letters. The cursor is reset before each draw so that every text starts at
        // its own origin.
        for (const std::uint32_t add : {static_cast<std::uint32_t>(GL_ONE_MINUS_SRC_ALPHA),
                                        static_cast<std::uint32_t>(GL_ONE)}) {
            glBlendFunc(GL_SRC_ALPHA, add);
            glPushMatrix();
            glTranslatef(xSelect, 0.05f, 0.0f);
            font->resetCursor();
            font->drawText(selectLine);
            glPopMatrix();
            glPushMatrix();
            glTranslatef(xZoom, 0.05f, 0.0f);
            font->resetCursor();
            font->drawText(zoomLine);
            glPopMatrix();
        }
        font->setSize(keptSize);
    }

    // Undoes the setup in reverse order: attributes were pushed after begin2D, so they are popped
    // before end2D.
    glPopAttrib();
    end2D();
}

} // namespace zv
