#pragma once
// The live editor of the colour grade: one slider per number of the
// post-effect settings, writing straight into the record, and the console
// command "postfx" that opens it over the game.
//
// Main thread only.

#include "core/Console.h"
#include "render/PostEffectSettings.h"

namespace zv {

namespace gui {
class SlotWindow;
}

// Adds the 24 sliders, grouped by kind (saturation, contrast, bias,
// brightness, bloom, sharpness) with a separator line between groups, each
// bound to its number of settings. Nothing without a window. The settings
// must outlive the window.
void editPostEffects(gui::SlotWindow* window, PostEffectSettings& settings);

// "postfx": fills the post-effect window with sliders over the render
// options' active settings and a "Done" button, and puts it on top of the
// modal stack.
class PostEffectEditFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

// The post-effect window, made on the first "postfx" (null before).
gui::SlotWindow* postEffectWindow();

void registerPostEffectCommand(Console& console);

} // namespace zv
