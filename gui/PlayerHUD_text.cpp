// The display's texts: the hint line, the objective text, the subtitles'
// typewriter, the prompt with the use ring, and the level title's lines.
#include <cmath>
#include <numbers>

#include "character/Player.h"
#include "core/TextHash.h"
#include "core/Translation.h"
#include "gui/HudFade.h"
#include "gui/HudResources.h"
#include "gui/HudSettings.h"
#include "gui/HudWeapons.h"
#include "gui/PlayerHUD.h"
#include "gui/PlayerHUD_local.h"
#include "render/GL.h"
#include "weapon/Weapon.h"

namespace zv {

namespace {

constexpr float holdForever = 10000.0f;
constexpr float subtitleSize = 0.037f;
constexpr std::uint32_t subtitleColumns = 60;
// Seconds the upper line stays before it scrolls away.
constexpr float lineSeconds = 3.75f;
// Japanese text, the seventh language, types more slowly.
constexpr int slowTypingLanguage = 6;

float typingInterval() {
    // 0.05 types 20 characters a second, 0.095 about 10 and a half.
    return languageControlCenter.getLanguage() == slowTypingLanguage ? 0.095f : 0.05f;
}

// The HUD font, or without one (no GL context) a font without sheets that
// measures the same columns and lines.
Font& measuringFont() {
    // Made on first use and kept, so later calls measure with the same font.
    static Font plain;
    Font* hud = hudResources().font.get();
    return hud ? *hud : plain;
}

HudFade& fade(int index) {
    // This is a reference to the shared fade, so starting or changing it here affects what the
    // drawing methods see.
    return hudFades()[static_cast<std::size_t>(index)];
}

} // namespace

std::u16string PlayerHUD::expand(const std::u16string& text) const {
    // Without a player there are no bindings to look up, and the markers between asterisks stay in
    // the text.
    return mPlayer ? mPlayer->getActionBindingText(text) : text;
}

void PlayerHUD::setPrompt(std::int32_t kind, bool flag, const std::u16string& text) {
    // A use prompt locks the others out until clearPrompt; until then calls are dropped, not
    // queued.
    if (mPromptLocked)
        return;
    mPromptKind = kind;
    mPromptText = text;
    HudFade& prompt = fade(hudFadePrompt);
    float hold = 0.5f, fadeTime = 0.5f;
    // For a weapon the kind also selects the icon in drawPrompt. Without the flag the weapon
    // panels are shown and promptLine offers a swap instead of a use.
    if (kind != usePromptKind) {
        mPromptFlag = flag;
        if (!flag)
            showWeaponPanels();
    } else {
        mPromptLocked = true;
        // The hold is so long that in practice the prompt stays until clearPrompt shortens it.
        // Weapon prompts keep the half-second hold instead.
        hold = holdForever;
        fadeTime = 0.75f;
    }
    prompt.start(hold, fadeTime, 0.7f);
}

void PlayerHUD::clearPrompt() {
    HudFade& prompt = fade(hudFadePrompt);
    // A use prompt on screen fades out; with none shown nothing starts.
    if (mPromptKind == usePromptKind && prompt.active) {
        // Both values are replaced, so nothing is left of the long hold given by setPrompt.
        prompt.remaining = prompt.hold = 0.5f;
        prompt.fadeDuration = 0.5f;
        prompt.throb = false;
    }
    // The lock is released whether or not a prompt was showing. mPromptText is left alone, so a
    // use prompt that is fading out keeps its words.
    mPromptLocked = false;
    mPromptKind = usePromptKind;
    mPromptFlag = false;
}

std::u16string PlayerHUD::promptLine() const {
    // A text given to setPrompt wins; otherwise the line is put together from translated parts
    // around the key bound to interact.
    if (!mPromptText.empty())
        return mPromptText;
    const bool swap = mPromptKind != usePromptKind && !mPromptFlag;
    const std::u16string& verb = getTranslation(messageTable, swap ? "game_player_hud_swapfor" : "game_player_hud_use");
    return getTranslation(messageTable, "game_player_hud_press") + u" " + expand(u"*interact*") + u" " +
           getTranslation(messageTable, "game_player_hud_to") + u" " + verb;
}

void PlayerHUD::showObjectiveText(const std::u16string& text) {
    HudFade& compass = fade(hudFadeCompass);
    // A compass already under way is not restarted, unless it has reached stage 4. The map hint is
    // started with it but holds 5 against 10, so it goes first.
    if (!compass.active || compass.stage == 4) {
        fade(hudFadeMapHint).start(5.0f, 1.5f, 0.95f);
        compass.start(10.0f, 1.5f, 0.95f);
        compass.stage = 1;
    }
    // An empty text leaves the objective line and its fade as they were.
    if (!text.empty()) {
        mObjectiveText = text;
        fade(hudFadeObjective).start(8.0f, 2.0f, 0.95f);
    }
}

void PlayerHUD::addSubtitle(const std::u16string& text) {
    // With subtitles switched off the text is dropped, so turning them on later does not replay
    // it.
    if (!areSubtitlesEnabled())
        return;
    // New text joins the end of the queue and does not interrupt what is being typed. The line
    // feed after it makes each subtitle end its own line.
    mTypeSource += expand(text);
    mTypeSource.push_back(u'\n');
    fade(hudFadeSubtitles).start(holdForever, 1.5f, 0.95f);
}

void PlayerHUD::cutTypewriterText() {
    if (mTypeSource.empty())
        return;
    // The untyped rest is replaced, while characters already typed stay in mTypeLine. "Hello wo"
    // thus ends as "Hello wo--". The index has to return to 0 because it points into the replaced
    // text.
    mTypeSource = u"--\n";
    mTypeIndex = 0;
}

void PlayerHUD::setLevelTitle(const std::string& name) {
    mLevelName = name;
    mTitleLines.clear();
    std::u16string text = getTranslation(levelMessageTable, hashStringText(name));
    // Untranslated, the name shows itself, widened byte by byte.
    if (text.empty())
        for (const char c : name)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    // Each line keeps the line feed or carriage return that ends it.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The last character closes a line even without a break: "AB\nC" gives "AB\n" and "C". A
        // carriage return followed by a line feed makes two lines, the second holding just the
        // line feed. An empty text gives none.
        if (text[i] == u'\n' || text[i] == u'\r' || i + 1 == text.size()) {
            mTitleLines.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
}

void PlayerHUD::updateTypewriter(float dt) {
    if (!mTypeSource.empty()) {
        mTypeTimer -= dt;
        if (mTypeTimer < 0.0f) {
            Font& font = measuringFont();
            // The size, wrapping and columns match those in drawSubtitles, so lines break here
            // where they will break on screen.
            FontLayout layout(font, subtitleSize, true, subtitleColumns);
            const float interval = typingInterval();
            // Several characters may be due in one update. With the timer at 0, a dt of 0.12 and
            // an interval of 0.05, it climbs from -0.12 over -0.07 and -0.02 to 0.03, typing
            // three.
            while (mTypeTimer < 0.0f && !mTypeSource.empty()) {
                mTypeTimer += interval;
                // The block as it stands, then with the next character.
                mMeasure.assign(mUpperLine);
                mMeasure.push_back(u'\n');
                mMeasure.append(mTypeLine);
                font.resetCursor();
                // The line count is taken before and after the character, so a line feed and a
                // wrap at the column limit are noticed in the same way.
                const int before = font.countLines(mMeasure);
                const char16_t c = mTypeSource[static_cast<std::size_t>(mTypeIndex)];
                mTypeLine.push_back(c);
                mMeasure.push_back(c);
                const int after = font.countLines(mMeasure);
                if (after != before) {
                    // The character began a new line: a free upper line takes
                    // the finished one, else the line waits behind a break.
                    // One line waits at most: when another would, the upper
                    // line goes early and the waiting one moves up, so the
                    // block stays the upper line, one finished line and the
                    // line being typed however fast the subtitles come.
                    const std::size_t waiting = mTypeLine.find(u'\n');
                    if (mUpperLine.empty()) {
                        // The last character is left off, being the one that caused the break.
                        mUpperLine.assign(mTypeLine, 0, mTypeLine.size() - 1);
                        mTypeLine = waiting == std::u16string::npos ? std::u16string()
                                                                    : mTypeLine.substr(waiting + 1);
                        // The start value is kept beside the running one because drawSubtitles
                        // divides by it to get the fade.
                        mLineTimer = mLineTimerStart = lineSeconds;
                    } else if (waiting != std::u16string::npos && waiting + 1 < mTypeLine.size()) {
                        // With "one" waiting and "two" just ended, mTypeLine is "one\ntwo" plus
                        // the new character. "one" becomes the upper line, and "two" waits with a
                        // line feed in place of that character.
                        mUpperLine.assign(mTypeLine, 0, waiting);
                        mTypeLine.erase(0, waiting + 1);
                        mTypeLine.back() = u'\n';
                        mLineTimer = mLineTimerStart = lineSeconds;
                    } else {
                        mTypeLine.back() = u'\n';
                    }
                }
                // Once the queue is typed out, text and index are reset together, as the index is
                // used unchecked above. The empty queue also ends the loop.
                if (++mTypeIndex >= static_cast<std::int32_t>(mTypeSource.size())) {
                    mTypeSource.clear();
                    mTypeIndex = 0;
                }
            }
        }
    }
    // From here on the upper line's time runs, independent of typing. With no text or no running
    // timer there is nothing to scroll.
    if ((mTypeLine.empty() && mUpperLine.empty()) || !(mLineTimer > 0.0f))
        return;
    mLineTimer -= dt;
    if (!(mLineTimer < 0.0f))
        return;
    mUpperLine.clear();
    // The timer stays below zero here, which keeps the countdown stopped until a finished line
    // sets it again.
    if (mTypeLine.empty())
        return;
    // A finished line moves up into the free place. A line still being typed stays below; it moves
    // up only when the queue is empty, so that the last line fades too.
    if (const std::size_t feed = mTypeLine.find(u'\n'); feed != std::u16string::npos) {
        mUpperLine = mTypeLine.substr(0, feed);
        mTypeLine.erase(0, feed + 1);
    } else if (mTypeSource.empty()) {
        mUpperLine.swap(mTypeLine);
        mTypeLine.clear();
    }
    // The overrun carries over, and the start value takes the same sum. A timer at -0.02 becomes
    // 3.73 of 3.73, so the fade still begins at full strength.
    mLineTimer += lineSeconds;
    mLineTimerStart = mLineTimer;
}

void PlayerHUD::drawSubtitles(float x, float y) {
    const HudFade& subtitles = fade(hudFadeSubtitles);
    if (!areSubtitlesEnabled() || !subtitles.active || (mTypeLine.empty() && mUpperLine.empty()))
        return;
    Ref<Font> font = getHudFont();
    if (font.isNull())
        return;
    FontLayout layout(*font, subtitleSize, true, subtitleColumns);
    font->resetCursor();
    // The block drifts up by 0.02 while its upper line fades.
    const float k = mUpperLine.empty() || !(mLineTimerStart > 0.0f) ? 1.0f : mLineTimer / mLineTimerStart;
    glPushMatrix();
    // Halfway through, at 1.875 of 3.75, k is 0.5: the block sits 0.01 below y and the upper line
    // has half the subtitles' alpha.
    glTranslatef(x, y + 0.02f * k, 0.0f);
    const Vector4& colour = getHudColor();
    if (!mUpperLine.empty()) {
        setDrawColour(fadedColour(colour, subtitles.alpha * k));
        font->drawText(mUpperLine);
        // The break carries the pen to the next row, so the line being typed follows under the
        // upper one without a position of its own.
        font->drawText(u"\n");
    }
    setDrawColour(fadedColour(colour, subtitles.alpha));
    font->drawText(mTypeLine);
    glPopMatrix();
}

void PlayerHUD::drawHint() {
    Ref<Font> font = getHudFont();
    if (mHintText.empty() || font.isNull())
        return;
    FontLayout layout(*font, 0.0555f, true, subtitleColumns);
    font->resetCursor();
    const float width = font->measureWidth(mHintText);
    // The hint has no fade of its own and borrows the alpha of the subtitles.
    setDrawColour(fadedColour(getHudColor(), fade(hudFadeSubtitles).alpha));
    drawTextAt(*font, mCentreX - width / 2.0f, 0.3f, mHintText);
}

void PlayerHUD::drawMessages() {
    if (!fade(hudFadeObjective).active && !fade(hudFadeSubtitles).active && !fade(hudFadeUnused).active)
        return;
    Ref<Font> font = getHudFont();
    if (font.isNull())
        return;
    {
        // The inner scope puts the font's size, wrapping and columns back before the subtitles are
        // drawn.
        FontLayout layout(*font, font->getSize(), true, 50);
        const HudFade& objective = fade(hudFadeObjective);
        if (objective.active && !mObjectiveText.empty()) {
            font->setSize(0.0592f);
            font->resetCursor();
            const float width = font->measureWidth(mObjectiveText);
            setDrawColour(fadedColour(getHudColor(), objective.alpha));
            drawTextAt(*font, mCentreX - width / 2.0f, 0.62f, mObjectiveText);
        }
    }
    const bool wrapping = font->isWrapping();
    font->setWrapping(false);
    // The left edge is fixed rather than measured, so the text does not shift sideways while it
    // grows.
    drawSubtitles(mCentreX - 0.32f, 0.683f);
    font->setWrapping(wrapping);
}

void PlayerHUD::drawPrompt() {
    const HudFade& prompt = fade(hudFadePrompt);
    if (!prompt.active)
        return;
    const Ref<Texture> icon = mPromptKind != usePromptKind ? getWeaponIcon(mPromptKind) : hudResources().useAction;
    if (mPlayer && mPlayer->interactLatch)
        drawUseRing();
    const Vector4 colour = fadedColour(getHudColor(), prompt.alpha);
    // The colour is set after the ring, which leaves its own blue behind.
    setDrawColour(colour);
    drawImage(icon, HudRect{mCentreX - 0.175f, 0.863f, mCentreX + 0.175f, 0.953f});
    Ref<Font> font = getHudFont();
    if (font.isNull())
        return;
    const std::u16string text = promptLine();
    const float size = font->getSize();
    font->setSize(0.0555f);
    font->resetCursor();
    const float width = font->measureWidth(text);
    setDrawColour(colour);
    // At a size of 0.0555 the text starts exactly one font size above the icon, whose top is at
    // 0.863.
    drawTextAt(*font, mCentreX - width / 2.0f, 0.8075f, text);
    font->setSize(size);
}

void PlayerHUD::drawUseRing() {
    const float p = mPlayer ? mPlayer->getUseProgress() : 0.0f;
    if (!(p > 0.0f))
        return;
    constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(1.0f);
    glPushMatrix();
    // drawBand works around the origin, so the origin is moved to the middle of the screen.
    glTranslatef(mAspect * 0.5f, 0.5f, 0.0f);
    setHudDrawColor(0.0f, 0.2f, 0.9f, 0.5f);
    // The arc grows with the progress, from the right and on downwards: at p = 0.25 it covers a
    // quarter turn. It is split into 100 steps whatever its length. The outline takes the same
    // arguments so that it follows the band's edge.
    drawBand(0.0f, twoPi * p, 100, 0.1f, 0.11f);
    setHudDrawColor(0.0f, 0.2f, 0.8f, 0.5f);
    drawBandOutline(0.0f, twoPi * p, 100, 0.1f, 0.11f);
    glPopMatrix();
    glPopAttrib();
}

} // namespace zv
