// The character impostor library's layout and frame picking, without
// drawing: frames per state, sheet sizes, the 1024-frame cap, directions,
// cache paths and the frame chosen for an animation time.

#include "scene/ImpostorLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::ImpostorFrameRange;
using zv::ImpostorStateFrames;

// An animation that only reports a time and a duration.
class ClockAnimator : public zv::Animator {
public:
    ClockAnimator(float time, float duration) : mTime(time), mDuration(duration) {}
    void update(float, zv::Pose*, float) override {}
    bool isFinished() const override { return mTime >= mDuration; }
    float getTime() const override { return mTime; }
    float getDuration() const override { return mDuration; }
    // Public so that a test can set the time itself; update does nothing, so the clock stands
    // still in between.
    float mTime, mDuration;
};

TEST(ImpostorLibraryTest, FramesComeFromFpsAndLength) {
    struct Case {
        float duration;
        std::uint32_t fps, frames;
    };
    // 2.55 s at 10 fps makes 25.5, and the broken frame is dropped, giving 25. The result does not
    // sink below one: 0.05 s at 10 fps is half a frame, and zero or negative lengths give 1 as
    // well.
    const Case cases[] = {{2.55f, 10, 25}, {0.05f, 10, 1}, {1.0f, 30, 30}, {0.0f, 12, 1}, {-1.0f, 12, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(zv::impostorFrameCount(c.duration, c.fps), c.frames) << c.duration << " s at " << c.fps;
}

TEST(ImpostorLibraryTest, SheetsAreTheSmallestPowerOfTwoThatHoldsTheCells) {
    struct Case {
        std::uint32_t frames, width, height;
    };
    // A frame takes eight cells of 32 by 64 pixels. Three frames need 24 cells: 128 by 256 holds
    // 16, so the sheet is 256 by 256 with 32. 512 frames fill 2048 by 4096 exactly (64 * 64 = 4096
    // cells), and one more doubles the width.
    const Case cases[] = {
        {1, 128, 128}, {3, 256, 256}, {4, 256, 256}, {5, 256, 512},
        {512, 2048, 4096}, {513, 4096, 4096}, {1024, 4096, 4096},
    };
    for (const Case& c : cases) {
        std::uint32_t w = 0, h = 0;
        zv::impostorTextureSize(c.frames, w, h);
        EXPECT_EQ(w, c.width) << c.frames;
        EXPECT_EQ(h, c.height) << c.frames;
        EXPECT_LE(w, h);
        // Every cell fits.
        EXPECT_GE((w / 32) * (h / 64), c.frames * 8) << c.frames;
    }
}

TEST(ImpostorLibraryTest, StatesAreLaidOutInTheOrderGivenWithTheDefaultNoted) {
    const std::vector<ImpostorStateFrames> states = {
        {"Aim", 3, 1.0f, 2, false},   // 2 frames
        {"Idle", 0, 0.5f, 4, true},   // 2 frames
        {"Run", 5, 0.25f, 0, false},  // no fps: left out
        {"Walk", 1, 1.05f, 10, false} // 10 frames
    };
    // The 6 yields seven ranges, indexed 0 to 6 by the state's own index and not by its place in
    // the list. The default is noted the same way: 0 for Idle, which stands second.
    const zv::ImpostorLayout layout = zv::layoutImpostorFrames(states, 6, "x.guy");
    ASSERT_EQ(layout.frameRanges.size(), 7u);
    EXPECT_EQ(layout.total, 14u);
    EXPECT_EQ(layout.defaultState, 0);
    EXPECT_FALSE(layout.scaled);
    // Frames are handed out in list order: Aim takes 0 and 1, Idle 2 and 3, Walk 4 to 13 (1.05 s
    // at 10 fps, cut to 10). Run uses up none, and indexes without a state, such as 2, also hold
    // -1.
    const std::pair<int, ImpostorFrameRange> expected[] = {
        {3, {0, 1}}, {0, {2, 3}}, {1, {4, 13}}, {5, {-1, -1}}, {2, {-1, -1}}};
    for (const auto& [index, range] : expected) {
        EXPECT_EQ(layout.frameRanges[index].first, range.first) << index;
        EXPECT_EQ(layout.frameRanges[index].last, range.last) << index;
    }
    // 14 frames need 112 cells; 256 by 512 holds 64, so the next size, 512 by 512 with 128, is
    // taken.
    EXPECT_EQ(layout.width, 512u);
    EXPECT_EQ(layout.height, 512u);
}

TEST(ImpostorLibraryTest, MoreThan1024FramesAreScaledDownToFitAndLogged) {
    zv::test::LogCapture warnings(zv::warningLog);
    const std::vector<ImpostorStateFrames> states = {
        {"A", 0, 20.0f, 30, true},  // 600
        {"B", 1, 20.0f, 30, false}, // 600
        {"C", 2, 0.01f, 30, false}, // 1
        {"D", 3, 10.0f, 30, false}, // 300
    };
    const zv::ImpostorLayout layout = zv::layoutImpostorFrames(states, 4, "base/character/crowd.guy");
    EXPECT_TRUE(layout.scaled);
    EXPECT_LE(layout.total, 1024u);
    EXPECT_GE(layout.total, 1000u);
    EXPECT_EQ(layout.width, 4096u);
    EXPECT_EQ(layout.height, 4096u);
    // Every state keeps frames, in proportion, and the last cell is inside
    // the sheet.
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(layout.frameRanges[i].first, 0) << i;
    // A and B both ask for 600 frames, so scaling must leave them ranges of equal length.
    EXPECT_EQ(layout.frameRanges[1].last - layout.frameRanges[1].first,
              layout.frameRanges[0].last - layout.frameRanges[0].first);
    const std::uint32_t lastCell = (layout.total - 1) * 8 + 7;
    EXPECT_LT(lastCell, (layout.width / 32) * (layout.height / 64));
    EXPECT_TRUE(warnings.contains("base/character/crowd.guy")) << warnings.text();
    // The warning gives the count before scaling: 600 + 600 + 1 + 300.
    EXPECT_TRUE(warnings.contains("1501 frames")) << warnings.text();

    // Exactly 1024 is not scaled and says nothing.
    warnings.clear();
    const zv::ImpostorLayout full = zv::layoutImpostorFrames({{"A", 0, 1024.0f, 1, true}}, 1, "y");
    EXPECT_FALSE(full.scaled);
    EXPECT_EQ(full.total, 1024u);
    EXPECT_EQ(warnings.text(), "");
}

TEST(ImpostorLibraryTest, DirectionsPickTheNearestViewAndTheLowerOnATie) {
    struct Case {
        float lx, lz;
        std::uint32_t direction;
    };
    // Directions go round in steps of 45 degrees: 0 is an offset along +z, 2 along -x, 4 along -z
    // and 6 along +x. The offset (-1, 2.4142135) lies 22.5 degrees from +z, halfway between 0 and
    // 1, and must give 0.
    const Case cases[] = {
        {0, 10, 0},  {-10, 0, 2}, {0, -10, 4}, {10, 0, 6}, {-5, 5, 1}, {5, 5, 7}, {-5, -5, 3}, {5, -5, 5},
        // Exactly between two views, and no offset at all.
        {-1.0f, 2.4142135f, 0}, {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zv::impostorDirection(c.lx, c.lz), c.direction) << c.lx << ", " << c.lz;
}

TEST(ImpostorLibraryTest, CachePathsComeFromTheDescriptionsFileName) {
    // The folder is dropped whichever slash separates it, and just the last extension goes, so
    // officer.v2.guy keeps its .v2. A dot in a folder name is no extension: char.acters/medic
    // still gives medic.
    const std::pair<std::string, std::string> cases[] = {
        {"base/character/soldier.guy", "base/character/impostorcache/soldier_impostor"},
        {"base\\character\\officer.v2.guy", "base/character/impostorcache/officer.v2_impostor"},
        {"plain", "base/character/impostorcache/plain_impostor"},
        {"base/char.acters/medic", "base/character/impostorcache/medic_impostor"},
        {"", "base/character/impostorcache/_impostor"},
    };
    for (const auto& [name, path] : cases) {
        std::string text = name;
        zv::getImpostorCachePath(text);
        EXPECT_EQ(text, path) << name;
    }
}

// A small hand-filled library with one frame per row and one direction per column. State 0 owns
// frame 0, state 1 owns frames 1 and 2 and is the default, state 2 has none. Layer 0 plays state 1
// until a test changes it.
class FramePickTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = zv::Ref<zv::ImpostorLibrary>(new zv::ImpostorLibrary);
        // 8 columns, 4 rows.
        library->columns = 8;
        library->rows = 4;
        library->uStep = 1.0f / 8.0f;
        library->vStep = 1.0f / 4.0f;
        library->frameRanges = {{0, 0}, {1, 2}, {-1, -1}};
        library->defaultState = 1;
        logic = zv::Ref<zv::AnimLogic>(new zv::AnimLogic);
        logic->states.resize(3);
        for (std::int16_t i = 0; i < 3; ++i) {
            logic->states[i].index = i;
            // The state's Ref keeps the animator alive; clocks holds a plain pointer beside it,
            // good for as long as the state has its animator.
            logic->states[i].animator = zv::Ref<zv::Animator>(clocks[i] = new ClockAnimator(0.0f, 1.0f));
        }
        logic->layers.resize(1);
        logic->layers[0].currentState = 1;
        impostor = zv::Ref<zv::CharacterImpostor>(new zv::CharacterImpostor);
        impostor->library = library;
        impostor->animLogic = logic;
        impostor->body = zv::MeshInstance::create(zv::Mesh::createSingleChunk(), {});
    }
    // The cell a rectangle shows.
    std::uint32_t cellOf(const float rect[4]) {
        // The half rounds to the nearest column, so an edge that float error puts just under 0.25
        // still gives 2.
        const auto column = static_cast<std::uint32_t>(rect[0] * 8.0f + 0.5f);
        const auto row = static_cast<std::uint32_t>(rect[1] * 4.0f + 0.5f);
        return row * 8 + column;
    }
    zv::Ref<zv::ImpostorLibrary> library;
    zv::Ref<zv::AnimLogic> logic;
    zv::Ref<zv::CharacterImpostor> impostor;
    ClockAnimator* clocks[3] = {};
};

TEST_F(FramePickTest, TimeAndEyeChooseTheCell) {
    struct Case {
        const char* what;
        std::int16_t state;
        float time;
        zv::Vector4 eye;
        std::uint32_t cell;
    };
    // A cell is the frame times 8 plus the direction. At 0.6 of state 1's one second the second of
    // its two frames is due, frame 2, and an eye on -x is direction 2: cell 18.
    const Case cases[] = {
        {"start, eye on +z", 1, 0.0f, {0, 0, 10, 1}, 1 * 8 + 0},
        {"second half, eye on -x", 1, 0.6f, {-10, 0, 0, 1}, 2 * 8 + 2},
        // A finished one-shot shows its last frame, not one past it.
        {"finished", 1, 1.0f, {0, 0, 10, 1}, 2 * 8 + 0},
        {"one-frame state", 0, 0.7f, {0, 0, -10, 1}, 0 * 8 + 4},
        // A state without frames shows the default state's.
        {"no frames", 2, 0.0f, {10, 0, 0, 1}, 1 * 8 + 6},
    };
    for (const Case& c : cases) {
        logic->layers[0].currentState = c.state;
        // Times stay set from case to case. State 1's clock is still at 1.0 when the last case
        // runs, so getting frame 1 there shows that the default state's clock is not the one used.
        clocks[c.state]->mTime = c.time;
        float rect[4];
        ASSERT_TRUE(impostor->getFrameRect(c.eye, rect)) << c.what;
        EXPECT_EQ(cellOf(rect), c.cell) << c.what;
        EXPECT_FLOAT_EQ(rect[2] - rect[0], 0.125f);
        EXPECT_FLOAT_EQ(rect[3] - rect[1], 0.25f);
    }

    // The body turned 90 degrees about y: the eye on world +x is on its +z.
    impostor->body->world.setIdentity();
    impostor->body->world.rotate(90.0f, 0, 1, 0);
    logic->layers[0].currentState = 0;
    float rect[4];
    ASSERT_TRUE(impostor->getFrameRect({10, 0, 0, 1}, rect));
    EXPECT_EQ(cellOf(rect), 0u);
}

TEST_F(FramePickTest, NoLayersOrNoAnimatorGiveNoFrame) {
    float rect[4];
    logic->states[1].animator.release();
    EXPECT_FALSE(impostor->getFrameRect({0, 0, 1, 1}, rect));
    logic->layers.clear();
    EXPECT_FALSE(impostor->getFrameRect({0, 0, 1, 1}, rect));
}

TEST_F(FramePickTest, AnUpperLayerWithFramesWins) {
    logic->states[0].flags |= 12u << zv::AnimState::impostorShift;
    logic->layers.resize(2);
    logic->layers[0].currentState = 1;
    logic->layers[1].currentState = 0;
    float rect[4];
    ASSERT_TRUE(impostor->getFrameRect({0, 0, 10, 1}, rect));
    EXPECT_EQ(cellOf(rect), 0u);
    // Without impostor frames the upper layer is passed over.
    logic->states[0].flags = 0;
    // The library still holds the range {0, 0} for state 0, so it is the flags that decide. The
    // pick falls to state 1 on layer 0, frame 1, direction 0: cell 8.
    ASSERT_TRUE(impostor->getFrameRect({0, 0, 10, 1}, rect));
    EXPECT_EQ(cellOf(rect), 8u);
}

} // namespace
