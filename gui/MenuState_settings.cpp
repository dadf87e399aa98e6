// The settings page: game, display and sound options on one screen.
//
// Most options write straight into the live settings the preferences file
// feeds, so they act at once; those that only act when the window and its
// context are made again (size, multisampling, full screen, vertical sync,
// low-resolution textures, anisotropy, the APEX level) edit the working copy
// or raise a restart flag, and OK then tells the player that a restart is
// needed. OK writes base/interface/user.cfg; Cancel reads it back.

#include "gui/HudSettings.h"

#include <algorithm>

#include "core/Kernel.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "states/GameState.h"
#include "states/LoadingState.h"
#include "states/Preferences.h"
#include "gui/Lists.h"
#include "gui/MenuState.h"
#include "gui/MenuState_local.h"
#include "gui/Slider.h"
#include "physics/PhysicsWorld.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"

namespace zv {

using namespace menu;

namespace {

// The index into this table is the row of the multisample box, so its order and its six entries
// have to agree with the labels in buildSettingsPage and with the bounds in multisampleChoice and
// multisampleSamples.
constexpr int multisampleCounts[] = {1, 2, 4, 6, 8, 16};

// Hands the current gamma to the boot state. Changing renderOptions.gamma alone does not do this,
// so it is called after the slider moves and after the preferences are read. Without a kernel or a
// boot state nothing happens.
void applyGamma() {
    if (velk::Kernel* kernel = velk::Kernel::instance())
        if (velk::BootState* boot = kernel->getBootState())
            boot->setGamma(renderOptions.gamma);
}

// The callbacks get the menu as an untyped pointer, so a control that registers one of them and
// needs the menu has to pass a MenuState.
MenuState* menuOf(void* param) {
    return static_cast<MenuState*>(param);
}

void videoChanged(std::int32_t, std::int32_t, void* param) {
    menuOf(param)->mVideoChanged = true;
}
void videoToggled(bool, bool, void* param) {
    menuOf(param)->mVideoChanged = true;
}
void languageChosen(std::int32_t, std::int32_t, void* param) {
    menuOf(param)->mLanguageChanged = true;
}
// The multisample box is not bound to a setting, so its row is turned into a sample count here:
// row 3 becomes 6 samples in the working copy, which is saved when OK is pressed.
void multisampleChosen(std::int32_t, std::int32_t index, void* param) {
    MenuState* menu = menuOf(param);
    menu->mPrefs.multisampleSamples = static_cast<std::uint16_t>(multisampleSamples(index));
    menu->mVideoChanged = true;
}
// Rows start at 0 and quality levels at -1, so the first row sets -1 and the fourth sets 2. The
// box's own selection is set with the opposite step, getQuality() + 1.
void detailChosen(std::int32_t, std::int32_t index, void*) {
    renderOptions.setQuality(index - 1);
}
// Row n stands for 2 to the power n: row 3 gives 1 << 3 = 8. The clamp to 0 to 4 keeps the result
// between 1 and 16 and rules out a negative shift count, which C++ leaves undefined.
void anisotropyChosen(std::int32_t, std::int32_t index, void* param) {
    Texture::setDefaultAnisotropy(static_cast<float>(1 << std::max(0, std::min(index, 4))));
    menuOf(param)->mVideoChanged = true;
}
// A change from off to another level sets mApexSwitchedOn, a move between the other levels leaves
// it alone, and going back to off clears it. After 0, 1, 2 it is set; after 0, 1, 0 it is clear,
// but mVideoChanged stays set.
void apexSelected(std::int32_t oldIndex, std::int32_t newIndex, void* param) {
    MenuState* menu = menuOf(param);
    menu->mVideoChanged = true;
    if (oldIndex == 0 && newIndex != 0)
        menu->mApexSwitchedOn = true;
    else if (newIndex == 0)
        menu->mApexSwitchedOn = false;
}
void gammaChanged(float, float, void*) {
    applyGamma();
}

} // namespace

// ---------------------------------------------------------------------------
// The rules behind the choices

std::u16string wrapGammaExplanation(std::u16string text) {
    // The first space or tab at or after index 30 becomes a line break, so words stay whole and a
    // line may run past 30 characters. After a break at index 30 the search resumes at 61, which
    // leaves at least the 30 characters from 31 to 60 for the next line. A text of 30 characters
    // or fewer comes back unchanged.
    for (std::size_t i = 30; i < text.size();) {
        if (text[i] == u' ' || text[i] == u'\t')
            text[i] = u'\n';
        i += text[i] == u'\n' ? 31 : 1;
    }
    return text;
}

int anisotropyChoiceCount(float maximumAnisotropy) {
    // Starts with the 1x choice and adds one for each power of two reached. The thresholds lie
    // 0.01 below the powers, so a limit that is slightly low still counts. A maximum of 8 passes
    // three steps and gives 4 choices: 1x, 2x, 4x and 8x.
    int count = 1;
    for (float step : {1.99f, 3.99f, 7.99f, 15.99f}) {
        if (maximumAnisotropy < step)
            break;
        ++count;
    }
    return count;
}

int anisotropyChoice(float defaultAnisotropy) {
    // The small addition keeps a value such as 7.995 from being cut down to 7. The row is the
    // exponent, so 8 gives row 3; a value that is no power of two up to 16 gives row 0.
    const int value = static_cast<int>(defaultAnisotropy + 0.01f);
    for (int i = 0; i < 5; ++i)
        if ((1 << i) == value)
            return i;
    return 0;
}

int multisampleChoice(int samples) {
    // The reverse of multisampleSamples: 8 samples give row 4, and a count missing from the table,
    // such as 3, falls back to row 0, one sample.
    for (int i = 0; i < 6; ++i)
        if (multisampleCounts[i] == samples)
            return i;
    return 0;
}

int multisampleSamples(int choice) {
    // Rows below 0 count as row 0 and rows above 5 as row 5, so the table is not read outside its
    // bounds.
    return choice >= 5 ? 16 : multisampleCounts[std::max(choice, 0)];
}

std::vector<ScreenMode> offeredDisplayModes(const std::vector<ScreenMode>& reported, bool fullscreen,
                                            const std::u16string& unsupportedSuffix) {
    // Full screen gets the reported modes alone. In a window the fixed sizes follow them unless
    // already present: if only 1024 x 768 is reported, 800 x 600 and 1280 x 1024 are added, with
    // the suffix on their labels. The reserve leaves room for all three.
    std::vector<ScreenMode> modes;
    modes.reserve(reported.size() + 3);
    modes.insert(modes.end(), reported.begin(), reported.end());
    if (fullscreen)
        return modes;
    struct Fixed {
        std::int32_t width, height;
        const char16_t* label;
    };
    static const Fixed fixed[] = {
        {800, 600, u" 800 x  600 "}, {1024, 768, u"1024 x  768 "}, {1280, 1024, u"1280 x 1024 "}};
    for (const Fixed& mode : fixed) {
        const bool known = std::any_of(modes.begin(), modes.end(), [&](const ScreenMode& m) {
            return m.width == mode.width && m.height == mode.height;
        });
        if (!known) {
            modes.emplace_back(mode.width, mode.height, std::u16string());
            modes.back().label = mode.label + unsupportedSuffix;
        }
    }
    return modes;
}

void addWindowDisplayMode(std::vector<ScreenMode>& modes, const AppSettings& running) {
    // Adds the window's present size when the list lacks it. Otherwise refreshSettings would find
    // no row for that size and fall back to the first, which OK would then save. Full screen, a
    // size of zero or less, and a size already listed change nothing.
    const int width = running.width, height = running.height;
    if (running.fullscreen || width <= 0 || height <= 0 ||
        std::any_of(modes.begin(), modes.end(),
                    [&](const ScreenMode& m) { return m.width == width && m.height == height; }))
        return;
    // Labelled as the display's own modes are, with their aspect where the
    // list knows it.
    std::vector<ScreenMode> own = buildScreenModeList({{width, height}});
    // The list builder may return nothing for this size; an entry is then made by hand, so that
    // front() below has an element to return.
    if (own.empty()) {
        std::u16string label;
        toWide(label, screenModeLabel(width, height));
        own.emplace_back(width, height, label);
    }
    modes.push_back(own.front());
}

std::u16string MenuState::restartPrompt() const {
    // The APEX prompt takes the place of the others, even when the video or language flag is set
    // too. applySettings takes an empty result to mean that no message is due.
    if (mApexSwitchedOn)
        return tr("restart_prompt_apex");
    const char* key = nullptr;
    if (mVideoChanged && mLanguageChanged)
        key = "restart_prompt_video_and_language";
    else if (mVideoChanged)
        key = "restart_prompt_video";
    else if (mLanguageChanged)
        key = "restart_prompt_language";
    if (!key)
        return std::u16string();
    return tr("restart_prompt_pretext") + u" " + tr(key) + u" " + tr("restart_prompt_posttext");
}

// ---------------------------------------------------------------------------
// The page

void MenuState::buildSettingsPage() {
    const float A = aspect(), W = pageWidth;
    const float h = gui::lineHeight(menuFontTiny);

    mSettingsPage = new gui::Window;
    mSettingsPage->setRect(A / 2 - W / 2, 0.0f, A, 1.0f);
    gui::Control::assignColor(mSettingsPage->mColor, 0.0f, 0.0f, 0.0f, 0.85f);
    mRoot->addChild(mSettingsPage);
    mPages.push_back(mSettingsPage);

    auto* panel = new gui::Window;
    panel->setRect(0.235625f * W, 0.186667f, 0.235625f * W + 0.70125f * W, 0.684997f);
    gui::Control::assignColor(panel->mColor, 0.0f, 0.0f, 0.0f, 0.0f);
    panel->mOutline = true;
    gui::Control::assignColor(panel->mOutlineColor, 1.0f, 1.0f, 1.0f, 0.5f);
    panel->setFont(menuFontTiny);
    mSettingsPage->addChild(panel);

    const std::u16string title = u". . .  " + tr("menu_settings") + u"  . . .";
    gui::Text* heading = text(mSettingsPage, title, menuFontTiny);
    const float titleX = 0.235625f * W + 0.5f - W * measure(menuFontTiny, title) / 2;
    heading->setRect(titleX, 0.186667f - 1.2f * h, titleX, 0.186667f - 1.2f * h);
    for (const auto& [key, x, y] : {std::tuple{"menu_settings_gameoptions", 0.01f * W, 0.085f},
                                    std::tuple{"menu_settings_displayoptions", 0.38f * W, 0.085f},
                                    std::tuple{"menu_settings_soundopts", 0.01f * W, 0.345f}}) {
        gui::Text* section = text(panel, tr(key), menuFontTiny);
        section->setRect(x, y, x, y);
    }

    // Takes a width and a height, while setRect wants the right and bottom edges: a left of 0.38 W
    // and a width of 0.16 W end at 0.54 W. The box, check and slider helpers all finish here,
    // which gives their controls one font, one alignment and one parent.
    const auto place = [panel](gui::Control* control, float left, float top, float width, float height) {
        control->setFont(menuFontTiny);
        control->mTextAlign = 1;
        control->setRect(left, top, left + width, top + height);
        panel->addChild(control);
        return control;
    };
    const auto box = [&](const char* label, std::initializer_list<const char*> choices, float left, float top,
                         float width) {
        auto* b = new gui::ComboBox;
        b->setText(tr(label));
        for (const char* choice : choices)
            b->addItem(tr(choice));
        place(b, left, top, width, 2.5f * h);
        return b;
    };
    const auto check = [&](const char* label, bool* value, float left, float top, float width) {
        auto* c = new gui::CheckBox;
        c->setText(tr(label));
        c->bindValue(value);
        place(c, left, top, width, h);
        return c;
    };
    const auto slider = [&](const char* label, float* value, float minimum, float maximum, float step,
                            unsigned decimals, float left, float top, float width, float height) {
        auto* s = new gui::Slider;
        s->setText(tr(label));
        s->mValue = value;
        s->mStep = step;
        s->mDecimals = decimals;
        s->setRange(minimum, maximum);
        place(s, left, top, width, height);
        return s;
    };

    // Game options.
    gui::ComboBox* difficultyBox =
        box("menu_settings_gamedifficulty",
            {"menu_settings_gamediff_easy", "menu_settings_gamediff_norm", "menu_settings_gamediff_hard"},
            0.01f * W, 0.125f, 0.135f * W);
    // The box works on the setting itself through this pointer, so the order of the labels has to
    // match the setting's values, and the setting has to have the size of a 32-bit integer. The
    // same holds for the reticle, HUD colour and APEX boxes.
    difficultyBox->bindIndex(reinterpret_cast<std::int32_t*>(&difficulty));
    mLanguageBox = box("menu_settings_language", {}, 0.15f * W, 0.125f, 0.135f * W);
    for (int i = 0; i < languageControlCenter.getLanguageCount(); ++i)
        mLanguageBox->addItem(languageControlCenter.getLanguageName(i));
    mLanguageBox->bindIndex(languageControlCenter.languageRef());
    mLanguageBox->mOnChoose = &languageChosen;
    mLanguageBox->mOnChooseParam = this;
    gui::ComboBox* reticleBox = box("menu_settings_reticle",
                                    {"menu_settings_reticle_circledot", "menu_settings_reticle_circle",
                                     "menu_settings_reticle_crossdot", "menu_settings_reticle_cross",
                                     "menu_settings_reticle_specialdot", "menu_settings_reticle_special",
                                     "menu_settings_reticle_onlydot", "menu_settings_reticle_none"},
                                    0.01f * W, 0.175f, 0.135f * W);
    // Bound to the settings themselves: the display's next update takes a
    // change up.
    reticleBox->bindIndex(reinterpret_cast<std::int32_t*>(reticleSettingRef()));
    gui::ComboBox* hudBox =
        box("menu_settings_hudcolor",
            {"menu_settings_hudcolor_orange", "menu_settings_hudcolor_blue", "menu_settings_hudcolor_grey",
             "menu_settings_hudcolor_green", "menu_settings_hudcolor_violet"},
            0.15f * W, 0.175f, 0.135f * W);
    hudBox->bindIndex(reinterpret_cast<std::int32_t*>(hudColorSettingRef()));
    mApexBox = box("menu_settings_apex",
                   {"menu_settings_apex_off", "menu_settings_apex_med", "menu_settings_apex_high"}, 0.01f * W,
                   0.225f, 0.135f * W);
    mApexBox->bindIndex(reinterpret_cast<std::int32_t*>(&apexLevel));
    // The selection callback comes after the first selection: building
    // raises no flag.
    mApexBox->mOnSelect = &apexSelected;
    mApexBox->mOnSelectParam = this;
    gui::CheckBox* subtitles = check("menu_settings_subtitles", subtitlesSettingRef(), 0.01f * W, 0.275f, 0.135f * W);

    // The resolutions.
    std::vector<ScreenMode> reported;
    listDisplayModes(reported);
    std::u16string suffix = u"(";
    suffix += tr("menu_settings_unsupported");
    suffix += u")";
    mDisplayModes = offeredDisplayModes(reported, getAppSettings().fullscreen, suffix);
    addWindowDisplayMode(mDisplayModes, getAppSettings());
    // Needs the finished mDisplayModes, in which it looks up the saved size, and comes before the
    // resolution box is bound to mDisplayModeIndex, so the index is right by then.
    refreshSettings();

    // Display options.
    mResolutionBox = box("menu_settings_screenres", {}, 0.38f * W, 0.125f, 0.16f * W);
    for (const ScreenMode& mode : mDisplayModes)
        mResolutionBox->addItem(mode.label);
    mResolutionBox->bindIndex(reinterpret_cast<std::int32_t*>(&mDisplayModeIndex));
    mResolutionBox->mOnChoose = &videoChanged;
    mResolutionBox->mOnChooseParam = this;
    mMultisampleBox =
        box("menu_settings_multisample",
            {"menu_settings_multisample_1x", "menu_settings_multisample_2x", "menu_settings_multisample_4x",
             "menu_settings_multisample_6x", "menu_settings_multisample_8x", "menu_settings_multisample_16x"},
            0.555f * W, 0.125f, 0.135f * W);
    mMultisampleBox->setSelection(
        static_cast<std::uint32_t>(multisampleChoice(getAppSettings().multisampleSamples)));
    mMultisampleBox->mOnChoose = &multisampleChosen;
    mMultisampleBox->mOnChooseParam = this;
    mDetailBox = box("menu_settings_gfxdetail",
                     {"menu_settings_gfxdetail_low", "menu_settings_gfxdetail_med",
                      "menu_settings_gfxdetail_high", "menu_settings_gfxdetail_veryhigh"},
                     0.38f * W, 0.175f, 0.16f * W);
    mDetailBox->setSelection(static_cast<std::uint32_t>(renderOptions.getQuality() + 1));
    mDetailBox->mOnChoose = &detailChosen;
    mAnisotropyBox = box("menu_settings_aniso", {"menu_settings_aniso1x"}, 0.555f * W, 0.175f, 0.135f * W);
    const char* const anisotropyKeys[] = {"menu_settings_aniso2x", "menu_settings_aniso4x",
                                          "menu_settings_aniso8x", "menu_settings_aniso16x"};
    // The smaller of the two limits counts. The box already holds 1x, so row i takes key i - 1: a
    // count of 4 adds 2x, 4x and 8x.
    const int anisotropyCount =
        anisotropyChoiceCount(std::min(getMaxTextureAnisotropy(), Texture::getAnisotropyLimit()));
    for (int i = 1; i < anisotropyCount; ++i)
        mAnisotropyBox->addItem(tr(anisotropyKeys[i - 1]));
    mAnisotropyBox->setSelection(
        static_cast<std::uint32_t>(anisotropyChoice(Texture::getDefaultAnisotropy())));
    mAnisotropyBox->mOnChoose = &anisotropyChosen;
    mAnisotropyBox->mOnChooseParam = this;
    gui::CheckBox* fullscreen =
        check("menu_settings_fullscreen", &mPrefs.fullscreen, 0.38f * W, 0.225f, 0.135f * W);
    gui::CheckBox* vsync = check("menu_settings_vsync", &mPrefs.vsync, 0.53f * W, 0.225f, 0.168f * W);
    gui::CheckBox* lowRes =
        check("menu_settings_lowrestexture", &lowResTextures, 0.38f * W, 0.25f, 0.135f * W);
    // These three act only after a restart, so toggling one also raises mVideoChanged. The
    // occlusion box below has no such callback.
    for (gui::CheckBox* c : {fullscreen, vsync, lowRes}) {
        c->mOnToggle = &videoToggled;
        c->mOnToggleParam = this;
    }
    gui::CheckBox* occlusion =
        check("menu_settings_occlusion", &renderOptions.ambientOcclusion, 0.38f * W, 0.275f, 0.168f * W);
    gui::Slider* gamma = slider("menu_settings_gamma", &renderOptions.gamma, 0.5f, 2.2f, 0.01f, 3, 0.38f * W,
                                0.305f, 0.27f * W, h);
    gamma->mExponent = 2.0f;
    gamma->setRange(0.5f, 2.2f);
    gamma->mOnChange = &gammaChanged;

    // The gamma test picture, pixel for pixel, and what to look for.
    Ref<Texture> ramp = getTexture("base/interface/gammaramp.tga", true);
    const AppSettings& display = getAppSettings();
    float pictureWidth = 0.0f, pictureHeight = 0.0f;
    if (ramp.isValid()) {
        ramp->setFilters(GL_NEAREST, GL_NEAREST);
        ramp->contextUpload(false);
        // Converts pixels to page units, with W across the display and 1 down it: a picture 256
        // wide on a display 1024 wide becomes W / 4. A display size of 0 would mean a division by
        // zero, so the picture then keeps a size of 0.
        if (display.width > 0 && display.height > 0) {
            pictureWidth = W * static_cast<float>(ramp->getWidth()) / display.width;
            pictureHeight = static_cast<float>(ramp->getHeight()) / display.height;
        }
    }
    auto* picture = new gui::Picture;
    picture->setImage(ramp);
    // The picture is placed from the slider's edges and the explanation from the picture's, so the
    // three have to be placed in this order.
    picture->setRect(gamma->mLeft, gamma->mBottom + 0.02f, gamma->mLeft + pictureWidth,
                     gamma->mBottom + 0.02f + pictureHeight);
    panel->addChild(picture);
    mGammaExplanation = text(panel, wrapGammaExplanation(tr("menu_settings_explain_gamma")), menuFontTiny);
    mGammaExplanation->mMultiLine = true;
    mGammaExplanation->mTextAlign = 1;
    mGammaExplanation->setRect(picture->mLeft, picture->mBottom + 0.01f, picture->mRight,
                               picture->mBottom + 0.01f + 2 * h);

    // Sound options.
    gui::Slider* master = slider("menu_settings_sndopts_mastervolume", &masterVolume, 0.0f, 3.0f, 0.1f, 1,
                                 0.01f * W, 0.375f, 0.27f * W, 1.2f * h);
    gui::Slider* sound = slider("menu_settings_sndopts_soundvolume", &soundVolume, 0.0f, 1.0f, 0.1f, 1,
                                0.01f * W, 0.405f, 0.27f * W, 1.2f * h);
    gui::Slider* music = slider("menu_settings_sndopts_musicvolume", &musicVolume, 0.0f, 1.0f, 0.1f, 1,
                                0.01f * W, 0.435f, 0.27f * W, 1.2f * h);

    // Buttons.
    auto* bench = callbackButton(this, tr("menu_settings_apexbench"), &MenuState::startApexBenchmark);
    bench->setFont(menuFontTiny);
    bench->mDrawFrame = false;
    bench->mTextAlign = 1;
    bench->setImage(mainButtonImage(false));
    bench->setRect(0.383f * W, 0.42f, 0.383f * W + 0.14f * W, 0.42f + 1.4f * h);
    mSettingsPage->addChild(bench);
    auto* ok = styleMainButton(callbackButton(this, tr("menu_ok"), &MenuState::applySettings), menuFontSmall);
    ok->setRect(0.24126f * W, 0.704167f, 0.24126f * W + 0.131875f * W, 0.739997f);
    mSettingsPage->addChild(ok);
    auto* cancel =
        styleMainButton(callbackButton(this, tr("menu_cancel"), &MenuState::cancelSettings), menuFontSmall);
    cancel->setRect(0.519375f * W, 0.704167f, 0.519375f * W + 0.131875f * W, 0.739997f);
    mSettingsPage->addChild(cancel);
    mSettingsPage->mDefaultChild = ok;
    mSettingsPage->mCancelTarget = ok;

    // The arguments after the control are left, right, up and down, with null where no neighbour
    // is set. The controls all have to exist by now. Links need not be mutual: lowRes and
    // occlusion both lead down to gamma, but gamma leads up to lowRes only.
    link(difficultyBox, nullptr, mLanguageBox, nullptr, reticleBox);
    link(mLanguageBox, difficultyBox, mResolutionBox, nullptr, hudBox);
    link(mResolutionBox, mLanguageBox, mMultisampleBox, nullptr, mDetailBox);
    link(mMultisampleBox, mResolutionBox, nullptr, nullptr, mAnisotropyBox);
    link(reticleBox, nullptr, hudBox, difficultyBox, mApexBox);
    link(hudBox, reticleBox, mDetailBox, mLanguageBox, subtitles);
    link(mDetailBox, hudBox, mAnisotropyBox, mResolutionBox, fullscreen);
    link(mAnisotropyBox, mDetailBox, nullptr, mMultisampleBox, vsync);
    link(mApexBox, nullptr, lowRes, reticleBox, subtitles);
    link(fullscreen, subtitles, vsync, mDetailBox, lowRes);
    link(vsync, fullscreen, nullptr, mAnisotropyBox, occlusion);
    link(lowRes, mApexBox, occlusion, fullscreen, gamma);
    link(subtitles, nullptr, lowRes, mApexBox, master);
    link(occlusion, lowRes, nullptr, vsync, gamma);
    link(gamma, nullptr, nullptr, lowRes, cancel);
    link(master, nullptr, nullptr, subtitles, sound);
    link(sound, nullptr, nullptr, master, music);
    link(music, nullptr, nullptr, sound, ok);
    link(ok, nullptr, cancel, music, nullptr);
    link(cancel, ok, nullptr, gamma, nullptr);
}

void MenuState::refreshSettings() {
    // The working copy starts from the running settings and the preferences file is read over it,
    // so edits not yet saved are lost. The gamma has to be applied again afterwards, and the
    // selections below are set again from the values now in force. The null checks allow a call
    // before the boxes exist.
    mPrefs = getAppSettings();
    loadPreferences(mPrefs, preferencesPath);
    applyGamma();
    // Row 0 is the fallback when no mode has the saved size; if several have it, the last one
    // wins.
    mDisplayModeIndex = 0;
    for (std::size_t i = 0; i < mDisplayModes.size(); ++i)
        if (mDisplayModes[i].width == mPrefs.width && mDisplayModes[i].height == mPrefs.height)
            mDisplayModeIndex = static_cast<std::uint32_t>(i);
    if (mResolutionBox)
        mResolutionBox->setSelection(mDisplayModeIndex);
    if (mAnisotropyBox)
        mAnisotropyBox->setSelection(
            static_cast<std::uint32_t>(anisotropyChoice(Texture::getDefaultAnisotropy())));
    if (mMultisampleBox)
        mMultisampleBox->setSelection(
            static_cast<std::uint32_t>(multisampleChoice(mPrefs.multisampleSamples)));
    if (mDetailBox)
        mDetailBox->setSelection(static_cast<std::uint32_t>(renderOptions.getQuality() + 1));
}

void MenuState::saveDisplayMode() {
    // Without an offered mode the working copy keeps its size.
    if (mDisplayModeIndex < mDisplayModes.size()) {
        mPrefs.width = static_cast<std::uint16_t>(mDisplayModes[mDisplayModeIndex].width);
        mPrefs.height = static_cast<std::uint16_t>(mDisplayModes[mDisplayModeIndex].height);
    }
    savePreferences(mPrefs, preferencesPath);
}

bool MenuState::applySettings(MenuState* menu) {
    // Saving has to come before refreshSettings, which reads the file again and would otherwise
    // throw the edits away. The restart flags are not touched by either, so the prompt can still
    // be built at the end. The result is false only when a message is shown.
    menu->saveDisplayMode();
    menu->refreshSettings();
    setPhysicsTiming();
    showMainPage(menu);
    const std::u16string prompt = menu->restartPrompt();
    if (prompt.empty())
        return true;
    menu->showMessage(prompt, true);
    return false;
}

bool MenuState::cancelSettings(MenuState* menu) {
    // Reading the file again drops the edits in the working copy and brings back the saved values
    // of options that were changed live. No prompt is shown; onSettings clears the restart flags
    // on the next opening.
    menu->refreshSettings();
    return showMainPage(menu);
}

bool MenuState::startApexBenchmark(MenuState* menu) {
    // The settings are saved as with OK, and the result is ignored, so a restart message does not
    // hold up the run. The constant seed starts the global random generator from the same point
    // each time. The globals that follow describe the load and have to be set before the switch to
    // LoadingState.
    applySettings(menu);
    globalRandom = RandomGenerator(55378008u);
    levelToLoad = "base/level/Antietam/AntietamE/AntietamE_benchmark.hab";
    skipLoadingKey = true;
    benchmarkFromMenu = true;
    loadFailureReturnsToMenu = true;
    velk::Kernel::instance()->switchTo("LoadingState");
    return true;
}

} // namespace zv
