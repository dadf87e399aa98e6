// God rays: one rectangle over the screen, added onto the frame.

#include "base/shaders/fullscreen.glsl"

void main() {
    placeOnScreen();
}
