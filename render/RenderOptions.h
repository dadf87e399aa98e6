#pragma once
// The graphics-quality record.
//
// One flat set of switches and values tells the renderer, frame by frame,
// what to draw and how: shadows, reflections, grass and vegetation detail,
// decals, water detail, the post effects, ambient occlusion, every pass that
// can be turned off, the clear colour, the post-effect settings and the
// display gamma, together with the quality level most switches were last set
// from. One global record, zv::renderOptions, serves the game; off-screen
// renders (the video camera) pass a modified copy.
//
// Who writes it: the preferences file (quality level, ambient occlusion,
// gamma), the "graphics" console command, the options menu and the benchmark
// (quality level), and the "render.*" console variables, which are bound to
// the fields of the global record once, when the world is first set up
// (bindRenderOptionVariables). A variable's default is the value its field
// holds at that moment, so after the preferences file applied its level.
// The frame only reads the record; a change shows in the next frame.
//
// Main thread only.

#include <cstdint>

#include "render/PostEffectSettings.h"

namespace zv {

class RenderOptions {
public:
    // The high preset with ambient occlusion off, quality 2.
    RenderOptions() = default;
    virtual ~RenderOptions() = default;

    // Applies the preset of the level and stores the level as given. Levels
    // above 2 act as 2 (high), levels below -1 as -1 (poor). Only the preset
    // switches change: ambient occlusion, the pass toggles, the clear colour,
    // gamma and the post-effect settings are left alone.
    void setQuality(int level);
    int getQuality() const { return quality; }

    float shadowDistance = 300.0f;     // range of the dynamic shadow pass
    std::int16_t shadowMapSize = 1024; // edge of the dynamic shadow map in texels
    bool shadows = true;
    bool fewerShadows = false;      // trees cast their reduced form
    bool highGrass = true;          // the grass's high-quality program
    bool sparseGrass = false;       // a quarter of the blades, no dynamic light on grass
    bool reducedVegetation = false; // trees pick detail as if twice as far; reduced underbrush grid
    bool decals = true;             // projected decals after the meshes
    bool reflections = true;        // the reflection pass and reflective water
    bool lowDetail = false;         // programs built with the low-detail define
    bool motionBlur = true;
    bool blur = true;
    bool sharpen = true;
    bool godRays = true;
    bool bloom = true;
    bool ambientOcclusion = false; // from the preferences and the benchmark, never a preset
    bool waterDetail = true;       // water surfaces get it inverted as their simplified flag
    PostEffectSettings postEffects;
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // alpha unused
    float gamma = 1.0f;                             // display gamma, applied at start-up

    // Passes.
    bool meshes = true; // the mesh passes and the stencil set-up
    bool treeTrunks = true;
    bool treeLeaves = true;
    bool treeBillboards = true;
    bool grass = true;
    bool underbrush = true;
    bool sky = true;
    bool water = true;
    bool particles = true;
    bool post = true; // all post effects
    bool dynamicLights = true;
    bool blood = true;
    bool sort = true; // the world's update sorts the visible sets
    bool occlusionQuery = true;
    bool depthFill = true; // depth pre-pass
    bool depthFillTrees = false;
    bool clearColorBuffer = true;
    bool overdraw = false;    // overdraw view (additive blending)
    bool skyGeometry = false; // the environment's alternative sky geometry
    bool offscreen = false;   // set in copies for off-screen renders
    bool debug = false;
    // Every pass drawn whole, as the reference for the trimmed frame, which
    // shows the same picture: each dynamic light shades its whole scissor
    // rectangle rather than only the pixels its volume reaches, and the post
    // chain copies and combines the frame even where that changes nothing.
    bool fullPasses = false;

    // The level last given to setQuality.
    std::int32_t quality = 2;
};

extern RenderOptions renderOptions;

// Binds the "render.*" console variables to the fields of the record (the
// global one in the game): "render.shadows.dist" as a float, the switches as
// bools. Each variable's default is what its field holds now. The world's
// first set-up calls it once; binding again replaces the variables.
void bindRenderOptionVariables(RenderOptions& options = renderOptions);

} // namespace zv
