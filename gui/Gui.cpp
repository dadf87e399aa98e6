#include "gui/Gui.h"

namespace zv::gui {

namespace {
Control* focus = nullptr;
bool buttonHeld = false;
float pointerX = 0.0f;
float pointerY = 0.0f;
} // namespace

Control* getFocus() {
    return focus;
}

void setFocus(Control* control, bool silent) {
    if (focus)
        focus->setFocused(false, silent);
    focus = control;
    if (focus)
        focus->setFocused(true, silent);
}

void sendAction(int action) {
    if (focus)
        focus->onGuiAction(action);
}

bool isMouseDown() {
    return buttonHeld;
}

void mouseMove(float x, float y) {
    pointerX = x;
    pointerY = y;
}

bool mouseDown(float x, float y) {
    (void)x, (void)y;
    buttonHeld = true;
    return false;
}

bool mouseUp(float x, float y) {
    buttonHeld = false;
    return focus ? focus->onMouseUp(x, y) : false;
}

void getPointer(float& x, float& y) {
    x = pointerX;
    y = pointerY;
}

} // namespace zv::gui
