/*
 * Drives one Player at a time through damage, view turning, mounting and use-ray cases, then reads
 * back its health, cooldowns, view angles and HUD. Damage tests build a DamageInfo with hit(),
 * pass it through take() or rattleOf() to applyDamage, and call revive() between cases so that one
 * player serves a whole table. View tests write viewAngles directly and call turnView, with
 * LimitedGun recording the turn passed on to a mounted weapon. Difficulty, time scale and mask lag
 * are globals shared with other tests, so the fixture puts them back in TearDown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "character/PlayerResources.h"
#include "core/Settings.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "tests/character/PlayerFixture.h"
#include "weapon/Weapon.h"
#include "world/Event.h"

namespace {

using zv::DamageInfo;
using zv::Player;
using zv::Ref;

// A mounted gun with narrow limits that keeps the turns it is told.
class LimitedGun : public zv::PlainWeapon {
public:
    LimitedGun() : PlainWeapon(zv::weaponMaxim) {
        mounted = true;
        // Tilts 10 degrees, traverses 30.
        aimLimit[0] = 10.0f;
        aimLimit[1] = 30.0f;
    }
    // Records the call and nothing else, so a test can tell the turn that was granted from the
    // turn that was asked for. The arguments come yaw first, while viewAngles and aimLimit keep
    // pitch at index 0.
    void look(float yaw, float pitch) override {
        lastPitch = pitch;
        lastYaw = yaw;
    }
    float lastPitch = 0.0f;
    float lastYaw = 0.0f;
};

class PlayerDamageTest : public playertest::PlayerFixture {
protected:
    // The difficulty is saved before a test body can change it. TearDown relies on that copy.
    void SetUp() override {
        PlayerFixture::SetUp();
        savedDifficulty = zv::difficulty;
        zv::bindPlayerResponseVariables();
    }
    // Runs after a failed assertion too, so a time scale of 0.5 or a mask lag of 0.01 set halfway
    // through a test does not reach the next one. The base fixture is torn down last, after the
    // player resources are released.
    void TearDown() override {
        zv::difficulty = savedDifficulty;
        zv::worldVariables.timeScale = 1.0;
        zv::playerResponseSettings.maskLag = 0.0f;
        zv::releasePlayerResources();
        PlayerFixture::TearDown();
    }

    // Fields other than type and amount keep their defaults. A case that needs killAtOnce, lethal,
    // attackerTeams or sourcePosition sets it on the returned copy.
    static DamageInfo hit(std::uint32_t type, float amount) {
        DamageInfo d;
        d.type = type;
        d.amount = amount;
        return d;
    }
    // The DamageInfo is taken by value, so nothing applyDamage does to it reaches the caller's
    // copy. The DamageResult is dropped because the tests read the player instead.
    static void take(Player& p, DamageInfo d) {
        zv::DamageResult result;
        p.applyDamage(d, &result);
    }
    // The view rattle a hit gives, through the sway spring.
    static float rattleOf(Player& p, DamageInfo d) {
        // Cleared first so that the returned value is the kick of this hit alone and not a sum
        // with earlier ones. A hit that is kept off therefore gives exactly 0.
        p.viewSway.springVelocity[0] = 0.0f;
        take(p, d);
        return p.viewSway.springVelocity[0];
    }

    std::uint32_t savedDifficulty = 1;
};

TEST_F(PlayerDamageTest, EachDifficultyScalesHitsAndSetsTheNearDeathWindowAndHealDelay) {
    zv::Ref<Player> p = makePlayer();
    struct Row {
        std::uint32_t difficulty;
        float factor, window, delay;
    };
    // The factor scales the hit: 20 points cost 6, 10 and 14 health at difficulties 0, 1 and 2,
    // leaving 94, 90 and 86. Window and delay are the values expected in nearDeathCooldown and
    // healDelay afterwards.
    for (const Row& r : {Row{0, 0.3f, 5.0f, 9.0f}, Row{1, 0.5f, 4.0f, 9.0f}, Row{2, 0.7f, 1.0f, 7.0f}}) {
        SCOPED_TRACE(r.difficulty);
        zv::difficulty = r.difficulty;
        p->revive();
        take(*p, hit(zv::damageProjectile, 20.0f));
        EXPECT_FLOAT_EQ(p->getHealth(), 100.0f - 20.0f * r.factor);
        EXPECT_EQ(p->healDelay, r.delay);

        // With the cooldown at 0 a lethal shot is not survived (0 is not
        // below window - delay)...
        p->revive();
        take(*p, hit(zv::damageProjectile, 1000.0f));
        EXPECT_LE(p->getHealth(), 0.0f);

        // ...once it has fallen below that, it is, and a window follows in
        // which nothing lands.
        p->revive();
        // Half a second below the threshold. At difficulty 0 the threshold is 5 - 9 = -4 and the
        // cooldown becomes -4.5; at difficulty 2 it is 1 - 7 = -6 and the cooldown becomes -6.5.
        p->nearDeathCooldown = r.window - r.delay - 0.5f;
        take(*p, hit(zv::damageProjectile, 1000.0f));
        EXPECT_FLOAT_EQ(p->getHealth(), 0.01f);
        EXPECT_EQ(p->nearDeathCooldown, r.window);
        // Melee is not a type that can be barely survived, so the unchanged 0.01 shows that the
        // open window itself keeps the hit off.
        take(*p, hit(zv::damageMelee, 1000.0f));
        EXPECT_FLOAT_EQ(p->getHealth(), 0.01f);

        // A kill-at-once hit lands even then.
        DamageInfo kill = hit(zv::damageProjectile, 1.0f);
        // The amount is only 1, but with 0.01 health left that is enough at each of the three
        // factors. Without the flag the window would have stopped it.
        kill.killAtOnce = 1;
        take(*p, kill);
        EXPECT_LE(p->getHealth(), 0.0f);
    }
}

TEST_F(PlayerDamageTest, OnlyGunfireArrowsAndTramplingCanBeBarelySurvived) {
    zv::Ref<Player> p = makePlayer();
    zv::difficulty = 1;
    struct Case {
        const char* what;
        std::uint32_t type;
        bool lethalFlag;
        bool survives;
    };
    // The type decides who survives, except in the last row, where the lethal flag overrides a
    // type that otherwise qualifies.
    const Case cases[] = {
        {"projectile", zv::damageProjectile, false, true},
        {"small projectile", zv::damageSmallProjectile, false, true},
        {"arrow", zv::damageArrow, false, true},
        {"trampled", 12, false, true},
        {"explosion", zv::damageExplosive, false, false},
        {"melee", zv::damageMelee, false, false},
        {"fall", zv::damageFall, false, false},
        {"projectile marked lethal", zv::damageProjectile, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->revive();
        // At difficulty 1 the threshold is 4 - 9 = -5, so -10 is well below it. A death in this
        // table is then due to the type or the flag and not to the cooldown.
        p->nearDeathCooldown = -10.0f;
        // Half of 1000 lands at this difficulty, five times the full health of 100, so no row
        // lives on simply because the hit was small.
        DamageInfo d = hit(c.type, 1000.0f);
        d.lethal = c.lethalFlag ? 1 : 0;
        take(*p, d);
        EXPECT_EQ(p->getHealth() > 0.0f, c.survives);
    }
}

TEST_F(PlayerDamageTest, TeammatesFlightMountsGodAndInvincibilityKeepHitsOff) {
    zv::Ref<Player> p = makePlayer();
    // The teammate case copies this mask into attackerTeams. With a mask of 0 the two would have
    // no team in common and the case would prove nothing.
    ASSERT_NE(p->teamMask, 0);
    struct Case {
        const char* what;
        // Puts the player or the hit into the protected state. Each undo must reverse its set,
        // since the same player goes on to the next row and god mode is a global.
        std::function<void(Player&, DamageInfo&)> set;
        std::function<void(Player&)> undo;
        std::uint32_t type;
    };
    const Case cases[] = {
        {"teammate", [](Player& q, DamageInfo& d) { d.attackerTeams = q.teamMask; }, [](Player&) {},
         zv::damageProjectile},
        {"fall in free flight", [](Player& q, DamageInfo&) { q.setFreeFlight(true); },
         [](Player& q) { q.setFreeFlight(false); }, zv::damageFall},
        {"fall while mounted", [](Player& q, DamageInfo&) { q.mountedObject = q.copyHandle(); },
         [](Player& q) { q.mountedObject = Ref<zv::Object>(); }, zv::damageFall},
        {"god", [](Player&, DamageInfo&) { zv::playerSettings.god = true; },
         [](Player&) { zv::playerSettings.god = false; }, zv::damageProjectile},
        {"invincible", [](Player& q, DamageInfo&) { q.setInvincible(true); },
         [](Player& q) { q.setInvincible(false); }, zv::damageProjectile},
        {"already dead", [](Player& q, DamageInfo&) { q.description.health = 0.0f; },
         [](Player& q) { q.revive(); }, zv::damageProjectile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->revive();
        DamageInfo d = hit(c.type, 500.0f);
        // Runs before the health is read, because the already dead row sets it to 0 and the hit
        // must leave that 0 alone.
        c.set(*p, d);
        const float before = p->getHealth();
        // Clears what an earlier hit may have left on the display, so a flash seen below can only
        // come from this one.
        p->hud.reset();
        // A refused hit must leave no trace at all: no rattle, no health lost, no flash, and the
        // heal delay still at the 0 that follows revive().
        EXPECT_EQ(rattleOf(*p, d), 0.0f);
        EXPECT_EQ(p->getHealth(), before);
        EXPECT_EQ(p->hud.damageFlash(), 0.0f);
        EXPECT_EQ(p->healDelay, 0.0f);
        c.undo(*p);
    }
    // A kill-at-once hit goes through invincibility.
    p->revive();
    p->setInvincible(true);
    DamageInfo kill = hit(zv::damageProjectile, 1.0f);
    kill.killAtOnce = 1;
    take(*p, kill);
    EXPECT_LE(p->getHealth(), 0.0f);
}

TEST_F(PlayerDamageTest, RattleGrowsWithTheHitFallsAndBlades) {
    zv::Ref<Player> p = makePlayer();
    // Gives health to spare, so the player is alive for all four hits. A dead player takes no hit
    // and would show no rattle.
    p->description.maxHealth = 1e6f;
    p->revive();
    // Dividing by this first hit cancels whatever scale lies between the rattle and the spring
    // velocity. The projectile counts 0.8; a fall counts 0.8 + 4 = 4.8, six times as much, and a
    // blade 0.8 x 4 = 3.2, four times as much.
    const float unit = rattleOf(*p, hit(zv::damageProjectile, 10.0f)); // 10 x 0.08
    ASSERT_GT(unit, 0.0f);
    EXPECT_NEAR(rattleOf(*p, hit(zv::damageFall, 10.0f)) / unit, 6.0f, 1e-4f);  // + 4
    EXPECT_NEAR(rattleOf(*p, hit(zv::damageMelee, 10.0f)) / unit, 4.0f, 1e-4f); // x 4
    EXPECT_NEAR(rattleOf(*p, hit(zv::damageStab, 10.0f)) / unit, 4.0f, 1e-4f);
}

TEST_F(PlayerDamageTest, TerminalFallsKillAndBuddhaModeLeavesAFifth) {
    zv::Ref<Player> p = makePlayer();
    zv::loadPortalEffects();
    for (std::uint32_t difficulty : {0u, 1u, 2u}) {
        SCOPED_TRACE(difficulty);
        zv::difficulty = difficulty;
        p->revive();
        // Even at the mildest factor 800 x 0.3 = 240 is more than the full health, so the fall
        // kills at each difficulty.
        p->peakFallSpeed = -100.0f; // terminal: 800 before the difficulty
        p->land();
        // Exactly 0, not merely below it: the health does not go negative after a fatal landing.
        EXPECT_EQ(p->getHealth(), 0.0f);
        EXPECT_TRUE(p->postEffects.locked);
    }
    // The difficulty is still 2 from the loop, so the same fall would cost 560. Buddha mode leaves
    // 20 of 100 instead, and the post effects are not locked as they are on death.
    p->revive();
    p->description.buddha = true;
    p->peakFallSpeed = -100.0f;
    p->land();
    EXPECT_FLOAT_EQ(p->getHealth(), 20.0f);
    EXPECT_FALSE(p->postEffects.locked);
    p->description.buddha = false;
}

TEST_F(PlayerDamageTest, PitchStopsAt89AndYawWrapsOncePerTurn) {
    zv::Ref<Player> p = makePlayer();
    struct Case {
        float pitch, yaw, dPitch, dYaw;
        float wantPitch, wantYaw;
    };
    // One turn at most is added or taken off: 350 + 400 = 750 becomes 390, not 30. A sum of
    // exactly 360 already wraps to 0, and 10 - 20 = -10 becomes 350. Pitch is clamped at 89 either
    // way and does not wrap.
    const Case cases[] = {
        {80.0f, 0.0f, 20.0f, 0.0f, 89.0f, 0.0f},   {-80.0f, 0.0f, -20.0f, 0.0f, -89.0f, 0.0f},
        {0.0f, 350.0f, 0.0f, 20.0f, 0.0f, 10.0f},  {0.0f, 10.0f, 0.0f, -20.0f, 0.0f, 350.0f},
        {0.0f, 350.0f, 0.0f, 400.0f, 0.0f, 390.0f}, {0.0f, 0.0f, 0.0f, 360.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " + " << c.dYaw);
        p->viewAngles[0] = c.pitch;
        p->viewAngles[1] = c.yaw;
        p->turnView(c.dPitch, c.dYaw);
        EXPECT_FLOAT_EQ(p->viewAngles[0], c.wantPitch);
        EXPECT_FLOAT_EQ(p->viewAngles[1], c.wantYaw);
    }

    // The world's time scale slows the turn except in free flight; a
    // cutscene holds the view.
    zv::worldVariables.timeScale = 0.5;
    // At half speed a turn of 10 moves the yaw by 5, to 105. In free flight the full 10 counts,
    // giving 115, and the cutscene then leaves it there.
    p->viewAngles[1] = 100.0f;
    p->turnView(0.0f, 10.0f);
    EXPECT_FLOAT_EQ(p->viewAngles[1], 105.0f);
    p->setFreeFlight(true);
    p->turnView(0.0f, 10.0f);
    EXPECT_FLOAT_EQ(p->viewAngles[1], 115.0f);
    p->setFreeFlight(false);
    p->cutsceneActive = true;
    p->turnView(0.0f, 10.0f);
    EXPECT_FLOAT_EQ(p->viewAngles[1], 115.0f);
    p->cutsceneActive = false;
}

TEST_F(PlayerDamageTest, TheGasMaskTrailsTheTurnOnlyWithALag) {
    zv::Ref<Player> p = makePlayer();
    p->gasMaskLayers[0] = Ref<zv::BlurLayer>(new zv::ColorLayer(Ref<zv::Texture>(), -1.0f));
    p->gasMaskLayers[1] = Ref<zv::BlurLayer>(new zv::BlurLayer(Ref<zv::Texture>(), -1.0f));
    // With no lag set the view still turns, but the mask stays where it is.
    p->turnView(5.0f, 10.0f);
    EXPECT_EQ(p->gasMaskLayers[0]->textureOffset.x, 0.0f);
    EXPECT_EQ(p->gasMaskLayers[0]->textureOffset.y, 0.0f);
    zv::playerResponseSettings.maskLag = 0.01f;
    p->turnView(5.0f, 10.0f);
    // The yaw turn gives 10 x 0.01 = 0.1 across, and the pitch turn gives 5 x 0.01 with its sign
    // flipped. Both layers must shift together.
    EXPECT_FLOAT_EQ(p->gasMaskLayers[0]->textureOffset.x, 0.1f);
    EXPECT_FLOAT_EQ(p->gasMaskLayers[0]->textureOffset.y, -0.05f);
    EXPECT_FLOAT_EQ(p->gasMaskLayers[1]->textureOffset.x, 0.1f);
}

TEST_F(PlayerDamageTest, AMountedGunAndTheLookLimitHoldTheViewIn) {
    zv::Ref<Player> p = makePlayer();
    Ref<LimitedGun> gun(new LimitedGun);
    ASSERT_TRUE(p->mainWeapons.addWeapon(gun, 0, 0));
    // The traverse limit is taken from the active mounted weapon, so the steps below mean nothing
    // unless the gun is in use.
    ASSERT_TRUE(p->mainWeapons.isActiveWeaponMounted());
    // The mount faces +z: a view of yaw 180.
    p->mountedObject = makeCharacter(zv::npcKind, zv::Vector4(20.0f, 1.5f, 20.0f, 1.0f));
    p->mountedObject->setTransform(zv::Matrix4());
    p->viewAngles[0] = 0.0f;
    p->viewAngles[1] = 180.0f;
    p->turnView(0.0f, 20.0f);
    EXPECT_FLOAT_EQ(p->viewAngles[1], 200.0f);
    EXPECT_FLOAT_EQ(gun->lastYaw, 20.0f);
    // The axes are limited in different ways. Yaw would reach 220, past the 30 allowed around 180,
    // so the whole yaw step is dropped rather than cut to 210; pitch is cut from 15 to 10. The gun
    // is told only what was applied, 0 and 10.
    p->turnView(15.0f, 20.0f); // 40 degrees off the mount: refused
    EXPECT_FLOAT_EQ(p->viewAngles[1], 200.0f);
    EXPECT_FLOAT_EQ(p->viewAngles[0], 10.0f);
    EXPECT_EQ(gun->lastYaw, 0.0f);
    EXPECT_FLOAT_EQ(gun->lastPitch, 10.0f);
    // Leaves the mount, so that only the look limit acts on the turns below.
    p->mountedObject = Ref<zv::Object>();

    // A look limit along -z, 30 degrees wide, pitch within 20.
    zv::Matrix4 frame;
    frame.M[10] = -1.0f;
    p->viewSway.setLookLimit(frame, 30.0f, 20.0f);
    p->viewAngles[0] = 0.0f;
    p->viewAngles[1] = 0.0f;
    // The first 20 degrees fit within the 30. The second step would reach 40 and is refused whole,
    // leaving the yaw at 20.
    p->turnView(0.0f, 20.0f);
    EXPECT_FLOAT_EQ(p->viewAngles[1], 20.0f);
    p->turnView(0.0f, 20.0f);
    EXPECT_FLOAT_EQ(p->viewAngles[1], 20.0f);
    // Pitched 25 at yaw 20 the view leaves the cone (cos 25 cos 20 < cos 30).
    p->turnView(25.0f, 0.0f);
    EXPECT_FLOAT_EQ(p->viewAngles[0], 0.0f);
    // Straight ahead it stays inside and is held to the pitch bound.
    p->viewAngles[1] = 0.0f;
    // Here cos 25 = 0.906 is above cos 30 = 0.866, so the cone lets the turn through and the pitch
    // bound cuts it to 20. At yaw 20 the product was 0.852, and the pitch step was refused
    // entirely.
    p->turnView(25.0f, 0.0f);
    EXPECT_FLOAT_EQ(p->viewAngles[0], 20.0f);
    p->viewSway.clearLookLimit();
}

TEST_F(PlayerDamageTest, HitsPointTheHudsIndicatorsFromTheViewUntilThreeSecondsAfter) {
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    // A hit that gets through is shown by the player's own display.
    DamageInfo shot = hit(zv::damageProjectile, 1.0f);
    take(*p, shot);
    EXPECT_EQ(p->hud.damageIndicators().size(), 1u);
    EXPECT_FLOAT_EQ(p->hud.damageFlash(), 1.0f);

    // Facing -z: a source ahead points up the screen (-z), one behind down.
    const zv::Vector4 at = p->getPosition();
    // Builds a hit whose source is offset from the player's settled position, so each row reads as
    // a direction from the player.
    const auto from = [&](std::uint32_t type, float dx, float dy, float dz) {
        DamageInfo d = hit(type, 1.0f);
        d.sourcePosition = zv::Vector4(at.x + dx, at.y + dy, at.z + dz, 1.0f);
        return d;
    };
    // The direction is flat and of length 1: a source 3 up and 10 ahead still gives (0, -1), and
    // one 4 behind gives (0, 1). A fall ignores its source and points down.
    const struct {
        const char* what;
        DamageInfo damage;
        float x, z;
    } cases[] = {
        {"ahead", from(zv::damageProjectile, 0.0f, 3.0f, -10.0f), 0.0f, -1.0f},
        {"behind", from(zv::damageArrow, 0.0f, 0.0f, 4.0f), 0.0f, 1.0f},
        {"right", from(zv::damageMelee, 2.0f, 0.0f, 0.0f), 1.0f, 0.0f},
        {"a fall, from anywhere", from(zv::damageFall, 5.0f, 0.0f, -5.0f), 0.0f, 1.0f},
        // Straight above: no way to point, and no division by zero.
        {"above", from(zv::damageExplosive, 0.0f, 8.0f, 0.0f), 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        // A new display for each row, so exactly one indicator is expected and its age starts at
        // 0.
        zv::PlayerHUD hud;
        hud.setPlayer(p.get());
        hud.onDamage(c.damage);
        hud.updateDamageIndicators(0.1f);
        ASSERT_EQ(hud.damageIndicators().size(), 1u) << c.what;
        const zv::Vector4& d = hud.damageIndicators()[0]->direction;
        EXPECT_NEAR(d.x, c.x, 1e-4f) << c.what;
        EXPECT_NEAR(d.z, c.z, 1e-4f) << c.what;
        EXPECT_FALSE(std::isnan(d.x) || std::isnan(d.z)) << c.what;
        // Brings the age to 0.1 + 2.85 = 2.95 seconds, just short of the limit. The next 0.1
        // passes 3 and removes the indicator.
        hud.updateDamageIndicators(2.85f);
        EXPECT_EQ(hud.damageIndicators().size(), 1u) << c.what;
        hud.updateDamageIndicators(0.1f);
        EXPECT_TRUE(hud.damageIndicators().empty()) << c.what;
    }
}

TEST_F(PlayerDamageTest, OnlyItemsMountAndAnEmptyMountLeavesTheGunAndStops) {
    zv::Ref<Player> p = makePlayer();
    zv::Ref<chartest::TestCharacter> npc = makeCharacter(zv::npcKind, zv::Vector4(5.0f, 1.5f, 5.0f, 1.0f));
    // A character is no item, so the call must leave no mount, no usable item, no free flight and
    // no hint behind.
    p->mount(npc);
    EXPECT_TRUE(p->mountedObject.isNull());
    EXPECT_TRUE(p->usableItem.isNull());
    EXPECT_FALSE(p->isFreeFlight());
    EXPECT_FALSE(p->hintFlags[0]);

    // A locked prompt of another kind and a non-zero velocity are set up first, so that the reset
    // by the empty mount can be seen.
    p->hud.setPrompt(3, false, u"take");
    p->velocity = zv::Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    p->mount(Ref<zv::Object>());
    EXPECT_EQ(p->velocity.lengthSquared(), 0.0f);
    EXPECT_EQ(p->hud.promptKind(), zv::PlayerHUD::usePromptKind);
    EXPECT_FALSE(p->hud.isPromptLocked());
}

TEST_F(PlayerDamageTest, TheUseRayReachesUpToButNotIncluding10) {
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    p->viewAngles[0] = 0.0f;
    p->viewAngles[1] = 0.0f;
    // A step of zero time brings the eye and the view direction in line with the angles just
    // written, without moving the player on.
    p->update(0.0f);
    const zv::Vector4 eye = p->getEyePosition();
    const zv::Vector4 dir = p->getViewDirection();
    ASSERT_NEAR(dir.z, -1.0f, 1e-5f);
    // The owner stands far from the ray, so an event in its queue can only come through the wall's
    // user data.
    zv::Ref<chartest::TestCharacter> owner = makeCharacter(zv::npcKind, zv::Vector4(50.0f, 1.5f, 50.0f, 1.0f));
    zv::ActorUserData data;
    const zv::Ref<zv::Object> ownerObject(owner);
    data.set(ownerObject.weak(), ownerObject.weak());
    // The wall's centre lies reach + 0.5 ahead and its half depth is 0.5, which puts the near face
    // at the reach itself. At 9.9 one event is posted to the owner, at 10 none.
    for (float reach : {9.9f, 10.0f}) {
        SCOPED_TRACE(reach);
        // A wall whose near face is that far straight ahead.
        NxActor* wall = box(eye.x, eye.y, eye.z - reach - 0.5f, 2.0f, 2.0f, 0.5f);
        wall->userData = &data;
        const std::size_t before = owner->eventQueue().size();
        p->interact();
        EXPECT_EQ(owner->eventQueue().size(), before + (reach < 10.0f ? 1u : 0u));
        // The user data points at a local variable shared by both walls, so it is detached before
        // the actor is released.
        wall->userData = nullptr;
        zv::releaseActor(wall);
    }
}

} // namespace
