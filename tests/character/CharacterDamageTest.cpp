/*
 * Drives applyDamage on freshly made test characters and checks what comes out: the health left,
 * the blocked flag in the DamageResult, and the kill record that TestCharacter stores in lastKill
 * and killCalls when onKilled runs. The CharacterDamage tests cover amounts, teams, directions and
 * hit zones. The PlayerKills tests follow a kill on to the player's counters and to the
 * achievement lines in the debug log. Many tests hit the same character several times, so each
 * expected value builds on the hits before it.
 */
#include <gtest/gtest.h>

#include "ai/AiEntity.h"
#include "CharacterFixture.h"
#include "PlayerFixture.h"
#include "character/Achievements.h"
#include "tests/support/LogCapture.h"

namespace chartest {
namespace {

using zv::Vector4;

class CharacterDamage : public CharacterFixture {
protected:
    // A character at the origin facing +z (its forward axis).
    zv::Ref<TestCharacter> target(float health = 100.0f) {
        zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(0, 50, 0, 1));
        c->setHealth(health);
        return c;
    }
};

// A blocked hit and a hit without effect are different results. Invincibility reports blocked,
// while a player-only character hit by someone else keeps its 100 health with blocked at 0. An
// at-once kill goes through invincibility and leaves health at 0, although the amount of 40 alone
// would leave 60.
TEST_F(CharacterDamage, RulesTable) {
    struct Case {
        const char* what;
        bool invincible, playerOnly, buddha;
        std::uint32_t type;
        float amount, sourceZ;
        bool fromPlayer, killAtOnce;
        float health;
        bool blocked;
    };
    // A halved hit of 40 takes 20, so 100 becomes 80, and the same melee hit from behind takes the
    // full 40 and leaves 60. Under buddha a hit of 150, more than the whole health, stops at 20.
    const Case cases[] = {
        {"invincible ignores", true, false, false, 0, 40, 0, false, false, 100, true},
        {"invincible, kill at once", true, false, false, 0, 40, 0, false, true, 0, false},
        {"player-only, not from player", false, true, false, 3, 40, 0, false, false, 100, false},
        {"player-only, from player", false, true, false, 3, 40, 0, true, false, 60, false},
        {"melee from the front halves", false, false, false, 4, 40, 5, false, false, 80, false},
        {"melee from behind", false, false, false, 4, 40, -5, false, false, 60, false},
        {"stab from the front halves", false, false, false, 9, 40, 5, false, false, 80, false},
        {"buddha floor", false, false, true, 0, 150, 0, false, false, 20, false},
        {"plain hit", false, false, false, 0, 30, 0, false, false, 70, false},
    };
    for (const Case& c : cases) {
        // Each row needs its own character, because health lost in one row would shift the
        // expected value of the next.
        zv::Ref<TestCharacter> t = target();
        t->setInvincible(c.invincible);
        t->description.playerDamageOnly = c.playerOnly;
        t->description.buddha = c.buddha;
        zv::DamageInfo d;
        d.type = c.type;
        d.amount = c.amount;
        d.zone = -1; // no zone search: the table is about amounts
        // The character faces +z, so a sourceZ of 5 puts the attacker in front and -5 puts it
        // behind.
        d.sourcePosition = t->getPosition() + Vector4(0, 0, c.sourceZ, 0);
        d.fromPlayer = c.fromPlayer;
        d.killAtOnce = c.killAtOnce;
        zv::DamageResult r;
        t->applyDamage(d, &r);
        EXPECT_FLOAT_EQ(t->getHealth(), c.health) << c.what;
        EXPECT_EQ(r.blocked, c.blocked ? 1 : 0) << c.what;
    }
}

// Only the upper end is clamped: 150 is cut to 100, but -10 is stored as it is and counts as dead.
TEST_F(CharacterDamage, HealthClampsAndTeammates) {
    zv::Ref<TestCharacter> t = target();
    t->setHealth(150.0f);
    EXPECT_FLOAT_EQ(t->getHealth(), 100.0f);
    t->setHealth(-10.0f);
    EXPECT_FLOAT_EQ(t->getHealth(), -10.0f);
    EXPECT_TRUE(t->isDead());

    // The agent and the shot share team bit 0x2, which makes the attacker a teammate. That shields
    // only against the first, ranged hit. The melee strike and the player's shot each take 30, so
    // health runs 100, 70, 40 with attackerTeams unchanged throughout.
    zv::Ref<TestCharacter> soldier = target();
    zv::Ref<zv::AiEntity> agent = zv::createAiEntity();
    agent->addTeam(0x2);
    soldier->setAiEntity(agent);
    zv::DamageInfo shot;
    shot.amount = 30;
    shot.zone = -1;
    shot.attackerTeams = 0x2;
    zv::DamageResult r;
    soldier->applyDamage(shot, &r);
    EXPECT_FLOAT_EQ(soldier->getHealth(), 100.0f) << "a teammate's bullet";
    shot.type = zv::damageMelee;
    // Striking from behind keeps the front-halving rule out, so the full 30 must come off.
    shot.sourcePosition = soldier->getPosition() + Vector4(0, 0, -3, 0);
    soldier->applyDamage(shot, &r);
    EXPECT_FLOAT_EQ(soldier->getHealth(), 70.0f) << "a teammate's melee strike";
    shot.type = 0;
    shot.fromPlayer = 1;
    soldier->applyDamage(shot, &r);
    EXPECT_FLOAT_EQ(soldier->getHealth(), 40.0f) << "the player's shot";
}

// The first hit takes health from 50 to 30 and the second to -10, so only the second one kills.
// Its kill record still carries both directions, (1,0,0) + (0,0,1) = (1,0,1), added up without
// being normalised.
TEST_F(CharacterDamage, TwoHitsInOneStepSumTheirDirections) {
    zv::Ref<TestCharacter> t = target(50.0f);
    zv::DamageInfo a;
    a.amount = 20;
    a.zone = -1;
    a.direction = Vector4(1, 0, 0, 0);
    zv::DamageInfo b = a;
    b.amount = 40;
    b.direction = Vector4(0, 0, 1, 0);
    zv::DamageResult r;
    t->applyDamage(a, &r);
    t->applyDamage(b, &r);
    EXPECT_TRUE(t->isDead());
    EXPECT_FLOAT_EQ(t->lastKill.direction.x, 1.0f);
    EXPECT_FLOAT_EQ(t->lastKill.direction.z, 1.0f);
    EXPECT_FLOAT_EQ(t->damageDirectionSum.x, 1.0f);
    EXPECT_FLOAT_EQ(t->damageDirectionSum.z, 1.0f);
    // The sum lives until the character has gone through a step. Without the reset, old hits would
    // bend the direction of a later kill.
    step(*t);
    EXPECT_FLOAT_EQ(t->damageDirectionSum.lengthSquared(), 0.0f) << "cleared after the physics step";
}

TEST_F(CharacterDamage, ZonesFromTheHitPoint) {
    // Half extents 0.5 x 1: the zone box is 2.2 high and 1.5 wide, centred
    // on the character. Leg zones are kept half of the time.
    struct Case {
        float x, y;
        std::int32_t zone;
        bool sometimesBody;
    };
    const Case cases[] = {
        {0.0f, 0.9f, 0, false}, {0.5f, 0.3f, 1, false}, {-0.5f, 0.3f, 2, false},
        {0.0f, 0.3f, 0, false}, {0.3f, -0.5f, 3, true}, {-0.3f, -0.5f, 4, true},
    };
    // The leg rows depend on chance, so each is tried 32 times. At even odds, getting the same
    // outcome every time has a chance of about one in two billion, which keeps both checks
    // dependable.
    for (const Case& c : cases) {
        int kept = 0, lost = 0;
        for (int i = 0; i < 32; ++i) {
            // With health 1 the hit of 5 kills, and so the zone that was found can be read from
            // lastKill. The zone field of the damage is left at its default here, which lets
            // applyDamage search for one.
            zv::Ref<TestCharacter> t = target(1.0f);
            zv::DamageInfo d;
            d.amount = 5;
            d.hitPoint = t->getPosition() + Vector4(c.x, c.y, 0, 0);
            zv::DamageResult r;
            t->applyDamage(d, &r);
            ASSERT_EQ(t->killCalls, 1);
            if (t->lastKill.zone == c.zone)
                ++kept;
            else if (t->lastKill.zone == 0)
                ++lost;
            else
                ADD_FAILURE() << "zone " << t->lastKill.zone << " at " << c.x << ", " << c.y;
            // The wound flag follows the zone finally kept: a leg hit that falls back to zone 0 is
            // no wound either.
            EXPECT_EQ(t->lastKill.wound != 0, t->lastKill.zone > 0);
        }
        EXPECT_GT(kept, 0) << c.x << ", " << c.y;
        // Rows that expect zone 0 need no check of lost, since a zone 0 result is already counted
        // as kept there.
        if (c.sometimesBody) {
            EXPECT_GT(lost, 0) << c.x << ", " << c.y;
        } else if (c.zone != 0) {
            EXPECT_EQ(lost, 0) << c.x << ", " << c.y;
        }
    }
    // A head hit (-1) looks for no zone, is no wound, and the record keeps -1.
    zv::Ref<TestCharacter> t = target(1.0f);
    zv::DamageInfo head;
    head.amount = 5;
    head.zone = -1;
    zv::DamageResult r;
    t->applyDamage(head, &r);
    EXPECT_EQ(t->lastKill.zone, -1);
    EXPECT_EQ(t->lastKill.wound, 0);
}

// The kills the player makes are booked by the current level's player: its
// kill counters (the running totals and the level's) and its achievements.
class PlayerKills : public playertest::PlayerFixture {
protected:
    zv::Ref<TestCharacter> target(float health) {
        zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(0, 50, 0, 1));
        c->setHealth(health);
        return c;
    }
    // An amount of 5 kills the targets with health 1, and zone -1 keeps the zone search and its
    // wound flag out of the booking.
    static zv::DamageInfo countedShot() {
        zv::DamageInfo shot;
        shot.amount = 5;
        shot.zone = -1;
        shot.fromPlayer = 1;
        shot.countedKill = 1;
        return shot;
    }
    // How often the achievement was reported in the debug log.
    static int reports(const std::string& log, unsigned index) {
        // The newline after the number is part of the search text, so looking for id 1 would not
        // also count id 10.
        const std::string line = "ACHIEVEMENT UNLOCKED!\n\tid: " + std::to_string(index) + "\n";
        int n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    }
};

// Booking happens on the step from alive to dead, while onKilled runs for every hit on the body.
// Setting the health above 0 again arms the booking for another death.
TEST_F(PlayerKills, KillBookkeepingRunsOncePerDeath) {
    zv::Ref<zv::Player> player = makePlayer(0.0f, 20.0f);
    zv::test::LogCapture debug(zv::debugLog);

    zv::Ref<TestCharacter> horse = target(10.0f);
    // A horse-footed victim killed by the player's melee blow is what reports achievement 8.
    horse->description.horseFeet = true;
    zv::DamageInfo blow;
    blow.type = zv::damageMelee;
    blow.amount = 50;
    blow.zone = -1;
    blow.fromPlayer = 1;
    blow.countedKill = 1;
    blow.sourcePosition = horse->getPosition() + Vector4(0, 0, -2, 0);
    zv::DamageResult r;
    horse->applyDamage(blow, &r);
    EXPECT_TRUE(horse->isDead());
    // Each running total has its level count three places further on: 0 with 3, 1 with 4 and 2
    // with 5.
    EXPECT_EQ(player->killCounters[0], 1);
    EXPECT_EQ(player->killCounters[2], 1);
    EXPECT_EQ(player->killCounters[3], 1) << "the level's count too";
    EXPECT_EQ(player->killCounters[5], 1);
    EXPECT_EQ(reports(debug.text(), 8), 1);
    // Further hits on the body count nothing again, also a zero hit.
    horse->applyDamage(blow, &r);
    blow.amount = 0;
    horse->applyDamage(blow, &r);
    EXPECT_EQ(player->killCounters[0], 1);
    EXPECT_EQ(player->killCounters[2], 1);
    EXPECT_EQ(reports(debug.text(), 8), 1);
    EXPECT_EQ(horse->killCalls, 3) << "the body still reacts to every hit";
    // A new life is booked again.
    horse->setHealth(10.0f);
    blow.amount = 50;
    horse->applyDamage(blow, &r);
    EXPECT_EQ(player->killCounters[0], 2);
    EXPECT_EQ(reports(debug.text(), 8), 2);

    // A wound counts in the second pair.
    zv::Ref<TestCharacter> wounded = target(1.0f);
    zv::DamageInfo wound = countedShot();
    wound.countedKill = 0;
    wound.wound = 1;
    wounded->applyDamage(wound, &r);
    EXPECT_EQ(player->killCounters[1], 1);
    EXPECT_EQ(player->killCounters[4], 1);

    // The 25th counted kill unlocks achievement 10, and so does every later one.
    player->killCounters[2] = 23;
    for (int i = 0; i < 2; ++i) {
        zv::Ref<TestCharacter> t = target(1.0f);
        zv::DamageInfo shot = countedShot();
        EXPECT_EQ(reports(debug.text(), 10), 0) << "before kill " << 24 + i;
        t->applyDamage(shot, &r);
    }
    EXPECT_EQ(player->killCounters[2], 25);
    EXPECT_EQ(reports(debug.text(), 10), 1);
    zv::Ref<TestCharacter> more = target(1.0f);
    zv::DamageInfo shot = countedShot();
    more->applyDamage(shot, &r);
    EXPECT_EQ(reports(debug.text(), 10), 2);

    // A kill by someone else counts nothing for the player.
    zv::Ref<TestCharacter> other = target(1.0f);
    // countedKill is still set, so fromPlayer alone decides. The counter stays at the 26 reached
    // by the kill before.
    shot.fromPlayer = 0;
    other->applyDamage(shot, &r);
    EXPECT_EQ(player->killCounters[2], 26);
}

// The same kind of horse kill that reports achievement 8 when a player exists. Here makePlayer is
// not called, so the booking has to cope with a level without a player and write nothing to the
// log.
TEST_F(PlayerKills, WithoutAPlayerNothingIsBooked) {
    zv::test::LogCapture debug(zv::debugLog);
    zv::Ref<TestCharacter> horse = target(1.0f);
    horse->description.horseFeet = true;
    zv::DamageInfo blow = countedShot();
    blow.type = zv::damageMelee;
    zv::DamageResult r;
    horse->applyDamage(blow, &r);
    EXPECT_TRUE(horse->isDead());
    EXPECT_EQ(debug.text(), "");
}

// The timer reads exactly 0.4 because no update runs between the hit and the check.
TEST_F(CharacterDamage, SpecialCharacterWoundedByThePlayerTurnsInvincibleBriefly) {
    zv::Ref<TestCharacter> special = target(5.0f);
    special->setAura(true);
    zv::DamageInfo wound;
    wound.amount = 10;
    wound.zone = 3;
    wound.fromPlayer = 1;
    zv::DamageResult r;
    special->applyDamage(wound, &r);
    EXPECT_TRUE(special->isInvincible());
    EXPECT_FLOAT_EQ(special->invincibleTimer, 0.4f);
}

} // namespace
} // namespace chartest
