/*
 * Checks what applying an upgrade table does to the player. The sixth value of the first row
 * selects a .guy file whose keys override the player's description, both main and second weapon
 * inventories receive the table, and rows at the top level log an achievement. File texts are kept
 * in a cache shared between players, so the fixture empties it around each test. Most tests apply
 * the same table twice, to tell effects that repeat, such as log lines, from values that must not
 * build up.
 */
#include <gtest/gtest.h>

#include <string>

#include "character/PlayerUpgrades.h"
#include "tests/character/PlayerFixture.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::Player;

class PlayerUpgradesTest : public playertest::PlayerFixture {
protected:
    // Texts cached by an earlier test would hide the files this one writes, so the cache is
    // cleared on the way in as well as on the way out.
    void SetUp() override {
        PlayerFixture::SetUp();
        zv::clearPlayerUpgradeTexts();
    }
    void TearDown() override {
        zv::clearPlayerUpgradeTexts();
        PlayerFixture::TearDown();
    }

    // Row 0 is the sidearm and row 1 the rifle; the column is the position in the array. The last
    // sidearm value is the one that picks the player's upgrade file.
    static zv::UpgradeTable table(std::array<int, 6> sidearm, std::array<int, 6> rifle) {
        zv::UpgradeTable t;
        for (int c = 0; c < 6; ++c) {
            t.set(0, c, sidearm[static_cast<std::size_t>(c)]);
            t.set(1, c, rifle[static_cast<std::size_t>(c)]);
        }
        return t;
    }

    // Counts occurrences, not mere presence, because the tests must tell one report from two. The
    // search resumes one character further on, so it always advances.
    static int count(const std::string& text, const std::string& piece) {
        int n = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    }
};

TEST_F(PlayerUpgradesTest, FileNamesFollowTheCharacterUpgradeNumber) {
    const struct {
        int n;
        const char* name;
    } cases[] = {
        {0, "base/character/player.guy"},
        {1, "base/character/player1.guy"},
        {12, "base/character/player12.guy"},
    };
    // Number 0 is the plain player file and adds no digit to the name.
    for (const auto& c : cases)
        EXPECT_EQ(zv::playerUpgradeFileName(c.n), c.name) << c.n;
}

// The first four values of a row must all be at the top level; the sixth
// (the character upgrade) counts for nothing. Nothing is remembered, so each
// application reports again.
TEST_F(PlayerUpgradesTest, FullyUpgradedRowsReportTheirAchievementAtEveryApplication) {
    // A single 2 in the fourth place of the third case is enough to withhold id 6, while the rifle
    // row still earns id 7 by itself. In the last case, 3s in the fifth and sixth places do not
    // make up for missing ones among the first four.
    const struct {
        std::array<int, 6> sidearm;
        std::array<int, 6> rifle;
        bool six;
        bool seven;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, false, false},
        {{3, 3, 3, 3, 0, 0}, {0, 0, 0, 0, 0, 0}, true, false},
        {{3, 3, 3, 2, 0, 0}, {3, 3, 3, 3, 0, 0}, false, true},
        {{3, 3, 3, 3, 0, 0}, {3, 3, 3, 3, 0, 0}, true, true},
        {{0, 0, 0, 0, 3, 3}, {3, 3, 3, 0, 3, 0}, false, false},
    };
    zv::Ref<Player> p = makePlayer();
    for (const auto& c : cases) {
        // A fresh capture for each case makes the counts start from zero.
        zv::test::LogCapture debug(zv::debugLog);
        p->applyUpgrades(table(c.sidearm, c.rifle));
        p->applyUpgrades(table(c.sidearm, c.rifle));
        EXPECT_EQ(count(debug.text(), "\tid: 6\n"), c.six ? 2 : 0) << c.sidearm[3];
        EXPECT_EQ(count(debug.text(), "\tid: 7\n"), c.seven ? 2 : 0) << c.rifle[3];
    }
}

TEST_F(PlayerUpgradesTest, MissingFileIsReportedAtEachApplicationAndTheWeaponsStillUpgrade) {
    zv::Ref<Player> p = makePlayer();
    const float maxHealth = p->description.maxHealth;
    // The 7 at the end of the sidearm row asks for player7.guy, which this test never writes. The
    // four leading 3s still earn the achievement.
    const zv::UpgradeTable t = table({3, 3, 3, 3, 0, 7}, {1, 0, 0, 0, 0, 0});
    const std::string line = "Failed to open player upgrade guy file \"base/character/player7.guy\"\n";
    zv::test::LogCapture errors(zv::errorLog);
    zv::test::LogCapture loads(zv::loadLog);
    zv::test::LogCapture debug(zv::debugLog);
    p->applyUpgrades(t);
    p->applyUpgrades(t);
    // Each failed attempt goes to both the error log and the load log, so two applications give
    // two lines in each.
    EXPECT_EQ(count(errors.text(), line), 2);
    EXPECT_EQ(count(loads.text(), line), 2);
    // With no file to read, the description must keep the value it had before.
    EXPECT_EQ(p->description.maxHealth, maxHealth);
    EXPECT_EQ(count(debug.text(), "\tid: 6\n"), 2);
    for (zv::WeaponInventory* inventory : {&p->mainWeapons, &p->secondWeapons}) {
        EXPECT_EQ(inventory->upgradeTable.get(0, 0), 3);
        EXPECT_EQ(inventory->upgradeTable.get(1, 0), 1);
        EXPECT_EQ(inventory->upgradeTable.get(0, 5), 7);
    }
    // The third inventory is never upgraded.
    EXPECT_EQ(p->thirdWeapons.upgradeTable.get(0, 0), 0);
}

// Named keys override the player's values, others keep theirs; comments may
// stand between keys, and applying twice gives what applying once gave.
TEST_F(PlayerUpgradesTest, UpgradeFileOverridesOnlyTheKeysItNames) {
    // Without an override the values are 100 and 30. A bad or absent value is reported and leaves
    // its key alone, but reading goes on: after "MaxHealth lots" the sprint speed of 40 still
    // takes effect.
    const struct {
        const char* text;
        float maxHealth;
        float sprintSpeed;
        const char* error;
    } cases[] = {
        {"MaxHealth 150\n", 150.0f, 30.0f, nullptr},
        {"// tougher\nMaxHealth 150 /* and faster */ SprintSpeed 40", 150.0f, 40.0f, nullptr},
        {"// only a comment\n/* and another */\n", 100.0f, 30.0f, nullptr},
        {"", 100.0f, 30.0f, nullptr},
        {"MaxHealth lots SprintSpeed 40", 100.0f, 40.0f, "Player upgrade file base/character/player4.guy: bad value for MaxHealth\n"},
        {"SprintSpeed 40 MaxHealth", 100.0f, 40.0f, "Player upgrade file base/character/player4.guy: bad value for MaxHealth\n"},
        {"Mesh body.mesh SprintSpeed 40", 100.0f, 40.0f, nullptr},
    };
    for (const auto& c : cases) {
        // All cases reuse one file name, so without this the cache would return the first case's
        // text for every later one.
        zv::clearPlayerUpgradeTexts();
        folder.write("base/character/player4.guy", c.text);
        zv::Ref<Player> p = makePlayer();
        zv::test::LogCapture errors(zv::errorLog);
        const zv::UpgradeTable t = table({0, 0, 0, 0, 0, 4}, {0, 0, 0, 0, 0, 0});
        p->applyUpgrades(t);
        // The second application must change nothing: a key sets its value and does not add to it,
        // so 150 stays 150.
        p->applyUpgrades(t);
        EXPECT_FLOAT_EQ(p->description.maxHealth, c.maxHealth) << c.text;
        EXPECT_FLOAT_EQ(p->description.sprintSpeed, c.sprintSpeed) << c.text;
        if (c.error)
            EXPECT_TRUE(errors.contains(c.error)) << errors.text();
        else
            EXPECT_EQ(errors.text(), "") << c.text;
        // The player leaves the level before the next case makes its own.
        p->removeFromLevel();
    }
}

TEST_F(PlayerUpgradesTest, TextsAreReadOncePerLevelAndAgainAfterAnUnload) {
    folder.write("base/character/player2.guy", "MaxHealth 150");
    EXPECT_EQ(zv::getPlayerUpgradeText("base/character/player2.guy"), "MaxHealth 150");
    folder.write("base/character/player2.guy", "MaxHealth 175");
    // The file now says 175, but the first text read is still served from the cache.
    EXPECT_EQ(zv::getPlayerUpgradeText("base/character/player2.guy"), "MaxHealth 150");
    zv::Ref<Player> p = makePlayer();
    // Unloading the level empties the cache, so the next request reads the file again and finds
    // 175.
    zv::unloadLevel(false);
    EXPECT_EQ(zv::getPlayerUpgradeText("base/character/player2.guy"), "MaxHealth 175");
    // A file that does not open is not remembered: once there, it is read.
    EXPECT_EQ(zv::getPlayerUpgradeText("base/character/player9.guy"), "");
    // Had the empty result above been cached, this new file would go unnoticed until the next
    // unload.
    folder.write("base/character/player9.guy", "Health 5");
    EXPECT_EQ(zv::getPlayerUpgradeText("base/character/player9.guy"), "Health 5");
}

} // namespace
