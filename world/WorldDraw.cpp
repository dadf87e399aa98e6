#include "world/WorldDraw.h"

#include <algorithm>

#include "character/Player.h"
#include "character/PlayerResources.h"
#include "ai/AiBrain.h"
#include "core/ConsoleVariable.h"
#include "core/PerfHUD.h"
#include "states/PerfHUDDraw.h"
#include "gui/CaptionSequence.h"
#include "gui/Draw2D.h"
#include "gui/Gui.h"
#include "render/ConvexHull.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderOptions.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "scene/Renderer.h"
#include "render/TextureCache.h"
#include "sound/SoundDevice.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/WorldVisibility.h"

namespace zv {

namespace {

struct SoundFade {
    float level = 1.0f;
    // Negative: idle.
    float target = -1.0f;
    float outLeft = 0.0f;
    float outLength = 0.0f;
    float inLeft = 0.0f;
    float inLength = 0.0f;
};
SoundFade fade;

// The failure overlay fades in over this many seconds of play.
constexpr float failureOverlaySeconds = 15.0f;
constexpr char failureOverlayPath[] = "base/interface/omfg.tga";

struct FailureOverlay {
    Ref<Texture> texture;
    bool loadTried = false;
    float countdown = 0.0f;
    bool wasFailed = false;
};
FailureOverlay overlay;

struct DrawVariables {
    int whitey = 4;
    float subtitlesX = 0.125f;
    float subtitlesY = 0.02f;
    bool soundDebug = false;
    bool aiDebug = false;
    bool aiDebugPath = true;
    bool aiDebugBrain = true;
    bool aiDebugAnim = false;
};

DrawVariables& drawVariables() {
    static DrawVariables v;
    static const bool bound = [] {
        bindConsoleVariable("whitey", &v.whitey);
        bindConsoleVariable("subtitles.x", &v.subtitlesX);
        bindConsoleVariable("subtitles.y", &v.subtitlesY);
        bindConsoleVariable("sound.debug", &v.soundDebug);
        bindConsoleVariable("ai.debug", &v.aiDebug);
        bindConsoleVariable("ai.debug.path", &v.aiDebugPath);
        bindConsoleVariable("ai.debug.brain", &v.aiDebugBrain);
        bindConsoleVariable("ai.debug.anim", &v.aiDebugAnim);
        return true;
    }();
    (void)bound;
    return v;
}

void clearScreen(float grey) {
    glClearColor(grey, grey, grey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The overlay texture is read the first time a failure is drawn, from disk:
// at that point no level package is being replayed, so the read cannot shift
// a package's recorded order.
Texture* failureTexture() {
    if (!overlay.loadTried) {
        overlay.loadTried = true;
        overlay.texture = getTexture(failureOverlayPath, true);
        if (overlay.texture.isValid()) {
            overlay.texture->setCompressed(true, false, true);
            overlay.texture->contextUpload(false);
        }
    }
    return overlay.texture.get();
}

} // namespace

void startSoundFade(float target, float fadeOut, float fadeIn) {
    fade.level = 1.0f;
    fade.target = target;
    fade.outLeft = fade.outLength = fadeOut;
    fade.inLeft = fade.inLength = fadeIn;
}

void updateSoundFade(float dt) {
    if (fade.target < 0.0f)
        return;
    // Not clamped: in the frame a phase ends the level may pass its end value
    // by one frame's share.
    if (fade.outLeft > 0.0f) {
        fade.outLeft -= dt;
        const float c = fade.outLeft / fade.outLength;
        fade.level = c + fade.target * (1.0f - c);
    } else if (fade.inLeft > 0.0f) {
        fade.inLeft -= dt;
        const float d = fade.inLeft / fade.inLength;
        fade.level = fade.target * d + (1.0f - d);
    } else {
        fade.target = -1.0f;
        fade.level = 1.0f;
    }
}

float soundFadeLevel() {
    return fade.level;
}

bool soundFadeActive() {
    return fade.target >= 0.0f;
}

void countDownFailureOverlay(float dt) {
    overlay.countdown -= dt;
}

float failureOverlayCountdown() {
    return overlay.countdown;
}

void resetFailureOverlay() {
    overlay.countdown = 0.0f;
    overlay.wasFailed = false;
}

void drawFailureOverlay() {
    if (!missionFailed) {
        overlay.wasFailed = false;
        return;
    }
    if (!overlay.wasFailed) {
        overlay.countdown = failureOverlaySeconds;
        // The failure grade fades in over 5 s and stays.
        if (Player* player = Player::current())
            player->pushPostEffect(playerResources().failure, 5.0f, -1.0f);
    }
    overlay.wasFailed = true;
    Texture* texture = failureTexture();
    if (!texture)
        return;
    const float a = std::clamp(overlay.countdown / failureOverlaySeconds, 0.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // The blend runs backwards: as a falls the overlay covers more.
    glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    texture->bind();
    glColor4f(1.0f, 1.0f, 1.0f, a);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

namespace {

// The level's renderer draws the gathered sets with the level's
// environment.
void drawLevelScene() {
    Player* player = Player::current();
    if (player && player->needsPostEffectUpdate())
        player->composePostEffect(renderOptions);
    Level* level = currentLevelPointer();
    if (Renderer* renderer = getWorldRenderer()) {
        renderer->setEnvironment(level ? level->environment.get() : nullptr);
        bakePendingStaticShadowMap();
        renderer->render(renderOptions);
    }
}

} // namespace

void renderWorld() {
    DrawVariables& v = drawVariables();
    const WorldVariables& w = worldVariables;
    PerfHUD::beginTimer(20, -1);
    // The last two white frames draw the world, and the display, captions
    // and menus over it, beneath the white: the renderer's start-of-level
    // warm-up (the driver making its code for every program, in both shadow
    // states) falls on its second drawn frame, and the display's text and
    // pictures take their first draws (which make the driver's code for
    // their state) there too, so these pauses are spent on a white screen,
    // not on the level's first pictures.
    const bool white = worldFrameCount < v.whitey;
    if (white && !(w.renderWorld && worldFrameCount + 2 >= v.whitey)) {
        clearScreen(1.0f);
        return;
    }
    if (w.renderWorld) {
        drawLevelScene();
    } else {
        clearScreen(0.0f);
    }
    Material::unbindAll();
    ShaderProgram::unbind();

    if (w.renderGui && !gui::isActive()) {
        if (Player* player = Player::current()) {
            glDisable(GL_DEPTH_TEST);
            player->drawHud();
            // Beneath the white, the weapon display as it will first show:
            // with the gun in hand, else one the level's items hand over.
            if (white) {
                Weapon* standIn = player->mainWeapons.activeWeapon();
                if (!standIn)
                    standIn = firstHandedWeapon();
                if (standIn)
                    player->hud.drawWeaponDisplayUnseen(*standIn);
            }
            glEnable(GL_DEPTH_TEST);
        }
    }
    // The opening's captions over the scene and the display.
    if (Level* level = currentLevelPointer(); level && level->captionSequence.isValid()) {
        glDisable(GL_DEPTH_TEST);
        level->captionSequence->draw();
        glEnable(GL_DEPTH_TEST);
    }

    drawFailureOverlay();

    if (w.renderGui && gui::isActive()) {
        glDisable(GL_DEPTH_TEST);
        const float aspect = begin2D();
        gui::render();
        // The player's subtitles stay readable over the menus, "subtitles.x"
        // of the width across and "subtitles.y" down.
        if (Player* player = Player::current()) {
            glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
            glEnable(GL_TEXTURE_2D);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            player->hud.drawSubtitles(v.subtitlesX * aspect, v.subtitlesY);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            glPopAttrib();
        }
        end2D();
        glEnable(GL_DEPTH_TEST);
    }
    if (white) {
        clearScreen(1.0f);
        return;
    }
    PerfHUD::endTimer(20, -1);
    drawPerfHUD();
    PerfHUD::beginTimer(37, -1);
}

void drawAxisLines(float length) {
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(length, 0.0f, 0.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, length, 0.0f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, length);
    glEnd();
}

void drawWorldDebug() {
    DrawVariables& v = drawVariables();
    const WorldVariables& w = worldVariables;
    if (v.soundDebug)
        drawSoundDebug();
    Level* level = currentLevelPointer();
    if (w.debug && level) {
        drawAxisLines(10.0f);
        for (std::uint32_t i = 0; i < level->allObjects.size(); ++i)
            if (Object* object = level->allObjects[i].get())
                object->drawDebug();
        if (w.debugPortals)
            for (const Ref<Portal>& portal : level->portals)
                if (portal.isValid())
                    portal->drawDebug();
        if (!frustumUpdate) {
            // The reflected frustum is the renderer's; only the culling one
            // is kept here.
            drawFrustum(cullingFrustum, 200.0f);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        }
    }
    if (v.aiDebug) {
        if (v.aiDebugPath && level && level->pathFinder.isValid())
            level->pathFinder->drawDebugMap();
        drawAiEntities();
        if (v.aiDebugBrain)
            drawBrainsDebug(v.aiDebugAnim);
    }
}

} // namespace zv
