// The display's texts without a window: the typewriter's pace and line
// moves, cutting a subtitle short, the subtitle switch, the prompt's hold
// rules and fades, the level title's lines, the title card's fade and the
// letterbox bars' height.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "character/Player.h"
#include "core/TextHash.h"
#include "core/Translation.h"
#include "gui/HudFade.h"
#include "gui/HudSettings.h"
#include "gui/PlayerHUD.h"

namespace {

using zv::PlayerHUD;

zv::HudFade& fade(int index) {
    return zv::hudFades()[static_cast<std::size_t>(index)];
}

class HudTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::hudFades() = {};
        subtitles = zv::areSubtitlesEnabled();
        language = zv::languageControlCenter.getLanguage();
        zv::setSubtitlesEnabled(true);
        zv::languageControlCenter.setLanguage(0);
    }
    void TearDown() override {
        zv::hudFades() = {};
        zv::setSubtitlesEnabled(subtitles);
        zv::languageControlCenter.setLanguage(static_cast<unsigned>(language));
        zv::languageControlCenter.table(zv::levelMessageTable).clear();
    }
    // Frames of dt through the typewriter alone.
    void frames(int count, float dt) {
        for (int i = 0; i < count; ++i)
            hud.updateTypewriter(dt);
    }
    bool subtitles = true;
    int language = 0;
    PlayerHUD hud;
};

TEST_F(HudTextTest, TwoLinesTypeTwoCharactersAFrameAndMoveUpAsEachEnds) {
    hud.addSubtitle(u"AB\nCD");
    ASSERT_EQ(hud.typeSource(), u"AB\nCD\n");
    EXPECT_TRUE(fade(zv::hudFadeSubtitles).active);
    EXPECT_FLOAT_EQ(fade(zv::hudFadeSubtitles).hold, 10000.0f);

    // 10 frames a second, one character every 0.05 s.
    frames(1, 0.1f);
    EXPECT_EQ(hud.typeLine(), u"AB");
    EXPECT_EQ(hud.upperLine(), u"");
    // The line feed ends the line: AB moves up for 3.75 s; C follows.
    frames(1, 0.1f);
    EXPECT_EQ(hud.upperLine(), u"AB");
    EXPECT_EQ(hud.typeLine(), u"C");
    EXPECT_NEAR(hud.lineTimer(), 3.75f - 0.1f, 1e-5f);
    // D and the line feed: the finished line waits behind its break.
    frames(1, 0.1f);
    EXPECT_EQ(hud.typeLine(), u"CD\n");
    EXPECT_TRUE(hud.typeSource().empty());
    // 3.75 s after the move the upper line goes and CD takes its place.
    frames(35, 0.1f);
    EXPECT_EQ(hud.upperLine(), u"AB");
    frames(2, 0.1f);
    EXPECT_EQ(hud.upperLine(), u"CD");
    EXPECT_EQ(hud.typeLine(), u"");
    // Another 3.75 s for it, less the frames since.
    EXPECT_GT(hud.lineTimer(), 3.5f);
    EXPECT_LE(hud.lineTimer(), 3.75f);
    // Then it goes too, and the timer stays spent.
    frames(40, 0.1f);
    EXPECT_EQ(hud.upperLine(), u"");
    EXPECT_LT(hud.lineTimer(), 0.0f);
}

// Lines typed faster than the upper line scrolls away (a bark every half
// second) never stack: the block is the upper line, at most one finished
// line waiting and the line being typed, and every line passes through the
// upper line in the order it came.
TEST_F(HudTextTest, SubtitlesFasterThanTheLinesScrollKeepTheBlockAtThreeLines) {
    std::vector<std::u16string> shownAbove;
    std::size_t mostLines = 0;
    for (int frame = 0; frame < 400; ++frame) {
        if (frame % 5 == 0 && frame < 300)
            hud.addSubtitle(u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + frame / 5 % 26)));
        hud.updateTypewriter(0.1f);
        const std::u16string block = hud.upperLine() + u"\n" + hud.typeLine();
        mostLines = std::max<std::size_t>(mostLines, std::count(block.begin(), block.end(), u'\n') + 1);
        if (!hud.upperLine().empty() && (shownAbove.empty() || shownAbove.back() != hud.upperLine()))
            shownAbove.push_back(hud.upperLine());
    }
    EXPECT_LE(mostLines, 3u);
    ASSERT_GE(shownAbove.size(), 26u);
    for (std::size_t i = 0; i < 26; ++i)
        EXPECT_EQ(shownAbove[i], u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + i))) << i;
}

TEST_F(HudTextTest, TheSeventhLanguageTypesMoreSlowly) {
    const struct {
        unsigned language;
        std::size_t typed;
    } cases[] = {{0, 20}, {6, 11}};
    for (const auto& c : cases) {
        PlayerHUD fresh;
        zv::languageControlCenter.setLanguage(c.language);
        ASSERT_EQ(zv::languageControlCenter.getLanguage(), static_cast<int>(c.language));
        fresh.addSubtitle(u"abcdefghijklmnopqrstuvwxyz0123");
        // A second of 100 frames.
        for (int i = 0; i < 100; ++i)
            fresh.updateTypewriter(0.01f);
        EXPECT_EQ(fresh.typeLine().size(), c.typed) << c.language;
    }
}

TEST_F(HudTextTest, CuttingASubtitleLeavesADashAndALineBreakToType) {
    hud.addSubtitle(u"A long line that is being typed");
    frames(1, 0.1f);
    hud.cutTypewriterText();
    EXPECT_EQ(hud.typeSource(), u"--\n");
    frames(2, 0.1f);
    EXPECT_EQ(hud.upperLine(), u"A --");
    EXPECT_TRUE(hud.typeSource().empty());
    // Nothing typing: nothing to cut.
    hud.cutTypewriterText();
    EXPECT_TRUE(hud.typeSource().empty());
}

TEST_F(HudTextTest, WithSubtitlesOffNothingIsAddedOrStarted) {
    zv::setSubtitlesEnabled(false);
    hud.addSubtitle(u"Heard but not shown");
    EXPECT_TRUE(hud.typeSource().empty());
    EXPECT_FALSE(fade(zv::hudFadeSubtitles).active);
}

TEST_F(HudTextTest, AUsePromptHoldsTheSlotAndAWeaponPromptFadesUnlessRenewed) {
    zv::Ref<zv::Player> player(new zv::Player);
    hud.setPlayer(player.get());
    hud.setPrompt(PlayerHUD::usePromptKind, false, u"Pull the lever");
    EXPECT_TRUE(hud.isPromptLocked());
    EXPECT_FLOAT_EQ(fade(zv::hudFadePrompt).hold, 10000.0f);
    EXPECT_FLOAT_EQ(fade(zv::hudFadePrompt).fadeDuration, 0.75f);
    EXPECT_FLOAT_EQ(fade(zv::hudFadePrompt).maxAlpha, 0.7f);
    // A weapon on offer changes nothing while the use prompt is up.
    hud.setPrompt(3, true, u"take");
    EXPECT_EQ(hud.promptKind(), PlayerHUD::usePromptKind);
    EXPECT_EQ(hud.promptText(), u"Pull the lever");
    EXPECT_FLOAT_EQ(fade(zv::hudFadePrompt).hold, 10000.0f);
    // Cleared, it fades out over half a second.
    hud.clearPrompt();
    EXPECT_FALSE(hud.isPromptLocked());
    EXPECT_FLOAT_EQ(fade(zv::hudFadePrompt).remaining, 0.5f);

    // A weapon prompt stays while set again within each half second.
    hud.setPrompt(3, true, u"take");
    EXPECT_EQ(hud.promptKind(), 3);
    EXPECT_TRUE(hud.promptFlag());
    for (int i = 0; i < 10; ++i) {
        zv::advanceHudFades(0.3f);
        hud.setPrompt(3, true, u"take");
        ASSERT_TRUE(fade(zv::hudFadePrompt).active) << i;
    }
    zv::advanceHudFades(0.3f);
    EXPECT_TRUE(fade(zv::hudFadePrompt).active);
    zv::advanceHudFades(0.3f);
    EXPECT_FALSE(fade(zv::hudFadePrompt).active);
    // A clear with no use prompt on screen starts no fade.
    hud.clearPrompt();
    EXPECT_FALSE(fade(zv::hudFadePrompt).active);
}

TEST_F(HudTextTest, ThePromptLineSaysUseOrSwapForUnlessTheCallerGaveText) {
    zv::LanguageControlCenter::Table& table = zv::languageControlCenter.table(zv::messageTable);
    const zv::LanguageControlCenter::Table kept = table;
    const auto set = [&](const char* key, const char16_t* text) { table[key][0] = text; };
    set("game_player_hud_press", u"Press");
    set("game_player_hud_to", u"to");
    set("game_player_hud_use", u"use");
    set("game_player_hud_swapfor", u"swap for");
    const struct {
        std::int32_t kind;
        bool flag;
        std::u16string text;
        std::u16string line;
    } cases[] = {
        {PlayerHUD::usePromptKind, false, u"", u"Press *interact* to use"},
        {3, false, u"", u"Press *interact* to swap for"},
        {3, true, u"", u"Press *interact* to use"},
        {3, false, u"Take the Henry", u"Take the Henry"},
    };
    for (const auto& c : cases) {
        PlayerHUD fresh;
        fresh.setPrompt(c.kind, c.flag, c.text);
        EXPECT_EQ(fresh.promptLine(), c.line) << c.kind << c.flag;
    }
    table = kept;
}

TEST_F(HudTextTest, ALevelTitleIsItsTranslationLineByLineOrTheNameItself) {
    zv::LanguageControlCenter::Table& table = zv::languageControlCenter.table(zv::levelMessageTable);
    table[zv::hashStringText("The Depot")][0] = u"Das Depot\nAm Fluss";
    const struct {
        std::string name;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"The Depot", {u"Das Depot\n", u"Am Fluss"}},
        {"Caf\xe9", {u"Caf\u00e9"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        hud.setLevelTitle(c.name);
        EXPECT_EQ(hud.titleLines(), c.lines) << c.name;
    }
    // A carriage return ends a line as well.
    table[zv::hashStringText("Two")][0] = u"A\r\nB";
    hud.setLevelTitle("Two");
    EXPECT_EQ(hud.titleLines(), (std::vector<std::u16string>{u"A\r", u"\n", u"B"}));
}

TEST_F(HudTextTest, TheTitleFadesInAndOutOverAFifthOfItsTimeAndTheBarsGrowToATenth) {
    const struct {
        float secondsLeft;
        float alpha;
    } titles[] = {{9.0f, 0.0f}, {8.1f, 0.5f}, {7.2f, 1.0f}, {4.5f, 1.0f}, {1.8f, 1.0f}, {0.9f, 0.5f}, {0.45f, 0.25f}};
    for (const auto& c : titles)
        EXPECT_NEAR(PlayerHUD::titleAlpha(c.secondsLeft), c.alpha, 1e-5f) << c.secondsLeft;
    const struct {
        float amount;
        float height;
    } bars[] = {{0.5f, 0.05f}, {1.0f, 0.1f}, {3.0f, 0.1f}};
    for (const auto& c : bars)
        EXPECT_FLOAT_EQ(PlayerHUD::letterboxHeight(c.amount), c.height) << c.amount;
}

TEST_F(HudTextTest, AnObjectiveTextShowsMidScreenAndStartsTheCompassOnce) {
    hud.showObjectiveText(u"Reach the control room");
    EXPECT_EQ(hud.objectiveText(), u"Reach the control room");
    EXPECT_FLOAT_EQ(fade(zv::hudFadeObjective).hold, 8.0f);
    EXPECT_FLOAT_EQ(fade(zv::hudFadeObjective).fadeDuration, 2.0f);
    EXPECT_EQ(fade(zv::hudFadeCompass).stage, 1);
    EXPECT_FLOAT_EQ(fade(zv::hudFadeMapHint).hold, 5.0f);
    // While the compass runs another text leaves it alone; an empty text
    // leaves the panel's text.
    zv::advanceHudFades(1.0f);
    hud.showObjectiveText(u"");
    EXPECT_EQ(hud.objectiveText(), u"Reach the control room");
    EXPECT_FLOAT_EQ(fade(zv::hudFadeCompass).elapsed, 1.0f);
}

} // namespace
