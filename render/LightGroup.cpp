// The lights the environment pass folds into its surfaces.

#include "render/LightGroup.h"

#include <cmath>

#include "render/GL.h"

namespace zv {

namespace {

// The count tells how many leading entries of the two arrays are valid. Ending the folding only
// zeroes it and leaves old values behind, so readers must check the count first.
int foldedCount = 0;
float foldedColors[4 * maxLightGroup] = {};
float foldedRadii[3 * maxLightGroup] = {};

} // namespace

void setFoldedLights(int count, const float* positions, const float* colours, const float* radii) {
    if (count < 1 || count > maxLightGroup || !positions || !colours || !radii) {
        foldedCount = 0;
        return;
    }
    foldedCount = count;
    for (int i = 0; i < count; ++i) {
        // GL transforms the position by the model-view matrix as it stores it, so the view must be
        // loaded before this call.
        glLightfv(GL_LIGHT0 + static_cast<GLenum>(i), GL_POSITION, positions + 4 * i);
        for (int k = 0; k < 3; ++k)
            foldedColors[4 * i + k] = colours[4 * i + k];
        foldedColors[4 * i + 3] = 1.0f;
        const float r = std::fabs(radii[i]);
        // A radius of 20 is stored as 20, 0.05, 0.0025.
        foldedRadii[3 * i] = r;
        foldedRadii[3 * i + 1] = 1.0f / r;
        foldedRadii[3 * i + 2] = 1.0f / (r * r);
    }
}

int getFoldedLightCount() {
    return foldedCount;
}

const float* getFoldedLightColors() {
    return foldedColors;
}

const float* getFoldedLightRadii() {
    return foldedRadii;
}

} // namespace zv
