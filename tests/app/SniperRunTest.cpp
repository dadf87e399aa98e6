// The DNGr sniper system in the running game: on the ridge the player is
// handed the rifle and looks at the villager near the start. Holding "aim"
// selects him through the crosshair, "forward" steps the zoom in, and the
// shot's guided bullet, fired at the marked (corrected) point, flies its
// curve and hits him. The level's own player input and frame drive it all.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "character/Character.h"
#include "character/Player.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "weapon/DNGrSniper.h"
#include "world/Level.h"

namespace sniperruntest {

namespace {

namespace fs = std::filesystem;

// The script's times: the rifle handed over at 0.5 s, "aim" held from 2.5 s,
// a zoom step at 3.5 s, the shot at 4.5 s, the end at 7 s.
constexpr double handAt = 0.5, aimFrom = 2.5;

struct SniperWatch {
    bool held = false;
    bool targetSelected = false;
    std::uint32_t zoomStep = 0;
    float aimZoom = 1.0f;
    std::int32_t roundsAtHand = -1;
    std::int32_t roundsLeft = -1;
    std::size_t bulletsLeft = 0;
    // The aim point's distance before a target is held: what the view ray
    // meets (the villager), never the player's own body.
    float untargetedAim = -1.0f;
    float healthBefore = -1.0f;
    float healthAfter = -1.0f;
};
SniperWatch sniperWatch;

class SniperWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        zv::Level* level = zv::currentLevelPointer();
        if (!level || !script || !player)
            return;
        auto* villager = dynamic_cast<zv::Character*>(level->findObject("villager").get());
        if (!villager)
            return;
        const double clock = script->clock();
        if (clock >= handAt && !mHanded) {
            player->mainWeapons.addWeapon(zv::weaponSniperRifle, 5, 20);
            sniperWatch.healthBefore = villager->getHealth();
            mHanded = true;
        }
        auto* rifle = dynamic_cast<zv::DNGrSniper*>(player->mainWeapons.activeWeapon());
        if (!rifle)
            return;
        sniperWatch.held = true;
        // The view on the villager's aim point, moved by the correction once
        // he is the target: the point the display marks.
        zv::Vector4 aim = zv::DNGrSniper::getTargetAimPoint(*villager);
        if (rifle->target.get() == villager)
            aim = aim + rifle->adjustment;
        const zv::Vector4 eye(rifle->transform.M[12], rifle->transform.M[13], rifle->transform.M[14], 1.0f);
        zv::Vector4 d = aim - eye;
        d.w = 0.0f;
        if (d.length() > 0.01f && clock >= handAt + 0.5) {
            d.normalize();
            const float toDegrees = 180.0f / 3.1415927f;
            player->setViewAngles(std::asin(d.y) * toDegrees, std::atan2(-d.x, -d.z) * toDegrees);
        }
        if (clock > handAt + 1.5 && clock < aimFrom && rifle->target.get() == nullptr) {
            zv::Vector4 toAim = rifle->getAimPoint() - eye;
            toAim.w = 0.0f;
            sniperWatch.untargetedAim = toAim.length();
        }
        if (clock > aimFrom && rifle->target.get() == villager)
            sniperWatch.targetSelected = true;
        sniperWatch.zoomStep = std::max(sniperWatch.zoomStep, rifle->zoomStep);
        sniperWatch.aimZoom = std::min(sniperWatch.aimZoom, rifle->aimZoom);
        // The villager stands a few metres off: the bullet arrives within the
        // frame of its shot, so the rounds tell of the shot.
        if (sniperWatch.roundsAtHand < 0)
            sniperWatch.roundsAtHand = rifle->getLoadedRounds();
        sniperWatch.roundsLeft = rifle->getLoadedRounds();
        sniperWatch.bulletsLeft = rifle->bullets.size();
        sniperWatch.healthAfter = villager->getHealth();
    }

private:
    bool mHanded = false;
};

TEST(SniperRunTest, TheSniperSelectsAndZoomsAndItsGuidedBulletHits) {
    zv::test::HeadlessGame game("sniperrun");
    for (const char* file : {"base/weapon/sniper/sniper.mesh", "base/weapon/sniper/sniper_prop.mesh",
                             "base/weapon/sniper/tripod.mesh", "base/weapon/dngr/scope.tga",
                             "base/weapon/dngr/notarget.tga", "base/sound/weapons/futuresniper/fire1.wav"})
        EXPECT_TRUE(fs::exists(fs::path(game.folder()) / file)) << file;
    const fs::path script = fs::path(game.folder()) / "sniperrun.script";
    std::ofstream(script) << "1 console set god 1\n"
                             "2.5 down rightMouse\n"
                             "3.5 down w\n3.7 up w\n"
                             "4.5 down leftMouse\n4.65 up leftMouse\n"
                             "6.5 up rightMouse\n"
                             "7 console quit\n";

    game.replaceState("GameState", [] { return std::make_unique<SniperWatchingState>(); });
    sniperWatch = SniperWatch();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(sniperWatch.held) << "the player never held the sniper system";
    EXPECT_TRUE(sniperWatch.targetSelected) << "holding aim on the villager selected nothing";
    EXPECT_GT(sniperWatch.untargetedAim, 2.0f);
    EXPECT_LT(sniperWatch.untargetedAim, 20.0f);
    EXPECT_GE(sniperWatch.zoomStep, 1u);
    EXPECT_LE(sniperWatch.aimZoom, 0.25f);
    EXPECT_EQ(sniperWatch.roundsLeft, sniperWatch.roundsAtHand - 1) << "the rifle fired no single shot";
    EXPECT_EQ(sniperWatch.bulletsLeft, 0u) << "the bullet never arrived";
    EXPECT_GT(sniperWatch.healthBefore, 0.0f);
    EXPECT_LT(sniperWatch.healthAfter, sniperWatch.healthBefore) << "the guided bullet missed the villager";
}

} // namespace

} // namespace sniperruntest
