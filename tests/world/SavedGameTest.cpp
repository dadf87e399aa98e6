// Saved games: the header and body layout, the rotating names, the pending
// save, round trips over a level file, and saves that fail, are cut short,
// hold garbage or are interrupted by a killed process.

#include "world/SavedGame.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "character/GuyDesc.h"
#include "character/Player.h"
#include "core/LogChannel.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "tests/character/PlayerFixture.h"
#include "tests/support/Bytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/LevelLoader.h"
#include "world/ObjectFactory.h"
#include "world/World.h"

namespace {

namespace fs = std::filesystem;
using zv::ByteArray;
using zv::Ref;
using zv::test::Bytes;
using zv::test::LogCapture;
using zv::test::readBytes;

// A savable object whose saved state is its transform; it can be told to
// fail its writers or to store an event id no class has.
class SavedThing : public zv::Object {
public:
    // SetUp ties this number to createFromLevel, so a level record of kind 43 comes back as a
    // SavedThing. TearDown stores a null factory for it again.
    static constexpr zv::ObjectKind kind = 43;

    zv::ObjectKind getKind() const override { return kind; }
    bool isSavable() const override { return true; }
    zv::Vector4 getPosition() const override { return transform.column(3); }
    void setPosition(const zv::Vector4& p) override {
        // Elements 12 to 14 are the translation, the first three values of the column getPosition
        // returns. The w of the argument is not taken over.
        transform.M[12] = p.x;
        transform.M[13] = p.y;
        transform.M[14] = p.z;
    }
    void setTransform(const zv::Matrix4& m) override { transform = m; }
    zv::Matrix4 getTransform() const override { return transform; }

    // The base part goes first and the sixteen floats follow; init reads them back in the same
    // order, so a change here needs the same change there.
    bool writeLevel(zv::FileWriteStream& out) override {
        if (failRecord) {
            // Half a record, then the failure.
            zv::writeValue(out, std::uint32_t(0xDEAD));
            return false;
        }
        bool ok = Object::writeLevel(out);
        // The write stands to the left of the &&, so the remaining floats still go out after a
        // failed one, while the result stays false.
        for (float value : transform.M)
            ok = zv::writeValue(out, value) && ok;
        return ok;
    }
    // Stops at the first value that cannot be read and returns false, which is how a record cut in
    // the middle is noticed.
    bool init(zv::FileReadStream& in) override {
        if (!Object::init(in))
            return false;
        for (float& value : transform.M)
            if (!zv::readValue(in, value))
                return false;
        return true;
    }
    bool writeState(zv::FileWriteStream& out) override {
        // These six bytes take the place of the state Object would write. The write itself
        // succeeds; it is the reader that meets 9999 as an event type and has to refuse it.
        if (bogusEvent) {
            zv::writeValue(out, std::uint16_t(1));
            zv::writeValue(out, std::uint32_t(9999));
        } else if (!Object::writeState(out)) {
            return false;
        }
        // Fails after the base part is already in the stream, so the save has to throw away a file
        // it has begun.
        if (failState)
            return false;
        bool ok = true;
        for (float value : transform.M)
            ok = zv::writeValue(out, value) && ok;
        return ok;
    }
    bool readState(zv::FileReadStream& in) override {
        if (!Object::readState(in))
            return false;
        for (float& value : transform.M)
            if (!zv::readValue(in, value))
                return false;
        return true;
    }

    static Ref<zv::Object> createFromLevel(zv::FileReadStream& in) {
        return zv::makeFromLevel<SavedThing>(in);
    }

    zv::Matrix4 transform;
    bool failRecord = false;
    bool failState = false;
    bool bogusEvent = false;
};

// The yard is written and loaded through this one path, so a test can rewrite the level file and
// load it again to get a different yard.
constexpr char levelPath[] = "base/level/yard/yard.hab";

// Gives the first thing in list order, or null without a level. The pointer belongs to the current
// level, so it has to be fetched again after a load, which replaces the objects.
SavedThing* firstThing() {
    zv::Level* level = zv::currentLevelPointer();
    if (!level)
        return nullptr;
    // The cast passes over objects of other kinds, such as the player that addPlayer puts into the
    // same list.
    for (const Ref<zv::Object>& object : level->allObjects)
        if (auto* thing = dynamic_cast<SavedThing*>(object.get()))
            return thing;
    return nullptr;
}

class SavedGameTest : public ::testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so it outlives the level
    // that TearDown unloads.
    zv::test::TestFolder folder{"savedgame", true};

    void SetUp() override {
        // The factory has to be known before the first load. The settings below it are globals
        // that outlive a test, so they are put back to a known start here.
        zv::registerLevelFactory(SavedThing::kind, &SavedThing::createFromLevel);
        zv::resetSaveCounters();
        zv::actionMode = false;
        zv::savingEnabled = true;
        zv::pendingSave = zv::PendingSave();
        fs::create_directories("base/save");
    }
    void TearDown() override {
        zv::unloadLevel(false);
        zv::registerLevelFactory(SavedThing::kind, nullptr);
        // addPlayer writes a character file of its own, so the cache is emptied to keep its
        // description from reaching a later test.
        zv::clearGuyCache();
        zv::pendingSave = zv::PendingSave();
        zv::missionFailed = false;
        zv::savingEnabled = true;
    }

    // A level file with `things` savable objects, each at x = its index.
    static void writeLevelFile(int things) {
        Ref<zv::Level> level = zv::createLevel();
        // addToLevel is given no level, so the new one has to be current before the things are
        // added.
        zv::setCurrentLevel(level);
        // The lists take every thing at once rather than growing a few
        // slots at a time.
        const auto all = static_cast<std::uint32_t>(things);
        level->allObjects.reserve(all);
        for (zv::Array<zv::Object*>* list : {&level->updateList, &level->lateUpdateList, &level->visibleUpdateList,
                                              &level->physicsList, &level->awakeList, &level->lodList})
            list->reserve(all);
        for (int i = 0; i < things; ++i) {
            Ref<SavedThing> thing(new SavedThing);
            thing->setHandle(thing);
            // The x value doubles as a mark of identity: after a load, M[12] tells which of the
            // things came through.
            thing->setPosition(zv::Vector4(static_cast<float>(i), 0.0f, 0.0f, 1.0f));
            thing->addToLevel();
        }
        level->title = "Yard";
        fs::create_directories("base/level/yard");
        zv::FileWriteStream out(levelPath);
        // A failed ASSERT returns from this helper, not from the test that called it. loadYard
        // therefore checks the load and the first thing itself.
        ASSERT_TRUE(level->write(out, false));
        ASSERT_EQ(out.close(), 0);
        // The level built in memory is dropped, so what a test sees afterwards has come from the
        // file.
        zv::unloadLevel(false);
    }
    static void loadYard(int things = 1) {
        writeLevelFile(things);
        ASSERT_TRUE(zv::loadLevel(levelPath, nullptr));
        ASSERT_NE(firstThing(), nullptr);
    }
    // The loaded yard gets a player; with rewrite the yard's file holds it
    // too, so every later load of the yard brings one.
    Ref<zv::Player> addPlayer(bool rewrite) {
        // The character file has to be on disk before init is called on the player further down.
        folder.write("base/character/player.guy", playertest::playerGuy);
        Ref<zv::Player> player(new zv::Player);
        player->setHandle(player);
        const float angles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // EXPECT is used because the function returns a value, and a fatal ASSERT compiles only in
        // functions returning void.
        EXPECT_TRUE(player->init(zv::Vector4(0.0f, 1.0f, 0.0f, 1.0f), angles));
        player->addToLevel();
        if (rewrite) {
            zv::FileWriteStream out(levelPath);
            EXPECT_TRUE(zv::currentLevelPointer()->write(out, false));
            EXPECT_EQ(out.close(), 0);
        }
        return player;
    }
};

TEST(SavedGameHeader, BytesForALevelPath) {
    zv::SavedGameHeader header;
    header.saveType = 1;
    header.levelName = "pow_2";
    header.levelPath = "base/level/pow_1/pow_2.hab";
    // Eight different bytes, so a time written too narrow or in the wrong byte order would show in
    // the comparison.
    header.saveTime = 0x0102030405060708;
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    header.write(out);
    Bytes expected;
    // Each text ends with a zero byte. The time, the save type and a 16-bit field, zero here where
    // no appendices are listed, come after the two texts.
    expected.put(std::uint32_t(2)).text("pow_2").text("base/level/pow_1/pow_2.hab");
    expected.put(std::int64_t(0x0102030405060708)).put(std::uint8_t(1)).put(std::uint16_t(0));
    EXPECT_EQ(bytes, expected.data);
}

TEST(SavedGameHeader, TimeTextIsOneLine) {
    zv::SavedGameHeader header;
    // This is 31536000 seconds, one year after the epoch. A date in the form "Fri Jan  1 00:00:00
    // 1971" has 24 characters, and the time zone does not change that length.
    header.saveTime = 86400 * 365;
    const std::string text = header.timeText();
    EXPECT_EQ(text.size(), 24u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST_F(SavedGameTest, SaveNamesTheLevelByItsFileAndStoresABareBody) {
    Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    // The level is never loaded, so its path is set by hand. The name expected below is that path
    // without folder and ".hab"; the title "T" differs from it, so a mix-up of the two would show.
    level->filePath = "base/level/pow_1/pow_2.hab";
    level->title = "T";
    ASSERT_TRUE(zv::saveGame("base/save/quicksave.sav", 5, true));

    zv::SavedGameHeader header;
    ASSERT_TRUE(zv::readSaveHeader(header, "base/save/quicksave.sav"));
    EXPECT_EQ(header.levelName, "pow_2");
    EXPECT_EQ(header.levelPath, "base/level/pow_1/pow_2.hab");
    EXPECT_EQ(header.saveType, 5);
    // Five seconds of leeway cover a slow run between the save and this check.
    EXPECT_NEAR(static_cast<double>(header.saveTime), static_cast<double>(std::time(nullptr)), 5.0);

    // After the header: the body with the saved-game flag, the arms uniform
    // and straight on to the records: no texts, rooms, portals, grass or
    // path data. The arrival warp is stored off.
    const std::string file = readBytes("base/save/quicksave.sav");
    // The 6 is "pow_2" with its closing zero. With the 26 characters of the path the sum is 4 + 6
    // + 26 + 1 + 8 + 1 + 2 = 48 bytes.
    const std::size_t headerSize = 4 + 6 + header.levelPath.size() + 1 + 8 + 1 + 2;
    Bytes body;
    body.put(zv::levelFileVersion).put(std::uint32_t(zv::levelFlagSavedGame)).put(std::uint16_t(0));
    // The name counter is read after the save, so the comparison holds only while saving draws no
    // new object names.
    body.put(zv::levelEndMarker).put(zv::objectNameCounter).put(std::uint8_t(0)).text("T");
    // The rest of the file is compared as a whole, so stray bytes after the title would fail too.
    EXPECT_EQ(file.substr(headerSize), std::string(body.data.begin(), body.data.end()));
    EXPECT_TRUE(level->arrivalWarp) << "the level's own flag is restored";
}

TEST_F(SavedGameTest, RotatingSaveNamesFollowTheCounters) {
    // Eleven requests show the wrap: the tenth save is auto0 and the eleventh is auto1 again, so
    // the digit is the count modulo 10.
    const char* story[] = {"auto1", "auto2", "auto3", "auto4", "auto5", "auto6",
                           "auto7", "auto8", "auto9", "auto0", "auto1"};
    for (const char* name : story) {
        // A request only fills in pendingSave, and the next one replaces it, so no file is written
        // here.
        zv::requestRotatingSave(true);
        EXPECT_EQ(zv::pendingSave.path, std::string("base/save/") + name + ".sav");
        EXPECT_EQ(zv::pendingSave.type, 0);
    }
    zv::actionMode = true;
    // The action series wraps after five: the fifth request gives action0 and the sixth action1.
    // It starts at 1 although the other series has already moved on, so the two count separately.
    const char* action[] = {"action1", "action2", "action3", "action4", "action0", "action1"};
    for (const char* name : action) {
        zv::requestRotatingSave(false);
        EXPECT_EQ(zv::pendingSave.path, std::string("base/save/") + name + ".sav");
        EXPECT_EQ(zv::pendingSave.type, 3);
    }
    // The quick save has one fixed name and its own type, even with actionMode still on.
    zv::requestQuickSave();
    EXPECT_EQ(zv::pendingSave.path, "base/save/quicksave.sav");
    EXPECT_EQ(zv::pendingSave.type, 5);

    zv::actionMode = false;
    // The next story save after 23 is number 24, and 24 modulo 10 gives auto4. The restart series
    // wraps as well: 13 is followed by restart0.
    zv::setSaveCounters(23, 0, 13);
    EXPECT_EQ(zv::nextRotatingSavePath(), "base/save/auto4.sav");
    EXPECT_EQ(zv::nextRestartPointPath(), "base/save/restart0.sav");
    // A series the menu found no file of keeps its counter.
    zv::setSaveCounters(std::nullopt, std::nullopt, std::nullopt);
    // The same name as before: asking for the next path does not advance the counter.
    EXPECT_EQ(zv::nextRotatingSavePath(), "base/save/auto4.sav");
    EXPECT_EQ(zv::nextRestartPointPath(), "base/save/restart0.sav");
    // An action and a restart counter are given but no story counter, so auto4 stays while the
    // restart point after 2 becomes restart3.
    zv::setSaveCounters(std::nullopt, 5, 2);
    EXPECT_EQ(zv::nextRotatingSavePath(), "base/save/auto4.sav");
    EXPECT_EQ(zv::nextRestartPointPath(), "base/save/restart3.sav");

    zv::savingEnabled = false;
    // The requests above left pendingSave set, so it is cleared first; otherwise the check would
    // see an old request.
    zv::pendingSave = zv::PendingSave();
    zv::requestRotatingSave(true);
    EXPECT_FALSE(zv::pendingSave.requested);
}

TEST_F(SavedGameTest, RoundTripKeepsAMovedObject) {
    loadYard();
    SavedThing* thing = firstThing();
    // The four rotation elements and the translation all differ from what the yard file stores, so
    // a load that kept the level file's object would be caught.
    zv::Matrix4 moved;
    moved.M[0] = 0.0f;
    moved.M[2] = -1.0f;
    moved.M[8] = 1.0f;
    moved.M[10] = 0.0f;
    moved.M[12] = 7.5f;
    moved.M[13] = -2.0f;
    moved.M[14] = 3.25f;
    thing->setTransform(moved);
    ASSERT_TRUE(zv::saveGame("base/save/quicksave.sav", 1, true));

    // Loading the save over its level: the level file's object is replaced
    // by the saved one.
    ASSERT_TRUE(zv::loadLevel("base/save/quicksave.sav", nullptr));
    // Exactly one object: two would mean that the saved thing was added beside the level file's
    // own.
    ASSERT_EQ(zv::currentLevelPointer()->allObjects.size(), 1u);
    // The old pointer belonged to the level that the load has replaced.
    thing = firstThing();
    ASSERT_NE(thing, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(thing->transform.M[i], moved.M[i]) << i;
}

TEST_F(SavedGameTest, AFailedWriterFailsTheSaveAndKeepsTheOldFile) {
    loadYard();
    ASSERT_TRUE(zv::saveGame("base/save/quicksave.sav", 1, true));
    const std::string before = readBytes("base/save/quicksave.sav");

    struct Case {
        const char* what;
        bool record, state;
    } cases[] = {{"level record", true, false}, {"saved state", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags are set in each case, which also clears the one the case before had raised.
        firstThing()->failRecord = c.record;
        firstThing()->failState = c.state;
        LogCapture errors(zv::errorLog);
        EXPECT_FALSE(zv::saveGame("base/save/quicksave.sav", 1, true));
        EXPECT_NE(errors.text().find("failed to write save file \"base/save/quicksave.sav\""), std::string::npos);
        // The old bytes are still there because a new save is built in a .tmp file beside it and
        // takes the name only when it is complete. The check below shows that a failed one leaves
        // no such file.
        EXPECT_EQ(readBytes("base/save/quicksave.sav"), before);
        EXPECT_FALSE(fs::exists("base/save/quicksave.sav.tmp"));
    }

    // A save that cannot be created (its folder is a file) fails the same way.
    std::ofstream("base/blocked") << "x";
    // With the writers working again, the blocked folder is the one reason left for the failure.
    firstThing()->failRecord = firstThing()->failState = false;
    EXPECT_FALSE(zv::saveGame("base/blocked/quicksave.sav", 1, true));
}

TEST_F(SavedGameTest, LevelWriterLeavesOutARecordNotWrittenWhole) {
    loadYard(2);
    zv::Level* level = zv::currentLevelPointer();
    // The first thing is the one at x = 0, so the survivor looked for below is the second, at x =
    // 1.
    dynamic_cast<SavedThing*>(level->allObjects[0].get())->failRecord = true;
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    LogCapture errors(zv::errorLog);
    // The result is false although the other object is still written: one failed record spoils the
    // answer, not the rest of the body.
    EXPECT_FALSE(level->write(out, false));
    EXPECT_NE(errors.text().find("obj write fail"), std::string::npos);

    // The body still reads: one object, the one written whole.
    zv::unloadLevel(false);
    Ref<zv::Level> again = zv::createLevel();
    zv::setCurrentLevel(again);
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(again->load(in, false, nullptr));
    ASSERT_EQ(again->allObjects.size(), 1u);
    EXPECT_EQ(firstThing()->transform.M[12], 1.0f);
}

TEST_F(SavedGameTest, CutOrCorruptSaveFailsWithoutAHalfLevel) {
    loadYard(3);
    ASSERT_TRUE(zv::saveGame("base/save/good.sav", 1, true));
    const std::string good = readBytes("base/save/good.sav");
    zv::SavedGameHeader header;
    ASSERT_TRUE(zv::readSaveHeader(header, "base/save/good.sav"));
    // For the yard this is 4 + 4 + 1 + 24 + 1 + 8 + 1 + 2 = 45, so the first case keeps 85 bytes.
    // The garbage case swaps eight bytes for eight others, so whatever follows keeps its offset.
    const std::size_t headerSize = 4 + header.levelName.size() + 1 + header.levelPath.size() + 1 + 8 + 1 + 2;

    struct Case {
        const char* what;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"cut in the records", good.substr(0, headerSize + 40), "Failed to load saved game from file base/save/bad.sav"},
        {"cut in the states", good.substr(0, good.size() - 30), "Failed to load saved game from file base/save/bad.sav"},
        {"kind garbage", good.substr(0, headerSize + 10) + std::string(8, '\x7f') + good.substr(headerSize + 18),
         "Failed to load saved game from file base/save/bad.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block closes the stream, so the bytes have reached the file before it is
            // loaded.
            std::ofstream out("base/save/bad.sav", std::ios::binary);
            out << c.bytes;
        }
        // A good level is current when the bad load starts. The null check at the end therefore
        // shows that the old level is gone too, not just that no new one came.
        loadYard(3);
        LogCapture errors(zv::errorLog);
        EXPECT_FALSE(zv::loadLevel("base/save/bad.sav", nullptr));
        EXPECT_NE(errors.text().find(c.line), std::string::npos) << errors.text();
        EXPECT_EQ(zv::currentLevelPointer(), nullptr) << "no half-loaded level stays current";
    }
}

TEST_F(SavedGameTest, UnknownEventIdFailsTheRecordAndTheLoad) {
    loadYard(2);
    firstThing()->bogusEvent = true;
    // The save has to succeed: the writer does not notice the wrong id, and the test is about the
    // reader.
    ASSERT_TRUE(zv::saveGame("base/save/event.sav", 1, true));
    LogCapture errors(zv::errorLog);
    EXPECT_FALSE(zv::loadLevel("base/save/event.sav", nullptr));
    EXPECT_NE(errors.text().find("Unknown event type! Type was: 9999"), std::string::npos);
    EXPECT_NE(errors.text().find("base/save/event.sav"), std::string::npos);
    EXPECT_EQ(zv::currentLevelPointer(), nullptr);
}

TEST_F(SavedGameTest, ListedAppendixThatIsGoneIsOnlyReported) {
    loadYard();
    ASSERT_TRUE(zv::saveGame("base/save/quicksave.sav", 1, true));
    zv::SavedGameHeader header;
    ByteArray body;
    {
        // The header is read first, which leaves the stream at the start of the body; size minus
        // position is then the body's length. The block closes the file before it is replaced.
        zv::FileReadStream in("base/save/quicksave.sav");
        ASSERT_TRUE(header.read(in));
        body.resize(static_cast<std::size_t>(in.size() - in.tell()));
        ASSERT_EQ(in.read(body.data(), static_cast<int>(body.size())), static_cast<int>(body.size()));
    }
    // The list makes the header longer, so the file is put together anew, with the body copied
    // unchanged behind it.
    header.appendices = {"base/weapon/gone.cage"};
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    header.write(out);
    out.write(body.data(), static_cast<int>(body.size()));
    out.close();
    ASSERT_TRUE(zv::replaceFile("base/save/quicksave.sav", bytes));

    LogCapture errors(zv::errorLog);
    ASSERT_TRUE(zv::loadLevel("base/save/quicksave.sav", nullptr));
    // The two spaces after "appendix" belong to the message and have to stay in the expected text.
    EXPECT_NE(errors.text().find("failed to import appendix  'base/weapon/gone.cage': invalid file path"),
              std::string::npos);
    ASSERT_NE(firstThing(), nullptr);
}

TEST_F(SavedGameTest, PendingSaveWaitsUntilThePlayerMayBeSaved) {
    loadYard();
    Ref<zv::Player> player = addPlayer(false);
    // The request is made once, before the loop, so the last step also shows that it survived the
    // four frames that refused it.
    zv::requestSave("base/save/quicksave.sav", 1, false);

    // Each refused step has one reason: no health, negative health, a battle, a failed mission.
    // The last step has none of them, and the save is written.
    struct Step {
        float health;
        bool engaged, failed, written;
    } steps[] = {
        {0.0f, false, false, false},  {-5.0f, false, false, false}, {50.0f, true, false, false},
        {50.0f, false, true, false}, {50.0f, false, false, true},
    };
    for (const Step& s : steps) {
        player->description.health = s.health;
        // An agent of the battle: the player engages itself.
        player->battleAgents.clear();
        if (s.engaged)
            player->battleAgents.append(player);
        zv::missionFailed = s.failed;
        zv::postUpdateWorld();
        EXPECT_EQ(fs::exists("base/save/quicksave.sav"), s.written) << s.health;
        EXPECT_EQ(zv::pendingSave.requested, !s.written);
    }
}

TEST_F(SavedGameTest, CarriedPlayerStateCrossesOneLevelChange) {
    loadYard();
    addPlayer(true);
    // The player's health is part of what it carries.
    const auto wounded = [] {
        zv::Player* player = zv::Player::current();
        EXPECT_NE(player, nullptr);
        if (player)
            player->description.health = 40.0f;
    };

    // Without a buffer nothing is carried.
    wounded();
    // The yard file holds an unhurt player, so a load without carrying brings the health back from
    // 40 to 100.
    ASSERT_TRUE(zv::loadLevel(levelPath, nullptr));
    ASSERT_NE(zv::Player::current(), nullptr);
    EXPECT_EQ(zv::Player::current()->getHealth(), 100.0f);

    wounded();
    // Has to come before the load, while the wounded player still exists.
    zv::setCarryPlayerState(true);
    ASSERT_TRUE(zv::loadLevel(levelPath, nullptr));
    ASSERT_NE(zv::Player::current(), nullptr);
    EXPECT_EQ(zv::Player::current()->getHealth(), 40.0f);
    EXPECT_FALSE(zv::hasCarryPlayerState()) << "the buffer is dropped once read";
}

TEST_F(SavedGameTest, AgainFlagIsWrittenAtOnce) {
    // The flag is a global. It is put back by plain assignment at the end, which does not go
    // through the setter that writes the file.
    const bool kept = zv::againFlag;
    fs::create_directories("base/interface");
    zv::setAgainFlag(true);
    EXPECT_NE(readBytes("base/interface/user.cfg").find("Again"), std::string::npos);
    zv::setAgainFlag(false);
    // Switching the flag off takes the word out of the file rather than storing it with another
    // value.
    EXPECT_EQ(readBytes("base/interface/user.cfg").find("Again"), std::string::npos);
    zv::againFlag = kept;
}

// A process killed while it writes a save leaves the previous save intact.
TEST_F(SavedGameTest, KilledWhileSavingKeepsThePreviousSave) {
    loadYard(1);
    ASSERT_TRUE(zv::saveGame("base/save/quicksave.sav", 1, true));
    const std::string before = readBytes("base/save/quicksave.sav");
    // Many objects make each save long enough to be cut in the middle.
    loadYard(20000);

    for (int round = 0; round < 3; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child saves until it is killed and never leaves the loop, so it cannot go on to
            // run the rest of the tests as a second copy.
            for (;;)
                zv::saveGame("base/save/quicksave.sav", 1, true);
        }
        // Wait until the child is inside a write (its temporary file exists).
        for (int i = 0; i < 2000 && !fs::exists("base/save/quicksave.sav.tmp"); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        // Waits of 3, 10 and 17 milliseconds make the kill strike at different points of a save.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + round * 7));
        // SIGKILL cannot be caught, so no cleanup code runs in the child.
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so nothing is still writing when the file is read.
        // The status then proves that it died by a signal and did not exit.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        // The save on disk is either the previous one or a whole new one; it
        // loads either way.
        const std::string after = readBytes("base/save/quicksave.sav");
        if (after != before) {
            zv::SavedGameHeader header;
            ASSERT_TRUE(zv::readSaveHeader(header, "base/save/quicksave.sav"));
        }
        ASSERT_TRUE(zv::loadLevel("base/save/quicksave.sav", nullptr));
        EXPECT_GE(zv::currentLevelPointer()->allObjects.size(), 1u);
        zv::unloadLevel(false);
        // The next child inherits the current level through fork, so the large yard has to be
        // loaded again before the next round.
        ASSERT_TRUE(zv::loadLevel(levelPath, nullptr));
    }
}

} // namespace
