#pragma once
// Buildings: prefabricated mesh blocks laid on a square grid, floor above
// floor. Each block names its mesh file, its grid cell, its quarter turn
// about the vertical axis and its height; the level also keeps the block's
// vertex colours per chunk as they were when it was written. On load every
// block mesh is cloned (the shared cached mesh never sees the building's
// colours), the blocks are placed and then fused into one mesh with one
// chunk per material and one static triangle-mesh actor. What remains at
// run time is that one mesh instance and that one actor; a building without
// blocks (or whose mesh yields no actor) stands on a flat fallback box.
//
// Floors: floor 0 hangs below the building's origin, floors 1 and up are
// stacked upwards. A floor is as high as its highest block, rounded to a
// whole number of grid cells (halves away from zero), and never lower than
// one cell.
//
// Level record (kind 33): the physics-object record (its body description
// is the fallback box at the building's pose: the actor is cooked again from
// the blocks), then the building's
// matrix (16 f32), grid size and block scale (f32 each, version 32 on), the
// floor count (u16) and per floor its block count (u16) and blocks: x cell,
// z cell, rotation (i16 each), height (f32), mesh file name (zero-
// terminated), and from version 34 the chunk count (u16) with per chunk the
// vertex-colour values (u32 count, f32 values), from version 38 followed by
// the "staticColor0" values (u32 count, f32 values); a chunk whose baked
// values are read whole has its material switched to them (the environment
// model's radiosity). The block layout read
// is kept, so writing the building again stores the same blocks. Buildings
// are not in saved games.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "physics/PhysicsNodeDesc.h"
#include "scene/Impostor.h"
#include "world/PhysicsObject.h"

namespace zv {

class BuildingObject : public PhysicsObject {
public:
    static constexpr ObjectKind kind = 33;

    struct Block {
        Ref<MeshInstance> instance;
        std::int32_t x = 0;
        std::int32_t z = 0;
        std::int32_t rotation = 0;
        float height = 0.0f;
    };
    struct Floor {
        std::vector<Block> blocks;
        float y = 0.0f;
    };
    // One block as the level stores it: enough to write the record again
    // after the blocks themselves were fused and dropped.
    struct BlockRecord {
        std::int32_t x = 0;
        std::int32_t z = 0;
        std::int32_t rotation = 0;
        float height = 0.0f;
        std::string meshName;
        // Per chunk of the block mesh: vertex colours and static colours.
        std::vector<std::vector<float>> colors;
        std::vector<std::vector<float>> staticColors;
    };

    BuildingObject();
    ~BuildingObject() override;

    // Null when the record is cut short (logged).
    static Ref<BuildingObject> createFromLevel(FileReadStream& in);

    ObjectKind getKind() const override { return kind; }
    void setPosition(const Vector4& position) override;
    void rotateAboutAxis(int axis, float angle, bool worldAxes) override;
    void setTransform(const Matrix4& transform) override;
    // Far views switch to the impostor: beyond 13 times the building's
    // radius from the camera the fused mesh is not drawn. The impostor is
    // made on the first pass that finds the impostor module set up (the
    // level may load before the renderer exists).
    void updateLod() override;
    // The impostor shows only while the building was seen this frame.
    void updateVisible(float dt) override;
    // The queued forces, then the actor's distance culling.
    void update(float dt) override;
    void addToVisibleSet(VisibleSet& set) override;
    void drawDebug() override;
    bool writeLevel(FileWriteStream& out) override;
    bool init(FileReadStream& in) override;
    using PhysicsObject::init;

    // Building at run time (the content tools): blocks are added to floors
    // (the floor list grows as needed), then finish() fuses them at the
    // matrix and drops the floors. False when the block's mesh cannot be
    // loaded.
    void setGrid(float gridSize, float blockScale);
    bool addBlock(std::uint32_t floor, std::int32_t x, std::int32_t z, std::int32_t rotation, float height,
                  const std::string& meshName);
    void finish(const Matrix4& transform);
    // The light a block's surface gets where it stands: its colour (r, g, b,
    // a) for a vertex's world position and world normal.
    using StaticLight = std::function<Vector4(const Vector4& position, const Vector4& normal)>;
    // Bakes the light into every added block (before finish): each chunk
    // gets a "staticColor0" channel holding the light at each of its
    // vertices with the building at the matrix, and the values are kept for
    // the level record, whose reader lights the chunks by them.
    void bakeStaticColors(const Matrix4& transform, const StaticLight& light);

    // Lays floors and blocks out under the matrix (null: the current
    // transform) and takes the bounding sphere from them.
    void placeBlocks(const Matrix4* matrix = nullptr);
    // The blocks' meshes in building space, one chunk per material in order
    // of first appearance; null without blocks.
    Ref<Mesh> buildCombinedMesh() const;
    // Mesh, actor and (when there is a far-view renderer) impostor.
    void assemble(bool rebuild);
    // Replaces the impostor by one of the fused mesh, inactive; none while
    // the impostor module is not set up.
    void buildImpostor();
    bool buildFallbackPhysics();

    float getGridSize() const { return mGridSize; }
    float getBlockScale() const { return mBlockScale; }
    const std::vector<Floor>& getFloors() const { return mFloors; }
    const std::vector<std::vector<BlockRecord>>& getLayout() const { return mLayout; }
    const Ref<MeshInstance>& getCombinedInstance() const { return mCombined; }
    const Ref<Impostor>& getImpostor() const { return mImpostor; }
    // The height a floor of blocks up to blockHeight high takes.
    static float floorHeight(float gridSize, float blockHeight);

private:
    // The block's clone with white colours and the static channel; null
    // when the mesh file is missing.
    Ref<Mesh> loadBlockMesh(const std::string& name, bool staticChannel) const;
    Matrix4 localMatrix(const Block& block, float floorY) const;
    // The flat box under the slab floor, at the current transform.
    PhysicsNodeDesc fallbackDesc() const;
    bool readBlock(FileReadStream& in, std::vector<Block>& blocks, std::vector<BlockRecord>& records);

    float mGridSize = 7.0f;
    float mBlockScale = 1.0f;
    std::int32_t mExtentX = 4;
    std::int32_t mExtentZ = 4;
    std::int32_t mSlabFloor = 0;
    std::vector<Floor> mFloors;
    std::vector<std::vector<BlockRecord>> mLayout;
    Ref<MeshInstance> mCombined;
    Ref<Impostor> mImpostor;
};

} // namespace zv
