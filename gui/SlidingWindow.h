#pragma once
// The scrolling window: content that glides behind two arrow buttons left of
// the window. An arrow moves a scroll target by a fixed step; every update
// moves the content towards it at 0.5 units per second. Children scrolled out
// of view are disabled, and after menu navigation the window scrolls to the
// focused child.
//
// Main thread only.

#include "gui/Window.h"

namespace zv::gui {

class SlidingWindow;

// A scroll arrow: a button that scrolls its window by its step.
class SliderButton : public Button {
public:
    bool onMouseDown(float x, float y) override;

    SlidingWindow* mWindow = nullptr;
    float mStepX = 0.0f, mStepY = 0.0f;
};

class SlidingWindow : public Window {
public:
    SlidingWindow();

    void render() override;
    bool onMouseDown(float x, float y) override;
    bool onMouseDrag(float fromX, float fromY, float toX, float toY) override;
    bool onGuiAction(int action) override;
    void update(float seconds) override;
    // By button: moves the target; otherwise moves the content and keeps the
    // arrows still on screen.
    void scroll(float dx, float dy, bool byButton);

    // The first two children.
    SliderButton* mUpButton = nullptr;
    SliderButton* mDownButton = nullptr;
    Control* mExtraButtons[2] = {nullptr, nullptr};
    bool mFollowFocus = false;
    bool mScrollX = false, mScrollY = false;
    float mContentWidth = 0.0f, mContentHeight = 0.0f;
    bool mMovedByAction = false;
    float mTargetOffsetX = 0.0f, mTargetOffsetY = 0.0f;

private:
    float clampOffset(float f, float windowSize, float contentSize) const;
};

} // namespace zv::gui
