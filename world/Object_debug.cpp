// The bounding sphere overlay ("debug.sphere").
#include "core/ConsoleVariable.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "world/Object.h"

namespace zv {

namespace {
bool debugSphere = false;
}

void Object::drawDebug() {
    static auto sphereVar = bindConsoleVariable("debug.sphere", &debugSphere);
    if (!debugSphere || radius <= 0.0f)
        return;
    glPushAttrib(GL_ENABLE_BIT);
    glPushMatrix();
    glTranslatef(centre.x, centre.y, centre.z);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Orange: awake in a room; blue: asleep in a room; red: in no room.
    if (mRooms.empty())
        glColor4f(1.0f, 0.0f, 0.0f, 0.05f);
    else if (isAwake())
        glColor4f(1.0f, 0.5f, 0.0f, 0.05f);
    else
        glColor4f(0.0f, 0.5f, 1.0f, 0.05f);
    drawSphere(radius, 10, 5, false);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDepthMask(GL_TRUE);
    glPopMatrix();
    glPopAttrib();
}

} // namespace zv
