// The console's panel: GL state and the font; everything it shows comes from
// the console's logic (Console.cpp).

#include <cmath>

#include "core/Console.h"
#include "render/GL.h"

namespace zv {

namespace {

// The blinking cursor's phase, advanced once per drawn frame.
float cursorPhase = 0.0f;

// The 2D projection: x from 0 to width / height, y from 0 at the top to 1 at
// the bottom, identity model-view. Both matrices are pushed.
void begin2D() {
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double aspect = viewport[3] > 0 ? static_cast<double>(viewport[2]) / viewport[3] : 1.0;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, aspect, 1.0, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void end2D() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

} // namespace

void Console::draw() {
    if (!mOpen || mFont.isNull())
        return;
    TextFont& font = *mFont;
    font.resetCursor();
    font.setSize(0.02f);
    begin2D();
    glPushMatrix();
    glLoadIdentity();

    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    // The y-down projection turns the panel's winding round: with culling
    // left on by the scene it would vanish.
    glDisable(GL_CULL_FACE);

    // The panel and its lower edge.
    glColor4f(0.0f, 0.0f, 0.0f, 0.3f);
    glRectf(0.0f, 0.0f, 2.0f, 0.91f);
    glColor4f(1.0f, 1.0f, 1.0f, 0.6f);
    glBegin(GL_LINES);
    glVertex2f(0.0f, 0.91f);
    glVertex2f(2.0f, 0.91f);
    glEnd();

    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.01f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    // A short scroll-back sits at the bottom of the panel.
    if (const float drop = textDrop(); drop != 0.0f)
        glTranslatef(0.0f, drop, 0.0f);
    font.draw(lastOutputLines(drawnLines));
    glColor4f(0.7f, 0.9f, 1.0f, 1.0f);
    font.draw(mInput);
    cursorPhase += 0.2f;
    glColor4f(0.6f, 0.8f, 1.0f, std::sin(cursorPhase));
    font.draw("_");

    glPopAttrib();
    glPopMatrix();
    end2D();
}

} // namespace zv
