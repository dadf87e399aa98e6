/*
 * Implements the widget base class and the state the widgets share: the focus, the stack of modal
 * controls, the pointer and the queued sounds. Drawing, updates, pointer moves and presses enter
 * at the top modal control and run down its tree, while key actions, drags and releases go
 * straight to the focused control. A press that a control handles gives it the focus, which ties
 * the two paths together. Sounds are only flagged when requested and start in the next update.
 */
#include "gui/Gui.h"

#include <algorithm>

#include "gui/Font.h"
#include "gui/GuiDraw.h"
#include "render/GL.h"
#include "sound/SoundEffect.h"

namespace zv::gui {

Defaults defaults;

Defaults::~Defaults() {
    focusSound.release();
    selectSound.release();
}

namespace {

// Not owned. The Control destructor clears it, so it does not outlive the control it points to.
Control* focus = nullptr;
// Not owned either: popModal does not delete, and a control has to be popped before it is
// destroyed. Only the last entry is drawn, updated and sent pointer input.
std::vector<Control*> modalStack;
bool buttonHeld = false;
float pointerX = 0.0f;
float pointerY = 0.0f;
// Flags rather than counters, so several requests before an update give one sound.
bool selectSoundQueued = false;
bool focusSoundQueued = false;
// Set by a pointer move through a control tree, cleared by a key action.
bool pointerInput = false;

void copyColor(float (&to)[4], const float (&from)[4]) {
    std::copy(std::begin(from), std::end(from), std::begin(to));
}

// The edges count as inside, so a point on a shared edge belongs to both neighbours and the
// earlier child is asked first.
bool inside(const Control& c, float x, float y) {
    return c.mLeft <= x && x <= c.mRight && c.mTop <= y && y <= c.mBottom;
}

} // namespace

// Drawing steps ---------------------------------------------------------------------

void fillRect(float left, float top, float right, float bottom) {
    glBegin(GL_QUADS);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
    glEnd();
}

void frameRect(float left, float top, float right, float bottom) {
    glBegin(GL_LINE_LOOP);
    glVertex2f(left, top);
    glVertex2f(right, top);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
    glEnd();
}

void drawLine(float x0, float y0, float x1, float y1) {
    glBegin(GL_LINES);
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glEnd();
}

void setColor(const float (&rgba)[4], float alphaFactor) {
    glColor4f(rgba[0], rgba[1], rgba[2], rgba[3] * alphaFactor);
}

// Zero without a font, so callers need no check of their own.
float lineHeight(const Ref<Font>& font) {
    return font.isValid() ? font->getLineHeight() : 0.0f;
}

// Control -----------------------------------------------------------------------------

Control::Control() {
    // The colours are copied, so a later change to the defaults reaches only controls made after
    // it. The font is a copy too, and resizing it leaves other controls alone.
    copyColor(mColor, defaults.color);
    copyColor(mTextColor, defaults.textColor);
    copyColor(mOutlineColor, defaults.outlineColor);
    mFont = zv::getFont("base/interface/courier_tiny.tga", false);
}

// Drops the focus silently, then deletes the children. The parent's list is not touched, so a
// child is to be deleted through removeChild.
Control::~Control() {
    if (mFocused && focus == this)
        setFocus(nullptr, true);
    else if (focus == this)
        focus = nullptr;
    Control::removeAllChildren();
}

Rect Control::getBounds() const {
    return {mLeft, mTop, mRight, mBottom};
}

void Control::setText(const std::u16string& text) {
    mText = text;
    mNarrowText.resize(text.size());
    // Only the low byte survives: 0x0410 becomes 0x10 in the narrow text, while mText keeps the
    // full character.
    for (std::size_t i = 0; i < text.size(); ++i)
        mNarrowText[i] = static_cast<char>(text[i] & 0xFF);
}

void Control::setText(const std::string& text) {
    mNarrowText = text;
    mText.resize(text.size());
    // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    for (std::size_t i = 0; i < text.size(); ++i)
        mText[i] = static_cast<unsigned char>(text[i]);
}

void Control::setText(const char* text) {
    // Null counts as empty text.
    Control::setText(std::string(text ? text : ""));
}

std::string Control::getText() const {
    return mNarrowText;
}

// Deletes the child, so the caller's pointer is dead after true. The last child fills the gap,
// which changes drawing and hit order: A, B, C, D without B becomes A, D, C.
bool Control::removeChild(Control* child) {
    const auto found = std::find(mChildren.begin(), mChildren.end(), child);
    if (found == mChildren.end())
        return false;
    *found = mChildren.back();
    mChildren.pop_back();
    delete child;
    return true;
}

void Control::removeAllChildren() {
    // Taken out of the list first: a child's destructor may look at its
    // parent's list.
    std::vector<Control*> children;
    children.swap(mChildren);
    for (Control* child : children)
        delete child;
}

void Control::render() {
    renderPass(false);
}

void Control::renderOverlay() {
    renderPass(true);
}

// Both passes share this walk; hiding a control hides its children as well.
void Control::renderPass(bool overlay) {
    if (mHidden)
        return;
    const float ax = mLeft + mChildOffsetX, ay = mTop + mChildOffsetY;
    glPushMatrix();
    // Keeps the point (ax, ay) fixed while scaling: with scale 2 and ax = 0.3 the shift is -0.3,
    // and 2 * 0.3 - 0.3 is 0.3 again.
    glTranslatef(-(mScaleX - 1.0f) * ax, -(mScaleY - 1.0f) * ay, 0.0f);
    glScalef(mScaleX, mScaleY, 1.0f);
    if (overlay) {
        drawOverlay();
    } else {
        draw();
        drawOutline();
    }
    if (!mChildren.empty()) {
        // Children are placed relative to this point, so moving a control or its child offset
        // carries them along.
        glTranslatef(ax, ay, 0.0f);
        // Each child through its own pass, which a window may override.
        for (std::size_t i = 0; i < mChildren.size(); ++i) {
            if (overlay)
                mChildren[i]->renderOverlay();
            else
                mChildren[i]->render();
        }
    }
    glPopMatrix();
}

bool Control::onMouseMove(float, float, float, float) {
    return false;
}

// False means not handled: mouseDownTree then puts the old focus back and the search goes on.
bool Control::onMouseDown(float, float) {
    return false;
}

bool Control::onMouseUp(float, float) {
    return false;
}

bool Control::onMouseDrag(float, float, float, float) {
    return false;
}

void Control::update(float) {}

// Only records the state. The focus itself moves through zv::gui::setFocus, which calls this on
// the old and the new control.
void Control::setFocused(bool focused, bool) {
    mFocused = focused;
}

bool Control::onGuiAction(int action) {
    pointerInput = false;
    // The four directions are consecutive values and index mNeighbours directly.
    if (action >= guiLeft && action <= guiDown) {
        // The first enabled control along the chain; a chain of disabled
        // controls that comes back here ends the walk.
        Control* next = mNeighbours[action];
        while (next && next != this && !next->mEnabled)
            next = next->mNeighbours[action];
        if (next && next != this && next->mEnabled) {
            setFocus(next, false);
            return true;
        }
        // With no neighbour to go to, the parent tries its own, so focus can leave a group from
        // any control inside it.
        return mParent ? mParent->onGuiAction(action) : false;
    }
    if (action == guiActivate) {
        // The accept target is pressed as well as this control and does not affect the result. The
        // -1 coordinates stand in for a pointer position.
        if (mAcceptTarget)
            mAcceptTarget->onMouseDown(-1.0f, -1.0f);
        if (mFocused && mEnabled) {
            onMouseDown(-1.0f, -1.0f);
            return true;
        }
        return false;
    }
    // The nearest control up the parent chain with a cancel target decides.
    if (action == guiCancel) {
        if (mCancelTarget) {
            mCancelTarget->onMouseDown(-1.0f, -1.0f);
            return true;
        }
        return mParent ? mParent->onGuiAction(action) : false;
    }
    return false;
}

// Takes ownership. A duplicate is refused because removeAllChildren would delete it twice.
bool Control::addChild(Control* child) {
    if (!child || std::find(mChildren.begin(), mChildren.end(), child) != mChildren.end())
        return false;
    child->mParent = this;
    mChildren.push_back(child);
    return true;
}

void Control::setFont(const Ref<Font>& font) {
    mFont = font;
}

// Subtracts the origins of this control and its ancestors, giving the space its children are
// placed in. With a parent at 0.1 and this control at 0.2, x = 0.5 becomes 0.2. To compare with
// this control's own rectangle, call it on the parent.
void Control::screenToLocal(float& x, float& y) const {
    for (const Control* c = this; c; c = c->mParent) {
        x -= c->mLeft + c->mChildOffsetX;
        y -= c->mTop + c->mChildOffsetY;
    }
}

// Disabling a control also stops updates for everything below it. Children are updated before
// their parent.
void Control::updateTree(float seconds) {
    if (!mEnabled)
        return;
    for (std::size_t i = 0; i < mChildren.size(); ++i)
        mChildren[i]->updateTree(seconds);
    update(seconds);
}

// Goes to the enabled, interactive controls whether or not the pointer is over them, and passes
// the coordinates down unconverted.
bool Control::mouseMoveTree(float x, float y, float previousX, float previousY) {
    pointerInput = true;
    if (!mEnabled || !mInteractive)
        return false;
    for (std::size_t i = 0; i < mChildren.size(); ++i)
        mChildren[i]->mouseMoveTree(x, y, previousX, previousY);
    onMouseMove(x, y, previousX, previousY);
    return false;
}

bool Control::mouseDownTree(float x, float y) {
    if (!mEnabled || !mInteractive)
        return false;
    // Children are asked before this control and even when the point lies outside it, so the
    // innermost taker wins and a child may stick out of its parent.
    const float cx = x - mLeft - mChildOffsetX, cy = y - mTop - mChildOffsetY;
    for (std::size_t i = 0; i < mChildren.size(); ++i)
        if (mChildren[i]->mouseDownTree(cx, cy))
            return true;
    if (!inside(*this, x, y))
        return false;
    Control* previous = focus;
    // The focus is set before the handler runs, so the handler already sees the control focused. A
    // handler that moves the focus itself must return true, or the previous focus is put back over
    // its choice.
    setFocus(this, true);
    const bool handled = onMouseDown(x, y);
    if (!handled)
        setFocus(previous, true);
    return handled;
}

void Control::drawOutline() {
    if (!mOutline)
        return;
    if (mEnabled)
        setColor(mOutlineColor);
    else
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    // Drawn slightly inside the edges, in red for a disabled control.
    frameRect(mLeft + 0.002f, mTop + 0.002f, mRight - 0.002f, mBottom - 0.002f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void Control::drawFocusHighlight(const Rect& rect, float grow) {
    if (!mFocused)
        return;
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    // Adds the orange to what is already drawn instead of covering it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1.0f, 0.6f, 0.2f, 0.1f);
    fillRect(rect.left - grow, rect.top - grow, rect.right + grow, rect.bottom + grow);
    glPopAttrib();
    // The saved enable bits do not include the current colour, so white is set by hand.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// Globals -------------------------------------------------------------------------------

Control* getFocus() {
    return focus;
}

// The old control is told before the new one. Null just clears the focus; unless silent, that
// queues the sound too.
void setFocus(Control* control, bool silent) {
    if (focus)
        focus->setFocused(false, silent);
    focus = control;
    if (focus)
        focus->setFocused(true, silent);
    if (!silent)
        focusSoundQueued = true;
}

void requestSelectSound() {
    selectSoundQueued = true;
}

void requestFocusSound() {
    focusSoundQueued = true;
}

void sendAction(int action) {
    if (focus)
        focus->onGuiAction(action);
}

bool isMouseDown() {
    return buttonHeld;
}

void mouseMove(float x, float y) {
    if (buttonHeld && focus) {
        // The drag starts at the stored pointer position, so it has to be handled before that is
        // overwritten below. It is given in the space of the focused control's parent, like a
        // press.
        float fromX = pointerX, fromY = pointerY, toX = x, toY = y;
        if (focus->mParent) {
            focus->mParent->screenToLocal(fromX, fromY);
            focus->mParent->screenToLocal(toX, toY);
        }
        focus->onMouseDrag(fromX, fromY, toX, toY);
    }
    const float previousX = pointerX, previousY = pointerY;
    pointerX = x;
    pointerY = y;
    // The distance is taken from the previous call, and drags above are sent however small the
    // step.
    if (x - previousX > 0.001f || previousX - x > 0.001f || y - previousY > 0.001f || previousY - y > 0.001f)
        sendMouseMove(x, y, previousX, previousY);
}

bool sendMouseMove(float x, float y, float previousX, float previousY) {
    return modalStack.empty() ? false : modalStack.back()->mouseMoveTree(x, y, previousX, previousY);
}

bool mouseDown(float x, float y) {
    buttonHeld = true;
    return modalStack.empty() ? false : modalStack.back()->mouseDownTree(x, y);
}

bool mouseUp(float x, float y) {
    buttonHeld = false;
    if (!focus)
        return false;
    // The release goes to the focused control wherever the pointer is, measured from that
    // control's own origin.
    focus->screenToLocal(x, y);
    return focus->onMouseUp(x, y);
}

void getPointer(float& x, float& y) {
    x = pointerX;
    y = pointerY;
}

bool lastInputWasPointer() {
    return pointerInput;
}

// A queued sound counts as active, so one requested as the last modal control closes can still be
// played by update.
bool isActive() {
    return !modalStack.empty() || selectSoundQueued || focusSoundQueued;
}

void pushModal(Control* control) {
    if (control)
        modalStack.push_back(control);
}

// Clears the focus even when the stack is empty, and does not hand it to the control below.
bool popModal() {
    if (focus)
        focus->setFocused(false, true);
    focus = nullptr;
    if (modalStack.empty())
        return false;
    modalStack.pop_back();
    return true;
}

Control* topModal() {
    return modalStack.empty() ? nullptr : modalStack.back();
}

void render() {
    if (modalStack.empty())
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The y-down projection turns the widgets' winding round.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    Control* top = modalStack.back();
    // The overlay pass comes after the whole tree, so overlays cover widgets drawn later than
    // their owner.
    top->render();
    top->renderOverlay();
    glLineWidth(2.0f);
    // The pointer goes on top of everything: two strokes from its tip, both about 0.015 long, as
    // 0.010605 is 0.015 times the cosine of 45 degrees.
    glBegin(GL_LINES);
    glVertex2f(pointerX, pointerY);
    glVertex2f(pointerX + 0.010605f, pointerY + 0.010605f);
    glVertex2f(pointerX, pointerY);
    glVertex2f(pointerX, pointerY + 0.015f);
    glEnd();
    glLineWidth(1.0f);
    glPopAttrib();
}

void update(float seconds) {
    if (!modalStack.empty())
        modalStack.back()->updateTree(seconds);
    // Sounds requested by the updates just run are included. The select sound wins over the focus
    // sound, and both flags are cleared even if nothing could be played.
    if (selectSoundQueued && defaults.selectSound.isValid())
        defaults.selectSound->restart();
    else if (focusSoundQueued && defaults.focusSound.isValid())
        defaults.focusSound->restart();
    selectSoundQueued = false;
    focusSoundQueued = false;
}

} // namespace zv::gui
