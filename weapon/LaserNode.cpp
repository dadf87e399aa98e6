/*
 * Draws a straight beam as two square tubes of additively blended quads, then washes the screen
 * with the beam's colour when it shines at the viewer. draw() reads the end points, colour and
 * widths the owner has set and works through the sheath, the core and the glare in that order.
 * Both emitters build their sides from the same axes and face table, so one winding serves both.
 * Five console variables, bound on first use, tune the sheath's texture scale and the glare.
 */
#include "weapon/LaserNode.h"

#include <algorithm>
#include <cmath>

#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "gui/Draw2D.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

struct LaserVariables {
    float speckleU = 0.5f;  // "laser.speckle.u"
    float speckleV = 0.5f;  // "laser.speckle.v"
    float radius = 1.4f;    // "laser.radius"
    float angle = 0.5f;     // "laser.angle"
    float exponent = 10.0f; // "laser.exp"
};

const LaserVariables& laserVariables() {
    // Static because the console is handed the addresses of these fields; the second static makes
    // the binding run once, on the first call.
    static LaserVariables vars;
    static const bool bound = [] {
        bindConsoleVariable("laser.speckle.u", &vars.speckleU);
        bindConsoleVariable("laser.speckle.v", &vars.speckleV);
        bindConsoleVariable("laser.radius", &vars.radius);
        bindConsoleVariable("laser.angle", &vars.angle);
        bindConsoleVariable("laser.exp", &vars.exponent);
        return true;
    }();
    (void)bound;
    return vars;
}

// The two side directions of a square tube of half-width r around d: U at
// right angles to d, W at right angles to both. A beam of no length has no
// W: its tube flattens onto its point.
void tubeAxes(const Vector4& d, float r, Vector4& u, Vector4& w) {
    const Vector4 p = perpendicular(d);
    u = Vector4(p.x * r, p.y * r, p.z * r, p.w);
    // The length of the cross product grows with d, so it is normalised before being scaled to r.
    w = Vector4::cross(d, u).normalized() * r;
}

// One side of the tube: out leads from the axis to the side's middle, across is half its width, so
// its corners are out - across and out + across.
struct TubeFace {
    Vector4 out, across;
};

// The four sides, each wound so that it faces outwards (its normal along
// out): +W, -W, -U, +U.
void tubeFaces(const Vector4& u, const Vector4& w, TubeFace faces[4]) {
    // across x -d must point along out. Flipping the sign of a single across would turn that side
    // inwards, and culling would drop it.
    faces[0] = {w, u};
    faces[1] = {w * -1.0f, u * -1.0f};
    faces[2] = {u * -1.0f, w};
    faces[3] = {u, w * -1.0f};
}

Vector4 point(const Vector4& p) {
    return Vector4(p.x, p.y, p.z, 1.0f);
}

} // namespace

Vector4 perpendicular(const Vector4& v) {
    if (v.x == 0.0f)
        return Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    if (v.y == 0.0f)
        return Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    if (v.z == 0.0f)
        return Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    // No component is zero here, so the division is defined. k solves x + y + k z = 0: for (1, 2,
    // 4) it is -0.75, and 1 + 2 - 3 = 0.
    const float k = (-v.x - v.y) / v.z;
    return Vector4(1.0f, 1.0f, k, 0.0f).normalized();
}

LaserNode::LaserNode() {
    speckleTexture = getTexture("base/texturelib/speckle.tga", true);
    if (speckleTexture.isValid()) {
        // The sheath's coordinates run past 1: at the default 0.5 per unit, a beam of 10 units
        // spans five texture lengths.
        speckleTexture->setWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT);
        speckleTexture->contextUpload(true);
    }
}

LaserNode::~LaserNode() {
    speckleTexture.release();
}

float LaserNode::farAlpha() const {
    const Vector4 d = end - start;
    // A beam of 2.5 units with range 10 keeps 0.75 of its alpha, and one of 10 units or more keeps
    // none. A range of 0 or less also gives 0, without dividing by it.
    const float fade = range > 0.0f ? 1.0f - std::clamp(d.length() / range, 0.0f, 1.0f) : 0.0f;
    return color[3] * fade;
}

void LaserNode::emitSheath(NodeVertexSink& sink) {
    if (speckleWidth <= 0.0f)
        return;
    const LaserVariables& vars = laserVariables();
    const Vector4 d = end - start;
    const float length = d.length();
    const float r = speckleWidth * 0.5f * 0.01f;
    Vector4 u, w;
    tubeAxes(d, r, u, w);
    // A side is 2r wide, so both scales are in texture lengths per world unit.
    const float su = 2.0f * vars.speckleU * r;
    const float sv = vars.speckleV * length;
    float s0 = globalRandom.nextFloat();
    const float t0 = globalRandom.nextFloat();
    // Alpha is 1 at both ends, so unlike the core the sheath does not fade with length.
    const Vector4 colour(3.0f * color[0], 3.0f * color[1], 3.0f * color[2], 1.0f);
    TubeFace faces[4];
    tubeFaces(u, w, faces);
    for (int i = 0; i < 4; ++i) {
        // The first side uses the s0 drawn before t0. The others draw their own, while t0 is
        // shared by all four.
        if (i > 0)
            s0 = globalRandom.nextFloat();
        const TubeFace& f = faces[i];
        sink.vertex(colour, s0, t0 + sv, point(end + f.out - f.across));
        sink.vertex(colour, s0 + su, t0 + sv, point(end + f.out + f.across));
        sink.vertex(colour, s0 + su, t0, point(start + f.out + f.across));
        sink.vertex(colour, s0, t0, point(start + f.out - f.across));
    }
}

void LaserNode::emitCore(NodeVertexSink& sink) const {
    const Vector4 d = end - start;
    const float r = width * 0.5f * 0.01f;
    Vector4 u, w;
    tubeAxes(d, r, u, w);
    const Vector4 near(color[0], color[1], color[2], color[3]);
    // Only the alpha differs between the ends; GL's interpolation across each quad makes the fade.
    const Vector4 far(color[0], color[1], color[2], farAlpha());
    TubeFace faces[4];
    tubeFaces(u, w, faces);
    for (const TubeFace& f : faces) {
        sink.vertex(far, 0.0f, 0.0f, point(end + f.out - f.across));
        sink.vertex(far, 0.0f, 0.0f, point(end + f.out + f.across));
        sink.vertex(near, 0.0f, 0.0f, point(start + f.out + f.across));
        sink.vertex(near, 0.0f, 0.0f, point(start + f.out - f.across));
    }
    // The cap faces along the beam.
    sink.vertex(far, 0.0f, 0.0f, point(end - u - w));
    sink.vertex(far, 0.0f, 0.0f, point(end + u - w));
    sink.vertex(far, 0.0f, 0.0f, point(end + u + w));
    sink.vertex(far, 0.0f, 0.0f, point(end - u + w));
}

float LaserNode::glareIntensity(float dist, float c) {
    const LaserVariables& vars = laserVariables();
    // Written as a negation so that a NaN distance or cosine also gives 0. The last two tests keep
    // the divisions below defined.
    if (!(dist < vars.radius && c > vars.angle) || vars.angle <= 0.0f || vars.radius <= 0.0f)
        return 0.0f;
    // Both factors are positive here. With the defaults, an eye on the line facing the beam (dist
    // 0, c 1) gives 1, while at dist 0.7 g is 0.5 and the result about 0.001. An angle below 0.5
    // lets g exceed 1.
    const float g = (1.0f - dist / vars.radius) * (c - vars.angle) / vars.angle;
    return std::pow(g, vars.exponent);
}

float LaserNode::glareFor(const Vector4& eye, const Vector4& backAxis) const {
    const Vector4 d = end - start;
    const float length = d.length();
    Vector4 toEye = eye - start;
    toEye.w = 0.0f;
    // Compares squares to spare a root. A beam of no length always returns here, before its
    // direction would be normalised.
    if (toEye.lengthSquared() >= (glareRange * length) * (glareRange * length))
        return 0.0f;
    const Vector4 dir = d.normalized();
    // The clamp keeps a tiny negative rounding result out of the root.
    const float dist = std::sqrt(std::max(0.0f, Ray(start, dir).squaredDistance(eye)));
    // The camera looks against its back axis, so c nears 1 when the beam runs straight towards the
    // viewer.
    const float c = dir.x * backAxis.x + dir.y * backAxis.y + dir.z * backAxis.z;
    return glareIntensity(dist, c);
}

void LaserNode::draw() {
    // Saves the enable flags, so the pop at the end restores blending, culling, texturing and the
    // depth test for the next node.
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_CULL_FACE);
    if (speckleWidth > 0.0f) {
        glEnable(GL_TEXTURE_2D);
        if (speckleTexture.isValid())
            speckleTexture->bind();
        GLNodeVertices sheath(true);
        glBegin(GL_QUADS);
        emitSheath(sheath);
        glEnd();
        // The core passes only (0, 0) as texture coordinates; with texturing left on, a single
        // texel would tint it.
        glDisable(GL_TEXTURE_2D);
    }
    GLNodeVertices core(true);
    glBegin(GL_QUADS);
    emitCore(core);
    glEnd();
    if (glare) {
        int width = 1, height = 1;
        getViewportSize(width, height);
        const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
        const Vector4 eye = *getCameraPosition();
        const Matrix4& camera = *getCameraMatrix();
        const float intensity = glareFor(eye, Vector4(camera.M[8], camera.M[9], camera.M[10], 0.0f));
        if (intensity > 0.0f) {
            // The glare covers the whole view, so scene depth must not cut holes in it.
            glDisable(GL_DEPTH_TEST);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glColor4f(color[0], color[1], color[2], intensity);
            begin2D();
            glBegin(GL_QUADS);
            glVertex2f(0.0f, 0.0f);
            glVertex2f(0.0f, 1.0f);
            glVertex2f(aspect, 1.0f);
            glVertex2f(aspect, 0.0f);
            glEnd();
            end2D();
        }
    }
    glPopAttrib();
}

} // namespace zv
