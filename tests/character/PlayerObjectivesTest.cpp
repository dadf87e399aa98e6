// Objectives from the level's events, sent to the player, which hands them to
// its display: creating, updating, completing and failing them, kill goals on
// spawn points, and the display's save block with its refusals of impossible
// counts and cut records.

#include <gtest/gtest.h>

#include "character/Player.h"
#include "core/Stream.h"
#include "core/TextHash.h"
#include "core/Translation.h"
#include "gui/HudFade.h"
#include "gui/HudSettings.h"
#include "gui/PlayerHUD.h"
#include "sound/Voice.h"
#include "tests/support/Bytes.h"
#include "tests/character/PlayerFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SilentSound.h"
#include "world/PlayerEvents.h"
#include "world/World.h"

namespace {

using zv::Objective;
using zv::PlayerHUD;

// A spawn point that has spawned nothing yet answers for itself.
class SpawnPoint : public worldtest::TestObject {
public:
    // Apart from its name, this kind is what sets the object off from a plain TestObject, so the
    // kill goal cases below turn on it.
    zv::ObjectKind getKind() const override { return 29; }
};

using zv::test::SilentSound;

// Returns the event as its base type, so that send() takes creating and finishing events alike.
// With the last two arguments left out, the mission is generic and there is no failure text.
zv::Ref<zv::Event> create(std::int32_t id, const std::string& description, const std::string& goal,
                          std::int32_t mission = zv::missionGeneric, const std::string& failure = "") {
    auto* e = new zv::ObjectiveCreateEvent;
    e->objectiveId = id;
    e->description = description;
    e->goalObject = goal;
    e->missionType = mission;
    e->failureDesc = failure;
    return zv::Ref<zv::Event>(e);
}

// Serves both ObjectiveCompleteEvent and ObjectiveFailEvent: all it asks of E is an objectiveId
// field and zv::Event as a base.
template <class E> zv::Ref<zv::Event> finish(std::int32_t id) {
    auto* e = new E;
    e->objectiveId = id;
    return zv::Ref<zv::Event>(e);
}

// Sends events to a player in the level and reads the outcome from its display. The fades, the
// subtitle switch, missionFailed and the level's messages are global, so the fixture clears or
// restores them around each test; otherwise one test's failure or translation would show up in the
// next.
class PlayerObjectivesTest : public playertest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        zv::hudFades() = {};
        // Read before subtitles are forced on, because TearDown puts this value back.
        subtitles = zv::areSubtitlesEnabled();
        zv::setSubtitlesEnabled(true);
        player = makePlayer();
        // The player's voice: three lines for a new objective, so each cue
        // spoken moves the group on by one.
        zv::Ref<zv::VoiceSet> voices(new zv::VoiceSet);
        // The fixture keeps its own reference to the group the player speaks from, so
        // newObjectiveCues() can read how far the lines have moved on.
        newObjective = zv::Ref<zv::VoiceGroup>(new zv::VoiceGroup);
        for (int i = 0; i < 3; ++i) {
            zv::Ref<zv::VoiceLine> line(new zv::VoiceLine);
            line->sound = zv::Ref<zv::SoundEffect>(new SilentSound);
            line->important = true;
            newObjective->lines.push_back(line);
        }
        voices->groups["NewObj"] = newObjective;
        player->voice.voiceSet = voices;
    }
    void TearDown() override {
        zv::hudFades() = {};
        zv::missionFailed = false;
        zv::setSubtitlesEnabled(subtitles);
        zv::languageControlCenter.table(zv::levelMessageTable).clear();
        player->voice.voiceSet = zv::Ref<zv::VoiceSet>();
        PlayerFixture::TearDown();
    }
    // Goals refer to objects by name, so a test that wants its goal found places the object before
    // sending the event.
    zv::Ref<worldtest::TestObject> place(const std::string& name, zv::Ref<worldtest::TestObject> object) {
        object->setName(name);
        object->addToLevel();
        return object;
    }
    // Goes in through the player rather than straight to its display, so the tests cover the
    // handing over as well. The result says whether the event was handled.
    bool send(const zv::Ref<zv::Event>& e) { return player->handleEvent(e, e->getType()); }
    // The display's save block.
    zv::ByteArray saved() const {
        // Holds the display's block alone, not the player's whole record, so the offsets used
        // below count from the start of this block.
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        EXPECT_TRUE(player->hud.writeSaveState(out));
        return bytes;
    }
    // Times the "NewObj" cue was spoken (the group's gap between lines is
    // waived for each).
    int newObjectiveCues() const { return newObjective->lineIndex; }
    // Needed before a second cue in the same test; with the gap still running the line index could
    // stay where it was.
    void allowNextCue() { newObjective->lastSpoken = -1.0f; }

    bool subtitles = true;
    zv::Ref<zv::Player> player;
    zv::Ref<zv::VoiceGroup> newObjective;
};

TEST_F(PlayerObjectivesTest, CreatingAnIdTwiceKeepsOneObjectiveWithTheNewTargetAndSpeaksEachTime) {
    zv::Ref<worldtest::TestObject> door = place("door", worldtest::TestObject::make());
    zv::Ref<worldtest::TestObject> gate = place("gate", worldtest::TestObject::make());
    // Titles are looked up by the hash of the description, so this entry must be in place before
    // the event arrives. "Open the door" then gives the title "Ouvrez".
    zv::languageControlCenter.table(zv::levelMessageTable)[zv::hashStringText("Open the door")][0] = u"Ouvrez";

    EXPECT_TRUE(send(create(7, "Open the door", "door")));
    ASSERT_EQ(player->hud.activeObjectives().size(), 1u);
    const zv::Ref<Objective> first = player->hud.findActiveObjective(7);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first->title, u"Ouvrez");
    EXPECT_EQ(player->hud.currentObjective().get(), first.get());
    EXPECT_EQ(player->hud.objectiveText(), u"Ouvrez");
    ASSERT_EQ(first->targets.size(), 1u);
    EXPECT_EQ(first->targets[0]->object.get(), door.get());
    EXPECT_EQ(first->targets[0]->label, "TODO: use labels");
    EXPECT_EQ(newObjectiveCues(), 1);

    // The same description again: no new title message, the panel's fade
    // is not restarted; the target is the new goal.
    zv::advanceHudFades(1.0f);
    allowNextCue();
    EXPECT_TRUE(send(create(7, "Open the door", "gate")));
    EXPECT_EQ(player->hud.activeObjectives().size(), 1u);
    // The objective is updated in place and not replaced, so references taken before the second
    // event still see the new target.
    EXPECT_EQ(player->hud.findActiveObjective(7).get(), first.get());
    ASSERT_EQ(first->targets.size(), 1u);
    EXPECT_EQ(first->targets[0]->object.get(), gate.get());
    // The fades were advanced by 1 second after the first event. A restart would have set this
    // back below 1.
    EXPECT_FLOAT_EQ(zv::hudFades()[zv::hudFadeObjective].elapsed, 1.0f);
    EXPECT_EQ(newObjectiveCues(), 2);

    // Other events are not the display's.
    EXPECT_FALSE(player->hud.onObjectiveEvent(zv::Ref<zv::Event>(new zv::PlayerMessageEvent)));
    // An empty reference is turned down with false, just like an event of a foreign type.
    EXPECT_FALSE(player->hud.onObjectiveEvent(zv::Ref<zv::Event>()));
}

TEST_F(PlayerObjectivesTest, CompletingAndFailingMoveTheObjectiveAndAFailureIsSubtitled) {
    // The failure subtitle is built from this translated heading, a line break, the objective's
    // own failure text and a closing line break.
    zv::languageControlCenter.table(zv::messageTable)["game_player_objective_failed"][0] = u"Objective failed";
    const struct {
        const char* what;
        bool fail;
        bool subtitles;
        std::u16string subtitle;
    } cases[] = {
        {"completed", false, true, u""},
        {"failed", true, true, u"Objective failed\nThe bridge fell\n"},
        {"failed without subtitles", true, false, u""},
    };
    // Counted up before use, so the three cases run with ids 4, 5 and 6 and cannot meet an
    // objective left by an earlier case.
    std::int32_t id = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from an empty display. The last case expects no subtitle right after
        // one that showed the failure text.
        player->hud.reset();
        ++id;
        zv::missionFailed = false;
        zv::setSubtitlesEnabled(c.subtitles);
        send(create(id, "Hold the bridge", "", zv::missionProtectGoalObject, "The bridge fell"));
        // Taken while the objective is still active, so the checks after the finishing event can
        // show that the same object was moved and marked.
        const zv::Ref<Objective> objective = player->hud.currentObjective();
        if (c.fail)
            send(finish<zv::ObjectiveFailEvent>(id));
        else
            send(finish<zv::ObjectiveCompleteEvent>(id));
        EXPECT_EQ(player->hud.activeObjectives().count(id), 0u);
        ASSERT_EQ(player->hud.finishedObjectives().count(id), 1u);
        EXPECT_EQ(objective->failed, c.fail);
        // Finishing does not clear the current objective: it goes on pointing at the one just
        // completed or failed.
        EXPECT_EQ(player->hud.currentObjective().get(), objective.get());
        EXPECT_EQ(player->hud.typeSource(), c.subtitle);
        EXPECT_EQ(zv::missionFailed, c.fail);
        // An id that is not active: nothing more happens.
        zv::missionFailed = false;
        // The flag was lowered just before, so a second failure would be seen. The id is now among
        // the finished ones, and the event must leave the mission alone.
        send(finish<zv::ObjectiveFailEvent>(id));
        EXPECT_FALSE(zv::missionFailed);
        // Created again, it is active once more and no longer finished.
        send(create(id, "Hold the bridge", ""));
        EXPECT_EQ(player->hud.activeObjectives().count(id), 1u);
        EXPECT_EQ(player->hud.finishedObjectives().count(id), 0u);
    }
}

// A kill goal does not accept the spawn point itself as its target, while a goal to protect does.
// A plain object serves for a kill goal too, so both the kind and the mission type decide.
TEST_F(PlayerObjectivesTest, AKillGoalOnASpawnPointThatSpawnedNothingHasNoTarget) {
    place("spawner", zv::Ref<worldtest::TestObject>(worldtest::adopt(new SpawnPoint)));
    zv::Ref<worldtest::TestObject> guard = place("guard", worldtest::TestObject::make());
    const struct {
        const char* goal;
        std::int32_t mission;
        bool hasObject;
    } cases[] = {
        {"spawner", zv::missionKillGoalObject, false},
        {"spawner", zv::missionProtectGoalObject, true},
        {"guard", zv::missionKillGoalObject, true},
        {"nobody", zv::missionGeneric, false},
    };
    // All cases reuse id 1, so after the first one each event updates the same objective. Its
    // target is replaced and not added to, which keeps the count at one.
    for (const auto& c : cases) {
        send(create(1, "Stop them", c.goal, c.mission));
        const zv::Ref<Objective> objective = player->hud.findActiveObjective(1);
        // A goal that finds nothing still leaves one target, with an empty object; callers must
        // test the object and not the count.
        ASSERT_EQ(objective->targets.size(), 1u);
        EXPECT_EQ(objective->targets[0]->object.isValid(), c.hasObject) << c.goal << " " << c.mission;
    }
}

TEST_F(PlayerObjectivesTest, TheSaveBlockKeepsEveryFieldAndFindsTheGoalsAgainByName) {
    zv::Ref<worldtest::TestObject> door = place("door", worldtest::TestObject::make());
    // 70000 is above 65535, so an id cut to 16 bits would come back as 4464 and the lookup after
    // the load would miss it.
    send(create(70000, "Far id", "door", zv::missionKillGoalObject, "Too late"));
    send(create(-2, "Negative id", "nobody"));
    send(create(5, "Done", "door"));
    // Leaves id 5 finished but still current, so the save has to name a current objective that is
    // not among the active ones.
    send(finish<zv::ObjectiveFailEvent>(5));
    player->hud.findActiveObjective(-2)->reserved = 1234;
    // Lets time pass before saving, so the title time written is one in mid course, 6.5, and not
    // the value a new objective starts with.
    player->hud.update(2.5f);
    player->hud.setVisible(false);

    zv::ByteArray bytes = saved();

    PlayerHUD loaded;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(loaded.readSaveState(in));
    // The reader must stop exactly at the end of the block, since in the player's record other
    // data follows it.
    EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
    EXPECT_FALSE(loaded.isVisible());
    EXPECT_FLOAT_EQ(loaded.titleTime(), 6.5f);
    ASSERT_EQ(loaded.activeObjectives().size(), 2u);
    ASSERT_EQ(loaded.finishedObjectives().size(), 1u);
    // An id beyond 16 bits comes back whole.
    const zv::Ref<Objective> far = loaded.findActiveObjective(70000);
    ASSERT_TRUE(far.isValid());
    EXPECT_EQ(far->title, u"Far id");
    EXPECT_EQ(far->failureText, u"Too late");
    EXPECT_EQ(far->missionType, zv::missionKillGoalObject);
    EXPECT_TRUE(far->displayGoal);
    EXPECT_EQ(loaded.findActiveObjective(-2)->reserved, 1234);
    const zv::Ref<Objective> done = loaded.finishedObjectives().at(5);
    EXPECT_TRUE(done->failed);
    // The current objective was the last created.
    ASSERT_TRUE(loaded.currentObjective().isValid());
    // The current objective is saved as an id and looked up again on loading. Id 5 is found in the
    // finished map, so both maps have to be read first.
    EXPECT_EQ(loaded.currentObjective()->id, 5);
    // Targets come back by name and find their objects when resolved.
    ASSERT_EQ(far->targets.size(), 1u);
    EXPECT_EQ(far->targets[0]->objectName, "door");
    EXPECT_EQ(far->targets[0]->label, "TODO: use labels");
    EXPECT_TRUE(far->targets[0]->object.isNull());
    // Loading touches no level objects; names become references in this separate step, which needs
    // the goals to be in the level already. A resolved target drops its name.
    loaded.resolveObjectiveTargets();
    EXPECT_EQ(far->targets[0]->object.get(), door.get());
    EXPECT_TRUE(far->targets[0]->objectName.empty());
    EXPECT_TRUE(loaded.findActiveObjective(-2)->targets[0]->object.isNull());
}

TEST_F(PlayerObjectivesTest, ACurrentIdInNeitherMapLoadsAsNone) {
    send(create(9, "Gone", ""));
    zv::ByteArray bytes = saved();
    // The current id sits after the two maps: 2 + entry + 2 bytes in.
    const std::size_t current = bytes.size() - 2 - 1 - 4;
    // Guards the offset: if the block's layout changes, the test stops here instead of altering
    // some other byte.
    ASSERT_EQ(bytes[current], 9);
    bytes[current] = 10;
    PlayerHUD loaded;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(loaded.readSaveState(in));
    // A current id that matches nothing is no reason to refuse the load; the objective with id 9
    // is still read.
    EXPECT_EQ(loaded.activeObjectives().size(), 1u);
    EXPECT_TRUE(loaded.currentObjective().isNull());
}

TEST_F(PlayerObjectivesTest, ImpossibleCountsAndCutRecordsFailTheLoadWithALine) {
    send(create(4, "Reach the portal", "door"));
    const zv::ByteArray whole = saved();
    // Every cut short of the end fails.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        zv::ByteArray cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        // Opened anew for each length, so the line found below belongs to this cut and not to an
        // earlier one.
        zv::test::LogCapture errors(zv::errorLog);
        PlayerHUD loaded;
        zv::MemReadStream in(&cut);
        EXPECT_FALSE(loaded.readSaveState(in)) << size;
        EXPECT_NE(errors.text(), "") << size;
    }
    // Counts that cannot fit in what is left.
    const struct {
        const char* what;
        // Offset of a 16-bit count from the start of the block. The target count lies at 48; the
        // title's 34 bytes are 16 letters and a terminator at two bytes each.
        std::size_t at;
        std::uint16_t value;
    } lies[] = {
        {"active count", 0, 30000},
        // title "Reach the portal" (17 units), id, type, reserved: the target count.
        {"target count", 2 + 4 + 34 + 2 + 2 + 4, 60000},
    };
    for (const auto& c : lies) {
        zv::ByteArray bytes = whole;
        // Counts are stored low byte first: 30000 is 0x7530 and goes in as 0x30, 0x75.
        bytes[c.at] = static_cast<std::uint8_t>(c.value & 0xff);
        bytes[c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
        zv::test::LogCapture errors(zv::errorLog);
        PlayerHUD loaded;
        zv::MemReadStream in(&bytes);
        EXPECT_FALSE(loaded.readSaveState(in)) << c.what;
        // The wording shows that the count itself was refused, before the reader ran out of bytes
        // while following it.
        EXPECT_NE(errors.text().find("do not fit"), std::string::npos) << c.what << ": " << errors.text();
    }
}

} // namespace
