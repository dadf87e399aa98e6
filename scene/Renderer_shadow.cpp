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
#include "scene/Renderer.h"
#include "scene/TreeInstance.h"
#include "scene/VertexArrays.h"
#include "scene/VisibleSet.h"

namespace zv {

bool Renderer::castsSunShadows() const {
    return environment && environment->shadows;
}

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
    const TreeSightScope sight(sightAlong(light));
    // What the map covers, narrowed to what can cast into the view.
    frustum mapped;
    mapped.setFromMatrix(shadowMap.getMatrix());
    convexHull cull(mapped);
    const convexHull& reach = shadowMap.getCasterHull();
    for (int i = 0; i < reach.planeCount(); ++i)
        cull.addPlane(reach.getPlane(i));
    // The unseen start frames draw every caster of the level into the map,
    // wherever it stands: the driver makes each kind of caster's code
    // (rigid, alpha-tested, skinned; trees, leaves, underbrush) at its first
    // draw into the map, and a caster that first comes near later (a
    // soldier walking in, a light switched on) then finds it made.
    const convexHull* casterCull = mUnseenFrame ? nullptr : &cull;
    Material::unbindAll();
    glPushAttrib(GL_ENABLE_BIT);

    if (shadowSet) {
        // Rigid casters first: alpha-tested surfaces through their own
        // program, the rest as bare positions.
        beginVertexArrays();
        auto casters = [&](bool skinned, auto&& draw) {
            for (std::uint32_t i = 0; i < shadowSet->meshes.count; ++i) {
                const MeshInstance* instance = shadowSet->meshes[i];
                if (!instance || instance->getMesh().isNull())
                    continue;
                const Mesh& mesh = *instance->getMesh();
                Vector4 centre = mesh.getSphereCentre();
                centre.w = 1.0f;
                centre.transform(instance->world);
                if (casterCull && !casterCull->intersectsSphere(centre, mesh.getSphereRadius()))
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
            if (chunk.material->isAlphaTested() && chunk.material->bind(channelEnvironment)) {
                drawVertexArrays(chunk, chunk.material->getVertexFormat(), GL_TRIANGLES, true);
            } else {
                Material::unbindAll();
                drawVertexArrays(chunk, 1, GL_TRIANGLES, true);
            }
        });
        Material::unbindAll();
        passthroughSkinnedProgram->bind();
        setSkinAttributes(passthroughSkinnedProgram->getUniform("bones"));
        casters(true, [](const MeshChunk& chunk) { drawVertexArrays(chunk, 1537, GL_TRIANGLES, true); });
        endVertexArrays();
        ShaderProgram::unbind();
    }
    if (options.treeTrunks)
        drawTreeShadows(true, true, !options.fewerShadows, casterCull);
    if (options.treeLeaves) {
        glDisable(GL_CULL_FACE);
        drawLeafShadows(true, t, s, casterCull);
    }
    drawUnderbrush(true, casterCull, false);

    glPopAttrib();
    shadowMap.end();
    setShadowFadeDistance(shadowMap.getRange());
    setShadowMap(shadowMap.getTexture());
    setShadowMatrix(shadowMap.getMatrix());
}

bool Renderer::renderStaticShadowMap(VisibleSet& set, const Vector4& a, const Vector4& b, std::int32_t size) {
    if (!beginStaticShadowMap(a, b, *getLightDirection(), size, size))
        return false;
    const TreeSightScope sight(sightAlong(*getLightDirection()));
    currentSet = &set;
    auto drawList = [](const Array<MeshInstance*>& list, bool staticOnly) {
        beginVertexArrays();
        for (std::uint32_t i = 0; i < list.count; ++i) {
            const MeshInstance* instance = list[i];
            if (!instance || instance->getMesh().isNull() || (staticOnly && (instance->flags & 1u)))
                continue;
            const Mesh& mesh = *instance->getMesh();
            glPushMatrix();
            glMultMatrixf(instance->world.M);
            for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c)
                drawVertexArrays(mesh.chunk(c), 1, GL_TRIANGLES, true);
            glPopMatrix();
        }
        endVertexArrays();
    };
    Material::unbindAll();
    ShaderProgram::unbind();
    // The rooms only lay down depth: the colour map holds what shades them.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    drawList(set.roomMeshes, false);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    drawLeafShadows(false, Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), nullptr, true);
    ShaderProgram::unbind();
    // Casters in black on the map's white.
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    if (treePassHooks.beginBranches)
        treePassHooks.beginBranches(0);
    for (const VisibleSet::TreeEntry& entry : set.trees) {
        if (entry.tree && entry.tree->getModel().branches) {
            glPushMatrix();
            glMultMatrixf(entry.tree->matrix.M);
            entry.tree->drawBranches(true);
            glPopMatrix();
        }
    }
    if (treePassHooks.endBranches)
        treePassHooks.endBranches();
    drawList(set.meshes, true);
    ShaderProgram::unbind();
    drawUnderbrush(true, nullptr, true);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    currentSet = visibleSet;
    Ref<Texture> colour, depth;
    Matrix4 matrix;
    endStaticShadowMap(colour, depth, matrix);
    setBakedShadowMatrix(matrix);
    setBakedShadowMap(colour);
    setBakedShadowDepthMap(depth);
    return true;
}

void Renderer::drawSky(const RenderOptions& options) {
    if (environment)
        environment->drawSky(options.skyGeometry);
}

} // namespace zv
