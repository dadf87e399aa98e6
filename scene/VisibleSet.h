#pragma once
// Visible sets: everything one view draws in one frame, sorted into typed
// lists that the renderer's passes walk.
//
// Three global sets live for the whole run: the camera's view
// (zv::visibleSet), the view mirrored in the nearest water
// (zv::reflectedSet) and the casters of the sun's shadow (zv::shadowSet).
// Other passes (the off-screen render, the shadow bake) build private sets of
// the same type. The culling passes (scene/Culling.h) fill them:
// every object that passes adds its mesh instances, particle systems,
// lights and other drawables to the right lists by appending directly.
//
// Plain pointers in the lists hold no reference: what they point to must
// live until the set is cleared after the frame. Only the lights list holds
// counted handles. clear() keeps every list's capacity, so a steady frame
// allocates nothing.
//
// Trees, grass, waters, particle systems, projected
// decals, render nodes and APEX render contexts belong to the game; the set
// only holds them. What sorting must learn of them (positions, tree models,
// water distances) comes through the queries the game installs with
// zv::setVisibleSetQueries; without a query the sort treats the value as 0
// (a particle system is then never blurred, and no water is nearest).
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "render/Light.h"

namespace zv {

class MeshInstance;
struct MeshChunk;
class TreeInstance;
class Grass;
class WaterSurface;
class PSystem;
class RenderNode;
namespace APEX {
struct RenderContext;
}

// A character's glow, drawn additively over its mesh.
struct CharacterGlow {
    float strength = 0.0f;
    Vector4 colour;
    MeshInstance* mesh = nullptr;
};

// What the set asks of the game's drawables while sorting.
struct VisibleSetQueries {
    Vector4 (*treePosition)(const TreeInstance& tree) = nullptr;
    // The tree model's 16-bit number.
    std::uint16_t (*treeModelNumber)(const TreeInstance& tree) = nullptr;
    Vector4 (*particlePosition)(const PSystem& system) = nullptr;
    // Whether the system's description asks for the blur list.
    bool (*particleBlur)(const PSystem& system) = nullptr;
    // From the point to the water: per axis the distance outside its
    // horizontal rectangle in x and z, and the height difference in y.
    Vector4 (*waterDistance)(const WaterSurface& water, const Vector4& point) = nullptr;
    // Whether the water mirrors the view, and the height of its surface.
    bool (*waterReflects)(const WaterSurface& water) = nullptr;
    float (*waterHeight)(const WaterSurface& water) = nullptr;
    // The first 32-bit field of an APEX render context, the sprite order.
    std::uint32_t (*apexSortKey)(const APEX::RenderContext& context) = nullptr;
};
void setVisibleSetQueries(const VisibleSetQueries& queries);
const VisibleSetQueries& getVisibleSetQueries();

struct VisibleSet {
    struct TreeEntry {
        TreeInstance* tree;
        std::uint32_t key;
    };
    struct ParticleEntry {
        PSystem* system;
        float key;
    };
    struct ChunkEntry {
        MeshInstance* instance;
        const MeshChunk* chunk;
    };

    VisibleSet();
    virtual ~VisibleSet();
    VisibleSet(const VisibleSet&) = delete;
    VisibleSet& operator=(const VisibleSet&) = delete;

    // Reserves every list's starting capacity.
    void reserveAll();
    // Empties every list (keeping capacities), releases the lights and
    // forgets the nearest water.
    void clear();
    // To the blur list when the system's description asks for it.
    void addParticleSystem(PSystem* system);
    void addRenderNode(RenderNode* node) { renderNodes.append(node); }
    void addLight(const Ref<Light>& light) { lights.append(light); }

    // Trees by model and distance, mesh chunks by material, particle systems
    // farthest first (and APEX sprites by key), then the nearest water.
    void sortAll(bool sortMeshChunks, bool sortTrees, bool sortParticles, bool findNearestWater);

    // The text report of meshes, waters and lights; nothing when the file
    // does not open.
    void dump(const std::string& fileName) const;

    std::vector<TreeEntry> trees;
    Array<MeshInstance*> meshes;
    // Drawn in eye space: the player's weapons, scopes, the map.
    Array<MeshInstance*> foregroundMeshes;
    Array<MeshInstance*> roomMeshes;
    // The level's grass fields.
    Array<Grass*> grass;
    Array<WaterSurface*> waters;
    WaterSurface* nearestWater = nullptr;
    std::vector<ParticleEntry> particleSystems;
    std::vector<ParticleEntry> blurParticleSystems;
    Array<MeshInstance*> bloodMeshes;
    Array<PSystem*> impactDecalSystems;
    // The projected decals' meshes (world-space, drawn with a depth offset);
    // a decal without geometry offers null.
    Array<MeshInstance*> projectionDecals;
    Array<Ref<Light>> lights;
    Array<RenderNode*> renderNodes;
    Array<RenderNode*> velocityRenderNodes;
    Array<CharacterGlow> characterGlows;
    std::vector<ChunkEntry> meshChunks;
    Array<APEX::RenderContext*> apexMeshes;
    std::vector<APEX::RenderContext*> apexSprites;
};

// The camera's view, the reflected view and the sun's shadow casters.
extern VisibleSet visibleSet;
extern VisibleSet reflectedSet;
extern VisibleSet shadowSet;

} // namespace zv
