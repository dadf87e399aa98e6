// Drawing the sky box and the drifting cloud box.

#include "render/Environment.h"

#include <cmath>

#include "render/GL.h"

namespace zv {

namespace {

// Every face reaches 1/1024 beyond its neighbours so that no seam shows
// where two faces meet.
constexpr float e = 1.0f + 1.0f / 1024.0f;
// The open box's sides stop a little below the horizon.
constexpr float low = -0.1f;

struct BoxVertex {
    float x, y, z;
    float s, t, r;
};

constexpr BoxVertex openBox[] = {
    // top
    {-e, e, e, -1, 1, 1}, {-e, e, -e, -1, 1, -1}, {e, e, -e, 1, 1, -1}, {e, e, e, 1, 1, 1},
    // x = 1
    {1, low, -e, 1, low, -1}, {1, low, e, 1, low, 1}, {1, e, e, 1, 1, 1}, {1, e, -e, 1, 1, -1},
    // z = -1
    {-e, low, -1, -1, low, -1}, {e, low, -1, 1, low, -1}, {e, e, -1, 1, 1, -1}, {-e, e, -1, -1, 1, -1},
    // x = -1
    {-1, low, e, -1, low, 1}, {-1, low, -e, -1, low, -1}, {-1, e, -e, -1, 1, -1}, {-1, e, e, -1, 1, 1},
    // z = 1
    {e, low, 1, 1, low, 1}, {-e, low, 1, -1, low, 1}, {-e, e, 1, -1, 1, 1}, {e, e, 1, 1, 1, 1},
};

constexpr float closedBox[][3] = {
    // top
    {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1},
    // x = 1
    {1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1},
    // z = -1
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
    // x = -1
    {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1},
    // z = 1
    {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1},
    // bottom
    {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {-1, -1, 1},
};

} // namespace

// Vertices are directions (w = 0): the box lies at infinity, wherever the
// camera is.
void Environment::drawOpenBox() {
    glBegin(GL_QUADS);
    for (const BoxVertex& v : openBox) {
        glTexCoord3f(v.s, v.t, v.r);
        glVertex4f(v.x, v.y, v.z, 0.0f);
    }
    glEnd();
}

void Environment::drawClosedBox() {
    glBegin(GL_QUADS);
    for (const auto& v : closedBox) {
        glTexCoord3f(v[0], v[1], v[2]);
        glVertex4f(v[0], v[1], v[2], 0.0f);
    }
    glEnd();
}

void Environment::drawSky(bool closed) {
    if (skyBox.isNull())
        return;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (skyProgram.isValid())
        skyProgram->bind();
    if (skyBoxUniform.isValid() && skyBoxUniform->location >= 0)
        glUniform1iARB(skyBoxUniform->location, 0);
    setActiveTextureUnit(GL_TEXTURE0);
    skyBox->bind();
    if (fogAngleUniform.isValid() && fogAngleUniform->location >= 0)
        glUniform1fARB(fogAngleUniform->location,
                       1.0f / std::sin(currentFogSkyAngle * 3.14159265f / 180.0f));
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(skyBoxMatrix.M);
    glMatrixMode(GL_MODELVIEW);
    if (closed)
        drawClosedBox();
    else
        drawOpenBox();

    if (cloudBox.isValid()) {
        ShaderProgram::unbind();
        glEnable(GL_TEXTURE_CUBE_MAP);
        cloudBox->bind();
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glPushMatrix();
        // The clouds start a quarter turn off the sky.
        glRotatef(cloudAngle + 90.0f, 0.0f, 1.0f, 0.0f);
        drawOpenBox();
        glPopMatrix();
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

} // namespace zv
