/*
 * Runs effect objects from their text file to what they do in a level: the values read, the level
 * record, the start, the update, the drawn beam, the stop and the end of their pieces. Tests write
 * a text into a scratch folder, read it back as an object, usually place it with a transform and
 * addToLevel, then call activate and look at the objects, hits, lights and instances that result.
 * Beam ends and piece lifetimes move on in update, so those tests step it after the start. The
 * random generator, the particle and effect caches, the current level and the list of made objects
 * are shared by the whole program, so the fixture resets them around each test.
 */
#include "effects/EffectObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "EffectFixture.h"
#include "WalledRoomFixture.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "effects/ParticleObject.h"
#include "render/Light.h"
#include "scene/VisibleSet.h"
#include "tests/anim/AnimFiles.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Poses.h"
#include "tests/support/TestFolder.h"
#include "weapon/LaserNode.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

using zv::EffectObject;
using zv::Ref;
using zv::Vector4;
using zv::test::LogCapture;

// Effect files in a scratch base/ over the walled room.
class EffectObjectTest : public zv::test::WalledRoomTest {
protected:
    // The caches are emptied before the files are written, so that a system or effect an earlier
    // test read under the same path cannot be handed out here. The fixed random state makes
    // landing places and shrapnel repeat from run to run.
    void SetUp() override {
        WalledRoomTest::SetUp();
        zv::globalRandom.state = 4242;
        zv::clearParticleCache();
        zv::PEffect::clearCache();
        folder.write("base/particle/burst.part", zv::test::shortBurst);
        folder.write("base/particle/glow.part", zv::test::endlessGlow);
        folder.write("base/particle/glow.pfx", "System base/particle/glow.part\n");
        const zv::ByteArray cube = zv::test::meshBytes(*zv::test::cubeMesh(0.5f));
        // The mesh is binary, so the string is built from an iterator pair, which keeps zero bytes
        // that a C string would stop at.
        folder.write("base/prop/chunk.mesh", std::string(cube.begin(), cube.end()));
    }
    // Users go before what they use: first the level, then the objects the tests still hold, then
    // the caches their systems and effects came from, and the base fixture last.
    void TearDown() override {
        zv::unloadLevel(false);
        worldtest::destroyMadeObjects();
        zv::PEffect::clearCache();
        zv::clearParticleCache();
        WalledRoomTest::TearDown();
    }

    // An effect object of the text, read uncached from a file of its own.
    Ref<EffectObject> effectOf(const std::string& text) {
        // The counter gives each text its own path (test0.eff, test1.eff and so on), so two
        // effects in one test do not overwrite each other's file, and effectFile tells them apart.
        const std::string name = "base/effect/test" + std::to_string(files++) + ".eff";
        folder.write(name, text);
        Ref<EffectObject> effect = EffectObject::createFromFile(name, false);
        // A file that builds nothing gives a null reference, which is returned but not listed.
        // Listed objects are destroyed in TearDown, so a test need not delete its effects itself.
        if (effect.isValid())
            worldtest::madeObjects().push_back(effect);
        return effect;
    }
    // The placed particle objects of the level.
    std::vector<zv::ParticleObject*> placedParticles() const {
        // Entries of the level's list are tested for validity before their kind is asked. The kind
        // is compared exactly, which is what makes the static_cast right. The pointers are plain
        // ones and hold nothing alive, so fetch them again after a step that may add or delete
        // objects.
        std::vector<zv::ParticleObject*> found;
        for (const Ref<zv::Object>& o : level->allObjects)
            if (o.isValid() && o->getKind() == zv::ParticleObject::kind)
                found.push_back(static_cast<zv::ParticleObject*>(o.get()));
        return found;
    }

    zv::test::TestFolder folder{"effectobjects", true};
    int files = 0;
};

// Each row reads one text and checks the members it should set, along with some defaults for what
// it leaves out. Where two words set the same member the later one wins: LandingZone 4 followed by
// Inaccuracy 2 leaves 2.
TEST_F(EffectObjectTest, TheFileSetsItsMembers) {
    struct Case {
        const char* text;
        std::function<void(const EffectObject&)> check;
    } cases[] = {
        {"Explosion { Radius 10 }",
         [](const EffectObject& e) {
             // The block gives just a radius, so the two damages and the force must come out at
             // their defaults of 50, 100 and 1. The object's own radius of 0.5 belongs to an
             // effect without a mesh and is not the explosion's 10.
             EXPECT_TRUE(e.getMeshInstance().isNull());
             EXPECT_FLOAT_EQ(e.radius, 0.5f);
             EXPECT_EQ(e.explosionRadius, 10.0f);
             EXPECT_EQ(e.explosionDamage, 50.0f);
             EXPECT_EQ(e.shrapnelDamage, 100.0f);
             EXPECT_EQ(e.explosionForce, 1.0f);
         }},
        {"CameraShake -3", [](const EffectObject& e) { EXPECT_EQ(e.shakeAmount, 0.0f); }},
        {"Shake { Amount -3 Radius 7 HasFallOff }",
         [](const EffectObject& e) {
             // Inside a Shake block a negative amount is kept, while the same -3 after CameraShake
             // in the row above ends as 0.
             EXPECT_EQ(e.shakeAmount, -3.0f);
             EXPECT_EQ(e.shakeRadius, 7.0f);
             EXPECT_TRUE(e.hasFallOff);
         }},
        {"LandingZone 4 OneShot Inaccuracy 2", [](const EffectObject& e) { EXPECT_EQ(e.landingZone, 2.0f); }},
        {"InitiallyActive PlayAllSounds OneShot MarkTerrain",
         [](const EffectObject& e) {
             EXPECT_TRUE(e.initiallyActive);
             EXPECT_TRUE(e.playAllSounds);
             EXPECT_TRUE(e.oneShot);
             EXPECT_TRUE(e.markTerrain);
         }},
        // Keys are case-sensitive; unknown words and comments are passed over.
        {"oneshot /* OneShot */ // OneShot\nwhatever initiallyactive",
         [](const EffectObject& e) {
             EXPECT_FALSE(e.oneShot);
             EXPECT_FALSE(e.initiallyActive);
         }},
        {"Particle { File base/particle/glow.part Offset 1 2 3 } Particle { File base/particle/none.part }",
         [](const EffectObject& e) {
             // The second block names a file that does not exist and so adds no entry. The count
             // is asserted because the next checks index the array.
             ASSERT_EQ(e.particles.count, 1u);
             EXPECT_EQ(e.particles[0].offset.y, 2.0f);
             // With w at 0 the offset is a direction, so adding it to a position leaves the
             // position's w at 1.
             EXPECT_EQ(e.particles[0].offset.w, 0.0f);
         }},
        {"ParticleEffect base/particle/glow.pfx", [](const EffectObject& e) { EXPECT_TRUE(e.particleEffect.isValid()); }},
        {"Laser { Dir 0 0 0 Range 80 Width 3 }",
         [](const EffectObject& e) {
             // A direction of zero length has to stay zero, since normalising it would divide by
             // zero.
             ASSERT_EQ(e.lasers.count, 1u);
             EXPECT_EQ(e.lasers[0].Dir.lengthSquared(), 0.0f);
             EXPECT_EQ(e.lasers[0].beam.range, 80.0f);
             EXPECT_EQ(e.lasers[0].beam.width, 3.0f);
         }},
        // A number that does not read ends the file; what came before stays.
        {"OneShot Laser { Width wide } InitiallyActive",
         [](const EffectObject& e) {
             // The laser whose block broke off still counts, and OneShot before it holds.
             // InitiallyActive comes after the bad number and is not reached.
             EXPECT_TRUE(e.oneShot);
             EXPECT_EQ(e.lasers.count, 1u);
             EXPECT_FALSE(e.initiallyActive);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The capture lives for one row, so a message from one text cannot satisfy or spoil the
        // check of the next.
        LogCapture errors(zv::errorLog);
        Ref<EffectObject> effect = effectOf(c.text);
        ASSERT_TRUE(effect.isValid());
        c.check(*effect);
        // Only the word where a number belongs is reported, with the file.
        const bool badNumber = std::string(c.text).find("wide") != std::string::npos;
        // Comparing two bools checks both directions: the row with "wide" must log this message
        // and the other rows must not. Other messages do not matter to this check.
        EXPECT_EQ(errors.contains("Effect file " + effect->effectFile + ": bad number after Width"), badNumber)
            << errors.text();
    }
}

// The light words stand before Color in both blocks, and LightRadius stands before StartLight in
// the second. The lights must end up with the block's values in either order, not with what was
// known when the light word was read.
TEST_F(EffectObjectTest, ALaserLightTakesTheBlockColourWhateverTheOrder) {
    Ref<EffectObject> effect = effectOf("Laser { StartLight EndLight Color 1 0 0 1 Dir 0 0 2 }\n"
                                        "Laser { LightRadius 9 StartLight LightIntensity 3 Color 0 1 0 1 }");
    ASSERT_EQ(effect->lasers.count, 2u);
    const zv::EffectLaser& red = effect->lasers[0];
    ASSERT_TRUE(red.startLight.isValid());
    ASSERT_TRUE(red.endLight.isValid());
    for (const Ref<zv::Light>& light : {red.startLight, red.endLight}) {
        EXPECT_EQ(light->getColor().x, 1.0f);
        EXPECT_EQ(light->getColor().y, 0.0f);
        // The first block sets neither radius nor intensity, so these are the defaults, 5 and 2;
        // the second block overrides both.
        EXPECT_EQ(light->getRadius(), 5.0f);
        EXPECT_EQ(light->getIntensity(), 2.0f);
    }
    EXPECT_FLOAT_EQ(red.Dir.z, 1.0f); // normalised
    const zv::EffectLaser& green = effect->lasers[1];
    EXPECT_EQ(green.startLight->getRadius(), 9.0f);
    EXPECT_EQ(green.startLight->getIntensity(), 3.0f);
    EXPECT_EQ(green.startLight->getColor().y, 1.0f);
    EXPECT_TRUE(green.endLight.isNull());
}

// Type and shape fall back separately: "dynamic Box" loses its type to Static (0) but keeps Box
// (3), and "Dynamic Cube" keeps Dynamic (1) while its shape becomes Sphere (5).
TEST_F(EffectObjectTest, PhysicsWordsFallBackToStaticAndSphereWithAWarning) {
    struct Case {
        const char* words;
        std::uint32_t type, shape;
        const char* warning;
    } cases[] = {
        {"Static Convex", 0, 1, nullptr},   {"Dynamic Mesh", 1, 2, nullptr},
        {"Kinematic Box", 2, 3, nullptr},   {"Dynamic Capsule", 1, 4, nullptr},
        {"Static Sphere", 0, 5, nullptr},
        {"dynamic Box", 0, 3, "WARNING: invalid PhysicsType 'dynamic' specified in effect file. Using 'Static'"},
        {"Dynamic Cube", 1, 5, "WARNING: invalid PhysicsShape 'Cube' specified in effect file. Using 'Sphere'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        LogCapture warnings(zv::warningLog);
        std::istringstream in(c.words);
        // Both start at 9, a value no word gives, so an output left unwritten fails the
        // comparison.
        std::uint32_t type = 9, shape = 9;
        zv::readPhysicsTypeAndShape(in, type, shape);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(shape, c.shape);
        // A row without a warning demands silence: the whole captured text must be empty, not
        // merely free of one message.
        if (c.warning)
            EXPECT_TRUE(warnings.contains(c.warning)) << warnings.text();
        else
            EXPECT_EQ(warnings.text(), "");
    }
}

// The first file lies inside base but does not exist, the other two lie outside it by a relative
// and an absolute path. They all give a null object, so the logged text is what tells the two
// refusals apart.
TEST_F(EffectObjectTest, FilesAndNamesOutsideBaseAreRefused) {
    struct Case {
        const char* file;
        const char* logged;
    } cases[] = {
        {"base/effect/missing.eff", "Cannot open effect file base/effect/missing.eff"},
        {"../outside.eff", "lies outside the game's base folder"},
        {"/tmp/outside.eff", "lies outside the game's base folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture errors(zv::errorLog);
        EXPECT_TRUE(EffectObject::createFromFile(c.file, true).isNull());
        EXPECT_TRUE(errors.contains(c.logged)) << errors.text();
    }
    LogCapture errors(zv::errorLog);
    // Here the effect file itself is acceptable and the names within it are not. Each refused name
    // drops its own entry alone, and reading goes on, which OneShot at the end of the text shows.
    Ref<EffectObject> effect = effectOf("ParticleEffect ../../x.pfx Particle { File /etc/x.part } OneShot");
    ASSERT_TRUE(effect.isValid());
    EXPECT_TRUE(effect->particleEffect.isNull());
    EXPECT_EQ(effect->particles.count, 0u);
    EXPECT_TRUE(effect->oneShot);
    EXPECT_TRUE(errors.contains("\"../../x.pfx\" in effect file")) << errors.text();
    // An empty file builds nothing.
    folder.write("base/effect/empty.eff", "");
    EXPECT_TRUE(EffectObject::createFromFile("base/effect/empty.eff", false).isNull());
}

// The steps build on each other: read, change the file, clear the text cache, remove the file,
// clear again, cut the record. Each result depends on what the step before left on disk and in the
// cache, so the order matters.
TEST_F(EffectObjectTest, TheLevelRecordNamesTheFileWhoseTextIsReadOncePerLevel) {
    Ref<EffectObject> effect = effectOf("LandingZone 3");
    zv::Matrix4 m;
    m.M[12] = 6.0f;
    effect->setTransform(m);
    const zv::ByteArray bytes = worldtest::levelRecord(*effect);
    // Reads the same bytes afresh on each call, under the current level version. Objects that come
    // out valid are listed for destruction; the null from the missing file is not.
    auto read = [&bytes]() {
        zv::MemReadStream in(&bytes);
        in.setName("test.lvl");
        in.setVersion(static_cast<int>(zv::levelFileVersion));
        Ref<zv::Object> object = zv::createLevelObject(EffectObject::kind, in);
        if (object.isValid())
            worldtest::madeObjects().push_back(object);
        return object;
    };
    Ref<zv::Object> first = read();
    ASSERT_TRUE(first.isValid());
    auto& copy = static_cast<EffectObject&>(*first);
    EXPECT_EQ(copy.effectFile, effect->effectFile);
    EXPECT_EQ(copy.landingZone, 3.0f);
    EXPECT_FLOAT_EQ(copy.getPosition().x, 6.0f);
    // The file changes on disk: the level keeps the text it read.
    folder.write(effect->effectFile, "LandingZone 5");
    EXPECT_EQ(static_cast<EffectObject&>(*read()).landingZone, 3.0f);
    // Clearing the cache makes the next read go to disk, where the value is now 5. That the same
    // bytes give 3 and then 5 shows that the record holds the file's name and not its values.
    EffectObject::clearTextCache();
    EXPECT_EQ(static_cast<EffectObject&>(*read()).landingZone, 5.0f);
    // A missing file drops the object, and the level reads on.
    std::filesystem::remove(folder.path(effect->effectFile));
    // Without this second clearing the cached "LandingZone 5" would still serve the read and hide
    // that the file is gone.
    EffectObject::clearTextCache();
    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(read().isNull());
    // The flag separates two kinds of null object: one whose record was read but whose file is
    // absent, after which the level can read on, and one whose record could not be read, after
    // which it cannot.
    EXPECT_FALSE(zv::lastLevelRecordUnreadable());
    EXPECT_TRUE(errors.contains("Cannot open effect file " + effect->effectFile));
    // A record cut short stops it.
    zv::ByteArray cut(bytes.begin(), bytes.end() - 3);
    // The file is still missing at this point, so a null object would come back either way. The
    // unreadable flag checked last is what shows that the three lost bytes were noticed.
    zv::MemReadStream in(&cut);
    in.setVersion(static_cast<int>(zv::levelFileVersion));
    EXPECT_TRUE(zv::createLevelObject(EffectObject::kind, in).isNull());
    EXPECT_TRUE(zv::lastLevelRecordUnreadable());
}

TEST_F(EffectObjectTest, AStartDropsOntoTheGroundAndEveryStartPlacesItsSystemAgain) {
    Ref<EffectObject> effect = effectOf("Particle { File base/particle/glow.part Offset 0 2 0 }");
    zv::Matrix4 m;
    m.M[12] = 3.0f;
    m.M[13] = 10.0f;
    effect->setTransform(m);
    effect->addToLevel();
    // A copy of the generator advanced by two draws gives the state the start has to leave behind,
    // so one draw more or fewer fails the comparison.
    zv::RandomGenerator expected = zv::globalRandom;
    expected.nextFloat();
    expected.nextFloat();
    effect->activate();
    // Landing zone 0 still draws its two numbers.
    EXPECT_EQ(zv::globalRandom.state, expected.state);
    std::vector<zv::ParticleObject*> placed = placedParticles();
    ASSERT_EQ(placed.size(), 1u);
    // The floor's top is at y = -1; the offset is taken from there.
    EXPECT_NEAR(placed[0]->getPosition().y, 1.0f, 0.01f);
    EXPECT_NEAR(placed[0]->getPosition().x, 3.0f, 0.01f);
    // The placed object shares the effect's own system, not a copy of it. The second start adds
    // another placed object, and both then point to that one system.
    EXPECT_EQ(placed[0]->getSystem().get(), effect->particles[0].system.get());
    effect->activate();
    placed = placedParticles();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0]->getSystem().get(), placed[1]->getSystem().get());
}

TEST_F(EffectObjectTest, AnExplosionBlastsBelowTheStartAndFiresFortyShrapnelRays) {
    Ref<zv::test::HitTarget> nearby = worldtest::adopt(new zv::test::HitTarget);
    nearby->setPosition(Vector4(2.0f, -1.0f, 0.0f, 1.0f));
    nearby->centre = nearby->getPosition();
    nearby->radius = 1.0f;
    nearby->addToLevel();
    Ref<EffectObject> effect = effectOf("Explosion { Radius 10 Damage 80 ShrapnelDamage 20 }");
    zv::Matrix4 m;
    m.M[13] = 2.0f;
    effect->setTransform(m);
    effect->addToLevel();
    effect->activate();
    // The blast centre is 4 below the start point on the floor (y = -1).
    ASSERT_EQ(nearby->hits.size(), 1u);
    EXPECT_NEAR(nearby->hits[0].sourcePosition.y, -5.0f, 0.01f);
    EXPECT_EQ(nearby->hits[0].type, zv::damageExplosive);
    // Exactly 40 hits means that each ray ended on a wall and that the blast itself added none.
    ASSERT_EQ(walls->hits.size(), 40u);
    for (const zv::DamageInfo& hit : walls->hits) {
        // The damage varies from ray to ray by up to 5 either side of the file's 20, so the test
        // checks a range and not a value.
        EXPECT_GE(hit.amount, 15.0f);
        EXPECT_LE(hit.amount, 25.0f);
        EXPECT_EQ(hit.shrapnelFlag, 1u);
        EXPECT_EQ(hit.type, 0u);
        // Rays leave one unit above the object's own place, never downwards.
        EXPECT_GE(hit.hitPoint.y, 2.99f);
    }
}

// The text gives no Dir, and the beam runs along +z from the offset point one unit above the
// object.
TEST_F(EffectObjectTest, ALaserStopsAtTheWallAndItsLightsFollowTheHit) {
    Ref<EffectObject> effect =
        effectOf("Laser { Range 80 Width 0.5 FlareOverExtend 3 SpeckleWidth 0 Offset 0 1 0 StartLight EndLight "
                 "Color 1 0 0 1 StartEffect base/particle/glow.pfx }");
    effect->addToLevel();
    effect->activate();
    // The start makes the effect copy, but the beam's ends come from the update that follows, so
    // that has to run before they are checked.
    ASSERT_TRUE(effect->lasers[0].startInstance.isValid());
    effect->update(0.1f);
    const zv::EffectLaser& laser = effect->lasers[0];
    EXPECT_NEAR(laser.beam.start.y, 1.0f, 1e-4f);
    EXPECT_NEAR(laser.beam.end.z, 20.0f, 0.01f); // the wall's face
    // 20 of 80: f = 0.5 + 0.5 x 0.75 = 0.875, times the start light's 2.
    EXPECT_NEAR(laser.endLight->getIntensity(), 1.75f, 1e-3f);
    // The end light sits 0.2 in front of the hit at z = 20, not in the wall's face.
    EXPECT_NEAR(laser.endLight->getPosition().z, 19.8f, 0.01f);
    // A mesh-less effect grows to cover its beam.
    EXPECT_NEAR(effect->radius, 10.0f, 0.01f);
    // Drawn, the beam is a laser render node with this frame's ends and the
    // file's settings, the same node every frame.
    for (int frame = 0; frame < 2; ++frame) {
        // A new set for each frame keeps the counts per frame; with one set for both, the second
        // pass would count the first one's entries too.
        zv::VisibleSet set;
        effect->addToVisibleSet(set);
        ASSERT_EQ(set.renderNodes.count, 1u);
        ASSERT_EQ(set.renderNodes[0], laser.node.get());
        const zv::LaserNode& node = *laser.node;
        EXPECT_NEAR(node.start.y, 1.0f, 1e-4f);
        EXPECT_NEAR(node.end.z, 20.0f, 0.01f);
        EXPECT_EQ(node.color[0], 1.0f);
        EXPECT_EQ(node.color[3], 1.0f);
        EXPECT_EQ(node.range, 80.0f);
        EXPECT_EQ(node.width, 0.5f);
        // FlareOverExtend in the file ends up as the node's glareRange. The speckle width of 0
        // below must arrive as 0 and not be taken for a value left out.
        EXPECT_EQ(node.glareRange, 3.0f);
        EXPECT_EQ(node.speckleWidth, 0.0f);
        EXPECT_EQ(set.lights.count, 2u);
    }
    // The stop ends the copy; a new start makes a new one.
    zv::PEffectInstance* first = laser.startInstance.get();
    effect->handleEvent(Ref<zv::Event>(new zv::DeactivateEvent), zv::eventDeactivate);
    // The stop has to clear both sides, the laser's reference and the effect's own list of
    // instances. After the restart the list must hold one copy, not two.
    EXPECT_TRUE(laser.startInstance.isNull());
    EXPECT_EQ(laser.startEffect->instances.count, 0u);
    effect->activate();
    ASSERT_TRUE(laser.startInstance.isValid());
    EXPECT_EQ(laser.startEffect->instances.count, 1u);
    (void)first;
}

// One Piece block can name several meshes, and each Mesh word makes a piece. The second takes over
// the Life 0.5 given before it, while the next block starts afresh with -1.
TEST_F(EffectObjectTest, PiecesReplaceAOneShotObjectAndLiveTheirLife) {
    Ref<EffectObject> effect = effectOf("OneShot BreakApart { Force 2 Piece { Mesh base/prop/chunk.mesh Life 0.5 "
                                        "PhysicsType Static Sphere Mesh base/prop/chunk.mesh } "
                                        "Piece { Mesh base/prop/chunk.mesh } }");
    ASSERT_EQ(effect->pieces.count, 3u);
    EXPECT_EQ(effect->pieces[0].life, 0.5f);
    EXPECT_EQ(effect->pieces[1].life, 0.5f);
    EXPECT_EQ(effect->pieces[2].life, -1.0f);
    // Thrown pieces belong to the level and outlast their effect, so the test lists them for
    // destruction itself.
    for (const zv::EffectPiece& piece : effect->pieces)
        worldtest::madeObjects().push_back(piece.object);
    // The block says Static Sphere, yet a piece's body has to be dynamic for it to be thrown.
    EXPECT_TRUE(effect->pieces[1].object->getPhysicsNode()->isDynamic());
    zv::Matrix4 m;
    m.M[13] = 4.0f;
    effect->setTransform(m);
    effect->addToLevel();
    effect->activate();
    // Being OneShot, the object is flagged for deletion by its own start. It stays usable until it
    // is really deleted, which is why the checks below can still start and update it.
    EXPECT_TRUE(effect->isDeleteFlagged());
    for (const zv::EffectPiece& piece : effect->pieces) {
        EXPECT_TRUE(piece.launched);
        EXPECT_TRUE(piece.object->isInLevel());
        // The pieces were built when the file was read, before the object was moved, so they must
        // be brought to its place of the moment, y = 4, when they are thrown.
        EXPECT_FLOAT_EQ(piece.object->getPosition().y, 4.0f);
    }
    // A second start does not list them twice.
    const std::uint32_t listed = level->allObjects.count;
    effect->activate();
    EXPECT_EQ(level->allObjects.count, listed);
    // The reference is taken before the updates, because expired pieces leave the array and index
    // 0 may then be another piece.
    Ref<zv::MeshObject> shortLived = effect->pieces[0].object;
    // Six steps of 0.1 make 0.6, clearly past the life of 0.5 without resting on rounding at the
    // limit. The piece with life -1 remains.
    for (int i = 0; i < 6; ++i)
        effect->update(0.1f);
    EXPECT_EQ(effect->pieces.count, 1u); // the two of life 0.5 are gone
    EXPECT_TRUE(shortLived->isDeleteFlagged());
}

TEST_F(EffectObjectTest, PiecesNeverThrownGoWithTheirEffectAndThrownOnesStayInTheLevel) {
    // Never started: its pieces are in no level, and go with it.
    Ref<EffectObject> idle = effectOf("BreakApart { Piece { Mesh base/prop/chunk.mesh } }");
    ASSERT_EQ(idle->pieces.count, 1u);
    // This piece is not put in the list of made objects, since its effect destroys it. The
    // reference kept here turns invalid when that happens, which is how the test sees it.
    Ref<zv::MeshObject> kept = idle->pieces[0].object;
    idle.deleteObject();
    EXPECT_FALSE(kept.isValid()) << "a piece never thrown outlived its effect";
    // Started: the thrown piece belongs to the level and outlives the effect.
    Ref<EffectObject> thrown = effectOf("BreakApart { Piece { Mesh base/prop/chunk.mesh } }");
    ASSERT_EQ(thrown->pieces.count, 1u);
    Ref<zv::MeshObject> flying = thrown->pieces[0].object;
    worldtest::madeObjects().push_back(flying);
    thrown->addToLevel();
    thrown->activate();
    thrown.deleteObject();
    ASSERT_TRUE(flying.isValid());
    EXPECT_TRUE(flying->isInLevel());
}

TEST_F(EffectObjectTest, AnAnimationEventWithoutAnAnimatedMeshStillStartsTheLasers) {
    folder.write("base/effect/wave.anim", "");
    Ref<EffectObject> effect = effectOf("Laser { StartEffect base/particle/glow.pfx }");
    // The event names no animation the effect holds: nothing changes.
    Ref<zv::CharacterAnimationEvent> unknown(new zv::CharacterAnimationEvent);
    unknown->animation = "wave";
    effect->handleEvent(unknown, zv::eventCharacterAnimation);
    EXPECT_FALSE(effect->active);
    // One it holds, on an object without a skinned model: a warning, and
    // the lasers start without the one-off part.
    effect->secondaryAnimations["wave"] = Ref<zv::Animator>();
    LogCapture warnings(zv::warningLog);
    effect->handleEvent(unknown, zv::eventCharacterAnimation);
    EXPECT_TRUE(effect->active);
    EXPECT_TRUE(effect->lasers[0].startInstance.isValid());
    EXPECT_TRUE(warnings.contains("has no animated mesh")) << warnings.text();
    EXPECT_TRUE(placedParticles().empty());
}

// In the first row, 1 misses and 4 takes its place, giving 4, 2, 3. The 4 names no bone and stays;
// then 2 misses and 3 takes its place, giving 4, 3. Hence the changed order, with bone index -1
// for the free laser and 0 for the one on root.
TEST_F(EffectObjectTest, LasersOnBonesTheSkeletonLacksAreDroppedAndTheOthersAttached) {
    const zv::ByteArray skeleton = zv::test::skeletonBytes({{"root"}, {"arm"}});
    folder.write("base/prop/rig.skel", std::string(skeleton.begin(), skeleton.end()));
    // Ranges tell the lasers apart: 1 and 2 name missing bones, 3 the first
    // bone, 4 none. Each dropped laser's place goes to the last one, which is
    // examined in turn, so two misses in a row both go.
    const std::string lasers = "Laser { Bone nose Range 1 } Laser { Bone ear Range 2 } "
                               "Laser { Bone root Range 3 } Laser { Range 4 }";
    struct Case {
        const char* head;
        std::vector<float> ranges;
        std::vector<int> bones;
        int attachErrors;
    } cases[] = {
        {"Mesh base/prop/chunk.mesh Skeleton base/prop/rig.skel ", {4, 3}, {-1, 0}, 2},
        // Without a skeleton, or without a mesh, the lasers keep their bones'
        // names and stay unattached.
        {"Mesh base/prop/chunk.mesh ", {1, 2, 3, 4}, {-1, -1, -1, -1}, 0},
        {"Skeleton base/prop/rig.skel ", {1, 2, 3, 4}, {-1, -1, -1, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        LogCapture errors(zv::errorLog);
        LogCapture debug(zv::debugLog);
        Ref<EffectObject> effect = effectOf(c.head + lasers);
        ASSERT_TRUE(effect.isValid());
        ASSERT_EQ(effect->lasers.count, c.ranges.size());
        for (std::uint32_t i = 0; i < effect->lasers.count; ++i) {
            EXPECT_EQ(effect->lasers[i].beam.range, c.ranges[i]) << i;
            EXPECT_EQ(effect->lasers[i].boneIndex, c.bones[i]) << i;
        }
        // The newline after each bone name in the checks below makes the whole name match, not
        // just its beginning.
        const std::string failed = "EffectObject failed to attach LAZER-BEEM to bone ";
        EXPECT_EQ(errors.contains(failed + "nose\n"), c.attachErrors > 0) << errors.text();
        EXPECT_EQ(errors.contains(failed + "ear\n"), c.attachErrors > 0) << errors.text();
        EXPECT_EQ(debug.contains("found bone root\t0\n"), c.attachErrors > 0) << debug.text();
        // With no laser dropped the order is that of the file, so index 2 is still the one that
        // names root.
        if (c.attachErrors == 0)
            EXPECT_EQ(effect->lasers[2].boneName, "root");
    }
}

// The same two bytes are read under both versions. Version 98 must stop after the active flag, at
// offset 1, and version 99 also takes the animation flag, at offset 2. Reading one byte too many
// would shift whatever follows in a saved game.
TEST_F(EffectObjectTest, SavedStateKeepsActiveAndReadsTheAnimationFromVersion99) {
    Ref<EffectObject> effect = effectOf("LandingZone 1");
    effect->active = true;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(effect->writeState(out));
    EXPECT_EQ(bytes.size(), 2u); // active, not animated
    for (int version : {98, 99}) {
        SCOPED_TRACE(version);
        Ref<EffectObject> loaded = effectOf("LandingZone 1");
        zv::MemReadStream in(&bytes);
        in.setVersion(version);
        ASSERT_TRUE(loaded->readState(in));
        EXPECT_TRUE(loaded->active);
        EXPECT_EQ(in.tell(), version == 98 ? 1 : 2);
    }
}

// The record with every copy of one pose's 64 bytes replaced by another's.
zv::ByteArray withPose(zv::ByteArray record, const zv::Matrix4& from, const zv::Matrix4& to) {
    // The poses are compared as raw bytes, so the one searched for must be stored bit for bit as
    // it is in memory. Both are the same size, so the record keeps its length and the iterators
    // stay good.
    const auto* a = reinterpret_cast<const std::uint8_t*>(from.M);
    const auto* b = reinterpret_cast<const std::uint8_t*>(to.M);
    bool any = false;
    for (auto at = record.begin();
         (at = std::search(at, record.end(), a, a + sizeof from.M)) != record.end();) {
        // std::copy returns the place after the bytes written, so the search goes on behind the
        // new pose and cannot find it again.
        at = std::copy(b, b + sizeof to.M, at);
        any = true;
    }
    // If nothing was replaced, the tests would go on with an ordinary pose and prove nothing about
    // the others.
    EXPECT_TRUE(any) << "the record must hold the pose";
    return record;
}

// Particle and effect objects keep a turn nothing moved bit for bit through
// every save; a pose that places nothing sensibly (parallel axes, no third
// axis, a bottom row that is not affine) is warned about, naming the file and
// the object, and made orthonormal once at reading.
TEST_F(EffectObjectTest, PosesAreKeptThroughSavesAndDegenerateOnesRepairedOnce) {
    zv::Matrix4 plain;
    plain.M[12] = 1.0f, plain.M[13] = 2.0f, plain.M[14] = 3.0f;
    // The axes lie four floats apart. Setting M[0] to 0 and M[1] to 1 turns the first axis into
    // (0, 1, 0), the same as the second. Clearing M[10] leaves the third axis without length, and
    // M[7] belongs to the bottom row.
    zv::Matrix4 parallel = plain, flat = plain, projective = plain;
    parallel.M[0] = 0.0f, parallel.M[1] = 1.0f;
    flat.M[10] = 0.0f;
    projective.M[7] = 0.25f;
    const struct {
        const char* what;
        zv::Matrix4 pose;
        bool degenerate;
    } poses[] = {{"skew turn", zv::test::skewTurn(), false},
                 {"parallel axes", parallel, true},
                 {"no third axis", flat, true},
                 {"not affine", projective, true}};
    const struct {
        const char* what;
        zv::ObjectKind kind;
        std::function<Ref<zv::Object>()> make;
    } kinds[] = {
        {"particle object", zv::ParticleObject::kind,
         [] {
             Ref<zv::ParticleObject> made(new zv::ParticleObject);
             made->setHandle(made);
             worldtest::madeObjects().push_back(made);
             EXPECT_TRUE(made->loadFile("base/particle/glow.part"));
             return Ref<zv::Object>(made);
         }},
        {"effect object", EffectObject::kind, [this] { return Ref<zv::Object>(effectOf("LandingZone 3")); }}};
    for (const auto& kind : kinds) {
        for (const auto& pose : poses) {
            SCOPED_TRACE(std::string(kind.what) + ", " + pose.what);
            Ref<zv::Object> made = kind.make();
            ASSERT_TRUE(made.isValid());
            // The object is given a plain pose and the tested one is put into the record's bytes,
            // so that it reaches the code through reading alone and setTransform has no part in
            // the result.
            made->setTransform(plain);
            const zv::ByteArray stored = withPose(worldtest::levelRecord(*made), plain, pose.pose);
            LogCapture warnings(zv::warningLog);
            Ref<zv::Object> read = worldtest::readIntoLevel(kind.kind, stored, "poses.lvl");
            ASSERT_TRUE(read.isValid());
            // Writing the object again shows what reading made of the pose: unchanged bytes for a
            // sound one, the repaired pose for a degenerate one.
            const zv::ByteArray first = worldtest::levelRecord(*read);
            if (pose.degenerate) {
                EXPECT_TRUE(warnings.contains("poses.lvl: " + read->getName() + " has a degenerate pose"))
                    << warnings.text();
                EXPECT_FALSE(zv::isDegeneratePose(read->getTransform()));
            } else {
                EXPECT_FALSE(warnings.contains("degenerate")) << warnings.text();
                EXPECT_EQ(first, stored);
            }
            // The same capture serves the second read, so the first warning has to be removed or
            // it would be taken for a new one.
            warnings.clear();
            Ref<zv::Object> reread = worldtest::readIntoLevel(kind.kind, first, "poses.lvl");
            ASSERT_TRUE(reread.isValid());
            EXPECT_FALSE(warnings.contains("degenerate")) << warnings.text();
            // The repaired pose must come through the next read and save without a change, or
            // objects would drift a little with every save.
            EXPECT_EQ(worldtest::levelRecord(*reread), first);
        }
    }
}

} // namespace

namespace {

// Adds nothing to the fixture; it gives the test below a suite name of its own.
class EffectListsTest : public EffectObjectTest {};

// A mesh-less effect has a static body, which would keep a mesh object out
// of the frame's update; the effect needs it for its lasers and pieces.
TEST_F(EffectListsTest, AnEffectIsUpdatedEveryFrameWhateverItsBody) {
    // One text has no mesh and the other has a mesh with a static body, so the test covers both
    // ways an effect comes to have a body that does not move.
    for (const char* text : {"Laser { Range 10 }", "Mesh base/prop/chunk.mesh PhysicsType Static Box"}) {
        SCOPED_TRACE(text);
        Ref<EffectObject> effect = effectOf(text);
        ASSERT_TRUE(effect.isValid());
        effect->addToLevel();
        bool listed = false;
        // The list is compared by address, so this very object must be in it, not just one of its
        // kind.
        for (zv::Object* o : level->updateList)
            listed = listed || o == effect.get();
        EXPECT_TRUE(listed);
    }
}

} // namespace
