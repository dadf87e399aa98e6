// Voice files and the lines they give: the grammar and its faults, "#only"
// sections, important blocks, the choice rules of a group and the chatter
// timer of a character.

#include "sound/Voice.h"

#include "FakeAudioDriver.h"
#include "SoundTestFiles.h"

#include "core/Clock.h"
#include "core/Random.h"
#include "core/Translation.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

using testing::HasSubstr;
using namespace zv::test;

namespace {

// Gives each test a started fake driver and a scratch folder as the working folder, filled with
// short guard sounds under the paths that the voice texts name. Level, chatter switch and voice
// cache are global, so they are reset both before and after a test.
class VoiceTest : public testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        // The voice texts use paths relative to the working folder. The process therefore moves
        // into the scratch folder, and the old path is kept for the way back.
        oldPath = std::filesystem::current_path();
        std::filesystem::current_path(folder.path(""));
        std::filesystem::create_directories("base/sound/voice/guard");
        std::filesystem::create_directories("base/character/voices");
        const SoundBytes wav = makeWav16(tone(2205, 8000));
        for (const char* name : {"halt1", "halt2", "halt3", "ouch1", "ouch2", "radio1", "rare1"})
            folder.write(std::string("base/sound/voice/guard/") + name + ".wav", wav);
        zv::setVoiceLevel("");
        zv::setChatterEnabled(true);
        zv::clearVoiceSets();
        logs.clear();
    }
    void TearDown() override {
        zv::clearVoiceSets();
        zv::setVoiceLevel("");
        zv::setChatterEnabled(true);
        zv::clearSoundBufferCache();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
        // The working folder is restored here because the scratch folder is deleted afterwards,
        // when the fixture's members are destroyed.
        std::filesystem::current_path(oldPath);
    }

    // Parses text held in memory; guard.voice is just the name that turns up in the messages. The
    // check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    zv::Ref<zv::VoiceSet> parse(const std::string& text) {
        zv::Ref<zv::VoiceSet> set(new zv::VoiceSet);
        EXPECT_TRUE(set->parseText(text, "guard.voice"));
        return set;
    }
    static zv::VoiceGroup& group(const zv::Ref<zv::VoiceSet>& set, const std::string& name) {
        // A missing name makes at() throw, which fails the test instead of using a null group. The
        // result is valid only as long as the set keeps the group.
        return *set->groups.at(name);
    }

    // Seeds the global generator so that its next draws satisfy the test.
    static void seedWhere(const std::function<bool(zv::RandomGenerator&)>& wanted) {
        // The condition must make its draws in the same order as the code under test, because the
        // global generator will repeat exactly the sequence that the probe showed. The upper limit
        // turns a condition that no seed meets into a failure instead of an endless loop.
        for (std::uint32_t seed = 1; seed < 1000000; ++seed) {
            zv::RandomGenerator probe(seed);
            if (wanted(probe)) {
                zv::globalRandom.state = seed;
                return;
            }
        }
        FAIL() << "no seed";
    }

    FakeAudioDriver fake;
    ScratchFolder folder;
    std::filesystem::path oldPath;
    AllLogs& logs = AllLogs::get();
};

TEST_F(VoiceTest, GroupAndSoundItems) {
    // Settings in the group hold for the Sound blocks that follow them: Radius 120 reaches halt1
    // and halt2, while Volume 800 and EarPiece 1 come later and reach radio1. A caption runs to
    // the end of its text line, so the brace that closes such a block has to stand on a later
    // line.
    auto set = parse(R"(
// a guard's voice
Group Alert {
    Chance 40 RareChance 25
    Radius 120 Gain 0.5
    Sound { File base/sound/voice/guard/halt1.wav Caption   Halt! Who goes there?
            Pitch 1.2 Echo 1 }
    Volume 0
    Sound { File base/sound/voice/guard/halt2.wav CaptionKey Alert_custom Caption Stop
    }
    Volume 800 EarPiece 1
    Sound { File base/sound/voice/guard/radio1.wav }
    Sound { File base/sound/voice/guard/rare1.wav Rare Bogus }
    Sound { File base/sound/voice/guard/missing.wav Caption Never
    }
}
Group Alert2 { Sound { File base/sound/voice/guard/halt3.wav } }
)");
    zv::VoiceGroup& alert = group(set, "Alert");
    // Chances are written in percent and stored as fractions, so 40 becomes 0.4.
    EXPECT_FLOAT_EQ(alert.chance, 0.4f);
    EXPECT_FLOAT_EQ(alert.rareChance, 0.25f);
    ASSERT_EQ(alert.lines.size(), 3u); // the missing file's line is dropped
    ASSERT_EQ(alert.rareLines.size(), 1u);
    // Lines are looked up by sound name, so the checks do not depend on the order in which the
    // group holds them.
    std::map<std::string, zv::Ref<zv::VoiceLine>> byName;
    for (const auto& line : alert.lines)
        byName[line->sound->getName()] = line;
    const auto& halt1 = byName.at("base/sound/voice/guard/halt1.wav");
    EXPECT_EQ(halt1->caption, u"Halt! Who goes there?");
    // Without a CaptionKey the key is built from the group name and the sound path; halt2 below
    // shows a given key taking its place.
    EXPECT_EQ(halt1->captionKey, "Alert_voice/guard/halt1");
    EXPECT_FLOAT_EQ(halt1->sound->getRadius(), 120.0f);
    EXPECT_FLOAT_EQ(halt1->sound->getVolume(), 0.5f);
    EXPECT_FLOAT_EQ(halt1->sound->getPitch(), 1.2f);
    EXPECT_TRUE(halt1->sound->getEcho());
    EXPECT_FALSE(halt1->important);
    const auto& halt2 = byName.at("base/sound/voice/guard/halt2.wav");
    EXPECT_EQ(halt2->captionKey, "Alert_custom");
    EXPECT_FLOAT_EQ(halt2->sound->getRadius(), 120.0f); // Volume 0 keeps the radius rule
    EXPECT_FLOAT_EQ(halt2->sound->getPitch(), 1.0f);    // line settings stay on their line
    EXPECT_FALSE(halt2->sound->getEcho());
    const auto& radio = byName.at("base/sound/voice/guard/radio1.wav");
    EXPECT_FLOAT_EQ(radio->sound->getLoudness(), 800.0f);
    EXPECT_TRUE(radio->sound->isRelative());
    EXPECT_TRUE(radio->captionKey.empty()); // no caption, no key
    EXPECT_EQ(set->groups.count("Alert2"), 1u);
    // The unknown word costs only a warning: the rare line that contains it was still counted
    // above.
    EXPECT_THAT(logs.warning.str(), HasSubstr("unkown token \"Bogus\" in voice file guard.voice\n"));
}

TEST_F(VoiceTest, CaptionKeysFromGroupAndPath) {
    // The key is the group, an underscore and the path behind base/sound/, cut at its first dot.
    // For base/sound/a.b/ouch the rest is a.b/ouch, and the cut leaves a, since a dot in a folder
    // name counts too. A path with nothing behind the prefix, or one shorter than it, leaves just
    // the group and the underscore.
    struct Case {
        const char* group;
        const char* sound;
        const char* key;
    } cases[] = {
        {"Alert", "base/sound/voice/guard/halt1.wav", "Alert_voice/guard/halt1"},
        {"Pain", "base/sound/a.b/ouch", "Pain_a"},
        {"Pain", "base/sound/", "Pain_"},
        {"Pain", "short", "Pain_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zv::voiceCaptionKey(c.group, c.sound), c.key) << c.sound;
}

TEST_F(VoiceTest, ImportantBlocksNestAndAStrayEndIsIgnored) {
    // Blocks nest by depth: StopImportant closes the inner one, so D is still important, and
    // ENDIMPORTANT closes the outer one before E. The stray EndImportant at the top must not take
    // the depth below zero, or the following StartImportant would only bring it back to zero and B
    // would come out unimportant. The start and end words each have several spellings.
    auto set = parse(R"(
EndImportant
Group A { Sound { File base/sound/voice/guard/halt1.wav } }
StartImportant
  Group B { Sound { File base/sound/voice/guard/halt2.wav } }
  important
    Group C { Sound { File base/sound/voice/guard/halt3.wav } }
  StopImportant
  Group D { Sound { File base/sound/voice/guard/ouch1.wav } }
ENDIMPORTANT
Group E { Sound { File base/sound/voice/guard/ouch2.wav } }
Nonsense
)");
    const std::pair<const char*, bool> expected[] = {{"A", false}, {"B", true}, {"C", true},
                                                     {"D", true},  {"E", false}};
    for (const auto& [name, important] : expected)
        EXPECT_EQ(group(set, name).lines.at(0)->important, important) << name;
    EXPECT_THAT(logs.warning.str(), HasSubstr("unkown token \"Nonsense\" in voice file guard.voice\n"));
}

TEST_F(VoiceTest, OnlySectionsFollowTheCurrentLevel) {
    // For the level depot, the inner section is skipped up to its own #endonly and reading goes on
    // with DepotToo. For ridge, the whole outer section is skipped, and the inner #endonly must
    // not end that skip, or DepotToo would appear. The last #endonly closes nothing and does not
    // disturb Always.
    const std::string text = R"(
#only base/level/Depot
  Group Depot { Sound { File base/sound/voice/guard/halt1.wav } }
  #only base/level/inner
    Group Inner { Sound { File base/sound/voice/guard/halt2.wav } }
  #endonly
  Group DepotToo { Sound { File base/sound/voice/guard/halt3.wav } }
#endonly
Group Always { Sound { File base/sound/voice/guard/ouch1.wav } }
#endonly
)";
    // The second level matches base/level/Depot although its case and its slashes differ.
    struct Case {
        const char* level;
        std::set<std::string> groups;
    } cases[] = {
        {"", {"Depot", "Inner", "DepotToo", "Always"}},       // no level: nothing skipped
        {"BASE\\LEVEL\\depot", {"Depot", "DepotToo", "Always"}}, // inner names another level
        {"base/level/ridge", {"Always"}},
    };
    for (const Case& c : cases) {
        // The level has to be set before parsing, because sections are dropped while the text is
        // read and not when a line is spoken.
        zv::setVoiceLevel(c.level);
        logs.clear();
        auto set = parse(text);
        std::set<std::string> names;
        for (const auto& entry : set->groups)
            names.insert(entry.first);
        EXPECT_EQ(names, c.groups) << c.level;
    }
    // The logs are cleared in each round, so this text comes from the last level, ridge.
    EXPECT_THAT(logs.debug.str(), HasSubstr("Intentionally skipping some sounds intended for level:\n"
                                            "base/level/Depot\nin voice file: guard.voice\n"));
}

TEST_F(VoiceTest, AMalformedNumberEndsParsingWithAMessage) {
    // The three faults are a word where a number is due, a value Echo does not take, and a text
    // that ends before its number. B is missing from the set each time, even where its File entry
    // was read before the fault.
    const char* texts[] = {
        "Group A { Sound { File base/sound/voice/guard/halt1.wav } }\n"
        "Group B { Chance lots Sound { File base/sound/voice/guard/halt2.wav } }\n",
        "Group A { Sound { File base/sound/voice/guard/halt1.wav } }\n"
        "Group B { Sound { File base/sound/voice/guard/halt2.wav Echo 2 } }\n",
        "Group A { Sound { File base/sound/voice/guard/halt1.wav } }\n"
        "Group B { Sound { Radius",
    };
    for (const char* text : texts) {
        logs.clear();
        auto set = parse(text);
        EXPECT_EQ(set->groups.size(), 1u) << text; // what came before stays
        EXPECT_EQ(set->groups.count("A"), 1u);
        EXPECT_THAT(logs.error.str(), HasSubstr("voice file guard.voice: ")) << text;
    }
}

TEST_F(VoiceTest, FilesAreCachedAndAMissingOneReported) {
    // The bytes spell a single group P without any lines, which is enough for a valid voice file.
    folder.write("base/character/voices/guard.voice",
                 SoundBytes{'G', 'r', 'o', 'u', 'p', ' ', 'P', ' ', '{', ' ', '}'});
    auto first = zv::loadVoiceSet("base/character/voices/guard.voice", true);
    ASSERT_TRUE(first.isValid());
    EXPECT_THAT(logs.load.str(), HasSubstr("Loading voice file base/character/voices/guard.voice...\n"));
    EXPECT_EQ(zv::loadVoiceSet("base/character/voices/guard.voice", true).get(), first.get());
    EXPECT_NE(zv::loadVoiceSet("base/character/voices/guard.voice", false).get(), first.get());
    EXPECT_TRUE(zv::loadVoiceSet("base/character/voices/none.voice", true).isNull());
    EXPECT_THAT(logs.error.str(), HasSubstr("Cannot open voice file base/character/voices/none.voice!\n"));
    zv::CharacterVoice voice;
    EXPECT_FALSE(voice.setVoiceSet("base/character/voices/none.voice"));
    // After the failed load the character has no line to give, and speaking yields a null
    // reference.
    EXPECT_TRUE(voice.speak("P", zv::Vector4(0, 0, 0, 1)).isNull());
}

class VoiceGroupTest : public VoiceTest {
protected:
    void SetUp() override {
        // The base set-up must run first, since parsing loads the sounds from the folder and
        // through the driver it prepares.
        VoiceTest::SetUp();
        set = parse(R"(
Group Pain { Chance 50
    Sound { File base/sound/voice/guard/halt1.wav }
    Sound { File base/sound/voice/guard/halt2.wav }
    Sound { File base/sound/voice/guard/halt3.wav } }
Group Rare0 { RareChance 0 Sound { File base/sound/voice/guard/ouch1.wav }
    Sound { File base/sound/voice/guard/rare1.wav Rare } }
Group Rare100 { RareChance 100 Sound { File base/sound/voice/guard/ouch1.wav }
    Sound { File base/sound/voice/guard/rare1.wav Rare } }
Group Radio { EarPiece 1 Sound { File base/sound/voice/guard/radio1.wav } }
)");
    }
    // Moves the game clock past any gap.
    static void later(double seconds = 2.0) { zv::advanceGameTime(seconds); }

    zv::Ref<zv::VoiceSet> set;
    // x and z are not zero, so a line placed here can be told from one placed at the origin.
    const zv::Vector4 here{5.0f, 0.0f, 3.0f, 1.0f};
};

TEST_F(VoiceGroupTest, ChanceDecidesOnTheFirstDraw) {
    zv::VoiceGroup& pain = group(set, "Pain");
    later();
    // Pain has a chance of 0.5, so a first draw above 0.55 must refuse and one below 0.45 must
    // speak. The margin on both sides keeps the exact boundary out of the test.
    seedWhere([](zv::RandomGenerator& r) { return r.nextFloat() > 0.55f; });
    EXPECT_TRUE(pain.pickLine(here).isNull());
    later();
    seedWhere([](zv::RandomGenerator& r) { return r.nextFloat() < 0.45f; });
    EXPECT_TRUE(pain.pickLine(here).isValid());
}

TEST_F(VoiceGroupTest, RareChanceZeroAndHundred) {
    // The choice is random, so it is repeated; a wrong one could stay hidden in a single pass.
    for (int i = 0; i < 20; ++i) {
        later();
        auto line = group(set, "Rare0").pickLine(here);
        ASSERT_TRUE(line.isValid());
        EXPECT_EQ(line->sound->getName(), "base/sound/voice/guard/ouch1.wav");
        later();
        line = group(set, "Rare100").pickLine(here);
        ASSERT_TRUE(line.isValid());
        EXPECT_EQ(line->sound->getName(), "base/sound/voice/guard/rare1.wav");
    }
}

TEST_F(VoiceGroupTest, EveryLineOnceBeforeAnyRepeats) {
    zv::VoiceGroup& pain = group(set, "Pain");
    // A chance of 1 rules out refusals by chance, so each of the calls below has to return a line.
    pain.chance = 1.0f;
    for (int round = 0; round < 4; ++round) {
        // The set starts empty in each round: three picks from three lines must all differ, while
        // a line may return in the next round.
        std::set<const zv::VoiceLine*> seen;
        for (int i = 0; i < 3; ++i) {
            later();
            auto line = pain.pickLine(here);
            ASSERT_TRUE(line.isValid());
            EXPECT_TRUE(seen.insert(line.get()).second) << "round " << round;
            EXPECT_FLOAT_EQ(line->sound->getPosition().x, 5.0f);
        }
    }
}

TEST_F(VoiceGroupTest, AGroupWaitsBetweenLinesAndARefusalChangesNothing) {
    zv::VoiceGroup& pain = group(set, "Pain");
    pain.chance = 1.0f;
    later();
    ASSERT_TRUE(pain.pickLine(here).isValid());
    EXPECT_GE(pain.gap, 0.8f);
    EXPECT_LE(pain.gap, 1.3f);
    // These copies show that a refusal leaves the group alone. If it moved the stamp, only 0.9 s
    // would have passed at the last pick, which may be less than the gap.
    const float stamp = pain.lastSpoken;
    const auto index = pain.lineIndex;
    // 0.5 s is below the smallest gap of 0.8 s and 1.4 s is above the largest of 1.3 s, so both
    // results hold whatever gap was drawn.
    zv::advanceGameTime(0.5);
    EXPECT_TRUE(pain.pickLine(here).isNull());
    EXPECT_EQ(pain.lastSpoken, stamp);
    EXPECT_EQ(pain.lineIndex, index);
    zv::advanceGameTime(0.9); // 1.4 s after the first line
    EXPECT_TRUE(pain.pickLine(here).isValid());
}

TEST_F(VoiceGroupTest, EarPieceLinesSitAtTheListener) {
    later();
    auto line = group(set, "Radio").pickLine(here);
    ASSERT_TRUE(line.isValid());
    // The sound is relative to the listener, so the origin means the listener's own place, and the
    // position passed to pickLine is not used.
    const zv::Vector4& p = line->sound->getPosition();
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(p.w, 1.0f);
}

TEST_F(VoiceTest, SpeakTranslatesTheCaption) {
    folder.write("base/character/voices/guard.voice",
                 [] {
                     // The line break ends the caption; without it the closing braces would be
                     // taken as caption text.
                     const std::string text = "Group Alert { Sound { File base/sound/voice/guard/halt1.wav "
                                              "Caption Halt!\n } }";
                     return SoundBytes(text.begin(), text.end());
                 }());
    zv::CharacterVoice voice;
    ASSERT_TRUE(voice.setVoiceSet("base/character/voices/guard.voice"));
    auto& table = zv::languageControlCenter.table(zv::captionTable);
    // The entry is written for the current language, so the test works whichever one is set.
    table["Alert_voice/guard/halt1"][static_cast<std::size_t>(zv::languageControlCenter.getLanguage())] =
        u"Stehenbleiben!";
    zv::advanceGameTime(2.0);
    auto line = voice.speak("Alert", zv::Vector4(0, 0, 0, 1));
    // The caption table is global, so the entry is removed before the next ASSERT, which could
    // leave the test early.
    table.erase("Alert_voice/guard/halt1");
    ASSERT_TRUE(line.isValid());
    EXPECT_EQ(line->caption, u"Stehenbleiben!");
    EXPECT_TRUE(voice.speak("Nobody", zv::Vector4(0, 0, 0, 1)).isNull());

    std::vector<std::string> keys, texts;
    // The missing second file does not make the call fail. The text listed is the one written in
    // the voice file, not a translation.
    EXPECT_TRUE(zv::listVoiceCaptions({"base/character/voices/guard.voice", "base/character/voices/none.voice"},
                                      keys, texts));
    EXPECT_EQ(keys, std::vector<std::string>{"Alert_voice/guard/halt1"});
    EXPECT_EQ(texts, std::vector<std::string>{"Halt!"});
}

// Stands in for a character and records the cues that the voice sends to its owner.
class Speaker : public zv::VoiceSpeaker {
public:
    void speakCue(const std::string& cue) override { cues.push_back(cue); }
    std::vector<std::string> cues;
};

TEST_F(VoiceTest, ChatterSpeaksOncePerInterval) {
    zv::CharacterVoice voice;
    Speaker speaker;
    voice.setOwner(&speaker);
    voice.update(100.0f); // no chatter state yet
    EXPECT_TRUE(speaker.cues.empty());

    voice.setChatter(zv::idleChatter);
    const float first = voice.interval;
    EXPECT_GE(first, 3.0f);
    EXPECT_LE(first, 20.0f);
    voice.update(first * 0.5f);
    voice.setChatter(zv::idleChatter); // the same state leaves the timer
    EXPECT_FLOAT_EQ(voice.timer, first * 0.5f);
    // The two halves add up exactly to the interval, so reaching it is enough and it need not be
    // exceeded.
    voice.update(first * 0.5f);
    EXPECT_EQ(speaker.cues, std::vector<std::string>{"IdleChatter"});
    EXPECT_EQ(voice.timer, 0.0f);

    voice.setChatter(zv::nervousChatter);
    zv::setChatterEnabled(false);
    voice.update(voice.interval);
    EXPECT_EQ(speaker.cues.size(), 1u); // switched off: the timer restarts silently
    EXPECT_EQ(voice.timer, 0.0f);
    zv::setChatterEnabled(true);
    // The interval is read anew for each update, since it may have changed when the chatter state
    // was set or the timer restarted.
    voice.update(voice.interval);
    EXPECT_EQ(speaker.cues.back(), "NervousChatter");

    voice.setChatter(zv::noChatter);
    voice.update(100.0f);
    // The count stays at two: with chatter set to none, even 100 s bring no further cue.
    EXPECT_EQ(speaker.cues.size(), 2u);
}

} // namespace
