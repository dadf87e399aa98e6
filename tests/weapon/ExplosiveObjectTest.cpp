// Explosive objects over a physics scene: the fuse, contacts, bullets, the
// shrapnel, homing on a target that goes, and the sound and rattle scales.

#include "weapon/ExplosiveObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "character/DamageInfo.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsWorld.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "tests/world/PhysicsLevelFixture.h"
#include "world/ObjectFactory.h"
#include "world/SavedObjects.h"

namespace {

using zv::Vector4;

// A level object that keeps every hit it takes.
class StruckBody : public worldtest::TestObject {
public:
    zv::ObjectKind getKind() const override { return 99; }
    void applyDamage(zv::DamageInfo& damage, void* extra) override {
        (void)extra;
        hits.push_back(damage);
    }
    std::vector<zv::DamageInfo> hits;
};

class ExplosiveObjectTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        zv::ByteArray bytes = zv::test::meshBytes(*zv::test::cubeMesh(0.1f));
        folder.write("bomb.mesh", std::string(bytes.begin(), bytes.end()));
    }
    void TearDown() override {
        // The physics shutdown still reads the actors' user data.
        PhysicsLevelFixture::TearDown();
        mUserData.clear();
    }

    zv::GrenadeDesc description() const {
        zv::GrenadeDesc desc;
        desc.mesh = folder.path("bomb.mesh");
        desc.shape = 3;
        desc.fuse = 1.0f;
        desc.radius = 4.0f;
        return desc;
    }
    zv::Ref<zv::ExplosiveObject> make(const zv::GrenadeDesc& desc, const Vector4& at = Vector4(0, 50, 0, 1)) {
        zv::Ref<zv::ExplosiveObject> bomb = zv::ExplosiveObject::create(desc, Vector4());
        EXPECT_TRUE(bomb.isValid());
        if (bomb.isValid()) {
            worldtest::madeObjects().push_back(bomb);
            bomb->setPosition(at);
        }
        return bomb;
    }
    // A static box of half extents e at c in the group, owned by a new
    // object that keeps its hits.
    zv::Ref<StruckBody> block(const Vector4& c, const Vector4& e, std::uint16_t group, NxActor** made = nullptr) {
        zv::Ref<StruckBody> owner = worldtest::adopt(new StruckBody);
        owner->setPosition(Vector4(c.x, c.y, c.z, 1.0f));
        NxBoxShapeDesc shape;
        shape.dimensions = NxVec3(e.x, e.y, e.z);
        shape.group = group;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose.t = NxVec3(c.x, c.y, c.z);
        NxActor* actor = zv::createActor(desc);
        EXPECT_NE(actor, nullptr);
        mUserData.push_back(std::make_unique<zv::ActorUserData>());
        const zv::Ref<zv::Object> base = owner;
        mUserData.back()->set(base.weak(), base.weak());
        actor->userData = mUserData.back().get();
        if (made)
            *made = actor;
        return owner;
    }
    // A contact between the explosive and the owner of another actor.
    static NxContactPair contact(zv::ExplosiveObject& bomb, NxActor* other) {
        NxContactPair pair;
        pair.actors[0] = bomb.getPhysicsNode()->getActor();
        pair.actors[1] = other;
        return pair;
    }

    // Entered, so that nothing under the test program's own folder is read.
    zv::test::TestFolder folder{"explosive", true};

private:
    std::vector<std::unique_ptr<zv::ActorUserData>> mUserData;
};

TEST_F(ExplosiveObjectTest, WithoutVariationItExplodesInTheFirstUpdateThatReachesTheFuse) {
    zv::Ref<zv::ExplosiveObject> bomb = make(description());
    bomb->addToLevel();
    bomb->arm(true);
    EXPECT_EQ(bomb->getFuseClock(), 0.0f);
    bomb->update(0.25f);
    bomb->update(0.5f);
    EXPECT_FALSE(bomb->isDeleteFlagged());
    bomb->update(0.25f);
    EXPECT_EQ(bomb->getFuseClock(), 1.0f);
    EXPECT_TRUE(bomb->isDeleteFlagged());
    // Unarmed, the clock runs but nothing goes off.
    zv::Ref<zv::ExplosiveObject> dud = make(description());
    dud->addToLevel();
    dud->update(5.0f);
    EXPECT_FALSE(dud->isDeleteFlagged());
}

TEST_F(ExplosiveObjectTest, ItsDragAloneSlowsItsFlightWhateverItsMeshIsMadeOf) {
    // The mesh's material (none: the default one) damps a body of its own;
    // the explosive flies with its description's drag instead.
    for (float drag : {0.0f, 0.5f}) {
        zv::GrenadeDesc desc = description();
        desc.drag = drag;
        zv::Ref<zv::ExplosiveObject> bomb = zv::ExplosiveObject::create(desc, Vector4(10, 0, 0, 0));
        ASSERT_TRUE(bomb.isValid());
        worldtest::madeObjects().push_back(bomb);
        // Each in its own stretch of air.
        bomb->setPosition(Vector4(0, 50, 20.0f * drag, 1));
        bomb->addToLevel();
        for (int i = 0; i < 60; ++i)
            frame();
        NxActor* actor = bomb->getPhysicsNode()->getActor();
        ASSERT_NE(actor, nullptr);
        EXPECT_NEAR(actor->getLinearVelocity().x, 10.0f * std::exp(-drag), 0.1f) << "drag " << drag;
    }
}

TEST_F(ExplosiveObjectTest, ASavedGameKeepsOneInFlightAndItFliesOnAndGoesOff) {
    // Cached under a name below the data folder, as the game's are.
    const std::string file = "base/weapon/saved.gren";
    zv::grenadeDescCache.insert(file, zv::Ref<zv::GrenadeDesc>(new zv::GrenadeDesc(description())));
    const zv::Ref<zv::GrenadeDesc> cached = zv::grenadeDescCache.find(file);
    zv::Ref<zv::ExplosiveObject> bomb = zv::ExplosiveObject::create(*cached, Vector4(3, 4, -5, 0));
    ASSERT_TRUE(bomb.isValid());
    worldtest::madeObjects().push_back(bomb);
    EXPECT_EQ(bomb->descFile, file);
    bomb->setPosition(Vector4(2, 50, 1, 1));
    // Not thrown yet: not kept.
    EXPECT_FALSE(bomb->isSavable());
    bomb->addToLevel();
    bomb->arm(true);
    bomb->setPlayerThrown(true);
    bomb->getDamageRecord().attackerTeams = 5;
    bomb->fuseClock = 0.4f;
    bomb->getPhysicsNode()->getActor()->setAngularVelocity(NxVec3{0.5f, 1.0f, -0.25f});
    bomb->touched = true;
    ASSERT_TRUE(bomb->isSavable());
    // One of its own description, and one gone off, are not kept.
    zv::Ref<zv::ExplosiveObject> own = make(description());
    own->addToLevel();
    own->arm(true);
    EXPECT_FALSE(own->isSavable());

    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    ASSERT_TRUE(bomb->writeLevel(out));
    const auto read = [&](const zv::ByteArray& from) {
        zv::MemReadStream in(&from);
        in.setVersion(static_cast<int>(zv::levelFileVersion));
        zv::Ref<zv::Object> made = zv::createSavedObject(zv::ExplosiveObject::kind, in);
        if (made.isValid())
            worldtest::madeObjects().push_back(made);
        return made;
    };
    zv::Ref<zv::Object> made = read(bytes);
    auto* loaded = dynamic_cast<zv::ExplosiveObject*>(made.get());
    ASSERT_NE(loaded, nullptr);
    loaded->addToLevel();
    loaded->resolveReferences();
    EXPECT_EQ(loaded->getName(), bomb->getName());
    EXPECT_EQ(loaded->descFile, file);
    EXPECT_TRUE(loaded->isArmed());
    EXPECT_TRUE(loaded->isTouched());
    EXPECT_EQ(loaded->getFuseClock(), 0.4f);
    EXPECT_EQ(loaded->getDesc().fuse, 1.0f);
    EXPECT_EQ(loaded->getDamageRecord().fromPlayer, 1);
    EXPECT_EQ(loaded->getDamageRecord().attackerTeams, 5);
    const Vector4 at = loaded->getPosition();
    EXPECT_EQ(at.x, 2.0f);
    EXPECT_EQ(at.y, 50.0f);
    EXPECT_EQ(at.z, 1.0f);
    NxActor* actor = loaded->getPhysicsNode()->getActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->getLinearVelocity().x, 3.0f);
    EXPECT_EQ(actor->getLinearVelocity().z, -5.0f);
    EXPECT_EQ(actor->getAngularVelocity().y, 1.0f);
    // It writes the same record again, and goes off when its fuse runs out.
    zv::ByteArray again;
    zv::MemWriteStream againOut(&again);
    againOut.setVersion(static_cast<int>(zv::levelFileVersion));
    ASSERT_TRUE(loaded->writeLevel(againOut));
    EXPECT_EQ(again, bytes);
    loaded->update(0.5f);
    EXPECT_FALSE(loaded->isDeleteFlagged());
    loaded->update(0.2f);
    EXPECT_TRUE(loaded->isDeleteFlagged());
    EXPECT_FALSE(loaded->isSavable());

    // A description that is gone leaves it out, said so, with the record
    // read through; a record cut short marks the stream unreadable.
    zv::grenadeDescCache.insert(file, {});
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_FALSE(read(bytes).isValid());
    EXPECT_FALSE(zv::lastLevelRecordUnreadable());
    EXPECT_TRUE(errors.contains("saved.gren', which cannot be loaded")) << errors.text();
    for (std::size_t cut : {std::size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        const zv::ByteArray part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(read(part).isValid()) << "cut at " << cut;
        EXPECT_TRUE(zv::lastLevelRecordUnreadable()) << "cut at " << cut;
    }
    // A level file never holds one.
    zv::MemReadStream level(&bytes);
    level.setVersion(static_cast<int>(zv::levelFileVersion));
    EXPECT_FALSE(zv::createLevelObject(zv::ExplosiveObject::kind, level).isValid());
}

TEST_F(ExplosiveObjectTest, AContactSetsOffAnImpactExplosiveExceptAgainstAnotherOrDuringLaunchGrace) {
    zv::GrenadeDesc desc = description();
    desc.explodeOnImpact = true;
    zv::Ref<zv::ExplosiveObject> other = make(desc, Vector4(5, 50, 0, 1));
    NxActor* wallActor = nullptr;
    block(Vector4(0, 40, 0, 0), Vector4(1, 1, 1, 0), zv::NVX_OBJECT_GROUP, &wallActor);
    ASSERT_NE(wallActor, nullptr);

    zv::Ref<zv::ExplosiveObject> bomb = make(desc);
    bomb->arm(true);
    NxContactPair withBomb = contact(*bomb, other->getPhysicsNode()->getActor());
    bomb->onContact(withBomb, 0);
    EXPECT_EQ(bomb->getDesc().fuse, 1.0f);
    NxContactPair withWall = contact(*bomb, wallActor);
    bomb->onContact(withWall, 0);
    EXPECT_EQ(bomb->getDesc().fuse, 0.0f);

    // A rocket ignites at 0.5: until 0.7 a contact does not set it off.
    desc.propelled = true;
    desc.propulsionStartTimer = 0.5f;
    zv::Ref<zv::ExplosiveObject> rocket = make(desc);
    rocket->arm(true);
    rocket->fuseClock = 0.65f;
    NxContactPair early = contact(*rocket, wallActor);
    rocket->onContact(early, 0);
    EXPECT_EQ(rocket->getDesc().fuse, 1.0f);
    rocket->fuseClock = 0.75f;
    rocket->onContact(early, 0);
    EXPECT_EQ(rocket->getDesc().fuse, 0.0f);
}

TEST_F(ExplosiveObjectTest, OnlyBulletsAboveTwentyArmOrDetonateIt) {
    const struct {
        std::uint32_t type;
        float amount;
        bool counts;
    } cases[] = {
        {zv::damageProjectile, 20.0f, false}, {zv::damageSmallProjectile, 5.0f, false},
        {zv::damageExplosive, 500.0f, false}, {zv::damageMelee, 500.0f, false},
        {zv::damageProjectile, 20.5f, true},  {zv::damageSmallProjectile, 90.0f, true},
    };
    for (const auto& c : cases) {
        zv::Ref<zv::ExplosiveObject> bomb = make(description());
        bomb->arm(true);
        zv::DamageInfo hit;
        hit.type = c.type;
        hit.amount = c.amount;
        bomb->applyDamage(hit, nullptr);
        if (c.counts) {
            EXPECT_LT(bomb->getDesc().fuse, 0.15f) << c.amount;
        } else {
            EXPECT_EQ(bomb->getDesc().fuse, 1.0f) << c.type << " " << c.amount;
        }
        // An unarmed one is armed one time in a hundred at most.
        zv::Ref<zv::ExplosiveObject> unarmed = make(description());
        int armed = 0;
        for (int shot = 0; shot < 50 && !unarmed->isArmed(); ++shot) {
            unarmed->applyDamage(hit, nullptr);
            armed += unarmed->isArmed() ? 1 : 0;
        }
        if (!c.counts)
            EXPECT_EQ(armed, 0);
    }
}

TEST_F(ExplosiveObjectTest, FortyShrapnelTracesPassRoomsAndStrikeWhatStandsAround) {
    // Rooms (group 3) close by, objects further out: every splinter passes
    // the rooms and strikes the objects.
    std::vector<zv::Ref<StruckBody>> rooms, walls;
    for (const float side : {-1.0f, 1.0f}) {
        rooms.push_back(block(Vector4(6 * side, 0, 0, 0), Vector4(0.2f, 30, 30, 0), zv::NVX_ROOM_GROUP));
        rooms.push_back(block(Vector4(0, 0, 6 * side, 0), Vector4(30, 30, 0.2f, 0), zv::NVX_ROOM_GROUP));
        walls.push_back(block(Vector4(12 * side, 0, 0, 0), Vector4(0.2f, 30, 30, 0), zv::NVX_OBJECT_GROUP));
        walls.push_back(block(Vector4(0, 0, 12 * side, 0), Vector4(30, 30, 0.2f, 0), zv::NVX_OBJECT_GROUP));
    }
    rooms.push_back(block(Vector4(0, 6, 0, 0), Vector4(30, 0.2f, 30, 0), zv::NVX_ROOM_GROUP));
    walls.push_back(block(Vector4(0, 12, 0, 0), Vector4(30, 0.2f, 30, 0), zv::NVX_OBJECT_GROUP));
    zv::Ref<zv::ExplosiveObject> bomb = make(description(), Vector4(0, -1, 0, 1));
    bomb->addToLevel();
    bomb->explode();
    std::size_t roomHits = 0, wallHits = 0;
    for (const auto& r : rooms)
        roomHits += r->hits.size();
    for (const auto& w : walls) {
        wallHits += w->hits.size();
        for (const zv::DamageInfo& hit : w->hits) {
            EXPECT_EQ(hit.type, zv::damageProjectile);
            EXPECT_TRUE(hit.shrapnelFlag);
            EXPECT_EQ(hit.attacker, bomb.get());
            EXPECT_GE(hit.amount, 50.0f);
            EXPECT_LT(hit.amount, 150.0f);
            EXPECT_NEAR(hit.direction.length(), 100.0f, 1e-3f);
        }
    }
    EXPECT_EQ(roomHits, 0u);
    EXPECT_EQ(wallHits, 40u);
}

TEST_F(ExplosiveObjectTest, TheBlastIsHeardWithinTwiceItsRadius) {
    const auto brainAt = [](float x) {
        zv::Ref<zv::AiBrain> brain = zv::AiBrain::create(nullptr);
        brain->entity = zv::createAiEntity();
        brain->entity->setPosition(x, 0.0f, 0.0f);
        brain->entity->addTeam(1);
        return brain;
    };
    zv::Ref<zv::AiBrain> near = brainAt(7.9f), far = brainAt(8.2f);
    zv::Ref<zv::ExplosiveObject> bomb = make(description(), Vector4(0, 0, 0, 1)); // radius 4
    bomb->explode();
    EXPECT_TRUE(near->getSoundReceiver().hasHeard());
    EXPECT_FALSE(far->getSoundReceiver().hasHeard());
    zv::freeBrainList();
}

TEST_F(ExplosiveObjectTest, AHomingTargetThatGoesLeavesTheTargetPointOrABallisticFlight) {
    zv::GrenadeDesc desc = description();
    desc.homing = true;
    desc.homingRadius = 2.0f;
    zv::Ref<zv::ExplosiveObject> bomb = make(desc, Vector4(0, 50, 0, 1));
    zv::Ref<zv::Object> target = worldtest::TestObject::make();
    target->setPosition(Vector4(0, 50, 1, 1));
    bomb->setTarget(target);
    // The target goes; without a point the explosive flies on.
    target.deleteObject();
    bomb->updateGuidance(0.1f);
    EXPECT_EQ(bomb->getDesc().fuse, 1.0f);
    // With a point near it, it homes there and arrives at once.
    bomb->setTargetPoint(zv::Ref<Vector4>(new Vector4(0, 51, 0, 1)));
    bomb->updateGuidance(0.1f);
    EXPECT_EQ(bomb->getDesc().fuse, 0.0f);
}

TEST(ExplosiveScalesTest, BounceVolumeAndBlastRattleFollowTheirRamps) {
    const struct {
        float speed, volume;
    } bounces[] = {{6.0f, 0.1f}, {10.0f, 0.5f}, {15.0f, 1.0f}, {40.0f, 1.0f}};
    for (const auto& b : bounces)
        EXPECT_FLOAT_EQ(zv::bounceVolumeOf(b.speed), b.volume) << b.speed;
    const struct {
        float distance, radius, rattle;
    } rattles[] = {{0.0f, 10.0f, 4.0f}, {10.0f, 10.0f, 3.0f}, {29.9f, 10.0f, 1.01f}, {30.0f, 10.0f, 0.0f}};
    for (const auto& r : rattles)
        EXPECT_NEAR(zv::blastRattleOf(r.distance, r.radius), r.rattle, 1e-4f) << r.distance;
}

TEST(ExplosiveScalesTest, TheThrowIsHeardOnceWhereverAVariedFuseStartsTheClock) {
    // Only the first update after the launch plays it: a clock started below
    // zero would otherwise replay it every update, one started above the
    // first step would never play it.
    const struct {
        std::uint16_t updatesBefore;
        bool plays;
    } cases[] = {{0, true}, {1, false}, {7, false}, {0xFFFF, false}};
    for (const auto& c : cases)
        EXPECT_EQ(zv::throwSoundDue(c.updatesBefore), c.plays) << c.updatesBefore;
}

} // namespace

namespace {

TEST(ExplosiveHomingTest, ThePullIsTheForceAtOneAndGrowsAsTheExplosiveClosesIn) {
    const struct {
        float distance, factor;
    } cases[] = {{1.0f, 1.0f}, {0.2f, 1.8f}, {0.5f, 1.2f}, {1e6f, 0.8f}};
    for (const auto& c : cases)
        EXPECT_NEAR(zv::homingPullOf(50.0f, c.distance), 50.0f * c.factor, 1e-3f) << c.distance;
}

TEST_F(ExplosiveObjectTest, AHomingExplosiveOnItsAimPointGetsNoPull) {
    zv::GrenadeDesc desc = description();
    desc.homing = true;
    desc.homingForce = 10.0f;
    desc.homingRadius = 0.0f;
    zv::Ref<zv::ExplosiveObject> bomb = make(desc, Vector4(0, 50, 0, 1));
    bomb->homingOffset = Vector4();
    // Right on the point: it goes off and is not pulled.
    bomb->setTargetPoint(zv::Ref<Vector4>(new Vector4(0, 50, 0, 1)));
    bomb->updateGuidance(0.1f);
    EXPECT_EQ(bomb->getDesc().fuse, 0.0f);
    EXPECT_EQ(bomb->homingCommand.vector.lengthSquared(), 0.0f);
    // A unit away the pull is the force, towards the point.
    bomb->desc.fuse = 1.0f;
    bomb->setTargetPoint(zv::Ref<Vector4>(new Vector4(0, 51, 0, 1)));
    bomb->updateGuidance(0.1f);
    EXPECT_NEAR(bomb->homingCommand.vector.y, 10.0f, 1e-4f);
    EXPECT_TRUE(std::isfinite(bomb->homingCommand.vector.x));
}

// A propelled explosive with casing pieces centred on it and a motor effect
// of no systems.
class ExplosiveCasingTest : public ExplosiveObjectTest {
protected:
    void SetUp() override {
        ExplosiveObjectTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            zv::Ref<zv::Mesh> piece = zv::test::cubeMesh(0.05f);
            zv::ByteArray bytes = zv::test::meshBytes(*piece);
            const std::string name = "casing" + std::to_string(i) + ".mesh";
            folder.write(name, std::string(bytes.begin(), bytes.end()));
        }
        folder.write("motor.pfx", "// no systems\n");
    }
    zv::GrenadeDesc propelled(int pieces) const {
        zv::GrenadeDesc desc = description();
        desc.propelled = true;
        desc.propulsionStartTimer = 0.5f;
        desc.propulsionStopTimer = 1.0f;
        // Relative: effect names never reach beyond the game's folder.
        desc.propulsionEffect = "motor.pfx";
        desc.fuse = 10.0f;
        for (int i = 0; i < pieces; ++i)
            desc.casingPieces.push_back(zv::Mesh::load(folder.path("casing" + std::to_string(i) + ".mesh")));
        return desc;
    }
    std::size_t meshObjects() const {
        std::size_t n = 0;
        for (std::uint32_t i = 0; i < level->allObjects.size(); ++i)
            if (level->allObjects[i].isValid() && level->allObjects[i]->getKind() == zv::MeshObject::kind)
                ++n;
        return n;
    }
};

TEST_F(ExplosiveCasingTest, TheCasingFliesOffOnlyInTheFrameThatCrossesHalfTheStart) {
    const struct {
        float clockBefore;
        std::size_t ejected;
    } cases[] = {{0.2f, 2}, {0.3f, 0}, {0.6f, 0}};
    for (const auto& c : cases) {
        zv::Ref<zv::ExplosiveObject> bomb = make(propelled(2));
        ASSERT_TRUE(bomb.isValid());
        ASSERT_EQ(bomb->casingInstances.size(), 2u);
        const std::size_t before = meshObjects();
        bomb->fuseClock = c.clockBefore + 0.1f;
        bomb->updatePropulsion(0.1f);
        EXPECT_EQ(meshObjects() - before, c.ejected) << c.clockBefore;
        EXPECT_EQ(bomb->casingInstances.empty(), c.ejected > 0) << c.clockBefore;
    }
}

TEST_F(ExplosiveCasingTest, WithoutAMotorEffectNothingFliesOffAndAStoppedMotorNeverPushes) {
    zv::GrenadeDesc desc = propelled(2);
    desc.propulsionEffect.clear();
    zv::Ref<zv::ExplosiveObject> bomb = make(desc);
    const std::size_t before = meshObjects();
    bomb->fuseClock = 0.3f;
    bomb->updatePropulsion(0.1f);
    EXPECT_EQ(meshObjects(), before);
    EXPECT_EQ(bomb->casingInstances.size(), 2u);
    EXPECT_TRUE(std::isfinite(bomb->thrustCommand.vector.x));
}

TEST_F(ExplosiveCasingTest, APieceCentredOnTheShellIsLetGoWithoutAPush) {
    zv::Ref<zv::ExplosiveObject> bomb = make(propelled(3));
    ASSERT_EQ(bomb->casingInstances.size(), 3u);
    bomb->fuseClock = 0.3f;
    bomb->updatePropulsion(0.1f);
    frame();
    // Every piece is in the level with finite placement: no NaN push.
    std::size_t pieces = 0;
    for (std::uint32_t i = 0; i < level->allObjects.size(); ++i) {
        zv::Object* o = level->allObjects[i].get();
        if (!o || o->getKind() != zv::MeshObject::kind)
            continue;
        ++pieces;
        const Vector4 p = o->getPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
    EXPECT_EQ(pieces, 3u);
}

// A closed box of one chunk from (x0, y0, z0) to (x1, y1, z1): the MA-22's
// shell and the two halves of its casing, which lie either side of its axis.
zv::Ref<zv::Mesh> boxMesh(float x0, float y0, float z0, float x1, float y1, float z1) {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& chunk = mesh->chunk(0);
    chunk.name = "box";
    std::vector<float> points;
    for (int i = 0; i < 8; ++i)
        points.insert(points.end(), {i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0});
    chunk.vertexCount = 8;
    chunk.positions = zv::test::newArray(points);
    const std::vector<std::uint32_t> faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    chunk.indexCount = static_cast<std::uint32_t>(faces.size());
    chunk.indices = zv::test::newArray(faces);
    mesh->computeBounds();
    return mesh;
}

// A burst of two shells as the MA-22 fires it: both launched by the player
// from one point, a little apart, each throwing off its two casing halves
// (which start inside it) on the way to its motor's ignition. Every shell
// keeps the heading it was launched on through the casing's ejection and
// the motor's burn, at the frame lengths of a fast and of a slow run.
TEST_F(ExplosiveCasingTest, ABurstKeepsItsAimedHeadingWhileTheCasingsFlyOff) {
    const auto write = [&](const std::string& name, const zv::Ref<zv::Mesh>& mesh) {
        zv::ByteArray bytes = zv::test::meshBytes(*mesh);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    };
    write("shell.mesh", boxMesh(-0.08f, -0.08f, -0.35f, 0.08f, 0.08f, 0.35f));
    write("left.mesh", boxMesh(-0.09f, -0.09f, -0.2f, 0.0f, 0.09f, 0.2f));
    write("right.mesh", boxMesh(0.0f, -0.09f, -0.2f, 0.09f, 0.09f, 0.2f));
    zv::GrenadeDesc desc = propelled(0);
    desc.mesh = folder.path("shell.mesh");
    desc.shape = 4;
    desc.explodeOnImpact = true;
    desc.velocityAlign = true;
    desc.propulsionStartTimer = 0.3f;
    desc.propulsionStopTimer = 1.6f;
    desc.propulsionForce = 30.0f;
    desc.propulsionForceVertical = 2.0f;
    desc.propulsionDir = Vector4(0.0f, 0.0f, -1.0f, 0.0f);
    desc.fuse = 12.0f;
    desc.casingPieces = {zv::Mesh::load(folder.path("left.mesh")), zv::Mesh::load(folder.path("right.mesh"))};
    block(Vector4(0.0f, -1.0f, 0.0f, 1.0f), Vector4(300.0f, 1.0f, 300.0f, 0.0f), zv::NVX_ROOM_GROUP);

    const struct {
        float step;
        float z; // where the burst starts, clear of the others
    } cases[] = {{0.1f, 0.0f}, {1.0f / 60.0f, 100.0f}};
    for (const auto& c : cases) {
        const std::size_t piecesBefore = meshObjects();
        // High enough that nothing lands within the 0.8 s watched.
        const Vector4 origin(0.0f, 40.0f, c.z, 1.0f);
        const Vector4 headings[] = {Vector4(1.0f, -0.05f, -0.035f, 0.0f).normalized(),
                                    Vector4(1.0f, -0.05f, 0.035f, 0.0f).normalized()};
        std::vector<zv::Ref<zv::ExplosiveObject>> burst;
        for (const Vector4& heading : headings) {
            zv::Ref<zv::ExplosiveObject> shell = make(desc, origin);
            ASSERT_TRUE(shell.isValid());
            ASSERT_TRUE(zv::launchExplosive(shell, zv::Ray(origin, heading), 30.0f, true));
            burst.push_back(shell);
        }
        for (float t = 0.0f; t < 0.8f; t += c.step)
            frame(c.step);
        EXPECT_EQ(meshObjects() - piecesBefore, 4u) << "step " << c.step << ": the casings did not fly off";
        for (std::size_t i = 0; i < burst.size(); ++i) {
            ASSERT_FALSE(burst[i]->isDeleteFlagged()) << "step " << c.step << ", shell " << i << " went off";
            const NxVec3 v = burst[i]->getPhysicsNode()->getActor()->getLinearVelocity();
            const Vector4 along(v.x, 0.0f, v.z, 0.0f);
            const Vector4 aimed(headings[i].x, 0.0f, headings[i].z, 0.0f);
            const float degrees = std::acos(std::clamp(
                                      (along.x * aimed.x + along.z * aimed.z) / (along.length() * aimed.length()),
                                      -1.0f, 1.0f)) *
                                  57.29578f;
            EXPECT_LT(degrees, 1.0f) << "step " << c.step << ", shell " << i << " turned off its heading, velocity "
                                     << v.x << " " << v.y << " " << v.z;
            // Falling under gravity, never thrown up.
            EXPECT_LT(v.y, 0.0f) << "step " << c.step << ", shell " << i;
        }
    }
}

} // namespace
