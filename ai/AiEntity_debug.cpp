// The agents' debug view ("ai.debug"): paths, look lines, axes and the
// radius of solid agents.
#include "ai/AiEntity.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "world/Level.h"

namespace zv {

void AiEntity::drawDebug() {
    const Vector4 p = getPosition();
    if (seeking) {
        // Chasing an object draws a wide line; a fresh path flashes for five
        // draws.
        glLineWidth(seekTarget.isValid() ? 4.0f : 1.0f);
        if (pathFlash > 0) {
            --pathFlash;
            glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
        } else {
            glColor4f(0.2f, 1.0f, 0.2f, 1.0f);
        }
        glBegin(GL_LINE_STRIP);
        glVertex3f(p.x, p.y, p.z);
        glVertex3f(waypoint.x, waypoint.y, waypoint.z);
        // The corners still ahead, from the next to the goal end.
        Level* level = currentLevelPointer();
        if (level && level->pathFinder.isValid())
            for (std::uint32_t i = path.size(); i-- > 0;) {
                const Vector4 c = level->pathFinder->cellCentre(path[i]);
                glVertex3f(c.x, p.y, c.z);
            }
        glVertex3f(goal.x, goal.y, goal.z);
        glEnd();
        glLineWidth(1.0f);
    } else if (looking) {
        const Vector4 end = p + lookDirection * 10.0f;
        glColor4f(0.5f, 0.6f, 1.0f, 1.0f);
        glBegin(GL_LINES);
        glVertex3f(p.x, p.y, p.z);
        glVertex3f(end.x, end.y, end.z);
        glEnd();
    }
    glPushMatrix();
    glMultMatrixf(transform.M);
    drawAxes(3.0f);
    if (solid)
        drawCircle(radius, 8, 1);
    glPopMatrix();
}

void drawAiEntities() {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    for (AiEntity* agent : getAiEntityList())
        agent->drawDebug();
    glPopAttrib();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace zv
