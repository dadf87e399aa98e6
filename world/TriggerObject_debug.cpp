// Drawing trigger volumes for level debugging ("debug.trigger"): the volume's
// first shape washed in its state colour, and a line to every resolved
// target.
#include <cmath>

#include "core/ConsoleVariable.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "world/TriggerObject.h"

namespace zv {

namespace {

struct TriggerDebugSettings {
    bool draw = true;
    float alpha = 1.0f;
};

// The bindings are made once, on the first call. They point into the static settings, which live
// as long as the program, so a console change shows at the next draw.
TriggerDebugSettings& triggerDebugSettings() {
    static TriggerDebugSettings settings;
    static auto drawVar = bindConsoleVariable("debug.trigger", &settings.draw);
    static auto alphaVar = bindConsoleVariable("debug.trigger.alpha", &settings.alpha);
    return settings;
}

// The activation flags that fire more than once: their lines are thick.
constexpr std::uint32_t repeatingActivations = 0x5A;

void colour(const Vector4& c) {
    glColor4f(c.x, c.y, c.z, c.w);
}

// A solid, blended sphere in the fill colour, then its three axis circles in
// the line colour.
void drawVolumeSphere(const Vector4& at, float r, const TriggerDebugColours& colours) {
    glPushMatrix();
    glTranslatef(at.x, at.y, at.z);
    // Depth writes stay off during the blended fill, so it does not hide what is drawn behind it
    // later. They return for the opaque circles.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    colour(colours.fill);
    drawSphere(r, 20, 10, false);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    colour(colours.line);
    for (int axis = 0; axis < 3; ++axis)
        drawCircle(r, 20, axis);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopMatrix();
}

} // namespace

void TriggerObject::drawDebug() {
    if (triggerDebugSettings().draw)
        drawShapes();
}

void TriggerObject::drawShapes() {
    const TriggerDebugSettings& settings = triggerDebugSettings();
    const float a = settings.alpha;
    const TriggerDebugColours colours = debugColours(a);
    const Trigger* t = mTrigger.get();
    // Saves the state groups changed below, including blend function, depth mask and polygon mode,
    // so the matching pop hands the caller's settings back.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glDepthMask(GL_FALSE);
    // The mask 0x5A is 0x02, 0x08, 0x10 and 0x40 together: enter always, leave always, stay and
    // prompt always.
    if (t && (t->activation & repeatingActivations))
        glLineWidth(4.0f);
    if (t && t->randomRepeat) {
        // Each pattern bit covers eight pixels, so random repeaters show dashes of eight pixels
        // with equal gaps.
        glLineStipple(8, 0xAAAA);
        glEnable(GL_LINE_STIPPLE);
    }
    const Vector4 from = mNode.isValid() ? getPosition() : centre;
    // A trigger that sends to its activator has no fixed receiver, so no target lines are drawn
    // for it.
    if (t && !t->sendToActivator) {
        glBegin(GL_LINES);
        for (std::uint32_t i = 0; i < t->connectionCount(); ++i) {
            // Reads the stored target instead of calling getTarget, so drawing never resolves
            // anything.
            const Object* target = mTrigger->connection(i).target.get();
            if (!target)
                continue;
            colour(colours.line);
            glVertex3f(from.x, from.y, from.z);
            // The line fades from the state colour to grey at the target, which shows its
            // direction.
            glColor4f(0.4f, 0.4f, 0.4f, a);
            glVertex3f(target->centre.x, target->centre.y, target->centre.z);
        }
        glEnd();
    }
    switch (firstShapeKind()) {
    case triggerShapeCapsule: {
        // The distance between the end points gives back the capsule's height, which places the
        // side lines at plus and minus half of it on the local y axis.
        const Vector4 axis = pointB - pointA;
        const float length = axis.length();
        glPushMatrix();
        const Matrix4 m = getTransform();
        glMultMatrixf(m.M);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        colour(colours.fill);
        drawCylinder(radiusA, radiusB, length, 30);
        colour(colours.line);
        const float h = 0.5f * length;
        glBegin(GL_LINES);
        const float sides[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& side : sides) {
            glVertex3f(side[0] * radiusA, -h, side[1] * radiusA);
            glVertex3f(side[0] * radiusB, h, side[1] * radiusB);
        }
        glEnd();
        glPopMatrix();
        // Drawn after the matrix is popped, because the end points are already world positions and
        // would otherwise be transformed twice.
        drawVolumeSphere(pointA, radiusA, colours);
        drawVolumeSphere(pointB, radiusB, colours);
        break;
    }
    case triggerShapeSphere:
        drawVolumeSphere(pointA, radiusA, colours);
        break;
    case triggerShapeBox: {
        glPushMatrix();
        const Matrix4 m = getTransform();
        glMultMatrixf(m.M);
        colour(colours.line);
        // The same box is drawn twice, first as an outline and then as a blended fill, so polygon
        // mode must return to fill in between.
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        drawBox(boxSize.x, boxSize.y, boxSize.z);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        colour(colours.fill);
        drawBox(boxSize.x, boxSize.y, boxSize.z);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glPopMatrix();
        break;
    }
    default:
        // Convex and triangle meshes show only their target lines.
        break;
    }
    glLineWidth(1.0f);
    glDepthMask(GL_TRUE);
    glDisable(GL_LINE_STIPPLE);
    glPopAttrib();
}

} // namespace zv
