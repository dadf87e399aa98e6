/*
 * Draws a slider and turns presses, drags and menu steps into writes to the float behind mValue.
 * The input handlers work out a new value and pass it to store, which writes it and reports the
 * change; draw reads the value back and runs the press mapping in reverse, so the knob lands under
 * the pointer. Call setRange again after changing mDecimals, because getBounds relies on the text
 * width it computed.
 */
#include "gui/Slider.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "gui/Font.h"
#include "gui/GuiDraw.h"
#include "render/GL.h"

namespace zv::gui {

// Grows the track's rectangle by the room for the number: line height 0.04 and text width 5 add
// 0.04 + 0.1 = 0.14 on the right.
Rect template_slider<float>::getBounds() const {
    Rect bounds{mLeft, mTop, mRight, mBottom};
    if (mFont.isNull())
        return bounds;
    const float h = mFont->getLineHeight();
    bounds.right += h + static_cast<float>(mTextWidth) * h / 2.0f;
    if (h > mBottom - mTop)
        bounds.bottom = mTop + h;
    return bounds;
}

void template_slider<float>::setRange(float minimum, float maximum) {
    mMin = minimum;
    mMax = maximum;
    // The larger magnitude decides the width: for 0 to 50, two divisions by ten give 3, and 3
    // decimals with their point make it 7.
    float m = std::max(std::fabs(minimum), std::fabs(maximum));
    mTextWidth = 1;
    while (m > 1.0f) {
        m *= 0.1f;
        ++mTextWidth;
    }
    if (mDecimals != 0)
        mTextWidth += mDecimals + 1;
}

void template_slider<float>::store(float value) {
    // Kept before the write, since the callback gets both values and runs once the new one is in
    // place.
    const float old = *mValue;
    *mValue = value;
    if (mOnChange)
        mOnChange(old, value, mOnChangeParam);
}

bool template_slider<float>::onMouseDown(float x, float) {
    // The knob is 2q wide, so its centre travels from a to b only. Halfway along, an exponent of 2
    // stores a quarter of the range.
    const float q = (mBottom - mTop) / 4.0f;
    const float a = mLeft + q, b = mRight - q;
    const float p = b > a ? std::clamp((x - a) / (b - a), 0.0f, 1.0f) : 0.0f;
    store(mMin + std::pow(p, mExponent) * (mMax - mMin));
    return true;
}

bool template_slider<float>::onMouseUp(float, float) {
    // The value before the press is not kept, so both arguments are the current one.
    if (mOnRelease)
        mOnRelease(*mValue, *mValue, mOnReleaseParam);
    return true;
}

bool template_slider<float>::onMouseDrag(float, float, float toX, float toY) {
    return onMouseDown(toX, toY);
}

bool template_slider<float>::onGuiAction(int action) {
    if (action == guiActivate || action == guiCancel)
        return true;
    if (action != guiLeft && action != guiRight)
        return Control::onGuiAction(action);
    const float v = *mValue, s = mStep;
    if (s <= 0.0f)
        return true;
    // Steps land on multiples of mStep: 0.37 with step 0.1 has f = 0.7 and goes left to 0.3 or
    // right to 0.4. trunc leaves f negative for negative values, hence the two sign cases.
    float f = v / s - std::trunc(v / s);
    float candidate = v;
    if (action == guiLeft) {
        if (f < 0.0f)
            f += 1.0f;
        candidate = v - f * s;
        // Already on a multiple: one whole step down.
        if (f < 0.001f)
            candidate -= s;
    } else {
        const float toNext = f >= 0.0f ? 1.0f - f : -f;
        candidate = v + toNext * s;
        // Just short of a multiple the move would be invisible, so a whole step is added: 0.2995
        // goes to 0.4.
        if (toNext < 0.01f)
            candidate += s;
    }
    store(std::clamp(candidate, mMin, mMax));
    return true;
}

float template_slider<float>::shownValue() const {
    float n = *mValue * mDisplayScale + mDisplayOffset;
    if (mDecimals == 0)
        return std::floor(n + 0.5f);
    // Integer division: mDecimals of 3 gives r = 100, so 0.126 is shown as 0.13.
    const float r = std::pow(10.0f, static_cast<float>((mDecimals + 1) / 2));
    return std::floor(n * r + 0.5f) / r;
}

void template_slider<float>::draw() {
    const float q = (mBottom - mTop) / 4.0f;
    const float a = mLeft + q, b = mRight - q;
    gui::setColor(mColor);
    frameRect(mLeft, mTop, mRight, mBottom);

    const float range = mMax - mMin;
    const float t = range != 0.0f ? std::clamp((*mValue - mMin) / range, 0.0f, 1.0f) : 0.0f;
    // Inverse of the power in onMouseDown: a quarter of the range with exponent 2 puts the knob
    // halfway.
    const float u = std::pow(t, 1.0f / mExponent);
    const float c = (1.0f - u) * a + u * b;
    gui::setColor(mColor, mFocused ? 0.6f : 0.3f);
    fillRect(c - q, mTop, c + q, mBottom);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    frameRect(c - q, mTop, c + q, mBottom);

    if (mFont.isValid()) {
        Font& font = *mFont;
        const float h = font.getLineHeight();
        const float y = (mTop + mBottom) / 2.0f - h / 2.0f;
        gui::setColor(mTextColor, 0.5f);
        const float x = std::max(0.0f, (mLeft + mRight) / 2.0f - font.measureWidth(mText) / 2.0f);
        glTranslatef(x, y, 0.0f);
        font.resetCursor();
        font.drawText(mText);
        glTranslatef(-x, -y, 0.0f);

        gui::setColor(mTextColor, 0.8f);
        const float n = shownValue();
        // A negative number starts half a line height further left, which leaves its digits room
        // for the minus sign.
        const float vx = mRight + h / 2.0f + (n >= 0.0f ? h / 2.0f : 0.0f);
        std::ostringstream text;
        text << n;
        glTranslatef(vx, y, 0.0f);
        font.resetCursor();
        font << text.str();
        glTranslatef(-vx, -y, 0.0f);
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    drawFocusHighlight({mLeft, mTop, mRight, mBottom}, 0.003f);
}

} // namespace zv::gui
