/*
 * Copies one row of a constant table into the quality record, and gives the console named access
 * to the record's fields. A level passed to setQuality is clamped and picks a row, which then
 * overwrites the switches one by one, so a value set earlier on one of those fields is lost. The
 * binding hands out addresses inside the record it is given, so a preset applied later writes to
 * the same memory that was bound.
 */
#include "render/RenderOptions.h"

#include "core/ConsoleVariable.h"

namespace zv {

RenderOptions renderOptions;

namespace {

// The preset switches, one row per level from poor (-1) to high (2).
struct Preset {
    bool shadows, fewerShadows, highGrass, sparseGrass, reducedVegetation, decals, reflections, lowDetail,
        motionBlur, blur, sharpen, godRays, bloom, waterDetail;
};

// Rows are filled by position, in the order Preset declares its members. As all of them are bool,
// swapped columns would still compile, so a member that is added or moved needs the same change in
// each row.
constexpr Preset presets[4] = {
    // shadows fewer highGr sparse reduced decals reflect lowDet motion blur  sharpen godRays bloom  water
    {false, true, false, true, true, false, false, true, false, false, false, false, false, false}, // poor
    {true, true, false, false, false, true, false, true, false, false, false, false, false, true},  // low
    {true, true, false, false, false, true, true, false, false, true, false, false, true, true},    // med
    {true, false, true, false, false, true, true, false, true, true, true, true, true, true},       // high
};

} // namespace

void RenderOptions::setQuality(int level) {
    // Stored before clamping: level 5 uses the high row, yet getQuality then returns 5.
    quality = level;
    // The table starts at level -1, hence the shift by one below: 0 reads index 1, 7 becomes 2 and
    // reads index 3, -4 becomes -1 and reads index 0.
    const int row = level > 2 ? 2 : level < -1 ? -1 : level;
    const Preset& p = presets[row + 1];
    // The same at every level, so not in the table; each call puts both back to these values.
    shadowDistance = 300.0f;
    shadowMapSize = 1024;
    shadows = p.shadows;
    fewerShadows = p.fewerShadows;
    highGrass = p.highGrass;
    sparseGrass = p.sparseGrass;
    reducedVegetation = p.reducedVegetation;
    decals = p.decals;
    reflections = p.reflections;
    lowDetail = p.lowDetail;
    motionBlur = p.motionBlur;
    blur = p.blur;
    sharpen = p.sharpen;
    godRays = p.godRays;
    bloom = p.bloom;
    waterDetail = p.waterDetail;
}

void bindRenderOptionVariables(RenderOptions& o) {
    bindConsoleVariable("render.shadows.dist", &o.shadowDistance);
    const struct {
        const char* name;
        // A pointer to member names a field without a record, so one list serves whichever record
        // is passed. It fits bool fields alone, which is why the float is bound separately.
        bool RenderOptions::*field;
    } switches[] = {
        {"render.shadows", &RenderOptions::shadows},
        {"render.shadows.fewer", &RenderOptions::fewerShadows},
        {"render.grass.high", &RenderOptions::highGrass},
        {"render.reflections", &RenderOptions::reflections},
        {"render.post.motionblur", &RenderOptions::motionBlur},
        {"render.post.blur", &RenderOptions::blur},
        {"render.post.sharpen", &RenderOptions::sharpen},
        {"render.post.godrays", &RenderOptions::godRays},
        {"render.post.bloom", &RenderOptions::bloom},
        {"render.ao", &RenderOptions::ambientOcclusion},
        {"render.meshes", &RenderOptions::meshes},
        {"render.treetrunks", &RenderOptions::treeTrunks},
        {"render.treeleaves", &RenderOptions::treeLeaves},
        {"render.treebillboards", &RenderOptions::treeBillboards},
        {"render.grass", &RenderOptions::grass},
        {"render.underbrush", &RenderOptions::underbrush},
        {"render.sky", &RenderOptions::sky},
        {"render.water", &RenderOptions::water},
        {"render.particles", &RenderOptions::particles},
        {"render.post", &RenderOptions::post},
        {"render.dynamiclights", &RenderOptions::dynamicLights},
        {"render.blood", &RenderOptions::blood},
        {"render.sort", &RenderOptions::sort},
        {"render.occlusionquery", &RenderOptions::occlusionQuery},
        {"render.depthfill", &RenderOptions::depthFill},
        {"render.depthfill.trees", &RenderOptions::depthFillTrees},
        {"render.clearcolorbuffer", &RenderOptions::clearColorBuffer},
        {"render.overdraw", &RenderOptions::overdraw},
        {"render.dbg", &RenderOptions::debug},
        {"render.fullpasses", &RenderOptions::fullPasses},
    };
    // The map keeps its own share of each variable; the record outlives it.
    for (const auto& s : switches)
        bindConsoleVariable(s.name, &(o.*s.field));
}

} // namespace zv
