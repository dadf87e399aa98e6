#pragma once
// The renderer: draws one frame of the world.
//
// One zv::Renderer exists while a level is loaded. World start-up makes it,
// hands it the three global visible sets (what the camera sees, what the
// water reflection sees, the sun's shadow casters) and calls init, which
// builds the render targets and the programs of the passes that are not
// material channels (trees, blood, the post effects, velocity, god rays,
// ambient occlusion, the shield). Every frame the world sets the frame time
// and the environment and calls render with the graphics options:
//
//     renderer->setFrameTime(seconds, timeScale);
//     renderer->setEnvironment(level->environment);
//     renderer->render(zv::renderOptions);
//
// The viewport-sized targets (reflection at half size, refraction and the
// depth copy at full size) follow the viewport from frame to frame; the two
// bloom targets stay 256 x 256. init looks every uniform the passes set up
// once, in a fixed order per program; the cache shares programs with other
// users, so the passes find a uniform by its name, not its place.
//
// A minimised window (a viewport of 0 pixels either way) draws nothing and
// keeps the targets it has. Main thread only, with the GL context current.
//
// The renderer's files: Renderer.cpp (set-up, targets, options),
// Renderer_frame.cpp (the frame and its scene passes), Renderer_trees.cpp
// (tree passes), Renderer_water.cpp (water and grass passes),
// Renderer_underbrush.cpp (underbrush passes), Renderer_post.cpp (ambient
// occlusion and the post effects).

#include <cstdint>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "render/FrameBuffer.h"
#include "render/RenderOptions.h"
#include "render/Shader.h"
#include "render/ShadowMap.h"
#include "render/Texture.h"

namespace zv {

class Environment;
class Light;
class Mesh;
class MeshInstance;
class PSystem;
class WaterSurface;
class Grass;
struct VisibleSet;
class convexHull;
template <class T> class Array;

// How the destruction layer's render resources are drawn. They belong to the
// physics library, above the renderer, so the layer installs these when it
// starts; the renderer's passes decide whether there is anything to draw and
// then hand the set's lists over. Null hooks draw nothing.
struct ApexPassHooks {
    // The set's APEX mesh list in the channel.
    void (*drawMeshes)(const VisibleSet& set, const RenderOptions& options, int channel) = nullptr;
    // The set's APEX sprite list in the channel.
    void (*drawSprites)(const VisibleSet& set, const RenderOptions& options, int channel) = nullptr;
};
extern ApexPassHooks apexPassHooks;

// What the particle pass asks of a system it may draw at reduced size.
struct ParticleCover {
    // The largest sprite's half-width over its distance from the eye.
    float largest = 0.0f;
    // A world box about every live sprite, corners lo and hi.
    Vector4 lo{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 hi{0.0f, 0.0f, 0.0f, 1.0f};
};

// How the particle passes reach the game's particle systems, which the
// visible sets list but the renderer cannot see into; the game's start-up
// installs these. Null hooks draw nothing.
struct ParticlePassHooks {
    // Draws one system of a particle list, with texture unit 0 active and no
    // material bound.
    void (*drawSystem)(PSystem& system) = nullptr;
    // The mesh a mesh-particle system draws and the matrices of its live
    // particles; null when the system draws no meshes.
    const Mesh* (*meshParticles)(PSystem& system, std::vector<Matrix4>& matrices) = nullptr;
    // Whether the system's sprites may be drawn into the reduced particle
    // target: billboards of the particle programs (no material, mesh or
    // child systems) in world space, blended over the frame or added to it;
    // then their cover seen from the eye. Null: every sprite at full size.
    bool (*softCover)(const PSystem& system, const Vector4& eye, ParticleCover& cover) = nullptr;
};
extern ParticlePassHooks particlePassHooks;

// Sets the blend of a particle system's sprites (source and destination
// factors): as given on the frame; into the reduced particle target the
// colour as given and the alpha as the share of the frame that still shows
// through. Particle systems blend through it.
void blendParticles(std::uint32_t source, std::uint32_t destination);

// How the water and grass passes reach the game's water surfaces and grass
// fields, which the visible sets list but the renderer cannot see into; the
// game's start-up installs these. Null hooks draw nothing.
struct WaterPassHooks {
    // Mirrors the current view in the surface (projection and model-view).
    void (*setupReflection)(WaterSurface& water) = nullptr;
    // The surface's plain geometry, for the occlusion query.
    void (*drawGrid)(WaterSurface& water) = nullptr;
    // Lays the surface's depth when the eye is inside its volume; true then.
    bool (*layDepth)(WaterSurface& water) = nullptr;
    // The murk multiplied over the frame: pass 0 above the surface, 1 below.
    void (*drawTannin)(WaterSurface& water, const Ref<Texture>& depth, bool underwater) = nullptr;
    // The surface itself with the reflection and refraction; with
    // fadedRipple, a ripple of no strength too when none is running (the
    // unseen start frames: the first splash then finds the ripples' code
    // made).
    void (*drawSurface)(WaterSurface& water, bool reflections, const Ref<Texture>& depth, bool skipRipples,
                        bool fadedRipple) = nullptr;
    // The surface's four corners (world space) and the farthest its lookups
    // of the mirror stray from their pixel, per axis in view units (0 ... 1
    // across the view): the mirror is drawn only where these can land.
    // Null: the mirror is drawn over the whole view.
    void (*mirrorArea)(const WaterSurface& water, Vector4 corners[4], float reach[2]) = nullptr;
};
extern WaterPassHooks waterPassHooks;

// A rectangle of pixels: its lower left corner and its size.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

// Where on a width x height picture of the view a water's surface can read
// its mirror: the surface's corners through viewProjection, cut at the near
// plane, their bounds widened by reach (as WaterPassHooks::mirrorArea gives
// it) and a pixel for filtering, within the picture. Empty when no part of
// the surface lies in front of the eye.
PixelRect mirrorPixels(const Matrix4& viewProjection, const Vector4 corners[4], const float reach[2],
                       int width, int height);
// The planes of what a view (viewProjection, world to clip space) shows
// inside the rectangle of a width x height picture of it: four planes
// through the eye, replacing out's.
void pixelHull(convexHull& out, const Matrix4& viewProjection, const PixelRect& rect, int width, int height);

struct GrassPassHooks {
    void (*begin)(int passType, bool shadowed) = nullptr;
    void (*draw)(Grass& grass, int passType, bool lowDetail, bool shadowed, const convexHull* planes) = nullptr;
    void (*end)() = nullptr;
};
extern GrassPassHooks grassPassHooks;

// How the underbrush passes reach the game's underbrush fields, which the
// level lists; the game's start-up installs this. A null hook draws nothing.
struct UnderbrushPassHooks {
    // Every field of the current level: in the shadow pass (with the
    // shadow view's planes, or none), and with skipInfinite only the finite
    // fields, each with every patch's meshes whatever its detail.
    void (*drawFields)(bool shadowPass, const convexHull* planes, bool skipInfinite) = nullptr;
};
extern UnderbrushPassHooks underbrushPassHooks;

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // One-time set-up after construction: GL defaults, targets, programs.
    void init();
    // Makes the viewport-sized targets when the viewport size changed and
    // the bloom targets when they are missing. Nothing at all while the
    // viewport is empty (a minimised window).
    void createRenderTargets();
    // Keeps the SHADOWS and LOWDETAIL shader defines in step with the
    // options; rebuilds every cached program when one changed.
    void applyOptions(const RenderOptions& options);
    // Builds the cached programs for the other state of "render.shadows"
    // beforehand (warmShaderDefine), so that flipping it mid-game switches
    // programs without compiling. Once the level's programs are made.
    // Compiling is not all: a driver may make a program's machine code only
    // when it first draws, for that draw's state (Mesa's software
    // rasteriser does, and keeps it in its disk cache, empty on a fresh
    // machine). So the second frame drawn on screen after this first draws
    // itself unseen, with every room of the level, into the real targets:
    // once in the other shadow state and once in its own, each time with
    // every folded-light program prepareFoldedLights made drawn once on its
    // room; the first of the two draws every soft particle system through
    // the reduced particle target as well. The post programs are drawn again too (warmPostPrograms, first
    // run at set-up, before any frame had left its state). Then it draws
    // the frame it was asked for over the colour buffer as it was. The
    // unseen frames keep nothing: the motion-blur and water memories, the
    // instances' last positions and the impostor pictures stay as they were.
    void warmShadowSwitch();
    // Whether warmShadowSwitch's unseen frames are still to be drawn.
    bool shadowWarmUpPending() const { return mSwitchedFrameIn >= 0; }
    // Builds the programs with which the rooms' environment draws take
    // their first lights, for every count up to maxLightGroup: whatever
    // lights are placed around a room, those made in play (muzzle flashes,
    // sparks, blasts, several at once) can fill a group anywhere. At level
    // start, before warmShadowSwitch, so that neither a room's first lit
    // frame nor a shadow switch compiles them.
    void prepareFoldedLights(const Array<MeshInstance*>& rooms);

    // Called once per frame before drawing: stores both and advances the
    // overlay layers and the flickering lights by the frame's seconds.
    void setFrameTime(float seconds, float scale);
    void setEnvironment(Environment* value) { environment = value; }
    void setReflectedSet(VisibleSet* set) { reflectedSet = set; }
    // The given texture becomes the refraction target; the previous one is
    // returned (a video camera swaps its own in and back).
    Ref<Texture> exchangeRefractionTexture(const Ref<Texture>& texture);

    // One frame (Renderer_frame.cpp). Nothing while the viewport is empty.
    void render(const RenderOptions& options);
    // Copies the drawn frame's lower-left corner, the texture's size, into
    // the texture. An 8-bit colour texture goes through main memory while
    // copyThroughMemory is set; any other texture, and every texture without
    // it, is copied by the GL.
    void copyScreenToTexture(const Ref<Texture>& texture);

    // Scene passes of the frame. A hull, when given, culls each instance by
    // its bounding sphere (the light's box for dynamic lights).
    void drawMeshes(const Array<MeshInstance*>& list, int channel, const convexHull* cull, bool includeSkinned);
    void drawSortedMeshes(int channel, const convexHull* cull);
    // The current set's mesh list in the channel: material-sorted when the
    // options sort, else in list order.
    void drawMeshList(const RenderOptions& options, int channel, const convexHull* cull);
    void drawStencilMeshes(const RenderOptions& options);
    void drawDepthFill(const RenderOptions& options);
    void drawDynamicLights(const RenderOptions& options);
    // Particle passes (timer "particle"): each mesh chunk of the particle
    // list's mesh-particle systems drawn in the channel once per live
    // particle; the particle list and the blur particle list drawn by the
    // systems themselves. The depth mask is as before afterwards. Systems
    // whose sprites span an eighth of the view's height or more and that
    // softCover takes draw into a target of a quarter of the frame's width
    // and height, laid over the frame after the other systems farther than the
    // nearest of them and before the nearer ones (Renderer_particles.cpp);
    // not in the reference frame ("render.fullpasses") nor in off-screen
    // views.
    void drawMeshParticles(int channel);
    void drawParticles(const RenderOptions& options);
    void drawBlurParticles();
    // The blood meshes, then the impact decal systems (the late particle
    // list).
    void drawBlood(const RenderOptions& options);
    // The set's projected decals in the channel, depth writes off and a
    // polygon offset of (-1, -1) so that they lie on what they cover; depth
    // writes on again afterwards.
    void drawDecals(int channel);
    void drawImpactDecals();
    void renderShadowMap(const RenderOptions& options);
    // The level's baked shadow map over the bounds a ... b (a power-of-two
    // size) from the set's static casters: room meshes, leaves, branches,
    // and the meshes whose instance flag bit 0 is clear. The map, its depth
    // and its matrix are published; false when the bake cannot start.
    bool renderStaticShadowMap(VisibleSet& set, const Vector4& a, const Vector4& b, std::int32_t size);
    // An environment is set and its file allows the sun's shadows.
    bool castsSunShadows() const;
    void drawSky(const RenderOptions& options);
    // The destruction layer's meshes ("render.apex.meshes") and sprites
    // ("render.apex.sprites", only with geometry shaders and a channel other
    // than 0) of the current set, through apexPassHooks.
    void drawApexMeshes(const RenderOptions& options, int channel);
    void drawApexSprites(const RenderOptions& options, int channel);

    // Water and grass passes (Renderer_water.cpp). The reflection draws the
    // reflected set mirrored in the set's nearest water (the sky only for a
    // water that mirrors nothing more; no far meshes or trunks when the
    // water covered little of the last measured frame). The occlusion query
    // counts the pixels the set's waters cover, read a frame later.
    void renderReflection(const RenderOptions& options, bool lowVisibility);
    // The part of the reflection target the current set's waters can read
    // (mirrorPixels over each, united); the whole target without a
    // mirrorArea hook. The mirror is drawn only there.
    PixelRect mirrorScissor() const;
    void issueWaterQuery();
    // False without water; true with lowVisibility untouched when queries
    // are not available.
    bool readWaterQuery(bool& lowVisibility);
    // The murk of every water (pass 0 above, 1 below the surface); with
    // skipBelowEye the waters below the eye are left out.
    void drawWater(bool skipBelowEye, int pass);
    // Publishes the reflection and refraction targets and draws every
    // water's surface.
    void publishRenderTargets(const RenderOptions& options);
    // Pass type 2 the main pass, 1 a dynamic light's with its planes.
    void drawGrass(int channel, const RenderOptions& options, const convexHull* cull);
    // The level's underbrush fields (Renderer_underbrush.cpp): the main pass
    // (false, none, false), the sun's shadow pass (true, its planes, false)
    // and the static shadow bake (true, none, true), which leaves the
    // infinite fields out.
    void drawUnderbrush(bool shadow, const convexHull* frustum, bool skipInfinite);

    // Tree passes (Renderer_trees.cpp).
    bool setupTreeProgram(int channel);
    void drawTrees(int channel, const convexHull* cull, bool withFronds);
    void drawLeaves(int channel, const convexHull* cull);
    void setupLeavesProgram(ShaderProgram& leaves);
    void drawTreeBillboards();
    void drawTreeShadows(bool useShadowSet, bool branches, bool fronds, const convexHull* cull);
    // nearestLeaves: each tree's leaf texture is sampled nearest while it
    // draws (the baked shadow map's pass).
    void drawLeafShadows(bool useShadowSet, const Vector4& horizontal, const Vector4& vertical,
                         const convexHull* cull, bool nearestLeaves = false);

    // Screen-space passes (Renderer_post.cpp).
    void drawAmbientOcclusion(const RenderOptions& options);
    bool drawMotionBlur(const RenderOptions& options);
    void drawPostEffects(const RenderOptions& options);
    void drawGodRays(const Ref<Texture>& image, const RenderOptions& options);
    // Draws every post-render variant, the bloom passes, the god rays and the
    // ambient occlusion passes (with the depth copy they read) once into a
    // single pixel, so that the driver has built their code before an effect
    // is switched on or off (or the blur comes and goes) mid-game.
    void warmPostPrograms();
    // The post-render variant the combine uses for the options and whether a
    // velocity image was drawn: 1 blur, 2 sharpen, 4 bloom.
    static int postRenderVariant(const RenderOptions& options, bool blurDrawn);
    // The post-render program the combine draws with: the variant, plus 8
    // (the program without the grading's arithmetic) when the grading keeps
    // every colour and the frame is not drawn whole.
    static int combineProgram(const RenderOptions& options, bool blurDrawn);
    // Whether the god rays add anything this frame: they are bright enough
    // and the sun lies ahead of the view.
    static bool godRaysShow();
    // Whether the combine's colour grading changes a colour (contrast, bias,
    // brightness and saturation other than 1, 0, 1 and 1).
    static bool grades(const PostEffectSettings& settings);

    VisibleSet* visibleSet = nullptr;
    VisibleSet* reflectedSet = nullptr;
    VisibleSet* shadowSet = nullptr;
    VisibleSet* currentSet = nullptr;
    Environment* environment = nullptr;

    Ref<Texture> reflectionTarget;
    Ref<Texture> refractionTarget;
    Ref<Texture> bloomTarget0;
    Ref<Texture> bloomTarget1;
    Ref<Texture> depthTexture;
    Ref<Texture> vectorNoise;
    Ref<Texture> shieldTexture;

    Ref<ShaderProgram> barkProgram;
    Ref<ShaderProgram> barkDirectProgram;
    Ref<ShaderProgram> barkShadowPrograms[2];
    // Leaves lit by the environment: [0] leaf meshes, [1] leaf cards (the
    // occlusion looked up per card at the vertex stage).
    Ref<ShaderProgram> leavesPrograms[2];
    Ref<ShaderProgram> leavesDirectProgram;
    Ref<ShaderProgram> leavesShadowProgram;
    Ref<ShaderProgram> treeBillboardProgram;
    Ref<ShaderProgram> passthroughSkinnedProgram;
    Ref<ShaderProgram> passthroughProgram;
    // Lays the reduced particle target over the frame.
    Ref<ShaderProgram> particleCompositeProgram;
    Ref<ShaderProgram> bloodProgram;
    Ref<ShaderProgram> godRaysProgram;
    Ref<ShaderProgram> shieldProgram;
    // The combine's programs by variant (1 blur, 2 sharpen, 4 bloom); 8 to
    // 15 the same without the colour grading.
    Ref<ShaderProgram> postRenderPrograms[16];
    // The first bloom pass raising the frame to any gamma (0), and squaring
    // it for the default gamma of 2 (1): on a software rasteriser the
    // general power costs about an eighth of the post chain.
    Ref<ShaderProgram> bloom1Programs[2];
    Ref<ShaderProgram> bloom2Program;
    Ref<ShaderProgram> velocityProgram;
    Ref<ShaderProgram> velocitySkinnedProgram;
    Ref<ShaderProgram> ambientOcclusionProgram;
    Ref<ShaderProgram> ambientOcclusionFilterProgram;

    float frameTime = 1.0f;
    float timeScale = 1.0f;
    std::uint32_t targetWidth = 0;
    std::uint32_t targetHeight = 0;

    // The sun's dynamic shadow map.
    ShadowMap shadowMap;

    Ref<FrameBuffer> refractionFrameBuffer;
    Ref<FrameBuffer> reflectionFrameBuffer;
    Ref<FrameBuffer> bloomFrameBuffer;
    // The reduced particle target (colour and the frame's depth), made at
    // its first use and again when the viewport changes size.
    Ref<Texture> softParticleTarget;
    Ref<FrameBuffer> softParticleFrameBuffer;
    // How many systems the last drawParticles drew at reduced size.
    std::uint32_t reducedParticleSystems = 0;

    std::uint32_t waterQuery = 0;
    std::uint8_t waterQueryPending = 0;
    std::uint32_t waterSamplesPassed = 0;

    // Motion-blur memory between frames: the last blur direction and speed.
    Vector4 blurDirection{0.0f, 0.0f, 0.0f, 0.0f};
    float blurSpeed = 0.0f;

    // Whether the frame copies read the frame into main memory and upload
    // it into the texture rather than have the GL copy it. Mesa's software
    // rasteriser copies from the window by drawing a flipped rectangle
    // (about 4 ms at 1280 x 720 on two threads) where reading and uploading
    // are two plain memory copies (about 1 ms); on a graphics card reading
    // back would stall the card. init sets it for the software rasteriser.
    bool copyThroughMemory = false;

private:
    // The per-object part of the velocity image: mesh instances, render
    // nodes, blur particles and the view-space meshes (Renderer_frame.cpp).
    void drawVelocityImage(const RenderOptions& options, float velocityScale);
    // Whether drawVelocityImage would draw nothing at all.
    bool velocityImageEmpty(const RenderOptions& options) const;
    // The frame itself (render draws the unseen switched frame first when
    // it is due).
    void drawFrame(const RenderOptions& options);
    // The unseen frames of a level's start (see warmShadowSwitch).
    void drawSwitchedFrameUnseen(const RenderOptions& options);

    // How many frames drawn on screen go before the unseen frames; -1 when
    // none are due. warmShadowSwitch sets 1: a frame starts from the
    // GL state the last one left (textures still bound on units a program
    // declares but the surface in hand does not use), and the driver keys
    // its code by that state as well, so the unseen frames follow one drawn
    // frame to match the frames after it.
    int mSwitchedFrameIn = -1;
    // Set while an unseen frame draws.
    bool mUnseenFrame = false;

    // The fence set at the end of the last frame (a GLsync), and whether the
    // driver has fences. A frame waits at its end for the one before it, so
    // that no more than one frame is queued behind the one being drawn.
    void* mFrameFence = nullptr;
    bool mFences = false;

    // The reduced particle pass (Renderer_particles.cpp) over the current
    // set's particle list. pick marks the systems to draw reduced, puts the
    // viewport's pixel box about them (x0, y0, x1, y1) and returns the first
    // one's place (the list's size when none); draw draws them and lays the
    // target over the frame, false when the target cannot be made or take
    // the frame's depth (the pass then stays off).
    std::size_t pickReducedParticles(int box[4]);
    bool drawReducedParticles(const int box[4]);
    bool makeReducedTarget(int width, int height);
    std::vector<std::uint8_t> mReducedMarks;
    bool mReducedChecked = false;
    bool mReducedBroken = false;
    // Set while the first unseen start frame draws: every system the
    // reduced target can take is drawn there, however small its sprites,
    // so that the target's first clear, depth copy, sprites and laying over
    // have been drawn before a large sprite first shows.
    bool mReduceEverySoftSystem = false;

    // The frame read back by copyScreenToTexture, kept between frames.
    std::vector<std::uint8_t> mFrameBytes;

    // Whether SHADOWS and LOWDETAIL are defined now (the shader system
    // starts with SHADOWS).
    bool mShadowsDefined = true;
    bool mLowDetailDefined = false;
};

// Fills the handle with a new n x n texture of random unit vectors, each
// component c stored as the byte (c + 1) / 2 x 255.
void createVectorNoiseTexture(Ref<Texture>& out, int size);

} // namespace zv
