/*
 * Holds the lists of what a view draws and puts them in drawing order. A set is filled, sorted by
 * sortAll, drawn from, and emptied by clear before the next filling. Facts about game objects,
 * such as a tree's position or a water's distance, come through the shared queries table, and a
 * query that is not set falls back to a default or skips its step. sortAll also builds the chunk
 * list from the mesh list and picks the nearest water.
 */
#include "scene/VisibleSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/LogChannel.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"

namespace zv {

VisibleSet visibleSet;
VisibleSet reflectedSet;
VisibleSet shadowSet;

namespace {

VisibleSetQueries queries;

// Left squared, as the order of distances is the same without the root; w is ignored.
float squaredDistance(const Vector4& a, const Vector4& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Chunks without a material come first; otherwise the material order.
bool chunkBefore(const VisibleSet::ChunkEntry& a, const VisibleSet::ChunkEntry& b) {
    const Material* ma = a.chunk->material.get();
    const Material* mb = b.chunk->material.get();
    // Two chunks without a material compare as equal, which std::sort needs for a consistent
    // order.
    if (!ma || !mb)
        return !ma && mb;
    return Material::comesBefore(*ma, *mb);
}

} // namespace

// Replaces the whole table, so a query left null in the new one is switched off.
void setVisibleSetQueries(const VisibleSetQueries& newQueries) {
    queries = newQueries;
}

const VisibleSetQueries& getVisibleSetQueries() {
    return queries;
}

VisibleSet::VisibleSet() {
    reserveAll();
}

VisibleSet::~VisibleSet() = default;

// Runs at construction and after each clear, so that filling a set seldom has to allocate. Lists
// may grow past these numbers.
void VisibleSet::reserveAll() {
    trees.reserve(512);
    meshes.reserve(512);
    roomMeshes.reserve(128);
    grass.reserve(16);
    waters.reserve(16);
    particleSystems.reserve(128);
    blurParticleSystems.reserve(8);
    bloodMeshes.reserve(64);
    impactDecalSystems.reserve(16);
    projectionDecals.reserve(32);
    lights.reserve(16);
    renderNodes.reserve(32);
    velocityRenderNodes.reserve(4);
    // Comes after the meshes' own reserve, because it reads the capacity that gave.
    characterGlows.reserve(4);
    // Every mesh gives a chunk entry or more; two per mesh on average.
    meshChunks.reserve(2 * static_cast<std::size_t>(meshes.capacity));
}

void VisibleSet::clear() {
    trees.clear();
    meshes.clear();
    foregroundMeshes.clear();
    roomMeshes.clear();
    grass.clear();
    waters.clear();
    particleSystems.clear();
    blurParticleSystems.clear();
    bloodMeshes.clear();
    impactDecalSystems.clear();
    projectionDecals.clear();
    lights.clear();
    renderNodes.clear();
    velocityRenderNodes.clear();
    characterGlows.clear();
    meshChunks.clear();
    apexMeshes.clear();
    apexSprites.clear();
    // Points at one of the waters just removed from the list, so it goes with them.
    nearestWater = nullptr;
    reserveAll();
}

// The key stays 0 until sortAll fills it in. Only the ordinary list is sorted there; the blurred
// systems keep the order they were added in.
void VisibleSet::addParticleSystem(PSystem* system) {
    if (queries.particleBlur && system && queries.particleBlur(*system))
        blurParticleSystems.push_back({system, 0.0f});
    else
        particleSystems.push_back({system, 0.0f});
}

// Each flag turns on one step, and all steps measure from the same camera position. Call it after
// the lists are filled, since entries added later have no key or chunks.
void VisibleSet::sortAll(bool sortMeshChunks, bool sortTrees, bool sortParticles, bool findNearestWater) {
    const Vector4 camera = *getCameraPosition();

    if (sortTrees) {
        for (TreeEntry& entry : trees) {
            const Vector4 p = queries.treePosition ? queries.treePosition(*entry.tree) : Vector4();
            const std::uint32_t model = queries.treeModelNumber ? queries.treeModelNumber(*entry.tree) : 0u;
            // Horizontal distance only; the top half of a positive float's
            // bits orders like the float itself.
            const float dx = camera.x - p.x, dz = camera.z - p.z;
            const float d2 = dx * dx + dz * dz;
            std::uint32_t bits;
            std::memcpy(&bits, &d2, sizeof bits);
            // The model number fills the upper half, so trees of one model lie together, nearest
            // first. At dx 6 and dz 8 the squared distance is 100, with bits 0x42C80000; model 3
            // then gives the key 0x000342C8. The dropped bits make close distances equal: 100.25
            // gives the same key. Only the low 16 bits of the model number survive the shift.
            entry.key = (model << 16) + (bits >> 16);
        }
        std::sort(trees.begin(), trees.end(), [](const TreeEntry& a, const TreeEntry& b) { return a.key < b.key; });
    }

    if (sortMeshChunks) {
        // Chunks are appended to the list, so a second call without a clear in between would list
        // them twice.
        for (MeshInstance* instance : meshes) {
            const Ref<Mesh>& mesh = instance->getMesh();
            if (mesh.isNull())
                continue;
            for (std::uint32_t c = 0; c < mesh->getChunkCount(); ++c)
                meshChunks.push_back({instance, &mesh->chunk(c)});
        }
        // The materials order by their environment channel.
        Material::setSortChannel(2);
        std::sort(meshChunks.begin(), meshChunks.end(), chunkBefore);
    }

    if (sortParticles) {
        for (ParticleEntry& entry : particleSystems) {
            const Vector4 p = queries.particlePosition ? queries.particlePosition(*entry.system) : Vector4();
            entry.key = squaredDistance(camera, p);
        }
        // Farthest first, for blending back to front.
        std::stable_sort(particleSystems.begin(), particleSystems.end(),
                         [](const ParticleEntry& a, const ParticleEntry& b) { return a.key > b.key; });
        // The sprites go by the query's own key, smallest first, and stay in their order without
        // it.
        if (queries.apexSortKey) {
            auto key = queries.apexSortKey;
            std::sort(apexSprites.begin(), apexSprites.end(),
                      [key](const APEX::RenderContext* a, const APEX::RenderContext* b) { return key(*a) < key(*b); });
        }
    }

    // Reset even when no search is asked for, so no earlier result lingers. The first water wins a
    // tie, and the pointer stays null if there are none.
    nearestWater = nullptr;
    if (findNearestWater && queries.waterDistance) {
        float best = std::numeric_limits<float>::infinity();
        for (WaterSurface* water : waters) {
            const float d2 = queries.waterDistance(*water, camera).lengthSquared();
            if (d2 < best) {
                best = d2;
                nearestWater = water;
            }
        }
    }
}

// Writes a text summary, replacing an existing file; if it cannot be opened, nothing happens. An
// instance without a mesh is listed with 0 triangles and no name.
void VisibleSet::dump(const std::string& fileName) const {
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file)
        return;
    // Built by appending: GCC 12 misreads chains of literal + string at -O3.
    std::string text = "Meshes:";
    text += std::to_string(meshes.size());
    text += "\n\n";
    std::uint64_t total = 0;
    for (const MeshInstance* instance : meshes) {
        const Ref<Mesh>& mesh = instance->getMesh();
        const std::uint32_t tris = mesh.isValid() ? mesh->triangleCount() : 0u;
        total += tris;
        text += '(';
        text += std::to_string(tris);
        text += " tris) ";
        if (mesh.isValid())
            text += mesh->getFileName();
        text += '\n';
    }
    text += "------------------------\n";
    text += std::to_string(total);
    text += " triangles total\n\n\nWaters: ";
    text += std::to_string(waters.size());
    text += "\nLights: ";
    text += std::to_string(lights.size());
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    debugLog.write("Vis list written to ", fileName, "\n");
}

} // namespace zv
