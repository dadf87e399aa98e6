// The display's marks tied to the world: objective markers (range fade,
// colour, distance text, the projection that drops goals behind the eye),
// the item glow's choice and timing, the explosive warnings' places and
// alpha, and the low-health timers with the heartbeat.

#include <gtest/gtest.h>

#include <cmath>

#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "gui/PlayerHUD.h"
#include "render/RenderGlobals.h"
#include "tests/support/SilentSound.h"
#include "world/MatrixObject.h"

namespace {

using zv::PlayerHUD;
using zv::Vector4;

// A placed level object of the item kind.
class Spot : public zv::MatrixObject {
public:
    zv::ObjectKind getKind() const override { return 14; }
};

zv::Ref<zv::Object> objectAt(float x, float y, float z) {
    zv::Ref<Spot> object(new Spot);
    object->setPosition(Vector4(x, y, z, 1.0f));
    return object;
}

// The camera at the origin looking along -z (the identity camera matrix).
void lookFromOrigin() {
    zv::setCameraMatrix(zv::Matrix4(), false);
}

TEST(HudMarkersTest, TheGoalsMarkFadesByMissionTypeAndShowsMetres) {
    const zv::Vector4 hud = zv::getHudColor();
    const struct {
        std::int32_t type;
        float distance;
        float alpha;
        Vector4 colour;
        const char16_t* text;
    } cases[] = {
        {zv::objectiveKillGoal, 200.0f, 0.6f, Vector4(1.0f, 0.25f, 0.15f, 1.0f), u" 61.0 m"},
        {zv::objectiveKillGoal, 150.0f, 1.0f, Vector4(1.0f, 0.25f, 0.15f, 1.0f), u" 45.8 m"},
        {zv::objectiveProtectGoal, 275.0f, 0.0f, hud, u" 83.9 m"},
        {zv::objectiveGeneric, 5000.0f, 1.0f, Vector4(0.2f, 0.3f, 1.0f, 1.0f), u"1525.0 m"},
        {zv::objectiveGeneric, 7500.0f, 0.5f, Vector4(0.2f, 0.3f, 1.0f, 1.0f), u"2287.5 m"},
        {zv::objectiveGeneric, 20.0f, 1.0f, Vector4(0.2f, 0.3f, 1.0f, 1.0f), u"  6.1 m"},
    };
    for (const auto& c : cases) {
        const zv::ObjectiveMarkerLook look = zv::objectiveMarkerLook(c.type, c.distance);
        EXPECT_NEAR(look.alpha, c.alpha, 1e-5f) << c.type << " at " << c.distance;
        EXPECT_FLOAT_EQ(look.colour.x, c.colour.x) << c.type;
        EXPECT_FLOAT_EQ(look.colour.z, c.colour.z) << c.type;
        EXPECT_EQ(look.text, c.text) << c.type << " at " << c.distance;
    }
}

TEST(HudMarkersTest, APointBehindTheEyeProjectsToNothingAndLeavesTheOutPointAlone) {
    // A plain perspective: clip z grows with the distance ahead.
    zv::Matrix4 m;
    m.M[10] = -1.0f;
    m.M[11] = -1.0f;
    m.M[15] = 0.0f;
    const struct {
        Vector4 point;
        bool clamp;
        bool seen;
        float x, y;
    } cases[] = {
        {Vector4(0.0f, 0.0f, -10.0f, 1.0f), true, true, 0.5f, 0.5f},
        {Vector4(5.0f, 5.0f, -10.0f, 1.0f), true, true, 0.75f, 0.25f},
        {Vector4(30.0f, -30.0f, -10.0f, 1.0f), false, true, 2.0f, 2.0f},
        {Vector4(30.0f, -30.0f, -10.0f, 1.0f), true, true, 1.0f, 1.0f},
        {Vector4(0.0f, 0.0f, 10.0f, 1.0f), true, false, -7.0f, -7.0f},
    };
    for (const auto& c : cases) {
        Vector4 out(-7.0f, -7.0f, 0.0f, 0.0f);
        EXPECT_EQ(zv::projectToScreen(m, c.point, out, c.clamp), c.seen) << c.point.z;
        EXPECT_FLOAT_EQ(out.x, c.x) << c.point.x;
        EXPECT_FLOAT_EQ(out.y, c.y) << c.point.y;
    }
}

TEST(HudMarkersTest, OfAnItemAheadAndOneBehindTheOneAheadGlowsFirst) {
    lookFromOrigin();
    PlayerHUD hud;
    hud.highlightItems().push_back({objectAt(0.0f, 0.0f, 60.0f), -1.0f});
    hud.highlightItems().push_back({objectAt(0.0f, 0.0f, -60.0f), -1.0f});
    hud.pickHighlightItem();
    EXPECT_FLOAT_EQ(hud.highlightItems()[0].t, -1.0f);
    EXPECT_FLOAT_EQ(hud.highlightItems()[1].t, 1.0f);
}

TEST(HudMarkersTest, AFarItemOffToTheSideIsNeverPickedAndOneBelowTheEyeIsPassedOver) {
    lookFromOrigin();
    const struct {
        Vector4 at;
        bool picked;
    } cases[] = {
        {Vector4(50.0f, 0.0f, 0.0f, 1.0f), false},    // 90 degrees off, beyond 35
        {Vector4(30.0f, 0.0f, 0.0f, 1.0f), true},     // 90 degrees off, near
        {Vector4(0.0f, 0.0f, 65.0f, 1.0f), true},     // far, straight behind
        {Vector4(0.0f, -20.0f, 0.0f, 1.0f), false},   // straight below: no direction
        {Vector4(-40.0f, 0.0f, -40.0f, 1.0f), false}, // 45 degrees off, beyond 35
    };
    for (const auto& c : cases) {
        PlayerHUD hud;
        hud.highlightItems().push_back({objectAt(c.at.x, c.at.y, c.at.z), -1.0f});
        hud.pickHighlightItem();
        EXPECT_EQ(hud.highlightItems()[0].t == 1.0f, c.picked) << c.at.x << " " << c.at.y << " " << c.at.z;
    }
}

TEST(HudMarkersTest, AGlowLastsASecondAndTheNextIsPickedTheFrameAfter) {
    lookFromOrigin();
    PlayerHUD hud;
    hud.highlightItems().push_back({objectAt(0.0f, 0.0f, -10.0f), -1.0f});
    hud.highlightItems().push_back({objectAt(5.0f, 0.0f, -10.0f), -1.0f});
    // The first frame picks the one most nearly ahead.
    hud.updateItemHighlight(0.1f);
    ASSERT_EQ(hud.highlightItems().size(), 2u);
    EXPECT_FLOAT_EQ(hud.highlightItems()[0].t, 1.0f);
    for (int i = 0; i < 9; ++i)
        hud.updateItemHighlight(0.1f);
    // Spent after a second: gone, and the other is picked in the same step.
    hud.updateItemHighlight(0.15f);
    ASSERT_EQ(hud.highlightItems().size(), 1u);
    EXPECT_FLOAT_EQ(hud.highlightItems()[0].t, 1.0f);
}

TEST(HudMarkersTest, WarningsFadeWithDistanceAndPointAtTheExplosive) {
    zv::getHudRed() = Vector4(1.0f, 0.0f, 0.0f, 0.999f);
    const struct {
        float distance;
        float alpha;
    } ranges[] = {{0.0f, 0.999f},
                  {25.0f, 0.75f * 0.999f},
                  {49.9f, 0.999f * (1.0f - 49.9f * 49.9f / 2500.0f)},
                  {50.0f, 0.0f},
                  {80.0f, 0.0f}};
    for (const auto& r : ranges)
        EXPECT_NEAR(PlayerHUD::grenadeWarningAlpha(r.distance * r.distance), r.alpha, 1e-5f) << r.distance;

    // Without a player the frame is the world's, facing -z; 4:3.
    PlayerHUD hud;
    const float centre = hud.aspect() * 0.5f;
    const struct {
        Vector4 at;
        float x, y;
    } places[] = {
        {Vector4(0.0f, 0.0f, -25.0f, 1.0f), centre, 0.5f - 0.258f}, // ahead: above the centre
        {Vector4(0.0f, 0.0f, 25.0f, 1.0f), centre, 0.5f + 0.258f},  // behind: below it
        {Vector4(25.0f, 3.0f, 0.0f, 1.0f), centre + 0.258f, 0.5f},  // right
    };
    for (const auto& p : places) {
        float c[8];
        ASSERT_TRUE(hud.ringMarkerCorners(p.at, 0.053f, 0.053f, 0.258f, c));
        EXPECT_NEAR((c[0] + c[4]) * 0.5f, p.x, 1e-5f) << p.at.x << " " << p.at.z;
        EXPECT_NEAR((c[1] + c[5]) * 0.5f, p.y, 1e-5f) << p.at.x << " " << p.at.z;
    }
    // The icon's ring: 0.212 above the centre for one straight ahead.
    const Vector4 b = hud.getBearing(Vector4(0.0f, 0.0f, -25.0f, 1.0f));
    EXPECT_NEAR(0.5f + 0.212f * b.z, 0.5f - 0.212f, 1e-6f);
    // Straight above the player there is no way to point.
    float c[8];
    EXPECT_FALSE(hud.ringMarkerCorners(Vector4(0.0f, 30.0f, 0.0f, 1.0f), 0.053f, 0.053f, 0.258f, c));
    EXPECT_FLOAT_EQ(hud.getBearing(Vector4()).z, 1.0f);
}

TEST(HudMarkersTest, AGoneExplosiveLeavesTheListOnTheNextUpdate) {
    PlayerHUD hud;
    zv::Ref<zv::Object> kept = objectAt(1.0f, 0.0f, 0.0f);
    zv::Ref<zv::Object> gone = objectAt(2.0f, 0.0f, 0.0f);
    hud.trackExplosive(gone);
    hud.trackExplosive(zv::Ref<zv::Object>());
    hud.trackExplosive(kept);
    ASSERT_EQ(hud.explosives().size(), 2u);
    gone.deleteObject();
    hud.update(0.01f);
    ASSERT_EQ(hud.explosives().size(), 1u);
    EXPECT_EQ(hud.explosives()[0].get(), kept.get());
}

class HudLowHealthTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::hudLowHealthTimers() = zv::HudLowHealthTimers();
        heartbeat = zv::Ref<zv::SoundEffect>(new zv::test::SilentSound);
        zv::hudResources().heartbeat = heartbeat;
    }
    void TearDown() override { zv::hudResources() = zv::HudResources(); }
    zv::Ref<zv::SoundEffect> heartbeat;
    PlayerHUD hud;
};

TEST_F(HudLowHealthTest, HealthAboveTheMarkWithSpentTimersDrawsNothingAndKeepsTheHeartbeatSilent) {
    EXPECT_LT(hud.stepLowHealth(0.36f), 0.0f);
    heartbeat->setVolume(0.0f);
    hud.updateLowHealth(0.1f);
    EXPECT_FLOAT_EQ(heartbeat->getVolume(), 0.0f);
    EXPECT_FALSE(heartbeat->inPlayingList());
}

TEST_F(HudLowHealthTest, LowHealthFadesInOverASecondHoldsAndFadesOutOverTwo) {
    // Dropping low: the flash starts, the splats and heartbeat rise from 0.
    EXPECT_NEAR(hud.stepLowHealth(0.2f), 0.0f, 1e-6f);
    float volume = 0.0f;
    for (int i = 0; i < 10; ++i) {
        hud.updateLowHealth(0.1f);
        const float b = hud.stepLowHealth(0.2f);
        EXPECT_GE(b, volume - 1e-5f) << i;
        volume = b;
    }
    EXPECT_NEAR(volume, 1.0f, 1e-4f);
    EXPECT_NEAR(heartbeat->getVolume(), 1.0f, 0.11f);
    // Health back: the warning timer runs out over two seconds.
    hud.updateLowHealth(1.0f);
    EXPECT_NEAR(hud.stepLowHealth(0.5f), 0.5f, 1e-5f);
    EXPECT_NEAR(heartbeat->getVolume(), 0.5f, 1e-5f);
    hud.updateLowHealth(1.01f);
    EXPECT_LT(hud.stepLowHealth(0.5f), 0.0f);
    EXPECT_FALSE(heartbeat->inPlayingList());
}

} // namespace
