// Drawing water surfaces: the water and tannin programs, the mirrored view,
// the surface, the murk and the ripples, and the hooks that hand them to the
// renderer's water passes.

#include <algorithm>
#include <cmath>
#include <span>

#include "core/ConsoleVariable.h"
#include "effects/PSystem.h"
#include "nature/WaterSurface.h"
#include "platform/SdlWindow.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "scene/Renderer.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "nature/Nature_local.h"

namespace zv {

Ref<SoundEffect>& waterSplashSound();

namespace {

// Uniform positions of the water programs and the tannin programs, in the
// order each registers them.
enum WaterUniform { wNormalMap, wReflectionMap, wRefractionMap, wDepthMap, wReflectionMag, wRefractionMag,
                    wTint, wShift0 };
enum TanninUniform { tDepthMap, tTannin, tUnproject };

using WaterProgram = NatureProgram;

WaterProgram waterPrograms[2];  // reflections on, reflections off
WaterProgram tanninPrograms[2]; // above the surface, below it
float waterFudge = 0.11f;

void bindDrawVariables() {
    static const bool bound = [] {
        bindConsoleVariable("waterfudge", &waterFudge);
        return true;
    }();
    (void)bound;
}

// Zero stays 0 here: in setObliqueProjection a plane that doesn't lean along an axis then takes
// the middle of the view on that axis, not a corner.
float sign(float v) {
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

// A negative position means the program has no such uniform, so nothing is sent.
void uniform2(GLint at, const float* v, float scale) {
    if (at >= 0)
        glUniform2fARB(at, v[0] * scale, v[1] * scale);
}

} // namespace

// Assigning empty programs lets the old ones go. drawSurface and drawTannin test for a null
// program and return early until loadWaterShaders runs again.
void releaseWaterPrograms() {
    for (WaterProgram* p : {&waterPrograms[0], &waterPrograms[1], &tanninPrograms[0], &tanninPrograms[1]})
        *p = WaterProgram();
}

bool loadWaterShaders() {
    bindDrawVariables();
    // The flag passed to make is also the array index, so drawSurface and drawTannin must choose
    // by the same meaning: 0 for reflections on or above the surface, 1 for the other case.
    for (std::uint32_t flags = 0; flags < 2; ++flags) {
        waterPrograms[flags].make("base/shaders/water.vert", "base/shaders/water.frag", flags,
                                  {"normalMap", "reflectionMap", "refractionMap", "depthMap", "reflection_mag",
                                   "refraction_mag", "tint", "shift0", "shift1", "shift2", "shift3"});
        tanninPrograms[flags].make("base/shaders/tannin.vert", "base/shaders/tannin.frag", flags,
                                   {"depthMap", "tannin", "unproject"});
    }
    // Fills the particle cache: every surface's splash ripples clone it.
    PSystem::load(waterSplashSystemFile, true);
    Ref<SoundEffect>& sound = waterSplashSound();
    sound = loadSoundEffect(waterSplashSoundFile, false);
    if (sound.isValid())
        sound->setLoudness(2400.0f);
    // Only the programs decide the result; without the splash sound the water still draws.
    return waterPrograms[0].program.isValid() && waterPrograms[1].program.isValid() &&
           tanninPrograms[0].program.isValid() && tanninPrograms[1].program.isValid();
}

// Replaces the third row of the projection, so depth and near clipping follow the plane while x
// and y on screen stay the same. Points with a negative plane value are clipped.
Matrix4 setObliqueProjection(const Matrix4& view, const Matrix4& projection, const Vector4& plane, bool clampW) {
    // A plane is carried into eye space by the inverse transpose of the matrix that carries
    // points, hence the inversion and then the transposition.
    Matrix4 toEye = view;
    toEye.invertAffine();
    toEye.transpose();
    Vector4 c = plane;
    c.transform(toEye);
    const float* P = projection.M;
    // (qx, qy, -1) is the eye-space direction to the view corner on the plane's positive side.
    // That corner is taken as infinitely far away, so the plane's w has no part in d.
    const float qx = (sign(c.x) + P[8]) / P[0], qy = (sign(c.y) + P[9]) / P[5];
    const float d = c.x * qx + c.y * qy - c.z;
    // Scales the plane so that this far corner lands on the far end of the depth range. A zero d
    // would divide by zero, so the scale becomes 0 instead.
    const float s = d != 0.0f ? 2.0f / d : 0.0f;
    c = Vector4(c.x * s, c.y * s, c.z * s, c.w * s);
    // c.w is the eye's scaled distance from the plane and nears zero as the eye nears the water;
    // the limit keeps it away from there. With P[0] = P[5] = 1, P[8] = P[9] = 0 and the eye-space
    // plane (0, -0.6, -0.8, -2), d is 1.4, the scale about 1.43 and c.w about -2.86, which becomes
    // -3.
    if (clampW && c.w >= -3.0f)
        c.w = -3.0f;
    Matrix4 result = projection;
    result.M[2] = c.x;
    result.M[6] = c.y;
    result.M[10] = c.z + 1.0f;
    result.M[14] = c.w;
    return result;
}

// Changes the current projection and modelview without pushing them, so the caller has to save and
// restore both. The mirroring also reverses the winding of whatever is drawn next.
void WaterSurface::setupReflection() {
    bindDrawVariables();
    const float y = position.y, f = waterFudge;
    // The plane cuts the scene after mirroring: seen from above, the mirrored world lies under the
    // surface, and seen from below, over it. With the surface at 10 and a fudge of 0.11, an eye
    // outside keeps what is below 10.22 and an eye inside what is above 9.89.
    const Vector4 plane = isCameraInside() ? Vector4(0.0f, 1.0f, 0.0f, -(y - f)) : Vector4(0.0f, -1.0f, 0.0f, y + 2.0f * f);
    Matrix4 view, projection;
    glGetFloatv(GL_MODELVIEW_MATRIX, view.M);
    glGetFloatv(GL_PROJECTION_MATRIX, projection.M);
    // Must use the view from before the mirror is multiplied in, because the plane is given in
    // unmirrored world space.
    const Matrix4 oblique = setObliqueProjection(view, projection, plane, true);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(oblique.M);
    glMatrixMode(GL_MODELVIEW);
    // Together with the scale this maps a height h to 2y - h: with the surface at 10, a point at
    // 13 is drawn at 7.
    glTranslatef(0.0f, 2.0f * y, 0.0f);
    glScalef(1.0f, -1.0f, 1.0f);
}

void WaterSurface::gridTiles(int& alongX, int& alongZ) const {
    const auto tiles = [](float half) {
        // Worked out in double, so that twice a very large float half extent stays finite. A width
        // of 1000 gives 2 tiles and one of 200 gives 0, raised to 1. Infinity and NaN also give 1,
        // as they can't be turned into an int.
        const double extent = std::trunc(2.0 * static_cast<double>(half));
        const double n = std::isfinite(extent) ? std::floor(extent / 350.0) : 1.0;
        // A huge box is still one draw of a bounded number of faces.
        return static_cast<int>(std::clamp(n, 1.0, 256.0));
    };
    alongX = tiles(halfWidth);
    alongZ = tiles(halfDepth);
}

// Unflipped quads run counter-clockwise as seen from below, so they face down. Swapping the z ends
// reverses the winding and turns them up.
void WaterSurface::drawGrid(bool flipped) {
    const float x0 = position.x - halfWidth, x1 = position.x + halfWidth;
    float z0 = position.z - halfDepth, z1 = position.z + halfDepth;
    if (flipped)
        std::swap(z0, z1);
    int nx = 1, nz = 1;
    gridTiles(nx, nz);
    const float y = position.y, scale = textureScale;
    glBegin(GL_QUADS);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < nz; ++j) {
            // Both edges come from the tile index and are not summed up, so neighbouring tiles
            // share exactly the same coordinates and leave no cracks.
            const float xa = x0 + (x1 - x0) * i / nx, xb = x0 + (x1 - x0) * (i + 1) / nx;
            const float za = z0 + (z1 - z0) * j / nz, zb = z0 + (z1 - z0) * (j + 1) / nz;
            const float corners[4][2] = {{xa, za}, {xb, za}, {xb, zb}, {xa, zb}};
            for (const auto& c : corners) {
                // Texture coordinates follow the world position, so the pattern doesn't depend on
                // the number of tiles; at a scale of 0.05 one unit of texture covers 20 units of
                // water.
                glMultiTexCoord2fARB(GL_TEXTURE0, c[0] * scale, c[1] * scale);
                glVertex3f(c[0], y, c[1]);
            }
        }
    glEnd();
}

void WaterSurface::mirrorArea(Vector4 corners[4], float reach[2]) const {
    // A ripple's square may reach past the surface's edge.
    float overhang = 0.0f;
    for (const Ripple* ripple : activeRipples) {
        float alpha = 0.0f, r = 0.0f;
        rippleLook(*ripple, alpha, r);
        // The largest running radius widens all four sides, wherever its ripple lies, so the area
        // may be larger than needed but doesn't fall short.
        overhang = std::max(overhang, r);
    }
    const float x0 = position.x - halfWidth - overhang, x1 = position.x + halfWidth + overhang;
    const float z0 = position.z - halfDepth - overhang, z1 = position.z + halfDepth + overhang;
    const float y = position.y;
    corners[0] = Vector4(x0, y, z0, 1.0f);
    corners[1] = Vector4(x1, y, z0, 1.0f);
    corners[2] = Vector4(x1, y, z1, 1.0f);
    corners[3] = Vector4(x0, y, z1, 1.0f);
    // The surface bends its lookups by its normal map's x and y, each at
    // most 1, times the disturbance; the ripples by twice that.
    reach[0] = 2.0f * std::fabs(reflectionMag[0]);
    reach[1] = 2.0f * std::fabs(reflectionMag[1]);
}

void WaterSurface::drawUnderside() {
    // Unflipped, the grid faces down towards an eye in the water. Without tannin no depth is laid,
    // as drawTannin would skip this surface as well.
    if (tanninOn && isCameraInside())
        drawGrid(false);
}

void WaterSurface::drawSurface(bool reflectionsOn, const Ref<Texture>& depthTexture, bool skipRipples,
                               bool fadedRipple) {
    const bool inside = isCameraInside();
    WaterProgram& p = waterPrograms[reflectionsOn ? 0 : 1];
    if (p.program.isNull())
        return;
    // Uniform calls act on the bound program, so this comes before all of them.
    p.program->bind();
    // Without a rendered reflection the sky box takes its place on unit 1.
    const Ref<Texture> mirror = reflectionsOn ? getReflectionTexture() : getSkyBox();
    setActiveTextureUnit(GL_TEXTURE1);
    if (mirror.isValid())
        mirror->bind();
    glUniform1iARB(p.at(wReflectionMap), 1);
    setActiveTextureUnit(GL_TEXTURE2);
    if (Ref<Texture> refraction = getRefractionTexture(); refraction.isValid())
        refraction->bind();
    glUniform1iARB(p.at(wRefractionMap), 2);
    setActiveTextureUnit(GL_TEXTURE3);
    if (depthTexture.isValid())
        depthTexture->bind();
    glUniform1iARB(p.at(wDepthMap), 3);
    // Unit 0 is selected last and stays active: the normal map goes there, and drawRipples binds
    // its texture to the same unit.
    setActiveTextureUnit(GL_TEXTURE0);
    if (surfaceAnimation.isValid()) {
        surfaceAnimation->bind();
    } else if (Ref<Texture> flat = getTexture(flatNormalMapFile, true); flat.isValid()) {
        // Without an animation the surface is flat: its normal map points up.
        if (flat->getTextureID() == 0)
            flat->contextUpload(false);
        flat->bind();
    }
    glUniform1iARB(p.at(wNormalMap), 0);
    uniform2(p.at(wReflectionMag), reflectionMag, 1.0f);
    uniform2(p.at(wRefractionMag), refractionMag, 1.0f);
    if (p.at(wTint) >= 0)
        glUniform3fARB(p.at(wTint), tint[0], tint[1], tint[2]);
    for (int i = 0; i < 4; ++i)
        uniform2(p.at(wShift0 + i), shift[i], 1.0f);
    const bool blend = reflectionsOn && !inside;
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // The grid is turned towards the eye: up when it is outside the water, down when it is inside.
    drawGrid(!inside);
    if (!skipRipples)
        drawRipples(fadedRipple);
    if (blend)
        glDisable(GL_BLEND);
}

void WaterSurface::drawRipples(bool fadedRipple) {
    // At the end of its life a ripple is wholly faded.
    Ripple faded;
    // With age equal to lifetime, t is 1 and alpha 0: the quad goes through the same drawing steps
    // as a real ripple but blends to nothing.
    faded.age = faded.lifetime;
    faded.x = position.x;
    faded.z = position.z;
    Ripple* const fadedList[] = {&faded};
    std::span<Ripple* const> ripples(activeRipples);
    if (ripples.empty() && fadedRipple)
        ripples = fadedList;
    if (ripples.empty())
        return;
    WaterProgram* p = nullptr;
    // Finds the program drawSurface has just bound, so its uniforms can be changed without passing
    // it in.
    for (WaterProgram& candidate : waterPrograms)
        if (candidate.program.isValid() && !candidate.program->needsBind())
            p = &candidate;
    if (p) {
        // Ripples bend the lookups twice as much as the plain surface. mirrorArea allows for this
        // factor in its reach, so the two must change together.
        uniform2(p->at(wReflectionMag), reflectionMag, 2.0f);
        uniform2(p->at(wRefractionMag), refractionMag, 2.0f);
        // Zero shifts stop the scrolling, which keeps the ripple texture centred on its quad.
        const float zero[2] = {0.0f, 0.0f};
        for (int i = 0; i < 4; ++i)
            uniform2(p->at(wShift0 + i), zero, 1.0f);
    }
    if (rippleTexture.isValid())
        rippleTexture->bind();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Ripples may overlap, so they write no depth and can't hide one another; popping the
    // attributes restores the earlier depth mask.
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    const bool inside = isCameraInside();
    glBegin(GL_QUADS);
    for (const Ripple* ripple : ripples) {
        float alpha = 0.0f, r = 0.0f;
        rippleLook(*ripple, alpha, r);
        glColor4f(1.0f, 1.0f, 1.0f, alpha);
        const float x = ripple->x, z = ripple->z;
        if (!inside) {
            // Lifted 0.05 off the surface towards the eye, so the quads don't fight with the grid
            // for depth. The other branch lowers them by as much and lists the corners in the
            // opposite order, so they face down.
            const float y = position.y + 0.05f;
            const float c[4][4] = {{x - r, z + r, 0, 1}, {x + r, z + r, 1, 1}, {x + r, z - r, 1, 0}, {x - r, z - r, 0, 0}};
            for (const auto& v : c) {
                glMultiTexCoord2fARB(GL_TEXTURE0, v[2], v[3]);
                glVertex3f(v[0], y, v[1]);
            }
        } else {
            const float y = position.y - 0.05f;
            const float c[4][4] = {{x - r, z - r, 0, 0}, {x + r, z - r, 1, 0}, {x + r, z + r, 1, 1}, {x - r, z + r, 0, 1}};
            for (const auto& v : c) {
                glMultiTexCoord2fARB(GL_TEXTURE0, v[2], v[3]);
                glVertex3f(v[0], y, v[1]);
            }
        }
    }
    glEnd();
    glPopAttrib();
    // The last ripple's alpha would otherwise stay in the current colour and tint later drawing.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
}

void WaterSurface::drawTannin(const Ref<Texture>& depthTexture, bool underwaterPass) {
    const bool inside = isCameraInside();
    // Can be called in both passes: a surface draws only in the one that matches the side the eye
    // is on, so it is never darkened twice.
    if (!tanninOn || inside != underwaterPass)
        return;
    WaterProgram& p = tanninPrograms[inside ? 1 : 0];
    if (p.program.isNull())
        return;
    p.program->bind();
    glUniform1iARB(p.at(tDepthMap), 0);
    // The default tannin of 0.5, 1 and 5 reaches the program as -0.05, -0.1 and -0.5.
    if (p.at(tTannin) >= 0)
        glUniform3fARB(p.at(tTannin), -0.1f * tannin[0], -0.1f * tannin[1], -0.1f * tannin[2]);
    Matrix4 projection;
    // Read before the branch below loads identity matrices, since these two entries relate stored
    // depth to distance from the eye in the scene's own projection.
    glGetFloatv(GL_PROJECTION_MATRIX, projection.M);
    if (p.at(tUnproject) >= 0)
        glUniform2fARB(p.at(tUnproject), 0.5f * projection.M[14], projection.M[10]);
    setActiveTextureUnit(GL_TEXTURE0);
    if (depthTexture.isValid())
        depthTexture->bind();
    if (inside) {
        glPushAttrib(GL_ENABLE_BIT);
        // The quad has to cover the whole view, so the stencil must not cut it.
        glDisable(GL_STENCIL_TEST);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        // With both matrices at identity, corners from -1 to 1 span the full viewport.
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glBegin(GL_QUADS);
        glVertex2f(-1.0f, -1.0f);
        glVertex2f(1.0f, -1.0f);
        glVertex2f(1.0f, 1.0f);
        glVertex2f(-1.0f, 1.0f);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        // Leaves the modelview as the current matrix, whichever mode was set before.
        glMatrixMode(GL_MODELVIEW);
        glPopAttrib();
    } else {
        drawGrid(true);
    }
}

void installWaterPasses() {
    waterPassHooks.setupReflection = [](WaterSurface& water) { water.setupReflection(); };
    waterPassHooks.drawGrid = [](WaterSurface& water) { water.drawGrid(false); };
    waterPassHooks.layDepth = [](WaterSurface& water) {
        water.drawUnderside();
        // Reports whether the eye is in this water even when drawUnderside laid no depth.
        return water.isCameraInside();
    };
    waterPassHooks.drawTannin = [](WaterSurface& water, const Ref<Texture>& depth, bool underwater) {
        water.drawTannin(depth, underwater);
    };
    waterPassHooks.drawSurface = [](WaterSurface& water, bool reflections, const Ref<Texture>& depth, bool skipRipples,
                                    bool fadedRipple) {
        water.drawSurface(reflections, depth, skipRipples, fadedRipple);
    };
    waterPassHooks.mirrorArea = [](const WaterSurface& water, Vector4 corners[4], float reach[2]) {
        water.mirrorArea(corners, reach);
    };
    // The present set is fetched, changed in three places and stored again, so queries installed
    // by others are kept.
    VisibleSetQueries queries = getVisibleSetQueries();
    queries.waterDistance = [](const WaterSurface& water, const Vector4& point) { return water.distanceTo(point); };
    queries.waterReflects = [](const WaterSurface& water) { return !water.isSimple(); };
    queries.waterHeight = [](const WaterSurface& water) { return water.getPosition().y; };
    setVisibleSetQueries(queries);
}

} // namespace zv
