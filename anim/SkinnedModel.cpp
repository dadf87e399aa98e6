/*
 * Deforms a model by its mixer's pose along two separate paths. For drawing, an evaluated update
 * advances the mixer, then copies bone matrices into the chunk palettes of the instance's mesh.
 * For a search along a ray's line, the source mesh is skinned on the CPU into scratch storage
 * common to all models, and vertices near the line are marked in the high-detail clone. Each
 * search overwrites the last one's positions, so they must be read before the next.
 */
#include "anim/SkinnedModel.h"

#include <algorithm>
#include <vector>

namespace zv {

namespace {

// CPU-skinned positions, shared by every model: searches only ever grow it.
std::vector<float> gScratch;
// Counts floats in use, not vertices; the array itself may be longer after a bigger model.
std::uint32_t gScratchCount = 0;

constexpr std::uint32_t maxCpuInfluences = 4;

// Gives chunks without vertex colours white ones of the width; chunks that
// have colours keep them.
void fillMissingColors(Mesh& mesh, std::uint32_t width) {
    for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
        MeshChunk& chunk = mesh.chunk(c);
        if (chunk.colors || chunk.vertexCount == 0)
            continue;
        chunk.colors = new float[std::size_t(chunk.vertexCount) * width];
        std::fill_n(chunk.colors, std::size_t(chunk.vertexCount) * width, 1.0f);
        chunk.colorWidth = width;
    }
}

} // namespace

Ref<SkinnedModel> SkinnedModel::create(const Ref<Mesh>& mesh, const Ref<Pose>& pose,
                                       const Ref<Mesh>& lowMesh) {
    if (mesh.isNull() || pose.isNull())
        return {};
    Ref<SkinnedModel> model(new SkinnedModel(pose));
    model->source = mesh;

    const bool separateLow = lowMesh.isValid() && lowMesh != mesh;
    mesh->freeVertexArrays(true);
    if (separateLow)
        lowMesh->freeVertexArrays(true);
    Ref<Mesh> high = Mesh::clone(mesh, true);
    Ref<Mesh> low = separateLow ? Mesh::clone(lowMesh, true) : high;
    model->instance = MeshInstance::create(high, low);
    model->mixer.update(0.0f, false);

    // One variation colour for the whole model, from the first chunk whose
    // material picks one.
    float colour[4];
    for (std::uint32_t c = 0; c < high->getChunkCount(); ++c) {
        const Ref<Material>& material = high->chunk(c).material;
        if (material.isNull() || !material->pickVariation(colour))
            continue;
        for (Mesh* target : {high.get(), low.get()})
            for (std::uint32_t k = 0; k < target->getChunkCount(); ++k)
                std::copy_n(colour, 4, target->chunk(k).instanceParams);
        break;
    }
    return model;
}

void SkinnedModel::update(float dt, bool evaluate) {
    mixer.update(dt, evaluate);
    if (evaluate)
        updateSkin();
}

void SkinnedModel::updateSkin() {
    const Ref<Mesh>& mesh = instance->getMesh();
    if (mesh.isValid())
        updatePaletteMatrices(*mesh);
}

void SkinnedModel::updatePaletteMatrices(Mesh& mesh) {
    const Ref<Pose>& pose = mixer.getPose();
    const std::uint32_t boneCount = pose->boneCount();
    for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
        MeshChunk& chunk = mesh.chunk(c);
        if (chunk.paletteSize == 0 || !chunk.palette || !chunk.paletteMatrices)
            continue;
        for (std::uint32_t i = 0; i < chunk.paletteSize; ++i) {
            // The cast turns -1 into 65535, which the range check then rejects. A rejected slot
            // keeps the matrix it had.
            const std::uint16_t b = static_cast<std::uint16_t>(chunk.palette[i]);
            if (b >= boneCount)
                continue;
            const PoseBone& bone = pose->bone(b);
            float* m = chunk.paletteMatrices + std::size_t(i) * 16;
            // Spreads twelve floats over a 4 x 4 matrix: the translation in skin[9] to skin[11]
            // lands in m[12] to m[14], leaving the fourth row free for the movement.
            for (int col = 0; col < 4; ++col)
                for (int row = 0; row < 3; ++row)
                    m[col * 4 + row] = bone.skin[col * 3 + row];
            m[3] = bone.worldDelta.x;
            m[7] = bone.worldDelta.y;
            m[11] = bone.worldDelta.z;
            m[15] = 1.0f;
        }
    }
}

// Weights are used as given, without normalising: 0.5 and 0.25 add up to a matrix of 0.75 scale.
// The output must not overlap m1 to m3, because it is written before they are read.
void SkinnedModel::blendMatrices(float out[12], const float* m0, float w0, const float* m1, float w1,
                                 const float* m2, float w2, const float* m3, float w3) {
    for (int k = 0; k < 12; ++k)
        out[k] = w0 * m0[k];
    const float* rest[3] = {m1, m2, m3};
    const float weights[3] = {w1, w2, w3};
    for (int j = 0; j < 3 && rest[j]; ++j)
        for (int k = 0; k < 12; ++k)
            out[k] += weights[j] * rest[j][k];
}

// Writes without a bounds check, so the caller must first size gScratch for the whole source mesh.
// Each vertex takes three floats in chunk order, even where its chunk has no positions.
void SkinnedModel::skinSource() {
    const Pose& pose = *mixer.getPose();
    const std::int32_t boneCount = pose.boneCount();
    // A slot whose bone is empty or outside the pose counts as unused.
    auto boneMatrix = [&](std::int32_t index) -> const float* {
        return index >= 0 && index < boneCount ? pose.bone(std::uint32_t(index)).skin : nullptr;
    };
    float* out = gScratch.data();
    const Mesh& mesh = *source;
    for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
        const MeshChunk& chunk = mesh.chunk(c);
        const std::uint32_t n = chunk.boneInfluences;
        // Influences past the fourth are ignored, but the stride stays n: with n = 6, vertex 2
        // reads entries 12 to 15.
        const std::uint32_t used = std::min(n, maxCpuInfluences);
        const bool skinned = used > 0 && chunk.boneIndices && chunk.boneWeights;
        for (std::uint32_t v = 0; v < chunk.vertexCount; ++v, out += 3) {
            if (!chunk.positions) {
                out[0] = out[1] = out[2] = 0.0f;
                continue;
            }
            const float* p = chunk.positions + std::size_t(v) * 3;
            const float* m[maxCpuInfluences] = {};
            float w[maxCpuInfluences] = {};
            if (skinned) {
                const std::int32_t* bones = chunk.boneIndices + std::size_t(v) * n;
                const float* weights = chunk.boneWeights + std::size_t(v) * n;
                // The first unused slot ends the list, so later influences of this vertex are
                // dropped too.
                for (std::uint32_t k = 0; k < used; ++k) {
                    m[k] = boneMatrix(bones[k]);
                    if (!m[k])
                        break;
                    w[k] = weights[k];
                }
            }
            if (!m[0]) {
                // No bone: the vertex stays where the mesh has it, so every
                // vertex keeps its place in the scratch array.
                std::copy_n(p, 3, out);
                continue;
            }
            float blended[12];
            const float* s = m[0];
            // A single bone's matrix is applied whole, whatever its weight.
            if (m[1]) {
                blendMatrices(blended, m[0], w[0], m[1], w[1], m[2], w[2], m[2] ? m[3] : nullptr, w[3]);
                s = blended;
            }
            // Columns come first and the translation last: with an identity rotation and s[9] to
            // s[11] holding 0, 0, 5, the point (1, 2, 3) goes to (1, 2, 8).
            out[0] = s[0] * p[0] + s[3] * p[1] + s[6] * p[2] + s[9];
            out[1] = s[1] * p[0] + s[4] * p[1] + s[7] * p[2] + s[10];
            out[2] = s[2] * p[0] + s[5] * p[1] + s[8] * p[2] + s[11];
        }
    }
}

std::uint32_t SkinnedModel::findVerticesInRadius(const Ray& ray, float radius) {
    Mesh& high = *instance->getHighMesh();
    fillMissingColors(high, 3);

    const std::uint32_t needed = 3 * source->vertexCount();
    // Growing can move the storage, so pointers from an earlier scratchData call no longer hold.
    if (gScratch.size() < needed)
        gScratch.resize(needed, 0.0f);
    gScratchCount = needed;
    skinSource();

    const float radiusSquared = radius * radius;
    std::uint32_t hits = 0;
    std::uint32_t running = 0;
    // The running index pairs clone vertices with scratch positions, which needs the same chunk
    // order and sizes in both meshes. The guard stops at the end of the data: 10 vertices need 30
    // floats, so index 9 passes and 10 ends the search.
    for (std::uint32_t c = 0; c < high.getChunkCount(); ++c) {
        MeshChunk& chunk = high.chunk(c);
        for (std::uint32_t v = 0; v < chunk.vertexCount; ++v, ++running) {
            if (3 * running + 3 > needed)
                return hits;
            const float* p = gScratch.data() + std::size_t(running) * 3;
            const float dx = p[0] - ray.origin.x, dy = p[1] - ray.origin.y, dz = p[2] - ray.origin.z;
            // The squared distance to the line is the squared offset minus the squared projection,
            // which holds only for a unit direction. With direction (0, 0, 1) and offset (3, 0, 4)
            // it is 25 - 16 = 9, so radius 3 misses and radius 4 hits. Vertices behind the origin
            // count as well.
            const float along = dx * ray.direction.x + dy * ray.direction.y + dz * ray.direction.z;
            if (dx * dx + dy * dy + dz * dz - along * along >= radiusSquared)
                continue;
            if (chunk.colors && chunk.colorWidth > 0)
                chunk.colors[std::size_t(v) * chunk.colorWidth] = 0.0f;
            ++hits;
        }
    }
    return hits;
}

const float* SkinnedModel::scratchData() {
    return gScratch.data();
}

std::uint32_t SkinnedModel::scratchCount() {
    return gScratchCount;
}

void SkinnedModel::clearScratch() {
    gScratchCount = 0;
}

} // namespace zv
