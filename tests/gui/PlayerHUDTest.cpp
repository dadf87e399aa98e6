// The player's display: its record after reset, the alarm meter, hiding it
// with the map, the resources' load and release, the crosshair's size,
// alpha and tint, the reload ring's phases, and the weapon and ammunition
// notices with their dots.

#include <gtest/gtest.h>

#include <cmath>

#include "character/Player.h"
#include "gui/HudFade.h"
#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "gui/HudWeapons.h"
#include "gui/PlayerHUD.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "world/World.h"

namespace {

using zv::HudFade;
using zv::PlayerHUD;

// A gun of the type with a magazine of the given size (0: none).
zv::Ref<zv::Weapon> gun(std::int32_t type, std::int32_t magazine, std::int32_t loaded, std::int32_t reserve) {
    // The magazine's size goes into loadedAmmo and the rounds in it into loadedRounds: gun(1, 6,
    // 0, 12) is an empty six-round gun with twelve spare rounds.
    zv::Ref<zv::Weapon> w(new zv::PlainWeapon(type));
    w->loadedAmmo = magazine;
    w->loadedRounds = loaded;
    w->carriedRounds = reserve;
    return w;
}

// Puts the gun in the inventory with the counts it was made with (placing a
// weapon reads its gun file anew, which the test guns have none of).
void give(zv::WeaponInventory& inventory, const zv::Ref<zv::Weapon>& w) {
    // The counts are copied before addWeapon because w stays the same object as the one handed in;
    // read afterwards, they would be whatever the placement left there.
    const std::int32_t magazine = w->loadedAmmo, loaded = w->loadedRounds, reserve = w->carriedRounds;
    inventory.addWeapon(w, loaded, reserve);
    w->loadedAmmo = magazine;
    w->loadedRounds = loaded;
    w->carriedRounds = reserve;
}

// Returns a reference into the program-wide timers, so an expectation sees the state after the
// latest update and not a copy.
HudFade& hudFade(int index) {
    return zv::hudFades()[static_cast<std::size_t>(index)];
}

// The fade timers, the pulse and the mission flag are globals that outlive a test, so the fixture
// clears them around each one; otherwise a test could pass or fail on what the one before it left.
class PlayerHUDTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::hudFades() = {};
        zv::restartHudPulse();
        player = zv::Ref<zv::Player>(new zv::Player);
        hud.setPlayer(player.get());
    }
    void TearDown() override {
        zv::hudFades() = {};
        zv::missionFailed = false;
    }
    // The display gets only the raw pointer, while this reference keeps the player alive. Members
    // are destroyed in reverse order, so declaring the player first lets the display go before it.
    zv::Ref<zv::Player> player;
    PlayerHUD hud;
};

// The state is disturbed first (hidden, prompt set, text typed, 10 s run), so the expectations
// after reset() can't hold by chance. The clock isn't reset: 10 s before and 2.5 s after give
// 12.5, while the title card starts again at 9 and falls to 6.5.
TEST_F(PlayerHUDTest, ResetRunsTheTitleCardShowsTheHudAndHasNoPrompt) {
    hud.setVisible(false);
    hud.setPrompt(PlayerHUD::usePromptKind, false, u"Pull");
    hud.addSubtitle(u"Typed");
    hud.update(10.0f);
    hud.reset();
    EXPECT_FLOAT_EQ(hud.titleTime(), 9.0f);
    EXPECT_TRUE(hud.isVisible());
    EXPECT_FALSE(hud.isPromptLocked());
    EXPECT_TRUE(hud.typeLine().empty());
    EXPECT_EQ(hud.promptKind(), PlayerHUD::usePromptKind);
    EXPECT_FLOAT_EQ(hud.missionMeter(), 1.0f);
    EXPECT_TRUE(hud.ring().shown);
    EXPECT_FALSE(hud.ring().active);
    // The title card counts down with the frames, the clock up.
    hud.update(2.5f);
    EXPECT_FLOAT_EQ(hud.titleTime(), 6.5f);
    EXPECT_FLOAT_EQ(hud.clock(), 12.5f);
}

TEST_F(PlayerHUDTest, DrainingTheMeterFailsTheMissionOnlyOnTheCallThatEmptiesIt) {
    zv::missionFailed = false;
    int calls = 0;
    int failedAt = -1;
    // A full meter of 1 needs about 100000 steps of 0.00001. Rounding adds up over that many
    // steps, so the loop looks for the call that raises the flag instead of expecting an exact
    // number, and the limit ends it if the flag never comes.
    while (calls < 200000 && failedAt < 0) {
        hud.drainMissionMeter(-0.00001f);
        ++calls;
        if (zv::missionFailed)
            failedAt = calls;
    }
    ASSERT_GT(failedAt, 0);
    EXPECT_LE(hud.missionMeter(), 0.0f);
    // The call before left it above 0.
    EXPECT_GT(hud.missionMeter() + 0.00001f, 0.0f);
    // Further calls leave the flag alone: a cleared flag stays cleared.
    zv::missionFailed = false;
    // The meter is already at or below 0 here. Only crossing 0 may raise the flag, so code that
    // clears it isn't overruled by the next frame's drain.
    for (int i = 0; i < 10; ++i)
        hud.drainMissionMeter(-0.00001f);
    EXPECT_FALSE(zv::missionFailed);
    // Never above 1.
    hud.drainMissionMeter(5.0f);
    EXPECT_FLOAT_EQ(hud.missionMeter(), 1.0f);
    EXPECT_FALSE(zv::missionFailed);
}

// Hiding the display drops the map for good: showing the display again doesn't bring it back, and
// it takes a new showMap(). Shown and open are separate states; toggleMap() on a shown map opens
// it, and hideMap() ends both.
TEST_F(PlayerHUDTest, HidingTheHudHidesTheMapAndAHiddenHudShowsNoMap) {
    hud.showMap();
    ASSERT_TRUE(hud.isMapShown());
    hud.setVisible(false);
    EXPECT_FALSE(hud.isMapShown());
    hud.showMap();
    EXPECT_FALSE(hud.isMapShown());
    hud.setVisible(true);
    EXPECT_FALSE(hud.isMapShown());
    hud.showMap();
    hud.toggleMap();
    EXPECT_TRUE(hud.isMapOpen());
    hud.hideMap();
    EXPECT_FALSE(hud.isMapShown());
    EXPECT_FALSE(hud.isMapOpen());
}

TEST_F(PlayerHUDTest, LoadingRestartsThePulseAndTheChosenColourAndReleasingEmptiesTheFont) {
    zv::test::TestFolder folder("hudresources", true);
    zv::test::LogCapture errors(zv::errorLog);
    // The colour setting is shared by the whole program, so it is kept here and put back at the
    // end of the test.
    const std::uint32_t chosen = zv::getHudColorSetting();
    zv::setHudColor(1);
    // The red is zeroed and the pulse moved on so that the values expected after the load can only
    // come from the load itself.
    zv::getHudRed() = zv::Vector4();
    zv::advanceHudPulse(0.3f);
    zv::loadHudResources();
    EXPECT_FLOAT_EQ(zv::hudPulse().value, 0.5f);
    EXPECT_FLOAT_EQ(zv::hudPulse().phase, 0.0f);
    // The chosen colour, not the default the load starts from.
    EXPECT_FLOAT_EQ(zv::getHudColor().x, 0.2f);
    EXPECT_FLOAT_EQ(zv::getHudColor().z, 0.7f);
    EXPECT_FLOAT_EQ(zv::getHudRed().x, 1.0f);
    EXPECT_FLOAT_EQ(zv::getHudRed().w, 0.999f);
    EXPECT_FLOAT_EQ(zv::getHudGreen().w, 0.98f);
    EXPECT_EQ(zv::hudLowHealthTimers().flash, -1.0f);
    zv::releaseHudResources();
    EXPECT_TRUE(zv::getHudFont().isNull());
    EXPECT_TRUE(zv::hudReticleTexture().isNull());
    zv::setHudColor(chosen);
}

// The expected half size is bloom / (fov * 0.65), held between 0.025 and 0.099. With a field of
// view of 45 the divisor is 29.25, so a bloom of 10 gives 0.34 and is cut to 0.099. The alpha is
// the square of 0.93 - 0.93 * (size / 0.099) + 0.465, held between 0.465 and 0.93 before squaring:
// at 0.0792 the ratio is 0.8 and the alpha 0.651 squared, about 0.424.
TEST_F(PlayerHUDTest, TheReticleGrowsWithTheBloomAndFadesAsItGrows) {
    struct Case {
        float bloom;
        float fov;
        float halfSize;
        float alpha;
    };
    const float fov = 45.0f;
    const Case cases[] = {
        {0.0f, fov, 0.025f, 0.8649f},
        {0.03f * fov * 0.65f, fov, 0.03f, 0.8649f},
        {0.099f * fov * 0.65f, fov, 0.099f, 0.216225f},
        {10.0f, fov, 0.099f, 0.216225f},
        {0.0792f * fov * 0.65f, fov, 0.0792f,
         (0.93f - 0.8f * 0.93f + 0.465f) * (0.93f - 0.8f * 0.93f + 0.465f)},
        // No field of view: the smallest reticle, never a division by 0.
        {1.0f, 0.0f, 0.025f, 0.8649f},
        {1.0f, -30.0f, 0.025f, 0.8649f},
    };
    for (const Case& c : cases) {
        // Both start at -1, which no case expects, so a path that returns without writing its
        // results is noticed.
        float s = -1.0f, a = -1.0f;
        PlayerHUD::reticleShape(c.bloom, c.fov, s, a);
        EXPECT_NEAR(s, c.halfSize, 1e-5f) << c.bloom << " " << c.fov;
        EXPECT_NEAR(a, c.alpha, 1e-5f) << c.bloom << " " << c.fov;
    }
}

TEST_F(PlayerHUDTest, TheHitTintTurnsTheReticleGreenAndOpaqueAndTheWarningRed) {
    zv::setHudColor(0);
    zv::HudWeaponView v;
    float a = 0.5f;
    v.hitFeedback = 1.0f;
    v.warningFeedback = 1.0f;
    // With both tints at full strength the hit wins: the colour is pure green, with no red left
    // from the warning. The alpha is passed by reference and raised from 0.5 to 1.
    zv::Vector4 c = PlayerHUD::crosshairColour(v, a);
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(c.y, 1.0f);
    EXPECT_FLOAT_EQ(c.x, 0.0f);
    v.hitFeedback = 0.0f;
    // A tint of 0.5 goes half the way: the alpha from 0.5 towards 1 gives 0.75, and red is half of
    // 1 plus half of the HUD colour's.
    v.warningFeedback = 0.5f;
    a = 0.5f;
    c = PlayerHUD::crosshairColour(v, a);
    EXPECT_FLOAT_EQ(a, 0.75f);
    EXPECT_FLOAT_EQ(c.x, 0.5f + 0.5f * zv::getHudColor().x);
    v.warningFeedback = 0.0f;
    a = 0.5f;
    c = PlayerHUD::crosshairColour(v, a);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(c.x, zv::getHudColor().x);
}

// The display reads the weapon's own reload, quick-reload window, bloom and
// tints.
TEST_F(PlayerHUDTest, TheWeaponViewFollowsTheWeaponsReloadAndBloom) {
    // The magazine is empty and there are spare rounds, so that reload() has something to do.
    zv::Ref<zv::Weapon> w = gun(1, 6, 0, 12);
    w->sweetSpot[0] = 0.4f;
    w->sweetSpot[1] = 0.6f;
    w->reloadTimer.duration = 1.0f;
    w->reload();
    // Set after reload(), so that starting the reload can't overwrite it. The progress is 0.5 /
    // 1.0 = 0.5, which lies in the window from 0.4 to 0.6.
    w->reloadTimer.elapsed = 0.5f;
    w->bloom = 1.5f;
    w->blockedShotFade = 0.25f;
    zv::HudWeaponView v = zv::viewHudWeapon(*w);
    EXPECT_TRUE(v.reloading);
    EXPECT_TRUE(v.quickReload);
    EXPECT_NEAR(v.reloadProgress, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(v.windowStart, 0.4f);
    EXPECT_FLOAT_EQ(v.windowEnd, 0.6f);
    EXPECT_TRUE(v.inQuickReloadWindow);
    EXPECT_FLOAT_EQ(v.bloom, 1.5f);
    EXPECT_FLOAT_EQ(v.hitFeedback, 0.25f);
    // Once tried, the window is no longer offered.
    w->quickReloadTried = true;
    // A view is a copy of the weapon's state at the time of the call, so it has to be taken again
    // after the weapon changes.
    v = zv::viewHudWeapon(*w);
    EXPECT_TRUE(v.quickReloadTried);
    EXPECT_FALSE(v.inQuickReloadWindow);
}

// stepReloadRing compares each view with what the ring remembers from the call before, so the
// order of the calls matters: weapon in hand, reload running, reload over, jam, other weapon. Its
// result tells whether the ring is busy, and progress receives the value to draw.
TEST_F(PlayerHUDTest, TheReloadRingShowsAReloadFreezesAtItsEndAndGoesWithAnotherWeapon) {
    zv::HudWeaponView v;
    v.type = 1;
    float progress = 0.0f;
    hud.stepReloadRing(v, progress); // the weapon comes into the hand
    EXPECT_FALSE(hud.ring().shown);

    v.reloading = true;
    v.reloadProgress = 0.4f;
    EXPECT_TRUE(hud.stepReloadRing(v, progress));
    EXPECT_EQ(hudFade(zv::hudFadeReloadRing).stage, 1);
    // The long hold keeps the ring from fading while the reload runs; its end is what starts the
    // fade, by setting a shorter hold.
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeReloadRing).hold, 10000.0f);
    EXPECT_TRUE(hudFade(zv::hudFadeReloadRing).active);
    EXPECT_TRUE(hud.ring().shown);
    EXPECT_FLOAT_EQ(progress, 0.4f);

    v.reloadProgress = 0.9f;
    hud.stepReloadRing(v, progress);
    v.reloading = false;
    // The weapon reports 0 as soon as the reload is over. Drawing that would make the ring jump
    // back to empty, so the ring goes on giving the 0.9 it saw last.
    v.reloadProgress = 0.0f;
    EXPECT_FALSE(hud.stepReloadRing(v, progress));
    EXPECT_EQ(hudFade(zv::hudFadeReloadRing).stage, 2);
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeReloadRing).hold, 1.5f);
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeReloadRing).fadeDuration, 1.5f);
    // Frozen at the reload's last progress while it fades.
    EXPECT_FLOAT_EQ(progress, 0.9f);
    hud.stepReloadRing(v, progress);
    EXPECT_FLOAT_EQ(progress, 0.9f);
    EXPECT_TRUE(hud.ring().shown);

    // A jam counts as busy; a weapon switch in the middle hides it at once.
    v.jammed = true;
    hud.stepReloadRing(v, progress);
    EXPECT_TRUE(hud.ring().active);
    // The view is still jammed, so the change of type must win over being busy; otherwise the new
    // weapon would show the old one's ring.
    v.type = 2;
    hud.stepReloadRing(v, progress);
    EXPECT_FALSE(hud.ring().shown);
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeReloadRing).remaining, 0.0f);
    EXPECT_EQ(hud.ring().weaponType, 2);
}

// The hold is 6.5 s and the fade 1.5 s, so the counters end at 8 s. At 7.3 s there are 0.7 s left,
// and the alpha is 0.95 * 0.7 / 1.5, about 0.443.
TEST_F(PlayerHUDTest, PickingUpAmmunitionHoldsTheCountersSixAndAHalfSecondsThenFadesThem) {
    give(player->mainWeapons, gun(1, 6, 6, 30));
    hud.showAmmo();
    struct Case {
        float seconds;
        float alpha;
        bool active;
    };
    const Case cases[] = {{6.5f, 0.95f, true}, {7.3f, 0.95f * 0.7f / 1.5f, true}, {8.1f, 0.0f, false}};
    // The time carries over from case to case, so the cases must stay in rising order of seconds.
    float done = 0.0f;
    for (const Case& c : cases) {
        // The margin of half a step keeps rounding in the sum from adding or losing a frame: for
        // 6.5 s the loop runs 65 times.
        for (; done < c.seconds - 0.05f; done += 0.1f)
            hud.update(0.1f);
        EXPECT_NEAR(hudFade(zv::hudFadeLoaded).alpha, c.alpha, 1e-3f) << c.seconds;
        EXPECT_EQ(hudFade(zv::hudFadeLoaded).active, c.active) << c.seconds;
    }
}

TEST_F(PlayerHUDTest, TheReserveThrobsBelowTwoMagazinesAndShowsFullWhenEmpty) {
    struct Case {
        std::int32_t reserve;
        bool throb;
        float peak;
    };
    // The magazine holds 6, so the limit is 12 rounds: 12 is still enough and 11 throbs. An empty
    // reserve also gets the higher peak of 0.95.
    const Case cases[] = {{30, false, 0.7f}, {12, false, 0.7f}, {11, true, 0.7f}, {0, true, 0.95f}};
    for (const Case& c : cases) {
        // The previous case's gun is removed so that the counters read the one with this case's
        // reserve.
        player->mainWeapons.clear();
        give(player->mainWeapons, gun(1, 6, 6, c.reserve));
        hud.showAmmo();
        EXPECT_EQ(hudFade(zv::hudFadeReserve).throb, c.throb) << c.reserve;
        EXPECT_FLOAT_EQ(hudFade(zv::hudFadeReserve).maxAlpha, c.peak) << c.reserve;
        EXPECT_FLOAT_EQ(hudFade(zv::hudFadeLoaded).maxAlpha, 0.95f) << c.reserve;
        // An empty reserve is drawn in the HUD red.
        const zv::Vector4 colour = PlayerHUD::noticeColour(c.reserve == 0, 0.5f);
        EXPECT_FLOAT_EQ(colour.x, c.reserve == 0 ? 1.0f : zv::getHudColor().x) << c.reserve;
        EXPECT_FLOAT_EQ(colour.w, (c.reserve == 0 ? 0.999f : zv::getHudColor().w) * 0.5f) << c.reserve;
    }
}

TEST_F(PlayerHUDTest, GrenadesShowWhenCarriedThrobWhenFewAndAThrowBrightensThem) {
    give(player->secondWeapons, gun(zv::weaponStickGrenade, 0, 2, 0));
    hud.showAmmo();
    EXPECT_TRUE(hudFade(zv::hudFadeGrenadeIcon).active);
    EXPECT_TRUE(hudFade(zv::hudFadeGrenadeIcon).throb);
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeGrenadeDots).maxAlpha, 0.95f);
    hud.flashGrenadeCount();
    // One step after the throw the alpha stands 0.25 above its peak, at 1.2. Eleven more steps
    // bring the time to 3 s, when it is back at 0.95.
    hud.update(0.25f);
    EXPECT_NEAR(hudFade(zv::hudFadeGrenadeDots).alpha, 0.95f + 0.25f, 1e-5f);
    for (int i = 0; i < 11; ++i)
        hud.update(0.25f);
    EXPECT_NEAR(hudFade(zv::hudFadeGrenadeDots).alpha, 0.95f, 1e-5f);

    // None carried: the grenade timers are not started.
    zv::hudFades() = {};
    player->secondWeapons.clear();
    hud.showAmmo();
    EXPECT_FALSE(hudFade(zv::hudFadeGrenadeIcon).active);
    EXPECT_TRUE(hudFade(zv::hudFadeLoaded).active);
}

TEST_F(PlayerHUDTest, TheStunMarblesHoldTheirDisplayAndThrobWhenFewAreLeft) {
    give(player->mainWeapons, gun(zv::weaponStunMarbles, 0, 1, 0));
    hud.onWeaponChanged();
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeMarbles).hold, 10000.0f);
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeMarbles).maxAlpha, 0.95f);
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeWeapon).maxAlpha, 0.7f);
    EXPECT_EQ(hudFade(zv::hudFadeReloadRing).stage, 0);
    EXPECT_TRUE(hudFade(zv::hudFadeReloadRing).active);
    // These 50 s are far longer than the 3.5 s another weapon gets, so a display still active
    // shows that the long hold is in force.
    for (int i = 0; i < 100; ++i)
        hud.update(0.5f);
    EXPECT_TRUE(hudFade(zv::hudFadeMarbles).active);
    EXPECT_TRUE(hudFade(zv::hudFadeMarbles).throb);
    // The count is changed without telling the display: update() itself must look at the rounds
    // and stop the throb, which was on with one marble and is off with three.
    player->mainWeapons.slots[0]->loadedRounds = 3;
    hud.update(0.5f);
    EXPECT_FALSE(hudFade(zv::hudFadeMarbles).throb);

    // Another weapon: the usual holds.
    player->mainWeapons.clear();
    give(player->mainWeapons, gun(1, 6, 6, 12));
    hud.showWeaponPanels();
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeMarbles).hold, 3.5f);
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeWeapon).hold, 5.5f);
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeWeapon).maxAlpha, 0.95f);
    EXPECT_FLOAT_EQ(hudFade(zv::hudFadeAlternate).hold, 3.5f);
}

TEST_F(PlayerHUDTest, DotsAlternateSidesEachOneHigherThanTheLast) {
    const std::vector<zv::HudRect> grenades = PlayerHUD::ammoDotRects(5, 1.0f, 1.0f);
    ASSERT_EQ(grenades.size(), 5u);
    // Dot 0 spans 0.915 to 0.928 on the right and dot 1 spans 0.902 to 0.915 on the left, so each
    // starts where the one below it ends. On the left x1 is smaller than x0, so a dot's corners
    // are not sorted.
    for (std::size_t k = 0; k < grenades.size(); ++k) {
        const float side = k % 2 == 0 ? 1.0f : -1.0f;
        EXPECT_FLOAT_EQ(grenades[k].x0, 1.0f) << k;
        EXPECT_NEAR(grenades[k].x1, 1.0f + side * 0.013f, 1e-6f) << k;
        EXPECT_NEAR(grenades[k].y0, 0.915f - 0.013f * static_cast<float>(k), 1e-6f) << k;
        EXPECT_NEAR(grenades[k].y1, 0.928f - 0.013f * static_cast<float>(k), 1e-6f) << k;
    }
    // The marbles' column starts on the left.
    EXPECT_NEAR(PlayerHUD::ammoDotRects(1, 1.0f, -1.0f)[0].x1, 1.0f - 0.013f, 1e-6f);
    EXPECT_TRUE(PlayerHUD::ammoDotRects(0, 1.0f, 1.0f).empty());
}

TEST_F(PlayerHUDTest, TheAlternateWeaponSkipsTheHandAndTheMarbles) {
    zv::WeaponInventory& main = player->mainWeapons;
    // Three slots, filled in the order of the calls: the revolver in 0, the marbles in 1 and the
    // Luger in 2. The slot numbers set below rely on this.
    main.slots.resize(3);
    give(main, gun(1, 6, 6, 12));
    give(main, gun(zv::weaponStunMarbles, 0, 3, 0));
    give(main, gun(5, 8, 8, 8));
    // The Luger in hand: the revolver beside it.
    ASSERT_EQ(zv::hudActiveWeapon(main, false)->getType(), 5);
    EXPECT_EQ(zv::hudAlternateWeapon(main)->getType(), 1);
    // The marbles in hand after the revolver: the Luger beside them, the
    // revolver behind them.
    main.currentSlot = 1;
    main.previousSlot = 0;
    EXPECT_EQ(zv::hudActiveWeapon(main, false)->getType(), zv::weaponStunMarbles);
    EXPECT_EQ(zv::hudActiveWeapon(main, true)->getType(), 1);
    EXPECT_EQ(zv::hudAlternateWeapon(main)->getType(), 5);
    // With the previous slot equal to the current one there is no weapon behind the marbles, and
    // the result is null; callers have to check for it.
    main.previousSlot = 1;
    EXPECT_EQ(zv::hudActiveWeapon(main, true), nullptr);
}

} // namespace
