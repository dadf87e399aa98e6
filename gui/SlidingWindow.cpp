/*
 * Scrolls a window's children by an offset that glides towards a target. The arrow buttons and
 * focus following change only the target, through scroll with byButton set; update then moves the
 * real offset a little each time and switches children on or off by whether they are in view.
 * Offsets are zero at the top and negative further down. The arrows are children too, so they
 * would travel with the content if scroll did not shift them back, and render clips everything to
 * the window plus a strip for them.
 */
#include "gui/SlidingWindow.h"

#include <algorithm>

#include "gui/Font.h"
#include "render/GL.h"
#include "render/TextureCache.h"

namespace zv::gui {

namespace {

// Texture settings are made before the upload. An invalid image is returned as it is, and
// makeArrow then falls back to a text label.
Ref<Texture> arrowImage(const char* path) {
    Ref<Texture> image = getTexture(path, true);
    if (image.isValid()) {
        image->setRectangle();
        image->setFilters(GL_LINEAR, GL_LINEAR);
        image->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        image->contextUpload(false);
    }
    return image;
}

SliderButton* makeArrow(SlidingWindow* window, const Ref<Font>& font, float top, float stepY, const char* normal,
                        const char* rollover, const char* fallbackText) {
    auto* arrow = new SliderButton;
    arrow->setFont(font);
    // Lies almost wholly left of the window's edge; render widens its clip rectangle by 0.1 to
    // keep this strip visible.
    arrow->setRect(-0.09f, top, 0.01f, top + 0.07f);
    arrow->mDrawFrame = false;
    Control::assignColor(arrow->mColor, 1.0f, 1.0f, 1.0f, 1.0f);
    const Ref<Texture> image = arrowImage(normal);
    if (image.isValid()) {
        arrow->setImage(image);
        arrow->setFocusImage(arrowImage(rollover));
        arrow->setText("");
    } else {
        arrow->setText(fallbackText);
    }
    arrow->mWindow = window;
    arrow->mStepY = stepY;
    return arrow;
}

} // namespace

bool SliderButton::onMouseDown(float x, float y) {
    // The base class handles the press first, and its result is dropped: the press counts as used
    // either way.
    Button::onMouseDown(x, y);
    if (mWindow)
        mWindow->scroll(mStepX, mStepY, true);
    return true;
}

SlidingWindow::SlidingWindow() {
    assignColor(mColor, 0.0f, 0.0f, 0.0f, 0.25f);
    Ref<Font> font = zv::getFont("base/interface/cvlfont.tga", true);
    if (font.isValid()) {
        font->setBlendMode(3);
        font->setSize(0.081f);
        font->setCellRatio(3.6f);
        font->setSpacing(0.145f);
    }
    // A positive step raises the offset towards 0 and so shows earlier content; the Down arrow has
    // the same step with the sign turned.
    mUpButton = makeArrow(this, font, 0.175f, 0.176f, "base/interface/levelselect/scrollup.tga",
                          "base/interface/levelselect/scrollup_rollover.tga", "Up");
    mDownButton = makeArrow(this, font, 0.275f, -0.176f, "base/interface/levelselect/scrolldown.tga",
                            "base/interface/levelselect/scrolldown_rollover.tga", "Down");
    mUpButton->mNeighbours[guiDown] = mDownButton;
    mDownButton->mNeighbours[guiUp] = mUpButton;
    // The arrows must be added before any other child, because update leaves out the first two by
    // index.
    addChild(mUpButton);
    addChild(mDownButton);
    // With content as large as the window, clampOffset allows only 0. Nothing in this class
    // updates these sizes later, so whoever resizes the window or adds longer content has to set
    // them.
    mContentWidth = width();
    mContentHeight = height();
}

// For content at least as large as the window, the offset stays between windowSize - contentSize
// and 0: window 1 and content 1.5 allow -0.5 to 0.
float SlidingWindow::clampOffset(float f, float windowSize, float contentSize) const {
    if (f < windowSize - contentSize)
        return windowSize - contentSize;
    if (f > 0.0f)
        return 0.0f;
    return f;
}

void SlidingWindow::scroll(float dx, float dy, bool byButton) {
    // Only the target jumps here; update covers the distance over the following calls.
    if (byButton) {
        if (mScrollX)
            mTargetOffsetX = clampOffset(mTargetOffsetX + dx, width(), mContentWidth);
        if (mScrollY)
            mTargetOffsetY = clampOffset(mTargetOffsetY + dy, height(), mContentHeight);
        return;
    }
    const float oldX = mChildOffsetX, oldY = mChildOffsetY;
    if (mScrollX)
        mChildOffsetX = clampOffset(mChildOffsetX + dx, width(), mContentWidth);
    if (mScrollY)
        mChildOffsetY = clampOffset(mChildOffsetY + dy, height(), mContentHeight);
    // Measured after clamping, so that at the end of the content, where the offset stops, the
    // arrows are not shifted either.
    const float mx = mChildOffsetX - oldX, my = mChildOffsetY - oldY;
    // The arrows stay still on screen while the content moves.
    Control* buttons[4] = {mUpButton, mDownButton, mExtraButtons[0], mExtraButtons[1]};
    for (Control* b : buttons)
        if (b) {
            b->mLeft -= mx, b->mRight -= mx;
            b->mTop -= my, b->mBottom -= my;
        }
}

bool SlidingWindow::onMouseDown(float, float) {
    return mScrollX || mScrollY;
}

bool SlidingWindow::onMouseDrag(float, float, float, float) {
    return mScrollX || mScrollY;
}

bool SlidingWindow::onGuiAction(int action) {
    // Set before the base class moves the focus; update reads it to tell menu navigation from
    // other focus changes.
    mMovedByAction = true;
    return Control::onGuiAction(action);
}

void SlidingWindow::update(float seconds) {
    if (mScrollX || mScrollY) {
        // At 0.016 seconds a call moves at most 0.008, so an arrow step of 0.176 takes about 0.35
        // seconds. Clamping the remaining distance makes the last move end on the target without
        // overshooting.
        const float limit = 0.5f * seconds;
        scroll(std::clamp(mTargetOffsetX - mChildOffsetX, -limit, limit),
               std::clamp(mTargetOffsetY - mChildOffsetY, -limit, limit), false);
    }
    for (std::size_t i = 2; i < mChildren.size(); ++i) {
        Control* child = mChildren[i];
        // The visible part of the child space runs from -offset to the
        // window's height - offset (children lie in the child space, whose
        // origin is the window's top).
        const bool hidden = (height() - mChildOffsetY) < (child->mTop + child->mBottom) / 2.0f ||
                            -mChildOffsetY > child->mBottom;
        // Written at every update, so an mEnabled set elsewhere on these children does not last.
        // With height 1 and offset -0.5 the view is 0.5 to 1.5: a child from 1.45 to 1.65 is off
        // because its middle is below, one from 0.3 to 0.55 stays on.
        child->mEnabled = !hidden;
    }
    if (!mFollowFocus || !mMovedByAction || lastInputWasPointer() || !(mScrollX || mScrollY))
        return;
    Control* focused = nullptr;
    for (std::size_t i = 2; i < mChildren.size() && !focused; ++i)
        if (mChildren[i]->isFocused())
            focused = mChildren[i];
    if (!focused)
        return;
    // Going right from an arrow leads back to the child that has the focus now.
    Control* buttons[4] = {mUpButton, mDownButton, mExtraButtons[0], mExtraButtons[1]};
    for (Control* b : buttons)
        if (b)
            b->mNeighbours[guiRight] = focused;
    if (mScrollY && (focused->mTop < mChildOffsetY || focused->mBottom > mChildOffsetY + height())) {
        // One request per navigation action: scroll adds to the target, so a flag left set would
        // add again at the next update.
        mMovedByAction = false;
        scroll(0.0f, (focused->height() - focused->mTop) - mChildOffsetY, true);
    }
}

void SlidingWindow::render() {
    if (mHidden)
        return;
    float left = mLeft - 0.1f, top = mTop, right = mRight, bottom = mBottom;
    // Positions are relative to the parent, so the parents' corners are summed up to get screen
    // coordinates.
    for (const Control* c = mParent; c; c = c->mParent) {
        left += c->mLeft, right += c->mLeft;
        top += c->mTop, bottom += c->mTop;
    }
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Both axes are measured in screen heights, hence the one factor. GL counts y from the bottom:
    // with 1000 pixels, top 0.25 and bottom 0.75 give y = 251 and a height of 499. Sizes are held
    // at 0 or more because glScissor rejects negative ones.
    const float h = static_cast<float>(viewport[3]);
    glPushAttrib(GL_SCISSOR_BIT | GL_ENABLE_BIT);
    glScissor(static_cast<GLint>(left * h + 1.0f), static_cast<GLint>((1.0f - bottom) * h + 1.0f),
              std::max(0, static_cast<GLsizei>((right - left) * h - 1.0f)),
              std::max(0, static_cast<GLsizei>((bottom - top) * h - 1.0f)));
    glEnable(GL_SCISSOR_TEST);
    Control::render();
    glPopAttrib();
}

} // namespace zv::gui
