// Doors, walls and light objects over a started physics world, and the mesh
// instance and arms-material rules they build on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "../anim/MeshFixtures.h"
#include "../support/LogCapture.h"
#include "PhysicsLevelFixture.h"
#include "anim/ArmsMaterial.h"
#include "core/ConsoleVariable.h"
#include "core/Stream.h"
#include "physics/Raycast.h"
#include "render/LevelOfDetail.h"
#include "scene/VisibleSet.h"
#include "world/DoorObject.h"
#include "world/Event.h"
#include "world/LevelFile.h"
#include "world/LightObject.h"
#include "world/RoomObject.h"
#include "world/WallObject.h"
#include "world/ApexObject.h"
#include "core/Settings.h"

namespace {

using zv::ByteArray;
using zv::Ref;

template <class T> Ref<T> readBack(Ref<T> (*create)(zv::FileReadStream&), const ByteArray& bytes, int version) {
    zv::MemReadStream in(&bytes);
    in.setVersion(version);
    Ref<T> made = create(in);
    if (made.isValid())
        worldtest::madeObjects().push_back(made);
    return made;
}

class LevelObjectsTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        scratch = std::make_unique<zv::test::MeshScratch>("levelobjects");
        scratch->writeTwoChunkMesh("props/door.mesh");
    }
    void TearDown() override {
        zv::doorJointDesc().limit = NxJointLimitPairDesc();
        zv::doorSettings() = zv::DoorSettings();
        PhysicsLevelFixture::TearDown();
        scratch.reset();
    }

    // Writes the current level into bytes and reads them into a new level,
    // which becomes the current one; null when either step failed.
    Ref<zv::Level> loadCopy(ByteArray& bytes) {
        zv::MemWriteStream out(&bytes);
        if (!level->write(out, false)) {
            ADD_FAILURE() << "the level did not write";
            return {};
        }
        Ref<zv::Level> copy = zv::createLevel();
        zv::setCurrentLevel(copy);
        zv::MemReadStream in(&bytes);
        if (!copy->load(in, false, nullptr)) {
            ADD_FAILURE() << "the written level did not load";
            return {};
        }
        return copy;
    }
    Ref<zv::DoorObject> makeDoor() {
        Ref<zv::DoorObject> door = worldtest::adopt(new zv::DoorObject);
        zv::PhysicsNodeDesc desc(1);
        desc.setDensity(1.0f);
        desc.setPosition(zv::Vector4(0, 1, 0, 1));
        EXPECT_TRUE(door->init("props/door.mesh", zv::meshShapeBox, desc));
        return door;
    }
    Ref<zv::WallObject> makeWall(std::int32_t group, const zv::Vector4& at) {
        Ref<zv::WallObject> wall = worldtest::adopt(new zv::WallObject);
        zv::Matrix4 pose;
        pose.setTranslation(zv::Vector3(at.x, at.y, at.z));
        EXPECT_TRUE(wall->initWall(zv::Vector4(1, 2, 0.5f, 0), pose, group));
        return wall;
    }
    std::unique_ptr<zv::test::MeshScratch> scratch;
};

TEST_F(LevelObjectsTest, DoorsHingeWithTheSharedLimitsAndInteractionsPushThem) {
    // Default limits: limit on, no free range, hardness 1.
    const NxRevoluteJointDesc& desc = zv::doorJointDesc();
    EXPECT_EQ(desc.limit.low.value, 0.0f);
    EXPECT_EQ(desc.limit.high.value, 0.0f);
    EXPECT_EQ(desc.limit.low.hardness, 1.0f);
    EXPECT_EQ(desc.limit.high.hardness, 1.0f);
    EXPECT_EQ(desc.motor.maxForce, 0.0f);
    ASSERT_NE(zv::findConsoleVariable("door.limit.high"), nullptr);
    ASSERT_NE(zv::findConsoleVariable("door.open-force"), nullptr);

    // A swing range of a radian each way, as a level would set it.
    zv::findConsoleVariable("door.limit.low")->setFromString("-1");
    zv::findConsoleVariable("door.limit.high")->setFromString("1");
    EXPECT_EQ(zv::doorJointDesc().limit.high.value, 1.0f);
    Ref<zv::DoorObject> door = makeDoor();
    ASSERT_TRUE(door->getJoint().isValid());
    EXPECT_EQ(zv::doorJointDesc().flags, NX_RJF_LIMIT_ENABLED);
    // The actor waits for the LOD pass or an activation.
    EXPECT_EQ(door->getPhysicsNode()->getActor(), nullptr);
    door->addToLevel();
    door->handleEvent(Ref<zv::Event>(new zv::Event), zv::eventActivate);
    NxActor* actor = door->getPhysicsNode()->getActor();
    ASSERT_NE(actor, nullptr);

    // The surface normal faces the user: the push goes the other way.
    Ref<zv::InteractEvent> use(new zv::InteractEvent);
    use->hitNormal = zv::Vector4(0, 0, 1, 0);
    use->hitPoint = zv::Vector4(0.5f, 1, 0, 1);
    door->handleEvent(use, zv::eventInteract);
    frame();
    // The push reaches the live actor; the event goes on to the physics
    // object's handling and is not consumed there.
    ASSERT_NE(door->getPhysicsNode()->getActor(), nullptr);
    EXPECT_FALSE(door->isDeleteFlagged());

    // Console changes reach only joints built afterwards.
    zv::doorSettings().limit = false;
    zv::doorSettings().motor = true;
    EXPECT_TRUE(door->createJoint());
    EXPECT_EQ(zv::doorJointDesc().flags, NX_RJF_MOTOR_ENABLED);
}

// A push lands even when the frame that follows is too short for a physics
// step (frames of 1/60 s, steps of 1/35 s): the door turns about its hinge
// over the next frames, and its hinge point stays put.
TEST_F(LevelObjectsTest, PushedDoorSwingsAboutItsHinge) {
    zv::doorJointDesc(); // binds the "door.*" variables
    zv::findConsoleVariable("door.limit.low")->setFromString("-1.5");
    zv::findConsoleVariable("door.limit.high")->setFromString("1.5");
    // A light push, so that the door swings well inside its range.
    zv::findConsoleVariable("door.open-force")->setFromString("200");
    Ref<zv::DoorObject> door = makeDoor();
    door->addToLevel();
    door->handleEvent(Ref<zv::Event>(new zv::Event), zv::eventActivate);
    NxActor* actor = door->getPhysicsNode()->getActor();
    ASSERT_NE(actor, nullptr);
    const zv::Vector4 hinge = door->getPosition();

    Ref<zv::InteractEvent> use(new zv::InteractEvent);
    use->hitNormal = zv::Vector4(0, 0, 1, 0);
    use->hitPoint = zv::Vector4(0.8f, 1, 0, 1);
    door->handleEvent(use, zv::eventInteract);
    float spin = 0.0f;
    for (int i = 0; i < 3 && spin == 0.0f; ++i) {
        frame();
        spin = door->getPhysicsNode()->getActor()->getAngularVelocity().y;
    }
    // Force -z at +x turns the door positively about y.
    EXPECT_GT(spin, 0.1f);
    EXPECT_LT(spin, 1.5f);
    for (int i = 0; i < 30; ++i)
        frame();
    const zv::Matrix4 turned = door->getTransform();
    // The door's x axis has swung towards -z.
    EXPECT_LT(turned.M[2], -0.05f);
    EXPECT_NEAR(turned.M[5], 1.0f, 1e-3f) << "it turns about its up axis only";
    const zv::Vector4 now = door->getPosition();
    EXPECT_NEAR(now.x, hinge.x, 0.02f);
    EXPECT_NEAR(now.y, hinge.y, 0.02f);
    EXPECT_NEAR(now.z, hinge.z, 0.02f);
}

TEST_F(LevelObjectsTest, WallRecordsAndGroups) {
    Ref<zv::WallObject> wall = makeWall(15, zv::Vector4(3, 2, 4, 1));
    wall->handleEvent(Ref<zv::Event>(new zv::DeactivateEvent), zv::eventDeactivate);

    const struct {
        int version;
        std::int32_t group;
        bool enabled;
    } cases[] = {
        // below 36 no head; below 44 no group or enabled flag
        {35, 14, true},
        {43, 14, true},
        {44, 15, false},
        {static_cast<int>(zv::levelFileVersion), 15, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(c.version);
        ASSERT_TRUE(wall->writeLevel(out));
        Ref<zv::WallObject> read = readBack<zv::WallObject>(zv::WallObject::createFromLevel, bytes, c.version);
        ASSERT_TRUE(read.isValid());
        EXPECT_EQ(read->getGroup(), c.group);
        EXPECT_EQ(read->isEnabled(), c.enabled);
        EXPECT_FALSE(read->isBlockShown());
        EXPECT_FLOAT_EQ(read->getHalfExtents().y, 2.0f);
        EXPECT_FLOAT_EQ(read->getTransform().M[14], 4.0f);
        EXPECT_FLOAT_EQ(read->centre.x, 3.0f);
    }
    // A disabled wall draws its box fainter; activation and deactivation
    // are the wall's own.
    EXPECT_FLOAT_EQ(wall->debugColour().w, 0.09f);
    EXPECT_TRUE(wall->handleEvent(Ref<zv::Event>(new zv::Event), zv::eventActivate));
    EXPECT_TRUE(wall->isEnabled());
    EXPECT_FLOAT_EQ(wall->debugColour().w, 0.3f);
    EXPECT_FALSE(wall->isDeleteFlagged());

    // Groups 16 and 17 answer ray casts but collide with nothing.
    for (std::int32_t group : {14, 16, 17}) {
        SCOPED_TRACE(group);
        Ref<zv::WallObject> query = makeWall(group, zv::Vector4(0, 0, 20.0f * group, 1));
        query->addToLevel();
        query->updateLod();
        NxActor* actor = query->getPhysicsNode()->getActor();
        ASSERT_NE(actor, nullptr);
        ASSERT_EQ(actor->getNbShapes(), 1u);
        EXPECT_EQ(actor->getShapes()[0]->getFlag(NX_SF_DISABLE_COLLISION), group != 14);
        NxRaycastHit hit;
        const zv::Ray down(zv::Vector4(0, 10, 20.0f * group, 1), zv::Vector4(0, -1, 0, 0));
        EXPECT_TRUE(zv::raycastClosestShape(hit, down, 1u << group, NX_RAYCAST_SHAPE, NX_ALL_SHAPES));
        // A deactivated wall loses its actor at the next LOD pass.
        query->handleEvent(Ref<zv::Event>(new zv::DeactivateEvent), zv::eventDeactivate);
        query->updateLod();
        EXPECT_EQ(query->getPhysicsNode()->getActor(), nullptr);
    }

}

// A group-28 wall record: the head, a unit box at x = 6, group 28, enabled.
ByteArray groupWallRecord(std::uint16_t group) {
    Ref<zv::WallObject> source = worldtest::adopt(new zv::WallObject);
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    source->zv::Object::writeLevel(out);
    for (float h : {1.0f, 1.0f, 1.0f})
        zv::writeValue(out, h);
    zv::Matrix4 pose;
    pose.setTranslation(zv::Vector3(6, 0, 0));
    for (float value : pose.M)
        zv::writeValue(out, value);
    zv::writeValue(out, group);
    zv::writeValue(out, std::uint8_t(1));
    zv::writeValue(out, std::uint8_t(0));
    return bytes;
}

// Without the destruction layer a group-28 wall is refused, built and read
// alike, with a line naming it.
TEST_F(LevelObjectsTest, GroupTwentyEightWallsNeedTheDestructionLayer) {
    ASSERT_FALSE(zv::isApexInUse());
    Ref<zv::WallObject> built = worldtest::adopt(new zv::WallObject);
    EXPECT_FALSE(built->initWall(zv::Vector4(1, 1, 1, 0), zv::Matrix4(), zv::WallObject::clothGroup));
    EXPECT_FALSE(built->getPhysicsNode().isValid());
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_TRUE(
        readBack<zv::WallObject>(zv::WallObject::createFromLevel, groupWallRecord(28), static_cast<int>(zv::levelFileVersion)).isNull());
    EXPECT_NE(errors.text().find("needs the destruction layer"), std::string::npos);
    // Other groups are untouched.
    EXPECT_TRUE(
        readBack<zv::WallObject>(zv::WallObject::createFromLevel, groupWallRecord(27), static_cast<int>(zv::levelFileVersion)).isValid());
}

// With the layer in use it is an ordinary box wall in group 28.
class ApexLevelObjectsTest : public LevelObjectsTest {
protected:
    void SetUp() override {
        zv::apexLevel = 2;
        LevelObjectsTest::SetUp();
    }
    void TearDown() override {
        LevelObjectsTest::TearDown();
        zv::apexLevel = 0;
    }
};

TEST_F(ApexLevelObjectsTest, GroupTwentyEightWallsAreBoxesWithTheDestructionLayer) {
    ASSERT_TRUE(zv::isApexInUse());
    Ref<zv::WallObject> built = makeWall(zv::WallObject::clothGroup, zv::Vector4(0, 0, 3, 1));
    EXPECT_EQ(built->getGroup(), 28);
    Ref<zv::WallObject> read =
        readBack<zv::WallObject>(zv::WallObject::createFromLevel, groupWallRecord(28), static_cast<int>(zv::levelFileVersion));
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read->getGroup(), 28);
    read->addToLevel();
    read->updateLod();
    NxActor* actor = read->getPhysicsNode()->getActor();
    ASSERT_NE(actor, nullptr);
    ASSERT_EQ(actor->getNbShapes(), 1u);
    EXPECT_EQ(actor->getShapes()[0]->getGroup(), 28u);
    EXPECT_FALSE(actor->getShapes()[0]->getFlag(NX_SF_DISABLE_COLLISION));
    EXPECT_FLOAT_EQ(read->centre.x, 6.0f);
    // Written back as read.
    ByteArray again;
    zv::MemWriteStream out(&again);
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    ASSERT_TRUE(read->writeLevel(out));
    const ByteArray source = groupWallRecord(28);
    // The heads differ only by the made-up unique names; the wall fields match.
    ASSERT_GE(again.size(), 80u);
    EXPECT_TRUE(std::equal(again.end() - 80, again.end(), source.end() - 80));
}

TEST_F(LevelObjectsTest, LightCullFadeAndRecords) {
    Ref<zv::LightObject> light = zv::LightObject::create();
    worldtest::madeObjects().push_back(light);
    EXPECT_FLOAT_EQ(light->getLight()->getRadius(), 25.0f);
    EXPECT_FLOAT_EQ(light->radius, 25.0f);
    // Radius 25, cull factor 1, "lod.lightcullfactor" 11: culled beyond 275,
    // full brightness up to about 226, dark from about 261.
    const struct {
        float distance;
        bool culled;
        float brightness;
    } cases[] = {
        {100.0f, false, 1.0f},
        {225.0f, false, 1.0f},
        {245.0f, false, 4.0f - 4.0f * 245.0f * 245.0f / (0.95f * 275.0f * 0.95f * 275.0f)},
        {262.0f, false, 0.0f},
        {276.0f, true, 0.0f},
    };
    zv::VisibleSet set;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        light->getLight()->setBrightness(0.5f);
        zv::setCameraPosition(zv::Vector4(c.distance, 0, 0, 1));
        light->updateLod();
        light->update(0.0f);
        EXPECT_EQ(light->isCulled(), c.culled);
        // A culled light keeps the brightness it had.
        EXPECT_NEAR(light->getLight()->getBrightness(), c.culled ? 0.5f : c.brightness, 1e-4f);
        set.lights.clear();
        light->addToVisibleSet(set);
        EXPECT_EQ(set.lights.size(), c.culled ? 0u : 1u);
    }

    // Switched off: not drawn, and the lifetime does not run out.
    zv::setCameraPosition(zv::Vector4(0, 0, 0, 1));
    light->updateLod();
    light->setLifetimeLimit(0.5f);
    light->handleEvent(Ref<zv::Event>(new zv::DeactivateEvent), zv::eventDeactivate);
    light->update(1.0f);
    EXPECT_FALSE(light->isDeleteFlagged());
    set.lights.clear();
    light->addToVisibleSet(set);
    EXPECT_EQ(set.lights.size(), 0u);

    // Old records get cull factor 1.
    light->setCullFactor(3.0f);
    light->setPosition(zv::Vector4(7, 8, 9, 1));
    for (int version : {59, 60, static_cast<int>(zv::levelFileVersion)}) {
        SCOPED_TRACE(version);
        ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        ASSERT_TRUE(light->writeLevel(out));
        Ref<zv::LightObject> read = readBack<zv::LightObject>(zv::LightObject::createFromLevel, bytes, version);
        ASSERT_TRUE(read.isValid());
        EXPECT_FLOAT_EQ(read->getCullFactor(), version >= 60 ? 3.0f : 1.0f);
        EXPECT_FALSE(read->isOn());
        EXPECT_FLOAT_EQ(read->getLifetimeLimit(), 0.5f);
        EXPECT_FLOAT_EQ(read->getPosition().y, 8.0f);
        EXPECT_FLOAT_EQ(read->centre.z, 9.0f);
        // Cut short: no light is made of the missing bytes.
        const ByteArray cut(bytes.begin(), bytes.end() - 3);
        EXPECT_TRUE(readBack<zv::LightObject>(zv::LightObject::createFromLevel, cut, version).isNull());
    }

    // On again, the lifetime limit runs out with the light's own time.
    light->handleEvent(Ref<zv::Event>(new zv::Event), zv::eventActivate);
    light->update(0.3f);
    EXPECT_FALSE(light->isDeleteFlagged());
    light->update(0.3f);
    EXPECT_TRUE(light->isDeleteFlagged());
}

TEST_F(LevelObjectsTest, MeshInstancesAndArmsMaterials) {
    Ref<zv::Mesh> high = zv::test::makeTwoChunkMesh();
    // A null low mesh is the high one, even while the low mesh is drawn.
    Ref<zv::MeshInstance> instance = zv::MeshInstance::create(high, Ref<zv::Mesh>());
    ASSERT_TRUE(instance.isValid());
    EXPECT_EQ(instance->getLowMesh().get(), high.get());
    instance->flags |= zv::MeshInstance::useLowMesh;
    EXPECT_EQ(instance->getMesh().get(), high.get());
    EXPECT_TRUE(zv::MeshInstance::create(Ref<zv::Mesh>(), high).isNull());
    // A fresh instance: the world sphere at the mesh's local centre.
    const zv::MeshInstance::WorldSphere& sphere = instance->getWorldSphere();
    EXPECT_FLOAT_EQ(sphere.centre.x, high->getSphereCentre().x);
    EXPECT_FLOAT_EQ(sphere.centre.y, high->getSphereCentre().y);
    EXPECT_FLOAT_EQ(sphere.centre.w, 1.0f);
    EXPECT_FLOAT_EQ(sphere.radius, high->getSphereRadius());
    EXPECT_FALSE(instance->flags & zv::MeshInstance::worldSphereStale);

    // Uniform indices are clamped into the table.
    const struct {
        std::int32_t index;
        const char* path;
    } uniforms[] = {
        {-3, "base/weapon/1stpersonarms/uniform/zuv_union.mat"},
        {0, "base/weapon/1stpersonarms/uniform/zuv_union.mat"},
        {2, "base/weapon/1stpersonarms/uniform/cw_confederate.mat"},
        {7, "base/weapon/1stpersonarms/uniform/future.mat"},
        {12, "base/weapon/1stpersonarms/uniform/future.mat"},
    };
    for (const auto& u : uniforms)
        EXPECT_STREQ(zv::armsMaterialPath(u.index), u.path) << u.index;
    // Null before a level sets it and after the unload.
    EXPECT_TRUE(zv::getArmsMaterial().isNull());
    scratch->folder.write("base/weapon/1stpersonarms/uniform/future.mat", "MadeOf Wood\n");
    zv::setArmsMaterial(12);
    ASSERT_TRUE(zv::getArmsMaterial().isValid());
    zv::releaseArmsMaterial();
    EXPECT_TRUE(zv::getArmsMaterial().isNull());
}

// One object of each kind built here (the sound object's level is in
// SoundObjectTest): written, read back and written again, byte for byte.
TEST_F(LevelObjectsTest, ALevelWithOneObjectOfEachKindWritesBackIdentical) {
    Ref<zv::DoorObject> door = makeDoor();
    door->addToLevel();
    Ref<zv::WallObject> wall = makeWall(16, zv::Vector4(5, 1, 5, 1));
    wall->addToLevel();
    Ref<zv::LightObject> light = zv::LightObject::create();
    worldtest::madeObjects().push_back(light);
    light->setPosition(zv::Vector4(2, 3, 4, 1));
    light->addToLevel();

    ByteArray first;
    Ref<zv::Level> other = loadCopy(first);
    ASSERT_TRUE(other.isValid());
    std::vector<zv::ObjectKind> kinds;
    for (const Ref<zv::Object>& object : other->allObjects)
        kinds.push_back(object->getKind());
    EXPECT_EQ(kinds, (std::vector<zv::ObjectKind>{16, 25, 27}));
    ByteArray second;
    zv::MemWriteStream again(&second);
    ASSERT_TRUE(other->write(again, false));
    EXPECT_EQ(second, first);
    zv::unloadLevel(false);
    zv::setCurrentLevel(level);
}

// The level's level-of-detail list holds the objects whose class has one,
// whether added at run time or read from a level file, and loses each one
// that leaves.
TEST_F(LevelObjectsTest, TheLevelOfDetailListFollowsObjectsInAndOut) {
    const auto listed = [](const zv::Level& l) {
        return std::set<const zv::Object*>(l.lodList.begin(), l.lodList.end());
    };
    Ref<zv::DoorObject> door = makeDoor();
    door->addToLevel();
    Ref<zv::WallObject> wall = makeWall(16, zv::Vector4(5, 1, 5, 1));
    wall->addToLevel();
    Ref<zv::LightObject> light = zv::LightObject::create();
    worldtest::madeObjects().push_back(light);
    light->addToLevel();
    Ref<zv::RoomObject> room = worldtest::adopt(new zv::RoomObject);
    room->addToLevel();
    Ref<worldtest::TestObject> plain = worldtest::TestObject::make();
    plain->addToLevel();
    EXPECT_EQ(level->lodList.size(), 4u);
    EXPECT_EQ(listed(*level), (std::set<const zv::Object*>{door.get(), wall.get(), light.get(), room.get()}));
    room->removeFromLevel();
    plain->removeFromLevel();
    EXPECT_EQ(listed(*level), (std::set<const zv::Object*>{door.get(), wall.get(), light.get()}));

    ByteArray body;
    Ref<zv::Level> other = loadCopy(body);
    ASSERT_TRUE(other.isValid());
    ASSERT_EQ(other->allObjects.size(), 3u);
    std::set<const zv::Object*> loaded;
    for (const Ref<zv::Object>& object : other->allObjects)
        loaded.insert(object.get());
    EXPECT_EQ(other->lodList.size(), 3u);
    EXPECT_EQ(listed(*other), loaded);
    Ref<zv::Object> loadedWall = other->allObjects[1];
    loadedWall->removeFromLevel();
    // Out of the level the unload no longer deletes it: the fixture does.
    worldtest::madeObjects().push_back(loadedWall);
    loaded.erase(loadedWall.get());
    EXPECT_EQ(listed(*other), loaded);
    zv::unloadLevel(false);
    zv::setCurrentLevel(level);
    EXPECT_EQ(level->lodList.size(), 3u);
}

} // namespace
