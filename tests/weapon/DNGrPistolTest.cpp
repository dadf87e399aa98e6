// The DNGr pistol: the rifle prop's dip through a reload and the lowering,
// the attachment in a saved game and its reload animation, the laser's
// reach, and nothing drawn once lowered.

#include "weapon/DNGrPistol.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/AnimLogic.h"
#include "anim/KeyFrameResource.h"
#include "anim/Mesh.h"
#include "core/Stream.h"
#include "scene/VisibleSet.h"
#include "tests/support/TestFolder.h"
#include "tests/world/PhysicsLevelFixture.h"
#include "tools/content/FutureGuns.h"
#include "weapon/LaserNode.h"

namespace {

using zv::Vector4;

// The expected dips are the fourth power of a linear ramp: 0.05 into a blend of 0.1 is half the
// ramp, and 0.5 to the fourth is 0.0625. In the last case the two ramps overlap, and 0.7 / 0.8 =
// 0.875 shows that the opening ramp holds until p reaches the blend; the closing one would give
// 0.375.
TEST(DNGrPistolDipTest, AReloadDipsAtItsStartAndRisesAtItsEnd) {
    const struct {
        float p, blend, dip;
    } cases[] = {
        {0.05f, 0.1f, 0.0625f}, {0.5f, 0.1f, 1.0f}, {0.95f, 0.1f, 0.0625f}, {0.0f, 0.1f, 0.0f},
        {1.0f, 0.1f, 0.0f},
        // No plateau with a blend of one half: 2p, then 2 - 2p.
        {0.25f, 0.5f, 0.0625f}, {0.75f, 0.5f, 0.0625f},
        // A larger blend never reaches the full dip: at p = E it falls to
        // (1 - E) / E.
        {0.7f, 0.8f, std::pow(0.875f, 4.0f)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(zv::DNGrPistol::rifleReloadDip(c.p, c.blend), c.dip, 1e-5f) << c.p << " " << c.blend;
}

class DNGrPistolTest : public worldtest::PhysicsLevelFixture {
protected:
    // The caches are static and outlive a test, so a mesh or animation loaded here would otherwise
    // still be found by the next test. They are emptied while the folder still exists, since
    // members are destroyed only after TearDown.
    void TearDown() override {
        zv::Mesh::clearCache();
        zv::KeyFrameResource::clearCache();
        zv::AnimLogic::clearCache();
        PhysicsLevelFixture::TearDown();
    }
    zv::test::TestFolder folder{"dngrpistol", true};
};

TEST_F(DNGrPistolTest, TheRiflePropDipsWithTheReloadAndLinearlyWithTheLowering) {
    zv::Ref<zv::DNGrPistol> pistol(new zv::DNGrPistol);
    EXPECT_FLOAT_EQ(pistol->rifleDip(), 0.0f);
    pistol->reloadTimer.start();
    pistol->reloadTimer.duration = 2.0f;
    // Out of a duration of 2, these times are p = 0.05, 0.5 and 0.95. The dips match the rows for
    // a blend of 0.1 above, so rifleDip must use that blend for this reload.
    for (const auto& [elapsed, dip] : {std::pair{0.1f, 0.0625f}, {1.0f, 1.0f}, {1.9f, 0.0625f}}) {
        pistol->reloadTimer.elapsed = elapsed;
        EXPECT_NEAR(pistol->rifleDip(), dip, 1e-5f) << elapsed;
    }
    // Each timer is switched off by hand before the next starts, so that every dip below comes
    // from one movement alone.
    pistol->reloadTimer.active = false;
    pistol->lowerTimer.start();
    pistol->lowerTimer.elapsed = 0.25f * pistol->lowerTimer.duration;
    EXPECT_NEAR(pistol->rifleDip(), 0.25f, 1e-5f);
    pistol->lowerTimer.active = false;
    pistol->raiseTimer.start();
    // Raising runs the lowering backwards: a quarter of the way up leaves 1 - 0.25 = 0.75 of the
    // dip.
    pistol->raiseTimer.elapsed = 0.25f * pistol->raiseTimer.duration;
    EXPECT_NEAR(pistol->rifleDip(), 0.75f, 1e-5f);
}

TEST_F(DNGrPistolTest, TheAttachmentIsSavedAndLoadingItSwitchesTheReload) {
    // The view model has to be written before a pistol is constructed, because both reload
    // animations are expected right after construction.
    ASSERT_TRUE(content::writeViewModel(content::pistolViewModel()));
    zv::Ref<zv::DNGrPistol> pistol(new zv::DNGrPistol);
    ASSERT_NE(pistol->plainReloadAnim, nullptr);
    ASSERT_NE(pistol->rifleReloadAnim, nullptr);
    // If both pointers were equal, the comparisons with mReloadAnim further down could not tell a
    // switch from none.
    EXPECT_NE(pistol->rifleReloadAnim, pistol->plainReloadAnim);
    pistol->setRifleAttached(true);

    zv::ByteArray bytes;
    {
        zv::MemWriteStream out(&bytes);
        ASSERT_TRUE(pistol->writeState(out));
    }
    ASSERT_EQ(bytes.size(), 1u);
    EXPECT_EQ(bytes[0], 1u);

    zv::Ref<zv::DNGrPistol> loaded(new zv::DNGrPistol);
    // A new pistol starts on the plain reload, so the change seen after readState is due to the
    // loaded byte.
    EXPECT_EQ(loaded->mReloadAnim, loaded->plainReloadAnim);
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(loaded->readState(in));
    EXPECT_TRUE(loaded->isRifleAttached());
    EXPECT_EQ(loaded->mReloadAnim, loaded->rifleReloadAnim);

    // Taken off: the plain reload again; the prop is kept for later.
    loaded->setRifleAttached(false);
    EXPECT_EQ(loaded->mReloadAnim, loaded->plainReloadAnim);

    // A save cut before the byte fails and changes nothing.
    zv::ByteArray empty;
    zv::MemReadStream cut(&empty);
    EXPECT_FALSE(loaded->readState(cut));
    EXPECT_FALSE(loaded->isRifleAttached());
}

TEST_F(DNGrPistolTest, InOpenAirTheLaserEndsTwoUnitsFromItsBone) {
    ASSERT_TRUE(content::writeViewModel(content::pistolViewModel()));
    zv::Ref<zv::DNGrPistol> pistol(new zv::DNGrPistol);
    ASSERT_NE(pistol->mHammerBone, nullptr) << "the light bone";
    zv::Matrix4 placement;
    placement.setTranslation(zv::Vector3(5.0f, 2.0f, -3.0f));
    pistol->setTransform(placement);
    pistol->advance(0.02f, true);
    const zv::Matrix4 bone = pistol->getHammerTransform();
    const Vector4 start = pistol->laser->start;
    EXPECT_NEAR(start.x, bone.M[12], 1e-5f);
    EXPECT_NEAR(start.y, bone.M[13], 1e-5f);
    EXPECT_NEAR(start.z, bone.M[14], 1e-5f);
    // Clearing w keeps the length to x, y and z, whatever w the two ends carry.
    Vector4 beam = pistol->laser->end - start;
    beam.w = 0.0f;
    EXPECT_NEAR(beam.length(), 2.0f, 1e-4f);
    // It looks along the bone's forward.
    EXPECT_NEAR(beam.x, -2.0f * bone.M[8], 1e-4f);
    // Elements 8 to 10 of the matrix are the bone's z axis and forward is its negative, so a beam
    // of length 2 has the components -2 times that axis.
    EXPECT_NEAR(beam.z, -2.0f * bone.M[10], 1e-4f);
}

TEST_F(DNGrPistolTest, FullyLoweredNothingIsDrawn) {
    zv::Ref<zv::DNGrPistol> pistol(new zv::DNGrPistol);
    pistol->setRifleAttached(true);
    zv::VisibleSet set;
    pistol->addToVisibleSet(set);
    EXPECT_EQ(set.renderNodes.size(), 1u) << "the laser";
    // addToVisibleSet adds to what the set already holds, so the first laser must go before the
    // second count.
    set.clear();
    pistol->lowerTimer.start();
    // The pistol already counts as lowered at 0.96 of the way, before the timer has run out.
    pistol->lowerTimer.elapsed = 0.96f * pistol->lowerTimer.duration;
    pistol->addToVisibleSet(set);
    EXPECT_EQ(set.renderNodes.size(), 0u);
    EXPECT_EQ(set.foregroundMeshes.size(), 0u);
}

} // namespace
