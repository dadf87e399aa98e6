// Ambient occlusion: one rectangle over the screen; unit 1 carries the noise
// texture's tiling.

#include "base/shaders/fullscreen.glsl"

void main() {
    placeOnScreen();
}
