/*
 * Keeps a trail of recent positions in a ring and turns it into a strip of quads that faces the
 * camera. addPoint writes at head, and slotOfAge translates an age into a slot, so the rest can
 * walk from oldest to newest. draw sets the GL state and lets emitPolygons produce the vertices,
 * which also stores the side vectors back into the points.
 */
#include "weapon/RibbonNode.h"

#include <algorithm>
#include <cmath>

#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"

namespace zv {

namespace {

} // namespace

RibbonNode::RibbonNode(std::uint32_t length, float width)
    : points(std::max<std::uint32_t>(length, 2u), RibbonPoint{Vector4(0, 0, 0, 0), Vector4(0, 0, 0, 0)}),
      width(width) {}

RibbonNode::~RibbonNode() = default;

void RibbonNode::setTexture(Ref<Texture> newTexture) {
    texture.assign(newTexture);
}

void RibbonNode::addPoint(const Vector4& p) {
    // Only the position is replaced; the slot keeps its old side vector until emitPolygons
    // computes a new one.
    points[head].position = p;
    head = (head + 1) % ringSize();
    if (count < ringSize())
        ++count;
}

std::uint32_t RibbonNode::slotOfAge(std::uint32_t age) const {
    // Until the ring is full, slots were filled from 0 and age equals slot. After that head is the
    // oldest: in a ring of 4 with head 1, age 0 is slot 1 and age 3 is slot 0.
    return count < ringSize() ? age : (head + age) % ringSize();
}

void RibbonNode::emitPolygons(const Matrix4& camera, NodeVertexSink& sink) {
    const Vector4 right(camera.M[0], camera.M[1], camera.M[2], camera.M[3]);
    const Vector4 up(camera.M[4], camera.M[5], camera.M[6], camera.M[7]);
    const Vector4 back(camera.M[8], camera.M[9], camera.M[10], camera.M[11]);
    const float n = static_cast<float>(ringSize());
    const Vector4 white(1, 1, 1, 1);
    // The order must run from old to new: each round leaves its perpendicular in the next point,
    // and the following round adds its own segment to it before drawing that point.
    for (std::uint32_t i = 1; i < count; ++i) {
        const std::uint32_t prev = slotOfAge(i - 1);
        const std::uint32_t cur = slotOfAge(i);
        // The newest point has no segment beyond it, so it keeps the perpendicular of its single
        // segment.
        if (i + 1 < count) {
            const std::uint32_t next = slotOfAge(i + 1);
            const Vector4 d = points[next].position - points[cur].position;
            // The part of the segment in the screen plane. Two points on one
            // line of sight leave it zero and unnormalised: that polygon
            // degenerates, with no division by zero.
            Vector4 p = right * Vector4::dot(d, right) + up * Vector4::dot(d, up);
            p.w = right.w + up.w;
            const Vector4 across = p.normalized();
            Vector4 side = Vector4::cross(back, across);
            side.w = 0.0f;
            points[next].side = side;
            points[cur].side = (points[cur].side + points[next].side).normalized();
        }
        const RibbonPoint& a = points[prev];
        const RibbonPoint& b = points[cur];
        // Divided by the ring size, not by count: in a ring of 40 the tenth segment spans 0.225 to
        // 0.25, however many points exist.
        const float va = static_cast<float>(i - 1) / n;
        const float vb = static_cast<float>(i) / n;
        sink.vertex(white, 0.0f, va, a.position - a.side * width);
        sink.vertex(white, 1.0f, va, a.position + a.side * width);
        sink.vertex(white, 1.0f, vb, b.position + b.side * width);
        sink.vertex(white, 0.0f, vb, b.position - b.side * width);
    }
}

void RibbonNode::draw() {
    if (count <= 1)
        return;
    const Matrix4 camera = *getCameraMatrix();
    // This saves the enable flags only; the blend function and colour set below stay in force
    // after the pop.
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    // The strip may turn either face to the camera.
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (texture.isValid() && texture->getTextureID() != 0) {
        glEnable(GL_TEXTURE_2D);
        texture->bind();
    }
    GLNodeVertices gl(false);
    glBegin(GL_QUADS);
    emitPolygons(camera, gl);
    glEnd();
    glPopAttrib();
}

} // namespace zv
