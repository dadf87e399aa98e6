#pragma once
// The toolkit's widgets: buttons, labels, check boxes, pictures and
// separators (gui/Gui.h has the base and the input entry points; windows are
// in gui/Window.h, the slider in gui/Slider.h).
//
// Main thread only.

#include <string>

#include "gui/Gui.h"
#include "render/Texture.h"

namespace zv::gui {

// A clickable, optionally textured rectangle with a frame and a label. Every
// press flashes it for half a second and queues the select sound; hovering a
// button that has a focus image takes the focus.
class Button : public Control {
public:
    Button();
    ~Button() override;

    void draw() override;
    bool onMouseMove(float x, float y, float previousX, float previousY) override;
    bool onMouseDown(float x, float y) override;
    void update(float seconds) override;
    void setFocused(bool focused, bool silent) override;

    void setImage(const Ref<Texture>& image);
    void setFocusImage(const Ref<Texture>& image);
    Ref<Texture> getImage() const { return mImage; }

    float mPressTimer = 0.0f;
    bool mDrawFrame = true;
    bool mRectangleImage = false;
    float mPulsePhase = -1.0f;
    float mPulse = -1.0f;
    float mDisabledBrightness = 0.5f;
    float mUnfocusedBrightness = 1.0f;
    float mPadX = 0.0f, mPadY = 0.0f;
    bool mFlipX = false, mFlipY = false;
    Ref<Texture> mImage;
    Ref<Texture> mFocusImage;
    Ref<Texture> mNormalImage;
};

// A button that calls a plain function with a stored parameter when pressed
// (its result is the press result) and another on every pointer move over it.
template <class T> class CallbackButton : public Button {
public:
    using Click = bool (*)(T*);
    using Hover = void (*)(T*);

    ~CallbackButton() override {
        if (mOwnsParam)
            delete mParam;
    }
    bool onMouseMove(float x, float y, float previousX, float previousY) override {
        Button::onMouseMove(x, y, previousX, previousY);
        if (mHover) {
            if (mParent)
                mParent->screenToLocal(x, y);
            if (mLeft <= x && x <= mRight && mTop <= y && y <= mBottom)
                mHover(mParam);
        }
        return false;
    }
    bool onMouseDown(float x, float y) override {
        Button::onMouseDown(x, y);
        return mClick ? mClick(mParam) : true;
    }
    // Does not free a parameter owned before.
    virtual void setCallbackParam(T* param, bool owns) {
        mParam = param;
        mOwnsParam = owns;
    }

    T* mParam = nullptr;
    bool mOwnsParam = false;
    Click mClick = nullptr;
    Hover mHover = nullptr;
};

// A button that takes its modal window off the screen before it acts as a
// button press.
class CloseWindowButton : public Button {
public:
    bool onMouseDown(float x, float y) override;
};

// A label: one string drawn with the control's font inside the rectangle,
// aligned left (any value but 2 and 3), centred (2) or right (3), vertically
// centred or, in multi-line mode, from the top and wrapped to the width. The
// string shown is the wide source, else the narrow source, else nothing;
// pages bind a label by pointing a source at a string they keep.
class Text : public Control {
public:
    Text();

    void setText(const std::u16string& text) override;
    void setText(const std::string& text) override;
    void setText(const char* text) override;
    std::string getText() const override;
    void draw() override;

    // The font size that fits the shown text into the width (auto-fit only).
    void fitToWidth();
    std::u16string shownText() const;
    // The shown text cut to mMaxChars with "..." when longer.
    std::u16string drawnText() const;

    std::u16string mOwnText;
    std::u16string* mWideSource = &mOwnText;
    std::string* mNarrowSource = nullptr;
    float mBackColor[4] = {0.0f, 0.0f, 0.0f, -1.0f};
    int mMaxChars = -1;
    bool mMultiLine = false;
    bool mAutoFit = false;
    float mFitSize = -1.0f;
};

// A line from the top-left to the bottom-right corner.
class Separator : public Control {
public:
    void draw() override;
    float mLineWidth = 1.0f;
};

// A square at the left end of the rectangle with a label beside it; a press
// toggles the bound flag.
class CheckBox : public Control {
public:
    using Toggle = void (*)(bool oldValue, bool newValue, void* param);

    CheckBox();
    Rect getBounds() const override;
    void draw() override;
    bool onMouseDown(float x, float y) override;
    // Null: the box's own flag. Returns the flag now in use.
    bool* bindValue(bool* value);

    bool mOwnValue = true;
    bool* mValue = &mOwnValue;
    Toggle mOnToggle = nullptr;
    void* mOnToggleParam = nullptr;
};

// A textured rectangle, texture row 0 at the top edge.
class Picture : public Control {
public:
    void draw() override;
    void setImage(const Ref<Texture>& image);

    Ref<Texture> mImage;
    bool mRectangleImage = false;
    bool mAdditive = false;
};

} // namespace zv::gui
