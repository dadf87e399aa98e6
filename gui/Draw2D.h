#pragma once
// The 2D overlay space every screen-space drawing uses: x from 0 to
// width / height, y from 0 at the top to 1 at the bottom, so positions are in
// units of the window height whatever its shape.

namespace zv {

// Pushes the projection and model-view matrices and sets up the overlay
// space with an identity model-view; returns the aspect ratio (width /
// height of the current viewport).
float begin2D();
// Pops both matrices pushed by begin2D.
void end2D();

// One quad from (x0, y0) to (x1, y1) with texture (u0, v0) at (x0, y0) and
// (u1, v1) at (x1, y1), in the current colour.
void drawTexturedQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);

} // namespace zv
