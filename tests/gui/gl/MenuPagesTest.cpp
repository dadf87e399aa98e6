// The settings and controls pages of the menu: what OK writes, what Cancel
// takes back, the restart prompts, and key capture into the binding file.

#include "gui/MenuState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/InputTranslator.h"
#include "core/Kernel.h"
#include "core/KeyNames.h"
#include "core/LogChannel.h"
#include "core/Settings.h"
#include "core/Translation.h"
#include "states/Preferences.h"
#include "gui/HudSettings.h"
#include "gui/Lists.h"
#include "gui/Widgets.h"
#include "gui/Window.h"
#include "render/GLCaps.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "tests/support/ScriptedInput.h"

namespace fs = std::filesystem;

namespace {

using ScriptedInput = zv::test::QueuedInput;

class MenuPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        for (const char* sheet : {"cvlfont_noglow.tga", "cvlfont_noglow_tiny.tga", "courier_tiny.tga"}) {
            const fs::path from = fs::path(CINDERVALE_BUILD_DIR) / "base/interface" / sheet;
            fs::create_directories(folder.path("base/interface"));
            if (fs::exists(from))
                fs::copy_file(from, folder.path(std::string("base/interface/") + sheet));
        }
        zv::AppSettings file;
        file.width = 1024;
        file.height = 768;
        file.multisampleSamples = 4;
        zv::masterVolume = 1.0f;
        ASSERT_TRUE(zv::savePreferences(file, zv::preferencesPath));
        velk::Kernel::destroyInstance();
        zv::developerMode = false;
        zv::setInputTranslator(&input);
        auto& table = zv::languageControlCenter.table(zv::messageTable);
        for (const auto& [key, text] : texts)
            table[key].fill(text);
    }
    void TearDown() override {
        menu.reset();
        velk::Kernel::destroyInstance();
        zv::setInputTranslator(nullptr);
        for (const auto& [key, text] : texts)
            zv::languageControlCenter.table(zv::messageTable).erase(key);
        zv::masterVolume = 1.0f;
    }
    zv::MenuState& build() {
        menu = std::make_unique<zv::MenuState>();
        menu->init();
        velk::Kernel::instance()->addState("MenuState", menu.get());
        return *menu;
    }

    const std::vector<std::pair<std::string, std::u16string>> texts = {
        {"restart_prompt_pretext", u"Pre"},
        {"restart_prompt_posttext", u"post."},
        {"restart_prompt_video", u"video"},
        {"restart_prompt_language", u"language"},
        {"restart_prompt_video_and_language", u"both"},
        {"restart_prompt_apex", u"APEX needs a restart."},
        {"menu_settings_reticle", u"Reticle"},
        {"menu_settings_hudcolor", u"HUD colour"},
        {"menu_settings_subtitles", u"Subtitles"}};
    zv::test::GLTestContext context{64, 48};
    zv::test::TestFolder folder{"menupages", true};
    ScriptedInput input;
    std::unique_ptr<zv::MenuState> menu;
};

TEST_F(MenuPagesTest, OkWritesTheSettingsAndCancelTakesThemBack) {
    zv::MenuState& m = build();
    zv::MenuState::onSettings(&m);
    EXPECT_FALSE(m.mSettingsPage->mHidden);
    EXPECT_FALSE(m.mMainPage->mHidden);
    EXPECT_FALSE(m.mMainPage->mEnabled);
    // Built, the box shows the running window's sample count; the file's
    // count comes with the next reading of the file.
    EXPECT_EQ(m.mMultisampleBox->getSelection(),
              zv::multisampleChoice(zv::getAppSettings().multisampleSamples));

    zv::masterVolume = 2.5f;
    EXPECT_TRUE(zv::MenuState::applySettings(&m)); // nothing needs a restart
    EXPECT_NE(zv::test::readBytes(zv::preferencesPath).find("MasterVolume   2.5\r\n"), std::string::npos);
    EXPECT_FALSE(m.mMainPage->mHidden);
    EXPECT_TRUE(m.mSettingsPage->mHidden);

    zv::MenuState::onSettings(&m);
    zv::masterVolume = 0.3f;
    // Choosing 16x stores 16 in the working copy; Cancel puts the file back.
    m.mMultisampleBox->setSelection(5);
    m.mMultisampleBox->mOnChoose(2, 5, m.mMultisampleBox->mOnChooseParam);
    EXPECT_EQ(m.mPrefs.multisampleSamples, 16);
    EXPECT_TRUE(zv::MenuState::cancelSettings(&m));
    EXPECT_FLOAT_EQ(zv::masterVolume, 2.5f);
    EXPECT_EQ(m.mPrefs.multisampleSamples, 4);
    EXPECT_EQ(m.mMultisampleBox->getSelection(), 2);
}

// The first control under the page (depth first) with that text.
zv::gui::Control* findControl(zv::gui::Control& root, const std::u16string& text) {
    for (zv::gui::Control* child : root.children()) {
        if (child->getWideText() == text)
            return child;
        if (zv::gui::Control* found = findControl(*child, text))
            return found;
    }
    return nullptr;
}

TEST_F(MenuPagesTest, TheHudChoicesEditTheSettingsTheDisplayReads) {
    const std::uint32_t reticle = zv::getReticleSetting(), colour = zv::getHudColorSetting();
    const bool subtitles = zv::areSubtitlesEnabled();
    // The page reads the preferences file: it holds these choices.
    zv::AppSettings settings;
    zv::loadPreferences(settings, zv::preferencesPath);
    zv::setReticle(2, false);
    zv::setHudColor(3);
    ASSERT_TRUE(zv::savePreferences(settings, zv::preferencesPath));
    zv::MenuState& m = build();
    zv::MenuState::onSettings(&m);
    auto* reticleBox = dynamic_cast<zv::gui::ComboBox*>(findControl(*m.mSettingsPage, u"Reticle"));
    auto* colourBox = dynamic_cast<zv::gui::ComboBox*>(findControl(*m.mSettingsPage, u"HUD colour"));
    auto* subtitleBox = dynamic_cast<zv::gui::CheckBox*>(findControl(*m.mSettingsPage, u"Subtitles"));
    ASSERT_NE(reticleBox, nullptr);
    ASSERT_NE(colourBox, nullptr);
    ASSERT_NE(subtitleBox, nullptr);
    // Built on the settings as they are.
    EXPECT_EQ(reticleBox->getSelection(), 2);
    EXPECT_EQ(colourBox->getSelection(), 3);
    reticleBox->setSelection(7);
    colourBox->setSelection(1);
    *subtitleBox->mValue = !subtitles;
    EXPECT_EQ(zv::getReticleSetting(), 7u);
    EXPECT_EQ(zv::getHudColorSetting(), 1u);
    EXPECT_EQ(zv::areSubtitlesEnabled(), !subtitles);
    EXPECT_TRUE(zv::MenuState::applySettings(&m));
    const std::string file = zv::test::readBytes(zv::preferencesPath);
    EXPECT_NE(file.find("HudColor       1\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("GunReticle     7\r\n"), std::string::npos) << file;
    zv::setReticle(reticle, false);
    zv::setHudColor(colour);
    zv::setSubtitlesEnabled(subtitles);
}

TEST_F(MenuPagesTest, RestartPromptsFollowTheChangesThatNeedOne) {
    zv::MenuState& m = build();
    zv::MenuState::onSettings(&m);
    EXPECT_EQ(m.restartPrompt(), u"");

    // APEX off to high and back to off: the video prompt.
    m.mApexBox->setSelection(2);
    EXPECT_EQ(m.restartPrompt(), u"APEX needs a restart.");
    m.mApexBox->setSelection(0);
    EXPECT_EQ(m.restartPrompt(), u"Pre video post.");

    // Opening the page clears the flags; the language alone.
    zv::MenuState::onSettings(&m);
    m.mLanguageBox->mOnChoose(0, 0, m.mLanguageBox->mOnChooseParam);
    EXPECT_EQ(m.restartPrompt(), u"Pre language post.");
    m.mVideoChanged = true;
    EXPECT_EQ(m.restartPrompt(), u"Pre both post.");
    // Off to medium wins over everything else.
    m.mApexBox->setSelection(1);
    EXPECT_EQ(m.restartPrompt(), u"APEX needs a restart.");

    // OK shows the prompt as a warning and stays on the main page.
    EXPECT_FALSE(zv::MenuState::applySettings(&m));
    EXPECT_FALSE(m.mMessageBackdrop->mHidden);
    EXPECT_EQ(m.mMessageTitle->shownText(), u"APEX needs a restart.");
    EXPECT_EQ(m.mMessageBox->mColor[1], 0.0f);
    m.mApexBox->setSelection(0);
}

// The anisotropy choices stop at the lower of the driver's limit and the
// textures' own: a software renderer, whose start-up lowers the textures'
// limit to 1, offers only "1x".
TEST_F(MenuPagesTest, TheAnisotropyChoicesStopAtTheTexturesLimit) {
    const int driverChoices = zv::anisotropyChoiceCount(zv::getMaxTextureAnisotropy());
    struct Case {
        float limit;
        int choices;
    };
    for (const Case& c : {Case{16.0f, driverChoices}, Case{4.0f, std::min(driverChoices, 3)}, Case{1.0f, 1}}) {
        SCOPED_TRACE(c.limit);
        zv::Texture::setAnisotropyLimit(c.limit);
        zv::MenuState& m = build();
        EXPECT_EQ(m.mAnisotropyBox->mItems.size(), static_cast<std::size_t>(c.choices));
        menu.reset();
        velk::Kernel::destroyInstance();
    }
    zv::Texture::setAnisotropyLimit(16.0f);
}

TEST_F(MenuPagesTest, AMissingControlsFileIsMadeFromTheDefaults) {
    zv::test::LogCapture errors(zv::errorLog);
    build();
    EXPECT_TRUE(errors.contains("failed to load base/interface/controls.cfg, creating a default one\n"));
    ASSERT_TRUE(fs::exists(zv::controlsPath));
    const std::string text = zv::test::readBytes(zv::controlsPath);
    for (const char* line :
         {"forward             w\r\n", "switchWeapon        [\r\n", "switchWeapon        wheelDown\r\n",
          "exit                esc\r\n", "horzView            mouseXAxis\r\n", "lookSpeed      0.5\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(MenuPagesTest, ACapturedKeyIsWrittenAndDefaultsComeBack) {
    zv::MenuState& m = build();
    ASSERT_TRUE(velk::Kernel::instance()->push("MenuState"));
    zv::MenuState::onControls(&m);
    EXPECT_FALSE(m.mControlsPage->mHidden);
    zv::Ref<zv::KeyBinding> back = m.mBindings.findRow("back");
    ASSERT_TRUE(back.isValid());
    m.mBindings.onRowClicked({&m.mBindings, back});
    m.update(0.016); // the press itself is not the key
    EXPECT_FALSE(m.mControlsPage->mInteractive);
    input.next = {{zv::keyCodeOfName("space"), 1.0f}};
    m.update(0.016);
    input.next = {{zv::keyCodeOfName("space"), 0.0f}};
    m.update(0.016);
    EXPECT_TRUE(m.mControlsPage->mInteractive);
    EXPECT_EQ(back->key1, "s");
    EXPECT_EQ(back->key2, "space");
    EXPECT_EQ(m.mBindings.findRow("jump")->key1, "");

    zv::MenuState::saveControls(&m);
    const std::string text = zv::test::readBytes(zv::controlsPath);
    EXPECT_NE(text.find("back                s\r\nback                space\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("jump"), std::string::npos);
    EXPECT_TRUE(m.mControlsPage->mHidden);

    // Default then Cancel leaves the file's bindings; Default then OK writes
    // the defaults.
    zv::MenuState::onControls(&m);
    zv::MenuState::defaultControls(&m);
    EXPECT_EQ(back->key2, "");
    EXPECT_FALSE(m.mControlsPage->mHidden);
    zv::MenuState::cancelControls(&m);
    EXPECT_EQ(back->key2, "space");
    zv::MenuState::onControls(&m);
    zv::MenuState::defaultControls(&m);
    zv::MenuState::saveControls(&m);
    EXPECT_NE(zv::test::readBytes(zv::controlsPath).find("jump                space\r\n"), std::string::npos);
}

// A label draws in mColor: the menus colour their labels there. The message
// body, the build line, the death title and the controls page's key texts
// each have their own colour; the controls rows are left-aligned buttons
// without a frame on a page that starts just below the top; the benchmark
// button sits on the settings page itself, not in its options panel.
TEST_F(MenuPagesTest, LabelsRowsAndButtonsHaveTheirColoursAndPlaces) {
    zv::MenuState& m = build();
    using Colour = std::array<float, 4>;
    const auto colourOf = [](const zv::gui::Control* c) {
        return Colour{c->mColor[0], c->mColor[1], c->mColor[2], c->mColor[3]};
    };
    const auto textStartingWith = [](zv::gui::Control* parent, const std::u16string& start) {
        for (zv::gui::Control* c : parent->children())
            if (auto* t = dynamic_cast<zv::gui::Text*>(c); t && t->shownText().starts_with(start))
                return t;
        return static_cast<zv::gui::Text*>(nullptr);
    };
    EXPECT_EQ(colourOf(m.mMessageTitle), (Colour{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(colourOf(m.mMessageText), (Colour{1.0f, 0.7f, 0.4f, 1.0f}));
    zv::gui::Text* buildLine = textStartingWith(m.mMainPage, u"Build:  ");
    ASSERT_NE(buildLine, nullptr);
    EXPECT_EQ(colourOf(buildLine), (Colour{0.5f, 0.5f, 0.5f, 1.0f}));
    zv::gui::Text* deathTitle = textStartingWith(m.mDeathPage, u" . . . ");
    ASSERT_NE(deathTitle, nullptr);
    EXPECT_EQ(colourOf(deathTitle), (Colour{1.0f, 0.0f, 0.0f, 1.0f}));

    EXPECT_FLOAT_EQ(m.mControlsPage->mTop, 0.01f);
    zv::Ref<zv::KeyBinding> back = m.mBindings.findRow("back");
    ASSERT_TRUE(back.isValid());
    zv::gui::Text* key1 = nullptr;
    zv::gui::Text* key2 = nullptr;
    int rowButtons = 0;
    for (zv::gui::Control* c : m.mControlsPanel->children()) {
        if (auto* t = dynamic_cast<zv::gui::Text*>(c)) {
            if (t->mWideSource == &back->key1Text)
                key1 = t;
            if (t->mWideSource == &back->key2Text)
                key2 = t;
        } else if (auto* b = dynamic_cast<zv::gui::CallbackButton<zv::CallbackParams>*>(c)) {
            ++rowButtons;
            EXPECT_FALSE(b->mDrawFrame);
            EXPECT_EQ(b->mTextAlign, 1);
            EXPECT_FLOAT_EQ(b->mTextOffsetX, 0.003f);
            EXPECT_FLOAT_EQ(b->mTextOffsetY, -0.00085f);
        }
    }
    EXPECT_EQ(rowButtons, 24);
    ASSERT_NE(key1, nullptr);
    ASSERT_NE(key2, nullptr);
    EXPECT_EQ(colourOf(key1), (Colour{0.95f, 0.95f, 0.75f, 1.0f}));
    EXPECT_EQ(colourOf(key2), (Colour{0.95f, 0.95f, 0.75f, 1.0f}));
    // In pad mode the second column shows the pad inputs in their own colour.
    m.setGamepadRowsEnabled(true);
    EXPECT_EQ(key2->mWideSource, &back->padText);
    EXPECT_EQ(colourOf(key2), (Colour{1.0f, 0.8f, 0.45f, 1.0f}));
    m.setGamepadRowsEnabled(false);
    EXPECT_EQ(colourOf(key2), (Colour{0.95f, 0.95f, 0.75f, 1.0f}));

    int benchmarks = 0;
    for (zv::gui::Control* c : m.mSettingsPage->children())
        if (auto* b = dynamic_cast<zv::gui::CallbackButton<zv::MenuState>*>(c);
            b && b->mClick == &zv::MenuState::startApexBenchmark)
            ++benchmarks;
    EXPECT_EQ(benchmarks, 1);
}

TEST_F(MenuPagesTest, TheGamepadSwitchLocksItsRows) {
    zv::MenuState& m = build();
    EXPECT_EQ(m.mGamepadRows.size(), 16u);
    m.setGamepadRowsEnabled(true);
    EXPECT_TRUE(m.mBindings.padMode);
    m.setGamepadRowsEnabled(false);
    EXPECT_FALSE(m.mBindings.padMode);
    // Two columns of thirteen lines, empty cells included.
    EXPECT_EQ(m.mControlsGrid.size(), 26u);
}

} // namespace
