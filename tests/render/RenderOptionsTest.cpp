/*
 * Checks the record of render switches, its quality presets and the console variables bound to it.
 * A level fills the record's preset switches, which are gathered into one row and compared with a
 * fixed column per preset; fields outside the preset have to survive the change. The variable
 * tests work on the one global record: binding captures the current values as defaults, after
 * which a variable and its field show the same value. The level must therefore be applied before
 * binding, and both the record and the variables have to be put back after each test.
 */
#include "render/RenderOptions.h"

#include "core/ConsoleVariable.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using zv::RenderOptions;

// The preset switches in one row, for comparing a record against a column.
std::array<bool, 14> presetSwitches(const RenderOptions& o) {
    // The order here is the order of the columns below. They are matched by position alone, so a
    // switch added or moved here has to be added or moved in all four.
    return {o.shadows, o.fewerShadows, o.highGrass, o.sparseGrass, o.reducedVegetation,
            o.decals,  o.reflections,  o.lowDetail, o.motionBlur,  o.blur,
            o.sharpen, o.godRays,      o.bloom,     o.waterDetail};
}

// The columns hold 1 and 0 for on and off. fewerShadows, sparseGrass, reducedVegetation and
// lowDetail are savings, so they are off here and come on towards the lower presets.
constexpr std::array<bool, 14> high = {1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1};
constexpr std::array<bool, 14> med = {1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1};
constexpr std::array<bool, 14> low = {1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1};
constexpr std::array<bool, 14> poor = {0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};

TEST(RenderOptionsTest, ConstructedAsTheHighPresetWithoutAmbientOcclusion) {
    RenderOptions o;
    EXPECT_EQ(presetSwitches(o), high);
    // Ambient occlusion is no preset switch and so not part of the row; it needs a check of its
    // own.
    EXPECT_FALSE(o.ambientOcclusion);
    EXPECT_EQ(o.getQuality(), 2);
    EXPECT_EQ(o.shadowDistance, 300.0f);
    EXPECT_EQ(o.shadowMapSize, 1024);
    EXPECT_EQ(o.gamma, 1.0f);
    EXPECT_FALSE(o.depthFillTrees);
    EXPECT_FALSE(o.overdraw);
    EXPECT_FALSE(o.offscreen);
    EXPECT_EQ(o.postEffects.bias[0], 0.5f);
    EXPECT_EQ(o.postEffects.sharpnessClamp, 0.23f);
}

TEST(RenderOptionsTest, EveryLevelGivesItsPresetAndKeepsTheLevelGiven) {
    const struct {
        // Levels outside -1 to 2 use the nearest preset, 7 and 5 the high one and -3 the poor one,
        // but the number itself is not clamped: after 7, getQuality returns 7 and not 2.
        int level;
        std::array<bool, 14> expected;
    } cases[] = {{7, high}, {2, high}, {1, med}, {0, low}, {-1, poor}, {-3, poor}, {5, high}};
    for (const auto& c : cases) {
        // Start from the opposite end, so every switch of the preset is written.
        RenderOptions o;
        o.setQuality(c.level >= 1 ? -1 : 2);
        o.setQuality(c.level);
        EXPECT_EQ(presetSwitches(o), c.expected) << "level " << c.level;
        EXPECT_EQ(o.getQuality(), c.level);
    }
}

TEST(RenderOptionsTest, PresetsLeaveAmbientOcclusionPassesGammaAndPostSettingsAlone) {
    RenderOptions o;
    o.ambientOcclusion = true;
    o.meshes = false;
    o.overdraw = true;
    o.gamma = 1.4f;
    o.clearColor[1] = 0.5f;
    o.postEffects.sharpness = 0.1f;
    o.shadowDistance = 50.0f;
    // Level 1 has to switch this off again, while the fields set above that lie outside the preset
    // keep their values.
    o.motionBlur = true;
    o.setQuality(1);
    EXPECT_TRUE(o.ambientOcclusion);
    EXPECT_FALSE(o.motionBlur);
    EXPECT_FALSE(o.sharpen);
    EXPECT_FALSE(o.godRays);
    EXPECT_FALSE(o.highGrass);
    EXPECT_FALSE(o.meshes);
    EXPECT_TRUE(o.overdraw);
    EXPECT_EQ(o.gamma, 1.4f);
    EXPECT_EQ(o.clearColor[1], 0.5f);
    EXPECT_EQ(o.postEffects.sharpness, 0.1f);
    // The shadow distance belongs to the preset.
    EXPECT_EQ(o.shadowDistance, 300.0f);
}

// The variables bind to the global record; each test puts it back.
class RenderVariablesTest : public ::testing::Test {
protected:
    // Binding adds entries to a map shared by the whole process, so the "render." ones are taken
    // out again. erase returns the entry after the removed one, which is why the loop header has
    // no step of its own.
    void TearDown() override {
        zv::renderOptions = RenderOptions();
        for (auto it = zv::consoleVariables.begin(); it != zv::consoleVariables.end();)
            it = it->first.starts_with("render.") ? zv::consoleVariables.erase(it) : std::next(it);
    }
};

TEST_F(RenderVariablesTest, VariablesTakeTheirDefaultsFromTheLevelAppliedBeforeBinding) {
    zv::renderOptions.setQuality(0);
    zv::bindRenderOptionVariables();
    zv::ConsoleVariableBase* reflections = zv::findConsoleVariable("render.reflections");
    ASSERT_NE(reflections, nullptr);
    // The default is the value the field had when it was bound, here the 0 of level 0.
    EXPECT_EQ(reflections->defaultString(), "0");
    zv::renderOptions.setQuality(2);
    // The level was changed on the record and not through the variable, yet the variable shows it,
    // since it reads the field itself. The reset below then goes back to the 0 captured at
    // binding.
    EXPECT_EQ(reflections->valueString(), "1");
    reflections->reset();
    EXPECT_FALSE(zv::renderOptions.reflections);
}

TEST_F(RenderVariablesTest, NamesReachTheirFields) {
    zv::bindRenderOptionVariables();
    // Pointers to members let one loop reach a different field for each name.
    const struct {
        const char* name;
        bool RenderOptions::*field;
    } cases[] = {
        {"render.shadows", &RenderOptions::shadows},
        {"render.shadows.fewer", &RenderOptions::fewerShadows},
        {"render.grass.high", &RenderOptions::highGrass},
        {"render.post.godrays", &RenderOptions::godRays},
        {"render.ao", &RenderOptions::ambientOcclusion},
        {"render.treebillboards", &RenderOptions::treeBillboards},
        {"render.depthfill.trees", &RenderOptions::depthFillTrees},
        {"render.clearcolorbuffer", &RenderOptions::clearColorBuffer},
        {"render.dbg", &RenderOptions::debug},
        {"render.fullpasses", &RenderOptions::fullPasses},
    };
    for (const auto& c : cases) {
        zv::ConsoleVariableBase* v = zv::findConsoleVariable(c.name);
        ASSERT_NE(v, nullptr) << c.name;
        const bool before = zv::renderOptions.*c.field;
        // Writes the opposite of the present value, so the check works whether a switch starts on
        // or off.
        v->setFromString(before ? "0" : "1");
        EXPECT_EQ(zv::renderOptions.*c.field, !before) << c.name;
    }
    zv::ConsoleVariableBase* distance = zv::findConsoleVariable("render.shadows.dist");
    ASSERT_NE(distance, nullptr);
    distance->setFromString("125.5");
    EXPECT_EQ(zv::renderOptions.shadowDistance, 125.5f);
    // Fields without a variable stay unreachable by name.
    EXPECT_EQ(zv::findConsoleVariable("render.decals"), nullptr);
}

} // namespace
