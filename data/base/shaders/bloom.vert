// The bloom passes: one rectangle over the 256 x 256 target; unit 1's
// constant coordinate is the blur's reach in each direction.

#include "base/shaders/fullscreen.glsl"

void main() {
    placeOnScreen();
}
