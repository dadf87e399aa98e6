// The stun marbles: the hand shown by the view model, the saved count of
// marbles out, recalls and the registry that keeps two marbles off one
// character.

#include "weapon/StunMarble.h"

#include <gtest/gtest.h>

#include <vector>

#include "anim/AnimLogic.h"
#include "anim/ModifyAnimator.h"
#include "anim/KeyFrameAnimator.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "core/Stream.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "tests/world/WorldFixture.h"
#include "tools/content/EnergyGuns.h"
#include "weapon/GrenadeDesc.h"
#include "weapon/WeaponDesc.h"

namespace {

class StunMarblesTest : public testing::Test {
protected:
    void SetUp() override { clearCaches(); }
    void TearDown() override {
        // Each holds its own handle: deleted here, as a level would.
        for (zv::Ref<zv::Object>& object : made)
            object.deleteObject();
        made.clear();
        zv::clearMarbleTargets();
        clearCaches();
    }
    static void clearCaches() {
        zv::clearWeaponDescCache();
        zv::Mesh::clearCache();
        zv::Skeleton::clearCache();
        zv::KeyFrameResource::clearCache();
        zv::AnimLogic::clearCache();
    }
    // A marble with its own handle, never set up or added to a level.
    zv::Ref<zv::MarbleObject> bareMarble() {
        zv::Ref<zv::MarbleObject> marble(new zv::MarbleObject);
        marble->setHandle(marble);
        marble->makeUniqueName();
        made.push_back(marble);
        return marble;
    }
    zv::Ref<zv::Object> character() {
        zv::Ref<zv::Object> c(new worldtest::TestObject);
        c->setHandle(c);
        c->makeUniqueName();
        made.push_back(c);
        return c;
    }

    std::vector<zv::Ref<zv::Object>> made;

    zv::test::TestFolder folder{"marbles", true};
};

TEST_F(StunMarblesTest, TheHandShowsTheMarblesInItAndItsIdle) {
    ASSERT_TRUE(content::writeViewModel(content::chasersViewModel()));
    zv::test::LogCapture errors(zv::errorLog);
    zv::Ref<zv::StunMarbles> marbles(new zv::StunMarbles);
    ASSERT_TRUE(marbles->viewModel.isValid()) << errors.text();
    ASSERT_TRUE(marbles->animLogic.isValid()) << errors.text();
    EXPECT_FALSE(errors.contains("failed to attach")) << errors.text();
    ASSERT_EQ(marbles->hideModifiers.size(), 10u);
    struct Case {
        std::int32_t inHand;
        int hidden;
        const char* idle;
    };
    const Case cases[] = {{10, 0, "Idle"}, {7, 3, "Idle"}, {6, 4, "Idle2"}, {3, 7, "Idle3"}, {0, 10, "Idle3"}};
    for (const Case& c : cases) {
        marbles->loadedRounds = c.inHand;
        marbles->animate(0.5f, true);
        marbles->animate(0.5f, true);
        EXPECT_EQ(marbles->hiddenCount(), c.hidden) << c.inHand;
        EXPECT_STREQ(zv::StunMarbles::idleStateFor(c.inHand), c.idle);
        EXPECT_TRUE(marbles->animLogic->isStatePlaying(marbles->animLogic->findState(c.idle))) << c.inHand;
    }
    // The i-th modifier hides the i-th marble counted: with 3 in hand the
    // first three stay.
    marbles->loadedRounds = 3;
    marbles->animate(0.0f, true);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(marbles->hideModifiers[i]->enabled, i >= 3) << i;
}

TEST_F(StunMarblesTest, AMissingMarbleBoneIsLoggedAndThatMarbleNeverHidden) {
    content::ViewModel m = content::chasersViewModel();
    m.bones[static_cast<std::size_t>(content::findViewModelBone(m, "chaser_jt_05"))].name = "pebble";
    ASSERT_TRUE(content::writeViewModel(m));
    zv::test::LogCapture errors(zv::errorLog);
    zv::Ref<zv::StunMarbles> marbles(new zv::StunMarbles);
    EXPECT_TRUE(errors.contains("failed to attach modifier to bone 'chaser_jt_05'")) << errors.text();
    ASSERT_EQ(marbles->hideModifiers.size(), 10u);
    EXPECT_TRUE(marbles->hideModifiers[2].isNull());
    marbles->loadedRounds = 0;
    marbles->animate(0.1f, true);
    EXPECT_EQ(marbles->hiddenCount(), 9);
}

TEST_F(StunMarblesTest, SavingWithMarblesOutGivesThemBackToTheHandOnLoading) {
    zv::Ref<zv::StunMarbles> saved(new zv::StunMarbles);
    for (int i = 0; i < 3; ++i)
        saved->liveMarbles.push_back(bareMarble());
    // An empty entry (a throw without a marble) and one whose marble is gone
    // are not counted.
    saved->liveMarbles.push_back({});
    zv::Ref<zv::MarbleObject> gone = bareMarble();
    saved->liveMarbles.push_back(gone);
    gone.deleteObject();
    EXPECT_FALSE(saved->isEmpty());
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    ASSERT_TRUE(saved->writeState(out));
    ASSERT_EQ(bytes, (zv::ByteArray{3, 0}));

    zv::Ref<zv::StunMarbles> loaded(new zv::StunMarbles);
    loaded->loadedAmmo = 10;
    loaded->noReserve = true;
    loaded->loadedRounds = 2;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(loaded->readState(in));
    EXPECT_EQ(loaded->loadedRounds, 5);

    // A cut save is reported and changes nothing.
    const zv::ByteArray cut{7};
    zv::MemReadStream short_(&cut);
    short_.setName("cut.sav");
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_FALSE(loaded->readState(short_));
    EXPECT_TRUE(errors.contains("cut.sav")) << errors.text();
    EXPECT_EQ(loaded->loadedRounds, 5);

    // The next update drops the entries whose marble is gone.
    saved->update(0.0f, false);
    EXPECT_EQ(saved->liveMarbles.size(), 3u);
}

TEST_F(StunMarblesTest, AimingRecallsEveryMarbleOnce) {
    zv::Ref<zv::StunMarbles> marbles(new zv::StunMarbles);
    zv::Ref<zv::MarbleObject> a = bareMarble(), b = bareMarble();
    marbles->liveMarbles = {a, b};
    b->recall();
    b->recallRequested = false; // handled by its update
    marbles->aimIn(false);
    EXPECT_TRUE(a->recalled);
    EXPECT_TRUE(a->recallRequested);
    EXPECT_FALSE(b->recallRequested);
    EXPECT_FALSE(marbles->aiming);
    marbles->liveMarbles.clear();
}

TEST_F(StunMarblesTest, TwoMarblesNeverChaseOneCharacter) {
    zv::Ref<zv::Object> target = character();
    zv::Ref<zv::MarbleObject> first = bareMarble(), second = bareMarble();
    EXPECT_FALSE(zv::MarbleObject::isTargetTaken(target));
    ASSERT_TRUE(first->claimTarget(target));
    EXPECT_TRUE(zv::MarbleObject::isTargetTaken(target));
    EXPECT_EQ(first->chaseTarget.get(), target.get());
    // A marble with a target claims nothing more.
    EXPECT_FALSE(first->claimTarget(character()));
    // The first marble gone, the character is free again.
    first.deleteObject();
    EXPECT_FALSE(zv::MarbleObject::isTargetTaken(target));
    ASSERT_TRUE(second->claimTarget(target));
    EXPECT_TRUE(zv::MarbleObject::isTargetTaken(target));
    ASSERT_EQ(zv::marbleTargets.size(), 1u);
    EXPECT_EQ(zv::marbleTargets.begin()->second.marble.get(), second.get());
}

TEST_F(StunMarblesTest, TheRegistryDropsEntriesOfMarblesOrCharactersGone) {
    // Marbles whose character vanished, and characters whose marble
    // vanished, leave nothing behind for long: the registry holds no more
    // entries than there are chases.
    for (int i = 0; i < 50; ++i) {
        zv::Ref<zv::Object> target = character();
        zv::Ref<zv::MarbleObject> marble = bareMarble();
        ASSERT_TRUE(marble->claimTarget(target));
        if (i % 2 == 0) {
            target.deleteObject();
        } else {
            marble.deleteObject();
        }
        EXPECT_LE(zv::marbleTargets.size(), 1u) << i;
    }
}

} // namespace
