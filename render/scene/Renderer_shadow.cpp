// The sun's dynamic shadow map and the sky: the parts of the frame that
// draw with the level's environment.

#include <cmath>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "render/ConvexHull.h"
#include "render/Environment.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/scene/Renderer.h"
#include "render/scene/VertexArrays.h"
#include "render/scene/VisibleSet.h"

namespace zv {

// Without an environment there are no sun shadows.
bool Renderer::castsSunShadows() const {
    return environment && environment->shadows;
}

// Draws the casters between shadowMap.render and shadowMap.end, then hands the result to the
// renderer for later passes. Rigid meshes come first, then skinned ones, then trees and leaves.
void Renderer::renderShadowMap(const RenderOptions& options) {
    int viewportWidth = 1, viewportHeight = 1;
    getViewportSize(viewportWidth, viewportHeight);
    const float aspect = static_cast<float>(viewportWidth) / static_cast<float>(viewportHeight);
    const Vector4& light = *getLightDirection();
    // The light's own axes: s across the light, t up in its plane.
    Vector4 a(-light.x, -light.y, -light.z, 0.0f);
    a.normalize();
    Vector4 s(0.0f, a.z, -a.y, 0.0f);
    s.normalize();
    const Vector4 t(s.y * a.z - s.z * a.y, s.z * a.x - s.x * a.z, s.x * a.y - s.y * a.x, 0.0f);

    shadowMap.render(*getCameraMatrix(), getFieldOfView(), options.shadowDistance, aspect, light,
                     options.shadowMapSize);
    frustum cull;
    // Casters are tested against the shadow map's matrix, not the camera's, so one outside the
    // view can still throw a shadow into it.
    cull.setFromMatrix(shadowMap.getMatrix());
    Material::unbindAll();
    glPushAttrib(GL_ENABLE_BIT);

    if (shadowSet) {
        // Rigid casters first: alpha-tested surfaces through their own
        // program, the rest as bare positions.
        beginVertexArrays();
        // Runs over the whole set once per kind. A mesh with both rigid and skinned chunks passes
        // both times, but each chunk is drawn in only one of the passes.
        auto casters = [&](bool skinned, auto&& draw) {
            for (std::uint32_t i = 0; i < shadowSet->meshes.count; ++i) {
                const MeshInstance* instance = shadowSet->meshes[i];
                if (!instance || instance->getMesh().isNull())
                    continue;
                const Mesh& mesh = *instance->getMesh();
                Vector4 centre = mesh.getSphereCentre();
                // With w at 1 the transform applies the instance's translation as well as its
                // rotation.
                centre.w = 1.0f;
                centre.transform(instance->world);
                if (!cull.intersectsSphere(centre, mesh.getSphereRadius()))
                    continue;
                for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
                    const MeshChunk& chunk = mesh.chunk(c);
                    if ((chunk.boneInfluences > 0) != skinned || chunk.material.isNull() ||
                        !chunk.material->castsShadows())
                        continue;
                    glPushMatrix();
                    glMultMatrixf(instance->world.M);
                    draw(chunk);
                    glPopMatrix();
                }
            }
        };
        casters(false, [](const MeshChunk& chunk) {
            // A material that fails to bind falls through to the plain path, so the chunk still
            // casts a solid shadow.
            if (chunk.material->isAlphaTested() && chunk.material->bind(channelEnvironment)) {
                drawVertexArrays(chunk, chunk.material->getVertexFormat(), GL_TRIANGLES, true);
            } else {
                // An alpha-tested chunk before this one may have left its material bound.
                Material::unbindAll();
                drawVertexArrays(chunk, 1, GL_TRIANGLES, true);
            }
        });
        Material::unbindAll();
        passthroughSkinnedProgram->bind();
        setSkinAttributes(passthroughSkinnedProgram->getUniform("bones"));
        // Skinned chunks share the one program bound above, alpha-tested or not.
        casters(true, [](const MeshChunk& chunk) { drawVertexArrays(chunk, 1537, GL_TRIANGLES, true); });
        endVertexArrays();
        ShaderProgram::unbind();
    }
    if (options.treeTrunks)
        drawTreeShadows(true, true, !options.fewerShadows, &cull);
    if (options.treeLeaves) {
        // Leaves cast from both sides. glPopAttrib below restores face culling.
        glDisable(GL_CULL_FACE);
        drawLeafShadows(true, t, s, &cull);
    }

    glPopAttrib();
    shadowMap.end();
    // Range, texture and matrix belong together: the lookup is right only with the matrix the map
    // was drawn with.
    setShadowFadeDistance(shadowMap.getRange());
    setShadowMap(shadowMap.getTexture());
    setShadowMatrix(shadowMap.getMatrix());
}

void Renderer::drawSky(const RenderOptions& options) {
    // Without an environment no sky is drawn.
    if (environment)
        environment->drawSky(options.skyGeometry);
}

} // namespace zv
