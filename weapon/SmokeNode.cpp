/*
 * Simulates a chain of smoke particles on the CPU and draws it as a textured ribbon. Each frame
 * the owner gets an intensity from stepGunSmoke, reports the muzzle through trackEmitter and calls
 * update, which moves the particles, respawns expired ones and then applies the springs. Drawing
 * starts at head and follows rising indices, wrapping at the end, which leads from young smoke to
 * old. Both halves read the shared console-bound settings on every call, so a changed value takes
 * effect at once.
 */
#include "weapon/SmokeNode.h"

#include <algorithm>
#include <cmath>

#include "core/ConsoleVariable.h"
#include "platform/SdlWindow.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

// A particle's life is a divisor of its age: it never reaches zero.
constexpr float shortestLife = 1.0e-3f;

void vertex3(const Vector4& p) {
    const float xyz[3] = {p.x, p.y, p.z};
    glVertex3fv(xyz);
}

} // namespace

SmokeSettings& smokeSettings() {
    static SmokeSettings s;
    // The initialiser runs once, on the first call, and registers the addresses of the fields.
    // That needs s to be static and declared before it, since the console keeps using those
    // addresses.
    static const bool bound = [] {
        bindConsoleVariable("smoke.life", &s.life);
        bindConsoleVariable("smoke.vel", &s.velocity);
        bindConsoleVariable("smoke.mindt", &s.minStep);
        bindConsoleVariable("smoke.maxdt", &s.maxStep);
        bindConsoleVariable("smoke.accel", &s.acceleration);
        bindConsoleVariable("smoke.turb", &s.turbulence);
        bindConsoleVariable("smoke.drag", &s.drag);
        bindConsoleVariable("smoke.spring", &s.spring);
        bindConsoleVariable("smoke.width", &s.width);
        bindConsoleVariable("smoke.maxlength", &s.maxLength);
        bindConsoleVariable("smoke.debug", &s.debug);
        const std::string colour = "smoke.color";
        bindConsoleVariable(colour + ".r", &s.colour.x);
        bindConsoleVariable(colour + ".g", &s.colour.y);
        bindConsoleVariable(colour + ".b", &s.colour.z);
        bindConsoleVariable(colour + ".a", &s.colour.w);
        return true;
    }();
    (void)bound;
    return s;
}

GunSmokeTiming& gunSmokeTiming() {
    static GunSmokeTiming timing;
    static const bool bound = [] {
        bindConsoleVariable("smoke", &timing.enabled);
        bindConsoleVariable("smoke.time", &timing.fadeOut);
        bindConsoleVariable("smoke.starttime", &timing.fadeIn);
        return true;
    }();
    (void)bound;
    return timing;
}

// Advances one phase per call; time left over at the end of the fade-in is not carried into the
// fade-out. With a fade-in of 2 and 1.5 left, a dt of 0.1 leaves 1.4 and returns 0.3.
float stepGunSmoke(float& fadeInLeft, float& fadeOutLeft, float dt) {
    const GunSmokeTiming& timing = gunSmokeTiming();
    if (fadeInLeft > 0.0f) {
        fadeInLeft -= dt;
        const float f = timing.fadeIn > 0.0f ? fadeInLeft / timing.fadeIn : -1.0f;
        // An overshoot below zero counts as finished and gives full intensity, as does a fade-in
        // of no length.
        return f < 0.0f ? 1.0f : 1.0f - f;
    }
    if (fadeOutLeft > 0.0f) {
        fadeOutLeft -= dt;
        // The last step may pass zero and return a slightly negative value, which callers must
        // take as nothing to show.
        return timing.fadeOut > 0.0f ? fadeOutLeft / timing.fadeOut : 0.0f;
    }
    return 0.0f;
}

// The result is relative to the origin, so callers add the emitter position. With a life of 1.8, a
// velocity of 0.5 and f = 0.25, the age is 0.45, the height 0.225 and the alpha 0.75 times
// strength.
void SmokeParticle::respawn(float f, float strength) {
    const SmokeSettings& s = smokeSettings();
    velocity = Vector4(0.0f, s.velocity, 0.0f, 0.0f);
    life = std::max(s.life, shortestLife);
    age = life * f;
    position = Vector4(age * velocity.x, age * velocity.y, age * velocity.z, 0.0f);
    drawn = position;
    width = 1.0f;
    alpha = (1.0f - f) * strength;
    segment = 0.0f;
    // Straight up until the springs supply a real direction; the ribbon's side vector is built
    // from this and needs it non-zero.
    direction = Vector4(0.0f, 1.0f, 0.0f, 0.0f);
}

SmokeNode::SmokeNode() {
    // Staggered ages: the particles expire one after another, the highest
    // index first.
    particles.reserve(particleCount);
    for (std::uint32_t i = 0; i < particleCount; ++i) {
        SmokeParticle p;
        // With 32 particles, index 8 starts a quarter of the way through its life and index 31 at
        // about 0.97.
        p.respawn(static_cast<float>(i) / static_cast<float>(particleCount), 1.0f);
        p.position += emitterPosition;
        particles.append(p);
    }
    for (Vector4& side : mSides)
        side = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    texture = getTexture(texturePath, true);
    // Uploading needs a current GL context. Without one the node is still built, and draw leaves
    // texturing off for as long as the texture id is 0.
    if (texture.isValid() && texture->getTextureID() == 0 && sdlHasCurrentGLContext())
        texture->contextUpload(true);
}

SmokeNode::~SmokeNode() = default;

void SmokeNode::restart(const Vector4& p) {
    // Moving the emitter as well keeps the next trackEmitter from reading the jump as a high
    // speed. Ages and velocities are kept, and the drawn positions follow only with the next
    // update, so update must run before draw.
    emitterPosition = p;
    for (std::uint32_t i = 0; i < particles.count; ++i)
        particles[i].position = p;
}

void SmokeNode::trackEmitter(const Vector4& p, float step) {
    if (step > 0.0f) {
        const Vector4 moved = (p - emitterPosition) / step;
        // A running average that takes 5% of the new speed per call, so a jerk of the gun is
        // softened: from rest, a steady speed of 1 reads 0.05, then 0.0975. Only particles being
        // born pick it up.
        emitterVelocity.x = 0.95f * emitterVelocity.x + 0.05f * moved.x;
        emitterVelocity.y = 0.95f * emitterVelocity.y + 0.05f * moved.y;
        emitterVelocity.z = 0.95f * emitterVelocity.z + 0.05f * moved.z;
    } else {
        // No time has passed, so no speed can be derived and the division is avoided.
        emitterVelocity = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    emitterPosition = p;
}

void SmokeNode::update(float dt) {
    const SmokeSettings& s = smokeSettings();
    // With the default bounds a frame of 0.5 s simulates only 0.1 s, which keeps a long stall from
    // throwing the particles far; a frame of 0.001 s counts as 0.01.
    float step = dt;
    if (step < s.minStep)
        step = s.minStep;
    else if (step > s.maxStep)
        step = s.maxStep;
    // The constant is the natural logarithm of 2, so drag is a half-life in seconds: at 1.7, a
    // step of 0.1 keeps about 96% of the velocity.
    const float decay = std::exp(-0.6931472f / s.drag * step);
    phase += step;
    // Swings between 0.2 and 2.0 times the turbulence, 1.6 to 16 at the default 8. Despite its
    // name it serves below as the frequency of the waves, not their height.
    const float amplitude = (0.9f * std::sin(phase) + 1.1f) * s.turbulence;

    const std::uint32_t n = particles.count;
    for (std::uint32_t i = 0; i < n; ++i) {
        SmokeParticle& p = particles[i];
        const float t = p.age;
        // The push depends on age alone, so neighbours of similar age are pushed alike and the
        // chain bends in curves instead of scattering. It has no vertical part; the rise comes
        // from the birth velocity.
        Vector4 push(std::sin(0.7f * amplitude * t) + 0.2f * std::cos(2.7f * amplitude * t), 0.0f,
                     std::cos(amplitude * t) + 0.2f * std::cos(3.2f * amplitude * t), 0.0f);
        // No push at birth, the full push at the end of life.
        float k = 1.0f - p.age / p.life;
        // Half way through life this gives 1 - 0.25 = 0.75, so most of the push arrives early.
        k = 1.0f - k * k;
        push = push * (k * s.acceleration);
        p.age += step;
        if (p.life > p.age) {
            p.velocity.x = (p.velocity.x + step * push.x) * decay;
            p.velocity.y = (p.velocity.y + step * push.y) * decay;
            p.velocity.z = (p.velocity.z + step * push.z) * decay;
            p.position.x += step * p.velocity.x;
            p.position.y += step * p.velocity.y;
            p.position.z += step * p.velocity.z;
        } else {
            // The time past the end of life is carried into the new one: with a life of 1.8, an
            // age of 1.83 is reborn 0.03 s old. This keeps the spacing of the chain independent of
            // the frame rate.
            p.respawn((p.age - p.life) / p.life, intensity);
            // respawn starts at the origin, so the muzzle's position and smoothed velocity are
            // added here.
            p.position += emitterPosition;
            p.velocity += emitterVelocity;
            head = i;
        }
        p.drawn = p.position;
    }

    // Springs pull each particle towards its lower-index neighbour; the head
    // (the newest) is not tied to the oldest.
    for (std::uint32_t j = 0; j < n; ++j) {
        if (j == head)
            continue;
        // Index 0 is tied to the last index, closing the ring except at head.
        const std::uint32_t m = j == 0 ? n - 1 : j - 1;
        SmokeParticle& pj = particles[j];
        SmokeParticle& pm = particles[m];
        const Vector4 d = pm.position - pj.position;
        // Both ends get equal and opposite changes, a fixed share of the gap per update: a gap of
        // 0.5 with a spring of 0.02 changes each velocity by 0.01.
        pj.velocity.x += s.spring * d.x;
        pj.velocity.y += s.spring * d.y;
        pj.velocity.z += s.spring * d.z;
        pj.velocity.w += d.w;
        pm.velocity.x -= s.spring * d.x;
        pm.velocity.y -= s.spring * d.y;
        pm.velocity.z -= s.spring * d.z;
        pm.velocity.w -= d.w;
        // Kept squared, as drawnAlpha compares it with the squared maximum length.
        pj.segment = d.x * d.x + d.y * d.y + d.z * d.z;
        // Particles closer than 0.1 keep their former direction, since a tiny gap would make the
        // ribbon's side jump about.
        if (pj.segment > 0.01f)
            pm.direction = d.normalized();
    }
}

float SmokeNode::drawnAlpha(std::uint32_t i) const {
    const SmokeParticle& p = particles[i];
    const float maxLength = smokeSettings().maxLength;
    // A maximum of zero or less hides every stretched link instead of dividing by it.
    const float stretch = maxLength > 0.0f ? p.segment / maxLength : (p.segment > 0.0f ? 1.0f : 0.0f);
    return p.alpha * (1.0f - std::clamp(p.velocity.length(), 0.0f, 1.0f)) * (1.0f - std::clamp(stretch, 0.0f, 1.0f));
}

void SmokeNode::drawSegment(std::uint32_t e, std::uint32_t p, float alphaE, float alphaP,
                            NodeVertexSink& sink) const {
    // A link ending at head would join the oldest smoke to the muzzle.
    if (p == head)
        return;
    const SmokeSettings& s = smokeSettings();
    const float n = static_cast<float>(particles.count);
    const float w = s.width * 0.5f;
    // A particle's alpha was fixed at birth, so the current intensity caps it: born at 0.8, it
    // shows at most 0.3 once the trail has faded to 0.3.
    const Vector4 colourE(s.colour.x, s.colour.y, s.colour.z, s.colour.w * std::min(alphaE, intensity));
    const Vector4 colourP(s.colour.x, s.colour.y, s.colour.z, s.colour.w * std::min(alphaP, intensity));
    // Taken from the index, not from the age, so the texture stays attached to the particles when
    // head moves on.
    const float vE = static_cast<float>(e) / n;
    // The segment that wraps from the last index to 0 ends at the far edge.
    const float vP = p < e ? 1.0f : static_cast<float>(p) / n;
    const Vector4& at = particles[e].drawn;
    const Vector4& to = particles[p].drawn;
    // The corners go round the outline of the quad; swapping the last two would cross it over.
    sink.vertex(colourE, 1.0f, vE, at + mSides[e] * w);
    sink.vertex(colourE, 0.0f, vE, at - mSides[e] * w);
    sink.vertex(colourP, 0.0f, vP, to - mSides[p] * w);
    sink.vertex(colourP, 1.0f, vP, to + mSides[p] * w);
}

void SmokeNode::emitPolygons(const Matrix4& camera, NodeVertexSink& sink) {
    const std::uint32_t n = particles.count;
    if (n < 2)
        return;
    const Vector4 back(camera.M[8], camera.M[9], camera.M[10], 0.0f);
    // The head's side comes first because each later side is compared with the one before it. The
    // eye axis crossed with the chain's direction gives a side that faces the camera.
    mSides[head] = Vector4::cross(back, particles[head].direction).normalized() * particles[head].width;
    std::uint32_t e = head;
    for (std::uint32_t k = 1; k < n; ++k) {
        const std::uint32_t p = (head + k) % n;
        const SmokeParticle& particle = particles[p];
        Vector4 side = Vector4::cross(back, particle.direction);
        // Keep the strip from twisting where the chain turns.
        if (Vector4::dot(side, mSides[e]) < 0.0f)
            side = side * -1.0f;
        // The ribbon narrows as the particle ages.
        mSides[p] = side.normalized() * (particle.width * (1.0f - particle.age / particle.life));
        // Both ends' sides must be set by now: e got its side in the previous round, or before the
        // loop for head.
        drawSegment(e, p, drawnAlpha(e), drawnAlpha(p), sink);
        e = p;
    }
}

// Marks every fourth particle in red, joins those in yellow and joins direct neighbours in orange.
void SmokeNode::drawDebug() const {
    const std::uint32_t n = particles.count;
    glPointSize(3.0f);
    glBegin(GL_POINTS);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (i % 4 == 0)
            glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
        else
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        vertex3(particles[i].drawn);
    }
    glEnd();
    glPointSize(1.0f);
    glBegin(GL_LINES);
    glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    for (std::uint32_t r = 0; r + 4 < n; r += 4) {
        if (r + 4 == head)
            continue;
        vertex3(particles[r].position);
        vertex3(particles[r + 4].position);
    }
    glColor4f(1.0f, 0.5f, 0.0f, 0.5f);
    // Stops before the link from the last index to 0. Adding to i instead of subtracting from n
    // keeps the unsigned test right for an empty set.
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        // Leaves the chain open where the oldest particle meets the newest.
        if (i + 1 == head)
            continue;
        vertex3(particles[i].drawn);
        vertex3(particles[i + 1].drawn);
    }
    glEnd();
}

void SmokeNode::draw() {
    if (particles.count < 2)
        return;
    const bool debug = smokeSettings().debug;
    // The ribbon uses fixed-function colour and texturing, which a bound shader program would
    // override.
    Material::unbindAll();
    ShaderProgram::unbind();
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    if (debug)
        drawDebug();
    const Matrix4 camera = *getCameraMatrix();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    if (debug) {
        glDisable(GL_TEXTURE_2D);
        // In debug mode the ribbon appears as an untextured wireframe. The polygon mode is not
        // among the saved enable flags, so it is put back by hand after the quads.
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    } else if (texture.isValid() && texture->getTextureID() != 0) {
        glEnable(GL_TEXTURE_2D);
        texture->bind();
    }
    GLNodeVertices gl(true);
    glBegin(GL_QUADS);
    emitPolygons(camera, gl);
    glEnd();
    if (debug)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPopAttrib();
}

} // namespace zv
