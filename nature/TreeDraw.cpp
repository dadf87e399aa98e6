// Tree drawing: a model's buffers on the pipeline for one tree at a time.
// Every binding is cached between a begin and its end call, so consecutive
// trees of one model (the visible set sorts trees by model) cost only their
// draw calls.

#include <cstring>

#include "core/PerfHUD.h"
#include "nature/TreeModel.h"
#include "render/GL.h"
#include "scene/TreeInstance.h"

namespace zv {

namespace {

// What the brackets and draw methods believe GL currently holds: flags, buffers, models, leaf
// level, alpha threshold and occlusion vectors. A GL call elsewhere that changes one of these
// inside a bracket makes the cached comparison skip a needed bind.
TreeDrawState state;

// GL and the cache are cleared together, since a cached id that no longer matches the binding
// would suppress the next bind. The count of model binds is carried over because it runs on across
// brackets.
void resetCaches() {
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    const std::uint32_t binds = state.modelBinds;
    state = TreeDrawState();
    state.modelBinds = binds;
}

void bindElementBuffer(std::uint32_t id) {
    if (state.elementBuffer != id) {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, id);
        state.elementBuffer = id;
    }
}

void texCoordArray(std::uint32_t unit, bool enable) {
    glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    if (enable)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    else
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The offset counts bytes into the array buffer bound at this moment; GL keeps that buffer with
// the pointer, so the right buffer must be bound first.
void texCoordPointer(std::uint32_t unit, int size, std::size_t offset, GLsizei stride) {
    glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glTexCoordPointer(size, GL_FLOAT, stride, treeArrayAddress(nullptr, offset));
}

// Uploads x, y and z only when the four floats differ byte for byte from the cached ones, and
// returns whether it did. The cache is left alone when the uniform is missing, so a later program
// that has it can still get the value.
bool sendVector(const Ref<ShaderUniform>& uniform, float* cached, const Vector4& value) {
    if (uniform.isNull() || uniform->location < 0)
        return false;
    const float v[4] = {value.x, value.y, value.z, value.w};
    if (std::memcmp(cached, v, sizeof(v)) == 0)
        return false;
    glUniform3fARB(uniform->location, v[0], v[1], v[2]);
    std::memcpy(cached, v, sizeof(v));
    return true;
}

void countDraw(std::uint32_t triangles) {
    PerfHUD::addCount(PerfHUD::countTriangles, triangles);
    PerfHUD::addCount(PerfHUD::countDrawCalls, 1);
}

} // namespace

const TreeDrawState& treeDrawState() {
    return state;
}

void bindTreeTexture(const Ref<Texture>& texture, std::uint32_t unit) {
    if (texture.isNull())
        return;
    setActiveTextureUnit(GL_TEXTURE0 + unit);
    texture->bind();
}

// The brackets keep the alpha test's function: the thresholds the draw
// calls set must not outlast them (the interface drawn later tests its own
// alpha against whatever function is left).
void beginTreeBranches(std::uint32_t flags) {
    state.flags = flags;
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    // Saves the array enables and pointers too, so the end call needs no matching disable for each
    // array; each begin therefore needs exactly one end call.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (flags & treeArrayNormals)
        glEnableClientState(GL_NORMAL_ARRAY);
    if (flags & treeArrayFrames) {
        texCoordArray(4, true);
        texCoordArray(5, true);
    }
    if (flags & treeArrayTextures)
        texCoordArray(0, true);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
}

// The caches are reset after the pops, so both buffer bindings end at 0 whatever state the pops
// brought back.
void endTreeBranches() {
    glPopClientAttrib();
    glPopAttrib();
    resetCaches();
}

// Unit 1 carries the corner data bindLeafArrays sets for cards. For meshes that pointer is not
// set, so constantUnit1 gives every vertex zeros there instead of reading an array.
void beginTreeLeaves(std::uint32_t flags, bool constantUnit1) {
    state.flags = flags;
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
    if (constantUnit1)
        glMultiTexCoord4f(GL_TEXTURE1, 0.0f, 0.0f, 0.0f, 0.0f);
    else
        texCoordArray(1, true);
    texCoordArray(0, true);
    setActiveTextureUnit(GL_TEXTURE0);
}

void endTreeLeaves() {
    endTreeBranches();
    // The current colour belongs to neither pushed group, so the pops do not restore it.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// Changes the handle setTreeAlphaThreshold reads: with a null handle thresholds go to the fixed
// alpha test, otherwise to the uniform.
void setTreeAlphaUniform(const Ref<ShaderUniform>& handle) {
    currentTreeUniforms().alphaTest = handle;
}

void setTreeOcclusionUniforms(const Vector4& scale, const Vector4& offset) {
    const TreeUniforms& uniforms = currentTreeUniforms();
    sendVector(uniforms.occlusionScale, state.scale, scale);
    sendVector(uniforms.occlusionOffset, state.offset, offset);
}

// The cached vectors describe one program's uniforms. Zeroing them after a program change makes
// the next nonzero scale and offset go out again even if they equal the last ones sent.
void forgetTreeOcclusionUniforms() {
    std::memset(state.scale, 0, sizeof(state.scale));
    std::memset(state.offset, 0, sizeof(state.offset));
}

// An unchanged value costs no GL call. The value is cached even when the uniform has no location
// and nothing is sent, so the cache records the last request, not a confirmed upload.
void setTreeAlphaThreshold(float value) {
    if (state.threshold == value)
        return;
    const Ref<ShaderUniform>& uniform = currentTreeUniforms().alphaTest;
    if (uniform.isValid()) {
        if (uniform->location >= 0)
            glUniform1fARB(uniform->location, value);
    } else {
        glAlphaFunc(GL_GREATER, value);
    }
    state.threshold = value;
}

void bindTreeArrayBuffer(std::uint32_t id) {
    if (state.arrayBuffer != id) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, id);
        state.arrayBuffer = id;
    }
}

namespace {

// A branch or frond buffer's arrays: positions, wind bytes as the colour and,
// as the bracket's flags ask, normals, the tangent frame (units 4 and 5) and
// texture coordinates (unit 0).
void pointIndexedArrays(const IndexedBlocks& blocks) {
    glVertexPointer(3, GL_FLOAT, 0, treeArrayAddress(nullptr, blocks.position));
    if (state.flags & treeArrayTextures)
        texCoordPointer(0, 2, blocks.texCoords, 0);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, treeArrayAddress(nullptr, blocks.wind));
    if (state.flags & treeArrayNormals)
        glNormalPointer(GL_FLOAT, 0, treeArrayAddress(nullptr, blocks.normal));
    if (state.flags & treeArrayFrames) {
        texCoordPointer(4, 3, blocks.frame1, 0);
        texCoordPointer(5, 3, blocks.frame2, 0);
    }
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    ++state.modelBinds;
}

// One level's strip of 16-bit indices over the part's vertices.
void drawStrip(std::uint32_t vertexCount, std::uint32_t count) {
    glDrawRangeElements(GL_TRIANGLE_STRIP, 0, vertexCount - 1, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                        nullptr);
    // A strip adds one triangle per index after the first two: 10 indices count as 8, degenerate
    // ones included.
    countDraw(count - 2);
}

bool levelDrawn(std::int32_t lod, const std::vector<std::uint32_t>& counts) {
    return lod >= 0 && static_cast<std::size_t>(lod) < counts.size() && counts[lod] != 0;
}

} // namespace

void TreeModel::drawBranches(std::int32_t lod) {
    if (!mHasBranches || !levelDrawn(lod, mBranchIndexCounts))
        return;
    // The index buffer is chosen per level outside the model check, so a second tree of the same
    // model at another level rebinds just that. The block below runs when the model changes.
    bindElementBuffer(mBranchElements[lod]);
    if (state.branchModel != mId) {
        setTreeOcclusionUniforms(mOcclusionScale, mOcclusionOffset);
        bindTreeArrayBuffer(mBranchBuffer);
        if (state.flags & treeArrayTextures) {
            bindTreeTexture(mOcclusionVolume, 6);
            bindTreeTexture(mBranchNormal, 1);
            bindTreeTexture(mBranchDiffuse, 0);
        }
        pointIndexedArrays(mBranchBlocks);
        state.branchModel = mId;
    }
    drawStrip(mBranchVertexCount, mBranchIndexCounts[lod]);
}

void TreeModel::drawFronds(std::int32_t lod) {
    if (!mFrondBuffer || !levelDrawn(lod, mFrondIndexCounts))
        return;
    bindElementBuffer(mFrondElements[lod]);
    if (state.frondModel != mId) {
        setTreeOcclusionUniforms(mOcclusionScale, mOcclusionOffset);
        // Fronds are cut from the leaf atlas whatever the bracket's flags.
        bindTreeTexture(mOcclusionVolume, 6);
        bindTreeTexture(mCompositeNormal, 1);
        bindTreeTexture(mCompositeDiffuse, 0);
        setTreeAlphaThreshold(mThresholdBase);
        bindTreeArrayBuffer(mFrondBuffer);
        pointIndexedArrays(mFrondBlocks);
        state.frondModel = mId;
    }
    drawStrip(mFrondVertexCount, mFrondIndexCounts[lod]);
}

void TreeModel::bindLeafArrays(std::int32_t lod, bool cards) {
    const LeafLodArrays& arrays = mLeafLods[lod];
    glMultiTexCoord1f(GL_TEXTURE2, arrays.lodScalar);
    if (cards) {
        const auto stride = static_cast<GLsizei>(mLeafStride);
        texCoordPointer(1, 2, arrays.cardCorners, stride);
        glVertexPointer(3, GL_FLOAT, stride, treeArrayAddress(nullptr, arrays.cardPositions));
        texCoordPointer(0, 2, arrays.cardTexCoords, stride);
        glSecondaryColorPointer(4, GL_UNSIGNED_BYTE, stride, treeArrayAddress(nullptr, arrays.cardBytes));
    } else {
        // A mesh vertex takes 24 bytes: 12 of position, 8 of texture coordinates and 4 packed
        // bytes. The card stride comes from the model instead.
        glVertexPointer(3, GL_FLOAT, 24, treeArrayAddress(nullptr, arrays.meshPositions));
        texCoordPointer(0, 2, arrays.meshTexCoords, 24);
        glSecondaryColorPointer(4, GL_UNSIGNED_BYTE, 24, treeArrayAddress(nullptr, arrays.meshBytes));
    }
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    state.leafLod = lod;
}

namespace {

// One leaf level with its threshold, as cards or as mesh triangles; cards
// in the sorted order of `sight` where the model keeps one (orderBuffer).
void drawLeafLevel(TreeModel& model, std::int32_t lod, float threshold, bool cards,
                   void (TreeModel::*bindModel)(), void (TreeModel::*bindLevel)(std::int32_t, bool),
                   std::uint32_t (*count)(const LeafLodArrays&), std::uint32_t orderBuffer = 0,
                   int sight = -1) {
    if (lod < 0 || static_cast<std::uint32_t>(lod) >= model.getLeafLodCount())
        return;
    // Meshes bind their model before the threshold, cards after it. Either way the model comes
    // before the level, because a model bind picks the buffer the level's pointers refer to and
    // sets leafLod to -1, which forces the level bind.
    if (!cards && state.leafModel != model.getId())
        (model.*bindModel)();
    setTreeAlphaThreshold(threshold);
    if (cards && state.leafModel != model.getId())
        (model.*bindModel)();
    if (state.leafLod != lod)
        (model.*bindLevel)(lod, cards);
    const LeafLodArrays& level = model.getLeafLod(static_cast<std::uint32_t>(lod));
    const std::uint32_t vertices = count(level);
    // Also keeps vertices - 1 below from wrapping round.
    if (vertices == 0)
        return;
    // Sorted drawing needs an order buffer, a sight in range and orders for this level; lacking
    // one of these, the cards go out as quads in stored order.
    if (cards && orderBuffer && sight >= 0 && sight < leafSightCount && level.cardOrders != noLeafOrders) {
        // The same cards as the quads below, as two triangles each.
        const std::uint32_t indices = vertices / 4 * 6;
        bindElementBuffer(orderBuffer);
        // Orders are stored one sight after another as 16-bit indices. For 40 vertices, or 10
        // cards, there are 60 indices, so sight 2 starts 2 * 60 * 2 = 240 bytes past cardOrders.
        const std::size_t offset = level.cardOrders + static_cast<std::size_t>(sight) * indices * 2;
        glDrawRangeElements(GL_TRIANGLES, 0, vertices - 1, static_cast<GLsizei>(indices), GL_UNSIGNED_SHORT,
                            treeArrayAddress(nullptr, offset));
        countDraw(vertices / 2);
        return;
    }
    glDrawArrays(cards ? GL_QUADS : GL_TRIANGLES, 0, static_cast<GLsizei>(vertices));
    countDraw(cards ? vertices / 2 : vertices / 3);
}

} // namespace

void TreeModel::bindLeafCardModel() {
    bindTreeTexture(mOcclusionVolume, 1);
    bindTreeTexture(mCompositeDiffuse, 0);
    bindTreeArrayBuffer(mLeafCardBuffer);
    setTreeOcclusionUniforms(mOcclusionScale, mOcclusionOffset);
    state.leafModel = mId;
    // No drawable level equals -1, so the next comparison in drawLeafLevel rebinds the arrays,
    // whose offsets belonged to the former model.
    state.leafLod = -1;
    ++state.modelBinds;
}

void TreeModel::bindLeafMeshModel() {
    bindTreeTexture(mOcclusionVolume, 1);
    bindTreeTexture(mCompositeDiffuse, 0);
    bindTreeArrayBuffer(mLeafMeshBuffer);
    setTreeOcclusionUniforms(mOcclusionScale, mOcclusionOffset);
    state.leafModel = mId;
    state.leafLod = -1;
    ++state.modelBinds;
}

void TreeModel::drawLeafCards(const TreeLod& lod, int sight) {
    if (!mLeafCardBuffer)
        return;
    const auto cards = [](const LeafLodArrays& arrays) { return arrays.cardCount; };
    drawLeafLevel(*this, lod.leafLodA, lod.leafThresholdA, true, &TreeModel::bindLeafCardModel,
                  &TreeModel::bindLeafArrays, cards, mLeafOrderBuffer, sight);
    // With equal levels a second pass would draw the same cards twice. A level of -1 is dropped
    // inside drawLeafLevel.
    if (lod.leafLodB != lod.leafLodA)
        drawLeafLevel(*this, lod.leafLodB, lod.leafThresholdB, true, &TreeModel::bindLeafCardModel,
                      &TreeModel::bindLeafArrays, cards, mLeafOrderBuffer, sight);
}

// Works as drawLeafCards does, but passes no order buffer, so triangles are drawn in stored order.
void TreeModel::drawLeafTriangles(const TreeLod& lod) {
    if (!mLeafMeshBuffer)
        return;
    const auto meshes = [](const LeafLodArrays& arrays) { return arrays.meshCount; };
    drawLeafLevel(*this, lod.leafLodA, lod.leafThresholdA, false, &TreeModel::bindLeafMeshModel,
                  &TreeModel::bindLeafArrays, meshes);
    if (lod.leafLodB != lod.leafLodA)
        drawLeafLevel(*this, lod.leafLodB, lod.leafThresholdB, false, &TreeModel::bindLeafMeshModel,
                      &TreeModel::bindLeafArrays, meshes);
}

} // namespace zv
