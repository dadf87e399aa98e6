#pragma once
// The widget toolkit: the base of every widget, the one focused control, the
// stack of modal controls, the pointer and the interface sounds.
//
// Widgets form trees of zv::gui::Control. Coordinates are floats in the 2D
// space of zv::begin2D: x from 0 at the left to the aspect ratio (width /
// height) at the right, y from 0 at the top to 1 at the bottom. A control's
// rectangle lies in its parent's child space, whose origin is the parent's
// top-left corner shifted by its child offset (scrolling windows move it).
//
// The game states feed the toolkit every frame: menu actions go to the
// focused control (zv::gui::sendAction with 0 left, 1 right, 2 up, 3 down,
// 4 activate, 5 cancel), the pointer as screen positions. Only the control on
// top of the modal stack is drawn (zv::gui::render), updated
// (zv::gui::update) and offered pointer moves and presses; actions, pointer
// releases and drags go to the focused control wherever it lies.
//
// Main thread only; nothing is locked.

#include <string>
#include <vector>

#include "core/Ref.h"

namespace zv {
class Font;
class SoundEffect;
} // namespace zv

namespace zv::gui {

struct Rect {
    float left, top, right, bottom;
};

// Seeds the colours of new controls and holds the interface sounds.
struct Defaults {
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float outlineColor[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    float textColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Ref<SoundEffect> selectSound;
    Ref<SoundEffect> focusSound;
    ~Defaults();
};
extern Defaults defaults;

// Menu action ids.
enum GuiAction : int { guiLeft = 0, guiRight = 1, guiUp = 2, guiDown = 3, guiActivate = 4, guiCancel = 5 };

class Control {
public:
    Control();
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // A larger rectangle for controls that draw beyond their own.
    virtual Rect getBounds() const;
    virtual void setText(const std::u16string& text);
    virtual void setText(const std::string& text);
    virtual void setText(const char* text);
    virtual std::string getText() const;
    virtual const std::u16string& getWideText() const { return mText; }
    // Deletes the child; false when it is not a child. The last child takes
    // its place in the list.
    virtual bool removeChild(Control* child);
    virtual void removeAllChildren();
    // The control and its subtree, scaled about the child-space origin.
    virtual void render();
    // A second pass over the subtree for what lies above everything.
    virtual void renderOverlay();
    virtual void draw() {}
    virtual void drawOverlay() {}
    // Screen coordinates.
    virtual bool onMouseMove(float x, float y, float previousX, float previousY);
    // A point in the parent's child space; (-1, -1) from the activate action.
    virtual bool onMouseDown(float x, float y);
    virtual bool onMouseUp(float x, float y);
    virtual bool onGuiAction(int action);
    virtual bool onMouseDrag(float fromX, float fromY, float toX, float toY);
    virtual void update(float seconds);
    // Only the focus functions below call this.
    virtual void setFocused(bool focused, bool silent);

    // False when the control is already a child; a previous parent keeps it
    // in its list.
    bool addChild(Control* child);
    void setFont(const Ref<Font>& font);
    const Ref<Font>& getFont() const { return mFont; }
    // A screen point into this control's child space.
    void screenToLocal(float& x, float& y) const;
    void updateTree(float seconds);
    bool mouseMoveTree(float x, float y, float previousX, float previousY);
    // (x, y) in the parent's child space.
    bool mouseDownTree(float x, float y);
    void drawOutline();
    // The rectangle grown by grow on every side, filled in a soft additive
    // orange while focused.
    void drawFocusHighlight(const Rect& rect, float grow);

    void setRect(float left, float top, float right, float bottom) {
        mLeft = left, mTop = top, mRight = right, mBottom = bottom;
    }
    float width() const { return mRight - mLeft; }
    float height() const { return mBottom - mTop; }
    bool isFocused() const { return mFocused; }
    const std::vector<Control*>& children() const { return mChildren; }
    static void assignColor(float (&target)[4], float r, float g, float b, float a) {
        target[0] = r, target[1] = g, target[2] = b, target[3] = a;
    }

    float mLeft = 0.0f, mTop = 0.0f, mRight = 0.0f, mBottom = 0.0f;
    std::vector<Control*> mChildren;
    bool mEnabled = true;
    bool mInteractive = true;
    bool mHidden = false;
    std::u16string mText;
    std::string mNarrowText;
    Ref<Font> mFont;
    float mColor[4];
    float mTextColor[4];
    Control* mParent = nullptr;
    Control* mAcceptTarget = nullptr;
    Control* mCancelTarget = nullptr;
    int mTextAlign = 0;
    float mTextOffsetX = 0.0f, mTextOffsetY = 0.0f;
    bool mOutline = false;
    float mOutlineColor[4];
    // Indexed by the action id: 0 left, 1 right, 2 up, 3 down.
    Control* mNeighbours[4] = {nullptr, nullptr, nullptr, nullptr};
    float mChildOffsetX = 0.0f, mChildOffsetY = 0.0f;
    float mScaleX = 1.0f, mScaleY = 1.0f;

protected:
    // One pass over the subtree in the control's scaled frame: the control's
    // own drawing (or overlay), then its children in their offset space.
    void renderPass(bool overlay);

    bool mFocused = false;
};

// The text line height of a font: its size divided by its cell ratio; 0
// without a font.
float lineHeight(const Ref<Font>& font);

Control* getFocus();
// Unfocuses the old control, focuses the new one (null: none) and, unless
// silent, queues the focus sound.
void setFocus(Control* control, bool silent);
void requestSelectSound();
void requestFocusSound();
// Passes the action to the focused control; nothing without one.
void sendAction(int action);

bool isMouseDown();
// Drags the focused control while the button is held; a move walk over the
// top modal tree when the pointer moved by more than 0.001.
void mouseMove(float x, float y);
bool sendMouseMove(float x, float y, float previousX, float previousY);
// Sets the button-held flag; true when a control of the top modal tree took
// the press.
bool mouseDown(float x, float y);
// Clears the button-held flag and sends the release to the focused control,
// in its child space.
bool mouseUp(float x, float y);
// The last pointer position given to mouseMove.
void getPointer(float& x, float& y);
// Whether the last navigation input came from the pointer.
bool lastInputWasPointer();

// True while a modal control is up or a sound is queued.
bool isActive();
void pushModal(Control* control);
// Drops the focus silently and removes the top modal control; false when the
// stack was empty.
bool popModal();
Control* topModal();
// Draws the top modal tree and the pointer, inside begin2D.
void render();
// Updates the top modal tree and plays the queued sound (select wins).
void update(float seconds);

} // namespace zv::gui
