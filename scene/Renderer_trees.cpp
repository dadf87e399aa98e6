// Tree passes: the renderer sets up its tree programs with the frame's
// lighting, shadow and wind state and walks a visible set's tree list; each
// tree draws its own parts (scene/TreeInstance.h).

#include "render/ConvexHull.h"
#include "render/Environment.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "scene/Renderer.h"
#include "scene/Renderer_local.h"
#include "scene/TreeInstance.h"
#include "scene/VisibleSet.h"

namespace zv {

namespace {

// Without a hull each tree counts as visible; the unseen start frames and the static shadow map
// use this to draw trees wherever they stand.
bool treeVisible(const TreeInstance& tree, const convexHull* cull) {
    if (!cull)
        return true;
    Vector4 centre;
    float radius = 0.0f;
    tree.getBoundingSphere(centre, radius);
    return cull->intersectsSphere(centre, radius);
}

// Trunks and fronds take the tree's matrix as four constant texture
// coordinates, one column each.
void handTreeMatrix(const TreeInstance& tree) {
    // Columns begin at elements 0, 4, 8 and 12. The values are current state rather than arrays,
    // so they hold for each vertex of the next draw and must be handed over again before each
    // tree.
    glMultiTexCoord4fv(GL_TEXTURE1, tree.matrix.M);
    glMultiTexCoord4fv(GL_TEXTURE2, tree.matrix.M + 4);
    glMultiTexCoord4fv(GL_TEXTURE3, tree.matrix.M + 8);
    glMultiTexCoord4fv(GL_TEXTURE6, tree.matrix.M + 12);
}

// Sends twelve 4 x 4 matrices to the program, which must already be bound, since glUniform calls
// act on the current one.
void setWindMatrices(ShaderProgram& program) {
    glUniformMatrix4fvARB(uniformLocation(program, "windMatrices"), 12, GL_FALSE, getTreeWindMatrices());
}

void setLeafMatrices(ShaderProgram& program) {
    glUniformMatrix4fvARB(uniformLocation(program, "leafMatrices"), 12, GL_FALSE, getTreeLeafAngles());
}

// Puts the program's two occlusion uniforms where the trees' own drawing code can reach them. The
// handles belong to this one program, so they are replaced whenever another is bound and released
// by clearOcclusionUniforms after the pass.
void handOcclusionUniforms(ShaderProgram& program) {
    currentTreeUniforms().occlusionScale = program.getUniform("occlusion_scale");
    currentTreeUniforms().occlusionOffset = program.getUniform("occlusion_offset");
}

// Drops the handles so that a later pass with another program does not set uniforms through them.
void clearOcclusionUniforms() {
    currentTreeUniforms().occlusionScale.release();
    currentTreeUniforms().occlusionOffset.release();
}

// The direct-light radius as (r, 1/r, 1/r^2).
void setLightRadius(ShaderProgram& program) {
    const float r = getCurrentLightRadius();
    // A radius of 0 gives 0 for both reciprocals instead of a division by zero. A radius of 4
    // gives (4, 0.25, 0.0625).
    const float inverse = r > 0.0f ? 1.0f / r : 0.0f;
    glUniform3fARB(uniformLocation(program, "light_radius"), r, inverse, inverse * inverse);
}

// Leaves and billboards: the environment's light and the average shadow
// scaled by the level's tree factors.
void setTreeLightColours(ShaderProgram& program) {
    const float* light = getEnvironmentLightColor();
    const float* shadow = getAverageShadowColor();
    // The factor scales red, green and blue; the fourth component is passed on unchanged.
    glUniform4fARB(uniformLocation(program, "light_color"), light[0] * treeLightFactor, light[1] * treeLightFactor,
                   light[2] * treeLightFactor, light[3]);
    glUniform4fARB(uniformLocation(program, "shadow_color"), shadow[0] * treeShadowFactor,
                   shadow[1] * treeShadowFactor, shadow[2] * treeShadowFactor, shadow[3]);
}

// A null texture leaves the unit with whatever was bound there before.
void bindIfSet(const Ref<Texture>& texture, std::uint32_t unit) {
    if (texture.isValid())
        bindTextureOnUnit(texture, unit);
}

// The array flags of the tree code's brackets.
constexpr std::uint32_t arraysTextured = 0x02;
// Includes the arraysTextured bit.
constexpr std::uint32_t arraysLit = 0x62;

// The four bracket functions below forward to hooks that may be unset, in which case they do
// nothing. Each begin needs its matching end after the last tree is drawn.
void beginBranches(std::uint32_t flags) {
    if (treePassHooks.beginBranches)
        treePassHooks.beginBranches(flags);
}

void endBranches() {
    if (treePassHooks.endBranches)
        treePassHooks.endBranches();
}

void beginLeaves(std::uint32_t flags, bool constantUnit1) {
    if (treePassHooks.beginLeaves)
        treePassHooks.beginLeaves(flags, constantUnit1);
}

void endLeaves() {
    if (treePassHooks.endLeaves)
        treePassHooks.endLeaves();
}

// Leaf cards and leaf meshes, each in a bracket of its own: both use the
// tree code's leaf cache over different buffers.
// While it lives, the tree's leaf texture is sampled nearest; its own
// filters come back after.
class NearestLeaves {
public:
    // When nearest is false the reference stays null, which turns both the constructor and the
    // destructor into no-ops.
    NearestLeaves(const TreeInstance& tree, bool nearest) {
        if (nearest)
            texture = tree.getLeafTexture();
        if (texture.isNull())
            return;
        // The old filters must be read before they are replaced, as the destructor has no other
        // record of them.
        minFilter = texture->getMinFilter();
        magFilter = texture->getMagFilter();
        texture->setFilters(GL_NEAREST, GL_NEAREST);
    }
    ~NearestLeaves() {
        if (texture.isValid())
            texture->setFilters(minFilter, magFilter);
    }
    // A copy would put the filters back a second time, perhaps while the original still needs
    // nearest sampling.
    NearestLeaves(const NearestLeaves&) = delete;
    NearestLeaves& operator=(const NearestLeaves&) = delete;

private:
    Ref<Texture> texture;
    std::uint32_t minFilter = 0, magFilter = 0;
};

// Unlike trunks and fronds, leaves get the tree's matrix through the matrix stack, so each tree is
// drawn between a push and a pop.
void drawLeafCardParts(const VisibleSet& set, const convexHull* cull, bool useFixedLod, bool nearestLeaves) {
    beginLeaves(arraysTextured, false);
    for (const VisibleSet::TreeEntry& entry : set.trees) {
        if (entry.tree && entry.tree->getModel().leafCards && treeVisible(*entry.tree, cull)) {
            // Lives for one turn of the loop. The filters are back before the next tree, which may
            // share the texture and would otherwise save nearest as its own.
            const NearestLeaves nearest(*entry.tree, nearestLeaves);
            glPushMatrix();
            glMultMatrixf(entry.tree->matrix.M);
            entry.tree->drawLeafCards(useFixedLod);
            glPopMatrix();
        }
    }
    endLeaves();
}

// Takes no hull: each listed tree that has leaf triangles is drawn.
void drawLeafMeshParts(const VisibleSet& set, bool useFixedLod, bool nearestLeaves) {
    beginLeaves(arraysTextured, true);
    for (const VisibleSet::TreeEntry& entry : set.trees) {
        if (entry.tree && entry.tree->getModel().leafTriangles) {
            const NearestLeaves nearest(*entry.tree, nearestLeaves);
            glPushMatrix();
            glMultMatrixf(entry.tree->matrix.M);
            entry.tree->drawLeafTriangles(useFixedLod);
            glPopMatrix();
        }
    }
    endLeaves();
}

// For passes where a single program draws both kinds of leaves, namely direct light and shadows.
// The environment pass calls the two parts itself, as it changes programs between them.
void drawLeafParts(const VisibleSet& set, const convexHull* cull, bool useFixedLod, bool nearestLeaves) {
    drawLeafCardParts(set, cull, useFixedLod, nearestLeaves);
    drawLeafMeshParts(set, useFixedLod, nearestLeaves);
}

} // namespace

// Binds the bark program for the channel, 2 for the environment's light and 1 for a direct light,
// and fills in its uniforms for the frame. False means another channel or a program that is not
// there, and the caller then draws nothing.
bool Renderer::setupTreeProgram(int channel) {
    if (channel == 2 && barkProgram.isValid()) {
        ShaderProgram& bark = *barkProgram;
        bark.bind();
        glUniform1iARB(uniformLocation(bark, "diffuseMap"), 0);
        glUniform1iARB(uniformLocation(bark, "normalMap"), 1);
        glUniform1iARB(uniformLocation(bark, "lightDIM"), 2);
        glUniform1iARB(uniformLocation(bark, "shadowDIM"), 3);
        glUniform1iARB(uniformLocation(bark, "shadowMap"), 4);
        const float* sky = getSkyMatrix()->M;
        // The upper left 3 x 3 of the sky matrix. glUniformMatrix3fv expects nine values without
        // gaps, so the fourth element of each column is left out.
        const float rotation[9] = {sky[0], sky[1], sky[2], sky[4], sky[5], sky[6], sky[8], sky[9], sky[10]};
        glUniformMatrix3fvARB(uniformLocation(bark, "L"), 1, GL_FALSE, rotation);
        glUniformMatrix4fvARB(uniformLocation(bark, "S"), 1, GL_FALSE, getShadowMatrix()->M);
        float fadeScale = 0.0f, fadeBias = 0.0f;
        getShadowFade(fadeScale, fadeBias);
        glUniform2fARB(uniformLocation(bark, "shadowfade"), fadeScale, fadeBias);
        setWindMatrices(bark);
        glUniformMatrix4fvARB(uniformLocation(bark, "bigShadow"), 1, GL_FALSE, getBakedShadowMatrix()->M);
        glUniform1iARB(uniformLocation(bark, "bigShadowMap"), 5);
        // Only the unit number is set here; this setup binds units 2 to 5 itself.
        glUniform1iARB(uniformLocation(bark, "occlusionMap"), 6);
        handOcclusionUniforms(bark);
        bindIfSet(getIrradianceMap(false), 2);
        bindIfSet(getIrradianceMap(true), 3);
        bindIfSet(getShadowMap(), 4);
        bindIfSet(getBakedShadowDepthMap(), 5);
        // The binds above leave a higher unit active, so unit 0 is selected again for the trees'
        // drawing.
        setActiveTextureUnit(GL_TEXTURE0);
        return true;
    }
    if (channel == 1 && barkDirectProgram.isValid()) {
        ShaderProgram& bark = *barkDirectProgram;
        bark.bind();
        glUniform1iARB(uniformLocation(bark, "diffuseMap"), 0);
        glUniform1iARB(uniformLocation(bark, "normalMap"), 1);
        glUniform4fvARB(uniformLocation(bark, "light_color"), 1, getCurrentLightColor());
        setLightRadius(bark);
        setWindMatrices(bark);
        return true;
    }
    return false;
}

// Draws the trunks and then, if asked, the fronds of the current set under one program. The
// program is set up last in the test, so an empty set changes no GL state.
void Renderer::drawTrees(int channel, const convexHull* cull, bool withFronds) {
    if (!currentSet || currentSet->trees.empty() || !setupTreeProgram(channel))
        return;
    beginBranches(arraysLit);
    for (const VisibleSet::TreeEntry& entry : currentSet->trees) {
        if (entry.tree && entry.tree->getModel().branches && treeVisible(*entry.tree, cull)) {
            handTreeMatrix(*entry.tree);
            entry.tree->drawBranches(false);
        }
    }
    endBranches();
    if (withFronds) {
        // Fronds are cut-out cards seen from both sides.
        glDisable(GL_CULL_FACE);
        glEnable(GL_ALPHA_TEST);
        beginBranches(arraysLit);
        for (const VisibleSet::TreeEntry& entry : currentSet->trees) {
            if (entry.tree && entry.tree->getModel().fronds && treeVisible(*entry.tree, cull)) {
                handTreeMatrix(*entry.tree);
                entry.tree->drawFronds(false);
            }
        }
        endBranches();
        // Culling is switched on and the alpha test off outright, not restored to what they were.
        // After a frond pass the caller has these values whatever it had before.
        glEnable(GL_CULL_FACE);
        glDisable(GL_ALPHA_TEST);
    }
    clearOcclusionUniforms();
}

// The environment's leaf program's uniforms and maps for this frame.
void Renderer::setupLeavesProgram(ShaderProgram& leaves) {
    leaves.bind();
    glUniform1iARB(uniformLocation(leaves, "diffuseMap"), 0);
    Vector4 lightDirection = *getLightDirection();
    // With w at zero the view matrix only turns the direction; its translation would otherwise be
    // added in. Normalising afterwards removes any change of length.
    lightDirection.w = 0.0f;
    lightDirection.transform(*getViewMatrix());
    lightDirection.normalize();
    glUniform3fARB(uniformLocation(leaves, "vs_lightDir"), lightDirection.x, lightDirection.y, lightDirection.z);
    if (environment)
        glUniform2fARB(uniformLocation(leaves, "scatterParams"), environment->getTreeScatterMagnitude(),
                       environment->getTreeScatterExponent());
    setWindMatrices(leaves);
    setLeafMatrices(leaves);
    const Ref<Texture> baked = getBakedShadowDepthMap();
    if (baked.isValid()) {
        glUniform1iARB(uniformLocation(leaves, "shadowMap"), 2);
        bindTextureOnUnit(baked, 2);
    }
    Matrix4 shadowMatrix;
    // The camera matrix leads from view space back to the world and the baked matrix from there
    // into the shadow map, so the product takes view-space positions straight to the map. The bark
    // program gets the baked matrix alone.
    Matrix4::multiply(shadowMatrix, *getBakedShadowMatrix(), *getCameraMatrix());
    glUniformMatrix4fvARB(uniformLocation(leaves, "shadowMatrix"), 1, GL_FALSE, shadowMatrix.M);
    handOcclusionUniforms(leaves);
    glUniform1iARB(uniformLocation(leaves, "occlusionMap"), 1);
    setTreeLightColours(leaves);
    // The two values add up to 1: a fade of 0.3 gives 0.3 and 0.7.
    glUniform2fARB(uniformLocation(leaves, "shadow_fade"), treeShadowFade, 1.0f - treeShadowFade);
    setActiveTextureUnit(GL_TEXTURE0);
}

// Handles channels 1 and 2 and ignores others. The enable flags are saved, so the caller's culling
// and alpha test settings return, unlike in drawTrees.
void Renderer::drawLeaves(int channel, const convexHull* cull) {
    if (!currentSet || currentSet->trees.empty() || (channel != 1 && channel != 2))
        return;
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    if (channel == 2) {
        // Cards and meshes each with their own program: a card's occlusion
        // is one lookup per corner, a mesh's one per pixel.
        setupLeavesProgram(*leavesPrograms[1]);
        drawLeafCardParts(*currentSet, cull, false, false);
        // This second setup also replaces the occlusion handles from the first, which belonged to
        // the card program.
        setupLeavesProgram(*leavesPrograms[0]);
        drawLeafMeshParts(*currentSet, false, false);
    } else {
        // Direct light needs no occlusion, so one program serves cards and meshes alike.
        ShaderProgram& leaves = *leavesDirectProgram;
        leaves.bind();
        glUniform1iARB(uniformLocation(leaves, "diffuseMap"), 0);
        setLightRadius(leaves);
        glUniform4fvARB(uniformLocation(leaves, "light_color"), 1, getCurrentLightColor());
        setWindMatrices(leaves);
        setLeafMatrices(leaves);
        drawLeafParts(*currentSet, cull, false, false);
    }
    glPopAttrib();
    clearOcclusionUniforms();
}

// Prepares the program, then leaves the drawing to the free function of the same name. The visible
// set is not consulted here.
void Renderer::drawTreeBillboards() {
    if (treeBillboardProgram.isNull())
        return;
    ShaderProgram& billboards = *treeBillboardProgram;
    billboards.bind();
    glUniform1iARB(uniformLocation(billboards, "diffuseMap"), 0);
    glUniform1iARB(uniformLocation(billboards, "normalMap"), 1);
    glUniform1iARB(uniformLocation(billboards, "DIM"), 2);
    bindIfSet(getIrradianceMap(false), 2);
    handOcclusionUniforms(billboards);
    glUniform1iARB(uniformLocation(billboards, "occlusionMap"), 3);
    setTreeLightColours(billboards);
    glUniformMatrix4fvARB(uniformLocation(billboards, "shadow_matrix"), 1, GL_FALSE, getBakedShadowMatrix()->M);
    const Ref<Texture> baked = getBakedShadowDepthMap();
    if (baked.isValid()) {
        glUniform1iARB(uniformLocation(billboards, "shadowMap"), 4);
        bindTextureOnUnit(baked, 4);
    }
    glUniform2fARB(uniformLocation(billboards, "shadow_opacity"), treeShadowFade, 1.0f - treeShadowFade);
    setActiveTextureUnit(GL_TEXTURE0);
    // The qualifier is essential: without it the name would find this member function, which would
    // then call itself without end.
    zv::drawTreeBillboards();
    clearOcclusionUniforms();
}

// Draws the trees as casters, the trunks and fronds each with their own program. useShadowSet
// picks the list of trees and is also passed on to each tree's draw call. No tree loop runs when
// that set is missing or empty.
void Renderer::drawTreeShadows(bool useShadowSet, bool branches, bool fronds, const convexHull* cull) {
    VisibleSet* set = useShadowSet ? shadowSet : currentSet;
    if (!set || set->trees.empty())
        return;
    if (branches) {
        ShaderProgram& trunks = *barkShadowPrograms[0];
        trunks.bind();
        setWindMatrices(trunks);
        // Trunks are opaque casters and ask for no extra arrays; the fronds below ask for texture
        // coordinates for their cut-out shape.
        beginBranches(0);
        for (const VisibleSet::TreeEntry& entry : set->trees) {
            if (entry.tree && entry.tree->getModel().branches && treeVisible(*entry.tree, cull)) {
                handTreeMatrix(*entry.tree);
                entry.tree->drawBranches(useShadowSet);
            }
        }
        endBranches();
    }
    if (fronds) {
        ShaderProgram& cards = *barkShadowPrograms[1];
        cards.bind();
        glUniform1iARB(uniformLocation(cards, "diffuseMap"), 0);
        setWindMatrices(cards);
        // Kept for the fronds' drawing code and released after the loop, since the handle is good
        // for this program only.
        currentTreeUniforms().alphaTest = cards.getUniform("alphaTest");
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_CULL_FACE);
        beginBranches(arraysTextured);
        for (const VisibleSet::TreeEntry& entry : set->trees) {
            if (entry.tree && entry.tree->getModel().fronds && treeVisible(*entry.tree, cull)) {
                handTreeMatrix(*entry.tree);
                entry.tree->drawFronds(useShadowSet);
            }
        }
        endBranches();
        glPopAttrib();
        currentTreeUniforms().alphaTest.release();
    }
}

// horizontal and vertical are the axes the program gets for the leaves: the light's own s and t
// for the sun's shadow map, the plain x and y axes for the static one. Only their x, y and z are
// used.
void Renderer::drawLeafShadows(bool useShadowSet, const Vector4& horizontal, const Vector4& vertical,
                               const convexHull* cull, bool nearestLeaves) {
    VisibleSet* set = useShadowSet ? shadowSet : currentSet;
    if (!set || set->trees.empty() || leavesShadowProgram.isNull())
        return;
    ShaderProgram& leaves = *leavesShadowProgram;
    leaves.bind();
    glUniform1iARB(uniformLocation(leaves, "diffuseMap"), 0);
    glUniform3fARB(uniformLocation(leaves, "horizontal"), horizontal.x, horizontal.y, horizontal.z);
    glUniform3fARB(uniformLocation(leaves, "vertical"), vertical.x, vertical.y, vertical.z);
    setWindMatrices(leaves);
    setLeafMatrices(leaves);
    currentTreeUniforms().alphaTest = leaves.getUniform("alphaTest");
    setActiveTextureUnit(GL_TEXTURE0);
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    // useShadowSet also serves as the fixed level of detail flag, so the sun's map draws leaves
    // with it and the static map without.
    drawLeafParts(*set, cull, useShadowSet, nearestLeaves);
    glPopAttrib();
    currentTreeUniforms().alphaTest.release();
}

} // namespace zv
