// The player's squad: followers join once, leave one at a time or all at
// once, with a debug line for each.
#include <gtest/gtest.h>

#include "ai/Actions.h"
#include "ai/SoldierBrain.h"
#include "tests/ai/SoldierFixture.h"
#include "tests/character/PlayerFixture.h"
#include "tests/support/LogCapture.h"
#include "world/CharacterEvents.h"

namespace {

// Each soldier gets a body in the level, an agent and a brain, because the tests check both sides
// of the bond: the player's list and the action the brain is running.
class PlayerSquadTest : public playertest::PlayerFixture {
protected:
    void TearDown() override {
        zv::freeBrainList();
        PlayerFixture::TearDown();
    }
    // The agent is fetched only after init and addToLevel, and the brain comes last, made from a
    // body that is already set up. A failed init is reported but does not stop the helper, as
    // EXPECT_TRUE carries on.
    zv::Ref<aitest::SoldierBody> soldier(const std::string& name, float x) {
        zv::Ref<aitest::SoldierBody> body = worldtest::adopt(new aitest::SoldierBody);
        zv::CharacterSetup setup;
        setup.placement.M[12] = x;
        setup.boundsMin = zv::Vector4(-0.5f, 0.0f, -0.5f, 0.0f);
        setup.boundsMax = zv::Vector4(0.5f, 2.0f, 0.5f, 0.0f);
        setup.eyeOffset = zv::Vector4(0.0f, 0.8f, 0.0f, 0.0f);
        EXPECT_TRUE(body->init(setup));
        body->setName(name);
        body->addToLevel();
        body->getAiEntity()->addTeam(1);
        body->brain = zv::createSoldierBrain(body.get(), zv::soldierPlain);
        return body;
    }
    // Compares identity with the brain's own follow state, so a follow action set aside under
    // another one counts as not following.
    static bool follows(const zv::Ref<aitest::SoldierBody>& body) {
        return body->brain->getCurrentAction().get() == body->brain->getActionState(zv::actionFollow).get();
    }
    zv::test::LogCapture lines{zv::debugLog};
};

TEST_F(PlayerSquadTest, FollowersJoinOnceAndLeaveByMovingTheLastIntoTheirPlace) {
    zv::Ref<zv::Player> p = makePlayer();
    lines.clear();
    auto a = soldier("able", 3.0f), b = soldier("baker", 4.0f), c = soldier("charlie", 5.0f);
    lines.clear();
    // able is offered twice, yet only one line and one list entry may result.
    for (auto* s : {&a, &a, &b, &c})
        p->addFollower(*s);
    EXPECT_EQ(lines.text(), "able is following you.\nbaker is following you.\ncharlie is following you.\n");
    ASSERT_EQ(p->followers.size(), 3u);
    EXPECT_TRUE(follows(a));
    EXPECT_EQ(a->brain->getActionState(zv::actionFollow)->getTarget().get(), p.get());

    // A body without a brain is no follower.
    auto mute = soldier("mute", 6.0f);
    mute->brain.release();
    p->addFollower(mute);
    EXPECT_EQ(p->followers.size(), 3u);

    lines.clear();
    // Taking able out of [able, baker, charlie] moves charlie into slot 0, leaving [charlie,
    // baker]; the order of joining is not kept.
    p->removeFollower(a, true);
    ASSERT_EQ(p->followers.size(), 2u);
    EXPECT_EQ(p->followers[0].get(), c.get());
    EXPECT_FALSE(follows(a));
    EXPECT_EQ(lines.text(), "able stopped following you.\n");
    lines.clear();
    // able is no longer in the list, so a second removal must stay silent.
    p->removeFollower(a, true);
    EXPECT_TRUE(lines.text().empty());
}

TEST_F(PlayerSquadTest, DisbandingVisitsEveryFollowerEvenAsTheListShrinks) {
    zv::Ref<zv::Player> p = makePlayer();
    lines.clear();
    // Even with nobody to dismiss, the closing line is logged.
    p->disbandSquad();
    EXPECT_EQ(lines.text(), "your squad has disbanded\n");

    auto a = soldier("able", 3.0f), b = soldier("baker", 4.0f), c = soldier("charlie", 5.0f);
    for (auto* s : {&a, &b, &c})
        p->addFollower(*s);
    // The first is fighting: its follow action is set aside, and clearing
    // it drops the follower during the pass.
    a->brain->pushAction(zv::actionLook, zv::LookInit(zv::Ref<zv::Object>(), zv::Vector4(1.0f, 0.0f, 9.0f, 1.0f),
                                                    1, 4.0f, zv::unlimitedTime));
    c->description.health = 0.0f; // a dead follower is still one
    lines.clear();
    p->disbandSquad();
    EXPECT_TRUE(p->followers.empty());
    for (auto* s : {&a, &b, &c})
        EXPECT_FALSE(follows(*s)) << (*s)->getName();
    EXPECT_NE(lines.text().find("able stopped following you.\n"), std::string::npos);
    // The closing line is 25 characters long with its line break, so this proves that it comes
    // after every follower's own line.
    EXPECT_EQ(lines.text().substr(lines.text().size() - 25), "your squad has disbanded\n");
}

TEST_F(PlayerSquadTest, ABreakOrderToThePlayerDisbandsTheSquad) {
    zv::Ref<zv::Player> p = makePlayer();
    lines.clear();
    auto a = soldier("able", 3.0f);
    p->addFollower(a);
    // The event is created raw so that its mode can be set, then handed to a Ref in the call
    // below.
    auto* order = new zv::FormationModeEvent;
    order->mode = "break";
    p->handleEvent(zv::Ref<zv::Event>(order), zv::eventFormationMode);
    EXPECT_TRUE(p->followers.empty());
    EXPECT_FALSE(follows(a));
    EXPECT_TRUE(lines.contains("your squad has disbanded\n"));
}

} // namespace
