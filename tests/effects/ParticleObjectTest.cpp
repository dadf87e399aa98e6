/*
 * Runs placed particle objects through their life in a level: culling, turning, level records,
 * saved state, finishing, and being spawned by an effect. Most tests place an object from a small
 * particle file in the test folder, drive it by hand and then look at both the object and the
 * system it holds. Records and saved states pass through memory streams, and several are written
 * field by field so that a test can store values the object would not write itself. Objects that
 * are placed or read back also go into a shared list, which the fixture empties after it has
 * unloaded the level.
 */
#include "effects/ParticleObject.h"

#include <gtest/gtest.h>

#include "PlacedEffectFixture.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/PSystemPool.h"
#include "scene/VisibleSet.h"
#include "tests/support/LogCapture.h"
#include "world/Event.h"

namespace {

using zv::ParticleObject;
using zv::Ref;
using zv::Vector4;

// Relies on the base fixture for the current level, for a camera at the origin and for the files
// burst.part and glow.part.
class ParticleObjectTest : public zv::test::PlacedEffectTest {
protected:
    // A placed object of the file at (x, 0, 0), kept by the test.
    Ref<ParticleObject> placed(const std::string& file, float x = 0.0f) {
        Ref<ParticleObject> object(new ParticleObject);
        // The object is given its own handle before the file is loaded and before anything else
        // can ask it for a reference to itself.
        object->setHandle(object);
        // The list keeps a reference, so the object outlives the test body and is ended in
        // TearDown, after the level has been unloaded.
        worldtest::madeObjects().push_back(object);
        EXPECT_TRUE(object->loadFile(file));
        zv::Matrix4 m;
        m.M[12] = x;
        object->setTransform(m);
        return object;
    }
};

// With a factor of 1 the reach is 150 units, and 150 itself is still inside. With 0.5 a distance
// of 80 is already too far, which fits a reach of 75. A negative factor turns culling off
// altogether, even for a system that is not active.
TEST_F(ParticleObjectTest, CullingFollowsTheCullFactorAndTheLodDistance) {
    struct Case {
        const char* cullFactor;
        float distance;
        bool active;
        bool culled;
    } cases[] = {
        {"1", 149.9f, true, false},
        {"1", 150.0f, true, false}, // exactly at the reach: still drawn
        {"1", 150.5f, true, true},
        {"0.5", 80.0f, true, true},
        {"-1", 100000.0f, true, false}, // a negative factor never culls
        {"-1", 10.0f, false, false},
        {"1", 10.0f, false, true},      // an inactive system counts as culled
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // Each case gets a file name of its own, so a prototype kept under an earlier name cannot
        // bring in another case's CullFactor.
        const std::string file = "base/particle/cull" + std::to_string(n++) + ".part";
        folder.write(file, std::string("Count 4\nGenerationRate 1\nCullFactor ") + c.cullFactor + "\n");
        Ref<ParticleObject> object = placed(file, c.distance);
        // The camera stands at the origin, so the x of the centre is the distance that is tested.
        object->centre = Vector4(c.distance, 0.0f, 0.0f, 1.0f);
        if (c.active)
            object->getSystem()->activate();
        // Has to run before addToVisibleSet, which goes by the culled state decided here.
        object->updateLod();
        EXPECT_EQ(object->isCulled(), c.culled);
        zv::VisibleSet set;
        object->addToVisibleSet(set);
        EXPECT_EQ(set.particleSystems.size(), c.culled ? 0u : 1u);
    }
}

// The first turn of 0.001 radians is about 0.057 degrees and must leave the matrix exactly as it
// was, hence the comparison without tolerance. The second is a quarter turn about the y axis.
TEST_F(ParticleObjectTest, TurnsBelowATenthOfADegreeAreIgnored) {
    Ref<ParticleObject> object = placed("base/particle/glow.part", 5.0f);
    object->rotateAboutAxis(1, 0.001f, true);
    EXPECT_EQ(object->getTransform().M[0], 1.0f);
    object->rotateAboutAxis(1, 3.1415927f / 2.0f, true);
    const zv::Matrix4 m = object->getTransform();
    EXPECT_NEAR(m.M[0], 0.0f, 1e-5f);
    // The sign is dropped, so the test does not fix which way a positive angle turns.
    EXPECT_NEAR(std::fabs(m.M[2]), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(m.M[12], 5.0f); // the translation stays
}

// Both flags are set to false because true is what a reader falls back on. A version 57 record
// brings the false values back, while one of version 56 has no room for them and the copy comes
// out with both true.
TEST_F(ParticleObjectTest, TheLevelRecordKeepsFileMatrixAndFlagsFromVersion57) {
    Ref<ParticleObject> object = placed("base/particle/glow.part", 7.0f);
    object->setStartOnAdd(false);
    object->setDeleteWhenFinished(false);
    struct Case {
        int version;
        bool flags;
    } cases[] = {{static_cast<int>(zv::levelFileVersion), false}, {57, false}, {56, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The record is written and read with the same version number; with two different ones the
        // reader would look for fields that are not there, or miss some that are.
        Ref<zv::Object> read = readRecord(ParticleObject::kind, recordOf(*object, c.version), c.version);
        ASSERT_TRUE(read.isValid());
        auto& copy = static_cast<ParticleObject&>(*read);
        EXPECT_EQ(copy.getFileName(), "base/particle/glow.part");
        EXPECT_FLOAT_EQ(copy.getTransform().M[12], 7.0f);
        EXPECT_EQ(copy.isInitiallyActive(), c.flags);
        EXPECT_EQ(copy.isDeleteWhenFinished(), c.flags);
    }
}

// Two kinds of failure are kept apart. A record that reads to its end but names an unusable file
// costs one object, and the level can go on. A record that ends too early leaves the stream at an
// unknown place, so it is marked unreadable.
TEST_F(ParticleObjectTest, ABadRecordIsDroppedAndAShortOneStopsTheLevel) {
    Ref<ParticleObject> good = placed("base/particle/glow.part");
    const zv::ByteArray bytes = recordOf(*good);
    struct Case {
        const char* file;
        const char* logged;
    } cases[] = {
        {"base/particle/missing.part", "Failed to load particle object from file \"base/particle/missing.part\""},
        {"../outside.part", "outside the game's base folder"},
        {"/etc/outside.part", "outside the game's base folder"},
        {"base/../../outside.part", "outside the game's base folder"},
        {"", "outside the game's base folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Ref<ParticleObject> object(new ParticleObject);
        object->setHandle(object);
        worldtest::madeObjects().push_back(object);
        // Written by hand, since placed() expects its file to load. The order is that of the real
        // record: the Object part, the file name, the 16 floats of the matrix and the two flag
        // bytes.
        zv::ByteArray record;
        zv::MemWriteStream out(&record);
        out.setVersion(static_cast<int>(zv::levelFileVersion));
        // The qualified call writes the base part alone; a plain call would go to the override of
        // ParticleObject and store its fields as well.
        object->zv::Object::writeLevel(out);
        zv::writeString(out, c.file);
        for (float v : zv::Matrix4().M)
            zv::writeValue(out, v);
        zv::writeValue(out, std::uint8_t(1));
        zv::writeValue(out, std::uint8_t(1));
        zv::test::LogCapture errors(zv::errorLog);
        zv::MemReadStream in(&record);
        in.setVersion(static_cast<int>(zv::levelFileVersion));
        EXPECT_TRUE(zv::createLevelObject(ParticleObject::kind, in).isNull());
        // Read to its end: the level goes on with the next record.
        EXPECT_FALSE(zv::lastLevelRecordUnreadable());
        EXPECT_EQ(in.tell(), static_cast<int>(record.size()));
        EXPECT_NE(errors.text().find(c.logged), std::string::npos) << errors.text();
    }
    // Ten bytes take away the two flag bytes and the last two floats of the matrix, so the stream
    // ends in the middle of a field group that the reader needs.
    zv::ByteArray cut(bytes.begin(), bytes.end() - 10);
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_TRUE(readRecord(ParticleObject::kind, cut).isNull());
    EXPECT_TRUE(zv::lastLevelRecordUnreadable());
    EXPECT_NE(errors.text().find("Failed initialize ParticleObject from file \"test.lvl\""), std::string::npos);
}

// The state is the Object part followed by a finished byte and an active byte. The four cases
// cover each pair of values.
TEST_F(ParticleObjectTest, SavedStateRestoresFinishedAndActive) {
    struct Case {
        bool finished;
        bool active;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        // Numbers the cases by their two flags, so that finished without active shows as 2 in a
        // failure.
        SCOPED_TRACE(c.finished * 2 + c.active);
        Ref<ParticleObject> object = placed("base/particle/glow.part");
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        object->zv::Object::writeState(out);
        zv::writeValue(out, std::uint8_t(c.finished));
        zv::writeValue(out, std::uint8_t(c.active));
        Ref<ParticleObject> loaded = placed("base/particle/glow.part");
        // The system is set running with live particles first, so restoring has something to undo.
        // With finished set and active clear, those particles must be gone.
        loaded->getSystem()->activate();
        loaded->getSystem()->update(0.5f, true);
        zv::MemReadStream in(&bytes);
        ASSERT_TRUE(loaded->readState(in));
        EXPECT_EQ(loaded->isFinished(), c.finished);
        // When both flags are false the test leaves the active state of the system open.
        if (c.active || c.finished)
            EXPECT_EQ(loaded->getSystem()->active, c.active);
        if (c.finished && !c.active)
            EXPECT_EQ(loaded->getSystem()->alive, 0u); // reset
    }
    // A state cut short is reported.
    Ref<ParticleObject> object = placed("base/particle/glow.part");
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    object->zv::Object::writeState(out);
    // Only the finished byte follows, so the read fails at the missing active byte.
    zv::writeValue(out, std::uint8_t(1));
    zv::MemReadStream in(&bytes);
    EXPECT_FALSE(object->readState(in));
}

// Finishing always stops the system, while the deletion mark depends on the setting. A kept object
// can be started again by an event, so being finished is not a final state.
TEST_F(ParticleObjectTest, AFinishedSystemIsStoppedAndTheObjectRemovedUnlessKept) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        Ref<ParticleObject> object = placed("base/particle/burst.part");
        object->setDeleteWhenFinished(!keep);
        object->addToLevel();
        ASSERT_TRUE(object->getSystem()->active);
        // At most 20 steps of 0.05, or one second, which keeps a burst that never finishes from
        // hanging the test.
        for (int i = 0; i < 20 && !object->isFinished(); ++i)
            object->update(0.05f);
        EXPECT_TRUE(object->isFinished());
        EXPECT_FALSE(object->getSystem()->active);
        EXPECT_EQ(object->isDeleteFlagged(), !keep);
        // The activate event starts it again.
        object->handleEvent(Ref<zv::Event>(new zv::Event), zv::eventActivate);
        EXPECT_TRUE(object->getSystem()->active);
        object->handleEvent(Ref<zv::Event>(new zv::ResetEvent), zv::eventReset);
        EXPECT_FALSE(object->getSystem()->active);
    }
}

// A null system gives a null object instead of an empty one. The factor is changed after loading,
// so 3 can only have come from the system itself and not from its file.
TEST_F(ParticleObjectTest, AnObjectForASystemTakesItsNameAndCullFactor) {
    EXPECT_TRUE(ParticleObject::createForSystem(Ref<zv::PSystem>()).isNull());
    Ref<zv::PSystem> system = zv::PSystem::load("base/particle/glow.part", true);
    system->CullFactor = 3.0f;
    Ref<ParticleObject> object = ParticleObject::createForSystem(system);
    worldtest::madeObjects().push_back(object);
    EXPECT_EQ(object->getSystem().get(), system.get());
    EXPECT_EQ(object->getFileName(), "base/particle/glow.part");
    EXPECT_EQ(object->getCullFactor(), 3.0f);
    EXPECT_TRUE(object->isPersistent());
    // Without a name a level record would have no file to load from, and the object is then not
    // persistent.
    system->name.clear();
    Ref<ParticleObject> nameless = ParticleObject::createForSystem(system);
    worldtest::madeObjects().push_back(nameless);
    EXPECT_FALSE(nameless->isPersistent());
}

// The effect lends out the systems of its pools and makes no copies, so each entry can be placed
// only while it has an idle system. The Offset line follows the second System line and lifts glow
// by 2.
TEST_F(ParticleObjectTest, AnEffectPlacesItsIdleSystemsAsObjectsThatStartThem) {
    folder.write("base/particle/two.pfx", "System base/particle/burst.part\nSystem base/particle/glow.part\n"
                                          "Offset 0 2 0\n");
    Ref<zv::PEffect> effect = zv::PEffect::get("base/particle/two.pfx", false);
    ASSERT_TRUE(effect.isValid());
    zv::Matrix4 at;
    at.M[12] = 4.0f;
    zv::Array<Ref<zv::Object>> placedObjects;
    effect->spawnParticleObjects(at, &placedObjects);
    // Asserted because the casts below index the array.
    ASSERT_EQ(placedObjects.count, 2u);
    for (const Ref<zv::Object>& o : placedObjects)
        worldtest::madeObjects().push_back(o);
    auto& burst = static_cast<ParticleObject&>(*placedObjects[0]);
    auto& glow = static_cast<ParticleObject&>(*placedObjects[1]);
    EXPECT_TRUE(burst.isInLevel());
    EXPECT_TRUE(burst.getSystem()->active);
    // The pool's own system, not a copy.
    EXPECT_EQ(burst.getSystem().get(), effect->entries[0].pool->at(0).get());
    EXPECT_FALSE(burst.isPersistent()); // one-shot
    EXPECT_TRUE(glow.isPersistent());
    EXPECT_FLOAT_EQ(glow.getPosition().y, 2.0f);
    EXPECT_FLOAT_EQ(glow.getSystem()->previousPosition.x, 4.0f); // no trail from the origin
    // Both systems are busy: a second placement finds nothing idle.
    placedObjects.clear();
    effect->spawnParticleObjects(at, &placedObjects);
    EXPECT_EQ(placedObjects.count, 0u);
}

// CacheSize 2 lets both copies have a system at the same time. Ending the first must stop and
// empty its system and hand it back, with the second copy untouched.
TEST_F(ParticleObjectTest, EndingOneCopyReturnsItsSystemsAndLeavesTheOthers) {
    folder.write("base/particle/glow2.pfx", "System base/particle/glow.part\nCacheSize 2\n");
    Ref<zv::PEffect> effect = zv::PEffect::get("base/particle/glow2.pfx", false);
    Ref<zv::PEffectInstance> first = effect->createInstance(zv::Matrix4());
    Ref<zv::PEffectInstance> second = effect->createInstance(zv::Matrix4());
    effect->update(0.1f);
    effect->update(0.1f);
    // Kept as a plain pointer because endInstance clears the reference that is passed to it, and
    // the way to the system goes with it.
    zv::PSystem* firstSystem = first->systems[0].get();
    effect->endInstance(first);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(firstSystem->active);
    EXPECT_EQ(firstSystem->alive, 0u);
    ASSERT_EQ(effect->instances.count, 1u);
    EXPECT_EQ(effect->instances[0].get(), second.get());
    // The reference is null by now, so the call also has to accept a null instance.
    effect->endInstance(first); // already ended: nothing
    zv::Array<zv::PSystem*> drawn;
    effect->collectActiveSystems(drawn);
    EXPECT_EQ(drawn.count, 1u);
    // The idle system serves the next copy.
    Ref<zv::PEffectInstance> third = effect->createInstance(zv::Matrix4());
    ASSERT_EQ(third->systems.count, 1u);
    // The same address as before shows that the returned system was used again.
    EXPECT_EQ(third->systems[0].get(), firstSystem);
}

} // namespace
