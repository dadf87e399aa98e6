#include "sound/SoundEffect.h"

#include "FakeAudioDriver.h"
#include "SoundTestFiles.h"

#include "core/ConsoleVariable.h"
#include "core/Stream.h"
#include "sound/SoundBuffer.h"
#include "sound/WavSoundEffect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using testing::HasSubstr;
using zv::test::FakeAudioDriver;
using zv::test::AllLogs;

namespace {

class SoundEffectTest : public testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        fake.sourceLimit = 4; // 3 static, 1 stream
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        buffer.reset(new zv::SoundBuffer("test.wav"));
        buffer->id = fake.createBuffer();
        // Binds the gain model's console variables.
        make()->applyGain({});
        logs.clear();
        zv::setSoundVolume(1.0f);
        zv::setMusicVolume(1.0f);
        zv::setSoundFadeLevel(1.0f);
        zv::setListenerMatrix(identity);
    }
    void TearDown() override {
        effects.clear();
        buffer.release();
        for (const char* name : {"sound.hdr", "time.scale"})
            if (zv::ConsoleVariableBase* v = zv::findConsoleVariable(name))
                v->reset();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
    }

    zv::SoundEffect* make(float x = 0.0f) {
        effects.emplace_back(new zv::WavSoundEffect(buffer));
        effects.back()->setPosition({x, 0, 0, 1});
        return effects.back().get();
    }
    float uploadedGain(zv::SoundEffect* e) { return fake.sources.at(e->sourceName()).gain; }
    static void setVariable(const char* name, const char* value) {
        zv::ConsoleVariableBase* v = zv::findConsoleVariable(name);
        ASSERT_NE(v, nullptr) << name;
        v->setFromString(value);
    }

    static constexpr float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    FakeAudioDriver fake;
    zv::Ref<zv::SoundBuffer> buffer;
    std::vector<zv::Ref<zv::SoundEffect>> effects;
    AllLogs& logs = AllLogs::get();
};

TEST_F(SoundEffectTest, Defaults) {
    zv::SoundEffect* e = make();
    EXPECT_EQ(e->getLoudness(), 500.0f);
    EXPECT_NEAR(e->getRadius(), 40.19f, 0.01f);
    EXPECT_EQ(e->getPitch(), 1.0f);
    EXPECT_EQ(e->getVolume(), 1.0f);
    EXPECT_EQ(e->getPriority(), 50);
    EXPECT_TRUE(e->getEcho());
    EXPECT_EQ(e->getFadeLevel(), 1.0f);
    EXPECT_FALSE(e->hasSource());
    EXPECT_FALSE(e->isPlaying());
    EXPECT_TRUE(e->isStopped());

    // Radius and loudness follow each other through the audible threshold
    // of 18 (0 + 225 x 0.08).
    e->setRadius(10.0f);
    EXPECT_NEAR(e->getLoudness(), std::pow(10.0f, 0.9f) * 18.0f, 1e-3);
    e->setLoudness(500.0f);
    EXPECT_NEAR(e->getRadius(), 40.19f, 0.01f);
    // A negative radius makes the effect relative and keeps the rest.
    e->setRadius(-1.0f);
    EXPECT_TRUE(e->isRelative());
    EXPECT_NEAR(e->getRadius(), 40.19f, 0.01f);
    EXPECT_EQ(e->getLoudness(), 500.0f);
    e->setRadius(0.0f);
    EXPECT_EQ(e->getRadius(), 0.0f);
    EXPECT_EQ(e->getLoudness(), 0.0f);
}

TEST_F(SoundEffectTest, GainModel) {
    const zv::ListenerPosition origin{0, 0, 0, 1};
    struct Case {
        const char* name;
        bool hdr;
        int kind; // 0 positional, 1 relative, 2 flat
        float distance, minGain, fadeFactor, gain;
    } cases[] = {
        {"flat hdr", true, 2, 5, 0, 1, 600.0f / 225.0f * 0.5f},
        {"relative hdr", true, 1, 5, 0, 1, 75.0f / 225.0f * 0.5f},
        {"at the listener hdr", true, 0, 0, 0, 1, 1.0f},
        {"at the radius hdr", true, 0, 40.1923f, 0, 1, 0.0f},
        {"at the radius, min gain", true, 0, 40.1923f, 0.3f, 1, 0.3f},
        {"flat linear", false, 2, 5, 0, 1, 1.0f},
        {"relative linear", false, 1, 5, 0, 1, 1.0f},
        {"at the listener linear", false, 0, 0, 0, 1, 0.5f},
        {"half the radius linear", false, 0, 40.19226f / 2, 0, 1, 0.25f},
        {"beyond the radius linear", false, 0, 50, 0, 1, 0.0f},
        // A negative fade factor counts as 0, except for flat sounds.
        {"faded relative", true, 1, 5, 0, -1, 0.0f},
        {"faded positional", true, 0, 0, 0, -1, 0.0f},
        {"faded flat", true, 2, 5, 0, -1, 600.0f / 225.0f * 0.5f},
        {"half fade", true, 0, 0, 0, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setVariable("sound.hdr", c.hdr ? "1" : "0");
        zv::setSoundFadeLevel(c.fadeFactor);
        zv::SoundEffect* e = make(c.distance);
        e->setMinGain(c.minGain);
        if (c.kind == 1)
            e->setRelative(true);
        if (c.kind == 2)
            e->setFlat(true);
        EXPECT_NEAR(e->computeGain(origin), c.gain, 1e-4);
    }
    setVariable("sound.hdr", "1");
    zv::setSoundFadeLevel(1.0f);

    // Just inside the radius the gain is slightly above 0.
    zv::SoundEffect* inside = make(40.0f);
    EXPECT_GT(inside->computeGain(origin), 0.0f);
    EXPECT_LT(inside->computeGain(origin), 0.01f);
    // A silent effect at the listener: the not-a-number level counts as 0.
    zv::SoundEffect* mute = make(0.0f);
    mute->setVolume(0.0f);
    mute->setMinGain(0.25f);
    EXPECT_EQ(mute->computeGain(origin), 0.25f);

    // Music takes the music volume, everything else the sound volume.
    zv::setMusicVolume(0.5f);
    zv::setSoundVolume(0.25f);
    zv::SoundEffect* tune = make(0.0f);
    tune->music = true;
    EXPECT_FLOAT_EQ(tune->computeGain(origin), 0.5f);
    EXPECT_FLOAT_EQ(make(0.0f)->computeGain(origin), 0.25f);

    // What is computed is what OpenAL gets.
    zv::setSoundVolume(1.0f);
    zv::SoundEffect* near = make(10.0f);
    near->play();
    ASSERT_TRUE(near->hasSource());
    zv::updateSound(0.0f);
    EXPECT_FLOAT_EQ(uploadedGain(near), near->computeGain(origin));
}

TEST_F(SoundEffectTest, SourcePriority) {
    // Three static sources: priorities 10, 5, 5 take them all.
    zv::SoundEffect* a = make();
    zv::SoundEffect* b = make();
    zv::SoundEffect* c = make();
    a->setPriority(10);
    b->setPriority(5);
    c->setPriority(5);
    for (zv::SoundEffect* e : {a, b, c})
        e->play();
    ASSERT_EQ(zv::getFreeSourceCount(false), 0);
    const std::uint32_t bSource = b->sourceName();

    // The first effect of the lowest priority gives up its source.
    zv::SoundEffect* loud = make();
    loud->play();
    EXPECT_EQ(loud->sourceName(), bSource);
    EXPECT_FALSE(b->hasSource());
    EXPECT_TRUE(c->hasSource());
    EXPECT_TRUE(a->hasSource());
    EXPECT_EQ(logs.warning.str(), "");

    // Equal priorities are never taken: 50 against 50, 10 and 5.
    loud->setPriority(50);
    zv::SoundEffect* same = make();
    same->setPriority(5);
    same->play();
    EXPECT_FALSE(same->hasSource());
    EXPECT_EQ(logs.warning.str(), "SoundEffect: failed to obtain sound source!\n");
    // It still waits on the update list when it is in range.
    EXPECT_TRUE(same->inUpdateList());
    EXPECT_FALSE(same->inPlayingList());
}

TEST_F(SoundEffectTest, FadesAndTheFrame) {
    zv::SoundEffect* e = make(1.0f);
    e->setLoop(true);
    e->play();
    ASSERT_TRUE(e->hasSource());

    // An immediate fade-out mutes without stopping.
    e->fadeOut(0.0f);
    zv::updateSound(0.1f);
    EXPECT_TRUE(e->hasSource());
    EXPECT_TRUE(e->isPlaying());
    EXPECT_EQ(uploadedGain(e), 0.0f);

    // An immediate fade-in plays at full level.
    e->fadeIn(0.0f);
    zv::updateSound(0.1f);
    EXPECT_GT(uploadedGain(e), 0.9f);

    // A timed fade-out stops the effect when the level passes below 0.
    e->fadeOut(1.0f);
    for (int i = 0; i < 9; ++i)
        zv::updateSound(0.1f);
    EXPECT_TRUE(e->hasSource());
    EXPECT_NEAR(uploadedGain(e), 0.1f * e->computeGain({0, 0, 0, 1}) / e->getFadeLevel(), 1e-3);
    zv::updateSound(0.1f);
    zv::updateSound(0.1f);
    EXPECT_FALSE(e->hasSource());
    EXPECT_FALSE(e->inUpdateList());
    EXPECT_FALSE(e->inPlayingList());
    EXPECT_EQ(e->getFadeLevel(), 1.0f);
    EXPECT_EQ(zv::getFreeSourceCount(false), 3);

    // A sound that has ended leaves every list on the next pass.
    zv::SoundEffect* shot = make(1.0f);
    shot->play();
    fake.sources.at(shot->sourceName()).state = zv::SourceState::Stopped;
    zv::updateSound(0.1f);
    EXPECT_FALSE(shot->hasSource());
    EXPECT_FALSE(shot->inUpdateList());
}

TEST_F(SoundEffectTest, PendingEffects) {
    zv::SoundEffect* e = make(1.0f);
    e->queuePlay();
    e->queuePlay();
    EXPECT_EQ(zv::soundPendingListSize(), 1u);
    EXPECT_TRUE(e->isPlaying());
    e->play(); // already pending: nothing
    EXPECT_FALSE(e->hasSource());
    e->cancel();
    EXPECT_FALSE(e->inPendingList());
    EXPECT_EQ(zv::soundPendingListSize(), 0u);
    e->queuePlay();
    zv::updateSound(0.0f);
    EXPECT_TRUE(e->hasSource());
    EXPECT_FALSE(e->inPendingList());

    // Destroying an effect takes it out of every list and frees its source.
    effects.clear();
    EXPECT_EQ(zv::soundPlayingListSize(), 0u);
    EXPECT_EQ(zv::soundUpdateListSize(), 0u);
    EXPECT_EQ(zv::getFreeSourceCount(false), 3);
}

TEST_F(SoundEffectTest, PitchFollowsTheTimeScaleExceptForMusic) {
    static double scale = 1.0;
    static const auto binding = zv::bindConsoleVariable("time.scale", &scale);
    scale = 0.5;
    zv::SoundEffect* e = make(1.0f);
    zv::SoundEffect* tune = make(1.0f);
    tune->music = true;
    e->setPitch(2.0f);
    e->setLoop(true);
    tune->setLoop(true);
    e->play();
    tune->play();
    // The start uploads the bare pitch; the pass applies the time scale.
    EXPECT_EQ(fake.sources.at(e->sourceName()).pitch, 2.0f);
    zv::updateSound(0.0f);
    EXPECT_EQ(fake.sources.at(e->sourceName()).pitch, 1.0f);
    EXPECT_EQ(fake.sources.at(tune->sourceName()).pitch, 1.0f);
    scale = 1.0;
    zv::updateSound(0.0f);
}

TEST_F(SoundEffectTest, LoopingEffectLeavesAndReturnsToRange) {
    zv::SoundEffect* e = make(10.0f);
    e->setLoop(true);
    e->play();
    ASSERT_TRUE(e->hasSource());
    fake.sources.at(e->sourceName()).sampleOffset = 1234;

    float away[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 500, 0, 0, 1};
    zv::setListenerMatrix(away);
    zv::updateSound(0.1f);
    EXPECT_FALSE(e->hasSource());
    EXPECT_TRUE(e->inUpdateList());

    zv::setListenerMatrix(identity);
    const std::size_t plays = fake.played.size();
    zv::updateSound(0.1f);
    ASSERT_TRUE(e->hasSource());
    EXPECT_EQ(fake.played.size(), plays + 1);

    // A sound that is not looping is cancelled when it leaves.
    zv::SoundEffect* once = make(10.0f);
    once->play();
    zv::setListenerMatrix(away);
    zv::updateSound(0.1f);
    EXPECT_FALSE(once->hasSource());
    EXPECT_FALSE(once->inUpdateList());
    // Out of range from the start: a plain play does nothing.
    once->play();
    EXPECT_FALSE(once->hasSource());
    EXPECT_FALSE(once->inUpdateList());
}

TEST_F(SoundEffectTest, EchoSendNeedsLoudness) {
    ASSERT_TRUE(zv::isEfxAvailable());
    zv::SoundEffect* quiet = make(1.0f);
    zv::SoundEffect* loud = make(1.0f);
    zv::SoundEffect* dry = make(1.0f);
    loud->setLoudness(1000.0f);
    dry->setLoudness(5000.0f);
    dry->setEcho(false);
    for (zv::SoundEffect* e : {quiet, loud, dry})
        e->play();
    EXPECT_EQ(fake.sources.at(quiet->sourceName()).sendSlot, 0u);
    EXPECT_EQ(fake.sources.at(loud->sourceName()).sendSlot, zv::getEffectSlot(0));
    EXPECT_EQ(fake.sources.at(dry->sourceName()).sendSlot, 0u);
    EXPECT_EQ(fake.sources.at(loud->sourceName()).buffer, buffer->id);
}

TEST_F(SoundEffectTest, SavedStateAndClones) {
    zv::SoundEffect* e = make(1.0f);
    e->setLoop(true);
    e->play();
    e->fadeOut(2.0f);
    fake.sources.at(e->sourceName()).sampleOffset = 777;

    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    e->write(out);
    ASSERT_EQ(bytes.size(), 4u + 4u + 1u + 4u);

    zv::SoundEffect* back = make(1.0f);
    zv::MemReadStream in(&bytes);
    EXPECT_TRUE(back->read(in));
    EXPECT_EQ(back->getFadeLevel(), 1.0f);
    EXPECT_EQ(back->getFadeRate(), -0.5f);
    EXPECT_TRUE(back->inPendingList());
    EXPECT_EQ(back->getSampleOffset(), 777);
    zv::updateSound(0.0f);
    ASSERT_TRUE(back->hasSource());
    EXPECT_EQ(fake.sources.at(back->sourceName()).sampleOffset, 777);

    // A truncated save reads what is there and says so.
    zv::ByteArray cut(bytes.begin(), bytes.begin() + 6);
    zv::MemReadStream shortIn(&cut);
    EXPECT_FALSE(make()->read(shortIn));

    // Clones copy the settings and list memberships, not the source.
    e->setVolume(0.5f);
    e->setPriority(7);
    zv::Ref<zv::SoundEffect> copy = e->clone();
    EXPECT_EQ(copy->getVolume(), 0.5f);
    EXPECT_EQ(copy->getPriority(), 7);
    EXPECT_TRUE(copy->isLooping());
    EXPECT_FALSE(copy->hasSource());
    EXPECT_TRUE(copy->inUpdateList());
    EXPECT_TRUE(copy->inPlayingList());
    // Without a source of its own it leaves the lists on the next pass.
    zv::updateSound(0.0f);
    EXPECT_FALSE(copy->inPlayingList());
}

} // namespace

// The time scale's variable is worked out once per binding; a new binding of
// the name, its removal and its return each show from the next pass on.
TEST_F(SoundEffectTest, TheTimeScaleFollowsEveryBindingOfItsName) {
    static double half = 0.5, quarter = 0.25;
    static float threeQuarters = 0.75f;
    static int other = 0;
    auto& map = zv::consoleVariables;
    // Whatever was bound before is put back at the end.
    const auto found = map.find("time.scale");
    const zv::Ref<zv::ConsoleVariableBase> before =
        found != map.end() ? found->second : zv::Ref<zv::ConsoleVariableBase>();

    zv::SoundEffect* e = make(1.0f);
    e->setLoop(true);
    e->play();
    auto pitch = [&] {
        zv::updateSound(0.0f);
        return fake.sources.at(e->sourceName()).pitch;
    };
    const auto first = zv::bindConsoleVariable("time.scale", &half);
    EXPECT_EQ(pitch(), 0.5f);
    half = 0.125;
    EXPECT_EQ(pitch(), 0.125f) << "the value is read on every pass";
    const auto second = zv::bindConsoleVariable("time.scale", &quarter);
    EXPECT_EQ(pitch(), 0.25f) << "a new binding of the name";
    map.erase("time.scale");
    EXPECT_EQ(pitch(), 1.0f) << "unbound: time runs at 1";
    const auto third = zv::bindConsoleVariable("time.scale", &threeQuarters);
    EXPECT_EQ(pitch(), 0.75f) << "bound again, as a float";
    // Taken out while another name came in: the map's size is the same.
    map.erase("time.scale");
    const auto unrelated = zv::bindConsoleVariable("time.scale.test", &other);
    EXPECT_EQ(pitch(), 1.0f);

    map.erase("time.scale.test");
    if (before.isValid())
        map.emplace("time.scale", before);
}
