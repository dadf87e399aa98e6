// Finding the current level's player: the first live player among the
// level's objects, wherever removals have moved it, while other players
// come and go.

#include <gtest/gtest.h>

#include "tests/character/PlayerFixture.h"
#include "tests/world/WorldFixture.h"

namespace {

class PlayerLookupTest : public playertest::PlayerFixture {
protected:
    // A player made but not yet in the level.
    zv::Ref<zv::Player> makeOutsidePlayer() {
        zv::Ref<zv::Player> p = worldtest::adopt(new zv::Player);
        const float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        EXPECT_TRUE(p->init(zv::Vector4(3.0f, 1.5f, 0.0f, 1.0f), angles));
        return p;
    }
    static zv::Ref<worldtest::TestObject> addFiller() {
        zv::Ref<worldtest::TestObject> filler = worldtest::TestObject::make();
        filler->addToLevel();
        return filler;
    }
};

// A lone player is found behind other objects, again once a removal has
// moved it to the front (the last object takes the removed one's place),
// and not once it is marked for deletion.
TEST_F(PlayerLookupTest, ALonePlayerIsFoundWhereverItMovesUntilMarkedForDeletion) {
    EXPECT_EQ(zv::Player::current(), nullptr);
    zv::Ref<worldtest::TestObject> first = addFiller();
    addFiller();
    zv::Ref<zv::Player> lone = makePlayer();
    EXPECT_EQ(zv::Player::current(), lone.get());
    first->removeFromLevel();
    EXPECT_EQ(zv::Player::current(), lone.get());
    lone->setLifetime(0.0f);
    EXPECT_EQ(zv::Player::current(), nullptr);
}

// With two players the first in the level's order is current, also when a
// removal brings a player in front of the one found last time.
TEST_F(PlayerLookupTest, OfTwoPlayersTheFirstInTheLevelsOrderIsCurrent) {
    zv::Ref<worldtest::TestObject> first = addFiller();
    addFiller();
    zv::Ref<zv::Player> behind = makePlayer(); // [filler, filler, behind]
    zv::Ref<zv::Player> outside = makeOutsidePlayer();
    // Made but outside the level: not current.
    EXPECT_EQ(zv::Player::current(), behind.get());
    outside->addToLevel(); // [filler, filler, behind, outside]
    EXPECT_EQ(zv::Player::current(), behind.get());
    first->removeFromLevel(); // [outside, filler, behind]
    EXPECT_EQ(zv::Player::current(), outside.get());
    outside->setLifetime(0.0f);
    EXPECT_EQ(zv::Player::current(), behind.get());
    outside->removeFromLevel();
    behind->removeFromLevel();
    EXPECT_EQ(zv::Player::current(), nullptr);
}

} // namespace
