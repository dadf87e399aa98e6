/*
 * Checks the three forms in which a player is written and read back: the record in a level, the
 * saved game, and the state carried from one level to the next. They differ in what they keep,
 * most visibly in health, which a save refills and a carry preserves. The tests write one player
 * to bytes and read these into another whose values differ, so a field that was not read shows up.
 * Streams for level records and saves must be told the format version before use, as the readers
 * depend on it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Stream.h"
#include "gui/MomMenu.h"
#include "tests/character/PlayerFixture.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

using playertest::key;
using zv::Player;

class PlayerRecordTest : public playertest::PlayerFixture {
protected:
    // The record a level holds for its player, which can be handed to createLevelObject(). It is
    // not interchangeable with the saved state below.
    zv::ByteArray levelRecord(Player& p) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(static_cast<int>(zv::levelFileVersion));
        EXPECT_TRUE(p.writeLevel(out));
        return bytes;
    }
    // The saved game's form, read back with readState() into a player that already exists.
    zv::ByteArray saved(Player& p) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(static_cast<int>(zv::levelFileVersion));
        EXPECT_TRUE(p.writeState(out));
        return bytes;
    }
};

TEST_F(PlayerRecordTest, LevelRecordRaisesADuckingPlayerAndDropsThePitch) {
    zv::Ref<Player> p = makePlayer(2.0f, 3.0f, 30.0f);
    settle(*p);
    p->setViewAngles(20.0f, 30.0f);
    const zv::Vector4 at = p->getPosition();

    input.set({{key("lctrl"), 1.0f}});
    p->processInput(1.0f / 60.0f);
    const zv::Vector4 ducked = p->getPosition();
    zv::ByteArray bytes = levelRecord(*p);
    // The record ends with the position and the two angles.
    ASSERT_GE(bytes.size(), 20u);
    // Five floats of 4 bytes each: x, y, z, pitch and yaw.
    const zv::ByteArray tail(bytes.end() - 20, bytes.end());
    zv::MemReadStream in(&tail);
    float values[5];
    for (float& v : values)
        ASSERT_TRUE(zv::readValue(in, v));
    // A ducking player is written 3 units higher than it is, so that the one made from the record
    // starts at standing height.
    EXPECT_FLOAT_EQ(values[1], ducked.y + 3.0f);
    // The pitch is still in the bytes; it is dropped when the record is read, as the copy below
    // shows.
    EXPECT_FLOAT_EQ(values[3], 20.0f);
    EXPECT_FLOAT_EQ(values[4], 30.0f);

    input.set({{key("lctrl"), 0.0f}});
    p->processInput(1.0f / 60.0f);
    // Lets the player stand up and come to rest, so the next record holds its true height without
    // the ducking offset.
    settle(*p);
    bytes = levelRecord(*p);
    zv::MemReadStream again(&bytes);
    again.setVersion(static_cast<int>(zv::levelFileVersion));
    zv::Ref<zv::Object> read = zv::createLevelObject(zv::playerKind, again);
    ASSERT_TRUE(read.isValid());
    // Hands the object to the fixture's list, like the players made by the helpers.
    worldtest::madeObjects().push_back(read);
    auto* copy = dynamic_cast<Player*>(read.get());
    ASSERT_NE(copy, nullptr);
    // Starts at 1, so the zero expected below must have been written by the call.
    float pitch = 1.0f, yaw = 0.0f;
    copy->getViewAngles(pitch, yaw);
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_FLOAT_EQ(yaw, 30.0f);
    EXPECT_NEAR(copy->getPosition().x, at.x, 0.01f);
    EXPECT_NEAR(copy->getPosition().z, at.z, 0.01f);
}

TEST_F(PlayerRecordTest, AMissingBodyFileGivesNoPlayerAndTheLoadStops) {
    zv::ByteArray bytes;
    {
        zv::Ref<Player> p = makePlayer();
        bytes = levelRecord(*p);
    }
    std::filesystem::remove(folder.path("base/character/player.guy"));
    // Removing the file is not enough: a body already read would be served from the cache and the
    // player would be made after all.
    zv::clearGuyCache();
    worldtest::ErrorListener errors;
    zv::MemReadStream in(&bytes);
    in.setVersion(static_cast<int>(zv::levelFileVersion));
    zv::Ref<zv::Object> read = zv::createLevelObject(zv::playerKind, in);
    EXPECT_TRUE(read.isNull());
    EXPECT_TRUE(errors.contains("Player::init failed to load player.guy file\n"));
}

TEST_F(PlayerRecordTest, ALevelWhosePlayerCannotBeMadeFailsToLoad) {
    zv::Ref<Player> p = makePlayer(3.0f, 4.0f, 45.0f);
    zv::ByteArray bytes;
    {
        zv::MemWriteStream out(&bytes);
        ASSERT_TRUE(level->write(out, false));
    }
    // Loads the bytes into a new level, which is made current for the time of the load, and then
    // puts the fixture's level back. The new level is handed out even when loading fails, so the
    // test can look at what it contains.
    const auto loadInto = [&](zv::Ref<zv::Level>& other) {
        other = zv::createLevel();
        zv::setCurrentLevel(other);
        zv::MemReadStream in(&bytes);
        const bool loaded = other->load(in, false, nullptr);
        zv::setCurrentLevel(level);
        return loaded;
    };
    // With its body file the level loads with its player, where it stood.
    zv::Ref<zv::Level> whole;
    ASSERT_TRUE(loadInto(whole));
    Player* copy = nullptr;
    for (const zv::Ref<zv::Object>& o : whole->allObjects)
        if (auto* found = dynamic_cast<Player*>(o.get()))
            copy = found;
    ASSERT_NE(copy, nullptr);
    EXPECT_NEAR(copy->viewAngles[1], 45.0f, 1e-4f);
    // The loaded level is let go before the body file disappears, so the second load starts
    // without it.
    whole = zv::Ref<zv::Level>();

    std::filesystem::remove(folder.path("base/character/player.guy"));
    zv::clearGuyCache();
    worldtest::ErrorListener errors;
    zv::Ref<zv::Level> broken;
    EXPECT_FALSE(loadInto(broken));
    EXPECT_TRUE(errors.contains("Player::init failed to load player.guy file\n"));
    EXPECT_TRUE(errors.contains("Failed to create object of type 6!!!!\n"));
    // The failed load must not leave a half made player among the objects.
    for (const zv::Ref<zv::Object>& o : broken->allObjects)
        EXPECT_EQ(dynamic_cast<Player*>(o.get()), nullptr);
}

TEST_F(PlayerRecordTest, ASaveRestoresFullHealthAndTheCooldownAndItsOwnValues) {
    zv::Ref<Player> p = makePlayer();
    settle(*p);
    p->setHealth(40.0f);
    // Chosen to differ from the 10 expected after the load: the cooldown is set afresh by reading
    // a save and the written value does not survive.
    p->nearDeathCooldown = 2.5f;
    p->healDelay = 3.0f;
    p->mistakes = 4;
    p->noSprint = true;
    p->yawLocked = true;
    p->peakFallSpeed = -7.0f;
    p->killCounters[0] = 9;
    p->killCounters[4] = 2;
    p->pickupPending = false;
    p->pickupTypes[0] = 3;
    p->pickupTypes[1] = -2;
    p->pickupShare = 0.5f;
    p->mainWeapons.addWeapon(zv::weaponSpringfield, 0, 0);
    p->mainWeapons.upgradeTable.points = 6;
    p->mainWeapons.addHealthKits(2);
    zv::aiVisionDistanceMultiplier = 0.5f;
    p->startEarthquake(2.0f, 5.0f);
    // Moves the quake on to 1.5 of its 5 seconds, so the load has to restore its progress and not
    // just start it again.
    p->earthquake->update(1.5f, nullptr);
    // The hub's progress travels in the player's record, after the HUD's.
    zv::momMenu.mCompletedLevels = {2, 99};
    zv::momMenu.mPreviousLevel = "base/level/demo/depot/depot.hab";
    const zv::ByteArray bytes = saved(*p);
    // The globals are changed after saving, so the values found later can only have come from the
    // record.
    zv::aiVisionDistanceMultiplier = 1.0f;
    zv::momMenu.mCompletedLevels = {1};
    zv::momMenu.mPreviousLevel.clear();

    zv::Ref<Player> q = makePlayer(10.0f, 10.0f);
    q->setHealth(10.0f);
    zv::MemReadStream in(&bytes);
    in.setVersion(static_cast<int>(zv::levelFileVersion));
    ASSERT_TRUE(q->readState(in));
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    // Neither the 40 that was saved nor the 10 the player had: loading a save gives full health.
    EXPECT_EQ(q->getHealth(), 100.0f);
    EXPECT_EQ(q->nearDeathCooldown, 10.0f);
    EXPECT_EQ(q->healDelay, 3.0f);
    EXPECT_EQ(q->mistakes, 4);
    EXPECT_TRUE(q->noSprint);
    EXPECT_TRUE(q->yawLocked);
    EXPECT_EQ(q->peakFallSpeed, -7.0f);
    EXPECT_EQ(q->killCounters[0], 9);
    EXPECT_EQ(q->killCounters[4], 2);
    EXPECT_FALSE(q->pickupPending);
    EXPECT_EQ(q->pickupTypes[0], 3);
    EXPECT_EQ(q->pickupTypes[1], -2);
    EXPECT_EQ(q->pickupShare, 0.5f);
    ASSERT_NE(q->mainWeapons.activeWeapon(), nullptr);
    EXPECT_EQ(q->mainWeapons.activeWeapon()->getType(), zv::weaponSpringfield);
    EXPECT_EQ(q->mainWeapons.upgradeTable.points, 6);
    EXPECT_EQ(q->mainWeapons.healthKits, 2);
    EXPECT_EQ(zv::aiVisionDistanceMultiplier, 0.5f) << "the AI's eyes keep the level's reach";
    // Global again, so it is put back for the tests that follow; the hub's values are cleared at
    // the end for the same reason.
    zv::aiVisionDistanceMultiplier = 1.0f;
    ASSERT_NE(q->earthquake, nullptr);
    EXPECT_TRUE(q->isQuaking()) << "the quake goes on after the load";
    EXPECT_EQ(q->earthquake->magnitude, 2.0f);
    EXPECT_EQ(q->earthquake->time, 1.5f);
    EXPECT_EQ(q->earthquake->duration, 5.0f);
    EXPECT_EQ(zv::momMenu.mCompletedLevels, (std::vector<std::int32_t>{2, 99}));
    EXPECT_EQ(zv::momMenu.mPreviousLevel, "base/level/demo/depot/depot.hab");
    zv::momMenu.mCompletedLevels.clear();
    zv::momMenu.mPreviousLevel.clear();
}

TEST_F(PlayerRecordTest, ThePlayersFramesRunItsEarthquake) {
    zv::Ref<Player> p = makePlayer();
    EXPECT_FALSE(p->isQuaking());
    p->startEarthquake(1.0f, 0.5f);
    EXPECT_TRUE(p->isQuaking());
    // At 60 frames a second 10 frames take about 0.17 seconds, inside the half second. The 30
    // after them bring it to about 0.67, past the end.
    settle(*p, 10);
    EXPECT_GT(p->earthquake->time, 0.1f);
    EXPECT_TRUE(p->isQuaking());
    settle(*p, 30);
    EXPECT_FALSE(p->isQuaking()) << "half a second of quake is over";
}

TEST_F(PlayerRecordTest, AnOldSaveEndsAfterTheKillCounters) {
    zv::Ref<Player> p = makePlayer();
    p->pickupTypes[0] = 5;
    zv::ByteArray bytes = saved(*p);
    // Version 104 had no first-pick-up record: 1 + 2 + 2 + 4 bytes fewer.
    bytes.resize(bytes.size() - 9);
    zv::Ref<Player> q = makePlayer(5.0f, 5.0f);
    // Values unlike those written. The 5 from the first player sits in the bytes cut off, and the
    // reader must leave these fields as they are.
    q->pickupTypes[0] = 7;
    q->pickupShare = 0.25f;
    zv::MemReadStream in(&bytes);
    // The version tells the reader to stop before the pick-up fields. With the current one the
    // same bytes would be too short.
    in.setVersion(104);
    ASSERT_TRUE(q->readState(in));
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    EXPECT_EQ(q->pickupTypes[0], 7);
    EXPECT_EQ(q->pickupShare, 0.25f);
}

TEST_F(PlayerRecordTest, ACutSaveIsRefusedWithALogLine) {
    zv::Ref<Player> p = makePlayer();
    zv::ByteArray bytes = saved(*p);
    zv::Ref<Player> q = makePlayer(5.0f, 5.0f);
    // One byte short, half, and barely begun: the cuts fall in different parts of the record, and
    // each must be refused.
    for (std::size_t cut : {bytes.size() - 1, bytes.size() / 2, std::size_t(3)}) {
        zv::ByteArray part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        worldtest::ErrorListener errors;
        zv::MemReadStream in(&part);
        in.setVersion(static_cast<int>(zv::levelFileVersion));
        EXPECT_FALSE(q->readState(in)) << cut;
        EXPECT_FALSE(errors.text().empty()) << cut;
    }
}

TEST_F(PlayerRecordTest, CarryingKeepsTotalsZeroesLevelCountsAndRestoresHealthExactly) {
    zv::Ref<Player> p = makePlayer();
    p->setHealth(37.5f);
    p->mistakes = 2;
    p->nearDeathCooldown = -1.5f;
    p->healDelay = 4.0f;
    p->secondWeapons.upgradeTable.points = 3;
    for (int i = 0; i < 6; ++i)
        p->killCounters[i] = static_cast<std::uint16_t>(10 + i);

    zv::ByteArray first;
    {
        zv::MemWriteStream out(&first);
        EXPECT_TRUE(p->writeCarryState(out));
    }
    // The carried state has a fixed size, here 372 + 16 + 12 = 400 bytes. The last 12 match the
    // six 16-bit kill counters.
    EXPECT_EQ(first.size(), 3u * 124u + 16u + 12u);
    zv::Ref<Player> q = makePlayer(5.0f, 5.0f);
    {
        zv::MemReadStream in(&first);
        EXPECT_TRUE(q->readCarryState(in));
    }
    EXPECT_EQ(q->getHealth(), 37.5f);
    EXPECT_EQ(q->mistakes, 2);
    // Carried as it is, negative value included, where loading a save would set it to 10.
    EXPECT_EQ(q->nearDeathCooldown, -1.5f);
    EXPECT_EQ(q->healDelay, 4.0f);
    EXPECT_EQ(q->secondWeapons.upgradeTable.points, 3);
    // The first three counters are totals and go on; the last three count for one level and start
    // again at zero.
    const std::uint16_t afterFirst[6] = {10, 11, 12, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(q->killCounters[i], afterFirst[i]) << i;

    // The next level counts again; carrying once more keeps the totals.
    q->killCounters[0] = 14;
    q->killCounters[3] = 4;
    zv::ByteArray second;
    {
        zv::MemWriteStream out(&second);
        EXPECT_TRUE(q->writeCarryState(out));
    }
    zv::Ref<Player> r = makePlayer(8.0f, 8.0f);
    zv::MemReadStream in(&second);
    EXPECT_TRUE(r->readCarryState(in));
    const std::uint16_t afterSecond[6] = {14, 11, 12, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r->killCounters[i], afterSecond[i]) << i;
}

TEST_F(PlayerRecordTest, YawLockKeepsTheYawWhenTheTransformIsSet) {
    zv::Ref<Player> p = makePlayer();
    zv::Matrix4 m;
    // A quarter turn about the y axis. While the yaw is free, the player takes it over from the
    // matrix.
    m.setRotation3x3(90.0f, 0.0f, 1.0f, 0.0f);
    m.M[12] = 1.0f;
    m.M[13] = 1.5f;
    p->setTransform(m);
    float pitch = 0.0f, yaw = 0.0f;
    p->getViewAngles(pitch, yaw);
    EXPECT_NEAR(yaw, 90.0f, 1e-3f);
    // Riding a platform locks the yaw. The matrix then turned to -45 degrees must leave the view
    // at the 90 set before.
    p->setRidingPlatform(true);
    m.setRotation3x3(-45.0f, 0.0f, 1.0f, 0.0f);
    p->setTransform(m);
    p->getViewAngles(pitch, yaw);
    EXPECT_NEAR(yaw, 90.0f, 1e-3f);
}

} // namespace
