#include "states/ConsolePanel.h"

#include <cmath>

#include "gui/Draw2D.h"
#include "gui/Font.h"
#include "render/GL.h"

namespace zv {

namespace {

// The blinking cursor's phase, advanced once per drawn frame.
float cursorPhase = 0.0f;

Ref<TextFont>& panelFont() {
    static Ref<TextFont> font;
    return font;
}

} // namespace

void loadConsoleFont() {
    Ref<TextFont> font = getFont("base/interface/courier_tiny.tga", false);
    if (font.isValid())
        font->setBlendMode(3);
    panelFont() = font;
}

void setConsoleFont(const Ref<TextFont>& font) {
    panelFont() = font;
}

const Ref<TextFont>& consoleFont() {
    return panelFont();
}

void drawConsole(const Console& console) {
    if (!console.isOpen() || panelFont().isNull())
        return;
    TextFont& font = *panelFont();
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
    if (const float drop = console.textDrop(font.getSize() / font.getLineSpacing()); drop != 0.0f)
        glTranslatef(0.0f, drop, 0.0f);
    font.draw(console.lastOutputLines(Console::drawnLines));
    glColor4f(0.7f, 0.9f, 1.0f, 1.0f);
    font.draw(console.inputLine());
    cursorPhase += 0.2f;
    glColor4f(0.6f, 0.8f, 1.0f, std::sin(cursorPhase));
    font.draw("_");

    glPopAttrib();
    glPopMatrix();
    end2D();
}

} // namespace zv
