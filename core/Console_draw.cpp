// The console's panel: GL state and the font; everything it shows comes from
// the console's logic (Console.cpp).

#include <cmath>

#include "core/Console.h"
#include "gui/Draw2D.h"
#include "render/GL.h"

namespace zv {

namespace {

// The blinking cursor's phase, advanced once per drawn frame.
float cursorPhase = 0.0f;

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
