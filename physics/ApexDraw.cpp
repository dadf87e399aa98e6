// The renderer's passes over the destruction layer's render resources.
#include <algorithm>

#include "anim/Mesh.h"
#include "core/ConsoleVariable.h"
#include "physics/ApexIntegration.h"
#include "physics/ApexRenderBuffers.h"
#include "render/ChannelModel.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/Shader.h"
#include "scene/Renderer.h"
#include "scene/VertexArrays.h"
#include "scene/VisibleSet.h"

namespace zv {

// drawResource reads both switches at each instanced draw, so a console change takes effect from
// the next one on.
ApexDrawSettings apexDrawSettings;
// Running totals: the passes below only add to them.
ApexDrawCounts apexDrawCounts;

namespace {

// The environment channel's model type of the sprite illumination.
constexpr int spriteModelType = 42;

// The initializer of a function-local static runs once, so the variables are bound by the first
// mesh pass and later calls pass straight through.
void bindDrawVariables() {
    static const bool bound = [] {
        bindConsoleVariable("apex.packBuffers", &apexDrawSettings.packBuffers);
        bindConsoleVariable("apex.earlyOut", &apexDrawSettings.earlyOut);
        return true;
    }();
    (void)bound;
}

// The layer's pose (a 3 x 3 rotation row by row, then the translation) as a
// column-major matrix.
void poseMatrix(const float pose[12], float m[16]) {
    // For example pose[1], in row 0 and column 1, lands in m[4]. The bottom row is set afterwards
    // to 0, 0, 0, 1.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m[column * 4 + row] = pose[row * 3 + column];
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = pose[9], m[13] = pose[10], m[14] = pose[11];
    m[15] = 1.0f;
}

// The material cache keeps the defaults while the level lives and hands
// out the same one on every call.
Material* defaultMaterial(bool skinned) {
    return loadMaterial(skinned ? defaultSkinnedMaterialPath : defaultMaterialPath, true).get();
}

// Points the batch at the resource's first vertex buffer and its index
// buffer (none: the vertices are drawn in order); false without GL buffers.
bool bindResourceBuffers(const ApexRenderResource& resource, int word) {
    if (resource.vertexBuffers.empty() || !resource.vertexBuffers[0] || resource.vertexBuffers[0]->buffer.isNull())
        return false;
    const MeshBuffer& vertices = *resource.vertexBuffers[0]->buffer;
    if (!vertices.vertexBuffer)
        return false;
    bindBufferArrays(vertices, word);
    const ApexRenderIndexBuffer* indices = resource.indexBuffer;
    if (indices && indices->buffer.isValid() && indices->buffer->indexBuffer)
        bindBufferIndices(indices->buffer->indexBuffer, indices->buffer->indexType);
    else
        bindBufferIndices(0, 0);
    return true;
}

void drawResource(const APEX::RenderContext& context, int channel) {
    auto* resource = static_cast<ApexRenderResource*>(context.renderResource);
    if (!resource)
        return;
    ApexRenderInstanceBuffer* instances = resource->instanceBuffer;
    const bool instanced = instances != nullptr;
    // Instancing wins over skinning: with an instance buffer present the bone buffer is ignored.
    const bool skinned = !instanced && resource->boneBuffer && resource->boneCount > 0;
    std::uint32_t instanceCount = 0;
    if (instanced) {
        // Instance writes pack the live records at the front, and liveCount says how many there
        // are. The next line caps either count by the records that exist, which is 0 for a buffer
        // created without poses.
        instanceCount = apexDrawSettings.packBuffers ? instances->liveCount : resource->instanceCount;
        instanceCount = std::min<std::uint32_t>(instanceCount, static_cast<std::uint32_t>(instances->records.size() / 16));
        if (apexDrawSettings.earlyOut && instanceCount == 0) {
            // The frame is ended even though nothing is drawn: its swap of the drawn and kept
            // flags is what lets records that came back into view be written next time.
            instances->endFrame();
            return;
        }
    }
    const std::uint32_t mode = resource->glPrimitive();
    if (mode == 0)
        return;
    // Lines and points show the layer's debug shapes: white, unlit.
    const bool debugShape = mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_POINTS;
    int word = vertexPositions;
    if (debugShape) {
        // Without this the shape would be drawn with whatever material the previous resource in
        // the list left bound.
        Material::unbindAll();
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        Material* material = static_cast<Material*>(resource->material);
        if (!material)
            material = defaultMaterial(skinned);
        if (material && !material->bind(channel))
            return;
        // The material's format word decides which vertex arrays are bound. If even the default
        // material failed to load, positions and normals are used.
        word = material ? material->getVertexFormat() : (vertexPositions | vertexNormals);
    }
    if (instanced)
        word |= vertexReplicaIndex;
    if (!bindResourceBuffers(*resource, word))
        return;
    // Current values for vertices whose arrays do not feed these two units, so that nothing leaks
    // in from an earlier draw. 0.01 is also how the vertex buffer stores bone index 0.
    glMultiTexCoord4f(GL_TEXTURE6, 1.0f, 0.0f, 0.0f, 0.0f);
    glMultiTexCoord4f(GL_TEXTURE7, 0.01f, 0.01f, 0.01f, 0.01f);
    ++apexDrawCounts.resources;

    if (instanced) {
        // At least 1, or the loop would never advance. With a limit of 60, 150 instances go out as
        // batches of 60, 60 and 30.
        const std::uint32_t batch = static_cast<std::uint32_t>(std::max(1, getHardwareInstanceMaxCount()));
        for (std::uint32_t first = 0; first < instanceCount; first += batch) {
            const std::uint32_t n = std::min(batch, instanceCount - first);
            // The replicated vertices number their copies from 0, so each batch uploads its own
            // records from the first matrix on. The index and vertex counts grow by n to cover n
            // copies of the mesh.
            setBoneMatrices(&instances->records[static_cast<std::size_t>(first) * 16], n);
            drawBufferRange(resource->firstIndex, resource->indexCount * n, resource->firstVertex,
                            resource->vertexCount * n, mode);
            ++apexDrawCounts.batches;
        }
        apexDrawCounts.instances += instanceCount;
        instances->endFrame();
        return;
    }
    if (skinned) {
        const ApexRenderBoneBuffer& bones = *resource->boneBuffer;
        const std::uint32_t available = static_cast<std::uint32_t>(bones.matrices.size() / 16);
        // The range is cut at the end of the buffer: with 10 matrices, firstBone 8 and boneCount
        // 4, two are uploaded.
        if (resource->firstBone < available)
            setBoneMatrices(&bones.matrices[static_cast<std::size_t>(resource->firstBone) * 16],
                            std::min(resource->boneCount, available - resource->firstBone));
        drawBufferRange(resource->firstIndex, resource->indexCount, resource->firstVertex, resource->vertexCount,
                        mode);
        return;
    }
    float m[16];
    // Only this path applies the context's pose; the instanced and skinned paths above return
    // without using it.
    poseMatrix(context.local2world, m);
    glPushMatrix();
    glMultMatrixf(m);
    drawBufferRange(resource->firstIndex, resource->indexCount, resource->firstVertex, resource->vertexCount, mode);
    glPopMatrix();
}

} // namespace

void drawApexMeshList(const VisibleSet& set, const RenderOptions&, int channel) {
    bindDrawVariables();
    beginBufferBatch();
    for (const APEX::RenderContext* context : set.apexMeshes)
        if (context)
            drawResource(*context, channel);
    endBufferBatch();
    Material::unbindAll();
}

void drawApexSpriteList(const VisibleSet& set, const RenderOptions&, int channel) {
    beginBufferBatch();
    for (const APEX::RenderContext* context : set.apexSprites) {
        auto* resource = context ? static_cast<ApexRenderResource*>(context->renderResource) : nullptr;
        ApexRenderSpriteBuffer* sprites = resource ? resource->spriteBuffer : nullptr;
        if (!sprites || sprites->buffer.isNull())
            continue;
        ++apexDrawCounts.sprites;
        auto* material = static_cast<Material*>(resource->material);
        if (material && !material->bind(channel))
            continue;
        // Sprite models smooth their sprites' motion over frames.
        const ChannelModel* model = material ? material->getChannel(channelEnvironment) : nullptr;
        const bool smoothed = model && model->getTypeID() == spriteModelType;
        // The sprite buffer uses these weights in its later writes, not in the data drawn now.
        // Each pair sums to 1, so a value that stays constant is not changed by the smoothing.
        sprites->previousWeight = smoothed ? 0.98f : 0.0f;
        sprites->newWeight = smoothed ? 0.02f : 1.0f;
        // Copies the staged sprites to the GL buffer, and so has to come before the draw below.
        sprites->upload();
        if (sprites->buffer->vertexBuffer && sprites->uploadCount > 0) {
            // Set before the arrays are bound: these values serve the attributes that the buffer's
            // flags leave out.
            sprites->setDefaultAttributes();
            bindBufferArrays(*sprites->buffer, static_cast<int>(sprites->attributeFlags));
            bindBufferIndices(0, 0);
            drawBufferRange(0, 0, sprites->firstSprite, sprites->uploadCount, GL_POINTS);
        }
        // Resets the counts, so the buffer draws nothing more until the layer writes it again.
        sprites->endFrame();
    }
    endBufferBatch();
    Material::unbindAll();
}

// initApex calls this as soon as the SDK exists.
void installApexPasses() {
    apexPassHooks.drawMeshes = drawApexMeshList;
    apexPassHooks.drawSprites = drawApexSpriteList;
}

} // namespace zv
