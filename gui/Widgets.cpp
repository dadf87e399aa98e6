/*
 * Draws the basic widgets in immediate-mode OpenGL and handles their mouse input, focus images and
 * bound values. Button setters, focus changes and mouse movement select the current image, which
 * draw then paints with a tint, an optional frame and a label. Text reads its string through a
 * wide or narrow source and can store a smaller font size when its text is set, for draw to apply
 * later. Widgets may share a font, so a drawing or measuring routine that changes its size or
 * wrapping puts the old values back. Current colour is likewise returned to white by the button,
 * separator, check box and picture.
 */
#include "gui/Widgets.h"

#include <algorithm>
#include <cmath>

#include "gui/Font.h"
#include "gui/GuiDraw.h"
#include "render/GL.h"

namespace zv::gui {

namespace {

// A valid reference is not enough: OpenGL reserves name 0 for no texture object, so an image with
// ID 0 counts as absent.
bool holdsTexture(const Ref<Texture>& texture) {
    return texture.isValid() && texture->getTextureID() != 0;
}

// Each byte becomes one code unit with the same value; no multi-byte decoding takes place. The
// unsigned cast matters where char is signed: without it, byte 0xE9 would widen to 0xFFE9.
std::u16string widen(const std::string& text) {
    std::u16string wide(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    return wide;
}

// Keeps only the low byte of each unit. Values up to 0xFF survive a round trip through widen, but
// U+0141 comes out as 0x41, the letter A.
std::string narrow(const std::u16string& text) {
    std::string bytes(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(text[i] & 0xFF);
    return bytes;
}

// Draws the text with the font's pen reset at (x, y).
void drawWidgetTextAt(Font& font, float x, float y, const std::u16string& text) {
    glTranslatef(x, y, 0.0f);
    font.resetCursor();
    font.drawText(text);
    glTranslatef(-x, -y, 0.0f);
}

} // namespace

// Button ------------------------------------------------------------------------------

Button::Button() {
    Control::setText("button");
}

Button::~Button() {
    mImage.release();
    mFocusImage.release();
    mNormalImage.release();
}

void Button::setImage(const Ref<Texture>& image) {
    // This test must run before mNormalImage is replaced, or the old image could no longer be
    // recognised. Two references to the same GL texture also count as a match.
    const bool showingNormal = mImage.get() == mNormalImage.get() ||
                               (mImage.isValid() && mNormalImage.isValid() &&
                                mImage->getTextureID() == mNormalImage->getTextureID());
    mNormalImage = image;
    mRectangleImage = image.isValid() && image->getType() == GL_TEXTURE_RECTANGLE_ARB;
    mImage = showingNormal ? mNormalImage : mFocusImage;
}

void Button::setFocusImage(const Ref<Texture>& image) {
    // Taken before the assignment so that a button showing its old focus image moves on to the new
    // one. The check below falls back to the normal image when the chosen one has no texture.
    const bool showingFocus = mImage.get() == mFocusImage.get();
    mFocusImage = image;
    mImage = showingFocus ? mFocusImage : mNormalImage;
    if (!holdsTexture(mImage))
        mImage = mNormalImage;
}

bool Button::onMouseDown(float, float) {
    mPressTimer = 0.5f;
    requestSelectSound();
    return true;
}

void Button::update(float seconds) {
    // The timer may end one update slightly below zero, for example 0.01 minus 0.016, and the next
    // update sets it to exactly zero.
    if (mPressTimer > 0.0f)
        mPressTimer -= seconds;
    else
        mPressTimer = 0.0f;
    // Draw multiplies this phase by about 1.5 pi, so three units a second give about 2.25 pulses a
    // second.
    mPulsePhase += 3.0f * seconds;
}

void Button::setFocused(bool focused, bool silent) {
    Control::setFocused(focused, silent);
    mImage = focused && holdsTexture(mFocusImage) ? mFocusImage : mNormalImage;
}

// Returns false on each path, even when the button takes focus. Without a focus texture, hovering
// changes neither focus nor image.
bool Button::onMouseMove(float x, float y, float, float) {
    if (!holdsTexture(mFocusImage))
        return false;
    if (mParent)
        mParent->screenToLocal(x, y);
    const bool over = mLeft <= x && x <= mRight && mTop <= y && y <= mBottom;
    // An enabled button that already has focus keeps its focus image after the pointer leaves;
    // only an unfocused one needs the pointer inside its edges.
    if ((mFocused || over) && mEnabled) {
        if (!mFocused)
            setFocus(this, false);
        mImage = mFocusImage;
    } else {
        mImage = mNormalImage;
    }
    return false;
}

void Button::draw() {
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Opacity for a button without a texture: 0.375 right after a press (0.25 + 0.25 * 0.5),
    // fading back to 0.25. A textured button replaces it with 1 below.
    float a = 0.25f + 0.25f * mPressTimer;
    float brightness = mEnabled ? 1.0f : mDisabledBrightness;
    if (!mFocused)
        brightness *= mUnfocusedBrightness;

    float uMax = 1.0f, vMax = 1.0f;
    GLenum target = GL_TEXTURE_2D;
    const bool textured = holdsTexture(mImage);
    if (textured) {
        setActiveTextureUnit(GL_TEXTURE0);
        mImage->bind();
        // Rectangle textures are addressed in texels rather than from 0 to 1, so a width of 256
        // gives a right edge of 255.
        if (mRectangleImage) {
            uMax = static_cast<float>(mImage->getWidth()) - 1.0f;
            vMax = static_cast<float>(mImage->getHeight()) - 1.0f;
            target = GL_TEXTURE_RECTANGLE_ARB;
        }
        glEnable(target);
        a = 1.0f;
    }
    // The sine is shifted into the range 0 to 1, so a pulsing button swings between invisible and
    // its full opacity.
    if (mPulse > 0.0f)
        a = std::clamp(a * (0.5f + 0.5f * std::sin(mPulsePhase * 4.712389f)), 0.0f, 1.0f);
    // Brightness scales alpha as well as colour, so a dimmed button also becomes more transparent.
    // The disabled and unfocused factors multiply when both apply.
    glColor4f(mColor[0] * brightness, mColor[1] * brightness, mColor[2] * brightness,
              mColor[3] * brightness * a);

    // Padding enlarges the painted quad and frame only; the hover test in onMouseMove uses the
    // unpadded edges.
    const float x0 = mLeft - mPadX, y0 = mTop - mPadY, x1 = mRight + mPadX, y1 = mBottom + mPadY;
    float uA = 0.0f, uB = uMax, vA = 0.0f, vB = vMax;
    if (mFlipX)
        std::swap(uA, uB);
    if (mFlipY)
        std::swap(vA, vB);
    // Texture row 0 lies at the bottom of the button.
    glBegin(GL_QUADS);
    glTexCoord2f(uA, vA);
    glVertex2f(x0, y1);
    glTexCoord2f(uB, vA);
    glVertex2f(x1, y1);
    glTexCoord2f(uB, vB);
    glVertex2f(x1, y0);
    glTexCoord2f(uA, vB);
    glVertex2f(x0, y0);
    glEnd();
    glDisable(target);

    const float r = mColor[0] * brightness, g = mColor[1] * brightness, b = mColor[2] * brightness;
    if (mDrawFrame) {
        glColor4f(r, g, b, mColor[3] * brightness);
        frameRect(x0, y0, x1, y1);
        if (mFocused) {
            // Bright corners fading towards the middle of each side.
            constexpr float inset = 0.0025f;
            const float l = x0 + inset, t = y0 + inset, rr = x1 - inset, bb = y1 - inset;
            const float points[8][3] = {{l, t, 1.0f},
                                        {(l + rr) / 2, t, 0.0f},
                                        {rr, t, 1.0f},
                                        {rr, (t + bb) / 2, 0.0f},
                                        {rr, bb, 1.0f},
                                        {(l + rr) / 2, bb, 0.0f},
                                        {l, bb, 1.0f},
                                        {l, (t + bb) / 2, 0.0f}};
            glBegin(GL_LINE_LOOP);
            for (const auto& p : points) {
                glColor4f(r, g, b, p[2]);
                glVertex2f(p[0], p[1]);
            }
            glEnd();
        }
    }

    glColor4f(mTextColor[0] * brightness, mTextColor[1] * brightness, mTextColor[2] * brightness,
              mTextColor[3] * brightness);
    if (mFont.isValid()) {
        const float w = mFont->measureWidth(mText);
        const float k = mFont->getLineHeight();
        // Right alignment is the default for values other than 0, 1 and 2. Centring uses the
        // padded box, while left and right use the unpadded edges.
        float x = mRight - w;
        if (mTextAlign == 0 || mTextAlign == 2)
            x = (x0 + x1) / 2.0f - w / 2.0f;
        else if (mTextAlign == 1)
            x = mLeft;
        const float y = (y0 + y1) / 2.0f - k / 2.0f;
        drawWidgetTextAt(*mFont, x + mTextOffsetX, y + mTextOffsetY, mText);
    }
    // GL_ENABLE_BIT does not cover the current colour, so popping the attributes would leave the
    // label's colour active for later drawing.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

bool CloseWindowButton::onMouseDown(float x, float y) {
    popModal();
    return Button::onMouseDown(x, y);
}

// Text --------------------------------------------------------------------------------

Text::Text() {
    // The default colour is copied at construction, so changing the defaults later does not
    // recolour existing labels.
    std::copy(std::begin(defaults.textColor), std::end(defaults.textColor), std::begin(mColor));
}

void Text::setText(const std::u16string& text) {
    if (mWideSource)
        *mWideSource = text;
    else if (mNarrowSource)
        *mNarrowSource = narrow(text);
    mOwnText = text;
    fitToWidth();
}

void Text::setText(const std::string& text) {
    if (mWideSource)
        *mWideSource = widen(text);
    else if (mNarrowSource)
        *mNarrowSource = text;
    mOwnText = widen(text);
    fitToWidth();
}

void Text::setText(const char* text) {
    const std::string bytes(text ? text : "");
    if (mWideSource)
        *mWideSource = widen(bytes);
    else if (mNarrowSource)
        *mNarrowSource = bytes;
    fitToWidth();
}

std::string Text::getText() const {
    return mNarrowSource ? *mNarrowSource : std::string();
}

// The wide source wins when both are bound, the same order in which setText picks its target. With
// neither bound the label is empty.
std::u16string Text::shownText() const {
    if (mWideSource)
        return *mWideSource;
    if (mNarrowSource)
        return widen(*mNarrowSource);
    return {};
}

// The limit includes the dots: with a limit of 10, a 15-character text becomes 7 characters plus
// three dots. Limits of 1 to 3 leave just the dots, and zero or less turns trimming off.
std::u16string Text::drawnText() const {
    std::u16string text = shownText();
    if (mMaxChars > 0 && text.size() > static_cast<std::size_t>(mMaxChars))
        text = text.substr(0, static_cast<std::size_t>(std::max(0, mMaxChars - 3))) + u"...";
    return text;
}

// Finds the size by shrinking the font in steps of 0.0001 until the untrimmed text fits. A result
// of zero or less makes draw keep the font's ordinary size: -1 means fitting is off or there is no
// font, and a search that runs below zero ends negative.
void Text::fitToWidth() {
    if (!mAutoFit || mFont.isNull()) {
        mFitSize = -1.0f;
        return;
    }
    const std::u16string text = shownText();
    const float s0 = mFont->getSize();
    mFitSize = s0;
    const Rect bounds = getBounds();
    const float width = bounds.right - bounds.left;
    if (width < 0.01f)
        return;
    while (mFont->measureWidth(text) > width) {
        mFitSize -= 0.0001f;
        if (mFitSize < 0.0f)
            break;
        mFont->setSize(mFitSize);
    }
    // The search resized the font object itself, so other users of it would inherit the trial size
    // without this.
    mFont->setSize(s0);
}

void Text::draw() {
    if (mFont.isNull())
        return;
    Font& font = *mFont;
    const float offset = mMultiLine ? 0.0f : (height() - font.getLineHeight()) / 2.0f;
    if (mBackColor[3] > 0.0f) {
        setColor(mBackColor);
        fillRect(mLeft, mTop, mRight, mBottom);
    }
    setColor(mColor);
    const std::u16string text = drawnText();
    const float s0 = font.getSize();
    if (mAutoFit && mFitSize > 0.0f)
        font.setSize(mFitSize);
    // Alignment 2 centres, 3 aligns right and other values stay left. The fitted size is already
    // set, so the width measured here is the width drawn.
    float x = mLeft;
    if (mTextAlign == 2)
        x = (mLeft + mRight) / 2.0f - font.measureWidth(text) / 2.0f;
    else if (mTextAlign == 3)
        x = mRight - font.measureWidth(text);
    glTranslatef(x, mTop + offset, 0.0f);
    font.resetCursor();
    if (mMultiLine) {
        const std::uint32_t columns = font.getWrapColumns();
        const bool wrapping = font.isWrapping();
        const float lh = font.getLineHeight();
        // Columns are estimated by treating a character as wide as the line is high: a width of
        // 400 and line height of 20 give 20 columns. A zero line height keeps the old count and
        // avoids dividing by zero.
        font.setWrapColumns(lh > 0.0f ? static_cast<std::uint32_t>(width() / lh) : columns);
        font.setWrapping(true);
        font.drawText(text);
        font.setWrapping(wrapping);
        font.setWrapColumns(columns);
        // setWrapColumns halves in one language; the old count is restored
        // exactly.
        if (font.getWrapColumns() != columns)
            font.setWrapColumns(columns * 2);
    } else {
        font.drawText(text);
    }
    font.setSize(s0);
    // No matrix is pushed, so the exact opposite translation must follow, or later widgets would
    // be displaced.
    glTranslatef(-x, -(mTop + offset), 0.0f);
}

// Separator, check box, picture ----------------------------------------------------------

void Separator::draw() {
    // Saves the line width, so the separator's own width does not carry over to later lines.
    glPushAttrib(GL_LINE_BIT);
    glLineWidth(mLineWidth);
    setColor(mColor);
    drawLine(mLeft, mTop, mRight, mBottom);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

CheckBox::CheckBox() {
    Control::setText("checkbox");
}

// With a font, the area grows to take in the label, and draw passes it to the focus highlight. A
// 16-unit box with a line height of 20 reaches down to mTop + 20.
Rect CheckBox::getBounds() const {
    if (mFont.isNull())
        return Control::getBounds();
    const float w = mFont->measureWidth(mText);
    const float lh = mFont->getLineHeight();
    return {mLeft, mTop, mRight + (mBottom - mTop) + w, lh > height() ? mTop + lh : mBottom};
}

void CheckBox::draw() {
    // The box is a square whose side is the control's height; its width plays no part here.
    const float s = mBottom - mTop;
    glColor4f(mColor[0], mColor[1], mColor[2], mColor[3] * (mFocused ? 0.5f : 0.25f));
    fillRect(mLeft, mTop, mLeft + s, mBottom);
    glColor4f(mColor[0], mColor[1], mColor[2], 1.0f);
    frameRect(mLeft, mTop, mLeft + s, mBottom);
    if (*mValue) {
        drawLine(mLeft, mTop, mLeft + s, mBottom);
        drawLine(mLeft + s, mTop, mLeft, mBottom);
    }
    if (mFont.isValid()) {
        setColor(mTextColor);
        drawWidgetTextAt(*mFont, mLeft + s, mTop, u" " + mText);
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    drawFocusHighlight(getBounds(), 0.003f);
}

// The value is flipped before the callback runs, so the callback receives the old and new states
// and already finds the bound variable updated.
bool CheckBox::onMouseDown(float, float) {
    const bool old = *mValue;
    *mValue = !old;
    if (mOnToggle)
        mOnToggle(old, *mValue, mOnToggleParam);
    return true;
}

// Null returns the check box to its own storage, so mValue stays usable. A bound variable must
// outlive the binding, because draw and onMouseDown dereference it. Its current value is kept as
// it is; nothing is copied between the two.
bool* CheckBox::bindValue(bool* value) {
    mValue = value ? value : &mOwnValue;
    return mValue;
}

void Picture::setImage(const Ref<Texture>& image) {
    mImage.assign(image);
    mRectangleImage = mImage.isValid() && mImage->getType() == GL_TEXTURE_RECTANGLE_ARB;
}

void Picture::draw() {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    // Additive mode sums the image with what lies behind it, so black areas leave the background
    // unchanged and alpha is ignored.
    if (mAdditive)
        glBlendFunc(GL_ONE, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (holdsTexture(mImage)) {
        setActiveTextureUnit(GL_TEXTURE0);
        mImage->bind();
        float tu = 1.0f, tv = 1.0f;
        GLenum target = GL_TEXTURE_2D;
        if (mRectangleImage) {
            tu = static_cast<float>(mImage->getWidth()) - 1.0f;
            tv = static_cast<float>(mImage->getHeight()) - 1.0f;
            target = GL_TEXTURE_RECTANGLE_ARB;
        }
        glEnable(target);
        glBegin(GL_QUADS);
        // Texture row 0 lies at the top here, the opposite of an unflipped Button.
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(mLeft, mTop);
        glTexCoord2f(tu, 0.0f);
        glVertex2f(mRight, mTop);
        glTexCoord2f(tu, tv);
        glVertex2f(mRight, mBottom);
        glTexCoord2f(0.0f, tv);
        glVertex2f(mLeft, mBottom);
        glEnd();
        glDisable(target);
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

} // namespace zv::gui
