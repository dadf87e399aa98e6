// The ridge's riflemen in the running game: the formation comes from the
// level file with its members, each member's brain drills in its slot, an
// order reaches the unit a second after the officer calls it (his line's
// caption shows on the player's screen), and a
// rifleman sent to the player follows him until the squad is broken up. A
// quick save and a quick load keep the unit: its mode, its officer and its
// members, drilling again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/Actions.h"
#include "ai/AiBrain.h"
#include "ai/FormationObject.h"
#include "character/NPC.h"
#include "character/Player.h"
#include "core/InputScript.h"
#include "states/GameState.h"
#include "tests/support/HeadlessGame.h"
#include "world/CharacterEvents.h"
#include "world/Level.h"

namespace formationruntest {

namespace {

namespace fs = std::filesystem;

constexpr double orderAt = 1.5, joinAt = 2.0, fireOrderAt = 3.0, breakAt = 4.0, quitAt = 5.0;

struct DrillWatch {
    bool found = false;
    std::size_t members = 0;
    bool officer = false;
    int drilling = 0;
    bool ordered = false;
    bool marching = false;
    bool marchCalled = false;
    bool fireOrdered = false;
    bool fireAtWillCalled = false;
    bool joined = false;
    bool followed = false;
    bool broken = false;
    std::size_t followersAfterBreak = 1;
};
DrillWatch drill;

class DrillWatchingState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        zv::Player* player = zv::Player::current();
        if (!level || !script || !player)
            return;
        const double clock = script->clock();
        auto* f = dynamic_cast<zv::FormationObject*>(level->findObject("drill").get());
        if (!f)
            return;
        drill.found = true;
        std::size_t members = 0;
        int drilling = 0;
        for (const auto& slot : f->slots) {
            auto* npc = dynamic_cast<zv::NPC*>(slot->occupant.get());
            if (!npc)
                continue;
            ++members;
            const zv::Ref<zv::AiBrain>& brain = npc->getBrain();
            if (brain.isValid() && brain->getCurrentAction().isValid() &&
                brain->getCurrentAction()->getKind() == zv::actionFormation)
                ++drilling;
        }
        drill.members = std::max(drill.members, members);
        drill.drilling = std::max(drill.drilling, drilling);
        drill.officer = drill.officer || f->officerSlot->occupant.isValid();
        if (!drill.ordered && clock > orderAt) {
            drill.ordered = true;
            auto* march = new zv::FormationModeEvent;
            march->mode = "march";
            f->postEvent(zv::Ref<zv::Event>(march));
        }
        drill.marching = drill.marching || f->mode == zv::formationMarch;
        if (!drill.fireOrdered && clock > fireOrderAt) {
            drill.fireOrdered = true;
            auto* fire = new zv::FormationModeEvent;
            fire->mode = "fireatwill";
            f->postEvent(zv::Ref<zv::Event>(fire));
        }
        // The officer's lines as the player reads them: the text waiting to
        // be typed holds a whole caption from the frame it was said.
        const std::u16string& typed = player->hud.typeSource();
        drill.marchCalled = drill.marchCalled || typed.find(u"Quick march!") != std::u16string::npos;
        drill.fireAtWillCalled = drill.fireAtWillCalled || typed.find(u"Fire at will!") != std::u16string::npos;
        zv::Ref<zv::Object> recruit = level->findObject("drill_4");
        if (!drill.joined && clock > joinAt && recruit.isValid()) {
            drill.joined = true;
            recruit->postEvent(zv::Ref<zv::Event>(new zv::CharacterLeaveFormationEvent));
            auto* join = new zv::CharacterJoinFormationEvent;
            join->formation = player->getName();
            recruit->postEvent(zv::Ref<zv::Event>(join));
        }
        drill.followed = drill.followed || player->isFollower(recruit);
        if (!drill.broken && clock > breakAt) {
            drill.broken = true;
            auto* order = new zv::FormationModeEvent;
            order->mode = "break";
            player->postEvent(zv::Ref<zv::Event>(order));
        }
        if (drill.broken && clock > breakAt + 0.5)
            drill.followersAfterBreak = player->followers.size();
    }
};

TEST(FormationRunTest, TheRidgeRiflemenDrillAndOneFollowsThePlayer) {
    zv::test::HeadlessGame game("formationrun");
    const fs::path script = fs::path(game.folder()) / "formationrun.script";
    std::ofstream(script) << quitAt << " console quit\n";

    game.replaceState("GameState", [] { return std::make_unique<DrillWatchingState>(); });
    drill = DrillWatch();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    ASSERT_TRUE(drill.found);
    EXPECT_EQ(drill.members, 4u);
    EXPECT_TRUE(drill.officer);
    EXPECT_EQ(drill.drilling, 4);
    EXPECT_TRUE(drill.marching);
    EXPECT_TRUE(drill.marchCalled) << "the officer's \"March\" was not heard";
    EXPECT_TRUE(drill.fireAtWillCalled) << "the officer's \"FireAtWill\" was not heard";
    EXPECT_TRUE(drill.followed);
    EXPECT_EQ(drill.followersAfterBreak, 0u);
}

// The unit before a quick save and after the quick load.
struct KeptDrill {
    const zv::FormationObject* first = nullptr;
    bool ordered = false;
    std::uint32_t modeAtSave = 0;
    std::size_t membersAtSave = 0;
    bool loaded = false;
    std::uint32_t modeAfterLoad = 0;
    std::size_t membersAfterLoad = 0;
    bool officerAfterLoad = false;
    int drillingAfterLoad = 0;
};
KeptDrill kept;

constexpr double keptOrderAt = 1.0, saveAt = 3.0, loadAt = 4.0, keptQuitAt = 8.0;

class KeptDrillState : public zv::GameState {
public:
    void update(double dt) override {
        zv::GameState::update(dt);
        zv::Level* level = zv::currentLevelPointer();
        const zv::InputScript* script = zv::activeInputScript();
        if (!level || !script)
            return;
        auto* f = dynamic_cast<zv::FormationObject*>(level->findObject("drill").get());
        if (!f)
            return;
        std::size_t members = 0;
        int drilling = 0;
        for (const auto& slot : f->slots) {
            auto* npc = dynamic_cast<zv::NPC*>(slot->occupant.get());
            if (!npc)
                continue;
            ++members;
            const zv::Ref<zv::AiBrain>& brain = npc->getBrain();
            if (brain.isValid() && brain->getCurrentAction().isValid() &&
                brain->getCurrentAction()->getKind() == zv::actionFormation)
                ++drilling;
        }
        if (!kept.first)
            kept.first = f;
        if (f == kept.first) {
            if (!kept.ordered && script->clock() > keptOrderAt) {
                kept.ordered = true;
                auto* march = new zv::FormationModeEvent;
                march->setMode("March");
                f->postEvent(zv::Ref<zv::Event>(march));
            }
            if (script->clock() < saveAt) {
                kept.modeAtSave = f->mode;
                kept.membersAtSave = members;
            }
            return;
        }
        // The formation the quick load made.
        kept.loaded = true;
        kept.modeAfterLoad = f->mode;
        kept.membersAfterLoad = std::max(kept.membersAfterLoad, members);
        kept.officerAfterLoad = kept.officerAfterLoad || f->officerSlot->occupant.isValid();
        kept.drillingAfterLoad = std::max(kept.drillingAfterLoad, drilling);
    }
};

TEST(FormationRunTest, AQuickSaveAndLoadKeepTheUnitItsModeAndItsMembers) {
    zv::test::HeadlessGame game("formationkept");
    const fs::path script = fs::path(game.folder()) / "formationkept.script";
    std::ofstream(script) << saveAt << " down f5\n"
                          << saveAt + 0.2 << " up f5\n"
                          << loadAt << " down f9\n"
                          << loadAt + 0.2 << " up f9\n"
                          << keptQuitAt << " console quit\n";
    const fs::path save = fs::path(game.folder()) / "base/save/quicksave.sav";
    fs::remove(save);
    game.replaceState("GameState", [] { return std::make_unique<KeptDrillState>(); });
    kept = KeptDrill();
    const int code = game.run({"-inputscript", script.string(), "base/level/demo/ridge/ridge.hab"});
    fs::remove(save);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(zv::test::withoutTableNotices(game.errors()), "");
    // "March" in capitals is the order "march": mode 2 a second later.
    EXPECT_EQ(kept.modeAtSave, zv::formationMarch);
    EXPECT_EQ(kept.membersAtSave, 4u);
    ASSERT_TRUE(kept.loaded);
    EXPECT_EQ(kept.modeAfterLoad, zv::formationMarch);
    EXPECT_EQ(kept.membersAfterLoad, 4u);
    EXPECT_TRUE(kept.officerAfterLoad);
    EXPECT_EQ(kept.drillingAfterLoad, 4);
}

} // namespace

} // namespace formationruntest
