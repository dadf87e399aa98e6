// Props from a character description's items: the weapon names that take
// their pick-up's mesh and placement, the laser, and any other mesh.

#include <gtest/gtest.h>

#include <string>

#include "character/CharacterProp.h"
#include "character/GuyDesc.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/world/PhysicsLevelFixture.h"
#include "weapon/LaserNode.h"
#include "world/ItemObject.h"
#include "world/MeshObject.h"

namespace {

// Builds items in memory instead of parsing a description, so each test sets just the fields it is
// about. Mesh files go into a scratch folder, and a name whose file was not written shows what
// happens when the mesh is missing.
class CharacterPropTest : public worldtest::PhysicsLevelFixture {
protected:
    // Fields other than the name and the meshes keep the defaults of GuyItem, which the droppable
    // case below relies on.
    zv::Ref<zv::GuyItem> item(const std::string& name, std::vector<std::string> meshes = {}) {
        zv::Ref<zv::GuyItem> i(new zv::GuyItem);
        i->name = name;
        i->meshes = std::move(meshes);
        return i;
    }
    // The same cube is written to each path, so the tests tell the meshes apart by file name, not
    // by shape.
    void writeMeshes(zv::test::MeshScratch& scratch, std::initializer_list<const char*> paths) {
        const zv::ByteArray box = zv::test::meshBytes(*zv::test::cubeMesh(0.1f));
        for (const char* path : paths)
            scratch.folder.write(path, std::string(box.begin(), box.end()));
    }
    // The comparison is exact, without tolerance: it asks whether the matrix was left alone, not
    // whether it comes close.
    static bool isIdentity(const zv::Matrix4& m) {
        const zv::Matrix4 identity;
        for (int i = 0; i < 16; ++i)
            if (m.M[i] != identity.M[i])
                return false;
        return true;
    }
};

TEST_F(CharacterPropTest, WeaponNamesMatchExactlyExceptG98KAndLaserWhichIgnoreCase) {
    zv::test::MeshScratch scratch("props");
    writeMeshes(scratch, {"base/weapon/98k/98kLOW.mesh", "base/weapon/mp34/mp34_npc.mesh"});
    struct Case {
        const char* name;
        bool weapon; // made as the pick-up item
        bool laser;
    };
    // "maxim" is not "Maxim": the generic path, and no meshes listed means
    // nothing is made.
    const Case cases[] = {{"G98K", true, false},  {"g98k", true, false},   {"G98k", true, false},
                          {"Laser", false, true}, {"laser", false, true},  {"maxim", false, false},
                          {"MP34", true, false},  {"mp34", false, false}, {"helmet", false, false}};
    for (const Case& c : cases) {
        // A prop comes back for every name in the table, even one that yields no object, mesh or
        // laser, so callers can read its name without a null check.
        const zv::Ref<zv::CharacterProp> prop = zv::createCharacterProp(*item(c.name));
        ASSERT_TRUE(prop.isValid()) << c.name;
        EXPECT_EQ(prop->name, c.name);
        EXPECT_EQ(dynamic_cast<zv::ItemObject*>(prop->object.get()) != nullptr, c.weapon) << c.name;
        // None of these items lists a mesh, so a valid one can only have come from the weapon's
        // pick-up.
        EXPECT_EQ(prop->mesh.isValid(), c.weapon) << c.name;
        EXPECT_EQ(prop->laser.isValid(), c.laser) << c.name;
    }
    // A laser: green, 3 wide, 35 long, with glare and its sheath.
    const zv::Ref<zv::CharacterProp> laser = zv::createCharacterProp(*item("Laser"));
    EXPECT_FLOAT_EQ(laser->laser->color[0], 0.3f);
    EXPECT_FLOAT_EQ(laser->laser->color[1], 1.0f);
    EXPECT_FLOAT_EQ(laser->laser->color[3], 0.3f);
    EXPECT_FLOAT_EQ(laser->laser->width, 3.0f);
    EXPECT_FLOAT_EQ(laser->laser->range, 35.0f);
    EXPECT_TRUE(laser->laser->glare);
    // The laser is drawn by its own node, so the prop has neither an object nor a mesh.
    EXPECT_TRUE(laser->object.isNull());
    EXPECT_TRUE(laser->mesh.isNull());
}

TEST_F(CharacterPropTest, WeaponPlacementsFollowTheItemsOwn) {
    zv::test::MeshScratch scratch("propplace");
    writeMeshes(scratch, {"base/weapon/mp34/mp34_npc.mesh", "base/weapon/luger/luger_npc.mesh"});
    // The MP34 sets the flag without changing the matrix.
    const zv::Ref<zv::CharacterProp> mp34 = zv::createCharacterProp(*item("MP34"));
    EXPECT_TRUE(mp34->hasTransform);
    EXPECT_TRUE(isIdentity(mp34->transform));
    // A name without changes keeps the item's flag: none.
    const zv::Ref<zv::CharacterProp> colt = zv::createCharacterProp(*item("ColtNavy"));
    EXPECT_FALSE(colt->hasTransform);
    EXPECT_TRUE(colt->object.isNull()) << "no pick-up mesh: no object";
    EXPECT_TRUE(colt->mesh.isNull());
    // The Luger turns 120 degrees about y after the item's own translation.
    zv::Ref<zv::GuyItem> luger = item("Luger");
    luger->localTransform.translate(1.0f, 2.0f, 3.0f);
    luger->transformGiven = true;
    const zv::Ref<zv::CharacterProp> prop = zv::createCharacterProp(*luger);
    // The expected matrix starts from the item's own and turns afterwards. The other order would
    // give a different translation, so this pins the order as well as the angle.
    zv::Matrix4 expected = luger->localTransform;
    expected.rotateAboutAxis(120.0f, 1);
    EXPECT_TRUE(prop->hasTransform);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(prop->transform.M[i], expected.M[i]) << i;
    EXPECT_TRUE(prop->mesh.isValid());
}

TEST_F(CharacterPropTest, ItemFieldsCarryOverAndOtherNamesLoadOneOfTheirMeshes) {
    zv::test::MeshScratch scratch("propmesh");
    writeMeshes(scratch, {"base/props/a.mesh", "base/props/b.mesh", "base/props/c.mesh"});
    zv::Ref<zv::GuyItem> pack = item("pack", {"base/props/a.mesh", "base/props/b.mesh", "base/props/c.mesh"});
    pack->drops = false;
    pack->lifespan = 4.0f;
    pack->visible = false;
    pack->shield = true;
    pack->armorOdds = 0.25f;
    // 0x18000 is 98304. Cutting it to 16 bits leaves 0x8000, which reads as -32768 when signed.
    pack->dropOdds = 0x18000; // the low 16 bits, as a signed number
    const zv::Ref<zv::CharacterProp> prop = zv::createCharacterProp(*pack);
    ASSERT_TRUE(prop->mesh.isValid());
    // Which of the three meshes is taken is left open, so the test accepts each of them and checks
    // nothing about the odds.
    const std::string chosen = prop->mesh->getMesh()->getFileName();
    EXPECT_TRUE(chosen == "base/props/a.mesh" || chosen == "base/props/b.mesh" || chosen == "base/props/c.mesh")
        << chosen;
    EXPECT_TRUE(prop->object.isNull()) << "a prop that does not drop is only drawn";
    EXPECT_FALSE(prop->droppable);
    EXPECT_FLOAT_EQ(prop->lifespan, 4.0f);
    EXPECT_FALSE(prop->visible);
    EXPECT_TRUE(prop->shield);
    EXPECT_FLOAT_EQ(prop->armorOdds, 0.25f);
    EXPECT_EQ(prop->dropOdds, static_cast<std::int16_t>(-32768));
    EXPECT_EQ(prop->slot, 0);

    // A droppable one is a physical mesh object that goes with the prop
    // unless it was dropped.
    zv::Ref<zv::GuyItem> crate = item("crate", {"base/props/a.mesh"});
    zv::Ref<zv::CharacterProp> dropped = zv::createCharacterProp(*crate);
    ASSERT_TRUE(dynamic_cast<zv::MeshObject*>(dropped->object.get()) != nullptr);
    // The prop and its object share one mesh instance; a second copy would let the drawn prop and
    // the physical one drift apart.
    EXPECT_EQ(dropped->mesh.get(), static_cast<zv::MeshObject*>(dropped->object.get())->getMeshInstance().get());
    // This handle does not keep the object alive. It turns null when the object is destroyed,
    // which lets the test see that the prop took its object along.
    zv::Ref<zv::Object> object = dropped->object;
    // Letting go of the last handle to the prop destroys it while the object has not been dropped,
    // the case in which the prop has to clean up.
    dropped.release();
    EXPECT_TRUE(object.isNull()) << "the prop's own object went with it";
}

} // namespace
