// The mounted cannon's static model, loaded with its materials in a GL
// window: the factory's cannon shows it in hand, placed from the mount's
// pivot, with pictures of its own.

#include <gtest/gtest.h>

#include <cstdint>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "anim/SkinnedModel.h"
#include "render/Material.h"
#include "render/TextureCache.h"
#include "scene/VisibleSet.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestFolder.h"
#include "tools/content/Artillery.h"
#include "weapon/PlayerWeapons.h"
#include "weapon/Weapon.h"

namespace {

TEST(CannonModelTest, TheMannedCannonShowsItsOwnModelBelowAndAheadOfTheEye) {
    zv::test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    zv::test::TestFolder folder("cannonmodel", true);
    content::writeCannonModel();
    // The factory's cannon is the class, with its static model.
    zv::Ref<zv::Weapon> gun = zv::createWeapon(zv::weaponCannon);
    auto* cannon = dynamic_cast<zv::Cannon*>(gun.get());
    ASSERT_NE(cannon, nullptr);
    ASSERT_TRUE(cannon->viewModel.isValid() && cannon->viewModel->instance.isValid());
    zv::MeshInstance* instance = cannon->viewModel->instance.get();

    // The gun sharpens the filtering of its model's pictures: a material
    // shared with the level (the crates' wood once) would slow every surface
    // drawn with it. The cannon's are its own.
    const zv::Ref<zv::Mesh>& mesh = instance->getMesh();
    ASSERT_TRUE(mesh.isValid());
    ASSERT_GT(mesh->getChunkCount(), 0u);
    for (std::uint32_t i = 0; i < mesh->getChunkCount(); ++i) {
        ASSERT_TRUE(mesh->chunk(i).material.isValid());
        EXPECT_EQ(mesh->chunk(i).material->getName().rfind("base/weapon/cannon/", 0), 0u)
            << mesh->chunk(i).material->getName();
    }

    // Manned with the mount's pivot: the model's foot sits the pivot below
    // and ahead of the eye, turned half about so that its muzzle (authored
    // along +z) points along the view, and it is drawn in the foreground.
    cannon->setPivot(zv::Vector4(0.0f, 1.1f, 1.3f, 0.0f));
    cannon->setViewMatrix(zv::Matrix4());
    cannon->placeMesh();
    zv::VisibleSet set;
    cannon->addToVisibleSet(set);
    ASSERT_EQ(set.foregroundMeshes.size(), 1u);
    EXPECT_EQ(set.foregroundMeshes[0], instance);
    const zv::Matrix4& w = instance->world;
    EXPECT_NEAR(w.M[12], 0.0f, 1e-4f);
    EXPECT_NEAR(w.M[13], -1.1f, 1e-4f);
    EXPECT_NEAR(w.M[14], -1.3f, 1e-4f);
    const zv::Vector4 muzzle = zv::Vector4::transformed(w, zv::Vector4(0.0f, 0.84f, mesh->getBoundsMax().z, 1.0f));
    EXPECT_LT(muzzle.z, -2.5f);
    EXPECT_NEAR(muzzle.y, -0.26f, 1e-3f);
    EXPECT_NEAR(muzzle.x, 0.0f, 1e-4f);
    gun = zv::Ref<zv::Weapon>();
    zv::Mesh::clearCache();
    zv::clearMaterialCache();
    zv::clearTextureCache();
}

} // namespace
