/*
 * Hands contact reports to the character and player hit reports and checks the returned controller
 * action, the speed given to a crate and the platform noted on the character. Most contacts are
 * built by hand in hitOn, so no physics step is needed before reading the result; the last test
 * gets its contact from a real controller move. The push strength is a global setting that the
 * tests change and TearDown puts back.
 */
#include <gtest/gtest.h>

#include "CharacterFixture.h"
#include "character/CharacterHitReport.h"

namespace chartest {
namespace {

using zv::Vector4;

class CharacterHitReports : public CharacterFixture {
protected:
    // characterSettings outlives the fixture, so a coefficient of 0 left behind would stop the
    // pushing in whichever test runs next.
    void TearDown() override {
        zv::characterSettings.pushCoefficient = 1.0f;
        CharacterFixture::TearDown();
    }
    // Describes a move of 0.1 along +x into a face that looks back along -x. The contact point is
    // fixed and does not depend on where the character or the actor really stands.
    NxControllerShapeHit hitOn(zv::Character& c, NxActor* actor) {
        NxControllerShapeHit h;
        h.controller = c.getController();
        h.shape = actor->getShapes()[0];
        h.worldPos = {1.0, 1.0, 0.0};
        h.worldNormal = NxVec3(-1, 0, 0);
        h.dir = NxVec3(1, 0, 0);
        h.length = 0.1f;
        return h;
    }
};

// The push direction has length 1 and the crate starts at rest, so its speed along x equals the
// coefficient: 2.5 gives 2.5, and 0 leaves it still.
TEST_F(CharacterHitReports, CratesArePushedByTheCoefficient) {
    struct Case {
        float coefficient;
        float expectedSpeed;
    };
    const Case cases[] = {{1.0f, 1.0f}, {2.5f, 2.5f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        zv::characterSettings.pushCoefficient = c.coefficient;
        zv::Ref<TestCharacter> guy = makeCharacter(zv::npcKind, Vector4(0, 30, 0, 1));
        NxActor* crate = box(1.5f, 1, 0, 0.5f, 0.5f, 0.5f, 0.0f, true);
        zv::CharacterHitReport report(guy.get());
        EXPECT_EQ(report.onShapeHit(hitOn(*guy, crate)), NX_ACTION_NONE);
        EXPECT_NEAR(crate->getLinearVelocity().x, c.expectedSpeed, 1e-4f) << c.coefficient;
        // The next round puts its crate at the same place, so this one has to go first.
        zv::releaseActor(crate);
    }
}

TEST_F(CharacterHitReports, PlatformsAreFoundWithoutPushingAndControllersAreNotPushed) {
    // With pushing switched off, the platform must still be found, which shows that the two do not
    // depend on each other.
    zv::characterSettings.pushCoefficient = 0.0f;
    zv::Ref<TestCharacter> guy = makeCharacter(zv::npcKind, Vector4(0, 30, 0, 1));
    // A static platform shape owned by a platform object.
    zv::Ref<TestPlatform> platform = worldtest::adopt(new TestPlatform);
    NxActor* deck = box(0, 10, 0, 3, 0.2f, 3);
    zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::createFromActor(deck);
    ASSERT_NE(node.get(), nullptr);
    // The node ties the bare physics actor to its platform object, and this is how a contact with
    // the shape can lead to pendingPlatform.
    node->setOwner(zv::WeakRef<zv::Object>(platform.block()), zv::WeakRef<zv::Object>(platform.block()));
    zv::CharacterHitReport report(guy.get());
    report.onShapeHit(hitOn(*guy, deck));
    EXPECT_EQ(guy->pendingPlatform.get(), static_cast<zv::Object*>(platform.get()));

    // Another character's controller actor: not pushed, and not reported.
    zv::Ref<TestCharacter> other = makeCharacter(zv::npcKind, Vector4(5, 30, 0, 1));
    // Pushing is on again, so the speed of 0 below comes from the actor belonging to a controller
    // and not from the coefficient.
    zv::characterSettings.pushCoefficient = 1.0f;
    guy->pendingPlatform = zv::WeakRef<zv::Object>();
    NxActor* body = other->getController()->getActor();
    EXPECT_EQ(report.onShapeHit(hitOn(*guy, body)), NX_ACTION_NONE);
    EXPECT_FLOAT_EQ(body->getLinearVelocity().x, 0.0f);
    NxControllersHit both;
    both.controller = guy->getController();
    both.other = other->getController();
    EXPECT_EQ(report.onControllerHit(both), NX_ACTION_PUSH);
    EXPECT_FLOAT_EQ(other->getHealth(), 100.0f) << "no contact damage without frame movement";
    node->detachActor();
}

// The coefficient is not lowered here: the crate stays at rest because of the player's report
// itself. A controller contact also gets no push, unlike with the character report.
TEST_F(CharacterHitReports, PlayerReportPushesNothing) {
    zv::Ref<TestCharacter> player = makeCharacter(zv::playerKind, Vector4(0, 30, 0, 1));
    NxActor* crate = box(1.5f, 1, 0, 0.5f, 0.5f, 0.5f, 0.0f, true);
    zv::PlayerHitReport<zv::Character> report(player.get());
    EXPECT_EQ(report.onShapeHit(hitOn(*player, crate)), NX_ACTION_NONE);
    EXPECT_FLOAT_EQ(crate->getLinearVelocity().x, 0.0f);
    NxControllersHit both;
    both.controller = player->getController();
    EXPECT_EQ(report.onControllerHit(both), NX_ACTION_NONE);
}

TEST_F(CharacterHitReports, ControllerMoveReportsTheCrateItWalksInto) {
    // The floor's top lies at y = 0, which matches the character's start height of half height
    // plus skin.
    box(0, -0.5f, 0, 40, 0.5f, 40);
    NxActor* crate = box(3, 0.5f, 0, 0.5f, 0.5f, 0.5f, 0.0f, true);
    zv::Ref<TestCharacter> guy = makeCharacter(zv::playerKind, Vector4(0, halfHeight + skin, 0, 1));
    // The player's own report is not made yet; the base report stands in.
    bool pushed = false;
    // The crate's near face is at x = 2.5. With half width 0.5 and skin 0.25 the contact comes at
    // about x = 1.75, or some 27 steps at speed 4, well inside the limit of 60.
    for (int i = 0; i < 60 && !pushed; ++i) {
        // The forward speed is set anew for each step, while the vertical speed is carried over so
        // that falling and landing go on undisturbed.
        guy->setVelocity(Vector4(4, guy->getVelocity().y, 0, 0));
        step(*guy);
        pushed = crate->getLinearVelocity().x > 0.0f;
    }
    EXPECT_TRUE(pushed);
}

} // namespace
} // namespace chartest
