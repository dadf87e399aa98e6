// The engine's console commands that act on the level: statistics, removal
// by kind, type, name and state, NPC damage, the player's position and the
// replies without a level or player.

#include "states/EngineConsole.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "character/DamageInfo.h"
#include "core/LogChannel.h"
#include "gui/MomMenu.h"
#include "render/ConvexHull.h"
#include "tests/support/LogCapture.h"
#include "world/Level.h"
#include "world/Object.h"
#include "world/World.h"
#include "nature/Grass.h"

namespace {

// A level object of any kind, type name and name that remembers the damage
// it was dealt.
class FakeObject : public zv::Object {
public:
    // The type name is kept as a plain pointer, so the text passed in must outlive the object; the
    // tests here pass string literals.
    FakeObject(zv::ObjectKind kind, const char* typeName) : mKind(kind), mTypeName(typeName) {}
    zv::ObjectKind getKind() const override { return mKind; }
    const char* getTypeName() const override { return mTypeName; }
    zv::Vector4 getPosition() const override { return mPosition; }
    void setPosition(const zv::Vector4& p) override { mPosition = p; }
    // Transforms are dropped and getTransform always gives a default matrix, so position is the
    // only placement a test can read back from a fake.
    void setTransform(const zv::Matrix4&) override {}
    zv::Matrix4 getTransform() const override { return {}; }
    // Each hit is stored as a copy and takes nothing away from the fake, so it can be hit again
    // and again and the tests can check both the number of hits and their content.
    void applyDamage(zv::DamageInfo& damage, void*) override { damageTaken.push_back(damage); }

    std::vector<zv::DamageInfo> damageTaken;

private:
    zv::ObjectKind mKind;
    const char* mTypeName;
    zv::Vector4 mPosition;
};

// Gives each test a fresh current level and a way to fill it with fakes. The fixture keeps its own
// reference to the level and to every fake it made, so the raw pointers the tests hold stay usable
// after a command has flagged an object for deletion.
class EngineConsoleWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        level = zv::createLevel();
        zv::setCurrentLevel(level);
    }
    void TearDown() override {
        // The level goes first, then the fakes are deleted through the references in made, which
        // do not depend on the level still being current.
        zv::unloadLevel(false);
        for (auto& object : made)
            object.deleteObject();
        // The switch is global. Restoring it here keeps a test that ends between two toggles from
        // leaving it off for the tests that follow.
        zv::frustumUpdate = true;
    }

    // Builds a fake, puts it into the current level and returns a borrowed pointer; the owning
    // reference stays in made. An empty name means that setName is not called at all.
    FakeObject* add(zv::ObjectKind kind, const char* typeName, const std::string& name = "") {
        zv::Ref<FakeObject> object(new FakeObject(kind, typeName));
        // The object gets the reference to itself before it joins the level, so it already has its
        // handle when addToLevel runs.
        object->setHandle(object);
        if (!name.empty())
            object->setName(name);
        object->addToLevel();
        made.push_back(object);
        return object.get();
    }

    // Still holds the level after unloadLevel, so the "no level" replies depend on there being no
    // current level, not on the level object being gone.
    zv::Ref<zv::Level> level;
    std::vector<zv::Ref<FakeObject>> made;
};

TEST_F(EngineConsoleWorldTest, CommandsWithoutALevelSaySo) {
    // TearDown unloads once more, so unloadLevel has to accept being called when there is no
    // current level.
    zv::unloadLevel(false);
    EXPECT_EQ(zv::EngineConsole::UpdateLoopStatsFunction().execute(""), "no level.");
    EXPECT_EQ(zv::EngineConsole::CheatLevelCompleteFunction().execute(""), "no level.");
    // A level named in the argument is completed without any level loaded; only the form without
    // an argument needs the current one.
    EXPECT_EQ(zv::EngineConsole::CheatLevelCompleteFunction().execute("depot"), "Completed: depot");
    EXPECT_EQ(zv::EngineConsole::ClearClassFunction(3).execute(""), "no level.");
    EXPECT_EQ(zv::EngineConsole::DeleteFunction().execute("x"), "no level.");
    // The missing name is noticed before the missing level: the same command answers "no level."
    // to "x" above but shows its usage here.
    EXPECT_EQ(zv::EngineConsole::DeleteFunction().execute(""), "use: delete [objectName]");
    EXPECT_EQ(zv::EngineConsole::ClearGrassFunction().execute(""), "No level!");
    EXPECT_EQ(zv::EngineConsole::RandomSpecialFunction().execute(""), "No level.");
    EXPECT_EQ(zv::EngineConsole::FloodFunction().execute("3"), "no level.");
    EXPECT_EQ(zv::EngineConsole::EnvironmentFunction("").execute("x"), "no level.");
    EXPECT_EQ(zv::EngineConsole::HealthCheatFunction().execute(""), "no level.");
    // The position command has one reply for both situations: a level without a player gives this
    // same text in the next test.
    EXPECT_EQ(zv::EngineConsole::PrintPositionFunction().execute(""), "Error! Can't seem to find the player!");
    EXPECT_EQ(zv::EngineConsole::BugReportFunction().execute(""), "Can't produce bug report with a level!");
    // The announcement comes with or without a level, so the reply alone does not tell whether
    // anything was hit. The NPC test below checks the damage itself.
    EXPECT_EQ(zv::EngineConsole::RagdollTest().execute(""), "Ragdoll test commencing...");
    EXPECT_EQ(zv::EngineConsole::ClearDeadFunction().execute(""), "no level.");
}

TEST_F(EngineConsoleWorldTest, PlayerCommandsWithoutAPlayerSaySo) {
    // One object that is not the player makes the level non-empty, so a command that took just any
    // object for the player would not answer "no player.".
    add(4, "MeshObject");
    // The commands are created with new because the list holds base pointers. Each is deleted at
    // the end of its pass, which is reached even after a mismatch, since EXPECT_EQ does not leave
    // the loop.
    for (zv::Function* f : std::initializer_list<zv::Function*>{
             new zv::EngineConsole::HealthCheatFunction, new zv::EngineConsole::AmmoCheatFunction,
             new zv::EngineConsole::GunsCheatFunction, new zv::EngineConsole::UpgradeGunsFunction,
             new zv::EngineConsole::RollCreditsFunction, new zv::EngineConsole::TeleportFunction,
             new zv::EngineConsole::SoundFunction}) {
        EXPECT_EQ(f->execute(""), "no player.");
        delete f;
    }
    EXPECT_EQ(zv::EngineConsole::PrintPositionFunction().execute(""), "Error! Can't seem to find the player!");
}

TEST_F(EngineConsoleWorldTest, ObjectStatsOfAnEmptyLevelShowNoShare) {
    zv::test::LogCapture debug(zv::debugLog);
    EXPECT_EQ(zv::EngineConsole::UpdateLoopStatsFunction().execute(""),
              "Object stats printed. Check your debug log.");
    EXPECT_TRUE(debug.contains("Total Objects: 0\n")) << debug.text();
    // With no objects the share would be 0 / 0, which is NaN in floating point. The command has to
    // print a plain 0 instead, and the check for "nan" below covers the other lines of the output.
    EXPECT_TRUE(debug.contains("Update:       0\t(0% of all objects)\n")) << debug.text();
    EXPECT_FALSE(debug.contains("nan")) << debug.text();
}

TEST_F(EngineConsoleWorldTest, ObjectStatsCountKindsPerList) {
    add(3, "Tree");
    add(3, "Tree");
    add(14, "Item");
    add(7, "NPC");
    // The capture starts after the objects are added, so nothing logged while adding them can
    // stand before the statistics, which must begin at the first character.
    zv::test::LogCapture debug(zv::debugLog);
    zv::EngineConsole::UpdateLoopStatsFunction().execute("");
    const std::string text = debug.text();
    // A search with rfind limited to position 0 is a prefix test. The kinds come in ascending
    // number, not in the order added: 3 twice, then 7, then 14, which sums to the total of 4.
    EXPECT_EQ(text.rfind("-----------\nTotal Objects: 4\n\t3: 2\n\t7: 1\n\t14: 1\n\n", 0), 0u) << text;
    std::ostringstream update;
    // The expected line is built from the list's real size, because kinds may differ in whether
    // they join it. With one of the four objects in the list it would read 1 and 25%.
    update << "Update:       " << level->updateList.size() << "\t("
           << static_cast<float>(level->updateList.size()) / 4.0f * 100.0f << "% of all objects)\n";
    EXPECT_NE(text.find(update.str()), std::string::npos) << text;
}

TEST_F(EngineConsoleWorldTest, ClearCommandsRemoveByKindTypeOrNameAndCount) {
    FakeObject* tree1 = add(3, "Tree", "oak");
    FakeObject* tree2 = add(3, "Tree");
    FakeObject* item = add(14, "Item", "crate");
    FakeObject* mesh = add(4, "MeshObject", "oak2");
    FakeObject* stand = add(20, "Group", "stand");

    // Kind -1 matches none of the five objects, so nothing is flagged and the later counts start
    // from a full level.
    EXPECT_EQ(zv::EngineConsole::ClearClassFunction(-1).execute(""), "Deleted 0 objects");
    // The trees' command takes the groups of trees too.
    EXPECT_EQ(zv::EngineConsole::ClearClassFunction(3).execute(""), "Deleted 3 objects");
    // Three objects are gone: the two of kind 3 and the "Group" of kind 20. The item and the mesh
    // must survive, as the table below still needs them.
    EXPECT_TRUE(tree1->isDeleteFlagged() && tree2->isDeleteFlagged() && stand->isDeleteFlagged());
    EXPECT_FALSE(item->isDeleteFlagged() || mesh->isDeleteFlagged());

    // With an argument the command's own kind plays no part: a type name
    // first, then a kind number, then an object name.
    const struct {
        // Each row holds the argument, the number the reply must report and the object that must
        // be flagged, or null where nothing matches.
        const char* argument;
        int removed;
        FakeObject* object;
    } cases[] = {{"Item", 1, item}, {"4", 1, mesh}, {"oak", 1, tree1}, {"Nothing", 0, nullptr}};
    for (const auto& c : cases) {
        // The command is built with kind 4, the mesh's kind, so falling back to it would make
        // "Nothing" report 1 instead of 0. The row "oak" reports 1 although tree1 is already
        // flagged, so flagged objects are still found and counted here. It does not take "oak2"
        // along, so names match whole.
        EXPECT_EQ(zv::EngineConsole::ClearClassFunction(4).execute(c.argument),
                  "Deleted " + std::to_string(c.removed) + " objects")
            << c.argument;
        if (c.object) {
            EXPECT_TRUE(c.object->isDeleteFlagged()) << c.argument;
        }
    }
}

TEST_F(EngineConsoleWorldTest, DeleteRemovesOnlyTheFirstOfTwoNamesakes) {
    FakeObject* first = add(4, "MeshObject");
    FakeObject* second = add(4, "MeshObject");
    // The names are given after both objects have joined the level, so the lookup has to go by the
    // current name and not by the one an object had when added.
    first->setName("twin");
    second->setName("twin");
    EXPECT_EQ(zv::EngineConsole::DeleteFunction().execute("twin"), "done.");
    EXPECT_TRUE(first->isDeleteFlagged());
    EXPECT_FALSE(second->isDeleteFlagged());
    // Names are compared with exact case: "Twin" finds nothing although "twin" is still there, and
    // the reply quotes the name as typed.
    EXPECT_EQ(zv::EngineConsole::DeleteFunction().execute("Twin"), "no object found by name \"Twin\".");
}

TEST_F(EngineConsoleWorldTest, NpcCommandsDealLethalDamageOnlyToNpcs) {
    FakeObject* npc = add(7, "NPC");
    FakeObject* other = add(4, "MeshObject");
    FakeObject* ragdoll = add(12, "Ragdoll");
    EXPECT_EQ(zv::EngineConsole::KillClassFunction(7).execute(""), "Not like this!");
    // Fatal on purpose of the next lines: they index the first entry, which must exist. The size
    // also shows that one command deals one hit.
    ASSERT_EQ(npc->damageTaken.size(), 1u);
    EXPECT_EQ(npc->damageTaken[0].type, 8u);
    // 1000000000 can be held exactly by a float, so an exact comparison is correct here.
    EXPECT_EQ(npc->damageTaken[0].amount, 1000000000.0f);
    EXPECT_TRUE(other->damageTaken.empty());
    EXPECT_EQ(zv::EngineConsole::RagdollTest().execute(""), "Ragdoll test commencing...");
    // The ragdoll test works on the same NPC, which makes this its second recorded hit.
    EXPECT_EQ(npc->damageTaken.size(), 2u);

    // The argument 0 still marks the only NPC; the mesh and the ragdoll are not counted.
    EXPECT_EQ(zv::EngineConsole::RandomSpecialFunction().execute("0"), "1 npcs now marked as special.");
    EXPECT_EQ(zv::EngineConsole::ClearDeadFunction().execute(""), "bring out your dead!");
    EXPECT_TRUE(ragdoll->isDeleteFlagged());
    // The clearing goes by ragdolls, not by damage: the NPC has taken two lethal hits and still
    // stays, while the untouched ragdoll is removed.
    EXPECT_FALSE(npc->isDeleteFlagged());
}

TEST_F(EngineConsoleWorldTest, PositionShowsThePlayerAndTheCameraAxis) {
    // A fake of the player's kind is enough for the commands in this test to find a player.
    FakeObject* player = add(zv::playerObjectKind, "Player");
    player->setPosition(zv::Vector4(1.5f, -2.0f, 100.0f, 1.0f));
    const std::string reply = zv::EngineConsole::PrintPositionFunction().execute("");
    // Only the start is compared, as the camera's axis is not fixed by this test. The position
    // shows x, y and z without trailing zeros, and the fourth component, 1, is left out.
    EXPECT_EQ(reply.rfind("You are here: [ 1.5, -2, 100 ] (ft) looking here: [ ", 0), 0u) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 2), " ]");
    EXPECT_EQ(zv::EngineConsole::HealthCheatFunction().execute(""), "A full day's supply of vitamin-C");
    EXPECT_EQ(zv::EngineConsole::UpgradeGunsFunction().execute(""), "upgrade!");
    EXPECT_EQ(zv::EngineConsole::RollCreditsFunction().execute(""), "fin");
    EXPECT_EQ(zv::EngineConsole::TeleportFunction().execute(""), "voip!");
}

TEST_F(EngineConsoleWorldTest, SwitchesAndHelpTexts) {
    zv::EngineConsole::ToggleFrustumUpdateFunction toggle;
    // The first call turns updating off, so the test relies on the switch being on at the start,
    // which TearDown ensures for the tests before it.
    EXPECT_EQ(toggle.execute(""), "frustum update turned off");
    EXPECT_EQ(toggle.execute(""), "frustum update turned on");
    EXPECT_TRUE(zv::frustumUpdate);
    // Once updating is on again, the orbit camera's target and the eye of the culling frustum
    // agree in x.
    EXPECT_EQ(level->orbitCamera->target.x, zv::cullingFrustum.getEye().x);

    zv::EngineConsole::FloodFunction flood;
    // Without a number the command answers with its help; with one it answers nothing, even on
    // success.
    EXPECT_EQ(flood.execute(""), flood.help());
    EXPECT_EQ(flood.execute("12"), "");
    EXPECT_EQ(zv::EngineConsole::SetUpgradePointsFunction().execute(""),
              "Sets weapon upgrade points.  usage: guns.points [unsigned int]");
    // No player was added, so setting the points does not depend on one, unlike the other gun
    // commands above.
    EXPECT_EQ(zv::EngineConsole::SetUpgradePointsFunction().execute("7"), "done.");

    EXPECT_EQ(zv::EngineConsole::EnvironmentFunction("").help(), "loads a lighting environment from disk");
    EXPECT_EQ(zv::EngineConsole::EnvironmentFunction("base/sky/night02/environment.env").help(),
              "loads the lighting environment base/sky/night02/environment.env");
    // A command built without a path takes the file from its argument; the reply repeats it when
    // loading fails.
    EXPECT_EQ(zv::EngineConsole::EnvironmentFunction("").execute("nowhere"),
              "failed to load environment \"nowhere\"");

    level->grassNames = {"a.grass", "b.grass"};
    // Names and grasses are two parallel lists. They are filled with two entries each, and the
    // command must empty both so that they keep matching.
    level->grass = {zv::Grass::fromText("a.grass", ""), zv::Grass::fromText("b.grass", "")};
    EXPECT_EQ(zv::EngineConsole::ClearGrassFunction().execute(""), "2 grasses cleared\n");
    EXPECT_TRUE(level->grass.empty());
    EXPECT_TRUE(level->grassNames.empty());
    // The leading space and tab are stripped before the file is looked for, as the reply shows the
    // bare name.
    EXPECT_EQ(zv::EngineConsole::PlaySoundFunction().execute(" \tnone.wav"), "Cannot load sound none.wav");
    // Without a name the current level's file, which the hub's table knows
    // levels by, is completed and remembered.
    level->title = "Depot";
    level->filePath = "base/level/demo/depot/depot.hab";
    EXPECT_EQ(zv::EngineConsole::CheatLevelCompleteFunction().execute(""),
              "Completed: base/level/demo/depot/depot.hab");
    EXPECT_EQ(zv::momMenu.mPreviousLevel, "base/level/demo/depot/depot.hab");
    zv::momMenu.buildLevelTable();
    EXPECT_EQ(zv::EngineConsole::CheatLevelCompleteFunction().execute("2"), "Completed: 2");
    EXPECT_EQ(zv::EngineConsole::CheatLevelSelectFunction().execute(""), "");
    // The select command answers with an empty text, so its effect is checked on the menu's list
    // instead.
    EXPECT_EQ(zv::momMenu.mCompletedLevels.size(), 15u);
    // The menu is global and the fixture does not reset it, so the entries made here are removed
    // by hand.
    zv::momMenu.mCompletedLevels.clear();
    zv::momMenu.mPreviousLevel.clear();
}

} // namespace
