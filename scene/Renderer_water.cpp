// The water and grass passes of the frame: the reflection drawn mirrored in
// the nearest water, the occlusion query that steers it, the murk and the
// surfaces, and the grass fields. The surfaces and fields belong to the
// game, reached through waterPassHooks and grassPassHooks.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/AppSettings.h"
#include "core/PerfHUD.h"
#include "render/ConvexHull.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "scene/Impostor.h"
#include "scene/Renderer.h"
#include "scene/Renderer_local.h"
#include "scene/TreeInstance.h"
#include "scene/VisibleSet.h"

namespace zv {

// Each hook is tested for null before its call, so an unset one drops its step or falls back to a
// default, such as the whole target when mirrorArea is missing.
WaterPassHooks waterPassHooks;
GrassPassHooks grassPassHooks;

namespace {

// A null set counts as dry, so the passes that ask this first may read currentSet->waters
// afterwards.
bool hasWater(const VisibleSet* set) {
    return set && set->waters.count != 0;
}

// The polygon's part on the side of a clip-space plane where
// distance(vertex) >= 0.
template <typename Distance>
std::vector<Vector4> clipPolygon(const std::vector<Vector4>& polygon, Distance distance) {
    std::vector<Vector4> kept;
    // Takes the edges in turn, the last one closing back to the first vertex. An empty polygon
    // skips the loop and stays empty.
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vector4& a = polygon[i];
        const Vector4& b = polygon[(i + 1) % polygon.size()];
        const float da = distance(a), db = distance(b);
        if (da >= 0.0f)
            kept.push_back(a);
        // The ends lie on opposite sides, so da - db cannot be zero and t stays within 0 ... 1: da
        // = 3 and db = -1 put the new vertex at t = 0.75. The w is interpolated too, since the
        // clipping happens before the division.
        if ((da >= 0.0f) != (db >= 0.0f)) {
            const float t = da / (da - db);
            kept.push_back(Vector4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                                   a.w + (b.w - a.w) * t));
        }
    }
    return kept;
}

// The union of two rectangles; an empty one adds nothing.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    // The far edges are compared, not the sizes: {2, 3, 4, 5} and {5, 1, 4, 3} unite to {2, 1, 7,
    // 7}.
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

// Clips the quad in clip space, divides by w and bounds what is left in pixels. The corners must
// go round the quad in order, because the clipping takes neighbours as edges. The reach is a
// fraction of the view's width and height. The result is empty when nothing lies in front of the
// near plane or on the picture.
PixelRect mirrorPixels(const Matrix4& viewProjection, const Vector4 corners[4], const float reach[2],
                       int width, int height) {
    std::vector<Vector4> polygon;
    for (int i = 0; i < 4; ++i) {
        Vector4 p(corners[i].x, corners[i].y, corners[i].z, 1.0f);
        p.transform(viewProjection);
        polygon.push_back(p);
    }
    // In front of the near plane, and with a positive w whatever the
    // projection, so that the division below keeps each point's side.
    polygon = clipPolygon(polygon, [](const Vector4& p) { return p.z + p.w; });
    polygon = clipPolygon(polygon, [](const Vector4& p) { return p.w - 1e-6f; });
    if (polygon.empty() || width <= 0 || height <= 0)
        return {};
    float u0 = 1.0f, u1 = 0.0f, v0 = 1.0f, v1 = 0.0f;
    // The clamped coordinates run from -2 to 3, so the starting bounds cannot stand in for a
    // point: with every u at 2, min would leave u0 at 1. The first point therefore overwrites
    // them.
    bool first = true;
    for (const Vector4& p : polygon) {
        // Beyond a view's width either side is off the picture however far
        // the lookups stray.
        const float u = std::clamp(p.x / p.w * 0.5f + 0.5f, -2.0f, 3.0f);
        const float v = std::clamp(p.y / p.w * 0.5f + 0.5f, -2.0f, 3.0f);
        // A NaN passes through the clamp and must not reach the casts to int. Taking the whole
        // picture costs drawing time but loses nothing.
        if (!std::isfinite(u) || !std::isfinite(v))
            return {0, 0, width, height};
        u0 = first ? u : std::min(u0, u);
        u1 = first ? u : std::max(u1, u);
        v0 = first ? v : std::min(v0, v);
        v1 = first ? v : std::max(v1, v);
        first = false;
    }
    // With a width of 512, u from 0.25 to 0.5 and a reach of 0.125, the columns run from 64 - 1 =
    // 63 to 320 + 1 = 321, a width of 258.
    const float rx = std::fabs(reach[0]), ry = std::fabs(reach[1]);
    // A pixel more each side: the lookups filter between neighbours.
    const int x0 = std::max(static_cast<int>(std::floor((u0 - rx) * static_cast<float>(width))) - 1, 0);
    const int x1 = std::min(static_cast<int>(std::ceil((u1 + rx) * static_cast<float>(width))) + 1, width);
    const int y0 = std::max(static_cast<int>(std::floor((v0 - ry) * static_cast<float>(height))) - 1, 0);
    const int y1 = std::min(static_cast<int>(std::ceil((v1 + ry) * static_cast<float>(height))) + 1, height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Builds four side planes and no near or far one. They come straight from the matrix, so they lie
// in the space it transforms from, and a point inside them projects into rect. The width and
// height must not be zero, as the pixel edges are divided by them.
void pixelHull(convexHull& out, const Matrix4& viewProjection, const PixelRect& rect, int width, int height) {
    out = convexHull();
    const float* m = viewProjection.M;
    // Clip space's x (or y) against its w: the plane x - a w >= 0 keeps
    // what lies right of a in the view's -1 ... 1.
    const auto side = [&](int row, float bound, float sign) {
        // The matrix is stored by columns, so a row's elements are four apart and row 3 yields w.
        // A sign of -1 turns the plane round to keep what lies left of or below the bound.
        Vector4 plane(sign * (m[row] - bound * m[3]), sign * (m[4 + row] - bound * m[7]),
                      sign * (m[8 + row] - bound * m[11]), sign * (m[12 + row] - bound * m[15]));
        normalizePlane(plane);
        out.addPlane(plane);
    };
    const auto across = [](int pixel, int size) {
        return 2.0f * static_cast<float>(pixel) / static_cast<float>(size) - 1.0f;
    };
    // For a width of 512, pixel 0 maps to -1, 256 to 0 and 512 to 1.
    side(0, across(rect.x, width), 1.0f);
    side(0, across(rect.x + rect.width, width), -1.0f);
    side(1, across(rect.y, height), 1.0f);
    side(1, across(rect.y + rect.height, height), -1.0f);
}

// Needs a reflection frame buffer, which renderReflection checks first, and uses the projection
// and view current at the call, before setupReflection has run.
PixelRect Renderer::mirrorScissor() const {
    const int width = reflectionFrameBuffer->getWidth(), height = reflectionFrameBuffer->getHeight();
    if (!waterPassHooks.mirrorArea)
        return {0, 0, width, height};
    Matrix4 viewProjection;
    Matrix4::multiply(viewProjection, *getProjectionMatrix(), *getViewMatrix());
    // Every surface in view reads the one mirror.
    PixelRect area;
    for (std::uint32_t i = 0; i < currentSet->waters.count; ++i)
        if (const WaterSurface* water = currentSet->waters[i]) {
            Vector4 corners[4];
            // A hook that leaves the reach alone gets a full view's width and height added on each
            // side.
            float reach[2] = {1.0f, 1.0f};
            waterPassHooks.mirrorArea(*water, corners, reach);
            area = unite(area, mirrorPixels(viewProjection, corners, reach, width, height));
        }
    return area;
}

// The early returns all come before any GL state or matrix is changed. Past them, what is set here
// has to be undone at the end, and currentSet is left at visibleSet whatever it was on entry.
void Renderer::renderReflection(const RenderOptions& options, bool lowVisibility) {
    if (!currentSet || !currentSet->nearestWater || reflectionFrameBuffer.isNull())
        return;
    WaterSurface& water = *currentSet->nearestWater;
    const VisibleSetQueries& queries = getVisibleSetQueries();
    const float h = queries.waterHeight ? queries.waterHeight(water) : 0.0f;
    // A water that mirrors nothing but the sky needs no scene in its mirror.
    const bool needed = !queries.waterReflects || queries.waterReflects(water);

    // Only the part of the mirror the surfaces can show is drawn; the rest
    // of the target keeps what it held, which nothing reads.
    const PixelRect area = mirrorScissor();
    if (area.empty())
        return;

    reflectionFrameBuffer->bind();
    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.x, area.y, area.width, area.height);
    // glClear heeds the scissor but not the viewport, so the scissor must be set first. The
    // viewport still spans the full target, which keeps the picture's scale independent of the
    // area drawn.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glViewport(0, 0, reflectionFrameBuffer->getWidth(), reflectionFrameBuffer->getHeight());

    const Matrix4 sky = *getSkyMatrix();
    Matrix4 mirroredSky = sky;
    // Negating the second column flips y before the rest of the sky matrix acts.
    for (int i = 4; i < 8; ++i)
        mirroredSky.M[i] = -mirroredSky.M[i];
    setSkyMatrix(mirroredSky);
    const Matrix4 shadow = *getShadowMatrix();
    Matrix4 mirror;
    // Maps y to 2h - y: with the water at 3, a point at 5 goes to 1. The other elements are left
    // as constructed, which relies on a new Matrix4 being the identity.
    mirror.M[5] = -1.0f;
    mirror.M[13] = 2.0f * h;
    Matrix4 mirroredShadow;
    Matrix4::multiply(mirroredShadow, shadow, mirror);
    setShadowMatrix(mirroredShadow);
    // The mirror shows the trees as the eye's image under the water sees them.
    const Vector4& eye = *getCameraPosition();
    const TreeSightScope sight(sightFromPoint(Vector4(eye.x, 2.0f * h - eye.y, eye.z, 1.0f)));

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Runs between the pushes and pops, so the hook may change both the projection and the
    // modelview matrix.
    if (waterPassHooks.setupReflection)
        waterPassHooks.setupReflection(water);
    // A mirror image reverses the winding of triangles, so the faces to drop are now the front
    // ones.
    glCullFace(GL_FRONT);
    // Without a reflected set the main one serves. Either may be null, hence the test before
    // roomMeshes is read.
    currentSet = reflectedSet ? reflectedSet : visibleSet;

    if (needed) {
        // What the mirror shows inside the drawn part: the world seen
        // through the mirrored view there.
        Matrix4 mirroredView;
        // The mirror stands rightmost and acts first on a world point, so the hull can be tested
        // against objects at their real places.
        Matrix4::multiply(mirroredView, *getProjectionMatrix(), *getViewMatrix());
        Matrix4::multiply(mirroredView, mirroredView, mirror);
        convexHull shown;
        pixelHull(shown, mirroredView, area, reflectionFrameBuffer->getWidth(),
                  reflectionFrameBuffer->getHeight());
        // Low visibility drops the listed meshes, the trunks and the impostors, while leaves, room
        // meshes and sky are still drawn.
        if (options.meshes && !lowVisibility) {
            drawMeshList(options, channelEnvironment, &shown);
            Material::unbindAll();
        }
        if (options.treeLeaves)
            drawLeaves(channelEnvironment, &shown);
        if (options.treeTrunks && !lowVisibility)
            drawTrees(channelEnvironment, &shown, false);
        if (options.meshes && currentSet) {
            drawMeshes(currentSet->roomMeshes, channelEnvironment, &shown, true);
            Material::unbindAll();
        }
    }
    if (environment && options.sky) {
        // The sky leaves no depth behind, so it cannot hide the impostors drawn after it.
        glDepthMask(GL_FALSE);
        drawSky(options);
        glDepthMask(GL_TRUE);
    }
    // Far objects as the pictures the main view keeps fresh.
    if (needed && options.meshes && !lowVisibility)
        drawImpostors(false);

    currentSet = visibleSet;
    // Set back by hand, since the pushed attributes cover just the viewport and scissor.
    glCullFace(GL_BACK);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    setSkyMatrix(sky);
    setShadowMatrix(shadow);
    Material::unbindAll();
    glPopAttrib();
    reflectionFrameBuffer->unbind();
}

// Counts the samples of the water grids that pass the depth test, writing neither colour nor
// depth. One query is in flight at a time: starting it again before readWaterQuery has fetched the
// result would lose that result.
void Renderer::issueWaterQuery() {
    if (!hasWater(currentSet) || !hasOcclusionQuery() || waterQueryPending || !waterPassHooks.drawGrid)
        return;
    if (waterQuery == 0)
        glGenQueriesARB(1, &waterQuery);
    // These groups hold the depth mask, the cull and blend switches and the colour mask changed
    // below.
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    ShaderProgram::unbind();
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glBeginQueryARB(GL_SAMPLES_PASSED_ARB, waterQuery);
    for (std::uint32_t i = 0; i < currentSet->waters.count; ++i)
        if (WaterSurface* water = currentSet->waters[i])
            waterPassHooks.drawGrid(*water);
    glEndQueryARB(GL_SAMPLES_PASSED_ARB);
    glPopAttrib();
    waterQueryPending = 1;
}

// Returns whether the set has water. Where it returns early, lowVisibility is left untouched, so
// the caller must give it a value first. Until a new result is ready, the last count goes on being
// used.
bool Renderer::readWaterQuery(bool& lowVisibility) {
    if (!hasWater(currentSet))
        return false;
    if (!hasOcclusionQuery() || waterQuery == 0)
        return true;
    if (waterQueryPending) {
        GLuint available = 0;
        // Asking for the result itself before it is available would make the CPU wait for the GPU.
        glGetQueryObjectuivARB(waterQuery, GL_QUERY_RESULT_AVAILABLE_ARB, &available);
        if (available == 1) {
            GLuint samples = 0;
            glGetQueryObjectuivARB(waterQuery, GL_QUERY_RESULT_ARB, &samples);
            waterSamplesPassed = samples;
            waterQueryPending = 0;
        }
    }
    int width = 0, height = 0;
    getViewportSize(width, height);
    const std::uint64_t pixels = static_cast<std::uint64_t>(getAppSettings().multisampleSamples) *
                                 static_cast<std::uint64_t>(width > 0 ? width : 0) *
                                 static_cast<std::uint64_t>(height > 0 ? height : 0);
    // At 1920 by 1080 with 4 samples the limit is 8294400 / 96 = 86400 samples. A sample setting
    // of 0 or an empty viewport makes the limit 0, and the answer is then false.
    lowVisibility = waterSamplesPassed < pixels / 96u;
    return true;
}

void Renderer::drawWater(bool skipBelowEye, int pass) {
    if (!hasWater(currentSet) || !waterPassHooks.drawTannin)
        return;
    const VisibleSetQueries& queries = getVisibleSetQueries();
    const float eyeY = getCameraPosition()->y;
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    // The picture is multiplied by the colour drawn: 1 leaves it as it was, 0.5 halves it.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    for (std::uint32_t i = 0; i < currentSet->waters.count; ++i) {
        WaterSurface* water = currentSet->waters[i];
        if (!water)
            continue;
        // Without a height hook no surface is skipped.
        if (skipBelowEye && queries.waterHeight && queries.waterHeight(*water) < eyeY)
            continue;
        waterPassHooks.drawTannin(*water, depthTexture, pass == 1);
    }
    glPopAttrib();
    ShaderProgram::unbind();
}

void Renderer::publishRenderTargets(const RenderOptions& options) {
    if (!hasWater(currentSet))
        return;
    // Set before the surfaces are drawn, and even when there is no drawSurface hook.
    setReflectionTexture(reflectionTarget);
    setRefractionTexture(refractionTarget);
    if (!waterPassHooks.drawSurface)
        return;
    // The fourth argument is the inverse of waterDetail.
    for (std::uint32_t i = 0; i < currentSet->waters.count; ++i)
        if (WaterSurface* water = currentSet->waters[i])
            waterPassHooks.drawSurface(*water, options.reflections, depthTexture, !options.waterDetail, mUnseenFrame);
    ShaderProgram::unbind();
    Material::unbindAll();
}

// A set without grass returns before begin, and past that point nothing leaves early, so a begin
// is followed by its end when both hooks are set.
void Renderer::drawGrass(int channel, const RenderOptions& options, const convexHull* cull) {
    if (!currentSet || currentSet->grass.count == 0 || !grassPassHooks.draw)
        return;
    Material::unbindAll();
    if (grassPassHooks.begin)
        grassPassHooks.begin(channel, options.highGrass);
    for (std::uint32_t i = 0; i < currentSet->grass.count; ++i)
        if (Grass* grass = currentSet->grass[i])
            grassPassHooks.draw(*grass, channel, options.sparseGrass, options.highGrass, cull);
    if (grassPassHooks.end)
        grassPassHooks.end();
}

} // namespace zv
