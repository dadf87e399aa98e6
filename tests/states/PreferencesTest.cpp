#include "states/Preferences.h"

#include "gui/HudSettings.h"
#include "core/LogChannel.h"
#include "core/Startup.h"
#include "render/RenderOptions.h"
#include "render/Texture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Every setting the file touches, so a test can start from the initial
// values and put the program's values back afterwards.
struct Settings {
    std::uint32_t difficulty = zv::difficulty;
    float master = zv::masterVolume, sound = zv::soundVolume, music = zv::musicVolume;
    std::uint32_t apex = zv::apexLevel;
    bool developer = zv::developerMode, again = zv::againFlag, lowRes = zv::lowResTextures;
    zv::PhysxOptions physx = zv::physxOptions;
    bool mip = zv::Texture::areMipmapsEnabled(), compression = zv::Texture::isCompressionEnabled();
    float anisotropy = zv::Texture::getDefaultAnisotropy();
    std::uint32_t hud = zv::getHudColorSetting(), reticle = zv::getReticleSetting();
    bool subtitles = zv::areSubtitlesEnabled();
    float gamma = zv::renderOptions.gamma;
    bool ao = zv::renderOptions.ambientOcclusion;
    int quality = zv::renderOptions.getQuality();

    void apply() const {
        zv::difficulty = difficulty;
        zv::masterVolume = master;
        zv::soundVolume = sound;
        zv::musicVolume = music;
        zv::apexLevel = apex;
        zv::developerMode = developer;
        zv::againFlag = again;
        zv::lowResTextures = lowRes;
        zv::physxOptions = physx;
        zv::Texture::setMipmapsEnabled(mip);
        zv::Texture::setCompressionEnabled(compression);
        zv::Texture::setDefaultAnisotropy(anisotropy);
        zv::setHudColor(hud);
        zv::setReticle(reticle, false);
        zv::setSubtitlesEnabled(subtitles);
        zv::renderOptions.setQuality(quality);
        zv::renderOptions.gamma = gamma;
        zv::renderOptions.ambientOcclusion = ao;
    }
};

Settings initialSettings() {
    Settings s;
    s.difficulty = 1;
    s.master = s.sound = s.music = 1.0f;
    s.apex = 0;
    s.developer = s.again = s.lowRes = false;
    s.physx = zv::PhysxOptions();
    s.mip = s.compression = true;
    s.anisotropy = 1.0f;
    s.hud = s.reticle = 0;
    s.subtitles = true;
    s.gamma = 1.0f;
    s.ao = false;
    s.quality = 2;
    return s;
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        initialSettings().apply();
        folder =
            fs::temp_directory_path() / ("preferences-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        path = (folder / "user.cfg").string();
        zv::errorLog.addStream(&errors);
        zv::saveLog.addStream(&saves);
        zv::loadLog.addStream(&loads);
    }
    void TearDown() override {
        zv::errorLog.removeStream(&errors);
        zv::saveLog.removeStream(&saves);
        zv::loadLog.removeStream(&loads);
        saved.apply();
        fs::remove_all(folder);
    }

    bool load(const std::string& text) {
        writeFile(path, text);
        return zv::loadPreferences(app, path);
    }

    Settings saved;
    std::ostringstream errors, saves, loads;
    zv::AppSettings app;
    fs::path folder;
    std::string path;
};

// The file written from the initial values and a default window record.
const char* const initialFile = "WindowPosition 0\t0\r\n"
                                "Fullscreen     0\r\n"
                                "Size           400\t300\r\n"
                                "Gamma          1\r\n"
                                "MSAA           1\r\n"
                                "SSAO           0\r\n"
                                "Anisotropy     1\r\n"
                                "Graphics       2\r\n"
                                "Difficulty     1\r\n"
                                "MasterVolume   1\r\n"
                                "SoundVolume    1\r\n"
                                "MusicVolume    1\r\n"
                                "HudColor       0\r\n"
                                "GunReticle     0\r\n"
                                "Language       0\r\n"
                                "Subtitles            1\r\n"
                                "UseApex        0\r\n"
                                "\n// physx settings //\r\n"
                                "PhysxThreading            1\r\n"
                                "PhysxPPUSupport           0\r\n"
                                "\n// physx compartments //\r\n"
                                "PhysxPPUCore             0\r\n"
                                "PhysxRestrictedCore      0\r\n"
                                "PhysxCPUCompartment      0\r\n"
                                "PhysxPPUCompartment      0\r\n"
                                "PhysxDynamicsCompartment 0\r\n";

TEST_F(PreferencesTest, TheWrittenFileHasThePaddedKeysInOrder) {
    ASSERT_TRUE(zv::savePreferences(app, path));
    EXPECT_EQ(readFile(path), initialFile);
    EXPECT_EQ(saves.str(), "Saving preferences \n");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(PreferencesTest, FlagsAreWrittenOnlyWhileOn) {
    zv::againFlag = zv::developerMode = zv::lowResTextures = true;
    zv::Texture::setMipmapsEnabled(false);
    zv::Texture::setCompressionEnabled(false);
    app.vsync = true;
    ASSERT_TRUE(zv::savePreferences(app, path));
    const std::string text = readFile(path);
    EXPECT_NE(
        text.find("Gamma          1\r\nAgain\r\nDeveloper\r\nNoMip\r\nNoCompression\r\nVSync\r\nMSAA  "),
        std::string::npos);
    EXPECT_NE(text.find("Anisotropy     1\r\nLowResTextures\r\nGraphics"), std::string::npos);
}

TEST_F(PreferencesTest, WrittenValuesReadBack) {
    app.windowX = -20;
    app.windowY = 35;
    app.width = 1280;
    app.height = 720;
    app.fullscreen = true;
    app.vsync = true;
    app.multisampleSamples = 4;
    zv::renderOptions.gamma = 1.25f;
    zv::renderOptions.ambientOcclusion = true;
    zv::renderOptions.setQuality(0);
    zv::Texture::setDefaultAnisotropy(8.0f);
    zv::Texture::setMipmapsEnabled(false);
    zv::difficulty = 2;
    zv::masterVolume = 0.75f;
    zv::soundVolume = 0.5f;
    zv::musicVolume = 0.3f;
    zv::setHudColor(3);
    zv::setReticle(5, false);
    zv::setSubtitlesEnabled(false);
    zv::apexLevel = 2;
    zv::againFlag = zv::developerMode = zv::lowResTextures = true;
    zv::physxOptions.threaded = false;
    zv::physxOptions.ppu = zv::physxOptions.ppuCore = zv::physxOptions.ppuRestricted = true;
    zv::physxOptions.cpuCompartment = zv::physxOptions.ppuCompartment = true;
    zv::physxOptions.dynamicsCompartment = 3;
    ASSERT_TRUE(zv::savePreferences(app, path));
    const Settings written;

    initialSettings().apply();
    zv::AppSettings read;
    ASSERT_TRUE(zv::loadPreferences(read, path));
    EXPECT_EQ(read.windowX, -20);
    EXPECT_EQ(read.windowY, 35);
    EXPECT_EQ(read.width, 1280);
    EXPECT_EQ(read.height, 720);
    EXPECT_TRUE(read.fullscreen);
    EXPECT_TRUE(read.vsync);
    EXPECT_EQ(read.multisampleSamples, 4);
    const Settings now;
    EXPECT_EQ(now.gamma, written.gamma);
    EXPECT_EQ(now.ao, written.ao);
    EXPECT_EQ(now.quality, 0);
    EXPECT_FALSE(zv::renderOptions.reflections); // the level's preset was applied
    EXPECT_EQ(now.anisotropy, 8.0f);
    EXPECT_FALSE(now.mip);
    EXPECT_TRUE(now.compression);
    EXPECT_EQ(now.difficulty, 2u);
    EXPECT_EQ(now.master, 0.75f);
    EXPECT_EQ(now.sound, 0.5f);
    EXPECT_EQ(now.music, 0.3f);
    EXPECT_EQ(now.hud, 3u);
    EXPECT_EQ(now.reticle, 5u);
    EXPECT_FALSE(now.subtitles);
    EXPECT_EQ(now.apex, 2u);
    EXPECT_TRUE(now.again && now.developer && now.lowRes);
    EXPECT_FALSE(now.physx.threaded);
    EXPECT_TRUE(now.physx.ppu && now.physx.ppuCore && now.physx.ppuRestricted);
    EXPECT_TRUE(now.physx.cpuCompartment && now.physx.ppuCompartment);
    EXPECT_EQ(now.physx.dynamicsCompartment, 3u);
    EXPECT_EQ(loads.str(), "Loading preferences \n");

    // A file written from the initial values reads back to them.
    initialSettings().apply();
    zv::AppSettings plain;
    ASSERT_TRUE(zv::savePreferences(plain, path));
    zv::difficulty = 0;
    zv::physxOptions.threaded = false;
    zv::AppSettings again;
    ASSERT_TRUE(zv::loadPreferences(again, path));
    ASSERT_TRUE(zv::savePreferences(again, path));
    EXPECT_EQ(readFile(path), initialFile);
}

TEST_F(PreferencesTest, AMissingFileGivesTheWindowDefaultsOnly) {
    zv::musicVolume = 0.25f;
    zv::lowResTextures = true;
    app.windowX = 5;
    EXPECT_FALSE(zv::loadPreferences(app, (folder / "absent.cfg").string()));
    EXPECT_TRUE(app.fullscreen);
    EXPECT_EQ(app.windowX, 0);
    EXPECT_EQ(app.windowY, 0);
    EXPECT_EQ(app.width, 1024);
    EXPECT_EQ(app.height, 768);
    EXPECT_EQ(zv::musicVolume, 0.25f);
    EXPECT_TRUE(zv::lowResTextures);
}

TEST_F(PreferencesTest, AnEmptyFileResetsOnlyMusicAndLowResolution) {
    zv::musicVolume = 0.25f;
    zv::lowResTextures = true;
    zv::difficulty = 2;
    zv::againFlag = true;
    app.vsync = true;
    EXPECT_TRUE(load(""));
    EXPECT_EQ(zv::musicVolume, 1.0f);
    EXPECT_FALSE(zv::lowResTextures);
    EXPECT_EQ(zv::difficulty, 2u);
    EXPECT_TRUE(zv::againFlag);
    EXPECT_TRUE(app.vsync);
    EXPECT_EQ(app.width, 400);
}

TEST_F(PreferencesTest, ReadingRules) {
    struct Case {
        const char* text;
        std::uint16_t width, height;
        float gamma, music;
        std::uint32_t difficulty;
    };
    // Initial: 400 x 300, gamma 1, music 1, difficulty 1.
    const Case cases[] = {
        // Blanks instead of the tab; a block comment between key and value;
        // line comments.
        {"Size 800   600\r\n", 800, 600, 1, 1, 1},
        {"Size /* wide */ 1024 // comment\r\n 768 Gamma\t\t1.5", 1024, 768, 1.5f, 1, 1},
        // A word that is no key is skipped word by word.
        {"Volume 7 Difficulty 2", 400, 300, 1, 1, 2},
        // A word where a number belongs ends the reading there.
        {"Difficulty 0\r\nGamma bright\r\nSize 800\t600\r\n", 400, 300, 1, 1, 0},
        {"Size 800 big Difficulty 2", 800, 300, 1, 1, 1},
        // Unsigned values refuse a minus sign instead of wrapping round.
        {"Difficulty -1 Size 800 600", 400, 300, 1, 1, 1},
        {"Size 70000 600", 400, 300, 1, 1, 1},
        // Keys are matched exactly.
        {"size 800 600 GAMMA 2", 400, 300, 1, 1, 1},
        // The order of MusicVolume and NoMusic decides.
        {"MusicVolume 0.5 NoMusic", 400, 300, 1, 0, 1},
        {"NoMusic MusicVolume 0.5", 400, 300, 1, 0.5f, 1},
        // A value that parses as a number up to a letter.
        {"Gamma 1.5x Difficulty 0", 400, 300, 1.5f, 1, 0},
        // The old key's value is consumed.
        {"PhysxCheapFluids 1 Difficulty 2", 400, 300, 1, 1, 2},
        // Cut short: the reading ends where the text does.
        {"Size 800\t", 800, 300, 1, 1, 1},
        {"Difficulty 2\r\nGrap", 400, 300, 1, 1, 2},
        {"Size 640\t480\r\nGamma /* unterminated", 640, 480, 1, 1, 1},
    };
    for (const Case& c : cases) {
        initialSettings().apply();
        app = zv::AppSettings();
        EXPECT_TRUE(load(c.text)) << c.text;
        EXPECT_EQ(app.width, c.width) << c.text;
        EXPECT_EQ(app.height, c.height) << c.text;
        EXPECT_EQ(zv::renderOptions.gamma, c.gamma) << c.text;
        EXPECT_EQ(zv::musicVolume, c.music) << c.text;
        EXPECT_EQ(zv::difficulty, c.difficulty) << c.text;
    }
}

TEST_F(PreferencesTest, SettingsOfOtherOwnersGoThroughTheirSetters) {
    EXPECT_TRUE(load("HudColor 5 GunReticle 8 Language -1 Anisotropy 40 Graphics 1 SSAO 1 Subtitles 0 "
                     "PhysxThreading 0 UseApex 1 Fullscreen 1 WindowPosition -3\t4 MSAA 8 VSync"));
    EXPECT_EQ(zv::getHudColorSetting(), 0u); // out of range: orange
    EXPECT_EQ(zv::getReticleSetting(), 0u);
    EXPECT_EQ(zv::Texture::getDefaultAnisotropy(), 16.0f);
    EXPECT_EQ(zv::renderOptions.getQuality(), 1);
    EXPECT_FALSE(zv::renderOptions.motionBlur);
    EXPECT_TRUE(zv::renderOptions.ambientOcclusion);
    EXPECT_FALSE(zv::areSubtitlesEnabled());
    EXPECT_FALSE(zv::physxOptions.threaded);
    EXPECT_EQ(zv::apexLevel, 1u);
    EXPECT_TRUE(app.fullscreen);
    EXPECT_EQ(app.windowX, -3);
    EXPECT_EQ(app.windowY, 4);
    EXPECT_EQ(app.multisampleSamples, 8);
    EXPECT_TRUE(app.vsync);

    // Flag keys only switch one way: their absence changes nothing.
    zv::Texture::setMipmapsEnabled(true);
    EXPECT_TRUE(load("NoMip"));
    EXPECT_FALSE(zv::Texture::areMipmapsEnabled());
    EXPECT_TRUE(load("Difficulty 1"));
    EXPECT_FALSE(zv::Texture::areMipmapsEnabled());
    EXPECT_TRUE(app.vsync);
}

TEST_F(PreferencesTest, AFileThatCannotBeWrittenLeavesTheOldOne) {
    writeFile(path, "old settings");
    // Something in the way of the temporary file.
    fs::create_directory(path + ".tmp");
    EXPECT_FALSE(zv::savePreferences(app, path));
    EXPECT_EQ(readFile(path), "old settings");
    EXPECT_EQ(errors.str(), "Failed to open " + path + "\n");
    EXPECT_EQ(saves.str(), "Saving preferences \nFailed to open " + path + "\n");
    fs::remove(path + ".tmp");
    EXPECT_TRUE(zv::savePreferences(app, path));
    EXPECT_EQ(readFile(path), initialFile);
}

TEST_F(PreferencesTest, TheGamesPathWithoutItsFolder) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const bool saved = zv::savePreferences(app, "base/interface/user.cfg");
    fs::current_path(previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(errors.str(), "Failed to open base/interface/user.cfg\n");
    EXPECT_EQ(saves.str(), "Saving preferences \nFailed to open base/interface/user.cfg\n");
}

TEST_F(PreferencesTest, ValueReaders) {
    std::istringstream in(" /* c */ 12 // line\n -7 1 2.5e1 x");
    std::uint32_t u = 0;
    std::int32_t i = 0;
    bool b = false;
    float f = 0;
    EXPECT_TRUE(zv::readUnsigned(in, u));
    EXPECT_TRUE(zv::readInt(in, i));
    EXPECT_TRUE(zv::readBool(in, b));
    EXPECT_TRUE(zv::readFloat(in, f));
    EXPECT_EQ(u, 12u);
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(b);
    EXPECT_EQ(f, 25.0f);
    EXPECT_FALSE(zv::readFloat(in, f));
    EXPECT_EQ(f, 25.0f); // a failed read keeps the value

    std::istringstream two("2");
    EXPECT_FALSE(zv::readBool(two, b));
    EXPECT_TRUE(b);
    std::istringstream negative("-1");
    std::uint16_t small = 9;
    EXPECT_FALSE(zv::readUnsigned(negative, small));
    EXPECT_EQ(small, 9);
}

} // namespace
