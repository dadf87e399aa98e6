// Physics objects: distance culling, transforms forwarded to the node,
// events, water splashes, the level record and the node's end.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PhysicsLevelFixture.h"
#include "core/Stream.h"
#include "physics/CollisionGroups.h"
#include "tests/support/WaterFixture.h"
#include "world/LevelFile.h"
#include "world/RoomObject.h"

namespace {

using worldtest::adopt;

// Adds nothing but a kind, so what the tests see is the behaviour of PhysicsObject itself.
class Body : public zv::PhysicsObject {
public:
    zv::ObjectKind getKind() const override { return 98; }
};

class PhysicsObjectTest : public worldtest::PhysicsLevelFixture {
protected:
    // A half-unit box; kind 0 static, 1 dynamic, 2 kinematic.
    static zv::Ref<Body> box(int kind, const zv::Vector4& at, bool withActor = true) {
        // The sizes are half extents, so the box is a cube with edges of 1. A density is given to
        // the moving kinds alone. Without withActor the node is made but has no actor until it is
        // enabled.
        zv::PhysicsNodeDesc desc(kind);
        desc.addBox(0.5f, 0.5f, 0.5f, zv::Matrix4(), 3, false);
        if (kind != 0)
            desc.setDensity(1.0f);
        desc.setPosition(at);
        desc.createActor = withActor;
        zv::Ref<Body> body = adopt(new Body);
        // An expectation and not an assertion, because the asserting macros return without a value
        // and cannot stand in a function that returns one.
        EXPECT_TRUE(body->init(desc));
        return body;
    }
    // The box must have an actor when this is called, as its pointer is used without a test.
    static zv::Vector4 velocity(const Body& body) {
        const NxVec3 v = body.getPhysicsNode()->getActor()->getLinearVelocity();
        return zv::Vector4(v.x, v.y, v.z, 0.0f);
    }
};

TEST_F(PhysicsObjectTest, DistanceCullingDropsAndRestoresTheActor) {
    // d is the distance to the sphere's surface; the limit is 300.
    zv::Ref<Body> body = box(1, zv::Vector4(0, 0, 0, 1));
    body->radius = 2.0f;
    // The camera is at the origin and the radius is 2, so a surface distance of 310 puts the
    // centre at x = 312.
    const auto placeAt = [&](float d) { body->centre = zv::Vector4(d + 2.0f, 0, 0, 1); };
    const auto hasActor = [&] { return body->getPhysicsNode()->getActor() != nullptr; };

    placeAt(310.0f);
    body->updateLod();
    EXPECT_FALSE(hasActor());
    // The limit itself belongs to neither side: an object without its actor stays without, and
    // further down one that has its actor keeps it. An object resting at exactly 300 therefore
    // does not switch back and forth.
    placeAt(300.0f);
    body->updateLod();
    EXPECT_FALSE(hasActor()) << "at the limit nothing changes";
    placeAt(299.0f);
    body->updateLod();
    EXPECT_TRUE(hasActor());
    placeAt(300.0f);
    body->updateLod();
    EXPECT_TRUE(hasActor()) << "at the limit nothing changes";

    // Not scaled by the level-of-detail factors; the console value counts.
    zv::levelOfDetail.physicsCull = 500.0f;
    placeAt(400.0f);
    body->updateLod();
    EXPECT_TRUE(hasActor());

    // Taken out of culling: enabled at once and never disabled by distance.
    placeAt(1000.0f);
    body->updateLod();
    ASSERT_FALSE(hasActor());
    // The actor must be back right after this call, without waiting for the next updateLod, even
    // though the object is still 1000 away.
    body->setDistanceCulling(false);
    EXPECT_TRUE(hasActor());
    body->updateLod();
    EXPECT_TRUE(hasActor());
}

TEST_F(PhysicsObjectTest, RotationsOfAtMostATenthOfADegreeAreIgnored) {
    zv::Ref<Body> body = box(1, zv::Vector4(1, 2, 3, 1));
    const zv::Matrix4 before = body->getTransform();
    // A tenth of a degree is about 0.001745 radians, so 0.001 falls under the limit and the matrix
    // must stay the same to the last bit.
    body->rotateAboutAxis(1, 0.001f, true);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(body->getTransform().M[i], before.M[i]) << i;
    // 0.002 radians is about 0.115 degrees and gets through. The ignored turn is not saved up:
    // together they would give a sine near 0.003, far outside the tolerance below.
    body->rotateAboutAxis(1, 0.002f, true);
    const zv::Matrix4 after = body->getTransform();
    // Element 8 is the x part of the z axis, which a turn about y changes to the sine of the
    // angle. Element 12 is the x position, which a turn in place must not touch.
    EXPECT_NEAR(after.M[8], std::sin(0.002f), 1e-5f);
    EXPECT_FLOAT_EQ(after.M[12], 1.0f);
}

TEST_F(PhysicsObjectTest, VelocityGoesOnlyToALiveDynamicActor) {
    const zv::Vector4 push(0, 4, 0, 0);
    zv::Ref<Body> dynamicBody = box(1, zv::Vector4(0, 0, 0, 1));
    dynamicBody->setVelocity(push);
    dynamicBody->setAngularVelocity(push);
    EXPECT_FLOAT_EQ(velocity(*dynamicBody).y, 4.0f);

    zv::Ref<Body> kinematic = box(2, zv::Vector4(5, 0, 0, 1));
    kinematic->setVelocity(push);
    EXPECT_FLOAT_EQ(velocity(*kinematic).y, 0.0f);

    zv::Ref<Body> withoutActor = box(1, zv::Vector4(10, 0, 0, 1), false);
    withoutActor->setVelocity(push);
    // Enabling creates the actor that was left out. The velocity set before is not kept for it, so
    // the new actor starts at rest.
    withoutActor->getPhysicsNode()->setEnabled(true);
    EXPECT_FLOAT_EQ(velocity(*withoutActor).y, 0.0f);

    zv::Ref<Body> fixed = box(0, zv::Vector4(15, 0, 0, 1));
    // Nothing is compared afterwards; the point is that the call may be made on a static object.
    fixed->setVelocity(push); // a static actor has no velocity to set
}

// Deactivation keeps the actor and freezes it by its body flags, so a pointer to it stays good.
// Activation clears the flags, wakes the actor and, where culling took it away, creates it again.
TEST_F(PhysicsObjectTest, DeactivationFreezesAndActivationWakes) {
    zv::Ref<Body> body = box(1, zv::Vector4(0, 5, 0, 1));
    NxActor* actor = body->getPhysicsNode()->getActor();
    body->postEvent(zv::EventFactory::create(zv::eventDeactivate));
    zv::dispatchPendingEvents();
    ASSERT_EQ(body->getPhysicsNode()->getActor(), actor);
    EXPECT_TRUE(actor->readBodyFlag(NX_BF_FROZEN_POS_Y));
    EXPECT_TRUE(actor->readBodyFlag(NX_BF_FROZEN_ROT_Z));

    // Put to sleep by hand, so that being awake below can come from nothing but the activation.
    actor->putToSleep();
    body->postEvent(zv::EventFactory::create(zv::eventActivate));
    zv::dispatchPendingEvents();
    EXPECT_FALSE(actor->readBodyFlag(NX_BF_FROZEN_POS_Y));
    EXPECT_FALSE(actor->isSleeping());

    // Activation also gives a culled object its actor back.
    body->getPhysicsNode()->setEnabled(false);
    body->postEvent(zv::EventFactory::create(zv::eventActivate));
    zv::dispatchPendingEvents();
    EXPECT_NE(body->getPhysicsNode()->getActor(), nullptr);
}

// Both events wait in the queue and go out in one dispatch. Handling the force event must not keep
// the delete event from the base object, which sets the flag.
TEST_F(PhysicsObjectTest, ForceEventPushesTheActorAndDeleteEventStillReachesTheObject) {
    zv::Ref<Body> body = box(1, zv::Vector4(0, 5, 0, 1));
    zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventForce);
    // The factory returns the base type. The cast relies on eventForce producing a ForceEvent.
    auto* force = static_cast<zv::ForceEvent*>(event.get());
    force->magnitude = 6.0f;
    // The direction has length 2. Brought to length 1 and multiplied by 6 it gives a speed of 6;
    // without that step it would be 12.
    force->direction = zv::Vector4(0, 2, 0, 0); // normalised before scaling
    force->frame = 0;
    // A velocity change does not depend on the mass of the box, so the magnitude can be compared
    // with the speed directly, and no physics step is needed to see it.
    force->mode = NX_VELOCITY_CHANGE;
    body->postEvent(event);
    body->postEvent(zv::EventFactory::create(zv::eventDelete));
    zv::dispatchPendingEvents();
    EXPECT_NEAR(velocity(*body).y, 6.0f, 1e-4f);
    EXPECT_TRUE(body->isDeleteFlagged());
}

TEST_F(PhysicsObjectTest, PhysicsStepMovesTheBoundingSphere) {
    zv::Ref<Body> body = box(1, zv::Vector4(0, 10, 0, 1));
    // Being in the level puts the body on the physics list, which frame() goes through after the
    // step to have the objects take over their new place.
    body->addToLevel();
    frame(1.0f / 30.0f);
    EXPECT_LT(body->centre.y, 10.0f);
    // The sphere reaches from the middle of the cube to a corner: the root of 3 * 0.5 * 0.5, about
    // 0.866.
    EXPECT_NEAR(body->radius, std::sqrt(0.75f), 1e-3f);
    EXPECT_TRUE(body->isAwake());

    // Moved while culled: the sphere measured last follows the pose.
    body->getPhysicsNode()->setEnabled(false);
    body->setPosition(zv::Vector4(0, 20, 0, 1));
    body->updateFromPhysics();
    EXPECT_FLOAT_EQ(body->centre.y, 20.0f);
    EXPECT_NEAR(body->radius, std::sqrt(0.75f), 1e-3f);

    // A node that never had an actor has no extent: the sphere stays.
    zv::Ref<Body> unmeasured = box(1, zv::Vector4(5, 0, 0, 1), false);
    unmeasured->addToLevel();
    unmeasured->centre = zv::Vector4(5, 0, 0, 1);
    unmeasured->radius = 2.0f;
    unmeasured->setPosition(zv::Vector4(5, 3, 0, 1));
    unmeasured->updateFromPhysics();
    EXPECT_TRUE(unmeasured->isAwake());
    EXPECT_FLOAT_EQ(unmeasured->radius, 2.0f);
    // The position went up to y = 3, but without a measured extent the centre given by hand is
    // kept. The object is marked awake all the same.
    EXPECT_FLOAT_EQ(unmeasured->centre.y, 0.0f);
}

TEST_F(PhysicsObjectTest, WaterEntryAndExitSplash) {
    // A room floor (static, room group) under the region x, z in -20 .. 20.
    zv::Ref<zv::RoomObject> room = adopt(new zv::RoomObject);
    room->addToLevel();
    zv::PhysicsNodeDesc floorDesc(0);
    // The floor is 1 thick with its middle at y = -1, so its top is at -0.5, below the boxes
    // dropped over it.
    floorDesc.addBox(20.0f, 0.5f, 20.0f, zv::Matrix4(), 6, false);
    floorDesc.shapeGroup = zv::NVX_ROOM_GROUP;
    floorDesc.setPosition(zv::Vector4(0, -1, 0, 1));
    floorDesc.createActor = true;
    zv::Ref<zv::PhysicsNode> floor = zv::PhysicsNode::create(floorDesc);
    ASSERT_TRUE(floor.isValid());
    // The owner ties the floor to the room: a shape of the room group found under a body leads to
    // the room through it.
    floor->setOwner(zv::Ref<zv::Object>(room).weak(), {});

    // The splashes are the ripples the water's surface starts.
    zv::Ref<zv::WaterObject> water = zv::test::makeTestWater();
    ASSERT_TRUE(water->getSurface().isValid());
    // A reference to the live list, so its size grows with each splash. No frame runs in this
    // test, and the ripples add up from 1 to 4.
    const std::vector<zv::Ripple*>& splashes = water->getSurface()->activeRipples;

    // A dynamic box falling: a ripple of size 6 under its centre of mass;
    // entering again without leaving makes no second splash.
    zv::Ref<Body> falling = box(1, zv::Vector4(3, 2, 4, 1));
    falling->setVelocity(zv::Vector4(0, -5, 0, 0));
    falling->enterWater(water);
    falling->enterWater(water);
    ASSERT_EQ(splashes.size(), 1u);
    EXPECT_FLOAT_EQ(splashes[0]->x, 3.0f);
    EXPECT_FLOAT_EQ(splashes[0]->z, 4.0f);
    // Entering makes a ripple of 6 and leaving one of 7, which lets the checks tell the two apart.
    EXPECT_FLOAT_EQ(splashes[0]->lifetime, 6.0f);
    EXPECT_TRUE(falling->isInWater());

    falling->leaveWater(water);
    // The second call finds the body already out of the water and adds no ripple, just as the
    // second entry did not.
    falling->leaveWater(water);
    ASSERT_EQ(splashes.size(), 2u);
    EXPECT_FLOAT_EQ(splashes[1]->lifetime, 7.0f);
    EXPECT_FALSE(falling->isInWater());

    // A static object splashes at its sphere centre.
    zv::Ref<Body> fixed = box(0, zv::Vector4(-2, 1, -6, 1));
    // The centre is moved half a unit away from the position (-2, 1, -6), so that the ripple shows
    // which of the two was used.
    fixed->centre = zv::Vector4(-2.5f, 1, -6.5f, 1);
    fixed->enterWater(water);
    ASSERT_EQ(splashes.size(), 3u);
    EXPECT_FLOAT_EQ(splashes[2]->x, -2.5f);
    EXPECT_FLOAT_EQ(splashes[2]->z, -6.5f);

    // Where no room is found: marked in water, no splash; leaving splashes.
    zv::Ref<Body> outside = box(1, zv::Vector4(100, 2, 0, 1));
    outside->enterWater(water);
    EXPECT_TRUE(outside->isInWater());
    EXPECT_EQ(splashes.size(), 3u);
    // Leaving does not ask for a room, so this ripple appears although the entry made none.
    outside->leaveWater(water);
    ASSERT_EQ(splashes.size(), 4u);
    EXPECT_FLOAT_EQ(splashes[3]->x, 100.0f);
    EXPECT_FLOAT_EQ(splashes[3]->lifetime, 7.0f);

    // Any other object is no water: nothing splashes.
    zv::Ref<worldtest::TestObject> notWater = worldtest::TestObject::make();
    zv::Ref<Body> other = box(1, zv::Vector4(1, 2, 1, 1));
    other->enterWater(notWater);
    other->leaveWater(notWater);
    EXPECT_EQ(splashes.size(), 4u);
    // These two belong to no level list the fixture clears for the test, so they are deleted here,
    // while the physics world still exists.
    water.deleteObject();
    floor.deleteObject();
}

// Builds records in two parts, the object head and the description of the node, so that a test can
// cut or replace the second part while the first stays good.
class PhysicsObjectRecordTest : public PhysicsObjectTest {
protected:
    // The head comes from a plain object with a name of its own making. A body that reads it takes
    // over that name.
    static zv::ByteArray head() {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(zv::levelFileVersion);
        worldtest::TestObject head;
        head.writeLevel(out);
        return bytes;
    }
    static zv::ByteArray descRecord(const zv::PhysicsNodeDesc& desc) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(zv::levelFileVersion);
        desc.write(out);
        return bytes;
    }
    // The version must be the one the parts were written with, since the layout of the head
    // depends on it.
    static bool read(Body& body, const zv::ByteArray& bytes) {
        zv::MemReadStream in(&bytes);
        in.setVersion(zv::levelFileVersion);
        return body.init(in);
    }
};

// The record has to carry the node as well as the head: position and dynamic kind of the second
// body can come from nowhere but the bytes.
TEST_F(PhysicsObjectRecordTest, WrittenRecordReadsBack) {
    zv::Ref<Body> body = box(1, zv::Vector4(4, 5, 6, 1));
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(body->writeLevel(out));

    zv::Ref<Body> back = adopt(new Body);
    ASSERT_TRUE(read(*back, bytes));
    EXPECT_EQ(back->getName(), body->getName());
    EXPECT_FLOAT_EQ(back->getPosition().y, 5.0f);
    EXPECT_TRUE(back->getPhysicsNode()->isDynamic());
}

TEST_F(PhysicsObjectRecordTest, RecordWithoutANodeFailsAndAnInvalidNodeIsReported) {
    zv::PhysicsNodeDesc crate(1);
    crate.addBox(0.5f, 0.5f, 0.5f, zv::Matrix4(), 3, false);
    crate.setDensity(1.0f);
    zv::ByteArray cut = head();
    const zv::ByteArray record = descRecord(crate);
    // The head is whole and the description stops halfway, so the failure comes from the node
    // part. No half-made node may be left behind.
    cut.insert(cut.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(record.size() / 2));
    {
        // The block ends this listener before the next one is made, so the messages of the two
        // records do not mix.
        worldtest::ErrorListener errors;
        zv::Ref<Body> body = adopt(new Body);
        EXPECT_FALSE(read(*body, cut));
        EXPECT_TRUE(body->getPhysicsNode().isNull());
    }

    // A static description without shapes breaks the physics rules; the
    // node is kept and the object reads.
    zv::ByteArray bare = head();
    const zv::ByteArray empty = descRecord(zv::PhysicsNodeDesc(0));
    bare.insert(bare.end(), empty.begin(), empty.end());
    worldtest::ErrorListener errors;
    zv::Ref<Body> body = adopt(new Body);
    EXPECT_TRUE(read(*body, bare));
    EXPECT_TRUE(body->getPhysicsNode().isValid());
    // The whole text is compared, so this must be the one message reported. It begins with the
    // name read from the record, which shows that the head was read before the node was judged.
    EXPECT_EQ(errors.text(), body->getName() + ": PhysicsObject::init(file) invalid physics node created!\a\n");
}

// The object owns its node. A second handle does not keep the node alive; it turns null when the
// object goes, so whoever holds one has to test it before use.
TEST_F(PhysicsObjectTest, DestroyingTheObjectEmptiesOtherHandlesToItsNode) {
    zv::Ref<Body> body = box(1, zv::Vector4(0, 0, 0, 1));
    zv::Ref<zv::PhysicsNode> elsewhere = body->getPhysicsNode();
    ASSERT_TRUE(elsewhere.isValid());
    body.deleteObject();
    EXPECT_TRUE(elsewhere.isNull());
}

TEST_F(PhysicsObjectTest, ActorUserDataNamesTheObject) {
    zv::Ref<Body> body = box(1, zv::Vector4(0, 0, 0, 1));
    // The way back from an actor to its object: a contact or ray hit yields an actor, and its user
    // data leads to the owner and to the receiver of hits, here the same body.
    const zv::ActorUserData* data = zv::getActorUserData(body->getPhysicsNode()->getActor());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->owner.get(), body.get());
    EXPECT_EQ(data->hitReceiver.get(), body.get());
    EXPECT_EQ(std::string(body->getName()).rfind("!PhysicsObject", 0), 0u);
}

} // namespace
