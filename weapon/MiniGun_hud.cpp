// The Maxim's heat arc around the crosshair: it spans the heat's share of
// half a turn, centred straight below the centre (the 2D space's y points
// down), brightest in its middle, green turning yellow as the heat rises and
// red as it nears the limit; overheated it is red and blinks thick.

#include <algorithm>
#include <cmath>

#include "gui/Draw2D.h"
#include "gui/HudSettings.h"
#include "render/GL.h"
#include "weapon/MiniGun.h"

namespace zv {

namespace {

constexpr int arcSteps = 100;

} // namespace

Vector4 MiniGun::heatArcColour() const {
    const Vector4& green = getHudGreen();
    const Vector4& red = getHudRed();
    const float f = heat.fraction();
    const float w = std::min(1.2f * f, 1.0f);
    // From green towards yellow.
    const Vector4 c(w + (1.0f - w) * green.x, w + (1.0f - w) * green.y, (1.0f - w) * green.z, 0.0f);
    const float h = heat.overheated ? 1.0f : f;
    const float r = h * h;
    return Vector4(c.x * (1.0f - r) + red.x * r, c.y * (1.0f - r) + red.y * r, c.z * (1.0f - r) + red.z * r, f);
}

float MiniGun::heatArcVisibility() const {
    const float f = heat.fraction();
    if (f < 0.15f)
        return 0.0f;
    if (f < 0.25f)
        return (f - 0.15f) * 10.0f;
    return 1.0f;
}

void MiniGun::drawHud() {
    const Vector4 k = heatArcColour();
    const float f = k.w;
    const float v = heatArcVisibility();
    const Vector4& green = getHudGreen();
    const Vector4& red = getHudRed();

    const float aspect = begin2D();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glLineWidth(heat.overheated && sizzleTimer > 0.2f ? 3.0f : 1.0f);
    glPushMatrix();
    glTranslatef(aspect * 0.5f, 0.5f, 0.0f);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= arcSteps; ++i) {
        const float y = static_cast<float>(i) / arcSteps;
        const float x = y < 0.5f ? 1.0f - y : y;
        const float angle = f * pi * y - f * pi / 2.0f + pi / 2.0f;
        glColor4f(k.x, k.y, k.z, v * ((red.w + green.w + 0.3f) * (1.0f - x) + 0.1f * x));
        glVertex2f(0.1f * std::cos(angle), 0.1f * std::sin(angle));
        glVertex2f(0.11f * std::cos(angle), 0.11f * std::sin(angle));
    }
    glEnd();
    glPopMatrix();
    end2D();
    glPopAttrib();
}

} // namespace zv
