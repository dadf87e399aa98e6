// Machines: machine and joint file pairing, loading (parts frozen, joints
// made from the joint file's blocks), faults in the file, events by part,
// dropped parts, the level record and the saved state.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PhysicsLevelFixture.h"
#include "core/ConsoleVariable.h"
#include "core/Stream.h"
#include "physics/JointFile.h"
#include "tests/anim/MeshFixtures.h"
#include "world/Event.h"
#include "world/LevelFile.h"
#include "world/MachineObject.h"
#include "world/MeshObject.h"
#include "world/ObjectFactory.h"

namespace {

// Looks at one position flag and one rotation flag as a sample of the whole freeze. An object that
// is no mesh, or has no actor, counts as not frozen, so a false result alone does not prove that a
// body exists.
bool isFrozen(const zv::Ref<zv::Object>& part) {
    auto* mesh = dynamic_cast<zv::MeshObject*>(part.get());
    NxActor* actor = mesh ? mesh->getPhysicsNode()->getActor() : nullptr;
    return actor && actor->readBodyFlag(NX_BF_FROZEN_POS_Y) && actor->readBodyFlag(NX_BF_FROZEN_ROT_Z);
}

// 1 when the part was pushed (it moves), else 0.
std::size_t pushed(const zv::Ref<zv::Object>& part) {
    // The cast to a reference throws std::bad_cast if the part is no mesh object, and the actor is
    // used unchecked, so call this only on parts that have a body.
    const NxVec3 v = dynamic_cast<zv::MeshObject&>(*part).getPhysicsNode()->getActor()->getLinearVelocity();
    return v.x * v.x + v.y * v.y + v.z * v.z > 0.0f ? 1 : 0;
}

// Each test writes a machine file and, where wanted, its joint file into a scratch folder and then
// loads the machine by name. The machine file carries the parts and the joint records; the joint
// file carries the blocks that those records are matched to by number.
class MachineObjectTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        scratch = std::make_unique<zv::test::MeshScratch>("machine");
        const zv::ByteArray bytes = zv::test::meshBytes(*zv::test::cubeMesh(0.5f));
        scratch->folder.write("base/props/block.mesh", std::string(bytes.begin(), bytes.end()));
        // Joint files are cached by name, and several tests write their own pair.joint, so a block
        // left from an earlier test must not be found again.
        zv::clearJointConstraintFileCache();
    }
    // Runs in the reverse order of the set-up. The level and the objects made by the test go
    // first, while the physics fixture that their bodies belong to is still up; the caches follow,
    // and the scratch folder goes last.
    void TearDown() override {
        zv::unloadLevel(false);
        worldtest::destroyMadeObjects();
        zv::clearJointConstraintFileCache();
        zv::Mesh::clearCache();
        PhysicsLevelFixture::TearDown();
        scratch.reset();
    }

    // Parts: dynamic blocks one metre apart along x (body 0 makes a static
    // one), ids 1, 2, ...
    zv::ByteArray machineBytes(const std::vector<int>& bodies, const std::vector<zv::MachineJointRecord>& joints) {
        // The made handles own the temporary blocks, while parts holds plain pointers to them for
        // the writer, so the blocks must live until writeMachineFile has returned.
        std::vector<zv::Ref<zv::MeshObject>> made;
        std::vector<std::pair<std::uint32_t, zv::MeshObject*>> parts;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            zv::PhysicsNodeDesc desc(bodies[i]);
            // A dynamic body needs a density or a mass to be created; a static one does without.
            if (bodies[i] == 1)
                desc.setDensity(1.0f);
            desc.setPosition(zv::Vector4(static_cast<float>(i), 1.0f, 0.0f, 1.0f));
            made.push_back(zv::MeshObject::create("base/props/block.mesh", zv::meshShapeBox, desc));
            EXPECT_TRUE(made.back().isValid());
            // Ids start at 1 because a joint uses 0 to mean the world instead of a part.
            parts.emplace_back(static_cast<std::uint32_t>(i + 1), made.back().get());
        }
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        EXPECT_TRUE(zv::writeMachineFile(out, zv::levelFileVersion, parts, joints));
        // The blocks served only to be written out. They are ended here so that the bodies in the
        // scene are those of the loaded machine.
        for (zv::Ref<zv::MeshObject>& part : made)
            part.deleteObject();
        return bytes;
    }
    void writeMachine(const std::string& name, const zv::ByteArray& bytes) {
        scratch->folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    void writeJoints(const std::string& name, const std::string& text) { scratch->folder.write(name, text); }

    // Returns null when the load fails. A machine that did load is also kept in the list of made
    // objects, which lets TearDown end it even if the test stops early at an ASSERT.
    zv::Ref<zv::MachineObject> load(const std::string& name) {
        zv::Ref<zv::MachineObject> machine = zv::MachineObject::create(name);
        if (machine.isValid())
            worldtest::madeObjects().push_back(machine);
        return machine;
    }

    // The frames put the joint halfway between neighbouring blocks. For parts 1 and 2, at x = 0
    // and x = 1, both give the same point: 0 + 0.5 and 1 - 0.5.
    static zv::MachineJointRecord joint(std::uint32_t number, std::uint32_t a, std::uint32_t b) {
        zv::MachineJointRecord record;
        record.number = number;
        record.part0 = a;
        record.part1 = b;
        record.frame0.M[12] = 0.5f;
        record.frame1.M[12] = -0.5f;
        return record;
    }

    std::unique_ptr<zv::test::MeshScratch> scratch;
};

// The last four characters go and "joint" is appended, whatever the extension is. From
// "cart.mach2" that cuts "ach2" and leaves "cart.m", hence "cart.mjoint". A name of fewer than
// four characters is cut to nothing.
TEST_F(MachineObjectTest, JointFileIsTheMachineFileWithFourCharactersCut) {
    struct Case {
        const char* machine;
        const char* joints;
    } cases[] = {{"base/machine/wagon.mach", "base/machine/wagon.joint"},
                 {"base/machine/cart.mach2", "base/machine/cart.mjoint"},
                 {"abc", "joint"}};
    for (const Case& c : cases)
        EXPECT_EQ(zv::machineJointFileName(c.machine), c.joints) << c.machine;
}

TEST_F(MachineObjectTest, EmptyMachineLoadsWithRadiusOneAtItsPosition) {
    writeMachine("base/machine/empty.mach", machineBytes({}, {}));
    writeJoints("base/machine/empty.joint", "");
    // Has to be listening before the load, since the line is logged during it.
    zv::test::LogCapture loads(zv::loadLog);
    zv::Ref<zv::MachineObject> machine = load("base/machine/empty.mach");
    ASSERT_TRUE(machine.isValid());
    EXPECT_TRUE(loads.contains("Loading machine from file \"base/machine/empty.mach\"\n"));
    machine->setPosition(zv::Vector4(3, 4, 5, 1));
    // The centre and radius are worked out in update. Without parts there is nothing to enclose,
    // so the centre falls back to the machine's position and the radius to 1.
    machine->update(0.0f);
    EXPECT_FLOAT_EQ(machine->radius, 1.0f);
    EXPECT_FLOAT_EQ(machine->centre.x, 3.0f);
    EXPECT_FLOAT_EQ(machine->centre.z, 5.0f);
}

TEST_F(MachineObjectTest, LoadFreezesDynamicPartsUntilActivated) {
    // Joint 0 ties parts 1 and 2; joint 1 ties part 2 to the world; joint 7
    // has no block and is left out.
    writeMachine("base/machine/wagon.mach", machineBytes({1, 1, 0}, {joint(0, 1, 2), joint(1, 0, 2), joint(7, 1, 2)}));
    writeJoints("base/machine/wagon.joint",
                "RevoluteJoint 0 { Axes 2 1 }\nSphericalJoint 1 { }\n");
    // The list of machine joints is shared by all machines, so the test compares its growth and
    // not its size.
    const std::size_t before = zv::machineJoints().size();
    worldtest::ErrorListener errors;
    zv::Ref<zv::MachineObject> machine = load("base/machine/wagon.mach");
    ASSERT_TRUE(machine.isValid());
    // A joint record without a block is passed over silently: joint 7 leaves no message, only one
    // joint fewer.
    EXPECT_EQ(errors.text(), "");
    ASSERT_EQ(machine->getParts().size(), 3u);
    ASSERT_EQ(machine->getJoints().size(), 2u);
    EXPECT_EQ(zv::machineJoints().size(), before + 2);
    EXPECT_FALSE(machine->isActive());
    for (const zv::Ref<zv::Object>& part : machine->getParts())
        EXPECT_FALSE(part->isPersistent());
    // A machine loads inactive, and its dynamic parts are held in place until the activate event
    // arrives.
    EXPECT_TRUE(isFrozen(machine->getParts()[0]));
    EXPECT_TRUE(isFrozen(machine->getParts()[1]));
    // The shared block changed: no collision between the parts, default axes.
    zv::Ref<zv::JointConstraintFile> file = zv::getJointConstraintFile("base/machine/wagon.joint", false);
    ASSERT_TRUE(file.isValid());
    EXPECT_EQ(file->find("0")->jointFlags, static_cast<std::uint32_t>(NX_JF_VISUALIZATION));
    EXPECT_EQ(zv::getJointAxes(*file->find("0")), nullptr);
    // Joint 1 names part 0, the world, so its first node is null.
    EXPECT_EQ(machine->getJoints()[1]->getNode(0).isNull(), true);

    machine->addToLevel();
    // Thirty frames give a loose block time to fall visibly. The height stays at 1 only because
    // the part is frozen.
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_NEAR(machine->getParts()[0]->getPosition().y, 1.0f, 1e-4f);

    machine->handleEvent(zv::EventFactory::create(zv::eventActivate), zv::eventActivate);
    EXPECT_TRUE(machine->isActive());
    EXPECT_FALSE(isFrozen(machine->getParts()[0]));
    // Deactivating freezes the parts again, so the two events can be used in turns.
    machine->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
    EXPECT_FALSE(machine->isActive());
    EXPECT_TRUE(isFrozen(machine->getParts()[1]));
}

// Runs one sound machine file and several damaged copies of it through the loader. A missing joint
// file only costs the machine its joints; a fault in the machine file itself rejects the whole
// machine.
TEST_F(MachineObjectTest, FaultsInTheFilesAreLogged) {
    const zv::ByteArray good = machineBytes({1, 1}, {joint(0, 1, 2)});
    writeJoints("base/machine/good.joint", "FixedJoint 0 { }\n");
    zv::ByteArray wrongKind = good;
    wrongKind[12] = 9; // the first part's kind
    zv::ByteArray hugeCount = good;
    // The count is stored with its low byte first, so this turns 2 into 0x00FFFFFF, about 16.8
    // million parts. The high byte stays 0, which keeps the number positive even when read as
    // signed.
    hugeCount[4] = hugeCount[5] = hugeCount[6] = 0xff;
    struct Case {
        const char* name;
        zv::ByteArray bytes;
        bool loads;
        std::size_t joints;
        const char* message;
    } cases[] = {
        {"base/machine/good.mach", good, true, 1, ""},
        {"base/machine/nojoints.mach", good, true, 0, "failed to open joint file 'base/machine/nojoints.joint\n"},
        {"base/machine/kind.mach", wrongKind, false, 0, "unknown object of type 9!\n"},
        {"base/machine/count.mach", hugeCount, false, 0,
         "Machine: base/machine/count.mach: part count is larger than the file\n"},
        {"base/machine/short.mach", zv::ByteArray(good.begin(), good.end() - 20), false, 0,
         "Machine: base/machine/short.mach: joint count is larger than the file\n"},
        {"base/machine/header.mach", zv::ByteArray(good.begin(), good.begin() + 2), false, 0,
         "Machine: base/machine/header.mach: file ends inside its header\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeMachine(c.name, c.bytes);
        const std::string name = c.name;
        // This one case goes without a joint file, so the machine should load with its parts and
        // no joints.
        if (name != "base/machine/nojoints.mach")
            writeJoints(zv::machineJointFileName(name), "FixedJoint 0 { }\n");
        // A new listener for each case keeps the messages of one file from satisfying the check
        // for the next.
        worldtest::ErrorListener errors;
        zv::Ref<zv::MachineObject> machine = load(c.name);
        EXPECT_EQ(machine.isValid(), c.loads);
        if (machine.isValid()) {
            EXPECT_EQ(machine->getJoints().size(), c.joints);
        }
        // An empty message means that the case must log nothing at all, which is stricter than not
        // finding a given text.
        if (*c.message)
            EXPECT_TRUE(errors.contains(c.message)) << errors.text();
        else
            EXPECT_EQ(errors.text(), "");
    }
    worldtest::ErrorListener errors;
    EXPECT_TRUE(load("base/machine/gone.mach").isNull());
    // The whole text is compared, so the missing machine file must give this one message and no
    // second one about its joint file.
    EXPECT_EQ(errors.text(), "failed to open machine file 'base/machine/gone.mach'\n");
}

// The id in the event is an index into the list of parts, counted from 0, and not the id from the
// machine file: 2 reaches the third part. Both -1 and 5, one past the last index, reach all five.
TEST_F(MachineObjectTest, ForceEventsGoToThePartTheirSubObjectIdNames) {
    writeMachine("base/machine/five.mach", machineBytes({1, 1, 1, 1, 1}, {}));
    writeJoints("base/machine/five.joint", "");
    zv::Ref<zv::MachineObject> machine = load("base/machine/five.mach");
    ASSERT_TRUE(machine.isValid());
    // Frozen parts would not take up the push, so the machine has to be active first.
    machine->handleEvent(zv::EventFactory::create(zv::eventActivate), zv::eventActivate);
    struct Case {
        std::int32_t id;
        std::vector<std::size_t> queued;
    } cases[] = {{2, {0, 0, 1, 0, 0}}, {-1, {1, 1, 1, 1, 1}}, {5, {1, 1, 1, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Clears the speed left by the case before; otherwise a part pushed earlier would still
        // count as pushed.
        for (const zv::Ref<zv::Object>& part : machine->getParts())
            dynamic_cast<zv::MeshObject&>(*part).getPhysicsNode()->stopMotion();
        zv::Ref<zv::Event> push = zv::EventFactory::create(zv::eventForce);
        auto& force = dynamic_cast<zv::ForceEvent&>(*push);
        force.magnitude = 10.0f;
        force.mode = 2; // a velocity change
        force.subObjectId = c.id;
        machine->handleEvent(push, zv::eventForce);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(pushed(machine->getParts()[i]), c.queued[i]) << i;
    }
}

// A deleted part stays in the list as an empty handle until the next update, which moves the last
// part into its slot. Parts 0, 1, 2 become 2, 1, so an index kept from before may afterwards mean
// another part.
TEST_F(MachineObjectTest, DeletedPartsLeaveAndTheLastTakesTheirPlace) {
    writeMachine("base/machine/three.mach", machineBytes({1, 1, 1}, {}));
    writeJoints("base/machine/three.joint", "");
    zv::Ref<zv::MachineObject> machine = load("base/machine/three.mach");
    ASSERT_TRUE(machine.isValid());
    const zv::Ref<zv::Object> last = machine->getParts()[2];
    zv::Ref<zv::Object> first = machine->getParts()[0];
    first.deleteObject();
    machine->update(0.0f);
    ASSERT_EQ(machine->getParts().size(), 2u);
    EXPECT_EQ(machine->getParts()[0], last);
    // The frames move along with the parts: slot 0 now holds the frame of the block that was
    // placed at x = 2.
    EXPECT_FLOAT_EQ(machine->getPartFrames()[0].M[12], 2.0f);
}

// The variable works as a one-time request: the next update of a machine rebuilds the joints and
// sets it back.
TEST_F(MachineObjectTest, RebuildVariableRebuildsEveryMachineJointOnce) {
    writeMachine("base/machine/pair.mach", machineBytes({1, 1}, {joint(0, 1, 2)}));
    writeJoints("base/machine/pair.joint", "FixedJoint 0 { }\n");
    zv::Ref<zv::MachineObject> machine = load("base/machine/pair.mach");
    ASSERT_TRUE(machine.isValid());
    machine->update(0.0f);
    zv::ConsoleVariableBase* variable = zv::findConsoleVariable("rebuild");
    ASSERT_NE(variable, nullptr);
    ASSERT_NE(machine->getJoints()[0]->physicsJoint(), nullptr);
    // Remembers the text of the resting value, so the test need not assume how it is written.
    const std::string off = variable->valueString();
    variable->setFromString("1");
    EXPECT_NE(variable->valueString(), off);
    machine->update(0.0f);
    EXPECT_EQ(variable->valueString(), off);
    // The joint must exist again after the rebuild, not merely have been taken down.
    EXPECT_NE(machine->getJoints()[0]->physicsJoint(), nullptr);
}

// Moves a machine, writes its level record, reads that back as a second machine and writes it once
// more. Equal bytes show that the record keeps everything it holds.
TEST_F(MachineObjectTest, LevelRecordRoundTripsAndPlacesTheParts) {
    writeMachine("base/machine/pair.mach", machineBytes({1, 1}, {joint(0, 1, 2)}));
    writeJoints("base/machine/pair.joint", "FixedJoint 0 { }\n");
    zv::Ref<zv::MachineObject> machine = load("base/machine/pair.mach");
    ASSERT_TRUE(machine.isValid());
    zv::Matrix4 placement;
    placement.rotateAboutAxis(90.0f, 1);
    placement.M[12] = 10.0f;
    // Moving the machine carries its parts along, each keeping its place relative to the machine.
    machine->setTransform(placement);
    // Part 2 sat at x = 1: turned a quarter about y it lies along -z.
    EXPECT_NEAR(machine->getParts()[1]->getPosition().x, 10.0f, 1e-4f);
    EXPECT_NEAR(machine->getParts()[1]->getPosition().z, -1.0f, 1e-4f);

    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(machine->writeLevel(out));
    zv::MemReadStream in(&bytes);
    in.setVersion(zv::levelFileVersion);
    zv::Ref<zv::Object> back = zv::createLevelObject(zv::MachineObject::kind, in);
    ASSERT_TRUE(back.isValid());
    // This object was not made through load, so it is handed to the clean-up list here.
    worldtest::madeObjects().push_back(back);
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    EXPECT_STREQ(back->getTypeName(), "Machine");
    zv::ByteArray again;
    zv::MemWriteStream againOut(&again);
    againOut.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(back->writeLevel(againOut));
    EXPECT_EQ(again, bytes);

    // A truncated record names the stream.
    zv::ByteArray cut(bytes.begin(), bytes.end() - 3);
    zv::MemReadStream cutIn(&cut);
    // The error message quotes the stream's name, which is how a damaged level can be traced from
    // the log.
    cutIn.setName("levels/cut.lvl");
    cutIn.setVersion(zv::levelFileVersion);
    worldtest::ErrorListener errors;
    EXPECT_TRUE(zv::createLevelObject(zv::MachineObject::kind, cutIn).isNull());
    EXPECT_TRUE(errors.contains("Machine: levels/cut.lvl: file ends inside a machine's record\n"));
}

// Saves an active machine and reads the state into a second one loaded from the same file, first
// with both parts present and then with one of them gone.
TEST_F(MachineObjectTest, SavedStateRestoresPartsAndDropsMissingOnes) {
    writeMachine("base/machine/pair.mach", machineBytes({1, 1}, {joint(0, 1, 2)}));
    writeJoints("base/machine/pair.joint", "FixedJoint 0 { }\n");
    zv::Ref<zv::MachineObject> machine = load("base/machine/pair.mach");
    ASSERT_TRUE(machine.isValid());
    machine->addToLevel();
    machine->handleEvent(zv::EventFactory::create(zv::eventActivate), zv::eventActivate);
    // Puts the part far from its height of 1 in the file, so a restored 7 can only come from the
    // saved state.
    machine->getParts()[1]->setPosition(zv::Vector4(0, 7, 0, 1));
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(machine->writeState(out));

    zv::Ref<zv::MachineObject> other = load("base/machine/pair.mach");
    ASSERT_TRUE(other.isValid());
    other->addToLevel();
    zv::MemReadStream in(&bytes);
    in.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(other->readState(in));
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    // The second machine was never activated, so this flag, and the unfrozen part below, come from
    // the state that was read.
    EXPECT_TRUE(other->isActive());
    // Loading gave this machine one joint; after reading the state it has none.
    EXPECT_TRUE(other->getJoints().empty());
    EXPECT_NEAR(other->getParts()[1]->getPosition().y, 7.0f, 1e-4f);
    EXPECT_FALSE(isFrozen(other->getParts()[1]));

    // The first part is gone from the saved game: it leaves every list and
    // ends.
    zv::Ref<zv::Object> gone = machine->getParts()[0];
    // The part leaves the level before it is ended. No update follows before the state is written,
    // so the machine's first slot is still empty; an update would have moved the last part into
    // it.
    gone->removeFromLevel();
    gone.deleteObject();
    zv::ByteArray missing;
    zv::MemWriteStream missingOut(&missing);
    missingOut.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(machine->writeState(missingOut));
    zv::Ref<zv::Object> dropped = other->getParts()[0];
    // Kept only to compare addresses after the object is gone. It must not be dereferenced once
    // the state has been read.
    zv::Object* raw = dropped.get();
    zv::MemReadStream missingIn(&missing);
    missingIn.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(other->readState(missingIn));
    // Ending the object clears this handle too, although the test and not the machine holds it.
    EXPECT_TRUE(dropped.isNull());
    // These lists hold plain pointers, which nothing clears when an object ends. An entry left
    // behind would dangle and be used in a later frame, so each list is searched for the old
    // address.
    for (zv::Array<zv::Object*>* list : {&level->updateList, &level->physicsList, &level->awakeList})
        for (std::uint32_t i = 0; i < list->size(); ++i)
            EXPECT_NE((*list)[i], raw);
    // This list holds handles, so a part left in it would show up as an empty one.
    for (std::uint32_t i = 0; i < level->allObjects.size(); ++i)
        EXPECT_TRUE(level->allObjects[i].isValid());
}

} // namespace
