// Switching a pass at run time costs no stall: the whole game, in the depot,
// draws steady frames, then flips one render switch after another (the post
// chain, each post effect, the dynamic lights, ambient occlusion, the
// reflections, the sun's shadows, the presets' low-detail programs) and
// back, timing every frame to the end of its drawing. It does so twice:
// started with the "high" graphics preset, where the switches go off and
// back on, and with "poor", where shadows, reflections and the post effects
// start off and are switched on. The first frame after a switch may not take
// longer than three steady frames: whatever the switch needs (programs,
// targets, the driver's code for a new state) is built beforehand or kept.
// The frames are timed by the main thread's own processor time: the tests
// run with the software rasteriser drawing on that thread, so a frame's
// drawing and any program it compiles count in full, while the time the
// thread waits for a core on a busy machine does not. Each run keeps the
// driver's shader cache in a folder of its own that starts empty, as on a
// machine that never ran the game: code the driver made and kept in an
// earlier run cannot hide a stall. A flip that stalls is judged by a second
// run: a stall that does not come back was the driver meeting something new
// by chance, not the switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "render/GL.h"
#include "render/RenderOptions.h"
#include "states/GameState.h"
#include "tests/support/FirstDraw.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"

namespace passswitchruntest {

namespace fs = std::filesystem;

// The frames are timed by the thread's processor time, which counts the
// kernel's work on the thread's behalf too. AddressSanitizer's allocator
// hands the pages of freed memory back to the kernel every few seconds,
// during whichever allocation comes due: on this machine's kernel that page
// work took 100 - 700 ms at a time, and landed on any frame, a switch's
// first or the frames after it, in every run. The game's own costs are what
// is timed, so this program keeps freed memory for its own reuse instead.
// (ASAN_OPTIONS, when it names the setting, still decides.)
extern "C" const char* __asan_default_options() {
    return "allocator_release_to_os_interval_ms=-1";
}

namespace {

// Past the level's white first frames, with the player settled.
constexpr int firstTimedFrame = 60;
// Frames drawn after each flip before the next one: the first of them is
// the one judged, the others settle the frame again.
constexpr int framesPerFlip = 4;

struct Switch {
    const char* name;
    bool zv::RenderOptions::*field;
};

const Switch switches[] = {
    {"render.post", &zv::RenderOptions::post},
    {"render.post.bloom", &zv::RenderOptions::bloom},
    {"render.post.sharpen", &zv::RenderOptions::sharpen},
    {"render.post.godrays", &zv::RenderOptions::godRays},
    {"render.post.blur", &zv::RenderOptions::blur},
    {"render.post.motionblur", &zv::RenderOptions::motionBlur},
    {"render.dynamiclights", &zv::RenderOptions::dynamicLights},
    {"render.ao", &zv::RenderOptions::ambientOcclusion},
    {"render.reflections", &zv::RenderOptions::reflections},
    {"render.shadows", &zv::RenderOptions::shadows},
    // No console switch of its own: a graphics preset sets it.
    {"low detail", &zv::RenderOptions::lowDetail},
};
constexpr int switchCount = int(sizeof switches / sizeof switches[0]);
// Each switch is flipped and flipped back.
constexpr int flipCount = 2 * switchCount;
// A few frames before the first flip give the steady time.
constexpr int steadyFrames = 6;
constexpr int lastFrame = firstTimedFrame + steadyFrames + flipCount * framesPerFlip - 1;

struct Timings {
    std::vector<double> seconds; // every timed frame, in order
    int frames = 0;
    bool shadowsAtStart = false; // as the preset left them
};
Timings timings;

// The game state timing its frames and flipping the switches on schedule.
class SwitchingState : public zv::GameState {
public:
    void render() override {
        const int frame = ++timings.frames;
        if (frame < firstTimedFrame) {
            zv::GameState::render();
            return;
        }
        if (frame == firstTimedFrame)
            timings.shadowsAtStart = zv::renderOptions.shadows;
        const int after = frame - firstTimedFrame - steadyFrames;
        if (after >= 0 && after % framesPerFlip == 0 && after / framesPerFlip < flipCount) {
            bool& value = zv::renderOptions.*switches[after / framesPerFlip / 2].field;
            value = !value;
        }
        const double start = zv::test::threadSeconds();
        zv::GameState::render();
        glFinish();
        timings.seconds.push_back(zv::test::threadSeconds() - start);
        if (frame == lastFrame) {
            zv::test::quit();
        }
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The graphics presets the game starts with, as the preferences give them.
struct Start {
    const char* name;
    int graphics;
};

// The case's name in the test lists, not its bytes.
void PrintTo(const Start& start, std::ostream* out) {
    *out << start.name;
}

// One run of the game with the preset: its frames' times, or an empty list
// when the run did not go as planned (the failures are reported).
std::vector<double> runOnce(const Start& start, int attempt) {
    zv::test::HeadlessGame game(std::string("passswitch-") + start.name + "-" + std::to_string(attempt),
                                zv::test::Drawing::asPreferred);
    EXPECT_TRUE(fs::exists(fs::path(game.folder()) / "base/level/demo/depot/depot.hab"));
    {
        // The preferences' last word on the preset is the one read.
        std::FILE* preferences = std::fopen(game.preferencesPath().c_str(), "a");
        EXPECT_NE(preferences, nullptr);
        if (!preferences)
            return {};
        std::fprintf(preferences, "\nGraphics %d\n", start.graphics);
        std::fclose(preferences);
    }
    game.replaceState("GameState", [] { return std::make_unique<SwitchingState>(); });
    timings = Timings();
    // Mesa reads these when the GL context is made, inside the run.
    const std::string shaderCache = (fs::path(game.folder()) / "shadercache").string();
    fs::create_directories(shaderCache);
    setenv("MESA_SHADER_CACHE_DIR", shaderCache.c_str(), 1);
    unsetenv("MESA_SHADER_CACHE_DISABLE");
    const zv::RenderOptions saved = zv::renderOptions;
    const int code = game.run({"base/level/demo/depot/depot.hab"});
    zv::renderOptions = saved;
    unsetenv("MESA_SHADER_CACHE_DIR");

    EXPECT_EQ(code, 0);
    EXPECT_EQ(timings.frames, lastFrame);
    EXPECT_EQ(timings.shadowsAtStart, start.graphics >= 0);
    EXPECT_EQ(int(timings.seconds.size()), steadyFrames + flipCount * framesPerFlip);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    if (int(timings.seconds.size()) != steadyFrames + flipCount * framesPerFlip)
        return {};
    return timings.seconds;
}

// The flips whose first frame took longer than allowed, as the run's times
// give them.
std::vector<int> stalledFlips(const Start& start, const std::vector<double>& seconds) {
    std::vector<int> stalled;
    for (int flip = 0; flip < flipCount; ++flip) {
        const int at = steadyFrames + flip * framesPerFlip;
        // The steady time around the flip: the frames before it (the last of
        // the previous flip's settled ones) and the settled ones after.
        std::vector<double> steady(seconds.begin() + at - 3, seconds.begin() + at);
        steady.insert(steady.end(), seconds.begin() + at + 1, seconds.begin() + at + framesPerFlip);
        const double normal = median(steady), first = seconds[std::size_t(at)];
        const std::string what = std::string(switches[flip / 2].name) + (flip % 2 ? " back" : " flipped");
        std::printf("%-6s %-28s first frame %7.1f ms, steady %7.1f ms\n", start.name, what.c_str(), first * 1000.0,
                    normal * 1000.0);
        // A stall of up to two frames is allowed, with a little room for a
        // machine busy with other work.
        if (first > 3.0 * normal + 0.03)
            stalled.push_back(flip);
    }
    return stalled;
}

class PassSwitchRunTest : public testing::TestWithParam<Start> {};

// The software rasteriser makes a program's code for each new GL state it
// meets, and the depot has its own events (a light reaching another
// surface, a follower walking into view), so a frame may stall by chance
// on any frame, the one after a flip included. What a switch costs comes
// back in every run, each with an empty shader cache: a flip fails only
// when it stalls in a second run as well.
TEST_P(PassSwitchRunTest, FlippingARenderSwitchDoesNotStallTheFrame) {
    const Start start = GetParam();
    const std::vector<double> first = runOnce(start, 1);
    ASSERT_FALSE(first.empty());
    const std::vector<int> stalled = stalledFlips(start, first);
    if (stalled.empty())
        return;
    std::printf("%s: %zu flip(s) stalled; the run again\n", start.name, stalled.size());
    const std::vector<double> second = runOnce(start, 2);
    ASSERT_FALSE(second.empty());
    const std::vector<int> again = stalledFlips(start, second);
    for (int flip : stalled)
        EXPECT_EQ(std::count(again.begin(), again.end(), flip), 0)
            << start.name << ": " << switches[flip / 2].name << (flip % 2 ? " back" : " flipped")
            << " stalled in both runs";
}

INSTANTIATE_TEST_SUITE_P(Presets, PassSwitchRunTest, testing::Values(Start{"high", 2}, Start{"poor", -1}),
                         [](const testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

} // namespace

} // namespace passswitchruntest
