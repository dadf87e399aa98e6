/*
 * Implements a scrolling list box and a combo box that builds on its selection code. The selected
 * index is reached through a pointer, either to the control's own integer or to one bound by the
 * owner, and the selected text is cached beside it. Mouse and menu input change both together and
 * report through two callbacks, one for a changed selection and one for a confirmed choice. Since
 * an owner may change a bound integer directly, drawing first refreshes the text. The combo box
 * adds an open state and a fading drop-down, drawn separately by drawOverlay.
 */
#include "gui/Lists.h"

#include <algorithm>
#include <cmath>

#include "gui/Font.h"
#include "gui/GuiDraw.h"
#include "render/GL.h"

namespace zv::gui {

namespace {

// Moves the matrix to the text and back again, so calls do not accumulate offsets. With resetPen
// false the text goes on from where the font's previous text ended.
void drawListTextAt(Font& font, float x, float y, const std::u16string& text, bool resetPen = true) {
    glTranslatef(x, y, 0.0f);
    if (resetPen)
        font.resetCursor();
    font.drawText(text);
    glTranslatef(-x, -y, 0.0f);
}

} // namespace

// List box ------------------------------------------------------------------------------

ListBox::ListBox() {
    mOutline = true;
    std::copy(std::begin(defaults.color), std::end(defaults.color), std::begin(mSelectionColor));
}

std::int32_t ListBox::addItem(const std::u16string& item) {
    mItems.push_back(item);
    return static_cast<std::int32_t>(mItems.size()) - 1;
}

// Paired with the items by position; this column may be shorter than the list, and draw checks its
// size separately.
void ListBox::addSecondItem(const std::u16string& item) {
    mSecondItems.push_back(item);
}

// Writes 0 through the pointer, so a bound integer is reset too. The selection callback is not
// called.
void ListBox::clearItems() {
    mItems.clear();
    mSecondItems.clear();
    mSelectedText.clear();
    *mSelectedIndex = 0;
}

// The bound integer must outlive the binding; null returns to the control's own index. A value of
// -1 becomes 4294967295 in the cast, which setSelection rejects, so the integer keeps its -1. A
// value inside the list fires the selection callback at once.
void ListBox::bindIndex(std::int32_t* index) {
    if (!index) {
        mSelectedIndex = &mOwnIndex;
        return;
    }
    mSelectedIndex = index;
    setSelection(static_cast<std::uint32_t>(*index));
}

// Out-of-range indices leave everything as it was. The callback also fires when the same index is
// selected again.
void ListBox::setSelection(std::uint32_t index) {
    if (index >= mItems.size())
        return;
    const std::int32_t old = *mSelectedIndex;
    *mSelectedIndex = static_cast<std::int32_t>(index);
    mSelectedText = mItems[index];
    if (mOnSelect)
        mOnSelect(old, static_cast<std::int32_t>(index), mOnSelectParam);
}

// One line of the height goes to the title, and the scroll position follows from the selection
// instead of being stored. A box 5.5 lines high with ten items gives 5 - 1 = 4 rows; index 6 then
// gives first = 6 - 4 + 1 = 3, so items 3 to 6 show with the selection last.
void ListBox::visibleRows(std::int32_t& first, std::int32_t& rows) const {
    const float lh = lineHeight(mFont);
    rows = lh > 0.0f ? static_cast<std::int32_t>((mBottom - mTop) / lh) - 1 : 1;
    rows = std::clamp(rows, 1, std::max(1, static_cast<std::int32_t>(mItems.size())));
    const std::int32_t index = *mSelectedIndex;
    first = index >= rows ? index - rows + 1 : 0;
}

void ListBox::selectAt(float, float y) {
    if (mFont.isNull() || mItems.empty())
        return;
    const float lh = lineHeight(mFont);
    if (lh <= 0.0f)
        return;
    // Rows start one line below the top, under the title. floor matters here: half a line down
    // gives -0.5, which becomes -1 and is rejected, where a plain cast would give 0 and select the
    // first row.
    const auto r = static_cast<std::int32_t>(std::floor((y - (mTop + lh)) / lh));
    std::int32_t first = 0, rows = 0;
    // Must be read before setSelection, because changing the index also changes the scroll
    // position the clicked row was drawn with.
    visibleRows(first, rows);
    if (r >= 0 && first + r < static_cast<std::int32_t>(mItems.size()))
        setSelection(static_cast<std::uint32_t>(first + r));
}

bool ListBox::onMouseDown(float x, float y) {
    selectAt(x, y);
    return true;
}

bool ListBox::onMouseDrag(float, float, float toX, float toY) {
    selectAt(toX, toY);
    return true;
}

// Confirms on release, whether or not the press changed the selection.
bool ListBox::onMouseUp(float, float) {
    if (mOnChoose)
        mOnChoose(1, 1, mOnChooseParam);
    return true;
}

// The caller must have checked that the target lies inside the list, as it is used without a test.
// Unlike setSelection this also asks for the focus sound, and can confirm the choice in the same
// step.
void ListBox::moveSelection(std::int32_t to, bool choose) {
    const std::int32_t old = *mSelectedIndex;
    *mSelectedIndex = to;
    mSelectedText = mItems[static_cast<std::size_t>(to)];
    if (mOnSelect)
        mOnSelect(old, to, mOnSelectParam);
    if (choose && mOnChoose)
        mOnChoose(1, 1, mOnChooseParam);
    requestFocusSound();
}

bool ListBox::onGuiAction(int action) {
    if (mItems.empty())
        return Control::onGuiAction(action);
    const std::int32_t index = *mSelectedIndex;
    const auto count = static_cast<std::int32_t>(mItems.size());
    switch (action) {
    // With five items, index 5 still steps back to 4, while 0 and 6 are left to Control.
    case guiUp:
        // An index outside the list is never read through.
        if (index > 0 && index <= count) {
            moveSelection(index - 1, true);
            return true;
        }
        return Control::onGuiAction(action);
    case guiDown:
        // An index of -1, nothing selected, moves to the first item. On the last item the action
        // passes to Control.
        if (index >= -1 && index < count - 1) {
            moveSelection(index + 1, true);
            return true;
        }
        return Control::onGuiAction(action);
    case guiActivate:
        // Activation counts as a press on the accept target, at a fixed point instead of a cursor
        // position. Without a target it goes to the parent, and without a parent to Control.
        if (mAcceptTarget) {
            mAcceptTarget->onMouseDown(-1.0f, -1.0f);
            return true;
        }
        return mParent ? mParent->onGuiAction(action) : Control::onGuiAction(action);
    case guiCancel:
        if (mCancelTarget) {
            mCancelTarget->onMouseDown(-1.0f, -1.0f);
            return true;
        }
        return mParent ? mParent->onGuiAction(action) : Control::onGuiAction(action);
    default:
        return Control::onGuiAction(action);
    }
}

// A bound integer may have changed without setSelection, which would leave the cached text stale.
// An index outside the list keeps the old text, and no callback fires.
void ListBox::synchronise() {
    const std::int32_t index = *mSelectedIndex;
    if (mSelectedIndex != &mOwnIndex && index >= 0 && index < static_cast<std::int32_t>(mItems.size()))
        mSelectedText = mItems[static_cast<std::size_t>(index)];
}

void ListBox::draw() {
    synchronise();
    if (mFont.isNull())
        return;
    Font& font = *mFont;
    const float lh = font.getLineHeight();
    gui::setColor(mColor, 0.25f);
    fillRect(mLeft, mTop, mRight, mTop + lh);

    std::int32_t first = 0, rows = 0;
    visibleRows(first, rows);
    const std::int32_t index = *mSelectedIndex;
    if (index >= 0 && index < static_cast<std::int32_t>(mItems.size())) {
        // The added 1 skips the title line: index 6 with first = 3 is drawn four lines below the
        // top.
        const auto r = static_cast<float>(index - first + 1);
        gui::setColor(mSelectionColor);
        fillRect(mLeft, mTop + r * lh, mRight, mTop + (r + 1.0f) * lh);
    }
    gui::setColor(mTextColor);
    const float w = font.measureWidth(mText);
    drawListTextAt(font, (mLeft + mRight) / 2.0f - w / 2.0f + mTextOffsetX, mTop + mTextOffsetY, mText);
    for (std::int32_t i = first; i < first + rows && i < static_cast<std::int32_t>(mItems.size()); ++i) {
        const float y = mTop + static_cast<float>(i - first + 1) * lh + mTextOffsetY;
        drawListTextAt(font, mLeft + 0.2f * lh + mTextOffsetX, y, mItems[static_cast<std::size_t>(i)]);
        if (i < static_cast<std::int32_t>(mSecondItems.size()))
            drawListTextAt(font, mLeft + mSecondColumnX, y, mSecondItems[static_cast<std::size_t>(i)]);
    }
    // Back to white so that the text colour does not tint what is drawn next.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// Combo box -----------------------------------------------------------------------------

ComboBox::ComboBox() {
    mOutline = false;
}

// The list stays open while the button is held; onMouseUp closes it and confirms.
bool ComboBox::onMouseDown(float x, float y) {
    mListOpen = true;
    selectAt(x, y);
    return true;
}

bool ComboBox::onMouseUp(float x, float y) {
    mListOpen = false;
    return ListBox::onMouseUp(x, y);
}

// Holds the fade at 0.25 while open and counts it down after closing. 0.1 seconds later it is
// 0.15, which drawOverlay turns into an opacity of 0.15 / 0.25 = 0.6.
void ComboBox::update(float seconds) {
    if (mListOpen)
        mListFade = 0.25f;
    else
        mListFade -= seconds;
}

void ComboBox::selectAt(float, float y) {
    if (mFont.isNull() || mItems.empty())
        return;
    const float lh = lineHeight(mFont);
    if (lh <= 0.0f)
        return;
    // Item 0 begins two and a half lines below the top: a point 3.7 lines down gives 1.7 - 0.5 =
    // 1.2, item 1. The range is tested on the float, before the cast to unsigned, which a negative
    // value would not survive.
    const float index = std::floor((y - (mTop + 2.0f * lh)) / lh - 0.5f);
    if (index >= 0.0f && index < static_cast<float>(mItems.size()))
        setSelection(static_cast<std::uint32_t>(index));
}

bool ComboBox::onGuiAction(int action) {
    // Activation toggles the list, and closing it this way confirms the choice. Cancel closes it
    // without confirming, though the index keeps the moves made meanwhile.
    if (action == guiActivate) {
        mListOpen = !mListOpen;
        if (!mListOpen && mOnChoose)
            mOnChoose(1, 1, mOnChooseParam);
        return true;
    }
    if (!mListOpen)
        return Control::onGuiAction(action);
    if (action == guiCancel) {
        mListOpen = false;
        return true;
    }
    if (mItems.empty())
        return false;
    const std::int32_t index = *mSelectedIndex;
    const auto count = static_cast<std::int32_t>(mItems.size());
    if (action == guiUp) {
        // While open, moves do not confirm, and the action counts as handled even at either end of
        // the list, so it does not reach Control.
        if (index > 0 && index <= count)
            moveSelection(index - 1, false);
        return true;
    }
    if (action == guiDown) {
        if (index >= -1 && index < count - 1)
            moveSelection(index + 1, false);
        return true;
    }
    return false;
}

void ComboBox::draw() {
    // Saves the enable flags, so the matching pop restores whether blending was on.
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    synchronise();
    gui::setColor(mColor, mFocused ? 0.4f : 0.25f);
    fillRect(mLeft, mTop, mRight, mTop + (mBottom - mTop) / 2.0f);
    gui::setColor(mColor);
    frameRect(mLeft, mTop, mRight, mBottom);
    // While the list is open, drawOverlay draws the highlight around box and list together.
    if (!mListOpen)
        drawFocusHighlight({mLeft, mTop, mRight, mBottom}, -0.002f);
    if (mFont.isValid()) {
        Font& font = *mFont;
        const float lh = font.getLineHeight();
        gui::setColor(mTextColor);
        const float w = font.measureWidth(mText);
        float x = mRight - w;
        // 0 and 2 centre the title, 1 puts it at the left, and other values leave it at the right
        // edge.
        if (mTextAlign == 0 || mTextAlign == 2)
            x = (mLeft + mRight) / 2.0f - w / 2.0f;
        else if (mTextAlign == 1)
            x = mLeft + 0.2f * lh;
        // Centres the two text lines in the box: a height of 2.5 lines leaves a quarter line
        // above. A box lower than two lines starts at its top.
        const float y = mTop + std::max(0.0f, (mBottom - mTop) - 2.0f * lh) / 2.0f;
        // The line feed leaves the pen on the second line, where the next call continues because
        // it does not reset it.
        drawListTextAt(font, x, y, mText + u"\n");
        // The choice stands on the second line, left-aligned.
        drawListTextAt(font, mLeft + 0.2f * lh, y, mSelectedText, false);
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

void ComboBox::drawOverlay() {
    if (!mListOpen && mListFade <= 0.0f)
        return;
    if (mFont.isNull())
        return;
    const float f = mListFade / 0.25f;
    Font& font = *mFont;
    const float lh = font.getLineHeight();
    const float w = mRight - mLeft;
    const float h = static_cast<float>(mItems.size()) * lh + 0.0075f;
    glPushMatrix();
    // From here the coordinates are local to the list, with 0 at the box's lower edge.
    glTranslatef(mLeft, mBottom, 0.0f);
    glColor4f(0.0f, 0.0f, 0.0f, 0.85f * f);
    fillRect(0.0f, 0.0f, w, h);
    const auto index = static_cast<float>(*mSelectedIndex);
    glColor4f(mColor[0], mColor[1], mColor[2], 0.25f * f);
    fillRect(0.0f, index * lh, w, (index + 1.0f) * lh);
    gui::setColor(mColor, f);
    frameRect(0.0f, 0.0f, w, h);
    gui::setColor(mTextColor, f);
    glTranslatef(0.2f * lh, 0.0f, 0.0f);
    // One reset before the loop is enough, since the line feed after each item moves the pen down
    // a row.
    font.resetCursor();
    for (const std::u16string& item : mItems)
        font.drawText(item + u"\n");
    glPopMatrix();
    // Drawn after the matrix is restored because its rectangle is given in the box's own
    // coordinates.
    drawFocusHighlight({mLeft, mTop, mRight, mBottom + h}, -0.002f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace zv::gui
