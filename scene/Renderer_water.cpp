// The water and grass passes of the frame: the reflection drawn mirrored in
// the nearest water, the occlusion query that steers it, the murk and the
// surfaces, and the grass fields. The surfaces and fields belong to the
// game, reached through waterPassHooks and grassPassHooks.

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

WaterPassHooks waterPassHooks;
GrassPassHooks grassPassHooks;

namespace {

bool hasWater(const VisibleSet* set) {
    return set && set->waters.count != 0;
}

} // namespace

void Renderer::renderReflection(const RenderOptions& options, bool lowVisibility) {
    if (!currentSet || !currentSet->nearestWater || reflectionFrameBuffer.isNull())
        return;
    WaterSurface& water = *currentSet->nearestWater;
    const VisibleSetQueries& queries = getVisibleSetQueries();
    const float h = queries.waterHeight ? queries.waterHeight(water) : 0.0f;
    // A water that mirrors nothing but the sky needs no scene in its mirror.
    const bool needed = !queries.waterReflects || queries.waterReflects(water);

    reflectionFrameBuffer->bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glPushAttrib(GL_VIEWPORT_BIT);
    glViewport(0, 0, reflectionFrameBuffer->getWidth(), reflectionFrameBuffer->getHeight());

    const Matrix4 sky = *getSkyMatrix();
    Matrix4 mirroredSky = sky;
    for (int i = 4; i < 8; ++i)
        mirroredSky.M[i] = -mirroredSky.M[i];
    setSkyMatrix(mirroredSky);
    const Matrix4 shadow = *getShadowMatrix();
    Matrix4 mirror;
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
    if (waterPassHooks.setupReflection)
        waterPassHooks.setupReflection(water);
    glCullFace(GL_FRONT);
    currentSet = reflectedSet ? reflectedSet : visibleSet;

    if (needed) {
        if (options.meshes && !lowVisibility) {
            drawMeshList(options, channelEnvironment, nullptr);
            Material::unbindAll();
        }
        if (options.treeLeaves)
            drawLeaves(channelEnvironment, nullptr);
        if (options.treeTrunks && !lowVisibility)
            drawTrees(channelEnvironment, nullptr, false);
        if (options.meshes && currentSet) {
            drawMeshes(currentSet->roomMeshes, channelEnvironment, nullptr, true);
            Material::unbindAll();
        }
    }
    if (environment && options.sky) {
        glDepthMask(GL_FALSE);
        drawSky(options);
        glDepthMask(GL_TRUE);
    }
    // Far objects as the pictures the main view keeps fresh.
    if (needed && options.meshes && !lowVisibility)
        drawImpostors(false);

    currentSet = visibleSet;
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

void Renderer::issueWaterQuery() {
    if (!hasWater(currentSet) || !hasOcclusionQuery() || waterQueryPending || !waterPassHooks.drawGrid)
        return;
    if (waterQuery == 0)
        glGenQueriesARB(1, &waterQuery);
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

bool Renderer::readWaterQuery(bool& lowVisibility) {
    if (!hasWater(currentSet))
        return false;
    if (!hasOcclusionQuery() || waterQuery == 0)
        return true;
    if (waterQueryPending) {
        GLuint available = 0;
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
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    for (std::uint32_t i = 0; i < currentSet->waters.count; ++i) {
        WaterSurface* water = currentSet->waters[i];
        if (!water)
            continue;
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
    setReflectionTexture(reflectionTarget);
    setRefractionTexture(refractionTarget);
    if (!waterPassHooks.drawSurface)
        return;
    for (std::uint32_t i = 0; i < currentSet->waters.count; ++i)
        if (WaterSurface* water = currentSet->waters[i])
            waterPassHooks.drawSurface(*water, options.reflections, depthTexture, !options.waterDetail);
    ShaderProgram::unbind();
    Material::unbindAll();
}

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
