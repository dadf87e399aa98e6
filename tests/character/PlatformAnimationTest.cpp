// A platform with a skeleton and an animation logic beside its mesh file is
// drawn skinned and plays its states; without both files it stays a plain
// mesh.

#include <gtest/gtest.h>

#include <filesystem>

#include "AnimatedFixture.h"
#include "anim/AnimLogic.h"
#include "world/PlatformObject.h"

namespace chartest {
namespace {

class PlatformAnimation : public AnimatedFixture {
protected:
    zv::Ref<zv::PlatformObject> platform(const std::string& mesh) {
        zv::Ref<zv::PlatformObject> p(new zv::PlatformObject);
        p->setHandle(p);
        EXPECT_TRUE(p->initFromFile(mesh, zv::meshShapeBox));
        made.push_back(p);
        return p;
    }
    void TearDown() override {
        for (zv::Ref<zv::PlatformObject>& p : made)
            p.deleteObject();
        made.clear();
        AnimatedFixture::TearDown();
    }
    std::vector<zv::Ref<zv::PlatformObject>> made;
};

TEST_F(PlatformAnimation, SkeletonAndLogicBesideTheMeshMakeItPlayIdle) {
    folder->write("body/body.alogic", "Using body\nLayer {\n"
                                      "    S Idle { Default Anim idle.anim }\n"
                                      "    S Walk { Anim idle.anim }\n"
                                      "    S Jog { Anim idle.anim }\n"
                                      "    S Run { Anim idle.anim }\n"
                                      "}\n");
    zv::Ref<zv::PlatformObject> animated = platform("body/body.mesh");
    ASSERT_TRUE(animated->isAnimated());
    ASSERT_TRUE(animated->getAnimationLogic().isValid());
    const zv::AnimState* idle = animated->getAnimationLogic()->findState("Idle");
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(animated->getAnimationLogic()->isStatePlaying(idle));

    // The same mesh elsewhere, with no skeleton or logic beside it.
    std::filesystem::create_directories(folder->path("cart"));
    std::filesystem::copy_file(folder->path("body/body.mesh"), folder->path("cart/cart.mesh"));
    zv::Ref<zv::PlatformObject> plain = platform("cart/cart.mesh");
    EXPECT_FALSE(plain->isAnimated());
    // A skeleton alone is not enough.
    std::filesystem::copy_file(folder->path("body/body.skel"), folder->path("cart/cart.skel"));
    zv::Ref<zv::PlatformObject> half = platform("cart/cart.mesh");
    EXPECT_FALSE(half->isAnimated());
}

} // namespace
} // namespace chartest
