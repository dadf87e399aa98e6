// The final combine: one rectangle over the screen.

#include "base/shaders/fullscreen.glsl"

void main() {
    placeOnScreen();
}
