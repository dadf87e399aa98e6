#pragma once
// A visible set: everything one view draws in one frame, sorted into the
// typed lists the renderer's passes walk.
//
// The culling of the world fills the camera's set (and the reflection's and
// the sun shadow's) every frame and clears it after the frame. Plain
// pointers hold no reference: what they point to lives until the set is
// cleared. Only the lights are counted handles.
//
// These are the lists the renderer draws so far; the culling that fills
// them arrives with the world's visibility code. Main thread only.

#include <cstdint>
#include <vector>

#include "core/Array.h"
#include "core/Ref.h"
#include "render/Light.h"

namespace zv {

class MeshInstance;
struct MeshChunk;
class TreeInstance;

class VisibleSet {
public:
    struct TreeEntry {
        TreeInstance* tree;
        std::uint32_t key;
    };
    struct ChunkEntry {
        MeshInstance* instance;
        MeshChunk* chunk;
    };

    VisibleSet() = default;
    virtual ~VisibleSet() = default;
    VisibleSet(const VisibleSet&) = delete;
    VisibleSet& operator=(const VisibleSet&) = delete;

    // Every list emptied, the light handles released.
    void clear() {
        trees.clear();
        meshes.clear();
        foregroundMeshes.clear();
        roomMeshes.clear();
        bloodMeshes.clear();
        lights.clear();
        meshChunks.clear();
    }

    std::vector<TreeEntry> trees;
    Array<MeshInstance*> meshes;
    // The player's weapons and arms: drawn in eye space.
    Array<MeshInstance*> foregroundMeshes;
    Array<MeshInstance*> roomMeshes;
    Array<MeshInstance*> bloodMeshes;
    Array<Ref<Light>> lights;
    // The chunks of the meshes list sorted by material.
    std::vector<ChunkEntry> meshChunks;
};

} // namespace zv
