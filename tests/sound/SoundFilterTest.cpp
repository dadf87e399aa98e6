/*
 * Checks how a filter file is parsed, range checked and uploaded as a reverb effect, and how
 * filters are cached and made active. The tests run on a fake audio driver that records effects,
 * the order of their parameters and the contents of the slots, and that can be told to fail. Each
 * test writes small filter files into a scratch folder, loads them directly or through the global
 * cache, and compares the parsed lists, the driver's records and the logged text. Driver, cache
 * and active filter are global, so the fixture resets them around each test.
 */
#include "sound/SoundFilter.h"

#include "FakeAudioDriver.h"
#include "SoundTestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using namespace zv::test;

namespace {

class SoundFilterTest : public testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        // Start-up messages are dropped here, since some tests compare the whole log text for
        // equality.
        logs.clear();
    }
    void TearDown() override {
        zv::setSoundFilter(""); // releases the active filter
        zv::clearSoundFilters();
        zv::shutdownSound();
        // The fake is a member of the fixture and dies with it, so the global pointer is cleared,
        // but only after the shutdown has finished with the driver.
        zv::setAudioDriver(nullptr);
    }
    std::string file(const std::string& name, const std::string& text) {
        return folder.write(name, SoundBytes(text.begin(), text.end()));
    }

    FakeAudioDriver fake;
    ScratchFolder folder;
    AllLogs& logs = AllLogs::get();
};

TEST_F(SoundFilterTest, ParsesChecksAndUploads) {
    // Foo and its number give neither a parameter nor an error, and the ReverbGain behind them on
    // the same line is still read.
    const std::string name = file("cave.fil", "// a cave\n"
                                              "ReverbDecayTime 25\n"
                                              "Foo 3 ReverbGain /* between */ 0.5\n"
                                              "ReverbDecayHFLimit 0\n"
                                              "ReverbAirAbsorptionGainHF 0.5\n"
                                              "ReverbRoomRollOffFactor 2\n");
    zv::SoundFilter f;
    ASSERT_TRUE(f.load(name));
    EXPECT_EQ(f.name, name);
    EXPECT_EQ(f.effectType, 1);
    EXPECT_EQ(logs.load.str(), "Loading SoundFilter \"" + name + "\"...\n");
    EXPECT_EQ(
        logs.error.str(),
        "SoundFilter parameter Decay Time value 25 is out of bounds [0.1,20], setting to default.\n"
        "SoundFilter parameter Air Absorption Gain (High Freq) value 0.5 is out of bounds [0.892,1], setting "
        "to default.\n");
    // Decay Time 25 lies above 20 and becomes 1.49; air absorption 0.5 lies below 0.892 and
    // becomes 0.994. A replaced value keeps its place in the list.
    ASSERT_EQ(f.floatParameters.size(), 4u);
    EXPECT_EQ(f.floatParameters[0].id, 5);
    EXPECT_EQ(f.floatParameters[0].value, 1.49f);
    EXPECT_EQ(f.floatParameters[1].id, 3);
    EXPECT_EQ(f.floatParameters[1].value, 0.5f);
    EXPECT_EQ(f.floatParameters[2].value, 0.994f);
    EXPECT_EQ(f.floatParameters[3].id, 12);
    ASSERT_EQ(f.intParameters.size(), 1u);
    EXPECT_EQ(f.intParameters[0].value, 0);

    // Type first, then the integer parameters, then the floats in order.
    ASSERT_NE(f.effect, 0u);
    const auto& effect = fake.effects.at(f.effect);
    // In the file, 13 comes after 5 and 3, but as an integer parameter it is uploaded before them.
    EXPECT_EQ(effect.order, (std::vector<int>{zv::efxEffectType, 13, 5, 3, 11, 12}));
    EXPECT_EQ(effect.ints.at(zv::efxEffectType), zv::efxReverb);
    EXPECT_EQ(effect.ints.at(13), 0);
    EXPECT_EQ(effect.floats.at(3), 0.5f);

    // An integer out of range, and an empty file.
    logs.clear();
    zv::SoundFilter g;
    ASSERT_TRUE(g.load(file("limit.fil", "ReverbDecayHFLimit 2")));
    EXPECT_EQ(g.intParameters.at(0).value, 1);
    EXPECT_THAT(logs.error.str(), HasSubstr("Limit Decay (High Freq) value 2 is out of bounds [0,1]"));
    zv::SoundFilter empty;
    // An empty file still counts as loaded: the effect is created and receives its type, with no
    // parameters after it.
    ASSERT_TRUE(empty.load(file("empty.fil", "")));
    EXPECT_TRUE(empty.floatParameters.empty());
    EXPECT_EQ(fake.effects.at(empty.effect).order, std::vector<int>{zv::efxEffectType});
}

TEST_F(SoundFilterTest, MalformedNumberEndsTheText) {
    zv::SoundFilter f;
    // Parsing stops at "lots": the gain before it is kept, the diffusion after it is not stored,
    // and load still returns true.
    ASSERT_TRUE(f.load(file("bad.fil", "ReverbGain 0.5 ReverbDensity lots ReverbDiffusion 0.3")));
    ASSERT_EQ(f.floatParameters.size(), 1u);
    EXPECT_EQ(f.floatParameters[0].id, 3);
    EXPECT_THAT(logs.error.str(), HasSubstr("SoundFilter: no number after ReverbDensity"));
    EXPECT_THAT(logs.error.str(), HasSubstr("bad.fil"));
}

TEST_F(SoundFilterTest, Failures) {
    const std::string missing = folder.path("none.fil");
    zv::SoundFilter f;
    EXPECT_FALSE(f.load(missing));
    EXPECT_EQ(logs.error.str(), "Failed to load sound filter file \"" + missing + "\"\n");
    EXPECT_FALSE(zv::setSoundFilter(missing));
    EXPECT_TRUE(zv::getActiveSoundFilter().isNull());
    EXPECT_EQ(zv::soundFilterManager.size(), 0u);

    const std::string name = file("x.fil", "ReverbGain 0.5");
    struct Case {
        bool creation, parameters, attach;
        const char* message;
    } cases[] = {
        {true, false, false, "OpenAL failed to generate an effect ID for SoundFilter!\n"},
        {false, true, false, "SoundFilter unable to upload parameter Gain to OpenAL!\n"},
        {false, false, true, "SoundFilter failed to attach reverb effect to slot 501!\n"},
    };
    for (const Case& c : cases) {
        logs.clear();
        // Emptying the cache makes each round load the file afresh, so that creation and upload
        // run again under the fault chosen for that round.
        zv::clearSoundFilters();
        fake.effectCreationFails = c.creation;
        fake.parameterFails = c.parameters;
        fake.attachFails = c.attach;
        // A driver failure is logged but the filter still counts as set, unlike with a file that
        // cannot be opened.
        EXPECT_TRUE(zv::setSoundFilter(name));
        EXPECT_THAT(logs.error.str(), HasSubstr(c.message));
    }
    fake.effectCreationFails = fake.parameterFails = fake.attachFails = false;

    // Without EFX, files are still parsed and checked; nothing is uploaded.
    zv::shutdownSound();
    // EFX is switched off between the shutdown and the new start, so that the sound system comes
    // up without it.
    fake.efx = false;
    ASSERT_TRUE(zv::initSound());
    logs.clear();
    zv::SoundFilter dry;
    ASSERT_TRUE(dry.load(file("dry.fil", "ReverbDecayTime 30")));
    EXPECT_EQ(dry.effect, 0u);
    EXPECT_THAT(logs.error.str(), HasSubstr("Decay Time value 30"));
}

TEST_F(SoundFilterTest, CacheActiveFilterAndReload) {
    const std::string name = file("hall.fil", "ReverbGain 0.25");
    ASSERT_TRUE(zv::setSoundFilter(name));
    zv::Ref<zv::SoundFilter> active = zv::getActiveSoundFilter();
    ASSERT_TRUE(active.isValid());
    EXPECT_EQ(fake.slotEffects.at(zv::getEffectSlot(0)), active->effect);

    zv::Ref<zv::SoundFilter> cached = zv::soundFilterManager.get(name, true);
    EXPECT_EQ(cached.get(), active.get());
    // With false the cache is passed by and a separate object comes back for the same name.
    EXPECT_NE(zv::soundFilterManager.get(name, false).get(), active.get());

    // Reloading replaces the cached object; the active one stays as it was.
    file("hall.fil", "ReverbGain 0.75");
    zv::soundFilterManager.reloadAll();
    zv::Ref<zv::SoundFilter> fresh = zv::soundFilterManager.find(name);
    ASSERT_TRUE(fresh.isValid());
    EXPECT_NE(fresh.get(), active.get());
    EXPECT_EQ(fresh->floatParameters.at(0).value, 0.75f);
    EXPECT_EQ(zv::getActiveSoundFilter()->floatParameters.at(0).value, 0.25f);
    EXPECT_EQ(fake.slotEffects.at(zv::getEffectSlot(0)), active->effect);

    // The level unload empties the cache; the active filter lives on.
    zv::clearSoundFilters();
    EXPECT_TRUE(zv::soundFilterManager.find(name).isNull());
    EXPECT_TRUE(zv::getActiveSoundFilter().isValid());
}

} // namespace
