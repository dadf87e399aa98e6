#pragma once
// Windows: the plain container and the slot window that lays its controls
// out in rows.
//
// Main thread only.

#include <string>
#include <vector>

#include "gui/Widgets.h"

namespace zv::gui {

// A filled rectangle that can hand the focus to a default child.
class Window : public Control {
public:
    Window();
    void draw() override;
    // Focused with a default child: the child takes the focus instead.
    void setFocused(bool focused, bool silent) override;

    Control* mDefaultChild = nullptr;
};

// A window that places its controls in slots: rows stacked from the top,
// each aligned left, centred or right. Labels and buttons are sized from
// their text; the content is clipped to the window and, when allowed,
// scrolls by dragging or follows the focused control.
class SlotWindow : public Window {
public:
    struct Entry {
        float width, height; // below 0: the control's bounds
        Control* control;
    };
    struct Slot {
        std::vector<Entry> entries;
        int align = 0; // 0: the window's mSlotAlign
    };

    SlotWindow();

    bool removeChild(Control* child) override;
    void removeAllChildren() override;
    void render() override;
    void draw() override;
    bool onMouseDown(float x, float y) override;
    bool onMouseDrag(float fromX, float fromY, float toX, float toY) override;
    void update(float seconds) override;
    virtual bool addControlAt(Control* control, float width, float height);
    virtual bool addControl(Control* control);

    bool addSpacer(float width, float height);
    // A new current slot; with line, a separator line slot first.
    bool newSlot(bool withLine);
    void setSlotAlign(int align) { mSlotAlign = align; }
    bool addLabel(Text* label, int minimum = -1, int maximum = -1);
    Text* addText(const std::u16string& text, int minimum = -1, int maximum = -1);
    Text* addText(const std::string& text, int minimum = -1, int maximum = -1);
    bool addButton(Button* button);
    bool addSquare(Control* control);
    // Nearly the window's width and one text line high; for sliders, whose
    // bounds include their value text.
    bool addSizedControl(Control* control);
    void layout();

    std::vector<Slot> mSlots;
    int mCurrentSlot = 0;
    int mMinLabelChars = 5;
    int mMaxLabelChars = -1;
    float mItemPadX = 0.05f, mItemPadY = 0.05f;
    float mGapX = 0.02f, mGapY = 0.02f;
    float mChildColor[4];
    float mContentWidth = 0.0f, mContentHeight = 0.0f;
    bool mScrollX = false, mScrollY = false;
    bool mFollowFocus = false;
    int mSlotAlign = 2;

protected:
    void style(Control& control);
    float textLineHeight() const;
    bool hasTitle() const;
    // Clips the subtree to the window below its title, left by extraLeft.
    void renderClipped(float extraLeft);
};

} // namespace zv::gui
