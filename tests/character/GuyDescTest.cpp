/*
 * Writes short character descriptions to a scratch folder, loads them and compares the parsed
 * fields and the logged messages. GuyDesc::load() parses one file into one object, while
 * getGuyDesc() goes through a cache shared by the whole program. That cache, the logs and the
 * loaded footstep sounds outlive a test, so the tests that touch them clear or capture them first.
 * The texts usually name an AiConfig, because a description without one falls back to a default
 * profile and logs errors of its own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "character/GuyDesc.h"
#include "sound/Footsteps.h"
#include "sound/SoundDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::test::LogCapture;
using zv::test::TestFolder;

// Each call overwrites the same file t.guy, so a description has to be loaded before the next text
// is written. The result of the load goes to ok when the caller passes it; otherwise a failed load
// shows up only through the fields.
zv::GuyDesc loadText(const TestFolder& folder, const std::string& text, bool* ok = nullptr) {
    zv::GuyDesc desc;
    const bool loaded = desc.load(folder.write("t.guy", text));
    if (ok)
        *ok = loaded;
    return desc;
}

TEST(GuyDesc, DescriptionKeysStoreTheirValues) {
    TestFolder folder("guy-keys");
    struct Case {
        const char* text;
        // A pointer to member lets each row name the field it checks, so two rows can load the
        // same text and look at different fields.
        float zv::CharacterDesc::*field;
        float expected;
    };
    // The rows show more than plain storing. Bravery is held between 0 and 1, so 3 becomes 1 and
    // -2 becomes 0. LODFactor is stored as its reciprocal, 2 becoming 0.5. Armor sets both the
    // current value and the maximum, while Health sets the current value alone.
    const Case cases[] = {
        {"Health 50", &zv::CharacterDesc::health, 50.0f},
        {"Health 50", &zv::CharacterDesc::maxHealth, 100.0f}, // the maximum is not raised
        {"Bravery 3", &zv::CharacterDesc::bravery, 1.0f},
        {"Bravery -2", &zv::CharacterDesc::bravery, 0.0f},
        {"LODFactor 2", &zv::CharacterDesc::lodFactor, 0.5f},
        {"Speed 7", &zv::CharacterDesc::runSpeed, 7.0f},
        {"RunSpeed 8", &zv::CharacterDesc::runSpeed, 8.0f},
        {"Armor 20", &zv::CharacterDesc::armor, 20.0f},
        {"Armor 20", &zv::CharacterDesc::maxArmor, 20.0f},
        {"MeleeTimeToImpact 0.3", &zv::CharacterDesc::meleeTimeToImpact, 0.3f},
        {"FiringOffsetProne 0.2", &zv::CharacterDesc::firingOffsetProne, 0.2f},
        {"health 50", &zv::CharacterDesc::health, 100.0f}, // keys are case-sensitive
    };
    for (const Case& c : cases) {
        const zv::GuyDesc desc = loadText(folder, std::string(c.text) + "\nAiConfig a.aiconf\n");
        EXPECT_FLOAT_EQ(desc.description.*c.field, c.expected) << c.text;
    }
}

TEST(GuyDesc, FlagKeysAndWordValues) {
    TestFolder folder("guy-flags");
    // Keys may share a line, since blanks and line breaks separate them alike. HorseFeet or
    // Harmless take no value, while Ducks and Invincible read a number, and a Specialness of 0.5
    // already counts as true.
    const zv::GuyDesc desc = loadText(folder,
                                      "Specialness 0.5 HorseFeet IgnoreCharacters IgnoreObstacles RotateBox\n"
                                      "ShootsSideways Harmless Ducks 0 Invincible 1 ArmorMaterial Future\n"
                                      "Team Team1 Team Team3 Team Team9 AiConfig a.aiconf\n");
    const zv::CharacterDesc& d = desc.description;
    EXPECT_TRUE(d.special);
    EXPECT_TRUE(d.horseFeet);
    EXPECT_FALSE(d.collideWithCharacters);
    EXPECT_FALSE(d.collideWithObstacles);
    EXPECT_TRUE(d.rotateBox);
    EXPECT_TRUE(d.shootsSideways);
    EXPECT_TRUE(d.harmless);
    EXPECT_FALSE(d.ducks);
    EXPECT_TRUE(d.invincible);
    EXPECT_EQ(d.armorMaterial, 11);
    // Repeated Team keys add up as bits: Team1 is bit 1 and Team3 bit 3, 2 + 8 = 0xA. Team9 adds
    // no bit.
    EXPECT_EQ(desc.teamMask, 0xA);

    const zv::GuyDesc other = loadText(folder, "ArmorMaterial Wood AiConfig a\n");
    EXPECT_EQ(other.description.armorMaterial, 2);
}

TEST(GuyDesc, SetupKeysAndDefaults) {
    TestFolder folder("guy-setup");
    const zv::GuyDesc desc = loadText(folder,
                                      "Mesh a.mesh Mesh b.mesh Bounds -1 -2 -3 1 2 3 Head 0 1.5 0.2\n"
                                      "StepOffset 0.6 Weapon Luger SecondaryWeapon Bow HeadBone head\n"
                                      "Unknown Ragdoll r.mesh ParticleEffect fx.ps AiConfig soldier.aiconf\n");
    // Repeated Mesh keys collect in file order instead of replacing each other.
    EXPECT_EQ(desc.meshes, (std::vector<std::string>{"a.mesh", "b.mesh"}));
    // Bounds reads six numbers, the minimum corner first.
    EXPECT_FLOAT_EQ(desc.boundsMin.z, -3.0f);
    EXPECT_FLOAT_EQ(desc.boundsMax.y, 2.0f);
    EXPECT_FLOAT_EQ(desc.eyeOffset.y, 1.5f);
    EXPECT_FLOAT_EQ(desc.stepHeight, 0.6f);
    EXPECT_EQ(desc.weapon, "Luger");
    EXPECT_EQ(desc.secondaryWeapon, "Bow");
    EXPECT_EQ(desc.headBone, "head");
    // The text has no MarkerBone, so this is the default, a placeholder word and not an empty
    // string.
    EXPECT_EQ(desc.markerBone, "no_bone_specified");
    EXPECT_EQ(desc.ragdoll, "r.mesh"); // the unknown word was skipped alone
    EXPECT_EQ(desc.particleEffects.size(), 1u);
    EXPECT_EQ(desc.aiConfig, "soldier.aiconf");
}

TEST(GuyDesc, ItemBlockAccumulatesItsTransform) {
    TestFolder folder("guy-item");
    const zv::GuyDesc desc = loadText(folder,
                                      "Item Hat { Name hat Mesh hat.mesh Rotate 90 0 1 0 Translate 0 0.5 0\n"
                                      "DropOdds 40 Drops 0 Shield } Health 70 AiConfig a\n");
    ASSERT_EQ(desc.items.size(), 1u);
    const zv::GuyItem& item = *desc.items[0];
    // The name comes from the Name key inside the block, not from the word Hat that follows Item.
    EXPECT_EQ(item.name, "hat");
    EXPECT_EQ(item.meshes, std::vector<std::string>{"hat.mesh"});
    EXPECT_TRUE(item.transformGiven);
    // Shield stands right before the closing brace. It takes no value, so it must not swallow the
    // brace, or Health would be read as part of the item.
    EXPECT_TRUE(item.shield);
    EXPECT_FALSE(item.drops);
    EXPECT_EQ(item.dropOdds, 40);
    // The expected matrix repeats the calls in the order of the text. Translating before rotating
    // would give another matrix.
    zv::Matrix4 expected;
    expected.rotate(90.0f, 0.0f, 1.0f, 0.0f);
    expected.translate(0.0f, 0.5f, 0.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(item.localTransform.M[i], expected.M[i], 1e-6f) << i;
    EXPECT_FLOAT_EQ(desc.description.health, 70.0f); // reading goes on after the block
}

TEST(GuyDesc, BadNumberIsReportedAndReadingGoesOn) {
    TestFolder folder("guy-bad");
    LogCapture errors(zv::errorLog);
    bool ok = false;
    // Bounds fails at its third number. What is left of it must not keep Weapon from being read,
    // just as the bad Health must not swallow MaxHealth.
    const std::string path = folder.write("t.guy", "Health abc MaxHealth 150 Bounds 1 2 x 4 5 6 Weapon Luger AiConfig a\n");
    zv::GuyDesc desc;
    ok = desc.load(path);
    // A bad value is reported but does not make the load fail.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(errors.contains("Guy file " + path + ": bad value for Health\n")) << errors.text();
    EXPECT_TRUE(errors.contains("Guy file " + path + ": bad value for Bounds\n")) << errors.text();
    // The field keeps its default of 100 when its value cannot be read.
    EXPECT_FLOAT_EQ(desc.description.health, 100.0f);
    EXPECT_FLOAT_EQ(desc.description.maxHealth, 150.0f);
    EXPECT_EQ(desc.weapon, "Luger");

    // A value missing at the very end is reported too.
    errors.clear();
    const zv::GuyDesc cut = loadText(folder, "AiConfig a Health", &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(errors.contains("bad value for Health")) << errors.text();
}

// The level-of-detail distances are divided by the factor: a factor of 0
// would put the character infinitely far. It is refused with the file's line
// and the default kept, and reading goes on with the next key, at the end of
// the file too.
TEST(GuyDesc, ALodFactorOfZeroIsRefused) {
    TestFolder folder("guy-lod");
    LogCapture errors(zv::errorLog);
    // The refused key stands first, last and on a line of its own. Negative zero is included
    // because it has to be refused like zero.
    for (const char* text : {"LODFactor 0 Health 70 AiConfig a\n", "Health 70 AiConfig a LODFactor 0",
                             "LODFactor -0.0\nHealth 70\nAiConfig a\n"}) {
        errors.clear();
        const std::string path = folder.write("t.guy", text);
        zv::GuyDesc desc;
        ASSERT_TRUE(desc.load(path));
        EXPECT_FLOAT_EQ(desc.description.lodFactor, 1.0f) << text;
        EXPECT_FLOAT_EQ(desc.description.health, 70.0f) << text;
        EXPECT_EQ(desc.aiConfig, "a") << text;
        EXPECT_TRUE(errors.contains("Guy file " + path + ": bad value for LODFactor\n")) << errors.text();
        // The refused number has been consumed, so the next key is not taken for a value or
        // reported in its turn.
        EXPECT_FALSE(errors.contains("bad value for Health")) << errors.text();
    }
    // A small factor is still accepted: 1 / 0.25 = 4.
    const zv::GuyDesc far = loadText(folder, "LODFactor 0.25 AiConfig a\n");
    EXPECT_FLOAT_EQ(far.description.lodFactor, 4.0f);
}

TEST(GuyDesc, MissingFileAndMissingAiConfig) {
    TestFolder folder("guy-missing");
    {
        LogCapture errors(zv::errorLog);
        LogCapture loads(zv::loadLog);
        const std::string path = folder.path("none.guy");
        EXPECT_EQ(zv::getGuyDesc(path).get(), nullptr);
        EXPECT_EQ(errors.text(), "Failed to open guy file \"" + path + "\"\n");
        // The load log receives the failure too, after the line announcing the attempt.
        EXPECT_EQ(loads.text(), "Loading guy file \"" + path + "\" ...\nFailed to open guy file \"" + path + "\"\n");
        std::vector<std::string> names;
        zv::listGuyNames(names);
        // A failed load leaves no entry behind, so the name is not listed as a loaded description.
        EXPECT_TRUE(std::find(names.begin(), names.end(), path) == names.end());
    }
    LogCapture errors(zv::errorLog);
    const std::string path = folder.write("plain.guy", "Health 10\n");
    zv::GuyDesc desc;
    EXPECT_TRUE(desc.load(path));
    // The fallback profile does not exist: its opening is reported too.
    EXPECT_EQ(errors.text(), "Guy file " + path + " doesnt refer to a .aiconf file, using default AI params!\n"
                             "Cannot open file TEH_DEFAULT!\n");
    // The default profile's name is stored although its file could not be opened, and the load
    // still succeeds.
    EXPECT_EQ(desc.aiConfig, "TEH_DEFAULT");
    EXPECT_EQ(desc.getName(), path);
}

TEST(GuyDesc, CacheSharesByExactName) {
    TestFolder folder("guy-cache", true);
    folder.write("Soldier.guy", "Health 60 AiConfig a\n");
    // The cache is emptied first, or descriptions left by other tests would upset the count of
    // names below.
    zv::clearGuyCache();
    zv::Ref<zv::GuyDesc> a = zv::getGuyDesc("Soldier.guy");
    zv::Ref<zv::GuyDesc> b = zv::getGuyDesc("Soldier.guy");
    zv::Ref<zv::GuyDesc> c = zv::getGuyDesc("soldier.guy"); // opens through the case-insensitive match
    ASSERT_NE(a.get(), nullptr);
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(a.get(), b.get());
    // Two spellings of one file make two separate entries: the file lookup ignores case, the cache
    // key does not.
    EXPECT_NE(a.get(), c.get());
    std::vector<std::string> names;
    zv::listGuyNames(names);
    EXPECT_EQ(names.size(), 2u);
    zv::clearGuyCache();
    names.clear();
    zv::listGuyNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_FLOAT_EQ(a->description.health, 60.0f); // handles outlive the cache
}

TEST(GuyDesc, NpcWeaponNames) {
    struct Case {
        const char* name;
        bool callerFlag;
        bool found;
        int type;
        bool flag;
    };
    const Case cases[] = {
        {"springfield", false, true, 2, true},  {"Gewehr", false, true, 9, false}, {"g98k", true, true, 18, true},
        {"Shotgun", false, true, 17, true},     {"Blunderbuss", false, false, -1, false},
    };
    for (const Case& c : cases) {
        int type = -1;
        // The flag is both input and output. The springfield row turns a false flag true, the
        // Gewehr row leaves it false, and an unknown name changes neither the flag nor the type.
        bool flag = c.callerFlag;
        EXPECT_EQ(zv::createNpcWeaponFromName(c.name, type, flag), c.found) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(flag, c.flag) << c.name;
    }
}

TEST(GuyDesc, HorseRidersPreloadTheStepSounds) {
    TestFolder folder("guy-horse");
    zv::initSound(); // its report lines stay out of the capture
    for (bool horse : {false, true}) {
        // Freed at the start of each pass, so that loaded sounds can only come from this pass's
        // description.
        zv::freeFootstepSounds();
        LogCapture errors(zv::errorLog);
        bool ok = false;
        loadText(folder, horse ? "Health 50\nHorseFeet\nAiConfig soldier" : "Health 50\nAiConfig soldier", &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(zv::footstepSoundsLoaded(), horse);
    }
    // The step sounds are freed while the sound system is still running.
    zv::freeFootstepSounds();
    zv::shutdownSound();
}

TEST(GuyDesc, DemoCharacterSampleLoads) {
    LogCapture errors(zv::errorLog);
    zv::GuyDesc desc;
    ASSERT_TRUE(desc.load(std::string(CINDERVALE_TEST_DATA) + "/../../data/base/character/demo.guy"));
    // 0x2 is bit 1 alone, which is what Team1 sets.
    EXPECT_EQ(desc.teamMask, 0x2);
    EXPECT_EQ(desc.weapon, "Springfield");
    EXPECT_EQ(desc.items.size(), 1u);
    EXPECT_FALSE(errors.contains("Guy file")) << errors.text();
}

} // namespace
