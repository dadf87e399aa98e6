// The brains' debug display ("ai.debug" with "ai.debug.brain"): each brain's
// name, mode, actions and fear above its body.
#include <cstdio>

#include "ai/AiBrain.h"
#include "anim/AnimLogic.h"
#include "character/AnimatedCharacter.h"
#include "core/ConsoleVariable.h"
#include "gui/Font.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "world/World.h"

namespace zv {

namespace {

// One decimal is kept, so 3.14 reads "3.1"; the width of 2 never pads, as the shortest result
// already has three characters.
std::string fearText(float fear) {
    char text[32];
    std::snprintf(text, sizeof text, "%2.1f", static_cast<double>(fear));
    return text;
}

} // namespace

std::string AiBrain::drawDebugNames() const {
    // The lambda runs on the first call only, so the console variable is bound once however many
    // brains draw each frame.
    static const bool bound = [] {
        bindConsoleVariable("ai.debug.names", &aiBrainSettings.debugNames);
        return true;
    }();
    (void)bound;
    if (!active)
        return "DISABLED!";
    if (worldVariables.aiTest)
        return fearText(fear.fear);
    std::string text;
    if (aiBrainSettings.debugNames && owner)
        text += owner->getName() + "\n";
    text += std::string("MODE: ") + brainModeName(mode) + "\n";
    if (owner && owner->getFormation().isValid())
        text += "FORMATION: " + owner->getFormation()->getName() + "\n";
    text += "STATE: ";
    // Suspended actions come first, each closed by "|", and the running one stands last, as in
    // "STATE: A|B|C" with C current. Empty slots are skipped because a restored record can leave
    // them.
    for (const Ref<ActionState>& action : suspendedActions)
        if (action.isValid())
            text += std::string(action->getName()) + "|";
    if (currentAction.isValid())
        text += currentAction->getName();
    text += "\n";
    text += "FEAR: " + fearText(fear.fear) + "\n";
    text += "-------\n";
    if (currentAction.isValid())
        text += currentAction->getDebugText();
    text += "-------\n";
    return text;
}

void AiBrain::drawDebug(bool withAnimation) {
    // The font's sheets are loaded once; each request is a cheap copy.
    const Ref<Font> font = getFont("base/interface/courier_tiny.tga", false);
    if (font.isNull() || entity.isNull())
        return;
    const Vector4 p = entity->getPosition();
    // The text hangs 3 units above the body; w must be 1 so that the view matrix's translation
    // applies.
    Vector4 eye(p.x, p.y + 3.0f, p.z, 1.0f);
    eye.transform(*getViewMatrix());
    // Behind the viewer.
    if (eye.z > 0.0f)
        return;
    eye.transform(*getProjectionMatrix());
    if (eye.w == 0.0f)
        return;
    // Clip space -1..1 becomes 0..1, with y flipped to match the top-left origin set up in
    // drawBrainsDebug. A point at clip (0, 1) lands at x 0.5, y 0, the middle of the top edge.
    const float x = (eye.x / eye.w + 1.0f) * 0.5f;
    const float y = (1.0f - eye.y / eye.w) * 0.5f;
    std::string text = drawDebugNames();
    entity->describe(text);
    switch (moveStyle) {
    case moveFormation:
        glColor4f(1.0f, 1.0f, 0.5f, 1.0f);
        break;
    case moveCombat:
        glColor4f(1.0f, 0.3f, 0.3f, 1.0f);
        break;
    case movePanic:
        glColor4f(1.0f, 0.6f, 1.0f, 1.0f);
        break;
    default:
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        break;
    }
    font->setSize(0.016f);
    glPushMatrix();
    glTranslatef(x, y, 0.0f);
    font->resetCursor();
    font->draw(text);
    if (withAnimation && owner && owner->getAnimLogic().isValid()) {
        glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
        font->draw(owner->getAnimLogic()->describe());
    }
    glPopMatrix();
}

// Labels are drawn on a flat unit square under saved matrices and attributes. The matrix mode is
// not among the saved attributes, so the pops end in GL_MODELVIEW.
void drawBrainsDebug(bool withAnimation) {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 1.0, 1.0, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (AiBrain* brain : getBrainList())
        brain->drawDebug(withAnimation);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    // Runs after the restore, so the actions draw with the caller's matrices, depth test and
    // blending and not on the label square.
    for (AiBrain* brain : getBrainList())
        if (brain->active && brain->currentAction.isValid())
            brain->currentAction->drawDebug();
}

} // namespace zv
