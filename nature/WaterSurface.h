#pragma once
// Water surfaces: everything needed to draw one body of water.
//
// A WaterSurface is the box of a water (its top face is the surface), its
// look from a water settings file, its animated normal map, the scrolling
// offsets of four normal-map layers and a fixed pool of ripples. The water
// object (nature/WaterObject.h) owns one and places it; the renderer's water
// passes (scene/Renderer_water.cpp) reach it through the hooks the game's
// start-up installs (installWaterPasses):
//
//     reflection   setupReflection mirrors the view in the surface
//     query        drawGrid lays the surface down for the occlusion query
//     depth        drawUnderside fills the surface's depth seen from below
//     tannin       drawTannin darkens what lies under (or around) the eye
//     surface      drawSurface blends reflection, refraction and ripples
//
// Settings file: text, // and /* */ comments between tokens, keys
// case-sensitive, other words ignored. Keys: MurkColor r g b, MurkFalloff f,
// Tannin r g b, ReflectionDisturbance f, RefractionDisturbance f, Tint r g b,
// SurfaceAnimation name count seconds, RippleTexture name, Simple.
//
// Ripples: anything touching the surface leaves a ring that grows to three
// times its size and fades over size seconds; hard entries (faster than 8)
// also throw up a splash system and play the splash sound. Thirty ripples
// at most live at once; more are dropped.
//
// Main thread only; the settings cache is not locked.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Vector.h"
#include "render/AnimatedTexture.h"
#include "render/ConvexHull.h"
#include "render/Texture.h"

namespace zv {

class PSystem;
struct VisibleSet;

struct Ripple {
    float age = 0.0f;
    float lifetime = 1.0f;
    float maxRadius = 1.0f;
    float x = 0.0f;
    float z = 0.0f;
    Ref<PSystem> splash;
};

class WaterSurface {
public:
    static constexpr std::uint32_t ripplePoolSize = 30;
    // The last three ripples of the pool carry a splash system.
    static constexpr std::uint32_t splashRipples = 3;

    WaterSurface();
    ~WaterSurface();
    WaterSurface(const WaterSurface&) = delete;
    WaterSurface& operator=(const WaterSurface&) = delete;

    Vector4 getPosition() const { return position; }
    // Also moves the clip plane to the new surface height.
    void setPosition(const Vector4& value);
    float getWidth() const { return 2.0f * halfWidth; }
    void setWidth(float width) { halfWidth = 0.5f * width; }
    float getDepth() const { return 2.0f * halfDepth; }
    void setDepth(float depth) { halfDepth = 0.5f * depth; }
    float getHeight() const { return height; }
    void setHeight(float value) { height = value; }
    const std::string& getName() const { return name; }
    bool hasTannin() const { return tanninOn != 0; }
    bool isSimple() const { return simple != 0; }

    // (x - half width, y - height, z - half depth) ... (x + half width, y,
    // z + half depth); w as the position's.
    void getBounds(Vector4& minimum, Vector4& maximum) const;
    // Per axis the distance from the point to the box outside it in x and
    // z, and the height difference in y.
    Vector4 distanceTo(const Vector4& point) const;
    // Strictly inside the box: a camera exactly at the surface is outside.
    bool isCameraInside() const;
    bool isInside(const Vector4& point) const;

    // The ripple step, the normal map's animation and the layer offsets.
    void update(float dt);

    // Ripples.
    bool addSplash(float x, float z, float size, float strength, bool effects);
    void addParticles(VisibleSet& set);
    void clearRipples();
    // Alpha and radius of a ripple now: 1 - t^2 and t x its largest radius.
    static void rippleLook(const Ripple& ripple, float& alpha, float& radius);

    // Drawing (WaterSurface_draw.cpp).
    void setupReflection();
    // fadedRipple: a ripple of no strength at the centre when none is
    // running.
    void drawSurface(bool reflectionsOn, const Ref<Texture>& depthTexture, bool skipRipples, bool fadedRipple);
    void drawTannin(const Ref<Texture>& depthTexture, bool underwaterPass);
    void drawGrid(bool flipped);
    void drawUnderside();
    // The surface's corners and how far its lookups of the mirror stray
    // from their pixel (the renderer's WaterPassHooks::mirrorArea).
    void mirrorArea(Vector4 corners[4], float reach[2]) const;
    // The surface's tiles along x and z: one per 350 units, at least one.
    void gridTiles(int& alongX, int& alongZ) const;

    float halfWidth = 100.0f;
    float halfDepth = 100.0f;
    float height = 10.0f;
    Vector4 position{0.0f, 0.0f, 0.0f, 0.0f};
    float murkFalloff = 0.04f;
    float murkColor[3] = {0.4f, 0.25f, 0.13f};
    float tint[3] = {1.0f, 1.0f, 1.0f};
    float tannin[3] = {0.5f, 1.0f, 5.0f};
    std::uint8_t tanninOn = 0;
    std::uint8_t simple = 0;
    float reflectionMag[2] = {0.8f, 0.8f};
    float refractionMag[2] = {0.5f, 0.5f};
    float textureScale = 0.05f;
    float time = 0.0f;
    float shift[4][2] = {};
    Ref<Texture> rippleTexture;
    Ref<AnimatedTexture> surfaceAnimation;
    // The SurfaceAnimation line as read (the water loads one frame of it),
    // so the settings can be written back as they came.
    std::string surfaceAnimationName;
    std::int32_t surfaceAnimationFrames = 0;
    float surfaceAnimationSeconds = 0.0f;
    std::string name;
    convexHull clipHull;
    std::vector<Ripple*> freeRipples;
    std::vector<Ripple*> activeRipples;

private:
    friend Ref<WaterSurface> loadWaterSettingsText(const std::string& path, const std::string& text);
    void parse(const std::string& text);
    void drawRipples(bool fadedRipple);
};

// A new surface with the file's settings (the text read once per level); null
// when the file does not open.
Ref<WaterSurface> loadWaterSettings(const std::string& path);
// The same from a settings text named path.
Ref<WaterSurface> loadWaterSettingsText(const std::string& path, const std::string& text);
// The four programs, the splash system's prototype and the splash sound;
// true when all four programs exist.
bool loadWaterShaders();
// Level unload: the settings cache, the programs and the splash sound.
void clearWaterCache();

// The projection whose near plane is the world plane (a, b, c, d) seen
// through the view: oblique near-plane clipping.
Matrix4 setObliqueProjection(const Matrix4& view, const Matrix4& projection, const Vector4& plane, bool clampW);

// The water passes of the renderer and the set's water queries reach the
// surfaces through these; the game's start-up installs them.
void installWaterPasses();

// The splash particle system and the splash sound every surface uses.
inline constexpr const char* waterSplashSystemFile = "base/particle/impactwater/impactwaterbig.part";
inline constexpr const char* waterSplashSoundFile = "base/sound/impact/impactwater_large.wav";
// The normal map a water without its own animation draws with.
inline constexpr const char* flatNormalMapFile = "base/texturelib/flatNorm.tga";

} // namespace zv
