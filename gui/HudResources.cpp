/*
 * Loads the HUD's textures, fonts and heartbeat sound into one shared struct and drops them again.
 * loadHudResources gets its images through loadHudTexture, which takes them from the texture
 * cache, sets their filters and uploads them when a context is current. It also resets the pulse,
 * the low-health timers and the colours, then applies the colour and reticle choices kept in the
 * settings. releaseHudResources leaves those choices alone, so the next load brings them back.
 */
#include "gui/HudResources.h"

#include "gui/HudFade.h"
#include "gui/HudMap.h"
#include "gui/HudSettings.h"
#include "gui/HudWeapons.h"
#include "platform/SdlWindow.h"
#include "render/GL.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

constexpr float hudFontSize = 0.04625f;

// "base/interface/hud/" + name.
std::string hudImage(const char* name) {
    return std::string("base/interface/hud/") + name;
}

std::string painImage(const char* name) {
    return std::string("base/interface/pain/") + name;
}

} // namespace

// Callers share one object. A release assigns a fresh struct over it, so a kept reference stays
// valid while its handles turn empty.
HudResources& hudResources() {
    static HudResources resources;
    return resources;
}

HudLowHealthTimers& hudLowHealthTimers() {
    static HudLowHealthTimers timers;
    return timers;
}

// The style bits combine: hudTextureLinear | hudTextureClamped is 1 | 2 = 3, which sets the filter
// and the wrap but leaves the anisotropy as it was. The texture is shared through the cache, and a
// plain request does not undo what an earlier style set.
Ref<Texture> loadHudTexture(const std::string& path, std::uint32_t style) {
    Ref<Texture> t = getTexture(path, true);
    if (t.isNull())
        return t;
    if (style & hudTextureLinear)
        t->setMipmapFilter(GL_LINEAR);
    if (style & hudTextureAnisotropic)
        t->setMaxAnisotropy(4.0f);
    if (style & hudTextureClamped)
        t->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
    // Comes last so that the filter, anisotropy and wrap above are in place when the image is
    // uploaded.
    if (sdlHasCurrentGLContext())
        t->contextUpload(true);
    return t;
}

void loadHudResources() {
    HudResources& r = hudResources();
    const bool gl = sdlHasCurrentGLContext();
    loadHudMapTextures();
    r.damageDirection = loadHudTexture(painImage("direction.tga"), hudTexturePlain);
    r.smallSplats = loadHudTexture(painImage("smallsplats.tga"), hudTexturePlain);
    r.painColour = loadHudTexture(painImage("paincolor.tga"), hudTexturePlain);
    r.painBlur = loadHudTexture(painImage("painblur.tga"), hudTexturePlain);
    r.bigSplats = loadHudTexture(painImage("bigsplats.tga"), hudTexturePlain);
    r.zeppelinHealth = loadHudTexture(hudImage("zephealth.tga"), hudTexturePlain);

    restartHudPulse();
    getHudRed() = Vector4(1.0f, 0.0f, 0.0f, 0.999f);
    getHudGreen() = Vector4(0.0f, 1.0f, 0.0f, 0.98f);
    // Has to stand before setHudColor below, which replaces this value with the chosen colour;
    // placed after it, this line would discard the choice.
    getHudColor() = Vector4(0.8157f, 0.3333f, 0.1216f, 0.9f);

    // The reticles wait in the texture cache for setReticle.
    loadHudTexture(hudImage("reticle/reticle_dot.tga"), hudTextureLinear);
    for (const char* name :
         {"reticle/reticle_1.tga", "reticle/reticle_2.tga", "reticle/reticle_3.tga", "reticle/reticle_4.tga"})
        loadHudTexture(hudImage(name), hudTextureLinear | hudTextureClamped);
    setHudColor(getHudColorSetting());
    // Reloads because a release empties the reticle handles while the stored index survives.
    setReticle(getReticleSetting(), true);

    r.marblesIcon = loadHudTexture(hudImage("icon_chaser.tga"), hudTextureLinear);
    r.grenadeIcon = loadHudTexture(hudImage("icon_grenade.tga"), hudTextureLinear);
    r.ammoDot = loadHudTexture(hudImage("icon_ammodot.tga"), hudTextureLinear);
    r.saveNotice = loadHudTexture(hudImage("quicksave.tga"), hudTextureLinear);
    r.compassRose = loadHudTexture(hudImage("compassrose.tga"), hudTextureLinear);
    r.useAction = loadHudTexture(hudImage("useable_action.tga"), hudTexturePlain);
    r.grenadeWarning = loadHudTexture(hudImage("grenade_warning.tga"), hudTextureLinear);
    r.grenadeWarningArrow = loadHudTexture(hudImage("grenade_warning_arrow.tga"), hudTextureLinear);
    r.damageIndicator = loadHudTexture(hudImage("pain_indicator.tga"), hudTextureLinear);

    // The fonts draw through the context; without one they stay empty.
    r.font = gl ? getFont(hudfiles::font, true) : Ref<Font>();
    if (r.font.isValid()) {
        // The display sets the blending itself.
        r.font->setBlendMode(0);
        r.font->setSize(hudFontSize);
        r.font->setSpacing(0.145f);
        r.font->setCellRatio(1.85f);
    }
    r.smallFont = gl ? getFont(hudfiles::smallFont, false) : Ref<Font>();
    if (r.smallFont.isValid()) {
        r.smallFont->setSize(0.02f);
        r.smallFont->setBlendMode(0);
    }
    // Timers running from the previous level must not carry over.
    hudLowHealthTimers() = HudLowHealthTimers();
    r.objectiveMarker =
        loadHudTexture(hudImage("objective_circle.tga"), hudTextureLinear | hudTextureClamped);

    r.heartbeat = loadSoundEffect(hudfiles::heartbeat, false);
    if (r.heartbeat.isValid()) {
        r.heartbeat->setRelative(true);
        r.heartbeat->setLoop(true);
        r.heartbeat->setLoudness(1000.0f);
    }
}

void releaseHudResources() {
    hudResources() = HudResources();
    releaseHudMapTextures();
    releaseHudSettingTables();
}

// Returned by value, so a caller's handle is not emptied when releaseHudResources clears the
// struct.
Ref<Font> getHudFont() {
    return hudResources().font;
}

} // namespace zv
