// The placement tools of the developer actions on a level with physics:
// machines, items and test meshes put in front of the camera.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Action.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "states/GameState.h"
#include "physics/JointFile.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/world/PhysicsLevelFixture.h"
#include "world/ItemObject.h"
#include "world/LevelFile.h"
#include "world/MachineObject.h"
#include "world/MeshObject.h"
#include "world/World.h"

namespace {

// The position of "placeObject" in the game action map, the same id that the load step gives it.
constexpr int placeObjectId = 13;

// Each test chooses what to place through console variables, presses the place action once and
// then looks through the level's objects. Meshes and machine files come from a scratch folder, so
// a test decides which files exist.
class DeveloperPlacementTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        // The map is global and may have been filled by another test, so it is only enlarged when
        // too small, and the action is added only when its slot is empty.
        if (zv::gameActionMap.size() < 21)
            zv::gameActionMap.resize(21);
        if (zv::gameActionMap.action(placeObjectId).isNull())
            zv::gameActionMap.addAction(placeObjectId, "placeObject");
        scratch = std::make_unique<zv::test::MeshScratch>("placement");
        // One cube serves under all three file names, since the tests look at position, speed and
        // count, not at shape.
        const zv::ByteArray bytes = zv::test::meshBytes(*zv::test::cubeMesh(0.5f));
        for (const char* name : {"base/weapon/coltnavy/colt_npc.mesh", "base/props/block.mesh",
                                 "base/prop/detailtest/sphere_tangent_ps.mesh"})
            scratch->folder.write(name, std::string(bytes.begin(), bytes.end()));
        zv::clearJointConstraintFileCache();
        // set() can only find variables that are already bound, so both calls have to come before
        // a test uses it.
        zv::runDeveloperActions(); // binds the placement variables
        zv::bindDeveloperVariables();
    }
    void TearDown() override {
        // The variables outlive the fixture and are reset for the next test. The lookup may return
        // null if SetUp stopped early.
        for (const char* name : {"object.type", "item", "machine", "mesh.count"})
            if (zv::ConsoleVariableBase* v = zv::findConsoleVariable(name))
                v->reset();
        // The level and the objects made by the test go first, then the caches, then the physics
        // of the base fixture. The files are removed last.
        zv::unloadLevel(false);
        worldtest::destroyMadeObjects();
        zv::clearJointConstraintFileCache();
        zv::Mesh::clearCache();
        PhysicsLevelFixture::TearDown();
        scratch.reset();
    }

    static void set(const char* name, const std::string& value) {
        zv::ConsoleVariableBase* v = zv::findConsoleVariable(name);
        // A failed ASSERT leaves only this helper. That is enough to avoid using a null pointer,
        // and the test goes on, marked as failed.
        ASSERT_NE(v, nullptr) << name;
        v->setFromString(value);
    }
    static void place() {
        zv::Ref<zv::Action> a = zv::gameActionMap.action(placeObjectId);
        // The tool reacts to a press, so old edges are cleared before the value rises to 1.
        // Dropping to 0 and clearing again afterwards lets the next call count as a new press.
        a->clearEdges();
        a->setValue(1.0f);
        zv::runDeveloperActions();
        a->setValue(0.0f);
        a->clearEdges();
    }
    // The objects of a kind the level holds now.
    template <class T> std::vector<T*> objectsOf() const {
        std::vector<T*> found;
        for (const zv::Ref<zv::Object>& o : level->allObjects)
            if (auto* t = dynamic_cast<T*>(o.get()))
                found.push_back(t);
        return found;
    }
    // The camera looks along its negated third column from its eye; tools
    // place things 8 units ahead, machines and items 30 further.
    zv::Vector4 ahead(float distance) const {
        const zv::Matrix4& m = *level->camera->getTransform();
        // The fourth component is 0 because this is a direction; adding it leaves the fourth
        // component of the eye unchanged.
        const zv::Vector4 forward(-m.M[8], -m.M[9], -m.M[10], 0.0f);
        return level->camera->getFrustumEye() + forward * distance;
    }

    std::unique_ptr<zv::test::MeshScratch> scratch;
};

TEST_F(DeveloperPlacementTest, ItemsArePlacedThirtyUnitsBeyondTheSpawnPoint) {
    zv::test::LogCapture errors(zv::errorLog);
    set("object.type", "item");
    set("item", "coltnavy");
    place();
    const std::vector<zv::ItemObject*> items = objectsOf<zv::ItemObject>();
    ASSERT_EQ(items.size(), 1u) << errors.text();
    EXPECT_EQ(items[0]->getItemType(), 1);
    // 8 units to the spawn point and 30 more for an item make 38.
    const zv::Vector4 expected = ahead(38.0f);
    EXPECT_NEAR(items[0]->getPosition().x, expected.x, 1e-3f);
    EXPECT_NEAR(items[0]->getPosition().y, expected.y, 1e-3f);
    EXPECT_NEAR(items[0]->getPosition().z, expected.z, 1e-3f);
    // Checked before the next placement, whose missing mesh adds an error to the same capture.
    EXPECT_EQ(errors.text(), "");

    // An item whose mesh is missing is not placed (its loader reports it).
    set("item", "maxim");
    place();
    // Still one: the item placed first stays and the failed one adds nothing.
    EXPECT_EQ(objectsOf<zv::ItemObject>().size(), 1u);
}

TEST_F(DeveloperPlacementTest, MachinesArePlacedAndSwitchedOn) {
    // A one-part machine without joints.
    zv::PhysicsNodeDesc desc(1);
    desc.setDensity(1.0f);
    zv::Ref<zv::MeshObject> part = zv::MeshObject::create("base/props/block.mesh", zv::meshShapeBox, desc);
    ASSERT_TRUE(part.isValid());
    zv::ByteArray bytes;
    {
        // The inner block ends the stream's life before the bytes are read for the file.
        zv::MemWriteStream out(&bytes);
        std::vector<std::pair<std::uint32_t, zv::MeshObject*>> parts = {{1u, part.get()}};
        ASSERT_TRUE(zv::writeMachineFile(out, zv::levelFileVersion, parts, {}));
    }
    // The part was needed only as a source for the machine file. It is deleted so that the machine
    // has to be built from the file alone.
    part.deleteObject();
    scratch->folder.write("base/machine/cart.mach", std::string(bytes.begin(), bytes.end()));
    // The joint file shares the machine's base name. It is empty because the machine has a single
    // part and nothing to join.
    scratch->folder.write("base/machine/cart.joint", "");

    set("object.type", "machine");
    set("machine", "base/machine/cart.mach");
    place();
    const std::vector<zv::MachineObject*> machines = objectsOf<zv::MachineObject>();
    ASSERT_EQ(machines.size(), 1u);
    EXPECT_TRUE(machines[0]->isActive());
    const zv::Vector4 expected = ahead(38.0f);
    EXPECT_NEAR(machines[0]->getPosition().x, expected.x, 1e-3f);
    EXPECT_NEAR(machines[0]->getPosition().z, expected.z, 1e-3f);

    // A machine file that is not there places nothing.
    set("machine", "base/machine/nothing.mach");
    place();
    EXPECT_EQ(objectsOf<zv::MachineObject>().size(), 1u);
}

TEST_F(DeveloperPlacementTest, SeveralMeshesShareTheSpawnPointAndVelocity) {
    set("object.type", "mesh");
    set("mesh.count", "3");
    place();
    const std::vector<zv::MeshObject*> meshes = objectsOf<zv::MeshObject>();
    ASSERT_EQ(meshes.size(), 3u);
    // Meshes appear at the spawn point itself, without the extra 30 units.
    const zv::Vector4 spawn = ahead(8.0f);
    for (zv::MeshObject* mesh : meshes) {
        EXPECT_NEAR(mesh->getPosition().x, spawn.x, 1e-3f);
        EXPECT_NEAR(mesh->getPosition().z, spawn.z, 1e-3f);
        const NxVec3 v = mesh->getPhysicsNode()->getActor()->getLinearVelocity();
        // The camera looks along negative z here, so a launch speed of 20 along the view shows as
        // -20. Every mesh of the group must have it.
        EXPECT_NEAR(v.z, -20.0f, 1e-3f) << "launched along the view at mesh.force";
    }
    set("mesh.count", "0");
    place();
    // A count of 0 places nothing, not at least one, so the three from before remain.
    EXPECT_EQ(objectsOf<zv::MeshObject>().size(), 3u);
}

} // namespace
