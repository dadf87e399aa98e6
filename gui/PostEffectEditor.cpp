/*
 * Turns a table of slider descriptions into a modal window whose sliders point straight at the
 * floats of a settings record, so no copy-back step exists. The console function keeps one window
 * for the whole run, empties it and fills it again on each call. The modal stack is cleared before
 * the refill, and the window is laid out after its last control and pushed last.
 */
#include "gui/PostEffectEditor.h"

#include <memory>

#include "gui/Font.h"
#include "gui/Slider.h"
#include "gui/Window.h"
#include "render/RenderOptions.h"

namespace zv {

namespace {

// A row with a label sets one of scalar and vector and leaves the other null. component picks the
// float within the vector and is ignored for a scalar. A row left as {} has a null label and is
// mere padding.
struct SliderRow {
    const char* label;
    float PostEffectSettings::*scalar; // or
    float (PostEffectSettings::*vector)[4];
    int component;
    float minimum, maximum, step;
};

// The record keeps master last; the editor shows it first.
constexpr int master = 3, red = 0, green = 1, blue = 2;
using S = PostEffectSettings;

// Groups with fewer than five rows are padded with {}. editPostEffects() repeats the group count
// as 6 and the last index as 5, so a new group must change both there too.
const SliderRow groups[6][5] = {
    {{"Master Saturation", nullptr, &S::saturation, master, 0, 2, 0.1f},
     {"Red Saturation", nullptr, &S::saturation, red, 0, 2, 0.1f},
     {"Green Saturation", nullptr, &S::saturation, green, 0, 2, 0.1f},
     {"Blue Saturation", nullptr, &S::saturation, blue, 0, 2, 0.1f},
     {}},
    {{"Master Contrast", nullptr, &S::contrast, master, 0, 4, 0.1f},
     {"Red Contrast", nullptr, &S::contrast, red, 0, 4, 0.1f},
     {"Green Contrast", nullptr, &S::contrast, green, 0, 4, 0.1f},
     {"Blue Contrast", nullptr, &S::contrast, blue, 0, 4, 0.1f},
     {}},
    {{"Master Bias", nullptr, &S::bias, master, 0, 4, 0.1f},
     {"Red Bias", nullptr, &S::bias, red, 0, 4, 0.1f},
     {"Green Bias", nullptr, &S::bias, green, 0, 4, 0.1f},
     {"Blue Bias", nullptr, &S::bias, blue, 0, 4, 0.1f},
     {}},
    {{"Master Brightness", nullptr, &S::brightness, master, 0, 4, 0.1f},
     {"Red Brightness", nullptr, &S::brightness, red, 0, 4, 0.1f},
     {"Green Brightness", nullptr, &S::brightness, green, 0, 4, 0.1f},
     {"Blue Brightness", nullptr, &S::brightness, blue, 0, 4, 0.1f},
     {}},
    {{"Bloom Gamma", &S::bloomGamma, nullptr, 0, 0.5f, 8, 0.5f},
     {"Master Bloom", nullptr, &S::bloomColor, master, 0, 4, 0.1f},
     {"Red Bloom", nullptr, &S::bloomColor, red, 0, 1, 0.1f},
     {"Green Bloom", nullptr, &S::bloomColor, green, 0, 1, 0.1f},
     {"Blue Bloom", nullptr, &S::bloomColor, blue, 0, 1, 0.1f}},
    {{"Sharpness", &S::sharpness, nullptr, 0, 0, 10, 0.25f},
     {"Sharpness Clamp", &S::sharpnessClamp, nullptr, 0, 0, 1, 0.01f},
     {"Sharpness Kernel", &S::sharpnessKernel, nullptr, 0, 0, 3, 0.5f},
     {},
     {}},
};

gui::SlotWindow* window = nullptr;

// The window lives to the end of the run.
struct WindowOwner {
    // Runs at static destruction. Nulling the pointer makes postEffectWindow() return null
    // afterwards instead of a dangling address.
    ~WindowOwner() {
        delete window;
        window = nullptr;
    }
} windowOwner;

} // namespace

void editPostEffects(gui::SlotWindow* target, PostEffectSettings& settings) {
    if (!target)
        return;
    for (int g = 0; g < 6; ++g) {
        for (const SliderRow& row : groups[g]) {
            if (!row.label)
                continue;
            auto* slider = new gui::Slider;
            slider->setText(row.label);
            // The slider gets the address of the live float: "Red Bloom" points at bloomColor[0],
            // "Bloom Gamma" at bloomGamma itself.
            slider->mValue = row.scalar ? &(settings.*row.scalar) : &(settings.*row.vector)[row.component];
            slider->setRange(row.minimum, row.maximum);
            slider->mStep = row.step;
            target->addSizedControl(slider);
            target->newSlot(false);
        }
        // The last group gets no separator, so six groups give five lines.
        if (g < 5) {
            target->newSlot(true);
            target->newSlot(false);
        }
    }
}

gui::SlotWindow* postEffectWindow() {
    return window;
}

std::string PostEffectEditFunction::execute(const std::string&) {
    if (!window)
        window = new gui::SlotWindow;
    // The call in the condition does the work. Emptying the stack also takes this window off it
    // when the command is run while the editor is open.
    while (gui::popModal()) {
    }
    // Without this a second "postfx" would add a second set of sliders below the first.
    window->removeAllChildren();
    window->setRect(0.0f, 0.0f, 0.5f, 1.0f);
    gui::Control::assignColor(window->mColor, 0.0f, 0.0f, 0.0f, 0.8f);
    window->mMinLabelChars = 14;
    window->mMaxLabelChars = -1;
    window->mItemPadX = 0.006f;
    window->mItemPadY = 0.01f;
    window->mGapX = 0.006f;
    window->mGapY = 0.01f;
    window->mScrollX = window->mScrollY = window->mFollowFocus = false;
    window->setSlotAlign(1);
    if (window->getFont().isValid())
        window->getFont()->setSize(0.013f);
    editPostEffects(window, renderOptions.postEffects);
    window->newSlot(false);
    auto* done = new gui::CloseWindowButton;
    done->setText("Done");
    // Without the window's font nothing sizes the button.
    if (!window->addButton(done))
        delete done;
    window->layout();
    gui::pushModal(window);
    return {};
}

void registerPostEffectCommand(Console& console) {
    console.registerFunction("postfx", Ref<Function>(new PostEffectEditFunction));
}

} // namespace zv
