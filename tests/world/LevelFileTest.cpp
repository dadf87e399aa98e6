// The level body: its layout at the current version, older versions' gates,
// the failures that stop a load, and bodies cut short anywhere.

#include "world/LevelFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include "../anim/MeshFixtures.h"
#include "WorldFixture.h"
#include "anim/Mesh.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextHash.h"
#include "core/Translation.h"
#include "render/LevelOfDetail.h"
#include "render/Material.h"
#include "tests/support/Bytes.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"
#include "world/ObjectFactory.h"
#include "world/RoomObject.h"
#include "world/SavedGame.h"

namespace {

using zv::ByteArray;
using zv::Ref;

// An object of a stored kind (4) that the factory does not know yet.
class StoredObject : public worldtest::TestObject {
public:
    zv::ObjectKind getKind() const override { return 4; }
};

using zv::test::Bytes;

// A hand-built level body of an older or current version, no rooms, portals
// or objects.
ByteArray oldBody(std::uint32_t v, const float leaf[3]) {
    Bytes b;
    b.put(v).put(std::uint32_t(0));
    if (v > 83)
        b.put(std::uint16_t(0));
    if (v > 73)
        b.put(std::uint32_t(1)).text("entry").put(std::uint8_t(1)).put(std::uint8_t(0)).put(std::uint8_t(1));
    if (v > 75)
        b.put(2.0f);
    if (v > 25) {
        b.put(leaf[0]).put(leaf[1]);
        if (v > 80)
            b.put(leaf[2]);
    }
    b.text("env/e.env").put(std::uint16_t(0)).put(std::uint16_t(0)).put(std::uint16_t(0));
    b.put(zv::levelEndMarker);
    if (v > 46)
        b.put(std::uint8_t(0));
    if (v > 88)
        b.put(std::uint64_t(777));
    if (v > 7)
        b.put(std::uint8_t(0)).text("Old");
    return b.data;
}

class LevelFileTest : public worldtest::LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        savedGlobals = zv::levelGlobals();
        savedLod = zv::levelOfDetail.global;
        savedCounter = zv::objectNameCounter;
    }
    void TearDown() override {
        zv::levelGlobals() = savedGlobals;
        zv::levelOfDetail.global = savedLod;
        zv::objectNameCounter = savedCounter;
        LevelFixture::TearDown();
    }
    void fillLevel() {
        level->levelFlag1 = true;
        level->ash = true;
        level->armsUniform = 0x0203;
        level->environmentName = "sky/dusk.env";
        level->grassNames = {"grass/a.grs", "grass/b.grs"};
        level->title = "Cinder Yard";
        zv::levelOfDetail.global = 1.5f;
        zv::levelGlobals().treeLeaf[0] = 1.0f;
        zv::levelGlobals().treeLeaf[1] = 0.25f;
        zv::levelGlobals().treeLeaf[2] = 0.75f;
        zv::objectNameCounter = 0x1'0000'0005ull;
    }
    ByteArray writeBody(zv::Level& from, bool saved) {
        ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        EXPECT_TRUE(from.write(out, saved));
        return bytes;
    }
    // Loads into a fresh current level.
    bool loadBody(const ByteArray& bytes, bool foundation = false) {
        loaded = zv::createLevel();
        zv::setCurrentLevel(loaded);
        zv::MemReadStream in(&bytes);
        return loaded->load(in, foundation, nullptr);
    }

    zv::LevelGlobals savedGlobals;
    float savedLod = 1.0f;
    std::uint64_t savedCounter = 0;
    Ref<zv::Level> loaded;
};

TEST_F(LevelFileTest, WriterLayoutAtCurrentVersion) {
    fillLevel();
    Ref<StoredObject> stored = worldtest::adopt(new StoredObject);
    stored->setName("crate");
    stored->setId(0x0102030405060708ull);
    stored->addToLevel();
    worldtest::TestObject::make()->addToLevel(); // kind 99 is never stored
    Ref<StoredObject> passing = worldtest::adopt(new StoredObject);
    passing->setPersistent(false);
    passing->addToLevel();
    // Making objects advanced the name counter.
    zv::objectNameCounter = 0x1'0000'0005ull;

    Bytes expected;
    expected.put(std::uint32_t(105)).put(std::uint32_t(0x0A)).put(std::uint16_t(0x0203));
    expected.put(std::uint32_t(0)).put(1.5f).put(1.0f).put(0.25f).put(0.75f);
    expected.text("sky/dusk.env").put(std::uint16_t(0)).put(std::uint16_t(0));
    expected.put(std::uint16_t(2)).text("grass/a.grs").text("grass/b.grs");
    // Kind, then the head: name, id, empty string, zero byte.
    expected.put(std::uint32_t(4)).text("crate").put(std::uint64_t(0x0102030405060708ull)).text("");
    expected.put(std::uint8_t(0));
    expected.put(std::uint32_t(0x0B00B1E5)).put(std::uint8_t(0)).put(std::uint64_t(0x1'0000'0005ull));
    expected.put(std::uint8_t(1)).text("Cinder Yard");
    const ByteArray body = writeBody(*level, false);
    EXPECT_EQ(body, expected.data);
    const std::uint8_t marker[4] = {0xE5, 0xB1, 0x00, 0x0B};
    EXPECT_NE(std::search(body.begin(), body.end(), marker, marker + 4), body.end());

    // A saved-game body leaves out fields 4 to 10 and the path flag, and
    // writes only savable objects (none here).
    Bytes savedExpected;
    savedExpected.put(std::uint32_t(105)).put(std::uint32_t(0x0B)).put(std::uint16_t(0x0203));
    savedExpected.put(std::uint32_t(0x0B00B1E5)).put(std::uint64_t(0x1'0000'0005ull));
    savedExpected.put(std::uint8_t(1)).text("Cinder Yard");
    EXPECT_EQ(writeBody(*level, true), savedExpected.data);
}

TEST_F(LevelFileTest, BodyRoundTripsByteExactly) {
    fillLevel();
    level->captions = true;
    level->arrivalWarp = false;
    const ByteArray body = writeBody(*level, false);
    zv::levelGlobals() = zv::LevelGlobals();
    zv::levelOfDetail.global = 1.0f;
    zv::objectNameCounter = 1;

    loaded = zv::createLevel();
    zv::setCurrentLevel(loaded);
    std::vector<std::pair<float, float>> reports;
    zv::LevelLoadProgress progress;
    progress.context = &reports;
    progress.callback = [](void* context, float position, float size) {
        static_cast<std::vector<std::pair<float, float>>*>(context)->emplace_back(position, size);
    };
    zv::MemReadStream in(&body);
    ASSERT_TRUE(loaded->load(in, false, &progress));
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back().first, static_cast<float>(body.size()));
    EXPECT_EQ(reports.back().second, static_cast<float>(body.size()));
    EXPECT_TRUE(loaded->levelFlag1 && loaded->ash && loaded->captions);
    EXPECT_FALSE(loaded->levelFlag4);
    EXPECT_EQ(loaded->armsUniform, 0x0203);
    EXPECT_EQ(loaded->environmentName, "sky/dusk.env");
    EXPECT_EQ(loaded->grassNames.size(), 2u);
    EXPECT_EQ(loaded->title, "Cinder Yard");
    EXPECT_FALSE(loaded->arrivalWarp);
    EXPECT_EQ(zv::objectNameCounter, 0x1'0000'0005ull);
    EXPECT_EQ(zv::levelOfDetail.global, 1.5f);
    EXPECT_EQ(zv::levelGlobals().treeLeaf[1], 0.25f);
    EXPECT_EQ(writeBody(*loaded, false), body);
}

// The opening's captions belong to a level's start: its level body makes
// them, and a saved game's body read over it (a quick load of the opening
// level) drops them.
TEST_F(LevelFileTest, ASavedBodyDropsTheOpeningCaptions) {
    fillLevel();
    level->captions = true;
    const ByteArray body = writeBody(*level, false), saved = writeBody(*level, true);
    ASSERT_TRUE(loadBody(body, true));
    EXPECT_TRUE(loaded->captionSequence.isValid());
    zv::MemReadStream in(&saved);
    ASSERT_TRUE(loaded->load(in, false, nullptr));
    EXPECT_TRUE(loaded->captions);
    EXPECT_TRUE(loaded->captionSequence.isNull());
}

// A load of many objects copies each list a few times, not once per few
// objects: every growth the progress reports see is counted.
TEST_F(LevelFileTest, ManyObjectsGrowTheListsAFewTimes) {
    zv::registerLevelFactory(4, [](zv::FileReadStream& in) -> Ref<zv::Object> {
        return zv::makeFromLevel<StoredObject>(in);
    });
    constexpr std::uint32_t things = 3000;
    level->allObjects.reserve(things);
    level->updateList.reserve(things);
    level->awakeList.reserve(things);
    for (std::uint32_t i = 0; i < things; ++i) {
        Ref<StoredObject> stored = worldtest::adopt(new StoredObject);
        stored->setName("thing" + std::to_string(i));
        stored->addToLevel();
    }
    const ByteArray body = writeBody(*level, false);

    loaded = zv::createLevel();
    zv::setCurrentLevel(loaded);
    struct Growth {
        zv::Level* level;
        std::uint32_t lastAll = 0, lastUpdate = 0, lastAwake = 0;
        int grown = 0;
        void see(std::uint32_t capacity, std::uint32_t& last) {
            if (capacity != last)
                ++grown;
            last = capacity;
        }
    } growth{loaded.get()};
    zv::LevelLoadProgress progress;
    progress.context = &growth;
    progress.callback = [](void* context, float, float) {
        auto& g = *static_cast<Growth*>(context);
        g.see(g.level->allObjects.capacity, g.lastAll);
        g.see(g.level->updateList.capacity, g.lastUpdate);
        g.see(g.level->awakeList.capacity, g.lastAwake);
    };
    zv::MemReadStream in(&body);
    const bool ok = loaded->load(in, false, &progress);
    zv::registerLevelFactory(4, nullptr);
    ASSERT_TRUE(ok);

    ASSERT_EQ(loaded->allObjects.size(), things);
    ASSERT_EQ(loaded->updateList.size(), things);
    ASSERT_EQ(loaded->awakeList.size(), things);
    EXPECT_EQ(loaded->lateUpdateList.size(), 0u);
    for (std::uint32_t i : {0u, 1u, things / 2, things - 1})
        EXPECT_EQ(loaded->allObjects[i]->getName(), "thing" + std::to_string(i));
    // Growing by doubling takes about 10 steps a list to reach 3000; growing
    // a few slots at a time takes about 190.
    EXPECT_LE(growth.grown, 3 * 14);
}

TEST_F(LevelFileTest, OlderVersionsReadByTheirGates) {
    const float leaf[3] = {3.0f, 4.0f, 5.0f};
    struct Case {
        std::uint32_t version;
        bool leafUsed;
        bool warns;
    };
    for (const Case& c : {Case{80, false, true}, Case{81, true, true}, Case{105, true, false}}) {
        SCOPED_TRACE(c.version);
        zv::levelGlobals() = zv::LevelGlobals();
    zv::levelOfDetail.global = 1.0f;
        zv::test::LogCapture warnings(zv::warningLog);
        ASSERT_TRUE(loadBody(oldBody(c.version, leaf)));
        EXPECT_EQ(loaded->title, "Old");
        EXPECT_EQ(zv::levelOfDetail.global, 2.0f);
        const float expected0 = c.leafUsed ? 3.0f : 1.2f;
        const float expected2 = c.leafUsed ? 5.0f : 0.55f;
        EXPECT_EQ(zv::levelGlobals().treeLeaf[0], expected0);
        EXPECT_EQ(zv::levelGlobals().treeLeaf[2], expected2);
        const std::string message = "Level: file is version " + std::to_string(c.version) +
                                    ", and this app is built for version 105\n";
        EXPECT_EQ(warnings.text(), c.warns ? message : std::string());
    }
}

TEST_F(LevelFileTest, ObjectKindFailuresAndSavedFoundation) {
    const ByteArray base = oldBody(105, std::array<float, 3>{1, 1, 1}.data());
    // The body up to the object records, then custom entries.
    const std::size_t markerAt = base.size() - (4 + 1 + 8 + 1 + 4);
    auto withObjects = [&](std::initializer_list<std::uint32_t> kinds) {
        ByteArray body(base.begin(), base.begin() + markerAt);
        Bytes tail;
        for (std::uint32_t kind : kinds)
            tail.put(kind);
        body.insert(body.end(), tail.data.begin(), tail.data.end());
        body.insert(body.end(), base.begin() + markerAt, base.end());
        return body;
    };
    {
        worldtest::ErrorListener errors;
        EXPECT_FALSE(loadBody(withObjects({8})));
        EXPECT_NE(errors.text().find("Failed to create object of type 8!!!!\n"), std::string::npos);
    }
    // Entries with their records: a record head (name, id) and a body.
    auto withRecords = [&](const std::vector<std::pair<std::uint32_t, ByteArray>>& records) {
        ByteArray body(base.begin(), base.begin() + markerAt);
        for (const auto& [kind, record] : records) {
            Bytes entry;
            entry.put(kind);
            body.insert(body.end(), entry.data.begin(), entry.data.end());
            body.insert(body.end(), record.begin(), record.end());
        }
        body.insert(body.end(), base.begin() + markerAt, base.end());
        return body;
    };
    auto record = [](int bodyBytes, bool trailing) {
        Bytes b;
        b.text("placed").put(std::uint64_t(0x1122334455667788));
        for (int i = 0; i < bodyBytes; ++i)
            b.put(std::uint8_t(0x03));
        if (trailing)
            b.text("x");
        return b.data;
    };
    // A tolerated kind whose class the program lacks cannot be read past:
    // the load stops naming it rather than parse on from inside its record.
    for (std::uint32_t kind : {3u, 7u, 12u, 20u, 45u}) {
        SCOPED_TRACE(kind);
        worldtest::ErrorListener errors;
        EXPECT_FALSE(loadBody(withRecords({{kind, record(40, false)}})));
        EXPECT_NE(errors.text().find("Failed to create object of type " + std::to_string(kind) + "!!!!\n"),
                  std::string::npos);
        EXPECT_EQ(loaded->allObjects.size(), 0u);
    }
    {
        // Retired records are read past and the load goes on after them.
        worldtest::ErrorListener errors;
        EXPECT_TRUE(loadBody(withRecords({{11, record(18, false)}, {38, record(92, true)}})));
        EXPECT_EQ(errors.text(), "");
        EXPECT_EQ(loaded->title, "Old");
    }
    {
        Bytes saved;
        saved.put(std::uint32_t(105)).put(std::uint32_t(1));
        worldtest::ErrorListener errors;
        EXPECT_FALSE(loadBody(saved.data, true));
        EXPECT_EQ(errors.text(), "Saved game foundation loading error, foundation is a saved game too!\n");
    }
}

// The player of a level (kind 6), as far as the message table cares.
class PlayerStandIn : public worldtest::TestObject {
public:
    zv::ObjectKind getKind() const override { return 6; }
};

TEST_F(LevelFileTest, WritingALevelWritesItsMessageTableAndUnloadClearsIt) {
    zv::test::TestFolder folder("levelmessages");
    const std::string levelPath = folder.path("yard.hab");
    const std::string tablePath = folder.path("yard.csv");
    level->title = "Hold the yard";
    {
        // Without a player there is no level in play: no table.
        zv::FileWriteStream out(levelPath);
        ASSERT_TRUE(level->write(out, false));
    }
    EXPECT_FALSE(std::filesystem::exists(tablePath));

    // Not written with the level: the program has no player record yet.
    Ref<PlayerStandIn> player = worldtest::adopt(new PlayerStandIn);
    player->setPersistent(false);
    player->addToLevel();
    {
        zv::FileWriteStream out(levelPath);
        ASSERT_TRUE(level->write(out, false));
    }
    ASSERT_TRUE(std::filesystem::exists(tablePath));
    zv::languageControlCenter.table(zv::levelMessageTable).clear();

    // Reading the level reads its table; unloading the level keeps it while
    // the caches stay (a saved game of the same level) and empties it with
    // them.
    zv::FileReadStream in(levelPath);
    loaded = zv::createLevel();
    zv::setCurrentLevel(loaded);
    worldtest::ErrorListener errors;
    ASSERT_TRUE(loaded->load(in, false, nullptr));
    in.close();
    EXPECT_EQ(zv::getTranslation(zv::levelMessageTable, zv::hashStringText("Hold the yard")),
              u"Hold the yard");
    EXPECT_EQ(zv::messageTranslationFile(), tablePath);
    loaded.release();
    level.release();
    zv::unloadLevel(false);
    EXPECT_EQ(zv::messageTranslationFile(), tablePath);
    zv::unloadLevel(true);
    EXPECT_TRUE(zv::languageControlCenter.table(zv::levelMessageTable).empty());
    EXPECT_EQ(zv::messageTranslationFile(), "");
}

TEST_F(LevelFileTest, TruncatedBodyFailsWithAnErrorLineAtEveryLength) {
    fillLevel();
    const ByteArray body = writeBody(*level, false);
    for (std::size_t length = 0; length < body.size(); ++length) {
        SCOPED_TRACE(length);
        const ByteArray cut(body.begin(), body.begin() + length);
        worldtest::ErrorListener errors;
        EXPECT_FALSE(loadBody(cut));
        EXPECT_NE(errors.text().find("file ends inside"), std::string::npos);
        EXPECT_EQ(loaded->allObjects.size(), 0u);
    }
    // The saved-game body leaves the arrival warp and title unread.
    const ByteArray saved = writeBody(*level, true);
    const ByteArray savedCut(saved.begin(), saved.end() - 13);
    EXPECT_TRUE(loadBody(savedCut));
    EXPECT_EQ(loaded->title, "");
}

// A damaged named-entry count is refused before a single entry is read.
TEST_F(LevelFileTest, EntryCountLargerThanTheFileFailsTheLoad) {
    ByteArray body = oldBody(105, std::array<float, 3>{1, 1, 1}.data());
    // Version, flags and the arms uniform come before the count.
    const std::uint32_t count = 0x7FFFFFF0;
    std::memcpy(body.data() + 10, &count, sizeof count);
    worldtest::ErrorListener errors;
    EXPECT_FALSE(loadBody(body));
    EXPECT_NE(errors.text().find("entry count larger than the file in the named-entry list"),
              std::string::npos)
        << errors.text();
}

// Rooms keep their meshes on the CPU: the driver reports no buffers.
class LevelRoomsTest : public LevelFileTest {
protected:
    zv::test::MeshScratch scratch{"levelrooms"};
    const zv::test::TestFolder& folder = scratch.folder;
    void SetUp() override {
        LevelFileTest::SetUp();
        scratch.writeTwoChunkMesh("rooms/hall.mesh");
    }
    void TearDown() override {
        LevelFileTest::TearDown();
        loaded = Ref<zv::Level>();
    }
    // A body with the given room records and portals between room ids.
    static ByteArray bodyWith(const std::vector<std::pair<std::int32_t, std::string>>& rooms,
                              const std::vector<std::pair<std::int32_t, std::int32_t>>& portals) {
        Bytes b;
        b.put(std::uint32_t(105)).put(std::uint32_t(0)).put(std::uint16_t(0)).put(std::uint32_t(0));
        b.put(1.0f).put(1.2f).put(0.5f).put(0.55f).text("");
        b.put(static_cast<std::uint16_t>(rooms.size()));
        // Each room: the object head (name, id, empty string, byte), then
        // the room record (id, flag byte, flag word, mesh name).
        for (const auto& [id, mesh] : rooms) {
            b.text("Room" + std::to_string(id)).put(std::uint64_t(0x100 + id)).text("").put(std::uint8_t(0));
            b.put(id).put(std::uint8_t(1)).put(std::uint32_t(0)).text(mesh);
        }
        b.put(static_cast<std::uint16_t>(portals.size()));
        for (const auto& [a, bId] : portals) {
            b.put(a).put(bId).put(std::uint8_t(0));
            for (int i = 0; i < 15; ++i)
                b.put(float(i));
        }
        b.put(std::uint16_t(0)).put(zv::levelEndMarker).put(std::uint8_t(0)).put(std::uint64_t(9));
        b.put(std::uint8_t(1)).text("Rooms");
        return b.data;
    }
};

TEST_F(LevelRoomsTest, RoomsAndPortalsRoundTrip) {
    const ByteArray body = bodyWith({{3, "rooms/hall.mesh"}, {5, "rooms/hall.mesh"}}, {{3, 5}});
    ASSERT_TRUE(loadBody(body));
    ASSERT_EQ(loaded->rooms.size(), 2u);
    ASSERT_EQ(loaded->portals.size(), 1u);
    EXPECT_EQ(loaded->allObjects.size(), 2u);
    EXPECT_EQ(loaded->portals[0]->roomA.get(), loaded->rooms[0]->getRoom().get());
    EXPECT_EQ(writeBody(*loaded, false), body);
}

TEST_F(LevelRoomsTest, RefusedRoomsAndPortalsAreSkipped) {
    // A room whose mesh is missing, and a portal naming it.
    const ByteArray body = bodyWith({{3, "rooms/hall.mesh"}, {4, "rooms/none.mesh"}}, {{3, 4}, {3, 3}});
    ASSERT_TRUE(loadBody(body));
    EXPECT_EQ(loaded->rooms.size(), 1u);
    EXPECT_EQ(loaded->portals.size(), 1u);
    EXPECT_EQ(loaded->title, "Rooms");
}

#ifdef CINDERVALE_LEVEL_DUMP
// The level dump tool, run as a level designer would from the folder that
// holds the level's meshes: its listing, its byte-exact write-back, and the
// failure it reports for a cut-off file.
struct ToolRun {
    int status = -1;
    std::string output;
};

ToolRun runLevelDump(const std::string& folder, const std::string& arguments) {
    ToolRun run;
    const std::string command =
        "cd '" + folder + "' && '" + std::string(CINDERVALE_LEVEL_DUMP) + "' " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(LevelRoomsTest, DumpToolListsTheLevelAndWritesItBackIdentical) {
    const ByteArray body = bodyWith({{3, "rooms/hall.mesh"}, {5, "rooms/hall.mesh"}}, {{3, 5}});
    folder.write("level/rooms.hab", std::string(body.begin(), body.end()));
    const ToolRun run = runLevelDump(folder.path(), "level/rooms.hab level/out.hab");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line :
         {"version 105\n", "flags 0x0\n", "title \"Rooms\"\n", "rooms 2\n", "  room 3 flags 0x0\n",
          "  room 5 flags 0x0\n", "portals 1\n", "  portal 3 - 5\n", "round trip: identical\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << " missing from:\n" << run.output;

    // A file cut inside the portal record does not load; nothing is written
    // back and the error names the file.
    const ByteArray cut(body.begin(), body.end() - 40);
    folder.write("level/cut.hab", std::string(cut.begin(), cut.end()));
    const ToolRun failed = runLevelDump(folder.path(), "level/cut.hab level/cut_out.hab");
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("level/cut.hab does not load"), std::string::npos) << failed.output;
    // Only the error: no listing of what the failed load left behind.
    std::istringstream lines(failed.output);
    for (std::string line; std::getline(lines, line);)
        for (const char* listing : {"version ", "flags ", "title ", "environment ", "rooms ", "  room ",
                                    "portals ", "  portal ", "objects", "round trip"})
            EXPECT_FALSE(line.starts_with(listing)) << line;

    const ToolRun missing = runLevelDump(folder.path(), "level/none.hab");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot open level/none.hab"), std::string::npos) << missing.output;
}

// A saved game is listed as the game loads it: the level its header names,
// then the save's body over it. A save whose level is gone, or without a
// header, fails naming the file.
TEST_F(LevelRoomsTest, DumpToolListsASavedGameOverItsLevel) {
    const ByteArray body = bodyWith({{3, "rooms/hall.mesh"}, {5, "rooms/hall.mesh"}}, {{3, 5}});
    folder.write("level/rooms.hab", std::string(body.begin(), body.end()));
    ASSERT_TRUE(loadBody(body, true));
    const ByteArray savedBody = writeBody(*loaded, true);
    const auto save = [&](const std::string& name, const std::string& levelPath) {
        ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        zv::SavedGameHeader header;
        header.levelName = "Rooms";
        header.levelPath = levelPath;
        header.write(out);
        bytes.insert(bytes.end(), savedBody.begin(), savedBody.end());
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    };
    save("save/rooms.sav", "level/rooms.hab");
    const ToolRun run = runLevelDump(folder.path(), "save/rooms.sav");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line : {"version 105\n", "flags 0x1\n", "rooms 2\n", "  room 3 flags 0x0\n", "portals 1\n",
                             "  portal 3 - 5\n", "objects\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << " missing from:\n" << run.output;

    const struct {
        const char* file;
        std::string bytes;
        const char* error;
    } faults[] = {
        {"save/gone.sav", std::string(), "save/gone.sav names level level/gone.hab, which does not open"},
        {"save/bare.sav", std::string(savedBody.begin(), savedBody.end()), "save/bare.sav has no saved-game header"},
    };
    save("save/gone.sav", "level/gone.hab");
    folder.write("save/bare.sav", faults[1].bytes);
    for (const auto& fault : faults) {
        const ToolRun failed = runLevelDump(folder.path(), fault.file);
        EXPECT_EQ(failed.status, 1) << fault.file << "\n" << failed.output;
        EXPECT_NE(failed.output.find(fault.error), std::string::npos) << failed.output;
        EXPECT_EQ(failed.output.find("rooms "), std::string::npos) << failed.output;
    }
}
#endif

} // namespace
