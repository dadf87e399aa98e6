// Drawing particle systems: the back-to-front sort, the three sprite kinds in
// immediate mode, the four particle programs, the matrices of mesh particles
// and the renderer's particle passes.
//
// Every sprite is one face of four vertices. A billboard sends its four
// vertices at the particle's position with the corner offsets on texture
// unit 1 and its rotation and occlusion on unit 2; the particle vertex
// program turns them into a rectangle facing the camera. Cross sprites and
// flat sprites send world positions. The program variant is chosen by
// feature flags: 1 when the vertices are not billboards, 2 for alpha-blended
// systems with fog.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/QuaternionMatrix.h"
#include "anim/Mesh.h"
#include "effects/PSystem.h"
#include "effects/PSystem_local.h"
#include "platform/SdlWindow.h"
#include "render/AnimatedTexture.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"

namespace zv {

namespace {

// One program variant with its uniform handles, looked up in initParticleShaders so that drawing
// needs no lookup by name. If the program did not load, its uniform handles stay empty too.
struct ParticleProgram {
    Ref<ShaderProgram> program;
    Ref<ShaderUniform> tex;
    Ref<ShaderUniform> lightColor;
    Ref<ShaderUniform> shadowColor;
};
std::array<ParticleProgram, 4> particlePrograms;

// The sort's distances, shared by every system.
float sortDistances[maxSortedParticles];

// An empty handle or a negative location means the program has no such uniform in use, and the
// value is then dropped.
void setUniform3(const Ref<ShaderUniform>& uniform, float x, float y, float z) {
    if (uniform.isValid() && uniform->location >= 0)
        glUniform3fARB(uniform->location, x, y, z);
}

// Picks the variant by adding the flags: an additive billboard with fog gets 0, a cross sprite
// with blendAlpha and fog gets 1 + 2 = 3. Without a loaded program nothing is bound and no uniform
// is set.
void bindParticleProgram(std::int32_t drawMode, std::uint32_t blend, bool fog, bool lit) {
    const std::size_t variant = (drawMode != DrawBillboard ? 1 : 0) + (blend == blendAlpha && fog ? 2 : 0);
    const ParticleProgram& p = particlePrograms[variant];
    if (p.program.isNull())
        return;
    p.program->bind();
    if (p.tex.isValid() && p.tex->location >= 0)
        glUniform1iARB(p.tex->location, 0);
    if (lit) {
        const float* light = getAverageLightColor();
        const float* environment = getEnvironmentLightColor();
        const float* shadow = getAverageShadowColor();
        setUniform3(p.lightColor, 0.5f * light[0] + 0.5f * environment[0], 0.5f * light[1] + 0.5f * environment[1],
                    0.5f * light[2] + 0.5f * environment[2]);
        setUniform3(p.shadowColor, shadow[0], shadow[1], shadow[2]);
    } else {
        // Uniforms keep their values in the program between draws, so an unlit system has to set
        // white itself or it would be drawn with the light of the last lit one.
        setUniform3(p.lightColor, 1.0f, 1.0f, 1.0f);
        setUniform3(p.shadowColor, 1.0f, 1.0f, 1.0f);
    }
}

Vector4 cross(const Vector4& a, const Vector4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// A zero vector comes back as zero instead of being divided by its length, so a resting particle
// brings no NaN into the axes of a cross sprite.
Vector4 unitOrZero(const Vector4& v) {
    const float length = v.length();
    return length > 0.0f ? v / length : Vector4(0.0f, 0.0f, 0.0f, 0.0f);
}

void vertex(const Vector4& p, float u, float v) {
    glMultiTexCoord2f(GL_TEXTURE0, u, v);
    glVertex3f(p.x, p.y, p.z);
}

constexpr ParticleTexCoord wholeTexture = {0.0f, 1.0f, 1.0f, 0.0f};

} // namespace

void releaseParticleShaders() {
    particlePrograms = {};
}

// Reorders sortOrder so that the farthest slot comes first; the particle data itself stays where
// it is. Dead slots are sorted too, which keeps sortOrder a full list of the slots, and draw skips
// them. Systems without a sort order, or with more slots than the shared distance array holds, are
// left as they are.
void PSystem::depthSort() {
    if (!(attributeFlags & AttrPosition) || Count <= 1 || Count > maxSortedParticles || !sortOrder.exists())
        return;
    const Matrix4& camera = *getCameraMatrix();
    const float cx = camera.M[12], cy = camera.M[13], cz = camera.M[14];
    float* d = sortDistances;
    // Distances are stored by slot, not by drawing rank, so d stays valid while sortOrder changes.
    // Squared distances sort the same way as distances and need no square root.
    for (std::uint32_t i = 0; i < Count; ++i) {
        const Vector3& p = positions.exists() ? positions[i] : corners[i].corner[0];
        const float dx = p.x - cx, dy = p.y - cy, dz = p.z - cz;
        d[i] = dx * dx + dy * dy + dz * dz;
    }
    // Already back to front in drawing order: nothing to do.
    bool ordered = true;
    for (std::uint32_t k = 1; k < Count && ordered; ++k)
        ordered = d[sortOrder[k - 1]] >= d[sortOrder[k]];
    if (ordered)
        return;
    // Comb sort: few passes over nearly sorted orders, no allocation.
    std::uint32_t gap = Count;
    bool swapped = true;
    // The loop ends only after a pass with gap 1 that swapped nothing, which proves the order. For
    // 8 slots the gaps run 6, 4, 3, 2, 1 and then stay at 1. Equal distances are not swapped, or
    // the last pass would never come.
    while (gap > 1 || swapped) {
        if (gap > 1) {
            gap = gap * 10 / 13;
            if (gap == 9 || gap == 10)
                gap = 11;
        }
        swapped = false;
        for (std::uint32_t k = gap; k < Count; ++k) {
            std::uint16_t& a = sortOrder[k - gap];
            std::uint16_t& b = sortOrder[k];
            if (d[a] < d[b]) {
                std::swap(a, b);
                swapped = true;
            }
        }
    }
}

// Multiplies the light in on the CPU for cross and flat sprites, while drawBillboard sends the
// stored colour as it is. A red of 255 under a light of 0.5 becomes 0.5; alpha is not changed by
// the light.
void PSystem::sendParticleColor(std::uint32_t slot) {
    if (!colors.exists())
        return;
    const ParticleColor& c = colors[slot];
    if (!lit) {
        glColor4ub(c.r, c.g, c.b, c.a);
        return;
    }
    const float* light = getAverageLightColor();
    glColor4f(c.r / 255.0f * light[0], c.g / 255.0f * light[1], c.b / 255.0f * light[2], c.a / 255.0f);
}

void PSystem::drawBillboard(std::uint32_t i, bool withOcclusion) {
    if (colors.exists())
        glColor4ub(colors[i].r, colors[i].g, colors[i].b, colors[i].a);
    const ParticleOcclusion shade = withOcclusion ? occlusion[i] : ParticleOcclusion{0.0f, 0.0f};
    if (rotations.exists())
        glMultiTexCoord3f(GL_TEXTURE2, rotations[i], shade.direct, shade.ambient);
    else if (withOcclusion)
        glMultiTexCoord3f(GL_TEXTURE2, 0.0f, shade.direct, shade.ambient);
    if (!(attributeFlags & (AttrPosition | AttrTexCoord | AttrSize)))
        return;
    const Vector3 p = positions.exists() ? positions[i] : Vector3(0.0f, 0.0f, 0.0f);
    const ParticleExtents e = sizes.exists() ? sizes[i] : ParticleExtents{0.0f, 0.0f, 0.0f, 0.0f};
    const ParticleTexCoord t = texCoords.exists() ? texCoords[i] : wholeTexture;
    const float quad[4][4] = {{e.left, e.bottom, t.uLeft, t.vBottom},
                              {e.right, e.bottom, t.uRight, t.vBottom},
                              {e.right, e.top, t.uRight, t.vTop},
                              {e.left, e.top, t.uLeft, t.vTop}};
    for (const auto& c : quad) {
        glMultiTexCoord2f(GL_TEXTURE1, c[0], c[1]);
        glMultiTexCoord2f(GL_TEXTURE0, c[2], c[3]);
        glVertex3f(p.x, p.y, p.z);
    }
}

// Builds two quads at right angles to each other that share the flight direction a: one spanned by
// t and a, the other by s and a. For flight along (0, 0, 1) the helper (0, 1, 0) gives t = (0, -1,
// 0) and s = (-1, 0, 0). A particle with zero velocity has zero axes, so its eight vertices
// coincide and nothing shows.
void PSystem::drawCrossSprite(std::uint32_t i) {
    sendParticleColor(i);
    Vector4 a(0.0f, 0.0f, 1.0f, 0.0f);
    if (velocities.exists())
        a = unitOrZero(Vector4(velocities[i].x, velocities[i].y, velocities[i].z, 0.0f));
    // Any helper axis away from the velocity will do; (0, 1, 0) fails only
    // for nearly vertical flight, which then takes (1, 0, 0).
    const Vector4 helper = std::fabs(a.y) > 0.9f ? Vector4(1.0f, 0.0f, 0.0f, 0.0f) : Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    Vector4 t = unitOrZero(cross(a, cross(a, helper)));
    Vector4 s = cross(t, a);
    // These are half sizes: right = 2, top = 3 and CrossLength = 4 make quads 4 wide and 24 long.
    // The scaling has to follow the cross products, which rely on unit vectors.
    if (sizes.exists()) {
        t = t * sizes[i].right;
        s = s * sizes[i].right;
        a = a * (sizes[i].top * CrossLength);
    }
    const Vector4 p = positions.exists() ? Vector4(positions[i].x, positions[i].y, positions[i].z, 1.0f)
                                         : Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    vertex(p - t - a, 1.0f, 0.0f);
    vertex(p + t - a, 1.0f, 1.0f);
    vertex(p + t + a, 0.0f, 1.0f);
    vertex(p - t + a, 0.0f, 0.0f);
    vertex(p - s - a, 1.0f, 0.0f);
    vertex(p - s + a, 0.0f, 0.0f);
    vertex(p + s + a, 0.0f, 1.0f);
    vertex(p + s - a, 1.0f, 1.0f);
}

void PSystem::drawFlatSprite(std::uint32_t i) {
    sendParticleColor(i);
    if (!corners.exists())
        return;
    const ParticleTexCoord t = texCoords.exists() ? texCoords[i] : wholeTexture;
    const float uv[4][2] = {{t.uLeft, t.vBottom}, {t.uRight, t.vBottom}, {t.uRight, t.vTop}, {t.uLeft, t.vTop}};
    for (int k = 0; k < 4; ++k) {
        const Vector3& c = corners[i].corner[k];
        glMultiTexCoord2f(GL_TEXTURE0, uv[k][0], uv[k][1]);
        glVertex3f(c.x, c.y, c.z);
    }
}

// Draws the sprites of this system and then its children. A system with a mesh sends no sprites
// here; its particles reach the renderer through meshParticles. The early return comes before the
// matrix push, so push and pop stay paired.
void PSystem::draw() {
    if (alive == 0)
        return;
    if (localSpace) {
        glPushMatrix();
        glMultMatrixf(localMatrix.M);
    }
    if (mesh.isNull()) {
        // Saves the enable switches, such as blending and face culling. The blend function, the
        // bound textures and the depth mask are not part of GL_ENABLE_BIT and stay changed after
        // the pop.
        glPushAttrib(GL_ENABLE_BIT);
        bool animated = false;
        if (material.isValid()) {
            material->bind(2);
        } else {
            Material::unbindAll();
            setActiveTextureUnit(GL_TEXTURE0);
            if (animatedTexture.isValid())
                animated = true;
            else if (texture.isValid())
                texture->bind();
            bindParticleProgram(drawMode, blend, fog, lit);
        }
        if (blend != 0) {
            glEnable(GL_BLEND);
            // The packed value holds the source factor in the high 16 bits and the destination
            // factor in the low 16: 0x03020001 is GL_SRC_ALPHA with GL_ONE.
            blendParticles(blend >> 16, blend & 0xFFFF);
        }
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        if (drawMode >= DrawBillboard && drawMode <= DrawFlatSprite) {
            // The crossed quads are seen from either side, so their back faces must not be culled.
            if (drawMode == DrawCrossSprite)
                glDisable(GL_CULL_FACE);
            const bool withOcclusion = lit && occlusion.exists();
            glBegin(GL_QUADS);
            glMultiTexCoord3f(GL_TEXTURE2, 0.0f, 0.0f, 0.0f);
            for (std::uint32_t k = 0; k < Count; ++k) {
                const std::uint32_t i = sortOrder.exists() ? sortOrder[k] : k;
                if (!isLive(i))
                    continue;
                if (animated) {
                    animatedTexture->setTime(ageOf(i));
                    if (animatedTexture->needsBind()) {
                        // OpenGL does not allow a texture to be bound between glBegin and glEnd,
                        // so the batch is closed and reopened around the bind. This falls between
                        // two particles, so no quad is cut apart.
                        glEnd();
                        animatedTexture->bind();
                        glBegin(GL_QUADS);
                    }
                }
                if (normals.exists())
                    glNormal3f(normals[i].x, normals[i].y, normals[i].z);
                if (tangents.exists())
                    glMultiTexCoord3f(GL_TEXTURE4, tangents[i].x, tangents[i].y, tangents[i].z);
                if (binormals.exists())
                    glMultiTexCoord3f(GL_TEXTURE5, binormals[i].x, binormals[i].y, binormals[i].z);
                if (drawMode == DrawBillboard)
                    drawBillboard(i, withOcclusion);
                else if (drawMode == DrawCrossSprite)
                    drawCrossSprite(i);
                else
                    drawFlatSprite(i);
            }
            glEnd();
            if (drawMode == DrawCrossSprite)
                glEnable(GL_CULL_FACE);
        }
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        // The renderer's particle pass puts the depth mask back after its
        // lists.
        if (blend == 0)
            glDepthMask(GL_FALSE);
        glPopAttrib();
    }
    // The pushed matrix is still in force here, so the children of a localSpace system are moved
    // by its matrix as well.
    for (std::vector<Ref<PSystem>>& perSlot : children)
        for (Ref<PSystem>& child : perSlot)
            child->draw();
    if (localSpace)
        glPopMatrix();
}

// Expects a matrix the caller has already set to identity, since each part whose array does not
// exist is left as it was.
void PSystem::getParticleMatrix(Matrix4& out, std::uint32_t slot) const {
    if (orientations.exists())
        quaternionToMatrix(orientations[slot], out);
    if (sizes.exists()) {
        // Scales the mesh so that its sphere radius becomes the absolute value of left: left = -8
        // with radius 4 gives a factor of 2. The floor of 0.1 prevents a division by zero for a
        // mesh without extent.
        float a = std::fabs(sizes[slot].left);
        if (mesh.isValid())
            a /= std::max(mesh->getSphereRadius(), 0.1f);
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k < 3; ++k)
                out.M[4 * axis + k] *= a;
    }
    if (positions.exists()) {
        out.M[12] = positions[slot].x;
        out.M[13] = positions[slot].y;
        out.M[14] = positions[slot].z;
    }
}

void PSystem::drawDebug(std::int32_t highlighted) {
    if (!corners.exists())
        return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor3f(1.0f, 0.0f, 0.3f);
    for (std::uint32_t i = 0; i < Count; ++i) {
        if (!isLive(i))
            continue;
        const bool mark = static_cast<std::int32_t>(i) == highlighted;
        if (mark)
            glColor3f(1.0f, 1.0f, 0.0f);
        glBegin(GL_QUADS);
        for (const Vector3& c : corners[i].corner)
            glVertex3f(c.x, c.y, c.z);
        glEnd();
        if (mark)
            glColor3f(1.0f, 0.0f, 0.3f);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

namespace {

// Fills in one matrix per live particle, in slot order, and returns the mesh they share. The list
// is cleared before the checks, so a null result also means an empty list. The returned pointer
// holds no reference: it is good only while something else, such as the system, keeps the mesh.
const Mesh* meshParticles(PSystem& system, std::vector<Matrix4>& matrices) {
    matrices.clear();
    if (system.drawMode != DrawMesh || system.getMesh().isNull() || system.alive == 0)
        return nullptr;
    for (std::uint32_t i = 0; i < system.Count; ++i) {
        if (!system.isLive(i))
            continue;
        Matrix4 m;
        m.setIdentity();
        system.getParticleMatrix(m, i);
        matrices.push_back(m);
    }
    return system.getMesh().get();
}

// Sprites the reduced particle target can take: billboards of the particle
// programs in world space, blended over the frame or added to it, with the
// largest sprite's size seen from the eye and a box about them all.
bool softCover(const PSystem& system, const Vector4& eye, ParticleCover& cover) {
    const std::uint32_t source = system.blend >> 16, destination = system.blend & 0xFFFF;
    // The tests below measure stored positions against the eye, so a localSpace system, whose
    // positions still need its matrix, is refused. Systems with children are refused because only
    // this system's own slots are measured. On refusal cover is left unwritten.
    if (system.drawMode != DrawBillboard || system.material.isValid() || system.mesh.isValid() || system.localSpace ||
        !system.childSystems.empty() || !system.children.empty() || system.alive == 0 || !system.positions.exists() ||
        !system.sizes.exists() || (source != GL_SRC_ALPHA && source != GL_ONE) ||
        (destination != GL_ONE_MINUS_SRC_ALPHA && destination != GL_ONE))
        return false;
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    float largest = 0.0f;
    for (std::uint32_t i = 0; i < system.Count; ++i) {
        if (!system.isLive(i))
            continue;
        const Vector3& p = system.positions[i];
        const ParticleExtents& e = system.sizes[i];
        const float across = std::max(std::fabs(e.left), std::fabs(e.right));
        const float up = std::max(std::fabs(e.top), std::fabs(e.bottom));
        // A turned sprite reaches as far as its corners.
        const float reach = std::sqrt(across * across + up * up);
        const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Half size over distance: extents of 3 and 4 reach 5, so at distance 10 the value is 4 /
        // 10 = 0.4. With the eye within reach the value is infinite, which also rules out a
        // division by zero.
        largest = std::max(largest, distance > reach ? std::max(across, up) / distance : inf);
        const float c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k] - reach);
            hi[k] = std::max(hi[k], c[k] + reach);
        }
    }
    if (!(lo[0] <= hi[0]))
        return false;
    cover.largest = largest;
    cover.lo = Vector4(lo[0], lo[1], lo[2], 1.0f);
    cover.hi = Vector4(hi[0], hi[1], hi[2], 1.0f);
    return true;
}

void installParticlePasses() {
    particlePassHooks.drawSystem = [](PSystem& system) { system.draw(); };
    particlePassHooks.meshParticles = meshParticles;
    particlePassHooks.softCover = softCover;
    // The current set is read first and only two entries are replaced, so queries installed
    // elsewhere are kept.
    VisibleSetQueries queries = getVisibleSetQueries();
    queries.particlePosition = [](const PSystem& system) { return system.getEmitterPosition(); };
    queries.particleBlur = [](const PSystem& system) { return system.blur; };
    setVisibleSetQueries(queries);
}

} // namespace

// May run again, since the old programs are released first. The hooks are installed before the
// context check, so the visible set can ask about particles without a window too.
void initParticleShaders() {
    installParticlePasses();
    releaseParticleShaders();
    // Level loads without a window (tools, tests) draw nothing.
    if (!sdlHasCurrentGLContext())
        return;
    for (std::uint32_t flags = 0; flags < particlePrograms.size(); ++flags) {
        ParticleProgram& p = particlePrograms[flags];
        p.program = getShaderProgram("base/shaders/particle.vert", "base/shaders/particle.frag", flags);
        if (p.program.isNull())
            continue;
        p.tex = p.program->getUniform("tex");
        p.lightColor = p.program->getUniform("lightColor");
        p.shadowColor = p.program->getUniform("shadowColor");
    }
}

} // namespace zv
