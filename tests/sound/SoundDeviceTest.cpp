#include "sound/SoundDevice.h"

#include "FakeAudioDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include <AL/al.h>

#include <set>

using testing::HasSubstr;
using testing::Not;
using zv::test::FakeAudioDriver;
using zv::test::AllLogs;

namespace {

class SoundDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        zv::setAudioDriver(&fake);
        zv::resetSoundDeviceReport();
        logs.clear();
    }
    void TearDown() override {
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
    }

    // The source names in a pool, taken out and put back in the same order.
    std::vector<std::uint32_t> poolNames(bool stream) {
        std::vector<std::uint32_t*> taken;
        while (std::uint32_t* s = zv::takeSource(stream))
            taken.push_back(s);
        std::vector<std::uint32_t> names;
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
            names.push_back(**it);
            zv::returnSource(*it, stream);
        }
        return names;
    }

    FakeAudioDriver fake;
    AllLogs& logs = AllLogs::get();
};

struct DeviceCase {
    const char* defaultName;
    std::vector<std::string> openable;
    bool started;
    std::vector<std::string> tried;
    const char* deviceLine; // expected "OpenAL device: " line, or null for none
};

TEST_F(SoundDeviceTest, DeviceChoice) {
    const DeviceCase cases[] = {
        // A named default device is opened by name, without fallback.
        {"Fake Output", {"Fake Output"}, true, {"Fake Output"}, "OpenAL device: Fake Output\n"},
        {"Broken Card", {"", "DirectSound"}, false, {"Broken Card"}, "OpenAL device: Broken Card\n"},
        // A generic default or none: the preferred device, then the default.
        {"Generic Software", {"DirectSound", ""}, true, {"DirectSound"}, "OpenAL device: DirectSound\n"},
        {"Generic Hardware", {""}, true, {"DirectSound", ""}, nullptr},
        {"", {""}, true, {"DirectSound", ""}, nullptr},
        {"Generic", {}, false, {"DirectSound", ""}, nullptr},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.defaultName);
        FakeAudioDriver driver;
        driver.defaultName = c.defaultName;
        driver.openable = c.openable;
        zv::setAudioDriver(&driver);
        zv::resetSoundDeviceReport();
        logs.clear();

        EXPECT_EQ(zv::initSound(), c.started);
        EXPECT_EQ(driver.opens, c.tried);
        if (c.deviceLine)
            EXPECT_THAT(logs.load.str(), HasSubstr(c.deviceLine));
        else
            EXPECT_THAT(logs.load.str(), Not(HasSubstr("OpenAL device")));
        if (c.started)
            EXPECT_EQ(logs.error.str(), "");
        else
            EXPECT_EQ(logs.error.str(), "Sound: cannot get a sound device!\n");
        zv::shutdownSound();
        EXPECT_FALSE(driver.deviceOpen);
        zv::setAudioDriver(&fake);
    }
}

// Every sound played without a device tries to start the module again: the
// missing device is written once, and once more after each level load's reset.
// The device itself is not asked again at every call (each frame's listener
// update is one): only after a while, or at once after the reset.
TEST_F(SoundDeviceTest, AMissingDeviceIsReportedOnceUntilTheReset) {
    fake.openable.clear();
    const std::string line = "Sound: cannot get a sound device!\n";
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(zv::initSound());
        zv::setMasterVolume(0.5f);
        zv::setListenerMatrix(std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}.data());
    }
    EXPECT_EQ(logs.error.str(), line);
    const std::size_t triedOnce = fake.opens.size();
    EXPECT_GT(triedOnce, 0u);
    zv::resetSoundDeviceReport();
    EXPECT_FALSE(zv::initSound());
    EXPECT_FALSE(zv::initSound());
    EXPECT_EQ(logs.error.str(), line + line);
    EXPECT_EQ(fake.opens.size(), 2 * triedOnce) << "the device was opened again before its time";

    // A device that came back is found at the next reset; gone again, it is
    // news once more.
    fake.openable = {"Fake Output", ""};
    EXPECT_FALSE(zv::initSound());
    zv::resetSoundDeviceReport();
    EXPECT_TRUE(zv::initSound());
    zv::shutdownSound();
    fake.openable.clear();
    logs.clear();
    EXPECT_FALSE(zv::initSound());
    EXPECT_EQ(logs.error.str(), line);
}

TEST_F(SoundDeviceTest, FailedContextClosesTheDeviceAndTheNextCallStartsAgain) {
    fake.contextFails = true;
    EXPECT_FALSE(zv::initSound());
    EXPECT_EQ(logs.error.str(), "Sound: cannot create a sound context!\n");
    EXPECT_FALSE(fake.deviceOpen);
    EXPECT_EQ(zv::takeSource(false), nullptr);

    fake.contextFails = false;
    EXPECT_EQ(zv::getMasterVolume(), 1.0f); // a lazy caller starts the module
    EXPECT_EQ(fake.opens.size(), 2u);
    EXPECT_TRUE(fake.contextAlive);
    EXPECT_TRUE(zv::initSound());
    EXPECT_EQ(fake.opens.size(), 2u);
}

TEST_F(SoundDeviceTest, SourcesSplitIntoStaticAndStreamPools) {
    struct Case {
        int limit, sources, streams;
    };
    const Case cases[] = {{256, 103, 25}, {128, 103, 25}, {100, 80, 20}, {4, 3, 1}, {3, 3, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        fake.sourceLimit = c.limit;
        logs.clear();
        ASSERT_TRUE(zv::initSound());
        const int obtained = std::min(c.limit, zv::maxSoundSources);
        EXPECT_EQ(zv::getTotalSources(), c.sources);
        EXPECT_EQ(zv::getTotalStreams(), c.streams);
        EXPECT_EQ(zv::getFreeSourceCount(false), c.sources);
        EXPECT_EQ(zv::getFreeSourceCount(true), c.streams);
        EXPECT_EQ(logs.debug.str(), "Obtained " + std::to_string(obtained) + " sources from OpenAL\n - " +
                                        std::to_string(c.sources) + " sources\n - " +
                                        std::to_string(c.streams) + " streams\n");

        // The table fills from the start; the pools hold its entries, each once.
        std::set<std::uint32_t> names;
        for (bool stream : {false, true})
            for (std::uint32_t n : poolNames(stream))
                names.insert(n);
        EXPECT_EQ(static_cast<int>(names.size()), obtained);
        for (int i = 0; i < zv::maxSoundSources; ++i)
            EXPECT_EQ(zv::getSourceTable()[i] != 0, i < obtained);
        zv::shutdownSound();
    }
}

TEST_F(SoundDeviceTest, EachKindTakesOnlyFromItsOwnPool) {
    fake.sourceLimit = 3; // three static sources, no stream
    ASSERT_TRUE(zv::initSound());
    EXPECT_EQ(zv::takeSource(true), nullptr);
    std::uint32_t* a = zv::takeSource(false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, &zv::getSourceTable()[2]); // the top of the stack
    EXPECT_EQ(zv::getFreeSourceCount(false), 2);

    // The holder's flag decides where a source goes back, and the holder is
    // cleared.
    zv::returnSource(a, true);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(zv::getFreeSourceCount(true), 1);
    std::uint32_t* b = zv::takeSource(true);
    EXPECT_EQ(b, &zv::getSourceTable()[2]);
    zv::returnSource(b, true);

    zv::shutdownSound();
    fake.sourceLimit = 4; // three static, one stream
    ASSERT_TRUE(zv::initSound());
    std::uint32_t* held[3];
    for (auto& h : held)
        h = zv::takeSource(false);
    EXPECT_EQ(zv::takeSource(false), nullptr);
    EXPECT_NE(zv::takeSource(true), nullptr);

    // Returning nothing gives nothing back.
    std::uint32_t* none = nullptr;
    zv::returnSource(none, false);
    EXPECT_EQ(zv::getFreeSourceCount(false), 0);
}

TEST_F(SoundDeviceTest, RestartGivesPoolsOnlyTheNewSources) {
    fake.sourceLimit = 4;
    ASSERT_TRUE(zv::initSound());
    std::uint32_t* held = zv::takeSource(false);
    const std::uint32_t heldName = *held;
    std::vector<std::uint32_t> firstNames = poolNames(false);

    zv::shutdownSound();
    // OpenAL refuses a delete that names a non-source, so only the four
    // sources go into the one call.
    ASSERT_EQ(fake.deleteCalls.size(), 1u);
    EXPECT_EQ(fake.deleteCalls[0].size(), 4u);
    EXPECT_EQ(fake.rejectedDeletes, 0);
    EXPECT_TRUE(fake.sources.empty());
    EXPECT_EQ(zv::getFreeSourceCount(false), 0);
    EXPECT_EQ(zv::getFreeSourceCount(true), 0);
    EXPECT_EQ(*held, 0u); // the holder sees its source is gone

    // An effect that gives its source back after the shutdown must not leave
    // a second pointer to a table entry in the pools.
    zv::returnSource(held, false);
    EXPECT_EQ(held, nullptr);
    ASSERT_TRUE(zv::initSound());
    EXPECT_EQ(zv::getFreeSourceCount(false), 3);
    EXPECT_EQ(zv::getFreeSourceCount(true), 1);
    std::vector<std::uint32_t> names = poolNames(false);
    std::set<std::uint32_t> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), 3u);
    for (std::uint32_t n : names) {
        EXPECT_NE(n, heldName);
        EXPECT_EQ(std::count(firstNames.begin(), firstNames.end(), n), 0);
        EXPECT_TRUE(fake.sources.count(n));
    }
}

TEST_F(SoundDeviceTest, EfxSetUp) {
    struct Case {
        bool efx, eaxRam;
        int slotLimit;
        int slots;
    };
    const Case cases[] = {{true, false, 4, 4}, {true, true, 2, 2}, {true, false, 0, 0}, {false, false, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.efx << " " << c.slotLimit);
        FakeAudioDriver driver;
        driver.efx = c.efx;
        driver.eaxRam = c.eaxRam;
        driver.slotLimit = c.slotLimit;
        driver.sourceLimit = 200; // leaves an error behind the source loop
        zv::setAudioDriver(&driver);
        logs.clear();
        ASSERT_TRUE(zv::initSound());
        EXPECT_EQ(zv::isEfxAvailable(), c.efx);
        for (int i = 0; i < zv::maxEffectSlots; ++i)
            EXPECT_EQ(zv::getEffectSlot(i) != 0, i < c.slots) << i;
        EXPECT_EQ(driver.speedOfSound, 1140.0f);
        EXPECT_TRUE(driver.distanceModelOff);
        EXPECT_EQ(driver.metersPerUnit, c.efx ? 0.3048f : 1.0f);
        if (c.efx) {
            EXPECT_THAT(logs.load.str(), HasSubstr("OpenAL EFX found! Rock on...\n"));
            EXPECT_EQ(logs.warning.str(), "");
        } else {
            EXPECT_EQ(logs.warning.str(), "ALC_EXT_EFX not supported!\n");
        }
        EXPECT_EQ(logs.load.str().find("OpenAL EAX RAM supported! Rock on ...\n\a") != std::string::npos,
                  c.eaxRam);
        zv::shutdownSound();
        EXPECT_EQ(zv::getEffectSlot(0), 0u);
        EXPECT_FALSE(zv::isEfxAvailable());
        zv::setAudioDriver(&fake);
    }
}

TEST_F(SoundDeviceTest, ListenerMatrixStartsTheModuleAndSetsOrientation) {
    const float m[16] = {1, 0, 0, 0, 0, 0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 10, 20, 30, 1};
    zv::setListenerMatrix(m);
    EXPECT_TRUE(fake.contextAlive);
    EXPECT_EQ(fake.orientation, (std::array<float, 6>{0, 0.8f, -0.6f, 0, 0.6f, 0.8f}));
    EXPECT_EQ(fake.position, (std::array<float, 3>{10, 20, 30}));
    EXPECT_EQ(zv::getListenerPosition(), (std::array<float, 4>{10, 20, 30, 1}));
}

TEST_F(SoundDeviceTest, MasterVolumeTalksToOpenAlOnlyOnChange) {
    ASSERT_TRUE(zv::initSound());
    zv::setMasterVolume(1.0f); // already what the listener has
    EXPECT_EQ(fake.gainSets, 0);
    zv::setMasterVolume(0.5f);
    zv::setMasterVolume(0.5f);
    EXPECT_EQ(fake.gainSets, 1);
    EXPECT_EQ(fake.gain, 0.5f);
    fake.gain = 0.25f; // what OpenAL holds is what is reported
    EXPECT_EQ(zv::getMasterVolume(), 0.25f);

    // A new context starts at full gain, so the same volume is sent again.
    zv::shutdownSound();
    zv::setMasterVolume(0.5f);
    EXPECT_EQ(fake.gainSets, 2);
    EXPECT_EQ(zv::getMasterVolume(), 0.5f);
}

TEST_F(SoundDeviceTest, CategoryVolumesAndFadeAreStoresOnly) {
    zv::setMusicVolume(0.3f);
    zv::setSoundVolume(0.7f);
    zv::setSoundFadeLevel(-0.5f); // clamped by the effects, not here
    EXPECT_EQ(zv::getMusicVolume(), 0.3f);
    EXPECT_EQ(zv::getSoundVolume(), 0.7f);
    EXPECT_EQ(zv::getSoundFadeLevel(), -0.5f);
    EXPECT_TRUE(fake.opens.empty());
    EXPECT_EQ(fake.calls, 0);
    zv::setMusicVolume(1.0f);
    zv::setSoundVolume(1.0f);
    zv::setSoundFadeLevel(1.0f);
}

TEST_F(SoundDeviceTest, PauseAndResumeTouchOnlyWhatWasPlaying) {
    ASSERT_TRUE(zv::initSound());
    const std::uint32_t* table = zv::getSourceTable();
    fake.at(&table[0]).state = zv::SourceState::Playing;
    fake.at(&table[1]).state = zv::SourceState::Paused; // paused by its effect
    fake.at(&table[2]).state = zv::SourceState::Stopped;
    fake.at(&table[127]).state = zv::SourceState::Playing;

    zv::resumeAllSounds(); // no pause yet: nothing
    EXPECT_TRUE(fake.played.empty());

    zv::pauseAllSounds();
    EXPECT_EQ(fake.paused, (std::vector<std::uint32_t>{table[0], table[127]}));
    zv::resumeAllSounds();
    EXPECT_EQ(fake.played, (std::vector<std::uint32_t>{table[0], table[127]}));
    EXPECT_EQ(fake.at(&table[1]).state, zv::SourceState::Paused);

    // The marks are used once.
    zv::resumeAllSounds();
    EXPECT_EQ(fake.played.size(), 2u);

    // A second pause replaces the marks of the first.
    fake.played.clear();
    zv::pauseAllSounds(); // pauses 0 and 127
    fake.at(&table[0]).state = zv::SourceState::Stopped;
    fake.at(&table[5]).state = zv::SourceState::Playing;
    zv::pauseAllSounds(); // pauses 5 only
    zv::resumeAllSounds();
    EXPECT_EQ(fake.played, (std::vector<std::uint32_t>{table[5]}));
}

TEST_F(SoundDeviceTest, OverlayText) {
    ASSERT_TRUE(zv::initSound()); // 103 sources, 25 streams
    auto lines = zv::formatSoundDebug(30);
    const char* expected[] = {"SOUND EFFECTS",     "Total Slots:   103", "Playing:       30",
                              "Free:          73", "Free on Stack: 103", "",
                              "SOUND STREAMS",     "Total Slots:   25",  "Playing:       0",
                              "Free:          25", "Free on Stack: 25"};
    for (int i = 0; i < zv::soundDebugLineCount; ++i) {
        EXPECT_EQ(lines[i].text, expected[i]);
        EXPECT_FALSE(lines[i].red);
    }

    // Empty pools show red.
    std::vector<std::uint32_t*> held;
    while (std::uint32_t* s = zv::takeSource(true))
        held.push_back(s);
    lines = zv::formatSoundDebug(25);
    EXPECT_EQ(lines[8].text, "Playing:       25");
    EXPECT_EQ(lines[9].text, "Free:          0");
    EXPECT_TRUE(lines[10].red);
    EXPECT_FALSE(lines[4].red);
    while (std::uint32_t* s = zv::takeSource(false))
        held.push_back(s);
    EXPECT_TRUE(zv::formatSoundDebug(0)[4].red);
}

// The real OpenAL Soft, on its null output.
class OpenAlTest : public testing::Test {
protected:
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }
    void SetUp() override {
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
        AllLogs::get().clear();
    }
    void TearDown() override { zv::shutdownSound(); }
};

TEST_F(OpenAlTest, StartsWithFullPoolsAndEfx) {
    ASSERT_TRUE(zv::initSound());
    AllLogs& logs = AllLogs::get();
    EXPECT_THAT(logs.load.str(), HasSubstr("OpenAL device: "));
    EXPECT_EQ(logs.error.str(), "");
    // OpenAL Soft offers 256 sources; the table keeps 128.
    EXPECT_EQ(zv::getTotalSources(), 103);
    EXPECT_EQ(zv::getTotalStreams(), 25);
    EXPECT_TRUE(zv::isEfxAvailable());
    EXPECT_NE(zv::getEffectSlot(0), 0u);

    zv::setMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(zv::getMasterVolume(), 0.5f);

    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    zv::setListenerMatrix(m);
    float p[3];
    alGetListener3f(AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], 3.0f);
    EXPECT_EQ(p[2], 5.0f);

    // Restarting gives fresh sources and an unmuted listener.
    zv::shutdownSound();
    ASSERT_TRUE(zv::initSound());
    EXPECT_EQ(zv::getFreeSourceCount(false), 103);
    EXPECT_EQ(alIsSource(zv::getSourceTable()[0]), AL_TRUE);
    EXPECT_FLOAT_EQ(zv::getMasterVolume(), 1.0f);
}

TEST_F(OpenAlTest, PauseAndResumeAPlayingSource) {
    ASSERT_TRUE(zv::initSound());
    std::uint32_t* source = zv::takeSource(false);
    ASSERT_NE(source, nullptr);

    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    std::vector<short> silence(4410, 0);
    alBufferData(buffer, AL_FORMAT_MONO16, silence.data(), static_cast<ALsizei>(silence.size() * 2), 44100);
    alSourcei(*source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(*source, AL_LOOPING, AL_TRUE);
    alSourcePlay(*source);
    auto state = [&] {
        ALint s = 0;
        alGetSourcei(*source, AL_SOURCE_STATE, &s);
        return s;
    };
    EXPECT_EQ(state(), AL_PLAYING);
    zv::pauseAllSounds();
    EXPECT_EQ(state(), AL_PAUSED);
    zv::resumeAllSounds();
    EXPECT_EQ(state(), AL_PLAYING);

    alSourceStop(*source);
    alSourcei(*source, AL_BUFFER, 0);
    alDeleteBuffers(1, &buffer);
    zv::returnSource(source, false);
}

} // namespace
