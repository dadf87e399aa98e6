// Buildings: floor heights and placement on the grid, blocks fused into one
// mesh per material with one static actor, the level record in its stored
// versions (signed cells, changed and missing blocks, short floor lists),
// the fallback box and a record cut short.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PhysicsLevelFixture.h"
#include "core/Stream.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/support/LogCapture.h"
#include "world/BuildingObject.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

using zv::BuildingObject;

// The blocks are small meshes written to a scratch folder, so buildings load them by path as they
// would real ones. Records are either written by a building or put together byte by byte with
// head(), put() and putName(), then loaded through read().
class BuildingObjectTest : public worldtest::PhysicsLevelFixture {
protected:
    void SetUp() override {
        PhysicsLevelFixture::SetUp();
        scratch = std::make_unique<zv::test::MeshScratch>("building");
        // The cube reaches 1 unit from its centre on each side and has 8 vertices; the bounds and
        // vertex counts expected below follow from that.
        const zv::ByteArray cube = zv::test::meshBytes(*zv::test::cubeMesh(1.0f));
        for (const char* name : {"base/block/wall.mesh", "base/block/stone.mesh", "base/block/roof.mesh"})
            scratch->folder.write(name, std::string(cube.begin(), cube.end()));
        // Only the stone mesh has a rig that gives its chunk a material. The wall and the roof
        // have none and share the default material, which is what lets them fuse into one chunk.
        scratch->folder.write("base/block/stone.rig", "MChunk box base/block/stone.mat\n");
        scratch->folder.write("base/block/stone.mat", "MadeOf Stone\n");
    }
    // The order is the reverse of the use: buildings let go of their actors and meshes first, then
    // the mesh cache is emptied, then the base fixture ends, and the folder goes last.
    void TearDown() override {
        worldtest::destroyMadeObjects();
        zv::Mesh::clearCache();
        PhysicsLevelFixture::TearDown();
        scratch.reset();
    }
    static zv::Matrix4 at(float x, float y, float z) {
        zv::Matrix4 m;
        m.M[12] = x;
        m.M[13] = y;
        m.M[14] = z;
        return m;
    }
    // The record's head: the physics-object part of a building, written at
    // the version.
    static zv::ByteArray head(int version) {
        // A finished building without blocks is enough here, as it already has the physics part
        // that head() needs.
        zv::Ref<BuildingObject> empty = worldtest::adopt(new BuildingObject);
        empty->finish(zv::Matrix4());
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        // The qualified call stops at the base class, so the building's own fields are left for
        // the test to add in any layout it wants.
        empty->PhysicsObject::writeLevel(out);
        return bytes;
    }
    // The value is appended as its raw bytes, so its type decides how many are written. Callers
    // name the type for small integers: a plain 1 would be an int and take four bytes instead of
    // two.
    template <class T> static void put(zv::ByteArray& bytes, T value) {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof value);
    }
    // Names are stored without a length, ended by a zero byte.
    static void putName(zv::ByteArray& bytes, const std::string& name) {
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
    }
    // Gives null when the record is refused. The stream's name matters, since error messages quote
    // it.
    BuildingObject* read(zv::ByteArray& bytes, int version) {
        zv::MemReadStream in(&bytes);
        in.setName("levels/town.lvl");
        in.setVersion(version);
        zv::Ref<zv::Object> made = zv::createLevelObject(BuildingObject::kind, in);
        if (made.isNull())
            return nullptr;
        // The list holds a reference, so the plain pointer returned below stays valid until
        // TearDown().
        worldtest::madeObjects().push_back(made);
        // A record has to be used up to its last byte, or the next object in a level would be read
        // from the wrong place. This also proves that skipped data is skipped in full.
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        return dynamic_cast<BuildingObject*>(made.get());
    }
    std::unique_ptr<zv::test::MeshScratch> scratch;
};

TEST_F(BuildingObjectTest, FloorHeightsAreWholeGridCells) {
    // The height is rounded to the nearest number of cells, with at least one. 10 / 7 is about
    // 1.43 and gives one cell, 10.5 / 7 is 1.5 and gives two, 20 / 7 is about 2.86 and gives
    // three; a height of 0 still gives one.
    struct Case {
        float block, floor;
    } cases[] = {{0.0f, 7.0f}, {7.0f, 7.0f}, {10.0f, 7.0f}, {10.5f, 14.0f}, {11.0f, 14.0f}, {20.0f, 21.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(BuildingObject::floorHeight(7.0f, c.block), c.floor) << c.block;
}

TEST_F(BuildingObjectTest, FloorsStackAboveTheLowestAndBlocksFuseIntoOneActor) {
    zv::Ref<BuildingObject> house = worldtest::adopt(new BuildingObject);
    house->setGrid(7.0f, 1.0f);
    // The arguments are floor, x cell, z cell, quarter turns, block height and mesh. Floor 1
    // stands at y = 0, and floor 0 lies below it by its own height, at -7.
    ASSERT_TRUE(house->addBlock(0, 0, 0, 0, 7.0f, "base/block/wall.mesh"));
    ASSERT_TRUE(house->addBlock(1, 1, 0, 1, 10.0f, "base/block/wall.mesh"));
    ASSERT_TRUE(house->addBlock(2, -1, 2, 3, 11.0f, "base/block/wall.mesh"));
    ASSERT_TRUE(house->addBlock(3, 0, 0, 2, 1.0f, "base/block/roof.mesh"));
    // A mesh that can't be loaded is refused and adds nothing, as the count of four fused cubes
    // shows later.
    EXPECT_FALSE(house->addBlock(3, 0, 0, 0, 1.0f, "base/block/gone.mesh"));
    const zv::Matrix4 place = at(100.0f, 0.0f, 50.0f);
    // Placing is done apart from finish() here because finish() drops the blocks, and with them
    // the world matrices checked next.
    house->placeBlocks(&place);
    {
        // The reference points into the building, so it is kept to this scope, which ends before
        // finish() empties the list.
        const std::vector<BuildingObject::Floor>& floors = house->getFloors();
        ASSERT_EQ(floors.size(), 4u);
        EXPECT_FLOAT_EQ(floors[0].y, -7.0f);
        EXPECT_FLOAT_EQ(floors[1].y, 0.0f);
        // Each floor adds its rounded height to the one below: floor 1 has blocks of 10, rounded
        // to 7, so floor 2 is at 7. Floor 2 has blocks of 11, rounded to 14, so floor 3 is at 7 +
        // 14 = 21.
        EXPECT_FLOAT_EQ(floors[2].y, 7.0f);
        EXPECT_FLOAT_EQ(floors[3].y, 21.0f);
        // The block of floor 2, a cell back along x and two along z.
        const zv::Matrix4& world = floors[2].blocks[0].instance->world;
        // With cells of 7, x is 100 - 7 = 93 and z is 50 + 14 = 64; y is the height of the floor.
        EXPECT_FLOAT_EQ(world.M[12], 93.0f);
        EXPECT_FLOAT_EQ(world.M[13], 7.0f);
        EXPECT_FLOAT_EQ(world.M[14], 64.0f);
        EXPECT_NEAR(world.M[0], 0.0f, 1e-6f) << "three quarter turns";
    }
    house->finish(place);
    EXPECT_TRUE(house->getFloors().empty()) << "the blocks are dropped once fused";
    // The layout outlives the blocks, so a finished building can still be written to a level.
    ASSERT_EQ(house->getLayout().size(), 4u);

    // Four cubes of the default material fuse into one chunk, placed in
    // building space: the highest cube sits on floor 3 at y = 21.
    ASSERT_TRUE(house->getCombinedInstance().isValid());
    const zv::Ref<zv::Mesh>& fused = house->getCombinedInstance()->getHighMesh();
    ASSERT_EQ(fused->getChunkCount(), 1u);
    // Four cubes of 8 vertices each, with none merged or lost.
    EXPECT_EQ(fused->chunk(0).vertexCount, 32u);
    EXPECT_FLOAT_EQ(fused->getBoundsMax().y, 22.0f);
    // The lowest cube is centred at y = -7 and the leftmost at x = -7, so both bounds are -7 - 1 =
    // -8. The building's own offset of 100 must not appear in them.
    EXPECT_FLOAT_EQ(fused->getBoundsMin().y, -8.0f);
    EXPECT_FLOAT_EQ(fused->getBoundsMin().x, -8.0f);

    // One static actor with one triangle-mesh shape at the building's place.
    const zv::Ref<zv::PhysicsNode>& node = house->getPhysicsNode();
    ASSERT_TRUE(node.isValid());
    ASSERT_NE(node->getActor(), nullptr);
    EXPECT_FALSE(node->isDynamic());
    ASSERT_EQ(node->getDesc().shapes.size(), 1u);
    EXPECT_EQ(node->getDesc().shapes[0]->getType(), NX_SHAPE_MESH);
    EXPECT_FLOAT_EQ(house->getPosition().x, 100.0f);
    EXPECT_FLOAT_EQ(house->getCombinedInstance()->world.M[14], 50.0f);

    // Moving the building moves the fused mesh with the actor.
    house->setTransform(at(0.0f, 5.0f, 0.0f));
    EXPECT_FLOAT_EQ(house->getPosition().y, 5.0f);
    EXPECT_FLOAT_EQ(house->getCombinedInstance()->world.M[13], 5.0f);
    // The matrix from before the move is kept as the previous one, so its z is still 50.
    EXPECT_FLOAT_EQ(house->getCombinedInstance()->previousWorld.M[14], 50.0f);
}

TEST_F(BuildingObjectTest, ChunksMergeByMaterialInBlockOrder) {
    // Chunks come in the order in which their material first appears. In the last case the third
    // block joins the chunk the first one opened, so stone stays ahead of default.
    struct Case {
        std::vector<std::string> blocks;
        std::vector<std::string> materials;
    } cases[] = {
        {{"wall", "wall"}, {"default"}},
        {{"wall", "stone"}, {"default", "stone"}},
        {{"stone", "wall", "stone"}, {"stone", "default"}},
    };
    for (const Case& c : cases) {
        zv::Ref<BuildingObject> house = worldtest::adopt(new BuildingObject);
        for (std::size_t i = 0; i < c.blocks.size(); ++i)
            ASSERT_TRUE(house->addBlock(1, static_cast<std::int32_t>(i), 0, 0, 7.0f,
                                        "base/block/" + c.blocks[i] + ".mesh"));
        house->finish(zv::Matrix4());
        const zv::Ref<zv::Mesh>& fused = house->getCombinedInstance()->getHighMesh();
        ASSERT_EQ(fused->getChunkCount(), c.materials.size());
        for (std::size_t k = 0; k < c.materials.size(); ++k) {
            const std::string name = fused->chunk(static_cast<std::uint32_t>(k)).material->getName();
            // Only a part of the name is compared, since a material's name may carry its path. The
            // default material is known by its own name, default_mtl.
            EXPECT_NE(name.find(c.materials[k] == "default" ? "default_mtl" : c.materials[k]), std::string::npos)
                << name;
        }
    }
}

TEST_F(BuildingObjectTest, LevelRecordRoundTripsWithItsBlocks) {
    zv::Ref<BuildingObject> house = worldtest::adopt(new BuildingObject);
    house->setGrid(8.0f, 1.0f);
    // Floor 0 gets no block, and the negative cell and the rotation give the record values that a
    // mix-up would change.
    ASSERT_TRUE(house->addBlock(1, -1, 2, 3, 8.0f, "base/block/wall.mesh"));
    ASSERT_TRUE(house->addBlock(2, 0, 0, 0, 8.0f, "base/block/stone.mesh"));
    house->finish(at(10.0f, 0.0f, -4.0f));

    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(house->writeLevel(out));
    BuildingObject* back = read(bytes, zv::levelFileVersion);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->getGridSize(), 8.0f);
    EXPECT_FLOAT_EQ(back->getPosition().z, -4.0f);
    // The layout counts from floor 0, so blocks on floors 1 and 2 make three entries, the first
    // one empty.
    ASSERT_EQ(back->getLayout().size(), 3u);
    ASSERT_EQ(back->getLayout()[1].size(), 1u);
    EXPECT_EQ(back->getLayout()[1][0].x, -1);
    EXPECT_EQ(back->getLayout()[1][0].rotation, 3);
    EXPECT_EQ(back->getLayout()[2][0].meshName, "base/block/stone.mesh");
    EXPECT_EQ(back->getCombinedInstance()->getHighMesh()->getChunkCount(), 2u);

    zv::ByteArray again;
    zv::MemWriteStream againOut(&again);
    againOut.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(back->writeLevel(againOut));
    // Writing the loaded building again must give the same bytes, which also covers the fields not
    // compared above.
    EXPECT_EQ(again, bytes);

    // Cut anywhere inside the building's own fields: refused and named.
    const std::size_t whole = bytes.size();
    // These are bytes taken off the end. The last value leaves the length of a head plus two
    // bytes, so the cut falls at the start of the building's own fields.
    for (std::size_t cut : {std::size_t{1}, std::size_t{5}, whole - head(zv::levelFileVersion).size() - 2}) {
        zv::ByteArray shortBytes(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(cut));
        worldtest::ErrorListener errors;
        EXPECT_EQ(read(shortBytes, zv::levelFileVersion), nullptr) << cut;
        EXPECT_TRUE(errors.contains("Level: levels/town.lvl: file ends inside a building record\n")) << cut;
    }
}

TEST_F(BuildingObjectTest, OldRecordsSignedCellsAndChangedOrMissingBlocks) {
    // Version 33: no chunk data; a cell of 0xFFFF is -1; one floor in the
    // record still gives two.
    {
        zv::ByteArray bytes = head(33);
        // The building's matrix follows the head as 16 floats, ahead of the grid size.
        for (float element : at(0.0f, 0.0f, 0.0f).M)
            put(bytes, element);
        put(bytes, 6.0f);
        put(bytes, 1.0f);
        // First comes the number of floors, then the number of blocks on floor 0.
        put<std::uint16_t>(bytes, 1);
        put<std::uint16_t>(bytes, 1);
        // Cells and rotation are 16-bit values to be read as signed: x is -1, z is 2 and the
        // rotation is -1. Read as unsigned, x would put the block 65535 cells away.
        put<std::uint16_t>(bytes, 0xFFFF);
        put<std::uint16_t>(bytes, 2);
        put<std::uint16_t>(bytes, 0xFFFF);
        put(bytes, 3.0f);
        putName(bytes, "base/block/wall.mesh");
        worldtest::ErrorListener errors;
        BuildingObject* old = read(bytes, 33);
        ASSERT_NE(old, nullptr) << errors.text();
        EXPECT_FLOAT_EQ(old->getGridSize(), 6.0f);
        ASSERT_EQ(old->getLayout().size(), 2u);
        ASSERT_EQ(old->getLayout()[0].size(), 1u);
        EXPECT_EQ(old->getLayout()[0][0].x, -1);
        EXPECT_EQ(old->getLayout()[0][0].z, 2);
        EXPECT_EQ(old->getLayout()[0][0].rotation, -1);
        EXPECT_TRUE(old->getLayout()[0][0].colors.empty());
        EXPECT_TRUE(old->getCombinedInstance().isValid());
    }
    // Version 36: colour arrays only. The first block's colours no longer
    // fit its mesh (warned, white kept); the second block's mesh is gone
    // (logged, dropped, its data skipped).
    {
        zv::test::LogCapture warnings(zv::warningLog);
        worldtest::ErrorListener errors;
        zv::ByteArray bytes = head(36);
        for (float element : at(0.0f, 0.0f, 0.0f).M)
            put(bytes, element);
        put(bytes, 7.0f);
        put(bytes, 1.0f);
        put<std::uint16_t>(bytes, 0);
        EXPECT_NE(read(bytes, 36), nullptr) << "no floors at all";
        // The floor count of 0 takes two bytes. Cutting it off lets the same start serve for a
        // record with two floors.
        bytes.resize(bytes.size() - 2);
        put<std::uint16_t>(bytes, 2);
        // Floor 0 has no blocks and floor 1 has two.
        put<std::uint16_t>(bytes, 0);
        put<std::uint16_t>(bytes, 2);
        for (const char* name : {"base/block/wall.mesh", "base/block/gone.mesh"}) {
            put<std::int16_t>(bytes, 0);
            put<std::int16_t>(bytes, 0);
            put<std::int16_t>(bytes, 0);
            put(bytes, 7.0f);
            putName(bytes, name);
            // One chunk has colours, and they are 5 floats. The mesh needs 24, three for each of
            // its 8 vertices, so the stored ones can't be used.
            put<std::uint16_t>(bytes, 1);
            put<std::uint32_t>(bytes, 5);
            for (int i = 0; i < 5; ++i)
                put(bytes, 0.25f);
        }
        BuildingObject* old = read(bytes, 36);
        ASSERT_NE(old, nullptr);
        EXPECT_TRUE(warnings.contains("Building block [base/block/wall.mesh] has changed since it was used here, "
                                      "vertex colors must be discarded!\nSize changed from 5 to 24\n"));
        // The record is still read to its end, as read() checks, so the data of the lost block was
        // passed over and not taken for something else.
        EXPECT_TRUE(errors.contains("FUCK: Building block [base/block/gone.mesh] can't be found! Dont save this "
                                    "file or it'll be gone!\n"));
        // Only the wall is left; the block without a mesh doesn't keep an empty place.
        ASSERT_EQ(old->getLayout()[1].size(), 1u);
        // The kept colours are the white ones the mesh has now.
        ASSERT_EQ(old->getLayout()[1][0].colors.size(), 1u);
        EXPECT_EQ(old->getLayout()[1][0].colors[0], std::vector<float>(24, 1.0f));
    }
}

TEST_F(BuildingObjectTest, WithoutBlocksTheFallbackBoxCarries) {
    zv::Ref<BuildingObject> empty = worldtest::adopt(new BuildingObject);
    // A building without blocks still has to have an actor, so that it has a place in the level
    // and can be moved and saved.
    empty->finish(at(0.0f, 3.0f, 0.0f));
    // Code that uses the fused mesh has to allow for null, as there is nothing to fuse.
    EXPECT_TRUE(empty->getCombinedInstance().isNull());
    const zv::Ref<zv::PhysicsNode>& node = empty->getPhysicsNode();
    ASSERT_TRUE(node.isValid());
    ASSERT_NE(node->getActor(), nullptr);
    ASSERT_EQ(node->getDesc().shapes.size(), 1u);
    EXPECT_EQ(node->getDesc().shapes[0]->getType(), NX_SHAPE_BOX);
    EXPECT_FLOAT_EQ(node->getPosition().y, 3.0f);
}

} // namespace
