// Spawn points: characters made on events with the point's settings, the
// point as an event target for what it made, the watching logic triggers,
// the level record across versions with its refused names, and the saved
// list of spawned names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AnimatedFixture.h"
#include "ai/AiBrain.h"
#include "character/GuyDesc.h"
#include "character/NPC.h"
#include "core/Stream.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/LevelFile.h"
#include "world/LogicTrigger.h"
#include "world/ObjectFactory.h"
#include "world/SpawnObject.h"

namespace chartest {
namespace {

using zv::Ref;
using zv::SpawnObject;
using zv::Vector4;

// Gives the tests one character file, a ready spawn point and helpers for events, level records
// and clean-up. Characters made by a spawn point are not adopted on creation, so a test that sends
// spawning events hands them over with keepSpawned.
class SpawnObjectTest : public AnimatedFixture {
protected:
    void SetUp() override {
        AnimatedFixture::SetUp();
        // The character file names this AI file, which gives the spawned characters a brain to
        // check. Both lie under base/ because level records refuse character files from elsewhere.
        folder->write("base/ai/soldier.aiconf", "AiTypeName Soldier\n");
        writeGuy("base/character/rifleman.guy", "AiConfig base/ai/soldier.aiconf\nMarkerBone Head\n");
    }
    Ref<SpawnObject> point(const std::string& name) {
        Ref<SpawnObject> spawn = worldtest::adopt(new SpawnObject);
        zv::Matrix4 at;
        // M[12] is the x translation. The value 3 is what the tests look for in spawned characters
        // and in points read back.
        at.M[12] = 3.0f;
        EXPECT_TRUE(spawn->initSpawn(zv::getGuyDesc("base/character/rifleman.guy"), at));
        spawn->setName(name);
        spawn->addToLevel();
        return spawn;
    }
    // Adds the character to the list of made objects and returns it unchanged. A null reference
    // passes through without being listed.
    static Ref<zv::Object> made(const Ref<zv::Object>& character) {
        if (character.isValid())
            worldtest::madeObjects().push_back(character);
        return character;
    }
    // A character gone from the level and destroyed, as at the end of a
    // frame.
    static void destroy(const Ref<zv::Object>& character) {
        // The character leaves the level first and is destroyed after that. deleteObject is called
        // on a copy of the reference, as the parameter is const.
        character->removeFromLevel();
        Ref<zv::Object>(character).deleteObject();
    }
    static void send(SpawnObject& spawn, std::uint32_t type) {
        EXPECT_TRUE(spawn.handleEvent(zv::EventFactory::create(type), type));
    }
    // Every character the spawn point made is kept for the fixture's end.
    void keepSpawned(const SpawnObject& spawn) {
        // The whole list is added on each call, so a second call after more spawning lists the
        // earlier characters again.
        for (const Ref<zv::Object>& character : spawn.getSpawned())
            made(character);
    }
    static zv::ByteArray levelBytes(zv::Object& object, int version) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        // The stream's version decides which fields writeLevel puts out, so readLevel must be
        // given the same one.
        out.setVersion(version);
        object.writeLevel(out);
        return bytes;
    }
    static Ref<SpawnObject> readLevel(const zv::ByteArray& bytes, int version) {
        zv::MemReadStream in(&bytes);
        in.setVersion(version);
        Ref<zv::Object> object = zv::createLevelObject(SpawnObject::kind, in);
        if (object.isValid())
            worldtest::madeObjects().push_back(object);
        // Turns the general reference into one to a SpawnObject. A refused record stays null on
        // the way, which the tests for bad records rely on.
        return zv::WeakRef<SpawnObject>(object.block()).lock();
    }
};

TEST_F(SpawnObjectTest, ActivatingSpawnsNamedCharactersWithThePointsSettingsInOrder) {
    Ref<SpawnObject> spawn = point("gate");
    spawn->invincible = true;
    spawn->mapMarked = true;
    spawn->grenadesAllowed = false;
    spawn->brainMode = 0x10004; // only the low 16 bits count: Warden
    spawn->spotTargetName = "spotted";
    spawn->alertTargetName = "alerted";
    for (int i = 0; i < 3; ++i)
        send(*spawn, zv::eventActivate);
    keepSpawned(*spawn);
    ASSERT_EQ(spawn->getSpawned().size(), 3u);
    for (const Ref<zv::Object>& each : spawn->getSpawned()) {
        ASSERT_TRUE(each.isValid());
        auto& npc = static_cast<zv::NPC&>(*each);
        EXPECT_EQ(npc.getKind(), zv::npcObjectKind);
        // rfind with position 0 matches at the start alone, so this asks whether the name begins
        // with the point's name and an exclamation mark. What follows has to differ between
        // characters, because saved lists find them by name.
        EXPECT_EQ(npc.getName().rfind("gate!", 0), 0u) << npc.getName();
        EXPECT_TRUE(npc.isInLevel());
        EXPECT_TRUE(npc.description.invincible);
        EXPECT_TRUE(npc.description.mapMarked);
        EXPECT_FALSE(npc.grenadesAllowed);
        ASSERT_TRUE(npc.getBrain().isValid());
        EXPECT_EQ(npc.getBrain()->getMode(), 4);
        EXPECT_EQ(npc.spotTargetName, "spotted");
        EXPECT_EQ(npc.alertTargetName, "alerted");
        EXPECT_FLOAT_EQ(npc.getPosition().x, 3.0f);
    }
    EXPECT_NE(spawn->getSpawned()[0]->getName(), spawn->getSpawned()[1]->getName());
    // As an event target the point stands for its characters: copyHandle gives the first living
    // one and getTargets gives them all.
    EXPECT_EQ(spawn->copyHandle().get(), spawn->getSpawned()[0].get());
    EXPECT_EQ(spawn->getTargets().size(), 3u);
}

TEST_F(SpawnObjectTest, EventsGoToTheLivingCharactersAndADestinyOnlyToTheNewest) {
    Ref<SpawnObject> spawn = point("gate");
    // With nothing spawned a destiny event is passed on to nobody.
    send(*spawn, zv::eventCharacterDestiny);
    for (int i = 0; i < 3; ++i)
        send(*spawn, zv::eventActivate);
    keepSpawned(*spawn);
    const std::vector<Ref<zv::Object>> characters = spawn->getSpawned();
    destroy(characters[0]);
    // Counts the events of one type still waiting in a character's queue. This works because the
    // test runs no frame that would handle them.
    const auto queued = [](const Ref<zv::Object>& character, std::uint32_t type) {
        int n = 0;
        for (const Ref<zv::Event>& event : character->eventQueue())
            n += event->getType() == type;
        return n;
    };
    send(*spawn, zv::eventCharacterDestiny);
    EXPECT_EQ(queued(characters[1], zv::eventCharacterDestiny), 0);
    EXPECT_EQ(queued(characters[2], zv::eventCharacterDestiny), 1);

    // Everyone still alive gets the event, here characters 1 and 2. The point passes it on without
    // queuing it for itself, or it would be deleted along with them.
    send(*spawn, zv::eventDelete);
    EXPECT_EQ(queued(characters[1], zv::eventDelete), 1);
    EXPECT_EQ(queued(characters[2], zv::eventDelete), 1);
    EXPECT_TRUE(spawn->eventQueue().empty());
    EXPECT_FALSE(spawn->isDeleteFlagged()) << "the spawn point stays";
    EXPECT_EQ(spawn->copyHandle().get(), characters[1].get()) << "the gone first entry is skipped";
    EXPECT_EQ(spawn->getTargets().size(), 2u);

    // A spawn-and-move event makes one more and hands it the event.
    send(*spawn, zv::eventCharacterSpawnAndMove);
    keepSpawned(*spawn);
    // The destroyed first character still has its place in the list, so the new one is the fourth
    // entry although three are alive.
    ASSERT_EQ(spawn->getSpawned().size(), 4u);
    EXPECT_EQ(queued(spawn->getSpawned().back(), zv::eventCharacterSpawnAndMove), 1);
}

TEST_F(SpawnObjectTest, ALogicTriggerWatchingLateGetsEveryCharacterMadeBeforeAndAfter) {
    Ref<SpawnObject> spawn = point("gate");
    send(*spawn, zv::eventActivate);
    send(*spawn, zv::eventActivate);
    Ref<zv::LogicTrigger> watch = worldtest::adopt(new zv::LogicTrigger);
    watch->setName("watch");
    watch->addToLevel();
    watch->registerWith(spawn);
    EXPECT_EQ(watch->entries.size(), 2u);
    // Registering twice must not list the watcher twice. If it did, the next character would be
    // reported twice and the entries would go from 2 to 4, not to 3.
    watch->registerWith(spawn);
    EXPECT_EQ(watch->entries.size(), 2u) << "a watcher is listed once";
    send(*spawn, zv::eventActivate);
    keepSpawned(*spawn);
    ASSERT_EQ(watch->entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(watch->entries[i].character.get(), spawn->getSpawned()[i].get());
}

// Each setting differs from its default, so a version that lacks the field shows up by the default
// coming back. Version 23 holds none of those compared, 24 has invincible, and the later rows add
// grenades, the orange aura, the map mark, the brain mode and the spot target in turn.
TEST_F(SpawnObjectTest, TheLevelRecordKeepsWhatEachVersionHolds) {
    Ref<SpawnObject> spawn = point("gate");
    // Switched off because a record with aura loads the future soldiers' files, which this test
    // does not write.
    spawn->aura = false;
    spawn->invincible = true;
    spawn->orangeAura = true;
    spawn->grenadesAllowed = false;
    spawn->mapMarked = true;
    spawn->brainMode = 6;
    spawn->spotTargetName = "spotted";
    spawn->alertTargetName = "alerted";
    const struct {
        int version;
        bool invincible, orange, grenades, marked;
        std::int32_t mode;
        const char* spot;
    } cases[] = {
        {23, false, false, true, false, 0, ""},      {24, true, false, true, false, 0, ""},
        {41, true, false, false, false, 0, ""},      {50, true, true, false, false, 0, ""},
        {66, true, true, false, true, 0, ""},        {69, true, true, false, true, 6, ""},
        {79, true, true, false, true, 6, "spotted"}, {int(zv::levelFileVersion), true, true, false, true, 6, "spotted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const zv::ByteArray bytes = levelBytes(*spawn, c.version);
        Ref<SpawnObject> back = readLevel(bytes, c.version);
        ASSERT_TRUE(back.isValid());
        EXPECT_EQ(back->getDescriptionName(), "base/character/rifleman.guy");
        EXPECT_EQ(back->invincible, c.invincible);
        EXPECT_EQ(back->orangeAura, c.orange);
        EXPECT_EQ(back->grenadesAllowed, c.grenades);
        EXPECT_EQ(back->mapMarked, c.marked);
        EXPECT_EQ(back->brainMode, c.mode);
        EXPECT_EQ(back->spotTargetName, c.spot);
        EXPECT_FLOAT_EQ(back->getPosition().x, 3.0f);
        // Writing the point again in the same version must give the same bytes. This also covers
        // fields not compared above, such as the alert target, in the versions that hold them.
        EXPECT_EQ(levelBytes(*back, c.version), bytes);
    }
}

TEST_F(SpawnObjectTest, NamesOutsideBaseACutRecordAndAMissingDescriptionMakeNothing) {
    Ref<SpawnObject> spawn = point("gate");
    const zv::ByteArray whole = levelBytes(*spawn, zv::levelFileVersion);
    worldtest::ErrorListener errors;
    // Tries every length from 0 to one byte less than the whole, so the record breaks off inside
    // each field once. Each cut has to give null and also log something.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        errors.clear();
        const zv::ByteArray cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_TRUE(readLevel(cut, zv::levelFileVersion).isNull()) << size;
        EXPECT_FALSE(errors.text().empty()) << size;
    }
    // This file exists, so a null result for the names that lead to it comes from the refusal and
    // not from a missing file. One of them starts with base/ and climbs out again, so checking the
    // start of the name is not enough.
    folder->write("outside.guy", "Health 1\n");
    for (const char* name : {"/etc/passwd", "base/../outside.guy", "../outside.guy", "base/character/none.guy"}) {
        SCOPED_TRACE(name);
        Ref<SpawnObject> other = worldtest::adopt(new SpawnObject);
        other->setDescription(Ref<zv::GuyDesc>());
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(zv::levelFileVersion);
        // Builds the record by hand, since a point made from a description could not carry these
        // names. After the base part come the name, five one-byte switches, the brain mode and the
        // two target names, so the record is complete and the name is its sole fault.
        other->MatrixObject::writeLevel(out);
        zv::writeString(out, name);
        for (int i = 0; i < 5; ++i)
            zv::writeValue(out, std::uint8_t(0));
        zv::writeValue(out, std::int32_t(0));
        zv::writeString(out, "");
        zv::writeString(out, "");
        errors.clear();
        EXPECT_TRUE(readLevel(bytes, zv::levelFileVersion).isNull());
        // none.guy has an allowed name but no file, so it makes nothing either, without the
        // refusal message.
        if (std::string(name) != "base/character/none.guy")
            EXPECT_TRUE(errors.contains("refused character file")) << errors.text();
    }
}

TEST_F(SpawnObjectTest, WithAuraLoadingTheRecordLoadsTheFutureSoldiers) {
    writeGuy("base/character/future_light.guy", "AiConfig base/ai/soldier.aiconf\n");
    writeGuy("base/character/future_medium.guy", "AiConfig base/ai/soldier.aiconf\n");
    Ref<SpawnObject> spawn = point("gate");
    spawn->aura = true;
    const zv::ByteArray bytes = levelBytes(*spawn, zv::levelFileVersion);
    // Empties the cache after the point was made, so the names listed below were loaded by reading
    // the record.
    zv::clearGuyCache();
    ASSERT_TRUE(readLevel(bytes, zv::levelFileVersion).isValid());
    std::vector<std::string> names;
    zv::listGuyNames(names);
    for (const char* future : {"base/character/future_light.guy", "base/character/future_medium.guy"})
        EXPECT_NE(std::find(names.begin(), names.end(), future), names.end()) << future;
}

TEST_F(SpawnObjectTest, TheSavedListComesBackByNameSkippingWhatIsGoneOrNoCharacter) {
    Ref<SpawnObject> spawn = point("gate");
    for (int i = 0; i < 3; ++i)
        send(*spawn, zv::eventActivate);
    keepSpawned(*spawn);
    const std::vector<Ref<zv::Object>> characters = spawn->getSpawned();
    destroy(characters[0]);
    zv::ByteArray state;
    zv::MemWriteStream out(&state);
    ASSERT_TRUE(spawn->writeState(out));

    // The second character's name now belongs to something that is no NPC.
    const std::string secondName = characters[1]->getName();
    destroy(characters[1]);
    Ref<worldtest::TestObject> impostor = worldtest::TestObject::make();
    impostor->setName(secondName);
    impostor->addToLevel();

    Ref<SpawnObject> loaded = point("gate2");
    send(*loaded, zv::eventActivate);
    keepSpawned(*loaded);
    const Ref<zv::Object> earlier = loaded->getSpawned()[0];
    zv::MemReadStream in(&state);
    ASSERT_TRUE(loaded->readState(in));
    // readState takes in the names, and the characters are looked up here, in a second step, once
    // the objects that carry the names are in the level.
    loaded->resolveReferences();
    const std::vector<Ref<zv::Object>>& list = loaded->getSpawned();
    // 1 + 2 = 3: the loaded point keeps the character it had made, and two saved entries follow.
    // The character destroyed before saving leaves no entry, while the name now held by a
    // different kind of object leaves an empty one, which getTargets skips.
    ASSERT_EQ(list.size(), 3u) << "earlier entry, empty entry, third character";
    EXPECT_EQ(list[0].get(), earlier.get());
    EXPECT_TRUE(list[1].isNull());
    EXPECT_EQ(list[2].get(), characters[2].get());
    EXPECT_EQ(loaded->getTargets().size(), 2u);

    // A count the rest of the state cannot hold is refused before anything
    // is read for it.
    zv::ByteArray lying;
    zv::MemWriteStream liar(&lying);
    // The base part is written properly, so reading gets as far as the count. That claims 60000
    // names, which fits its 16 bits, but a single short name follows. The error has to name the
    // spawn point.
    ASSERT_TRUE(loaded->Object::writeState(liar));
    zv::writeValue(liar, std::uint16_t(60000));
    zv::writeString(liar, "x");
    worldtest::ErrorListener errors;
    zv::MemReadStream lyingIn(&lying);
    EXPECT_FALSE(loaded->readState(lyingIn));
    EXPECT_TRUE(errors.contains("gate2")) << errors.text();
}

} // namespace
} // namespace chartest
