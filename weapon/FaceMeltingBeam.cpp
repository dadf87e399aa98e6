// The face melting gun's beam: additive textured tubes along the muzzle's
// -z axis, fading out steeply towards their far ends.

#include <cmath>

#include "render/GL.h"
#include "render/Material.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "weapon/FaceMeltingGun.h"

namespace zv {

namespace {

constexpr int tubeRings = 10;
constexpr int tubeSides = 30;

float pow8(float x) {
    const float x2 = x * x;
    const float x4 = x2 * x2;
    return x4 * x4;
}

} // namespace

MeltingBeamNode::MeltingBeamNode() {
    texture = getTexture("base/weapon/fmg/lightning.tga", true);
    if (texture.isValid())
        texture->contextUpload(true);
}

MeltingBeamNode::~MeltingBeamNode() {
    texture.release();
}

void MeltingBeamNode::update(float dt) {
    // The two offsets run in opposite directions at different speeds, so the first two tubes slide
    // across each other instead of moving as one.
    scrollA += -0.5f * dt;
    scrollB += 1.4f * dt;
}

void MeltingBeamNode::beamTubes(Tube tubes[3]) const {
    const float i = intensity, a = aimAmount, alpha = beamColour[3];
    const float length = 10.0f * i + 3.0f;
    const float r0 = 0.12f * (1.0f - a) + 0.05f * a;
    // From the hip at full intensity the length is 13 and the far radius 0.12 + 13 * 0.12 = 1.68,
    // a wide cone. Fully aimed at full intensity the slope is zero and the tube is a straight
    // cylinder of radius 0.05.
    const float r1 = r0 + length * ((1.0f - i) * 0.15f * a + 0.12f * (1.0f - a));
    const float startAlpha = (0.7f * i + 0.3f) * alpha;
    tubes[0] = {beamColour[0], beamColour[1], beamColour[2], length, r0, r1, startAlpha, scrollA};
    tubes[1] = {beamColour[0], beamColour[1], beamColour[2], length, 0.99f * r0, 0.59f * r1, startAlpha, scrollB};
    // The long core ignores beamColour except for its alpha. Its length runs from 60 to 260, and
    // at zero intensity its far end closes to a point.
    tubes[2] = {1.0f, 0.85f, 0.4f, 200.0f * i + 60.0f, 0.02f, 0.5f * i, (0.8f * i + 0.2f) * alpha, scrollA};
}

// Aiming and intensity each add up to 0.15 to a base of 0.5, so the starting alpha lies between
// 0.5 and 0.8 of the beam's alpha.
MeltingBeamNode::Tube MeltingBeamNode::velocityTube() const {
    const float i = intensity, a = aimAmount;
    const float length = 100.0f * i + 10.0f * (1.0f - i);
    const float r0 = 0.05f * a + 0.02f * (1.0f - a);
    const float r1 = r0 + length * ((0.05f * i + 0.1f * (1.0f - i)) * a + 0.18f * (1.0f - a));
    return {1.0f, 1.0f, 1.0f, length, r0, r1, (0.15f * a + 0.15f * i + 0.5f) * beamColour[3], scrollA};
}

void MeltingBeamNode::emitTube(NodeVertexSink& sink, const Tube& tube) {
    const auto vertex = [&](float t, float theta) {
        const float radius = tube.startRadius * (1.0f - t) + tube.endRadius * t;
        const float fade = pow8(1.0f - t);
        // k is the radius of the circle sampled in the texture. It is 0 at the muzzle, where the
        // whole ring reads one point, and grows to 0.75 at the far end. The offset both turns that
        // circle and shifts it, which makes the pattern crawl.
        const float k = 0.75f * (1.0f - fade);
        const Vector4 colour(tube.red, tube.green, tube.blue, tube.startAlpha * fade);
        const float u = tube.textureOffset;
        sink.vertex(colour, k * std::cos(theta + u), k * std::sin(theta + u) + u,
                    Vector4(radius * std::cos(theta), radius * std::sin(theta), -tube.length * t, 1.0f));
    };
    for (int i = 1; i <= tubeRings; ++i) {
        // Neighbouring rings compute their shared edge from the same fraction, so no gap opens
        // between them. The last ring ends at t = 1, where the alpha is exactly 0 and the tube has
        // no visible rim.
        const float t0 = static_cast<float>(i - 1) / tubeRings;
        const float t1 = static_cast<float>(i) / tubeRings;
        for (int j = 1; j <= tubeSides; ++j) {
            const float a = 2.0f * pi * static_cast<float>(j) / tubeSides;
            const float b = 2.0f * pi * static_cast<float>(j - 1) / tubeSides;
            vertex(t0, a);
            vertex(t0, b);
            vertex(t1, b);
            vertex(t1, a);
        }
    }
}

void MeltingBeamNode::drawTube(const Tube& tube) {
    // The tube is drawn with fixed-function GL, so a material or shader left bound would take over
    // its colours and texture coordinates.
    Material::unbindAll();
    ShaderProgram::unbind();
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (texture.isValid())
        texture->bind();
    glPushMatrix();
    glMultMatrixf(beamMatrix.M);
    GLNodeVertices vertices(true);
    glBegin(GL_QUADS);
    emitTube(vertices, tube);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPopMatrix();
    glPopAttrib();
}

void MeltingBeamNode::draw() {
    Tube tubes[3];
    beamTubes(tubes);
    for (const Tube& tube : tubes)
        drawTube(tube);
}

void MeltingBeamNode::drawVelocity() {
    drawTube(velocityTube());
}

} // namespace zv
