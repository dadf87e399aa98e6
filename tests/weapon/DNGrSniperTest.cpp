// The DNGr sniper: the bullets' sub-steps and flight, the weak target, the
// shot at distance 0, the zoom steps, the auto-aim cone and the target
// indicator's blinking.

#include "weapon/DNGrSniper.h"

#include <gtest/gtest.h>

#include <cmath>

#include "character/Character.h"
#include "core/Settings.h"
#include "render/OverlayLayer.h"
#include "scene/VisibleSet.h"
#include "tests/world/PhysicsLevelFixture.h"
#include "weapon/RibbonNode.h"

namespace {

using zv::Vector4;

// A character of the level standing where it is put.
class StandingTarget : public zv::Character {
public:
    zv::ObjectKind getKind() const override { return zv::npcKind; }
    Vector4 getPosition() const override { return at; }
    Vector4 at{0, 0, 0, 1};
};

// False for a NaN as well as for an infinity in any component, so it catches both 0 / 0 and a
// division of something else by 0.
bool finite(const Vector4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

class DNGrSniperTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        // The difficulty is a global that the cone test overwrites, so its value is kept here and
        // put back in TearDown.
        keptDifficulty = zv::difficulty;
        rifle.reset(new zv::DNGrSniper);
        // The eye at the origin looking along -z.
        rifle->setTransform(zv::Matrix4());
    }
    void TearDown() override {
        // The rifle goes first, while the level and physics that the base fixture tears down are
        // still there.
        rifle.release();
        zv::difficulty = keptDifficulty;
        // Zoom steps add to global layer lists, which would otherwise carry over into the next
        // test.
        zv::clearOverlayLayers(zv::getBlurLayers());
        zv::clearOverlayLayers(zv::getColorLayers());
        PhysicsLevelFixture::TearDown();
    }
    // The character is appended to the level because a CharacterLink resolves only to characters
    // the level holds. The level and the returned handle then both own it, so both must let go
    // before it is deleted.
    zv::Ref<StandingTarget> npcAt(const Vector4& at) {
        zv::Ref<StandingTarget> npc(new StandingTarget);
        npc->at = at;
        level->characters.append(npc);
        return npc;
    }
    void removeFromLevel(const zv::Ref<StandingTarget>& npc) {
        for (std::uint32_t i = 0; i < level->characters.size(); ++i)
            if (level->characters[i].get() == npc.get()) {
                // removeSwap changes the array under the loop, so the search ends at once. A
                // character that is not in the level leaves the array as it is.
                level->characters.removeSwap(i);
                return;
            }
    }

    zv::Ref<zv::DNGrSniper> rifle;
    std::uint32_t keptDifficulty = 1;
};

TEST(SniperSubStepsTest, AFrameIsCutIntoHundredthsAndTheSeventeenthTakesTheRest) {
    const auto steps = zv::sniperSubSteps(0.035f);
    ASSERT_EQ(steps.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(steps[static_cast<std::size_t>(i)], 0.01f);
    // The remainder is compared with a tolerance because it carries the rounding of the steps
    // before it.
    EXPECT_NEAR(steps[3], 0.005f, 1e-6f);

    const auto longFrame = zv::sniperSubSteps(0.2f);
    ASSERT_EQ(longFrame.size(), 17u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(longFrame[i], 0.01f) << i;
    // Sixteen steps cover 0.16 of the 0.2, and the last takes the other 0.04 in one piece. The
    // number of steps is thus bounded while their sum stays the whole frame.
    EXPECT_NEAR(longFrame[16], 0.04f, 1e-5f);

    EXPECT_TRUE(zv::sniperSubSteps(0.0f).empty());
    EXPECT_TRUE(zv::sniperSubSteps(-0.1f).empty());
}

TEST_F(DNGrSniperTest, ZoomStepsInSevenAndStopsSilentlyAtEachEnd) {
    rifle->zoomStepBlurTexture.reset(new zv::Texture);
    // The zoom at step n is 1 / (2(n + 1)): 1/4 after the first call, 1/14 after the sixth. Step 0
    // is 1/2, which makes seven steps in all.
    const float expected[] = {0.25f, 1.0f / 6.0f, 0.125f, 0.1f, 1.0f / 12.0f, 1.0f / 14.0f};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t layers = zv::getBlurLayers().size();
        rifle->zoomIn();
        EXPECT_EQ(rifle->zoomStep, i + 1);
        EXPECT_FLOAT_EQ(rifle->aimZoom, expected[i]);
        EXPECT_EQ(zv::getBlurLayers().size(), layers + 1) << "a zoom step flashes the blur";
    }
    // The seventh call changes nothing and flashes nothing.
    const std::size_t layers = zv::getBlurLayers().size();
    rifle->zoomIn();
    EXPECT_EQ(rifle->zoomStep, 6u);
    EXPECT_FLOAT_EQ(rifle->aimZoom, 1.0f / 14.0f);
    EXPECT_EQ(zv::getBlurLayers().size(), layers);

    for (int i = 0; i < 6; ++i)
        rifle->zoomOut();
    EXPECT_EQ(rifle->zoomStep, 0u);
    EXPECT_FLOAT_EQ(rifle->aimZoom, 0.5f);
    // Counted again after zooming out, so that only the extra call at the lower end is measured.
    const std::size_t atZero = zv::getBlurLayers().size();
    rifle->zoomOut();
    EXPECT_EQ(rifle->zoomStep, 0u);
    EXPECT_EQ(zv::getBlurLayers().size(), atZero);
}

TEST_F(DNGrSniperTest, TheAutoAimConeNarrowsWithTheDifficulty) {
    const struct {
        std::uint32_t difficulty;
        float cone;
    } cases[] = {{0, 0.6f}, {1, 0.4f}, {2, 0.2f}, {7, 0.2f}};
    // The cone is 0.6 less 0.2 for each level of difficulty, held at 0.2 from level 2 on. Without
    // that bound, difficulty 7 would give 0.6 - 1.4 = -0.8.
    for (const auto& c : cases) {
        zv::difficulty = c.difficulty;
        EXPECT_NEAR(zv::DNGrSniper::getAutoAimAngle(), c.cone, 1e-6f) << c.difficulty;
    }
}

TEST_F(DNGrSniperTest, ATargetThatLeavesTheLevelReadsAsNoTarget) {
    zv::Ref<StandingTarget> npc = npcAt(Vector4(3.0f, 0.0f, -50.0f, 1.0f));
    const zv::CharacterLink link(npc.get());
    ASSERT_TRUE(link.isValid());
    rifle->setTarget(link);
    EXPECT_EQ(rifle->target.get(), npc.get());
    const Vector4 aimed = rifle->getAimPoint();
    EXPECT_FLOAT_EQ(aimed.x, 3.0f);
    EXPECT_FLOAT_EQ(aimed.z, -50.0f);
    rifle->loadedAmmo = 5;
    rifle->loadedRounds = 5;
    rifle->fireShot();
    ASSERT_EQ(rifle->bullets.size(), 1u);
    EXPECT_EQ(rifle->bullets[0]->target.get(), npc.get());

    // The level lets the character go and the last handle deletes it.
    removeFromLevel(npc);
    // This handle is the last owner, as the rifle and the bullet hold only links. If either owned
    // the character, the two checks below would fail.
    npc.release();
    EXPECT_FALSE(rifle->target.isValid());
    EXPECT_FALSE(rifle->bullets[0]->target.isValid());
    // Without the target the rifle aims along the view again, 1000 ahead.
    const Vector4 ahead = rifle->getAimPoint();
    EXPECT_NEAR(ahead.z, -1000.0f, 1e-3f);
    // The bullet flies on to the end it had.
    for (int i = 0; i < 10 && !rifle->bullets.empty(); ++i)
        rifle->update(0.05f, true);
    // At about 720 units a second the 50 units take some 0.07 s, well within the ten frames of
    // 0.05 s. The limit on the loop keeps a bullet that never arrives from hanging the test.
    EXPECT_TRUE(rifle->bullets.empty());
    // An object the level does not hold links to nothing.
    StandingTarget outside;
    EXPECT_FALSE(zv::CharacterLink(&outside).isValid());
}

TEST_F(DNGrSniperTest, AShotAtTheEyeArrivesInItsFirstStepWithoutInfinity) {
    // A target standing in the eye makes the distance 0.
    zv::Ref<StandingTarget> npc = npcAt(Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    rifle->setTarget(zv::CharacterLink(npc.get()));
    rifle->loadedAmmo = 5;
    rifle->loadedRounds = 5;
    rifle->fireShot();
    ASSERT_EQ(rifle->bullets.size(), 1u);
    // The rifle drops a bullet that has arrived, so this handle keeps it alive for the checks
    // after the update.
    zv::Ref<zv::SniperBullet> bullet = rifle->bullets[0];
    // The rate is speed over distance, which would be infinite here if it were divided by the
    // plain 0.
    EXPECT_TRUE(std::isfinite(bullet->rate));
    for (const Vector4& p : {bullet->start, bullet->control1, bullet->control2, bullet->end, bullet->endOffset})
        EXPECT_TRUE(finite(p));
    rifle->update(0.035f, true);
    EXPECT_TRUE(rifle->bullets.empty());
    EXPECT_FALSE(bullet->inFlight);
    EXPECT_FLOAT_EQ(bullet->progress, 1.0f);
    EXPECT_TRUE(finite(bullet->position));
    EXPECT_TRUE(finite(rifle->adjustment));
}

TEST_F(DNGrSniperTest, ABulletFliesItsCurveInTheFlightTimeAndDrawsItsTrailWhileFlying) {
    // Nothing in the way: the aim point is 1000 ahead, reached in
    // 1000 / (1.2 x 600) s.
    rifle->loadedAmmo = 5;
    rifle->loadedRounds = 5;
    rifle->fireShot();
    ASSERT_EQ(rifle->bullets.size(), 1u);
    zv::Ref<zv::SniperBullet> bullet = rifle->bullets[0];
    // The rate is progress per second: 720 / 1000 = 0.72, so the whole flight takes about 1.39 s.
    EXPECT_NEAR(bullet->rate, 1.2f * 600.0f / 1000.0f, 1e-4f);
    EXPECT_EQ(rifle->loadedRounds, 4);

    zv::VisibleSet set;
    rifle->addEffects(set);
    EXPECT_EQ(set.renderNodes.size(), 1u);

    // A frame moves the bullet by rate x dt along its path.
    rifle->update(0.2f, true);
    EXPECT_NEAR(bullet->progress, 0.2f * bullet->rate, 1e-4f);
    // Progress is 0.2 x 0.72 = 0.144, which would be 144 units on a straight, even path; the bound
    // of 100 leaves room for the curve.
    EXPECT_LT(bullet->position.z, -100.0f);
    EXPECT_TRUE(finite(bullet->position));
    auto* ribbon = static_cast<zv::RibbonNode*>(bullet->trail.get());
    // The frame of 0.2 s is cut into 17 sub-steps, the most there can be, and each leaves its
    // point.
    EXPECT_EQ(ribbon->count, 17u) << "one trail point per sub-step";

    // An invisible update moves nothing.
    const float progress = bullet->progress;
    rifle->update(0.2f, false);
    EXPECT_FLOAT_EQ(bullet->progress, progress);

    for (int i = 0; i < 10 && !rifle->bullets.empty(); ++i)
        rifle->update(0.2f, true);
    // After the first frame 0.856 of the path is left, which at 0.144 a frame takes six more of
    // the ten allowed.
    EXPECT_TRUE(rifle->bullets.empty());
    EXPECT_FALSE(bullet->inFlight);
    // The end is the aim point off by the correction across the line of sight.
    EXPECT_NEAR(bullet->position.z, bullet->end.z, 1e-3f);
    set.clear();
    rifle->addEffects(set);
    EXPECT_EQ(set.renderNodes.size(), 0u);
}

TEST_F(DNGrSniperTest, APausedBulletHangsWhereItPassedThePause) {
    // This is a reference to settings that all bullets share, so the pause must be put back at the
    // end. The checks here are EXPECTs, which carry on after a failure, so that last line is still
    // reached.
    zv::SniperBulletSettings& settings = zv::sniperBulletSettings();
    const float kept = settings.pause;
    settings.pause = 0.5f;
    zv::SniperBullet bullet{zv::Ref<zv::Texture>()};
    bullet.end = Vector4(0.0f, 0.0f, -100.0f, 1.0f);
    bullet.control1 = Vector4(0.0f, 0.0f, -33.0f, 1.0f);
    bullet.control2 = Vector4(0.0f, 0.0f, -66.0f, 1.0f);
    // Three per second is 0.03 per step of 0.01 s, so thirty steps without a pause would reach
    // 0.9.
    bullet.rate = 3.0f;
    for (int i = 0; i < 30; ++i)
        bullet.update(0.01f);
    // Sixteen steps give 0.48 and the seventeenth 0.51, the first value past the pause. The bullet
    // stays there and is not set back to 0.5.
    EXPECT_NEAR(bullet.progress, 0.51f, 1e-4f);
    EXPECT_TRUE(bullet.inFlight);
    // A pause of 0 means none. The remaining 0.49 needs 17 steps of 0.03, so thirty are enough to
    // land.
    settings.pause = 0.0f;
    for (int i = 0; i < 30; ++i)
        bullet.update(0.01f);
    EXPECT_FALSE(bullet.inFlight);
    settings.pause = kept;
}

TEST_F(DNGrSniperTest, TheCorrectionGrowsWithDistanceAndStaysWithinTheDropBound) {
    rifle->update(0.1f, true);
    // Open air: d = 1000, so the drop is held at its bound.
    EXPECT_FLOAT_EQ(rifle->adjustment.y, 5.0f);
    EXPECT_TRUE(finite(rifle->adjustment));
    // The magnitudes are added because the correction may point to either side.
    const float far = std::fabs(rifle->adjustment.x) + std::fabs(rifle->adjustment.z);
    zv::Ref<StandingTarget> npc = npcAt(Vector4(0.0f, 0.0f, -20.0f, 1.0f));
    rifle->setTarget(zv::CharacterLink(npc.get()));
    // A frame of length 0 has no sub-steps, yet the correction is still worked out anew for the
    // target 20 units away.
    rifle->update(0.0f, true);
    const float near = std::fabs(rifle->adjustment.x) + std::fabs(rifle->adjustment.z);
    EXPECT_LT(near, far);
    EXPECT_LT(rifle->adjustment.y, 5.0f);
}

TEST(SniperIndicatorTest, WithoutATargetTheIndicatorBlinksAtItsRate) {
    const struct {
        float time;
        bool shown;
    } cases[] = {{0.0f, false}, {0.3f, false}, {0.34f, true}, {0.6f, true}, {0.7f, false}, {0.99f, false},
                 {1.01f, true}};
    // The indicator shows while the whole part of time x rate is odd: 0.3 x 3 = 0.9 is hidden,
    // 0.34 x 3 = 1.02 shown and 0.7 x 3 = 2.1 hidden again.
    for (const auto& c : cases)
        EXPECT_EQ(zv::sniperIndicatorShown(c.time, 3.0f, false), c.shown) << c.time;
    // With a target it is shown even at time 0, where the blinking alone would hide it.
    EXPECT_TRUE(zv::sniperIndicatorShown(0.0f, 3.0f, true));
}

} // namespace
