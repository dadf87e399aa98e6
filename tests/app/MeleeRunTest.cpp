// The player's blow in the running game, its outcome read from the game's
// state: with the destruction layer on, a blow of the Colt's butt at the
// depot's breakable crate breaks it into its chunks, as a bullet does.

#include <gtest/gtest.h>

#include "core/Settings.h"
#include "platform/ApexDestructible.h"
#include "states/Preferences.h"
#include "tests/support/Scenario.h"
#include "tools/content/Units.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponType.h"
#include "world/ApexObject.h"

namespace meleeruntest {

using namespace zv::test;

namespace {

// The depot's breakable crate (the destruction layer's only destructible
// there); null when the layer made none.
zv::ApexObject* depotCrate() {
    for (zv::ApexObject* object : objectsOf<zv::ApexObject>())
        if (object->getAssetKind() == zv::ApexObject::kindDestructible && object->getActor())
            return object;
    return nullptr;
}

struct CrateState {
    bool found = false;
    bool fractured = false;
    float damage = 0.0f;
    std::uint32_t loose = 0;
};

CrateState readCrate() {
    CrateState state;
    zv::ApexObject* crate = depotCrate();
    if (!crate)
        return state;
    auto* actor = static_cast<NxDestructibleActor*>(crate->getActor());
    state.found = true;
    state.fractured = actor->isFractured();
    state.damage = actor->getDamage();
    for (std::uint32_t c = 0; c < actor->getChunkCount(); ++c)
        if (NxActor* body = actor->getChunkActor(c); body && body->isDynamic())
            ++state.loose;
    return state;
}

// The layer is on for this run: the game reads it from the preferences.
void useDestructionLayer(HeadlessGame& game) {
    zv::AppSettings settings;
    zv::loadPreferences(settings, game.preferencesPath());
    zv::apexLevel = 2;
    zv::savePreferences(settings, game.preferencesPath());
}

} // namespace

TEST(MeleeRunTest, ABlowBreaksTheDepotsCrate) {
    Scenario fight("meleerun_crate", "base/level/demo/depot/depot.hab");
    useDestructionLayer(fight.game);
    // The crate stands on the floor at (4, 0, 8); the player a step south
    // of it, the Colt in hand, looking at its middle.
    const zv::Vector4 crateMiddle = content::units(zv::Vector4(4.0f, 0.5f, 8.0f, 1.0f));
    CrateState before, after;
    fight.at(0.2, [] { player().mainWeapons.addWeapon(zv::weaponColtNavy, 6, 30); });
    fight.at(1.0, [&] {
        // Set down from below the hall's ceiling, not on the roof.
        zv::Vector4 spot = content::units(zv::Vector4(4.0f, 2.0f, 9.6f, 1.0f));
        player().dropToGround(spot);
        player().setPosition(spot);
    });
    fight.everyFrame([&] {
        if (fight.played() >= 1.0)
            aimAt(crateMiddle);
    });
    fight.at(2.0, [&] { before = readCrate(); });
    fight.press(2.1, "f");
    fight.at(3.5, [&] { after = readCrate(); });
    const int code = fight.play(3.6);
    zv::apexLevel = 0;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(withoutTableNotices(fight.game.errors()), "");

    ASSERT_TRUE(before.found) << "the depot has no breakable crate with the destruction layer on";
    EXPECT_FALSE(before.fractured);
    EXPECT_EQ(before.loose, 0u);
    ASSERT_TRUE(after.found);
    EXPECT_GT(after.damage, 0.0f) << "the blow did not reach the crate";
    EXPECT_TRUE(after.fractured) << "the blow did not break the crate";
    EXPECT_EQ(after.loose, 8u) << "the crate's chunks did not come loose";
}

} // namespace meleeruntest
