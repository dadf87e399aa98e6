/*
 * Shows the level's map on the paper of an animated model placed at the eye. loadModel builds the
 * model and finds the paper's material channels; loadLevelMap then creates a texture the size of
 * the map image, hands it to those channels and, with a GL context, attaches it to a frame buffer.
 * While the map is shown, update eases the zoom, redraws map, objectives, characters and player
 * into that texture and advances the model's animations. draw separately writes the objective
 * titles and the zoom prompt on the screen, fading them in with the draw animation.
 */
#include "gui/HudMap.h"

#include <algorithm>
#include <cmath>

#include "ai/AiEntity.h"
#include "anim/KeyFrameAnimator.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "character/Character.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Translation.h"
#include "gui/Draw2D.h"
#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "platform/SdlWindow.h"
#include "render/FrameBuffer.h"
#include "render/GL.h"
#include "render/Illumination.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "world/Level.h"

namespace zv {

namespace {

constexpr std::uint32_t rgbaFormat = 0x1908;       // GL_RGBA
constexpr std::uint32_t colourAttachment = 0x8CE0; // GL_COLOR_ATTACHMENT0_EXT
constexpr std::int32_t byteComponents = 2;

// The map's console settings, bound on first use.
struct MapSettings {
    // The rate per second in easeZoom's exponent; it has to be negative for the zoom to approach
    // its target.
    float zoomInSpeed = -3.0f;
    float zoomFactor = 0.4f;
    float textX = 0.33f;
    float textY = 0.15f;
    std::uint32_t textWrap = 36;
    float dropX = 0.0025f;
    float dropY = 0.0f;
    float promptX = 0.38f;
    float promptY = 0.85f;
    float promptSize = 0.045f;
    // The text colour shown in the console; it follows the HUD colour at
    // every draw. Bound once here, so that the console never holds the
    // address of a frame's local copy.
    float textColour[3] = {1.0f, 1.0f, 1.0f};
};

MapSettings& mapSettings() {
    static MapSettings s;
    // The initialiser of a static runs once, so the variables bind on the first call; s is static
    // too, which keeps the bound addresses valid.
    static const bool bound = [] {
        bindConsoleVariable("map.zoominspeed", &s.zoomInSpeed);
        bindConsoleVariable("map.zoomfactor", &s.zoomFactor);
        bindConsoleVariable("map.text.x", &s.textX);
        bindConsoleVariable("map.text.y", &s.textY);
        bindConsoleVariable("map.text.wrap", &s.textWrap);
        bindConsoleVariable("map.text.drop.x", &s.dropX);
        bindConsoleVariable("map.text.drop.y", &s.dropY);
        bindConsoleVariable("map.prompt.x", &s.promptX);
        bindConsoleVariable("map.prompt.y", &s.promptY);
        bindConsoleVariable("map.prompt.size", &s.promptSize);
        bindConsoleVariable("map.text.r", &s.textColour[0]);
        bindConsoleVariable("map.text.g", &s.textColour[1]);
        bindConsoleVariable("map.text.b", &s.textColour[2]);
        return true;
    }();
    (void)bound;
    return s;
}

// An icon image: compressed unless its name asks for none, uploaded with a
// context.
Ref<Texture> mapIcon(const char* name) {
    Ref<Texture> t = getTexture(std::string("base/interface/map/") + name, true);
    if (t.isValid()) {
        t->setCompressed(true, false, false);
        if (sdlHasCurrentGLContext())
            t->contextUpload(false);
    }
    return t;
}

// A missing icon binds texture 0, so that its quad does not show the picture bound before it.
void bindIcon(const Ref<Texture>& t) {
    if (t.isValid())
        t->bind();
    else
        glBindTexture(GL_TEXTURE_2D, 0);
}

// The paper's channels take the overlay as their picture.
void dressPaper(ChannelModel* channel, const Ref<Texture>& texture) {
    // The cast gives null for a null channel as well as for another channel type, so both are
    // skipped.
    if (auto* lit = dynamic_cast<DirectIlluminationModel*>(channel))
        lit->diffuseMap = texture;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

} // namespace

HudMapTextures& hudMapTextures() {
    static HudMapTextures textures;
    return textures;
}

void loadHudMapTextures() {
    HudMapTextures& t = hudMapTextures();
    t.objective = mapIcon("objective.tga");
    t.objectiveDot = mapIcon("objective_dot.tga");
    t.smallObjective = mapIcon("smallobjective.tga");
    t.playerArrow = mapIcon("white_player.tga");
    t.occlusion = mapIcon("occlusion.tga");
    // Enemies and friends share one image; renderOverlay tells them apart by tinting it red or
    // blue.
    t.enemyDot = mapIcon("whitewash.tga");
    t.friendDot = mapIcon("whitewash.tga");
}

void releaseHudMapTextures() {
    hudMapTextures() = HudMapTextures();
}

HudMap::HudMap() = default;

HudMap::~HudMap() {
    if (overlayTarget.isValid() && !sdlHasCurrentGLContext())
        overlayTarget = Ref<FrameBuffer>();
}

// Exponential approach: to zoomFactor when open, to 1 when closed. With the default settings a
// step of 0.1 s has g of about 0.74, so opening from 1 gives 0.4 + 0.74 × 0.6, about 0.84. Two
// half steps multiply to the same g, so the speed does not depend on the frame rate.
float HudMap::easeZoom(float z, bool isOpen, float dt) {
    const MapSettings& s = mapSettings();
    const float g = std::exp(s.zoomInSpeed * dt);
    if (isOpen)
        return s.zoomFactor + g * (z - s.zoomFactor);
    return 1.0f - (1.0f - z) * g;
}

MapWindow HudMap::window(float px, float pz, float minX, float maxX, float minZ, float maxZ, float z) {
    return MapWindow{px - (px - minX) * z, px + (maxX - px) * z, pz - (pz - minZ) * z, pz + (maxZ - pz) * z};
}

// Full up to 240 units, gone from 300; a distance of 270 gives 0.5.
float HudMap::iconFade(float distance) {
    return 1.0f - std::clamp((distance - 240.0f) / 60.0f, 0.0f, 1.0f);
}

// Replaces the extension with the map suffix: "maps/one.lvl" becomes "maps/one_map.tga", while
// "maps/a.b/one" keeps its whole name and becomes "maps/a.b/one_map.tga".
std::string HudMap::levelMapPath(const std::string& levelFile) {
    const std::size_t dot = levelFile.find_last_of('.');
    const std::size_t slash = levelFile.find_last_of('/');
    // A dot in a folder name is not the file's extension.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? levelFile.substr(0, dot) : levelFile) + "_map.tga";
}

// Tries the level's own image, then the caller's fallback, then the default map. The result is
// still null when all of them fail, which loadLevelMap checks.
Ref<Texture> HudMap::findMapImage(const std::string& levelFile, const std::string& fallbackPath) {
    Ref<Texture> t;
    if (!levelFile.empty())
        t = getTexture(levelMapPath(levelFile), true);
    if (t.isNull() && !fallbackPath.empty())
        t = getTexture(fallbackPath, true);
    if (t.isNull())
        t = getTexture(mapfiles::defaultMap, true);
    return t;
}

void HudMap::loadModel(const Ref<Material>& armsMaterial) {
    // The model is built once; later calls pass over this block and only hand out the arms
    // material. While no instance exists, each call tries to load again.
    if (meshInstance.isNull()) {
        idleAnimation = KeyFrameAnimator::create(mapfiles::idleAnimation);
        drawAnimation = KeyFrameAnimator::create(mapfiles::drawAnimation);
        skeleton = getSkeleton(mapfiles::skeleton);
        if (idleAnimation.isValid())
            idleAnimation->setLooping(true);
        if (drawAnimation.isValid()) {
            // It has to end for update to hand over to the idle animation.
            drawAnimation->setLooping(false);
            drawAnimation->setSpeed(2.0f);
        }
        Ref<Mesh> mesh = Mesh::load(mapfiles::mesh, sdlHasCurrentGLContext(), true, false, 1.0f);
        if (mesh.isValid() && skeleton.isValid())
            model = SkinnedModel::create(mesh, skeleton, Ref<Mesh>());
        if (model.isValid()) {
            if (idleAnimation.isValid())
                model->mixer.addChannel(idleAnimation);
            if (drawAnimation.isValid())
                model->mixer.addChannel(drawAnimation);
            const Ref<Pose>& pose = model->getPose();
            const std::int16_t bone = findBoneIndex(pose, "Camera_jt");
            // This points into the model's pose and is read at every update, so it is valid only
            // as long as that pose. A negative index leaves it null, and update then uses a fixed
            // tilt.
            cameraBone =
                bone >= 0 && pose.isValid() ? &pose->bone(static_cast<std::uint32_t>(bone)) : nullptr;
            meshInstance = model->instance;
            Ref<Mesh> drawn = model->getMesh();
            // The first chunk is taken to be the paper; the channels found here receive the
            // overlay in loadLevelMap.
            if (drawn.isValid() && drawn->getChunkCount() > 0 && drawn->chunk(0).material.isValid()) {
                paperChannels[0] = drawn->chunk(0).material->getChannel(2);
                paperChannels[1] = drawn->chunk(0).material->getChannel(1);
            }
        }
    }
    if (armsMaterial.isNull() || model.isNull())
        return;
    Ref<Mesh> mesh = model->getMesh();
    if (mesh.isNull())
        return;
    for (std::uint32_t i = 0; i < mesh->getChunkCount(); ++i) {
        MeshChunk& chunk = mesh->chunk(i);
        debugLog.write(chunk.name, "\n");
        if (contains(chunk.name, "player_arm"))
            chunk.material = armsMaterial;
    }
}

// Run loadModel first: the paper's channels come from there, and the overlay is handed to them
// only here.
void HudMap::loadLevelMap(const std::string& fallbackPath) {
    const Level* level = currentLevelPointer();
    mapTexture = findMapImage(level ? level->filePath : std::string(), fallbackPath);
    // Cleared before the early returns, so a level without an image keeps no target from an
    // earlier one and update skips the overlay drawing.
    overlayTexture = Ref<Texture>();
    overlayTarget = Ref<FrameBuffer>();
    if (mapTexture.isNull())
        return;
    mapTexture->setCompressed(true, false, false);
    const bool gl = sdlHasCurrentGLContext();
    if (gl)
        mapTexture->contextUpload(false);
    overlayTexture =
        createTexture(mapTexture->getWidth(), mapTexture->getHeight(), rgbaFormat, true, byteComponents);
    if (overlayTexture.isNull())
        return;
    overlayTexture->setName(mapfiles::overlayName, overlayTexture);
    if (gl)
        overlayTexture->contextUpload(false);
    for (ChannelModel* channel : paperChannels)
        dressPaper(channel, overlayTexture);
    if (!gl)
        return;
    // Creating the frame buffer needs a current context, hence the return above; without one the
    // overlay texture exists but is not drawn into.
    overlayTarget = createFrameBuffer(static_cast<std::int32_t>(mapTexture->getWidth()),
                                      static_cast<std::int32_t>(mapTexture->getHeight()));
    if (overlayTarget.isValid())
        overlayTarget->attachTexture(overlayTexture, colourAttachment);
}

// Hands full weight to the draw animation and restarts it, for hiding as well as showing.
// textAlpha reads the time of the same animation, so the text fades in afresh.
void HudMap::setShown(bool on) {
    shown = on;
    if (idleAnimation.isValid())
        idleAnimation->setWeight(0.0f);
    if (drawAnimation.isValid()) {
        drawAnimation->setWeight(1.0f);
        drawAnimation->restart();
    }
}

void HudMap::setOpen(bool on, bool resetZoom) {
    open = on;
    // A reset jumps to the whole level when closing, or to 0.5 when opening, from where easeZoom
    // goes on to zoomFactor. Without a reset the zoom eases from its present value.
    if (resetZoom)
        zoom = on ? 0.5f : 1.0f;
}

void HudMap::update(float dt) {
    // One full turn a second; renderOverlay takes the absolute cosine, so the objective icons beat
    // twice a second.
    pulse += dt * 2.0f * 3.1415927f;

    // The model sits so that its camera joint coincides with the eye.
    Matrix4 placement;
    placement.setRotationAboutAxis(-20.0f, 0);
    if (cameraBone) {
        // The inverse of the joint's matrix moves the joint to the origin. It is the pose of the
        // last model update, since this method advances the model only at its end.
        placement = cameraBone->world;
        placement.invertAffine();
    }
    if (meshInstance.isValid()) {
        meshInstance->previousWorld = meshInstance->world;
        meshInstance->moveTo(placement);
    }
    // A hidden map still gets its placement and pulse, but its zoom, overlay and animations stand
    // still.
    if (!shown)
        return;

    const bool drawing = overlayTarget.isValid() && sdlHasCurrentGLContext();
    if (drawing) {
        // The overlay has its own size, so the viewport is saved here and must be popped in the
        // matching block below.
        glPushAttrib(GL_VIEWPORT_BIT);
        glViewport(0, 0, overlayTarget->getWidth(), overlayTarget->getHeight());
        overlayTarget->bind();
        // White stays on the paper when the level's bounds have no extent, as renderOverlay then
        // draws no map quad.
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Eased before renderOverlay, so the window uses this frame's zoom, and outside the drawing
    // branch, so it moves on without a target too.
    zoom = easeZoom(zoom, open, dt);
    if (drawing) {
        renderOverlay();
        overlayTarget->unbind();
        glPopAttrib();
    }
    // The weights change before the model update below, so the switch to idle takes effect in the
    // same frame.
    if (drawAnimation.isValid() && drawAnimation->isFinished()) {
        if (idleAnimation.isValid())
            idleAnimation->setWeight(1.0f);
        drawAnimation->setWeight(0.0f);
    }
    if (model.isValid())
        model->update(dt, true);
}

void HudMap::addToRenderList(Array<MeshInstance*>& list) {
    // The list gets a bare pointer, so the instance must outlive the list's use of it.
    if (shown && meshInstance.isValid())
        list.append(meshInstance.get());
}

// Draws one icon at the object's place in the window, turned with its heading; size is a share of
// the paper's side. It returns false, before touching the matrix stack, when the window has no
// width or depth.
bool HudMap::drawIcon(const Matrix4& transform, const MapWindow& w, float size, bool fade, bool colour,
                      const Vector4& c) {
    const float width = w.x1 - w.x0, depth = w.z1 - w.z0;
    // A level of no extent has no place to put the icon.
    if (width == 0.0f || depth == 0.0f)
        return false;
    const float x = transform.M[12], z = transform.M[14];
    float f = 1.0f;
    if (fade) {
        const Vector4* eye = getCameraPosition();
        // The distance runs from the camera, not from the player, and ignores height.
        f = iconFade(std::hypot(x - eye->x, z - eye->z));
    }
    glPushMatrix();
    // Maps the window onto 0 to 1: x 20 in a window from 10 to 60 lands at 0.2. Icons outside that
    // range fall beyond the projection and are clipped.
    glTranslatef((x - w.x0) / width, (z - w.z0) / depth, 0.0f);
    // The two quarter turns around the object's matrix carry the quad from the paper's plane to
    // the ground plane and back, so a turn about the world's y axis becomes one within the paper.
    glRotatef(90.0f, -1.0f, 0.0f, 0.0f);
    Matrix4 turn = transform;
    // The position is already applied in window units; leaving the world translation in would move
    // the icon a second time.
    turn.M[12] = turn.M[13] = turn.M[14] = 0.0f;
    glMultMatrixf(turn.M);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    // The fade reaches the picture only through this colour, so fade has no effect when colour is
    // false.
    if (colour)
        glColor4f(c.x, c.y, c.z, c.w * f);
    const float h = size * 0.5f;
    // u runs from 1 to 0 because the projection mirrors x; the two cancel out and the icon reads
    // the right way round.
    drawTexturedQuad(-h, -h, h, h, 1.0f, 0.0f, 0.0f, 1.0f);
    glPopMatrix();
    return true;
}

void HudMap::renderOverlay() {
    if (!shown)
        return;
    const HudMapTextures& icons = hudMapTextures();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // x runs right to left on the paper.
    glOrtho(1.0, 0.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Saves the enable flags and the blend functions changed below. This push and the two matrix
    // pushes need the matching pops at the end, so a return in between would unbalance the stacks.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    ShaderProgram::unbind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    if (mapTexture.isValid()) {
        glEnable(GL_TEXTURE_2D);
        mapTexture->bind();
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    Level* level = currentLevelPointer();
    Player* player = Player::current();
    const Vector4 p = player ? player->getPosition() : Vector4();
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    if (level)
        level->getBoundsXZFiltered(minX, maxX, minZ, maxZ, true);
    const MapWindow w = window(p.x, p.z, minX, maxX, minZ, maxZ, zoom);
    const float spanX = maxX - minX, spanZ = maxZ - minZ;
    // u and v divide by the spans, so a level without extent gets no map quad.
    if (spanX != 0.0f && spanZ != 0.0f) {
        // Falls from 1 at minX to 0 at maxX, against the mirrored projection: with bounds 0 to 100
        // and a window from 10 to 60, u runs from 0.9 to 0.4.
        const auto u = [&](float x) { return 1.0f - (x - minX) / spanX; };
        const auto v = [&](float z) { return (z - minZ) / spanZ; };
        drawTexturedQuad(0.0f, 0.0f, 1.0f, 1.0f, u(w.x0), v(w.z0), u(w.x1), v(w.z1));
    }

    glEnable(GL_BLEND);
    // The target's alpha stays 1.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    const float beat = std::fabs(std::cos(pulse));
    const Vector4 grey(0.6f, 0.6f, 0.6f, 1.0f), blue(0.0f, 0.1f, 1.0f, 1.0f), red = getHudRed();
    if (activeObjectives) {
        for (const auto& [id, objective] : *activeObjectives) {
            if (objective.isNull())
                continue;
            const std::int32_t type = objective->missionType;
            const bool small = type == objectiveProtectGoal || type == objectiveKillGoal;
            bindIcon(small ? icons.smallObjective : icons.objective);
            // The beat swells an icon by up to 30 percent: small ones go from 0.045 to 0.0585 of
            // the paper, the others from 0.066 to 0.0858.
            const float size = (beat * 0.03f + 0.1f) * (small ? 0.45f : 0.66f);
            const Vector4& c = type == objectiveProtectGoal ? blue : type == objectiveKillGoal ? red : grey;
            for (const Ref<ObjectiveTarget>& target : objective->targets)
                if (target.isValid() && target->object.isValid())
                    drawIcon(target->object->getTransform(), w, size, false, true, c);
        }
    }
    if (level && player && level->characters.size() != 0) {
        const Ref<AiEntity>& own = player->getAiEntity();
        // Teams are bit masks, and one shared bit makes a friend. A player without an agent has
        // team 0, so nobody counts as friendly.
        const std::uint16_t team = own.isValid() ? own->getTeam() : 0;
        for (std::uint32_t i = 0; i < level->characters.size(); ++i) {
            auto* character = dynamic_cast<Character*>(level->characters[i].get());
            if (!character || character == player || character->getHealth() <= 0.0f)
                continue;
            const Ref<AiEntity>& agent = character->getAiEntity();
            const bool friendly = agent.isValid() && (agent->getTeam() & team) != 0;
            // A character without an agent gets no dot, but can still carry the mark below, in
            // red.
            if (agent.isValid()) {
                bindIcon(friendly ? icons.friendDot : icons.enemyDot);
                drawIcon(character->getTransform(), w, 0.02f, true, true, friendly ? blue : red);
            }
            // The mark does not fade with distance, unlike the dot, and is drawn after it so that
            // it lies on top.
            if (character->description.mapMarked) {
                bindIcon(icons.smallObjective);
                drawIcon(character->getTransform(), w, 0.052f, false, true, friendly ? blue : red);
            }
        }
    }
    if (player) {
        // Drawn after the other icons, so the player's arrow lies over them.
        bindIcon(icons.playerArrow);
        drawIcon(player->getTransform(), w, 0.1f, false, true, grey);
    }
    // The mask multiplies the whole overlay.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    // Back to white, or the mask would take the grey of the player's arrow and darken the whole
    // overlay.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    bindIcon(icons.occlusion);
    drawTexturedQuad(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    glPopAttrib();
    // glPopMatrix acts on the stack of the current mode, so each stack is selected before its pop;
    // modelview stays selected at the end.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// The square of the draw animation's progress, so the text comes in late: halfway gives 0.25.
// Without an animation, or with one of no length, the text is fully opaque.
float HudMap::textAlpha() const {
    if (drawAnimation.isNull())
        return 1.0f;
    const float duration = drawAnimation->getDuration();
    if (duration <= 0.0f)
        return 1.0f;
    const float t = drawAnimation->getTime() / drawAnimation->getDuration();
    return std::clamp(t * t, 0.0f, 1.0f);
}

// Each title ends with a blank line; null objectives and empty titles add nothing, and no
// objectives at all give an empty string.
std::u16string HudMap::objectiveText() const {
    std::u16string text;
    if (activeObjectives)
        for (const auto& [id, objective] : *activeObjectives)
            if (objective.isValid() && !objective->title.empty())
                text += objective->title + u"\n\n";
    return text;
}

void HudMap::draw() {
    Ref<Font> font = getHudFont();
    if (font.isNull())
        return;
    MapSettings& s = mapSettings();
    const Vector4 hud = getHudColor();
    s.textColour[0] = hud.x;
    s.textColour[1] = hud.y;
    s.textColour[2] = hud.z;
    const float r = hud.x, g = hud.y, b = hud.z;

    // The font is shared with the rest of the display, so its blend mode, size and wrapping are
    // saved here and put back after use.
    const int blend = font->getBlendMode();
    const float size = font->getSize();
    const bool wrapping = font->isWrapping();
    const std::uint32_t columns = font->getWrapColumns();
    const float a = textAlpha();
    int width = 1, height = 1;
    getViewportSize(width, height);
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 4.0f / 3.0f;

    // A coloured copy with the drop offset, then a dark one in place.
    const auto twice = [&](float x, float y, const std::u16string& text) {
        glPushMatrix();
        font->setBlendMode(3);
        const Vector4 c = hudDrawColor(r, g, b, a);
        glColor4f(c.x, c.y, c.z, c.w);
        // Drawing text moves the font's cursor; without these resets the second copy would start
        // where the first ended.
        font->resetCursor();
        glTranslatef(x + s.dropX, y + s.dropY, 0.0f);
        font->drawText(text);
        font->resetCursor();
        // Takes the drop offset back out of the same matrix, so the dark copy lands exactly at x,
        // y.
        glTranslatef(-s.dropX, -s.dropY, 0.0f);
        font->setBlendMode(1);
        glColor4f(0.2f * r, 0.2f * g, 0.2f * b, a);
        font->drawText(text);
        font->resetCursor();
        glPopMatrix();
    };

    font->setWrapping(true);
    font->setWrapColumns(s.textWrap);
    font->setSize(0.055f);
    twice(aspect * 0.5f - s.textX, s.textY, objectiveText());
    // Wrapping is put back before the prompt, which is not meant to break at the objectives'
    // column count.
    font->setWrapping(wrapping);
    font->restoreWrapColumns(columns);

    font->setSize(s.promptSize);
    const Player* player = Player::current();
    // The middle part names the player's binding for aiming; without a player a single space joins
    // the two translated halves.
    const std::u16string prompt = getTranslation(messageTable, "game_player_hud_mapzoom_press") +
                                  (player ? player->getActionBindingText(u" *aim* ") : std::u16string(u" ")) +
                                  getTranslation(messageTable, "game_player_hud_mapzoom_tozoom");
    // x scales with the aspect ratio, so the prompt keeps its relative place: 0.38 gives about
    // 0.68 on a 16:9 view.
    twice(s.promptX * aspect, s.promptY, prompt);

    font->setBlendMode(blend);
    font->setSize(size);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace zv
