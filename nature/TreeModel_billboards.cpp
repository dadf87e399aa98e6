// Tree models: the billboard cards that stand for far trees.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "nature/TreeModel.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "scene/TreeInstance.h"

namespace zv {

namespace {

// Keeps a table of billboard cards per tree model, four 24-byte vertices to a card, and draws the
// front part of it as quads. addBillboard appends a card and returns a shared index; setBillboard
// rewrites its position and alpha. activateBillboard and deactivateBillboard swap cards so that
// the active ones fill slots 0 to mActiveCount - 1, and swapSlots updates the shared indices, so a
// caller's handle follows its card. mDirty marks changes that drawBillboards has yet to copy to
// the GL buffer. drawKitTreeBillboards sets the GL state around the draws of the cached models.
constexpr std::size_t slotBytes = 96;
constexpr std::size_t vertexBytes = 24;
constexpr std::size_t growBy = 16;

bool billboardBuffers = true;

// A signed 16-bit value of trunc(scale x value), held at the type's ends
// (a wrapped corner would turn a tall tree's card upside down).
std::int16_t clampedShort(float value, float scale) {
    const float scaled = std::trunc(value * scale);
    // NaN is the one value unequal to itself; clamp would pass it on, and converting it to an
    // integer is undefined.
    if (!(scaled == scaled))
        return 0;
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

std::uint8_t colourByte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

} // namespace

void TreeModel::setBillboardViews(const float views[64], const float corners[12]) {
    // 8 views x 4 corners x 2 coordinates, then 4 corners x 3. addBillboard reads them when a card
    // is made, so cards already in the table keep their old values.
    std::memcpy(mViews, views, sizeof(mViews));
    std::memcpy(mCorners, corners, sizeof(mCorners));
}

// The new card goes last, behind the active ones, and is not drawn until activateBillboard moves
// it forward.
Ref<std::int32_t> TreeModel::addBillboard(const Vector4& position) {
    if (!mBillboardsEnabled)
        return {};
    const float* light = getAverageLightColor();
    const float* shadow = getAverageShadowColor();
    std::uint8_t lit[3], shaded[3];
    for (int k = 0; k < 3; ++k) {
        lit[k] = colourByte(light[k] * treeLightFactor * 0.25f);
        shaded[k] = colourByte(shadow[k] * treeShadowFactor * 0.25f);
    }
    const auto index = static_cast<std::int32_t>(mSlots.size());
    // Both tables grow by 16 cards when full and must stay in step: card i is mSlots[i] and the 96
    // bytes from 96 x i.
    if (mSlots.size() == mSlots.capacity())
        mSlots.reserve(mSlots.size() + growBy);
    if (mVertices.size() == mVertices.capacity())
        mVertices.reserve(mVertices.size() + growBy * slotBytes);
    Ref<std::int32_t> slot(new std::int32_t(index));
    mSlots.push_back(slot);
    mVertices.resize(mVertices.size() + slotBytes);
    const int view = globalRandom.rangeInt(0, 7);
    std::uint8_t* record = mVertices.data() + slotBytes * static_cast<std::size_t>(index);
    for (int corner = 0; corner < 4; ++corner) {
        std::uint8_t* v = record + vertexBytes * static_cast<std::size_t>(corner);
        const float p[3] = {position.x, position.y, position.z};
        std::memcpy(v, p, 12);
        // Offsets are stored in 1/32 units, so 2.5 becomes 80 and the range ends near 1024 either
        // way.
        const std::int16_t offset[2] = {clampedShort(mCorners[corner][0], 32.0f),
                                        clampedShort(mCorners[corner][1], 32.0f)};
        std::memcpy(v + 12, offset, 4);
        const std::int16_t st[2] = {clampedShort(mViews[view][corner][0], 32767.0f),
                                    clampedShort(mViews[view][corner][1], 32767.0f)};
        std::memcpy(v + 16, st, 4);
        // The offset is already a whole number, so a lit corner needs a height of at least 1/32:
        // 0.03 x 32 is cut to 0 and takes the shaded colour.
        const std::uint8_t* colour = offset[1] > 0.01f ? lit : shaded;
        const std::uint8_t rgba[4] = {colour[0], colour[1], colour[2], 255};
        std::memcpy(v + 20, rgba, 4);
    }
    mDirty = 1;
    return slot;
}

void TreeModel::setBillboard(const Ref<std::int32_t>& slot, const Vector4& position, float threshold) {
    if (!mBillboardsEnabled || slot.isNull() || *slot < 0 || static_cast<std::size_t>(*slot) >= mSlots.size())
        return;
    std::uint8_t* record = mVertices.data() + slotBytes * static_cast<std::size_t>(*slot);
    const float p[3] = {position.x, position.y, position.z};
    const auto alpha = static_cast<std::uint8_t>(std::clamp(threshold, 0.0f, 1.0f) * 255.0f);
    for (int corner = 0; corner < 4; ++corner) {
        std::uint8_t* v = record + vertexBytes * static_cast<std::size_t>(corner);
        std::memcpy(v, p, 12);
        // Byte 23 is the alpha of the colour that starts at byte 20; a threshold of 0.5 stores
        // 127.
        v[23] = alpha;
    }
    mDirty = 1;
}

// Both indices must be below the slot count. Equal ones return early because swap_ranges needs
// ranges that do not overlap.
void TreeModel::swapSlots(std::uint32_t a, std::uint32_t b) {
    if (a == b)
        return;
    std::swap_ranges(mVertices.begin() + static_cast<std::ptrdiff_t>(slotBytes * a),
                     mVertices.begin() + static_cast<std::ptrdiff_t>(slotBytes * (a + 1)),
                     mVertices.begin() + static_cast<std::ptrdiff_t>(slotBytes * b));
    // The references move with the vertices, then each shared integer gets its new place;
    // otherwise two handles would point at each other's cards.
    std::swap(mSlots[a], mSlots[b]);
    *mSlots[a] = static_cast<std::int32_t>(a);
    *mSlots[b] = static_cast<std::int32_t>(b);
    mDirty = 1;
}

void TreeModel::activateBillboard(const Ref<std::int32_t>& slot) {
    if (slot.isNull() || *slot < 0 || static_cast<std::size_t>(*slot) >= mSlots.size())
        return;
    const auto index = static_cast<std::uint32_t>(*slot);
    // With 3 active cards, activating slot 5 swaps it with slot 3 and the count becomes 4. A card
    // already below the count stays put.
    if (index >= mActiveCount) {
        swapSlots(index, mActiveCount);
        ++mActiveCount;
    }
}

void TreeModel::deactivateBillboard(const Ref<std::int32_t>& slot) {
    if (slot.isNull() || *slot < 0 || static_cast<std::size_t>(*slot) >= mSlots.size())
        return;
    const auto index = static_cast<std::uint32_t>(*slot);
    if (index < mActiveCount) {
        // The last active card fills the gap: of 4 active, removing slot 1 swaps it with slot 3
        // and leaves 3.
        swapSlots(index, mActiveCount - 1);
        --mActiveCount;
    }
}

void TreeModel::clearBillboards() {
    // Instances that outlive the tables keep slots pointing nowhere: their
    // indices are moved out of range.
    for (Ref<std::int32_t>& slot : mSlots)
        if (slot.isValid())
            *slot = -1;
    mSlots.clear();
    mSlots.shrink_to_fit();
    mVertices.clear();
    mVertices.shrink_to_fit();
    mActiveCount = 0;
    mDirty = 1;
}

void TreeModel::drawBillboards(bool useBuffer) {
    mLastUpload = 0;
    if (mActiveCount == 0)
        return;
    bindTreeTexture(mOcclusionVolume, 3);
    bindTreeTexture(mCompositeNormal, 1);
    bindTreeTexture(mCompositeDiffuse, 0);
    setTreeOcclusionUniforms(mOcclusionScale, mOcclusionOffset);
    const std::uint8_t* base = mVertices.data();
    if (useBuffer) {
        const auto slots = static_cast<std::uint32_t>(mSlots.size());
        // The buffer has room for the inactive slots too, so a new one is needed when the slot
        // count changes, not when cards are activated.
        if (mBillboardBuffer && mBillboardBufferSlots == slots) {
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, mBillboardBuffer);
        } else {
            if (mBillboardBuffer)
                glDeleteBuffersARB(1, &mBillboardBuffer);
            glGenBuffersARB(1, &mBillboardBuffer);
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, mBillboardBuffer);
            glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(slots * slotBytes), nullptr,
                            GL_STATIC_DRAW_ARB);
            mBillboardBufferSlots = slots;
            // Fresh storage has undefined contents, so the table must be uploaded even if it has
            // not changed.
            mDirty = 1;
        }
        if (mDirty) {
            glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB>(mActiveCount * slotBytes), base);
            mLastUpload = static_cast<std::uint32_t>(mActiveCount * slotBytes);
            mDirty = 0;
        }
        // With a buffer bound, GL reads array pointers as byte offsets into it.
        base = nullptr;
    }
    // Drawn from the client arrays, the table stays marked changed: the
    // buffer has not seen it and is refreshed when buffers are used again.
    const auto stride = static_cast<GLsizei>(vertexBytes);
    glVertexPointer(3, GL_FLOAT, stride, treeArrayAddress(base, 0));
    // glTexCoordPointer acts on the selected client unit: unit 1 carries the corner offsets, unit
    // 0 the picture coordinates. The shorts arrive unnormalised, still scaled by 32 and 32767.
    glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glTexCoordPointer(2, GL_SHORT, stride, treeArrayAddress(base, 12));
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glTexCoordPointer(2, GL_SHORT, stride, treeArrayAddress(base, 16));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, treeArrayAddress(base, 20));
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(mActiveCount * 4));
}

void drawKitTreeBillboards() {
    static const auto useBuffers = bindConsoleVariable("render.treebillboards.vbo", &billboardBuffers);
    (void)useBuffers;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    setActiveTextureUnit(GL_TEXTURE0);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (const auto& entry : treeModelCache())
        entry.second->drawBillboards(billboardBuffers);
    forgetTreeOcclusionUniforms();
    // The current colour is undefined after drawing with a colour array, and the pushed attribute
    // bits do not cover it.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (billboardBuffers)
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glPopClientAttrib();
    glPopAttrib();
}

} // namespace zv
