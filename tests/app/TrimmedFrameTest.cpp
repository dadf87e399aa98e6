// The trimmed frame shows the picture of the full one: the whole game, on
// each demo level, draws one frame twice from the camera where the player
// stands, once with every pass drawn whole ("render.fullpasses") and once
// trimmed (lights limited to their reach, no post work that changes
// nothing, god rays only where they reach), and the two pictures differ by
// less than one grey level on average.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "tests/support/MissionRun.h"
#include "tests/support/PictureCheck.h"

namespace trimmedframetest {

namespace fs = std::filesystem;

namespace {

// Past the level's white first frames, with the player settled.
constexpr int checkFrame = 90;

struct Pictures {
    std::vector<std::uint8_t> full, trimmed;
    int width = 0, height = 0;
    int frames = 0;
};
Pictures pictures;

std::vector<std::uint8_t> readFrame() {
    zv::test::Picture picture = zv::test::readFrame();
    pictures.width = picture.width;
    pictures.height = picture.height;
    return std::move(picture.rgb);
}

// The game state drawing the check frame twice, then quitting.
class TwiceDrawnState : public zv::GameState {
public:
    void render() override {
        if (++pictures.frames != checkFrame) {
            zv::GameState::render();
            return;
        }
        zv::renderOptions.fullPasses = true;
        zv::GameState::render();
        pictures.full = readFrame();
        zv::renderOptions.fullPasses = false;
        zv::GameState::render();
        pictures.trimmed = readFrame();
        zv::test::quit();
    }
};

double meanAbsoluteDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return a.empty() ? 0.0 : sum / double(a.size());
}

// How far the picture is from flat grey: a black or blank frame would pass
// any comparison.
double spread(const std::vector<std::uint8_t>& pixels) {
    double sum = 0.0, squares = 0.0;
    for (std::uint8_t p : pixels) {
        sum += p;
        squares += double(p) * p;
    }
    const double n = double(pixels.size());
    return n == 0.0 ? 0.0 : std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
}

class TrimmedFrameTest : public testing::TestWithParam<const char*> {};

TEST_P(TrimmedFrameTest, ShowsThePictureOfTheFullFrame) {
    zv::test::HeadlessGame game("trimmedframe", zv::test::Drawing::asPreferred);
    ASSERT_TRUE(fs::exists(fs::path(game.folder()) / GetParam()));
    game.replaceState("GameState", [] { return std::make_unique<TwiceDrawnState>(); });
    pictures = Pictures();
    const int code = game.run({GetParam()});
    zv::renderOptions.fullPasses = false;

    EXPECT_EQ(code, 0);
    ASSERT_EQ(pictures.frames, checkFrame);
    ASSERT_EQ(pictures.full.size(), pictures.trimmed.size());
    ASSERT_FALSE(pictures.full.empty());
    EXPECT_GT(spread(pictures.full), 5.0) << "the frame shows nothing";
    EXPECT_LT(meanAbsoluteDifference(pictures.full, pictures.trimmed), 1.0)
        << pictures.width << " x " << pictures.height;
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
}

INSTANTIATE_TEST_SUITE_P(DemoLevels, TrimmedFrameTest,
                         testing::Values("base/level/demo/depot/depot.hab", "base/level/demo/ridge/ridge.hab",
                                         "base/level/TannenbergDEF/TannenbergDEF.hab"));

} // namespace

} // namespace trimmedframetest
