/*
 * Draws a plain filled window and, on top of it, a window that arranges its controls in rows. The
 * add calls style and size a control, then pass it to addControlAt(), which records an entry in
 * the current slot and makes the control a child. The rows take their places only in layout(), so
 * it has to run after the controls are added, and the content size it computes limits scrolling by
 * drag. Rendering clips the whole subtree with a scissor box, which draw() lifts while it paints
 * the title bar.
 */
#include "gui/Window.h"

#include <algorithm>

#include "gui/Font.h"
#include "gui/GuiDraw.h"
#include "render/GL.h"

namespace zv::gui {

// Window -------------------------------------------------------------------------------

Window::Window() {
    assignColor(mColor, 0.0f, 0.0f, 0.0f, 0.25f);
}

void Window::draw() {
    gui::setColor(mColor);
    fillRect(mLeft, mTop, mRight, mBottom);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void Window::setFocused(bool focused, bool) {
    if (!focused)
        return;
    // The window marks itself focused only when it has no default child to pass the focus to.
    if (mDefaultChild)
        setFocus(mDefaultChild, true);
    else
        mFocused = true;
}

// Slot window ---------------------------------------------------------------------------

SlotWindow::SlotWindow() : mSlots(1) {
    // mChildColor has no initialiser in the class, so it must be filled here before style() copies
    // it.
    std::copy(std::begin(defaults.color), std::end(defaults.color), std::begin(mChildColor));
}

float SlotWindow::textLineHeight() const {
    return lineHeight(mFont);
}

bool SlotWindow::hasTitle() const {
    return mFont.isValid() && !mText.empty();
}

// Colour and font are handed over when a control is added; a later change of mChildColor reaches
// only controls added after it.
void SlotWindow::style(Control& control) {
    std::copy(std::begin(mChildColor), std::end(mChildColor), std::begin(control.mColor));
    control.setFont(mFont);
}

// The size is the space reserved in the row, not the control's rectangle. A null control makes a
// spacer, which needs at least one positive dimension.
bool SlotWindow::addControlAt(Control* control, float width, float height) {
    if (!control && width <= 0.0f && height <= 0.0f)
        return false;
    mSlots[static_cast<std::size_t>(mCurrentSlot)].entries.push_back({width, height, control});
    if (control)
        addChild(control);
    return true;
}

bool SlotWindow::addControl(Control* control) {
    if (!control)
        return false;
    // Negative sizes make layout() ask the control for its bounds, so a resize before layout()
    // still counts.
    return addControlAt(control, -1.0f, -1.0f);
}

bool SlotWindow::addSpacer(float width, float height) {
    if (width <= 0.0f && height <= 0.0f)
        return false;
    return addControlAt(nullptr, width, height);
}

bool SlotWindow::newSlot(bool withLine) {
    mSlots.emplace_back();
    mCurrentSlot = static_cast<int>(mSlots.size()) - 1;
    // A line adds two slots: one slot becomes three, and the current index ends at 2. The line
    // keeps the window width of this moment.
    if (withLine) {
        auto* line = new Separator;
        style(*line);
        assignColor(line->mColor, 1.0f, 1.0f, 1.0f, 0.25f);
        line->setRect(0.0f, 0.0f, width(), 0.0f);
        addControlAt(line, width(), 0.0f);
        mSlots.emplace_back();
        mCurrentSlot = static_cast<int>(mSlots.size()) - 1;
    }
    return true;
}

bool SlotWindow::addLabel(Text* label, int minimum, int maximum) {
    if (!label || mFont.isNull())
        return false;
    // style() overwrites all four colour components, so the label's own alpha is saved and put
    // back.
    const float alpha = label->mColor[3];
    style(*label);
    label->mColor[3] = alpha;
    const float lh = textLineHeight();
    float w = mFont->measureWidth(label->mOwnText);
    if (minimum < 0)
        minimum = mMinLabelChars;
    if (maximum < 0)
        maximum = mMaxLabelChars;
    // Limits are in characters of half a line height: minimum 5 at line height 0.04 gives at least
    // 0.1. The maximum is applied last, so it wins a conflict.
    if (minimum > 0)
        w = std::max(w, static_cast<float>(minimum) * lh / 2.0f);
    if (maximum > 0)
        w = std::min(w, static_cast<float>(maximum) * lh / 2.0f);
    label->setRect(0.0f, 0.0f, mItemPadX + w, mItemPadY + lh);
    return addControlAt(label, mItemPadX + w, mItemPadY + lh);
}

Text* SlotWindow::addText(const std::u16string& text, int minimum, int maximum) {
    if (mFont.isNull())
        return nullptr;
    auto* label = new Text;
    label->setText(text);
    if (!addLabel(label, minimum, maximum)) {
        delete label;
        return nullptr;
    }
    return label;
}

Text* SlotWindow::addText(const std::string& text, int minimum, int maximum) {
    std::u16string wide(text.size(), u'\0');
    // Each byte becomes one character. Without the unsigned cast a byte such as 0xE9 could widen
    // to 0xFFE9 instead of 0x00E9.
    for (std::size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    return addText(wide, minimum, maximum);
}

bool SlotWindow::addButton(Button* button) {
    if (!button || mFont.isNull())
        return false;
    style(*button);
    // A picture button without text keeps the size its creator gave it.
    if (button->getImage().isValid() && button->mNarrowText.empty())
        return addControlAt(button, button->width(), button->height());
    int c = static_cast<int>(button->mNarrowText.size());
    if (mMinLabelChars > 0)
        c = std::max(c, mMinLabelChars);
    // The dots count towards the limit: with 8, "Configuration" becomes "Confi...". A limit of 3
    // or less leaves no room for them, so the text is simply cut.
    if (mMaxLabelChars > 0 && c > mMaxLabelChars) {
        std::string text = button->mNarrowText;
        if (mMaxLabelChars > 3)
            text = text.substr(0, static_cast<std::size_t>(mMaxLabelChars - 3)) + "...";
        else
            text = text.substr(0, static_cast<std::size_t>(mMaxLabelChars));
        button->setText(text);
        c = mMaxLabelChars;
    }
    const float lh = textLineHeight();
    const float w = mItemPadX + lh * static_cast<float>(c) / 2.0f, h = mItemPadY + lh;
    button->setRect(0.0f, 0.0f, w, h);
    return addControlAt(button, w, h);
}

bool SlotWindow::addSquare(Control* control) {
    if (!control)
        return false;
    style(*control);
    const float s = 0.8f * textLineHeight();
    control->setRect(0.0f, 0.0f, s, s);
    // The bounds can exceed the square, as with a check box and its label, and the row must
    // reserve all of it.
    const Rect b = control->getBounds();
    return addControlAt(control, b.right - b.left, b.bottom - b.top);
}

bool SlotWindow::addSizedControl(Control* control) {
    if (!control)
        return false;
    style(*control);
    // Measured at zero size, the bounds show what the control adds outside its rectangle. In a
    // window 1.0 wide, an extra of 0.2 leaves a rectangle of 0.75.
    control->setRect(0.0f, 0.0f, 0.0f, 0.0f);
    const Rect zero = control->getBounds();
    const float extra = zero.right - zero.left;
    control->setRect(0.0f, 0.0f, 0.95f * width() - extra, textLineHeight() + mItemPadY);
    const Rect b = control->getBounds();
    return addControlAt(control, b.right - b.left, b.bottom - b.top);
}

// Each slot is walked twice: first to measure the row, then to place its controls, which keep
// their size. Positions are relative to the window.
void SlotWindow::layout() {
    const float lh = textLineHeight();
    float y = hasTitle() ? lh + 0.015f : 0.01f;
    mContentWidth = width();
    mContentHeight = 0.0f;
    auto entrySize = [](const Entry& e, float& w, float& h) {
        w = e.width, h = e.height;
        if (e.control && (w < 0.0f || h < 0.0f)) {
            const Rect b = e.control->getBounds();
            if (w < 0.0f)
                w = b.right - b.left;
            if (h < 0.0f)
                h = b.bottom - b.top;
        }
    };
    for (const Slot& slot : mSlots) {
        float rowHeight = 0.0f, rowWidth = 0.0f;
        for (std::size_t i = 0; i < slot.entries.size(); ++i) {
            float w = 0.0f, h = 0.0f;
            entrySize(slot.entries[i], w, h);
            rowHeight = std::max(rowHeight, h);
            rowWidth += w + (i > 0 ? mGapX : 0.0f);
        }
        float x = 0.01f;
        // A row wider than the window starts at the left margin whatever its alignment. In a
        // window 1.0 wide, a row of 0.6 starts at 0.2 when centred and at 0.4 when right-aligned.
        if (width() > rowWidth) {
            const int align = slot.align != 0 ? slot.align : mSlotAlign;
            if (align == 2)
                x = (width() - rowWidth) / 2.0f;
            else if (align == 3)
                x = width() - rowWidth;
        }
        for (const Entry& e : slot.entries) {
            float w = 0.0f, h = 0.0f;
            entrySize(e, w, h);
            if (e.control) {
                const float cw = e.control->width(), ch = e.control->height();
                e.control->setRect(x, y, x + cw, y + ch);
            }
            x += w + mGapX;
        }
        mContentWidth = std::max(mContentWidth, x);
        y += rowHeight + mGapY;
    }
    mContentHeight = std::max(height(), y);
}

void SlotWindow::draw() {
    Window::draw();
    if (!hasTitle())
        return;
    const float lh = textLineHeight();
    // The title bar lies outside the scissor box of renderClipped(), so the test is off while it
    // is drawn. The pushed bits cover neither colour nor matrix, hence the opposite translation
    // and the reset to white.
    glPushAttrib(GL_SCISSOR_BIT | GL_ENABLE_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColor4f(mColor[0] * 0.2f, mColor[1] * 0.2f, mColor[2] * 0.2f, mColor[3] * 0.6f);
    fillRect(mLeft, mTop, mRight, mTop + 1.1f * lh);
    glColor4f(1.0f, 1.0f, 1.0f, 0.3f);
    drawLine(mRight, mTop + 1.1f * lh, mLeft, mTop + 1.1f * lh);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    glTranslatef(mLeft + lh, mTop, 0.0f);
    mFont->resetCursor();
    mFont->drawText(mText);
    glTranslatef(-(mLeft + lh), -mTop, 0.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

void SlotWindow::renderClipped(float extraLeft) {
    if (mHidden)
        return;
    float left = mLeft, top = mTop, right = mRight, bottom = mBottom;
    // Rectangles are relative to the parent, while the scissor box needs window coordinates.
    for (const Control* c = mParent; c; c = c->mParent) {
        left += c->mLeft, right += c->mLeft;
        top += c->mTop, bottom += c->mTop;
    }
    left -= extraLeft;
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float h = static_cast<float>(viewport[3]);
    const float title = hasTitle() ? 1.1f * textLineHeight() : 0.0f;
    glPushAttrib(GL_SCISSOR_BIT | GL_ENABLE_BIT);
    // Scissor boxes count pixels upwards from the bottom, and both axes scale by the viewport
    // height: bottom 0.75 at 600 pixels gives 151. Sizes stop at 0 because OpenGL rejects negative
    // ones.
    glScissor(static_cast<GLint>(left * h + 1.0f), static_cast<GLint>((1.0f - bottom) * h + 1.0f),
              std::max(0, static_cast<GLsizei>((right - left) * h - 1.0f)),
              std::max(0, static_cast<GLsizei>((bottom - top - title) * h - 1.0f)));
    glEnable(GL_SCISSOR_TEST);
    Control::render();
    glPopAttrib();
}

void SlotWindow::render() {
    renderClipped(0.0f);
}

bool SlotWindow::onMouseDown(float, float) {
    return mScrollX || mScrollY;
}

bool SlotWindow::onMouseDrag(float fromX, float fromY, float toX, float toY) {
    // With width 1.0 and content 1.4 the offset stays between -0.4 and 0. The inner minimum keeps
    // the lower limit from passing 0, as std::clamp requires.
    if (mScrollX)
        mChildOffsetX = std::clamp(mChildOffsetX + (toX - fromX), std::min(0.0f, width() - mContentWidth), 0.0f);
    if (mScrollY)
        mChildOffsetY =
            std::clamp(mChildOffsetY + (toY - fromY), std::min(0.0f, height() - mContentHeight), 0.0f);
    return mScrollX || mScrollY;
}

void SlotWindow::update(float) {
    if (!mFollowFocus || !(mScrollX || mScrollY))
        return;
    for (Control* child : mChildren)
        if (child->isFocused()) {
            // The focused child is brought to half its own width from the left edge: at 0.6 and
            // 0.2 wide, the offset is -0.5 and it shows at 0.1.
            if (mScrollX)
                mChildOffsetX = child->width() / 2.0f - child->mLeft;
            if (mScrollY)
                mChildOffsetY = child->height() / 2.0f - child->mTop;
            return;
        }
}

bool SlotWindow::removeChild(Control* child) {
    // Entries go first, so that layout() cannot reach a removed control. Emptied slots vanish too,
    // but one always remains because addControlAt() indexes the current slot. The other rows move
    // only at the next layout().
    for (Slot& slot : mSlots)
        std::erase_if(slot.entries, [child](const Entry& e) { return e.control == child; });
    std::erase_if(mSlots, [](const Slot& s) { return s.entries.empty(); });
    if (mSlots.empty())
        mSlots.emplace_back();
    mCurrentSlot = static_cast<int>(mSlots.size()) - 1;
    return Control::removeChild(child);
}

void SlotWindow::removeAllChildren() {
    Control::removeAllChildren();
    // Spacers and slot alignments are dropped along with the controls.
    mSlots.assign(1, Slot{});
    mCurrentSlot = 0;
}

} // namespace zv::gui
