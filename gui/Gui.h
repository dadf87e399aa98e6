#pragma once
// The widget toolkit's input entry points: the one focused control, the
// pointer and its button.
//
// The game states feed the toolkit every frame: menu actions go to the
// focused control (zv::gui::sendAction with 0 left, 1 right, 2 up, 3 down,
// 4 activate, 5 cancel), the pointer as positions in units of the window
// height (x from 0 to width / height, y from 0 at the top to 1 at the
// bottom). So far only focus, action routing and the pointer state exist;
// widget trees, the modal stack, drawing and the interface sounds come with
// the menus.
//
// Main thread only.

namespace zv::gui {

// The base of every widget.
class Control {
public:
    virtual ~Control() = default;
    virtual void setFocused(bool focused, bool silent) { (void)focused, (void)silent; }
    virtual void onGuiAction(int action) { (void)action; }
    // The pointer button came up while the control had the focus.
    virtual bool onMouseUp(float x, float y) {
        (void)x, (void)y;
        return false;
    }
};

Control* getFocus();
// Unfocuses the old control, focuses the new one (null: none).
void setFocus(Control* control, bool silent);
// Passes the action to the focused control; nothing without one.
void sendAction(int action);

bool isMouseDown();
void mouseMove(float x, float y);
// Sets the button-held flag; true when a control took the press.
bool mouseDown(float x, float y);
// Clears the button-held flag and sends the release to the focused control.
bool mouseUp(float x, float y);
// The last pointer position given to mouseMove.
void getPointer(float& x, float& y);

} // namespace zv::gui
