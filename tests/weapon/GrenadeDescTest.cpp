// Explosive descriptions: the keyword grammar, the file reader with its
// includes, and the shared cache with its reload.

#include "weapon/GrenadeDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "core/LogChannel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::GrenadeDesc;

// Parses the text into a newly built description, so a field the text does not name keeps its
// default. The text reaches the stream exactly as given; no newline is added, which matters to
// cases that end right after a number.
GrenadeDesc parsed(const std::string& text) {
    GrenadeDesc desc;
    std::istringstream in(text);
    desc.parse(in);
    return desc;
}

// Pins the defaults that the keyword cases below start from, such as damage 30, throwSpeed
// excepted.
TEST(GrenadeDescTest, AnEmptyTextGivesTheDefaultHandGrenade) {
    zv::test::LogCapture errors(zv::errorLog);
    const GrenadeDesc desc = parsed("");
    EXPECT_EQ(desc.name, "Grenade");
    EXPECT_EQ(desc.fuse, 3.0f);
    EXPECT_EQ(desc.damage, 30.0f);
    EXPECT_EQ(desc.radius, 30.0f);
    EXPECT_EQ(desc.shape, 4);
    EXPECT_EQ(desc.weaponType, 0);
    EXPECT_EQ(desc.maxLead, 50.0f);
    EXPECT_EQ(desc.propulsionDir.y, 1.0f);
    EXPECT_EQ(desc.targetLead.w, 1.0f);
    // An empty text counts as a valid description, so nothing may be logged.
    EXPECT_EQ(errors.text(), "");
}

// One keyword line and what it must leave in the description.
struct KeywordCase {
    // Handed to the parser unchanged, so a missing final newline is part of the case.
    const char* text;
    // Gets the whole description, so one case can check several fields, or that a field was left
    // alone.
    std::function<bool(const GrenadeDesc&)> holds;
};

// Each case is parsed on its own, so a value set by one cannot reach the next. Besides plain
// assignments, the table covers words that are read and then ignored, such as a second shape.
TEST(GrenadeDescTest, KeywordsSetTheirFields) {
    const KeywordCase cases[] = {
        {"name Hand_Bomb\n", [](const GrenadeDesc& d) { return d.name == "Hand Bomb"; }},
        {"damage 120 radius 12 fuse 4.5 fuseVar 0.25\n",
         [](const GrenadeDesc& d) { return d.damage == 120 && d.radius == 12 && d.fuse == 4.5f && d.fuseVar == 0.25f; }},
        {"shape sphere\n", [](const GrenadeDesc& d) { return d.shape == 5; }},
        {"shape box\n", [](const GrenadeDesc& d) { return d.shape == 3; }},
        {"shape convex\n", [](const GrenadeDesc& d) { return d.shape == 1; }},
        {"shape sphere shape cylinder\n", [](const GrenadeDesc& d) { return d.shape == 5; }},
        {"weaponType MA22Grenade\n", [](const GrenadeDesc& d) { return d.weaponType == 16; }},
        {"weaponType MA22Artillery\n", [](const GrenadeDesc& d) { return d.weaponType == 16; }},
        {"weaponType LavaBombFar\n", [](const GrenadeDesc& d) { return d.weaponType == 33; }},
        {"weaponType HandBomb weaponType Flamer\n", [](const GrenadeDesc& d) { return d.weaponType == 0; }},
        {"targetLead 2 3\nmaxLead 40\n",
         [](const GrenadeDesc& d) {
             // When another word follows the two numbers, z takes the first number, giving (2, 3,
             // 2). That following word is still read as a keyword, so maxLead becomes 40.
             return d.targetLead.x == 2 && d.targetLead.y == 3 && d.targetLead.z == 2 && d.maxLead == 40;
         }},
        // Nothing after the two numbers: no further word is examined, so z
        // keeps its value.
        {"targetLead 2 3", [](const GrenadeDesc& d) { return d.targetLead.z == 0 && d.targetLead.y == 3; }},
        {"propulsionDir 0 0 5\n",
         [](const GrenadeDesc& d) {
             // The direction is stored at unit length: (0, 0, 5) becomes (0, 0, 1).
             return d.propulsionDir.x == 0 && d.propulsionDir.y == 0 && d.propulsionDir.z == 1;
         }},
        {"propulsionDir 0 0 0\n",
         [](const GrenadeDesc& d) {
             // A zero direction has no length to divide by and must stay zero instead of turning
             // into NaN.
             return d.propulsionDir.x == 0 && d.propulsionDir.y == 0 && d.propulsionDir.z == 0 &&
                    !std::isnan(d.propulsionDir.x);
         }},
        {"throwCount 3 throwSpeed 45 scaresAI HUDIndicator explodeOnImpact homing propelled\n",
         [](const GrenadeDesc& d) {
             // The flag words take no value, so the word after each one is read as the next
             // keyword.
             return d.throwCount == 3 && d.throwSpeed == 45 && d.scaresAI && d.hudIndicator && d.explodeOnImpact &&
                    d.homing && d.propelled;
         }},
        {"throwSound a.wav throwSound b.wav\n",
         [](const GrenadeDesc& d) { return d.throwSounds == std::vector<std::string>{"a.wav", "b.wav"}; }},
        // A value that is no number ends the reading silently.
        {"throwSpeed fast damage 99\n", [](const GrenadeDesc& d) { return d.damage == 30 && d.throwSpeed == 20; }},
        // Comments are blanks.
        {"// a comment\nfuse /* inline */ 7\n", [](const GrenadeDesc& d) { return d.fuse == 7; }},
    };
    for (const KeywordCase& c : cases) {
        // A capture for each case ties a message to the case that caused it.
        zv::test::LogCapture errors(zv::errorLog);
        EXPECT_TRUE(c.holds(parsed(c.text))) << c.text;
        // This holds for the bad number and the repeated shape too: both pass without a message.
        EXPECT_EQ(errors.text(), "") << c.text;
    }
}

// Only the unknown word is dropped. After "foo", reading resumes at "damage", so its 50 is still
// stored.
TEST(GrenadeDescTest, AnUnknownWordIsLoggedAndReadingGoesOn) {
    zv::test::LogCapture errors(zv::errorLog);
    const GrenadeDesc desc = parsed("foo damage 50\n");
    // The whole log is compared, so the wording must match to the letter and a second message
    // would fail the test.
    EXPECT_EQ(errors.text(), "ExplosiveDesc: unkown token: foo\n");
    EXPECT_EQ(desc.damage, 50.0f);
}

TEST(GrenadeDescTest, AMissingFileIsReportedAndGivesNoDescription) {
    zv::test::LogCapture errors(zv::errorLog);
    GrenadeDesc desc;
    EXPECT_FALSE(desc.loadFile("no/such/file.gren"));
    // Compared before loadResource runs, because a second failed load could add to the same
    // capture.
    EXPECT_EQ(errors.text(), "Cannot open file no/such/file.gren!\n");
    EXPECT_TRUE(GrenadeDesc::loadResource("no/such/file.gren").isNull());
}

// Reading goes top, base (damage 80), b (radius 9), then base again, which is refused because it
// is still being read. The reader carries on after the refused include with fuse 2, unwinds to top
// and reads the name.
TEST(GrenadeDescTest, IncludesAreExpandedAndACycleEndsWithAnError) {
    zv::test::TestFolder folder("grenade-include", true);
    folder.write("base.gren", "damage 80\n#include b.gren\n");
    folder.write("b.gren", "radius 9\n#include base.gren\nfuse 2\n");
    folder.write("top.gren", "#include base.gren\nname Shell\n");
    zv::test::LogCapture errors(zv::errorLog);
    GrenadeDesc desc;
    // The cycle is logged but does not make the load fail.
    ASSERT_TRUE(desc.loadFile("top.gren"));
    EXPECT_EQ(desc.damage, 80.0f);
    EXPECT_EQ(desc.radius, 9.0f);
    EXPECT_EQ(desc.fuse, 2.0f);
    EXPECT_EQ(desc.name, "Shell");
    EXPECT_NE(errors.text().find("inside itself"), std::string::npos) << errors.text();
}

TEST(GrenadeDescTest, TheCacheSharesDescriptionsAndReloadKeepsTheSoundListsAsTheFileGivesThem) {
    zv::test::TestFolder folder("grenade-cache", true);
    folder.write("bomb.gren", "sound boom1.wav\nsound boom2.wav\ndamage 40\n");
    // The cache is global, so entries left by an earlier test would upset the size check below.
    zv::grenadeDescCache.clear();
    {
        zv::test::LogCapture errors(zv::errorLog); // the sounds are missing
        zv::Ref<GrenadeDesc> first = zv::grenadeDescCache.get("bomb.gren", true);
        ASSERT_TRUE(first.isValid());
        // A shared request for a known path returns the same object, not an equal one.
        EXPECT_EQ(zv::grenadeDescCache.get("bomb.gren", true).get(), first.get());
        zv::Ref<GrenadeDesc> privateCopy = zv::grenadeDescCache.get("bomb.gren", false);
        EXPECT_NE(privateCopy.get(), first.get());

        folder.write("bomb.gren", "sound boom1.wav\nsound boom2.wav\ndamage 60\n");
        // A change made in memory that the reload must undo. The file gives no name, so the name
        // has to return to its default.
        first->name = "Changed";
        // Repeated because a reload that appended to the sound list would show here: two sounds
        // would grow to eight after three rounds.
        for (int reload = 0; reload < 3; ++reload)
            zv::grenadeDescCache.reloadAll();
        // The holder sees the new values in the same object.
        EXPECT_EQ(first->damage, 60.0f);
        EXPECT_EQ(first->name, "Grenade");
        EXPECT_EQ(first->sounds.size(), 2u);
        EXPECT_TRUE(zv::grenadeDescCache.get("missing.gren", true).isNull());
        // Neither the private copy nor the failed load of missing.gren may leave an entry.
        EXPECT_EQ(zv::grenadeDescCache.size(), 1u);
    }
    // Runs after the block has let go of its references, and leaves the global cache empty for the
    // next test.
    zv::grenadeDescCache.clear();
}

TEST(GrenadeDescTest, AReloadOfAFileThatIsGoneKeepsTheDescriptionItHadAndSaysSo) {
    zv::test::TestFolder folder("grenade-gone", true);
    folder.write("shell.gren", "damage 70\nradius 12\n");
    zv::grenadeDescCache.clear();
    {
        const zv::Ref<GrenadeDesc> held = zv::grenadeDescCache.get("shell.gren", true);
        ASSERT_TRUE(held.isValid());
        // Removed after the first load, so the reload has a cached description but no file to
        // read.
        std::filesystem::remove(folder.path("shell.gren"));
        zv::test::LogCapture errors(zv::errorLog);
        zv::grenadeDescCache.reloadAll();
        // The file's former values, 70 and 12, must survive; a reset to the defaults would give 30
        // for both.
        EXPECT_EQ(held->damage, 70.0f);
        EXPECT_EQ(held->radius, 12.0f);
        EXPECT_NE(errors.text().find("shell.gren"), std::string::npos) << errors.text();
        EXPECT_NE(errors.text().find("kept as it was"), std::string::npos) << errors.text();
    }
    zv::grenadeDescCache.clear();
}

} // namespace
