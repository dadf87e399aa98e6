// The tree wind: the frame step, the copy of the kit's matrices into the
// renderer's tables, and the one wind of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/LogChannel.h"
#include "nature/TreeKit.h"
#include "nature/TreeWind.h"
#include "scene/TreeInstance.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

// Loads a kit from text in memory and advances it once, so that its matrices have been computed
// before a test copies them. The count has to be one that Load accepts; 0 and 65 are refused
// further down.
CSpeedWind kitWith(int matrices) {
    CSpeedWind wind;
    const std::string text = "Strength 0.5\nMatrices " + std::to_string(matrices) + "\n";
    EXPECT_TRUE(wind.Load(text.data(), static_cast<std::uint32_t>(text.size())));
    wind.Advance(1.3f, true, true, 1.0f, 0.0f, 0.0f);
    return wind;
}

TEST(TreeWindTest, MoreThanTwelveKitMatricesCopyTwelveFewerLeaveTheRest) {
    // Each table holds twelve matrices of 16 floats. The -7 marks floats the copy did not touch,
    // which works as long as no computed element is exactly -7.
    std::vector<float> wind(12 * 16, -7.0f), leaf(12 * 16, -7.0f);
    const CSpeedWind many = kitWith(16);
    // The return value is the number of matrices copied, not the number the kit has. A thirteenth
    // would run past the 192 floats of either table.
    EXPECT_EQ(zv::copyTreeWindMatrices(many, wind.data(), leaf.data()), 12u);
    EXPECT_EQ(std::count(wind.begin(), wind.end(), -7.0f), 0);
    // Stored turned: the kit's rows are the table's columns.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // With r = 1 and c = 2, element 6 of the kit's matrix 11 lands at 16 * 11 + 9 = 185 in
            // the table.
            EXPECT_FLOAT_EQ(wind[16 * 11 + 4 * c + r], many.GetWindMatrix(11)[4 * r + c]);
            EXPECT_FLOAT_EQ(leaf[16 * 2 + 4 * c + r], many.GetLeafAngleMatrix(2)[4 * r + c]);
        }

    // Marks both tables afresh; otherwise the sixteen-matrix copy would still fill the floats that
    // the smaller kit has to leave alone.
    std::fill(wind.begin(), wind.end(), -7.0f);
    std::fill(leaf.begin(), leaf.end(), -7.0f);
    EXPECT_EQ(zv::copyTreeWindMatrices(kitWith(3), wind.data(), leaf.data()), 3u);
    // Three matrices take 3 * 16 = 48 floats, so the remaining 144 keep the mark.
    EXPECT_EQ(std::count(wind.begin(), wind.begin() + 48, -7.0f), 0);
    EXPECT_TRUE(std::all_of(wind.begin() + 48, wind.end(), [](float v) { return v == -7.0f; }));
    EXPECT_TRUE(std::all_of(leaf.begin() + 48, leaf.end(), [](float v) { return v == -7.0f; }));
}

TEST(TreeWindTest, TheKitRefusesFilesItCannotUse) {
    // One known key is enough, and an unknown key beside it does no harm, but a text without
    // settings, a value that is no number or a matrix count out of range fails the load.
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"Strength 0.2", true},       {"; only a comment\n", false}, {"Strength x", false},
                 {"Matrices 0", false},        {"Matrices 65", false},         {"Other 3\nSwayAngle 2", true}};
    for (const Case& c : cases) {
        CSpeedWind wind;
        EXPECT_EQ(wind.Load(c.text, static_cast<std::uint32_t>(std::string(c.text).size())), c.accepted) << c.text;
    }
}

// The run's one wind: the first load makes it even from a missing file (with
// the kit's defaults and a complaint); a later load changes nothing. The
// frame step counts only positive time.
TEST(TreeWindTest, TheFirstLoadMakesTheWindAndFramesOfNoTimeChangeNothing) {
    // The wind lives as long as the process, so the checks before the first load hold only if no
    // earlier test has loaded one.
    ASSERT_EQ(zv::getTreeWind(), nullptr) << "another test loaded the wind first";
    const float before = zv::getTreeWindTime();
    // Without a wind the step still counts time and passes it on to the tree library, while the
    // strength stays 0.
    zv::updateTreeWind(0.5f);
    EXPECT_FLOAT_EQ(zv::getTreeWindTime(), before + 0.5f);
    EXPECT_FLOAT_EQ(zv::getTreeWindStrength(), 0.0f);
    EXPECT_FLOAT_EQ(CSpeedTreeRT::GetTime(), before + 0.5f);

    {
        zv::test::LogCapture errors(zv::errorLog);
        zv::loadTreeWind("base/wind/none.ini");
        EXPECT_EQ(errors.text(), "can't load speed wind! bad pie!\n");
    }
    ASSERT_NE(zv::getTreeWind(), nullptr);
    EXPECT_FLOAT_EQ(zv::getTreeWind()->GetSettings().strength, CSpeedWind::Settings().strength);

    zv::test::TestFolder folder("treewind");
    const std::string strong = folder.write("strong.ini", "Strength 0.9\nGustStrength 0\n");
    {
        zv::test::LogCapture errors(zv::errorLog);
        zv::loadTreeWind(strong);
        EXPECT_EQ(errors.text(), "");
    }
    EXPECT_FLOAT_EQ(zv::getTreeWind()->GetSettings().strength, CSpeedWind::Settings().strength);

    const float* table = zv::getTreeWindMatrices();
    // A copy is needed here: the table pointer stays the same over the updates and shows whatever
    // they write.
    const std::vector<float> kept(table, table + 12 * 16);
    const float time = zv::getTreeWindTime();
    for (float dt : {0.0f, -1.0f}) {
        zv::updateTreeWind(dt);
        EXPECT_FLOAT_EQ(zv::getTreeWindTime(), time) << dt;
        EXPECT_EQ(std::vector<float>(table, table + 12 * 16), kept) << dt;
    }
    zv::updateTreeWind(0.25f);
    EXPECT_FLOAT_EQ(zv::getTreeWindTime(), time + 0.25f);
    EXPECT_GT(zv::getTreeWindStrength(), 0.0f);
    EXPECT_NE(std::vector<float>(table, table + 12 * 16), kept);
}

TEST(TreeWindTest, TheTreeCameraIsTheMatrixTranslation) {
    zv::Matrix4 m;
    // The fourth element is set to 5 to show that it is not taken over: the position ends in 1.
    m.M[12] = 3.0f, m.M[13] = -2.0f, m.M[14] = 9.0f, m.M[15] = 5.0f;
    zv::setTreeCameraPosition(m);
    const float* p = zv::getTreeCameraPosition();
    EXPECT_EQ(std::vector<float>(p, p + 4), (std::vector<float>{3.0f, -2.0f, 9.0f, 1.0f}));
}

} // namespace
