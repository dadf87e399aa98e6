#pragma once
// The map view: the paper map the player raises while holding the map key.
//
// Three layers: a skinned map model held in the arms ("base/weapon/map/"),
// drawn by the renderer like the weapon in hand; an overlay rendered every
// frame while the map is up into a texture of the level map image's size
// and laid onto the model's paper (the level map cut out around the player,
// pulsing objective markers, dots for the characters, the player's arrow and
// an occlusion mask darkening the edges); and 2D text over the screen (the
// active objectives' titles and the zoom prompt) fading in as the map is
// raised.
//
// While open (toggled with the aim key) the visible part of the level eases
// towards "map.zoomfactor" of its extent around the player, by
// exp("map.zoominspeed" x dt) per frame; closed, it eases back to the whole
// level. Hiding through the display closes the map and puts the zoom back to
// exactly 1.
//
// The display (gui/PlayerHUD.h) owns one and forwards to it. The level map
// image is the level file's own "<name>_map.tga", else the folder's
// "map.tga", else "base/level/default_map.tga"; without any, the paper keeps
// its own texture. The icon images are shared by every map view and loaded
// with the HUD resources (loadHudMapTextures).
//
// Main thread only; the overlay and the model need the GL context, and
// without one only the zoom, the animations' weights and the text state move.

#include <cstdint>
#include <map>
#include <string>

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "gui/Objective.h"
#include "render/Texture.h"

namespace zv {

class Animator;
class ChannelModel;
class FrameBuffer;
class Material;
class MeshInstance;
class Pose;
class SkinnedModel;
struct PoseBone;

namespace mapfiles {
constexpr char idleAnimation[] = "base/weapon/map/animation/map_idle.anim";
constexpr char drawAnimation[] = "base/weapon/map/animation/map_draw.anim";
constexpr char skeleton[] = "base/weapon/map/animation/player_map.skel";
constexpr char mesh[] = "base/weapon/map/player_map.mesh";
constexpr char defaultMap[] = "base/level/default_map.tga";
constexpr char overlayName[] = "Map Overlay Render Target";
} // namespace mapfiles

// The map's icon images, shared by every map view.
struct HudMapTextures {
    Ref<Texture> objective;
    Ref<Texture> objectiveDot;
    Ref<Texture> smallObjective;
    Ref<Texture> playerArrow;
    Ref<Texture> occlusion;
    Ref<Texture> enemyDot;
    Ref<Texture> friendDot;
};
HudMapTextures& hudMapTextures();
void loadHudMapTextures();
void releaseHudMapTextures();

// The part of the level the overlay shows, in world x and z.
struct MapWindow {
    float x0 = 0.0f;
    float x1 = 1.0f;
    float z0 = 0.0f;
    float z1 = 1.0f;
};

class HudMap {
public:
    using ObjectiveMap = std::map<std::int32_t, Ref<Objective>>;

    HudMap();
    ~HudMap();
    HudMap(const HudMap&) = delete;
    HudMap& operator=(const HudMap&) = delete;

    void setActiveObjectives(const ObjectiveMap* objectives) { activeObjectives = objectives; }
    // Loads the model once; every call with an arms material dresses the
    // model's "player_arm" surfaces with it.
    void loadModel(const Ref<Material>& armsMaterial);
    // The current level's map image (or the fallback's, or the default) and
    // the overlay target of its size.
    void loadLevelMap(const std::string& fallbackPath);
    // Either way the raise animation starts again.
    void setShown(bool on);
    // With resetZoom the zoom jumps to 0.5 when opening, 1 when closing.
    void setOpen(bool on, bool resetZoom);
    void update(float dt);
    // The objective titles and the zoom prompt; the display calls it only
    // while the map is shown.
    void draw();
    void addToRenderList(Array<MeshInstance*>& list);

    bool isShown() const { return shown; }
    bool isOpen() const { return open; }
    float getZoom() const { return zoom; }
    float getPulse() const { return pulse; }
    const Ref<Texture>& getMapTexture() const { return mapTexture; }
    const Ref<Texture>& getOverlayTexture() const { return overlayTexture; }
    // The text's opacity: the square of the raise animation's progress.
    float textAlpha() const;
    // The objective titles the text shows, two line feeds after each.
    std::u16string objectiveText() const;

    // One zoom step of dt seconds.
    static float easeZoom(float zoom, bool open, float dt);
    // The window around the player at (px, pz) for the level's bounds.
    static MapWindow window(float px, float pz, float minX, float maxX, float minZ, float maxZ, float zoom);
    // An icon's opacity factor at that horizontal distance from the camera:
    // whole to 240 units, none from 300.
    static float iconFade(float distance);
    // "<level file without its extension>_map.tga".
    static std::string levelMapPath(const std::string& levelFile);
    // The image that the map view shows for the level, by the fallback
    // order; empty when none loads.
    static Ref<Texture> findMapImage(const std::string& levelFile, const std::string& fallbackPath);

private:
    void renderOverlay();
    // One icon at the object's transform inside the window; false (nothing
    // drawn) for a window of no width or depth.
    bool drawIcon(const Matrix4& transform, const MapWindow& w, float size, bool fade, bool colour,
                  const Vector4& c);

    float pulse = 1.0f;
    float zoom = 1.0f;
    bool open = false;
    bool shown = false;
    Ref<Animator> idleAnimation;
    Ref<Animator> drawAnimation;
    Ref<Pose> skeleton;
    PoseBone* cameraBone = nullptr;
    Ref<SkinnedModel> model;
    Ref<MeshInstance> meshInstance;
    Ref<Texture> mapTexture;
    Ref<Texture> overlayTexture;
    Ref<FrameBuffer> overlayTarget;
    ChannelModel* paperChannels[2] = {nullptr, nullptr};
    const ObjectiveMap* activeObjectives = nullptr;
};

} // namespace zv
