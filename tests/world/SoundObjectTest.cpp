// Sound objects over a fake audio driver: their level record by stream
// version, the record a sound object without a sound leaves out, and the
// per-frame rules (deleting when finished, following the wind, listener-
// relative sounds).
#include <gtest/gtest.h>

#include "nature/TreeWind.h"

#include "../sound/FakeAudioDriver.h"
#include "../sound/SoundTestFiles.h"
#include "world/Level.h"
#include "world/World.h"
#include "core/Stream.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"
#include "world/Event.h"
#include "world/LevelFile.h"
#include "world/SoundObject.h"

namespace {

using zv::ByteArray;
using zv::Ref;

class SoundObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        fake.sourceLimit = 8;
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        folder.write("hum.wav", zv::test::makeWav16(zv::test::tone(2205, 1000)));
        path = folder.path("hum.wav");
    }
    void TearDown() override {
        zv::unloadLevel(false);
        zv::clearSoundBufferCache();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
    }
    // Writes the object's record at the version and reads it back into a
    // new object.
    Ref<zv::SoundObject> roundTrip(zv::SoundObject& sound, int version, ByteArray& bytes) {
        bytes.clear();
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        EXPECT_TRUE(sound.writeLevel(out));
        zv::MemReadStream in(&bytes);
        in.setVersion(version);
        Ref<zv::SoundObject> read = zv::SoundObject::createFromLevel(in);
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        return read;
    }

    zv::test::FakeAudioDriver fake;
    zv::test::ScratchFolder folder;
    std::string path;
    Ref<zv::Level> level;
};

TEST_F(SoundObjectTest, RecordFieldsByVersion) {
    Ref<zv::SoundObject> sound = zv::SoundObject::createFromFile(path);
    ASSERT_TRUE(sound.isValid());
    EXPECT_EQ(sound->getSound()->getPriority(), 100);
    sound->getSound()->setLoop(true);
    sound->getSound()->setRelative(true);
    sound->getSound()->setPitch(1.5f);
    sound->getSound()->setVolume(0.25f);
    sound->getSound()->setRadius(40.0f);
    sound->getSound()->setLoudness(250.0f);
    sound->getSound()->music = true;
    sound->setFollowWind(true);
    sound->setPlayOnAdd(true);
    sound->setPosition(zv::Vector4(1, 2, 3, 1));

    const int nameBytes = static_cast<int>(sound->getName().size() + 1);
    // The head: name and id; an empty string from 48, one byte from 74.
    const int head = nameBytes + 8;
    const int file = static_cast<int>(path.size() + 1);
    const struct {
        int version;
        int size;
        bool relative, music, followWind, volumeKept;
    } cases[] = {
        // below 35: no relative flag; below 46: volume, pitch, radius
        {34, head + file + 12 + 2 + 12, false, false, false, true},
        {45, head + file + 12 + 3 + 12, true, false, false, true},
        // 46 on: pitch and loudness; the volume stays the effect's default
        {46, head + file + 12 + 3 + 8, true, false, false, false},
        {71, head + 1 + file + 12 + 3 + 8 + 2, true, true, true, false},
        {static_cast<int>(zv::levelFileVersion), head + 2 + file + 12 + 3 + 8 + 2, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ByteArray bytes;
        Ref<zv::SoundObject> read = roundTrip(*sound, c.version, bytes);
        EXPECT_EQ(static_cast<int>(bytes.size()), c.size);
        ASSERT_TRUE(read.isValid());
        const zv::SoundEffect& effect = *read->getSound();
        EXPECT_TRUE(effect.isLooping());
        EXPECT_EQ(effect.isRelative(), c.relative);
        EXPECT_EQ(effect.music, c.music);
        EXPECT_EQ(read->isFollowWind(), c.followWind);
        EXPECT_TRUE(read->isPlayOnAdd());
        EXPECT_FLOAT_EQ(effect.getPitch(), 1.5f);
        if (c.volumeKept) {
            EXPECT_FLOAT_EQ(effect.getVolume(), 0.25f);
            EXPECT_FLOAT_EQ(effect.getRadius(), sound->getSound()->getRadius());
        } else {
            EXPECT_FLOAT_EQ(effect.getVolume(), 1.0f);
            EXPECT_FLOAT_EQ(effect.getLoudness(), 250.0f);
        }
        EXPECT_EQ(read->getPosition().x, 1.0f);
        EXPECT_EQ(read->getPosition().z, 3.0f);
        EXPECT_EQ(read->getPosition().w, 0.0f);
        read.deleteObject();
    }
    sound.deleteObject();
}

TEST_F(SoundObjectTest, WithoutASoundNoRecordIsWrittenAndTheLevelLeavesItOut) {
    Ref<zv::SoundObject> empty(new zv::SoundObject);
    empty->setHandle(empty);
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    EXPECT_FALSE(empty->writeLevel(out));
    EXPECT_TRUE(bytes.empty());

    // The level writer reports the failure and the body stays readable.
    empty->addToLevel();
    ByteArray body;
    zv::MemWriteStream bodyOut(&body);
    EXPECT_FALSE(level->write(bodyOut, false));
    Ref<zv::Level> other = zv::createLevel();
    zv::setCurrentLevel(other);
    zv::MemReadStream in(&body);
    EXPECT_TRUE(other->load(in, false, nullptr));
    EXPECT_EQ(other->allObjects.size(), 0u);
    zv::setCurrentLevel(level);

    // A record whose file cannot be loaded makes no object.
    ByteArray missing;
    zv::MemWriteStream missingOut(&missing);
    missingOut.setVersion(static_cast<int>(zv::levelFileVersion));
    Ref<zv::SoundObject> sound = zv::SoundObject::createFromFile(path);
    ASSERT_TRUE(sound->writeLevel(missingOut));
    std::filesystem::remove(path);
    zv::clearSoundBufferCache();
    zv::MemReadStream missingIn(&missing);
    missingIn.setVersion(static_cast<int>(zv::levelFileVersion));
    EXPECT_TRUE(zv::SoundObject::createFromLevel(missingIn).isNull());
    sound.deleteObject();
}

TEST_F(SoundObjectTest, UpdateRules) {
    // A looping sound with delete-when-finished is never deleted.
    Ref<zv::SoundObject> loop = zv::SoundObject::createFromFile(path);
    loop->getSound()->setLoop(true);
    loop->setDeleteWhenFinished(true);
    loop->handleEvent(Ref<zv::Event>(new zv::Event), zv::eventActivate);
    EXPECT_TRUE(loop->isPlaying());
    loop->getSound()->cancel();
    loop->update(0.1f);
    EXPECT_FALSE(loop->isDeleteFlagged());

    // A stopped one-shot is; a deactivated one is not, and no longer follows
    // the wind.
    Ref<zv::SoundObject> shot = zv::SoundObject::createFromFile(path);
    shot->setDeleteWhenFinished(true);
    shot->setFollowWind(true);
    shot->handleEvent(Ref<zv::Event>(new zv::Event), zv::eventActivate);
    shot->handleEvent(Ref<zv::Event>(new zv::DeactivateEvent), zv::eventDeactivate);
    EXPECT_FALSE(shot->isPlaying());
    shot->update(0.1f);
    EXPECT_FALSE(shot->isDeleteFlagged());
    EXPECT_FLOAT_EQ(shot->getSound()->getVolume(), 1.0f);
    shot->handleEvent(Ref<zv::Event>(new zv::Event), zv::eventActivate);
    shot->getSound()->cancel();
    shot->update(0.1f);
    EXPECT_TRUE(shot->isDeleteFlagged());
    // The volume follows the tree wind's strength (0 while no wind blows).
    EXPECT_FLOAT_EQ(shot->getSound()->getVolume(), zv::getTreeWindStrength());

    // A listener-relative sound keeps the effect where it is but moves the
    // object's sphere.
    Ref<zv::SoundObject> relative = zv::SoundObject::createFromFile(path);
    relative->getSound()->setRelative(true);
    relative->getSound()->setPosition(zv::Vector4(0, 1, 0, 0));
    relative->setPosition(zv::Vector4(50, 0, 50, 1));
    EXPECT_EQ(relative->getSound()->getPosition().x, 0.0f);
    EXPECT_EQ(relative->getSound()->getPosition().y, 1.0f);
    EXPECT_EQ(relative->centre.x, 50.0f);
    EXPECT_EQ(relative->radius, 0.5f);
    for (Ref<zv::SoundObject>* made : {&loop, &shot, &relative})
        made->deleteObject();
}

} // namespace

namespace {

// A level holding a sound object writes back byte for byte (the other kinds
// of this change are in LevelObjectsTest, over a physics world).
TEST_F(SoundObjectTest, ALevelWithASoundObjectWritesBackIdentical) {
    Ref<zv::SoundObject> sound = zv::SoundObject::createFromFile(path);
    sound->getSound()->setLoop(true);
    sound->setPosition(zv::Vector4(-3, 1, 2, 1));
    sound->addToLevel();
    ByteArray first;
    zv::MemWriteStream out(&first);
    ASSERT_TRUE(level->write(out, false));

    Ref<zv::Level> other = zv::createLevel();
    zv::setCurrentLevel(other);
    zv::MemReadStream in(&first);
    ASSERT_TRUE(other->load(in, false, nullptr));
    ASSERT_EQ(other->allObjects.size(), 1u);
    EXPECT_EQ(other->allObjects[0]->getKind(), zv::SoundObject::kind);
    ByteArray second;
    zv::MemWriteStream again(&second);
    ASSERT_TRUE(other->write(again, false));
    EXPECT_EQ(second, first);
    zv::unloadLevel(false);
    zv::setCurrentLevel(level);
}

} // namespace
