// The player's bow in the running game: an arrow that kills the ridge's
// sentry goes into the body it struck and stays in the ragdoll, and a quick
// save and load keeps it there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "character/BoneObject.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "character/RagdollObject.h"
#include "tests/support/Scenario.h"
#include "weapon/ArrowObject.h"
#include "weapon/WeaponType.h"
#include "world/Level.h"

namespace arrowruntest {

using namespace zv::test;

namespace {

// An arrow fastened into a body of a ragdoll, as the game holds it.
struct ArrowInRagdoll {
    bool found = false;
    std::string ragdoll;
    std::uint16_t bone = 0;
    zv::Vector4 at;
    float lifetime = 0.0f;
};

ArrowInRagdoll arrowInRagdoll() {
    ArrowInRagdoll seen;
    for (zv::ArrowObject* arrow : objectsOf<zv::ArrowObject>()) {
        const auto* bone = dynamic_cast<const zv::BoneObject*>(arrow->attachedTo.get());
        if (arrow->armed || !bone || arrow->getLifetime() <= 0.0f)
            continue;
        const zv::Ref<zv::RagdollObject> ragdoll = bone->getOwner();
        if (ragdoll.isNull())
            continue;
        seen.found = true;
        seen.ragdoll = ragdoll->getName();
        seen.bone = bone->getBoneIndex();
        seen.at = arrow->drawnMatrix().column(3);
        seen.lifetime = arrow->getLifetime();
    }
    return seen;
}

// The nearest distance from the point to a stuck arrow still alive; a
// large figure when there is none. (A ragdoll that has frozen has let its
// bodies go: the arrow stays where it was drawn.)
float nearestStuckArrow(const zv::Vector4& point);

float nearestStuckArrow(const zv::Vector4& point) {
    float nearest = 1e9f;
    for (zv::ArrowObject* arrow : objectsOf<zv::ArrowObject>())
        if (!arrow->armed && arrow->attached && arrow->getLifetime() > 0.0f)
            nearest = std::min(nearest, distance(arrow->drawnMatrix().column(3), point));
    return nearest;
}

} // namespace

TEST(ArrowRunTest, AnArrowThatKillsStaysInTheRagdollThroughAQuickSaveAndLoad) {
    Scenario fight("arrowrun", "base/level/demo/ridge/ridge.hab");
    // Sixty frames a second, as the game runs: a longer step carries the
    // arrow further in one step than the arrow is long.
    fight.game.fixedStep = 1.0 / 60.0;
    const std::filesystem::path save = std::filesystem::path(fight.game.folder()) / "base/save/quicksave.sav";
    struct {
        zv::test::QuickSaveWatch<ArrowInRagdoll> quick;
        float laterFromLoaded = 1e9f;
        bool sentryStood = false, sentryDown = false;
        double loadedAt = 0.0;
    } seen;

    fight.at(0.2, [] {
        player().description.buddha = true;
        player().mainWeapons.addWeapon(zv::weaponBow, 1, 10);
    });
    // Close enough that the arrow's drop hardly matters: 12 feet from the
    // sentry, on the side the player starts.
    fight.at(1.5, [] {
        if (zv::NPC* sentry = object<zv::NPC>("ridge_sentry")) {
            const zv::Vector4 at = sentry->getPosition();
            zv::Vector4 away = player().getPosition() - at;
            away.y = 0.0f;
            away.w = 0.0f;
            away.normalize();
            placePlayer(at.x + 12.0f * away.x, at.z + 12.0f * away.z);
        }
    });
    // One arrow a little above the middle of the sentry's body (it drops on
    // the way), which his last point of health does not outlast.
    fight.at(2.0, [] {
        if (zv::NPC* sentry = object<zv::NPC>("ridge_sentry")) {
            sentry->setHealth(1.0f);
            aimAt(sentry->centre + zv::Vector4(0.0f, 0.3f, 0.0f, 0.0f));
        }
    });
    fight.press(2.1, "leftMouse");
    fight.press(4.0, "f5");
    fight.press(5.0, "f9");
    fight.everyFrame([&] {
        const ArrowInRagdoll now = arrowInRagdoll();
        // Killed, the sentry leaves the level to his ragdoll.
        zv::NPC* sentry = object<zv::NPC>("ridge_sentry");
        if (sentry && !sentry->isDead())
            seen.sentryStood = true;
        else if (seen.sentryStood && !seen.quick.savedSeen)
            seen.sentryDown = true;
        const auto step = seen.quick.frame(save, now);
        if (step == zv::test::QuickSaveWatch<ArrowInRagdoll>::Seen::loaded)
            seen.loadedAt = fight.played();
        else if (step == zv::test::QuickSaveWatch<ArrowInRagdoll>::Seen::nothing && seen.quick.loadedSeen &&
                 seen.quick.loaded.found && fight.played() < seen.loadedAt + 0.55)
            seen.laterFromLoaded = nearestStuckArrow(seen.quick.loaded.at);
    });
    EXPECT_EQ(fight.play(6.0), 0);
    EXPECT_EQ(withoutTableNotices(fight.game.errors()), "");

    ASSERT_TRUE(seen.sentryDown) << "the arrow did not kill the sentry";
    ASSERT_TRUE(seen.quick.savedSeen) << "no quick save was written";
    ASSERT_TRUE(seen.quick.loadedSeen) << "the quick save was not loaded";
    ASSERT_TRUE(seen.quick.saved.found) << "the killing arrow was not in the ragdoll at the save";
    // Stuck for the arrow's life, not the moment it spends in a live body.
    EXPECT_GT(seen.quick.saved.lifetime, 10.0f);

    ASSERT_TRUE(seen.quick.loaded.found) << "the load lost the arrow in the ragdoll";
    EXPECT_EQ(seen.quick.loaded.ragdoll, seen.quick.saved.ragdoll);
    EXPECT_EQ(seen.quick.loaded.bone, seen.quick.saved.bone);
    EXPECT_LT(distance(seen.quick.loaded.at, seen.quick.saved.at), 1.0f) << "the arrow came back elsewhere on the body";
    EXPECT_LE(seen.quick.loaded.lifetime, seen.quick.saved.lifetime);
    EXPECT_GT(seen.quick.loaded.lifetime, seen.quick.saved.lifetime - 0.2f);
    // Half a second on it is still in the body.
    EXPECT_LT(seen.laterFromLoaded, 1.5f) << "the loaded arrow did not stay";
}

} // namespace arrowruntest
