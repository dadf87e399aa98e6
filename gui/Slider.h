#pragma once
// The horizontal slider: a framed track with a knob that edits one float of
// the program through a pointer, its label over the track and the value as a
// number right of it. Pressing or dragging sets the value from the pointer;
// left and right step it.
//
// Main thread only.

#include <cstdint>

#include "gui/Gui.h"

namespace zv::gui {

template <class T> class template_slider;

template <> class template_slider<float> : public Control {
public:
    using Callback = void (*)(float oldValue, float newValue, void* param);

    Rect getBounds() const override;
    void draw() override;
    bool onMouseDown(float x, float y) override;
    bool onMouseUp(float x, float y) override;
    bool onGuiAction(int action) override;
    bool onMouseDrag(float fromX, float fromY, float toX, float toY) override;

    // Also reserves room for the value text, with the decimals set now.
    void setRange(float minimum, float maximum);
    // The value text as drawn.
    float shownValue() const;

    Callback mOnChange = nullptr;
    void* mOnChangeParam = nullptr;
    Callback mOnRelease = nullptr;
    void* mOnReleaseParam = nullptr;
    float mDisplayScale = 1.0f;
    float mDisplayOffset = 0.0f;
    float mOwnValue = 1.0f;
    float* mValue = &mOwnValue;
    float mMin = 0.0f;
    float mMax = 1.0f;
    float mStep = 0.1f;
    std::uint32_t mTextWidth = 1;
    std::uint32_t mDecimals = 3;
    float mExponent = 1.0f;

private:
    void store(float value);
};

using Slider = template_slider<float>;

} // namespace zv::gui
