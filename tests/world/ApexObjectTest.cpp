/*
 * Exercises level objects backed by an APEX actor, from their records in level files to damage,
 * events and impact effects. The objects are made through the level's own record reader or by
 * ApexObject::create, in two settings: one without the APEX layer, where records must still be
 * read past, and one with the layer running on asset files written to a test folder. Settings such
 * as apexLevel and apexObjectSettings are globals, which the fixture puts back after each test.
 * The last two tests cover the impact names and the distance cull as plain functions.
 */
#include <gtest/gtest.h>

#include "PhysicsLevelFixture.h"
#include "character/DamageInfo.h"
#include "character/GuyDesc.h"
#include "character/Player.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "physics/ApexIntegration.h"
#include "physics/ApexResources.h"
#include "platform/ApexEmitter.h"
#include "render/GLCaps.h"
#include "tests/character/PlayerFixture.h"
#include "tests/physics/ApexFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "world/ApexImpacts.h"
#include "world/ApexObject.h"
#include "world/Event.h"
#include "world/GlueObject.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"
#include "tests/support/BlankDriver.h"

namespace {

using zv::ApexObject;

using zv::test::BlankDriver;

// One record of the kind with the given asset name, written by the object's
// own writer, followed by a glue record.
zv::ByteArray recordThenGlue(const std::string& assetName, int version) {
    // The glue record acts as a marker: it reads correctly only if the reader stopped at the exact
    // end of the APEX record before it. The version goes on the stream before anything is written,
    // because the record's layout may depend on it.
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(version);
    zv::Ref<ApexObject> object = worldtest::adopt(new ApexObject);
    object->loadAsset(assetName, zv::Matrix4());
    object->writeLevel(out);
    zv::Ref<zv::GlueObject> glue = zv::GlueObject::create("child", "parent");
    worldtest::madeObjects().push_back(glue);
    glue->writeLevel(out);
    return bytes;
}

TEST(ApexObjectKinds, TakenFromTheEndingInAnyCase) {
    const struct {
        const char* name;
        int kind;
    } rows[] = {{"crate.pda", 3}, {"crate.PDA", 3}, {"w.awa", 4}, {"g.Gea", 5}, {"i.iea", 6},
                {"s.aea", 7},     {"x.pdb", 0},     {"da", 0},    {"", 0}};
    // The ending alone decides the kind, from 3 to 7. Another ending, a name too short to have one
    // and an empty name all give 0.
    for (const auto& row : rows)
        EXPECT_EQ(ApexObject::kindOfName(row.name), row.kind) << row.name;
}

struct ApexOffLevel : worldtest::LevelFixture {};

TEST_F(ApexOffLevel, RecordsAreReadPastAndTheNextRecordReadsRight) {
    ASSERT_FALSE(zv::isApexInUse());
    // Older versions are tried too, since the number of bytes to skip has to be right for each of
    // them even when no object is made.
    for (int version : {static_cast<int>(zv::levelFileVersion), 102, 101, 100}) {
        SCOPED_TRACE(version);
        zv::ByteArray bytes = recordThenGlue("crates/crate.pda", version);
        zv::MemReadStream in(&bytes);
        in.setVersion(version);
        EXPECT_TRUE(zv::createLevelObject(ApexObject::kind, in).isNull());
        // A null object alone is not an error. This flag tells a record that was read past from
        // one that could not be, and only the second is a broken level.
        EXPECT_FALSE(zv::lastLevelRecordUnreadable());
        zv::Ref<zv::Object> glue = zv::createLevelObject(zv::GlueObject::kind, in);
        ASSERT_TRUE(glue.isValid());
        worldtest::madeObjects().push_back(glue);
        EXPECT_EQ(dynamic_cast<zv::GlueObject&>(*glue).getChildName(), "child");
        // Both records together use up the stream, with no byte left over.
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    }
    // A record cut short cannot be read past.
    zv::ByteArray bytes = recordThenGlue("crates/crate.pda", zv::levelFileVersion);
    // Seventy bytes end inside the first record, so there is no next record to go on to.
    bytes.resize(70);
    zv::MemReadStream in(&bytes);
    in.setVersion(zv::levelFileVersion);
    EXPECT_TRUE(zv::createLevelObject(ApexObject::kind, in).isNull());
    EXPECT_TRUE(zv::lastLevelRecordUnreadable());
    // Spawns return at once.
    zv::spawnApexExplosionImpact(1, zv::Vector4(), zv::Vector4(), zv::Vector4());
    zv::spawnApexBulletImpact(3, zv::Vector4(), zv::Vector4(), zv::Vector4(), true);
}

struct ApexOnLevel : worldtest::PhysicsLevelFixture {
    BlankDriver driver;
    std::unique_ptr<zv::test::TestFolder> folder;
    void SetUp() override {
        // The driver, the folder and apexLevel are set before the base SetUp, which starts physics
        // and needs them in place. The asset files can follow, as they are read only when an
        // object asks for them.
        zv::setGLDriverInfo(&driver);
        folder = std::make_unique<zv::test::TestFolder>("apex-object", true);
        zv::apexLevel = 2;
        PhysicsLevelFixture::SetUp();
        ASSERT_TRUE(zv::isApexInUse());
        folder->write("base/apex/crate.pda", zv::test::chunkedMeshBytes("ZVDA", 3, 40.0f));
        folder->write("base/apex/steam.aea", zv::test::emitterBytes({"steam"}));
    }
    void TearDown() override {
        // The base goes first, while the driver and the folder still exist. The driver is a member
        // of this fixture, so the global pointer to it is cleared before the fixture ends.
        PhysicsLevelFixture::TearDown();
        zv::apexLevel = 0;
        zv::apexObjectSettings = zv::ApexObjectSettings();
        zv::setGLDriverInfo(nullptr);
        folder.reset();
    }
    // Writes a record and reads it back through the factory. The glue after it is checked in every
    // case, so a call also proves that a record which makes no object was consumed whole.
    zv::Ref<zv::Object> roundTrip(const std::string& name, int version = zv::levelFileVersion) {
        zv::ByteArray bytes = recordThenGlue(name, version);
        zv::MemReadStream in(&bytes);
        in.setVersion(version);
        zv::Ref<zv::Object> made = zv::createLevelObject(ApexObject::kind, in);
        zv::Ref<zv::Object> glue = zv::createLevelObject(zv::GlueObject::kind, in);
        EXPECT_TRUE(glue.isValid());
        worldtest::madeObjects().push_back(glue);
        if (made.isValid())
            worldtest::madeObjects().push_back(made);
        return made;
    }
};

TEST_F(ApexOnLevel, DestructibleBreaksUnderABlast) {
    // The name is in capitals while the file is written in lower case: neither the kind nor the
    // file lookup may depend on case.
    zv::Ref<zv::Object> made = roundTrip("base/apex/CRATE.PDA");
    ASSERT_TRUE(made.isValid());
    auto& object = dynamic_cast<ApexObject&>(*made);
    ASSERT_NE(object.getActor(), nullptr);
    EXPECT_EQ(object.getRenderables().size(), 1u);
    object.addToLevel();
    // The object hands out its actor as a general type; the .pda ending is what makes this cast
    // right.
    auto* actor = static_cast<NxDestructibleActor*>(object.getActor());
    zv::DamageInfo blast;
    blast.type = zv::damageExplosive;
    blast.amount = 30.0f;
    blast.push = zv::Vector4(0.0f, 100.0f, 0.0f, 0.0f);
    // An explosive hit counts without a hit shape. The first one brings the damage to 30, below
    // the limit of 40, so the actor holds.
    object.applyDamage(blast, nullptr);
    EXPECT_FALSE(actor->isFractured());
    object.applyDamage(blast, nullptr); // 60 past the limit of 40
    EXPECT_TRUE(actor->isFractured());
    // The update takes the bounds from the actor and gives the object its radius, even with a time
    // step of zero.
    object.update(0.0f);
    EXPECT_GT(object.radius, 0.0f);
    object.removeFromLevel();
    // Leaving the level also gives up the actor, so the pointer fetched above must not be used
    // from here on.
    EXPECT_EQ(object.getActor(), nullptr);
}

TEST_F(ApexOnLevel, ShotChunkIsFoundByItsShape) {
    zv::Ref<ApexObject> object = ApexObject::create("base/apex/crate.pda", zv::Matrix4());
    ASSERT_TRUE(object.isValid());
    worldtest::madeObjects().push_back(object);
    auto* actor = static_cast<NxDestructibleActor*>(object->getActor());
    // The shape belongs to one chunk's actor. A shot names only the shape it hit, and the object
    // has to find the chunk from it.
    NxShape* shape = actor->getChunkActor(1)->getShapes()[1];
    zv::DamageInfo shot;
    shot.amount = 30.0f;
    zv::DamageResult result;
    object->applyDamage(shot, &result); // no shape: nothing
    shot.hitShape = shape;
    object->applyDamage(shot, &result);
    EXPECT_FALSE(actor->isFractured());
    // Exactly 30 shows that the shot without a shape added nothing; otherwise the total would be
    // 60 by now and the actor broken.
    EXPECT_EQ(actor->getDamage(), 30.0f);
    object->applyDamage(shot, &result); // 60, past the limit of 40
    EXPECT_TRUE(actor->isFractured());
}

TEST_F(ApexOnLevel, DisallowedOrMissingAssetsMakeNothingButReadTheRecord) {
    zv::apexObjectSettings.allowDestructible = false;
    // A kind that is switched off makes no object, yet its record is still consumed and counts as
    // readable.
    EXPECT_TRUE(roundTrip("base/apex/crate.pda").isNull());
    EXPECT_FALSE(zv::lastLevelRecordUnreadable());
    zv::apexObjectSettings.allowDestructible = true;
    // The layer makes no wind: a wind record is read whole and makes nothing.
    worldtest::ErrorListener errors;
    EXPECT_TRUE(roundTrip("gusts.awa").isNull());
    EXPECT_TRUE(errors.contains("apex wind asset creation failed!\n"));
    // A missing file is reported under the name of its kind and does not stop the reading either:
    // roundTrip still finds the glue.
    EXPECT_TRUE(roundTrip("base/apex/missing.pda").isNull());
    EXPECT_TRUE(errors.contains("apex destructible asset creation failed!\n"));
}

TEST_F(ApexOnLevel, ACutRecordIsReportedAndStopsTheLevel) {
    zv::ByteArray bytes = recordThenGlue("base/apex/crate.pda", zv::levelFileVersion);
    std::size_t full = 0;
    {
        zv::MemReadStream in(&bytes);
        in.setVersion(zv::levelFileVersion);
        zv::Ref<zv::Object> made = zv::createLevelObject(ApexObject::kind, in);
        ASSERT_TRUE(made.isValid());
        worldtest::madeObjects().push_back(made);
        // The position after a good read is the length of the APEX record alone, without the glue
        // that follows.
        full = static_cast<std::size_t>(in.tell());
    }
    // One cut takes the last byte and the other the last five, so the record ends in the middle of
    // its closing data. The glue is gone as well, so the reader cannot borrow bytes from the next
    // record.
    for (std::size_t cut : {full - 1, full - 5}) {
        zv::ByteArray shortBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        zv::MemReadStream in(&shortBytes);
        // The stream's name is set because the error message quotes it.
        in.setName("levels/apex.lvl");
        in.setVersion(zv::levelFileVersion);
        worldtest::ErrorListener errors;
        EXPECT_TRUE(zv::createLevelObject(ApexObject::kind, in).isNull());
        EXPECT_TRUE(zv::lastLevelRecordUnreadable());
        EXPECT_TRUE(errors.contains("Apex: levels/apex.lvl: file ends inside an apex object's record\n"))
            << errors.text();
    }
}

TEST_F(ApexOnLevel, AnObjectOutlivingTheLayerLetsGoOfNothing) {
    zv::Ref<ApexObject> object = ApexObject::create("base/apex/crate.pda", zv::Matrix4());
    ASSERT_TRUE(object.isValid());
    ASSERT_NE(object->getActor(), nullptr);
    zv::shutdownPhysics(); // the layer and its actors go first
    // The actor was destroyed with the layer, so the object may only forget its pointer here and
    // must not release the actor a second time.
    object->removeFromLevel();
    EXPECT_EQ(object->getActor(), nullptr);
    object.deleteObject();
    // Physics is started again so that the base TearDown finds it running, as after the other
    // tests.
    ASSERT_TRUE(zv::initPhysics());
}

TEST_F(ApexOnLevel, SimpleEmitterFollowsActivateAndDeactivate) {
    zv::Ref<ApexObject> object = ApexObject::create("base/apex/steam.aea", zv::Matrix4());
    ASSERT_TRUE(object.isValid());
    worldtest::madeObjects().push_back(object);
    auto* emitter = static_cast<NxEmitterActor*>(object->getActor());
    ASSERT_NE(emitter, nullptr);
    // Activating sets the emission rate and deactivating sets it to 0. Sprites appear only once a
    // frame has run, hence the step between the two events.
    object->handleEvent(zv::EventFactory::create(zv::eventActivate), zv::eventActivate);
    EXPECT_EQ(emitter->getRateHigh(), 1000.0f);
    frame(0.1f);
    EXPECT_GT(emitter->getLiveSprites(), 0u);
    object->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
    EXPECT_EQ(emitter->getRateHigh(), 0.0f);
}

TEST_F(ApexOnLevel, WithoutVisTheSphereIsEndless) {
    zv::Ref<ApexObject> object = ApexObject::create("base/apex/crate.pda", zv::Matrix4());
    ASSERT_TRUE(object.isValid());
    worldtest::madeObjects().push_back(object);
    object->update(0.0f);
    // The diagonal is sqrt(4 + 4 + 4) = sqrt(12), about 3.46, so the radius is about 1.73.
    EXPECT_NEAR(object->radius, std::sqrt(12.0f) / 2.0f, 1e-3f); // half the 2 x 2 x 2 box's diagonal
    zv::apexObjectSettings.vis = false;
    // The setting is looked at during the update, so the radius changes only after another one.
    object->update(0.0f);
    EXPECT_TRUE(std::isinf(object->radius));
}

TEST_F(ApexOnLevel, ImpactEmittersLoadTheirSetsAndSpawnWithinReach) {
    // Both emitter files have to exist before loadApexImpacts, which builds the tables from the
    // set names inside them. The last argument is the number of sprites that one spawn adds, as
    // the counts below show.
    folder->write("base/apex/impact_emitters/explosivesEmitter.iea",
                  zv::test::emitterBytes({"grenade", "tinyForce", "none"}, 5));
    std::vector<std::string> materials;
    // The names run from "12" down to "0", so material 0 is set 12 and material 12 is set 0. A
    // table that merely copied the material number would fail.
    for (int i = 12; i >= 0; --i)
        materials.push_back(std::to_string(i));
    folder->write("base/apex/impact_emitters/smallArmsEmitter.iea", zv::test::emitterBytes(materials, 3));
    zv::loadApexImpacts();
    const int* explosion = zv::apexExplosionSetTable();
    // The explosion table is indexed by impact and holds the position of the set with that name in
    // the file. An impact that the file does not name, such as the horse, gets -1.
    EXPECT_EQ(explosion[zv::apexImpactNone], 2);
    EXPECT_EQ(explosion[zv::apexImpactGrenade], 0);
    EXPECT_EQ(explosion[zv::apexImpactTinyForce], 1);
    EXPECT_EQ(explosion[zv::apexImpactHorse], -1);
    EXPECT_EQ(zv::apexBulletSetTable()[0], 12);
    EXPECT_EQ(zv::apexBulletSetTable()[12], 0);

    // The viewer: the level's player at the origin, looking along -z.
    folder->write("base/character/player.guy", playertest::playerGuy);
    // Culling is measured from the player's eye and view direction, so the positions below only
    // have a meaning once the player is in the level.
    zv::Ref<zv::Player> player = worldtest::adopt(new zv::Player);
    const float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(player->init(zv::Vector4(0, 0, 0, 1), angles));
    player->addToLevel();
    ASSERT_NEAR(player->getViewDirection().z, -1.0f, 1e-5f);
    zv::setFieldOfView(60.0f);
    auto liveSprites = [&] {
        std::uint32_t n = 0;
        // The cast to an emitter actor holds because the only APEX objects this test puts in the
        // level are impact emitters.
        for (zv::Object* object : level->updateList)
            if (auto* apex = dynamic_cast<ApexObject*>(object))
                n += static_cast<NxEmitterActor*>(apex->getActor())->getLiveSprites();
        return n;
    };
    zv::spawnApexExplosionImpact(zv::apexImpactGrenade, zv::Vector4(0, 0, -150, 1), zv::Vector4(0, 1, 0, 0),
                                 zv::Vector4());
    // The grenade 150 units ahead spawns its 5 sprites. The next one is only 100 away but behind
    // the viewer, where distance weighs more, and the count stays at 5.
    EXPECT_EQ(liveSprites(), 5u);
    zv::spawnApexExplosionImpact(zv::apexImpactGrenade, zv::Vector4(0, 0, 100, 1), zv::Vector4(0, 1, 0, 0),
                                 zv::Vector4());
    EXPECT_EQ(liveSprites(), 5u);
    // A large bullet impact also throws the explosion emitter's tiny force.
    zv::spawnApexBulletImpact(3, zv::Vector4(0, 0, -60, 1), zv::Vector4(0, 1, 0, 0), zv::Vector4(), true);
    // Five from the grenade, three from the small arms emitter and five from the tiny force.
    EXPECT_EQ(liveSprites(), 5u + 3u + 5u);
    zv::spawnApexBulletImpact(3, zv::Vector4(0, 0, -60, 1), zv::Vector4(0, 1, 0, 0), zv::Vector4(), false);
    // The same place without the large flag adds nothing, as an ordinary bullet impact has a
    // shorter reach.
    EXPECT_EQ(liveSprites(), 13u);
    // A material outside the table throws nothing.
    zv::spawnApexBulletImpact(40, zv::Vector4(0, 0, -10, 1), zv::Vector4(0, 1, 0, 0), zv::Vector4(), false);
    // At 10 units ahead distance is no obstacle, so it is the material number 40 that stops this
    // one.
    EXPECT_EQ(liveSprites(), 13u);
    // Impact emitters are never stored in level files.
    for (zv::Object* object : level->updateList)
        if (dynamic_cast<ApexObject*>(object)) {
            EXPECT_FALSE(object->isPersistent());
        }
    // The player's description was read from this test's folder, so it is dropped before another
    // test can pick it up from the cache.
    zv::clearGuyCache();
}

TEST(ApexImpactNames, IndexIgnoresCaseAndSlashes) {
    EXPECT_EQ(zv::getApexImpactIndex("TINYFORCE"), 8);
    EXPECT_EQ(zv::getApexImpactIndex("none"), 0);
    EXPECT_EQ(zv::getApexImpactIndex("largeforce"), 9);
    zv::test::LogCapture errors(zv::errorLog);
    // An unknown name falls back to 0, the same index as "none", so only the log tells the two
    // apart.
    EXPECT_EQ(zv::getApexImpactIndex("boom"), 0);
    EXPECT_EQ(errors.text(), "Invalid ApexImpact name 'boom'!\n");
}

TEST(ApexImpactCulling, DistanceWithTheViewBias) {
    const zv::Vector4 eye(0, 0, 0, 1), ahead(0, 0, -1, 0);
    // The expected results fit distance x (1 + bias x share) compared with the cull distance,
    // where the share is 0 straight ahead, a half to the side and 1 behind. Thirty units behind
    // with a bias of 4 gives 30 + 120 = 150, under 180. A hundred to the side with a bias of 0.5
    // gives 100 + 25 = 125. A field of view of 20 doubles the limit while 25 does not. At the
    // viewer there is no direction to weigh, and the effect spawns.
    const struct {
        zv::Vector4 at;
        float fov, cullDistance, bias;
        bool spawned;
    } rows[] = {
        {{0, 0, -150, 1}, 60, 180, 4, true},  // in front: 150 < 180
        {{0, 0, 100, 1}, 60, 180, 4, false},  // behind: 100 + 4 x 100 = 500
        {{0, 0, 30, 1}, 60, 180, 4, true},    // behind but near: 150
        {{0, 0, -200, 1}, 20, 180, 4, true},  // zoomed: limit 360
        {{0, 0, -200, 1}, 25, 180, 4, false}, // not zoomed at 25
        {{100, 0, 0, 1}, 60, 180, 0.5f, true}, // beside: half the bias
        {{0, 0, 0, 1}, 60, 50, 3, true},      // at the viewer
    };
    for (const auto& row : rows)
        EXPECT_EQ(zv::passesApexImpactCull(row.at, eye, ahead, row.fov, row.cullDistance, row.bias), row.spawned)
            << row.at.x << "," << row.at.z << " fov " << row.fov;
}

} // namespace
