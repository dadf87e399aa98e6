/*
 * Turns a grid of blocks stacked on floors into one drawable, collidable building, and writes it
 * back to a level. Two parallel lists drive it: mFloors holds live mesh instances, mLayout the
 * records that are saved, matched by floor and block index. init fills both from a level record;
 * otherwise the order is setGrid, addBlock, optionally bakeStaticColors, then finish. finish
 * places the blocks, fuses them into one mesh with a physics node and clears mFloors, so later
 * moves act on the fused mesh while writeLevel still works from mLayout.
 */
#include "world/BuildingObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "physics/PhysicsNodeDesc.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "scene/VisibleSet.h"
#include "world/ObjectFactory.h"
#include "world/WorldDraw.h"

namespace zv {

namespace {

// A block's colour arrays hold at most this many values per chunk: more
// than any block mesh has vertices, far less than a hostile count asks for.
constexpr std::uint32_t maxColorValues = 1u << 24;
constexpr std::uint16_t fallbackBoxMaterial = 9;
constexpr std::uint16_t fallbackMaterialType = 20;

// Returns false so that a reader can log and fail in a single return statement.
bool cutShort(FileReadStream& in) {
    errorLog.write("Level: ", in.name(), ": file ends inside a building record\n");
    return false;
}

// A count of zero succeeds without touching the stream. The vector is sized before the read, so
// callers must bound count first: at maxColorValues it takes 67,108,864 bytes, which still fits
// the int passed to read.
bool readFloats(FileReadStream& in, std::uint32_t count, std::vector<float>& values) {
    values.resize(count);
    if (count == 0)
        return true;
    const int bytes = static_cast<int>(count * sizeof(float));
    return in.read(values.data(), bytes) == bytes;
}

// Reads into a scratch vector instead of seeking, so the stream ends up just past the values and a
// file that ends early is still noticed.
bool skipFloats(FileReadStream& in, std::uint32_t count) {
    std::vector<float> scratch;
    return readFloats(in, count, scratch);
}

// The result is const, but readBlock and bakeStaticColors cast that away to write into the channel
// of a mesh they hold as mutable. Null means the chunk has no such channel.
const MeshChannel* staticChannel(const MeshChunk& chunk) {
    for (std::uint32_t k = 0; k < chunk.channelCount; ++k)
        if (chunk.channels[k].name == "staticColor0")
            return &chunk.channels[k];
    return nullptr;
}

// Writes the 32-bit count and raw floats that readBlock expects. An empty vector becomes a lone
// zero count.
void writeFloats(FileWriteStream& out, const std::vector<float>& values) {
    writeValue(out, static_cast<std::uint32_t>(values.size()));
    if (!values.empty())
        out.write(values.data(), static_cast<int>(values.size() * sizeof(float)));
}

} // namespace

// Two floors exist from the start: placeBlocks puts floor 0 below the building's origin and floor
// 1 at its level. mLayout gets the same size because both lists share their indices.
BuildingObject::BuildingObject() : mFloors(2), mLayout(2) {}

BuildingObject::~BuildingObject() {
    if (mImpostor.isValid())
        mImpostor.deleteObject();
}

Ref<BuildingObject> BuildingObject::createFromLevel(FileReadStream& in) {
    return makeFromLevel<BuildingObject>(in);
}

// Rounds to a whole number of grid steps, never less than one step. With a grid of 7, a block
// height of 3 gives 7, 10 gives 7 (1.43 steps) and 11 gives 14 (1.57 steps). gridSize must be
// positive, since it is the divisor.
float BuildingObject::floorHeight(float gridSize, float blockHeight) {
    const float h = std::max(gridSize, blockHeight);
    return std::round(h / gridSize) * gridSize;
}

// Colours are written to a clone rather than to the mesh that Mesh::load returned, as blocks of
// the same name may be coloured differently. White is the starting colour and stays wherever no
// stored colours fit. Returns null when the mesh can't be loaded.
Ref<Mesh> BuildingObject::loadBlockMesh(const std::string& name, bool withStaticChannel) const {
    Ref<Mesh> shared = Mesh::load(name, true, true, false, mBlockScale);
    if (shared.isNull())
        return {};
    Ref<Mesh> mesh = Mesh::clone(shared, false);
    mesh->fillVertexColors(1.0f, 1.0f, 1.0f, 3);
    if (withStaticChannel)
        mesh->addStaticColorChannel(false, 4);
    return mesh;
}

// Reads one block and appends to both lists together, which keeps their indices equal. False means
// the record is cut short or a count is over the limit; a missing mesh still returns true once its
// data has been consumed, so that the next block starts at the right byte. Vertex colours are
// stored from version 34, static colours from 38.
bool BuildingObject::readBlock(FileReadStream& in, std::vector<Block>& blocks, std::vector<BlockRecord>& records) {
    const int version = in.getVersion();
    std::int16_t x = 0, z = 0, rotation = 0;
    float height = 0.0f;
    std::string name;
    if (!readValue(in, x) || !readValue(in, z) || !readValue(in, rotation) || !readValue(in, height) ||
        !readStringInto(in, name))
        return cutShort(in);
    BlockRecord record{x, z, rotation, height, name, {}, {}};
    Ref<Mesh> mesh = loadBlockMesh(name, version >= 38);
    // The dropped block gets no record either, so the next writeLevel would omit it, which is what
    // the message warns about. Before version 34 it is dropped without a message.
    if (mesh.isNull() && version >= 34) {
        std::fputc('\a', stdout);
        errorLog.write("FUCK: Building block [", name, "] can't be found! Dont save this file or it'll be gone!\n");
    }
    if (version >= 34) {
        std::uint16_t chunkCount = 0;
        if (!readValue(in, chunkCount))
            return cutShort(in);
        // The loop follows the stored chunk count, not the mesh's. Chunks the mesh doesn't have
        // get a null pointer and their values are skipped, which keeps the stream aligned.
        for (std::uint32_t c = 0; c < chunkCount; ++c) {
            MeshChunk* chunk = mesh.isValid() && c < mesh->getChunkCount() ? &mesh->chunk(c) : nullptr;
            std::uint32_t count = 0;
            if (!readValue(in, count))
                return cutShort(in);
            // A chunk of 100 vertices with colour width 3 expects 300 values. Any other count
            // means the mesh was changed after the level was saved, and the stored colours no
            // longer match its vertices.
            const std::uint32_t expected = chunk ? chunk->vertexCount * chunk->colorWidth : 0;
            if (chunk && count == expected && count <= maxColorValues) {
                std::vector<float> values;
                if (!readFloats(in, count, values))
                    return cutShort(in);
                std::copy(values.begin(), values.end(), chunk->colors);
                record.colors.push_back(std::move(values));
            } else {
                if (chunk) {
                    warningLog.write("Building block [", name,
                                     "] has changed since it was used here, vertex colors must be discarded!\n");
                    warningLog.write("Size changed from ", count, " to ", expected, "\n");
                }
                // The limit is tested before skipping, because skipping allocates room for count
                // floats too.
                if (count > maxColorValues || !skipFloats(in, count))
                    return cutShort(in);
                if (chunk)
                    record.colors.emplace_back(chunk->colors, chunk->colors + expected);
            }
            // Older records have no static colour count here. staticColors then stays empty, and
            // writeLevel fills the gap with zero counts.
            if (version < 38)
                continue;
            if (!readValue(in, count))
                return cutShort(in);
            MeshChannel* channel = chunk ? const_cast<MeshChannel*>(staticChannel(*chunk)) : nullptr;
            // Static colours need four values per vertex, so 100 vertices take 400. A zero count,
            // written for a chunk that was never baked, goes to the other branch, where an empty
            // entry keeps staticColors in step with colors.
            if (channel && count == 4 * chunk->vertexCount && count <= maxColorValues) {
                std::vector<float> values;
                if (!readFloats(in, count, values))
                    return cutShort(in);
                std::copy(values.begin(), values.end(), channel->data);
                record.staticColors.push_back(std::move(values));
                // The chunk is lit by its baked colours from now on.
                if (chunk->material.isValid())
                    chunk->material->setUseRadiosity(true);
            } else {
                if (count > maxColorValues || !skipFloats(in, count))
                    return cutShort(in);
                if (chunk)
                    record.staticColors.emplace_back();
            }
        }
    }
    // A block whose mesh is missing is dropped, whatever the version.
    if (mesh.isNull())
        return true;
    // Comes after the colours are copied in, so that the buffers are made from the final values.
    mesh->createBuffers(true);
    blocks.push_back({MeshInstance::create(mesh, {}), x, z, rotation, height});
    records.push_back(std::move(record));
    return true;
}

// The record runs: physics object, pose, grid size and block scale (from version 32), floor count,
// then each floor's block count and blocks. finish runs only once all of it has been read, so a
// failed read builds no fused mesh.
bool BuildingObject::init(FileReadStream& in) {
    if (!PhysicsObject::init(in))
        return false;
    Matrix4 m;
    if (in.read(m.M, sizeof m.M) != static_cast<int>(sizeof m.M))
        return cutShort(in);
    repairStoredPose(in, m);
    if (in.getVersion() >= 32 && (!readValue(in, mGridSize) || !readValue(in, mBlockScale)))
        return cutShort(in);
    // A grid of no size would put every floor at an infinite height.
    if (!(mGridSize > 0.0f)) {
        // The negated comparison is also true for NaN, which a plain test for zero or less would
        // let through.
        warningLog.write("Level: ", in.name(), ": building grid size ", mGridSize, " is not positive; using 7\n");
        mGridSize = 7.0f;
    }
    std::uint16_t floorCount = 0;
    if (!readValue(in, floorCount))
        return cutShort(in);
    // A record with fewer than two floors is padded with empty ones, and mLayout is sized to
    // match.
    mFloors.assign(std::max<std::size_t>(floorCount, 2), Floor{});
    mLayout.assign(mFloors.size(), {});
    for (std::uint32_t f = 0; f < floorCount; ++f) {
        std::uint16_t blockCount = 0;
        if (!readValue(in, blockCount))
            return cutShort(in);
        for (std::uint32_t b = 0; b < blockCount; ++b)
            if (!readBlock(in, mFloors[f].blocks, mLayout[f]))
                return false;
    }
    finish(m);
    return true;
}

// Call this before adding blocks: the scale is applied when a block's mesh is loaded, so blocks
// already added keep the old one. A grid size that isn't positive becomes 7, as in init.
void BuildingObject::setGrid(float gridSize, float blockScale) {
    mGridSize = gridSize > 0.0f ? gridSize : 7.0f;
    mBlockScale = blockScale;
}

// Must run before finish, which empties mFloors but keeps mLayout, so the two would no longer
// match. The mesh is loaded first, so an unknown name returns false with nothing changed. Missing
// floors are created: adding to floor 4 of a new building gives it five.
bool BuildingObject::addBlock(std::uint32_t floor, std::int32_t x, std::int32_t z, std::int32_t rotation,
                              float height, const std::string& meshName) {
    Ref<Mesh> mesh = loadBlockMesh(meshName, false);
    if (mesh.isNull())
        return false;
    mesh->createBuffers(true);
    if (mFloors.size() <= floor) {
        mFloors.resize(floor + 1);
        mLayout.resize(floor + 1);
    }
    mFloors[floor].blocks.push_back({MeshInstance::create(mesh, {}), x, z, rotation, height});
    BlockRecord record{x, z, rotation, height, meshName, {}, {}};
    // The record gets the initial white colours, so writeLevel stores a count that fits the mesh.
    // Static colours stay empty until bakeStaticColors fills them.
    for (std::uint32_t c = 0; c < mesh->getChunkCount(); ++c) {
        const MeshChunk& chunk = mesh->chunk(c);
        record.colors.emplace_back(chunk.colors, chunk.colors + chunk.vertexCount * chunk.colorWidth);
        record.staticColors.emplace_back();
    }
    mLayout[floor].push_back(std::move(record));
    return true;
}

// Works on mFloors, so it belongs between addBlock and finish; afterwards there are no blocks left
// to visit. Blocks are placed first because light is asked for a colour at world positions.
// Results go both to the mesh, which finish will fuse, and to the record, which writeLevel saves.
void BuildingObject::bakeStaticColors(const Matrix4& transform, const StaticLight& light) {
    placeBlocks(&transform);
    for (std::size_t f = 0; f < mFloors.size() && f < mLayout.size(); ++f) {
        for (std::size_t b = 0; b < mFloors[f].blocks.size() && b < mLayout[f].size(); ++b) {
            const Block& block = mFloors[f].blocks[b];
            Ref<Mesh> mesh = block.instance->getMesh();
            if (mesh.isNull())
                continue;
            // One chunk without the channel is enough to have it added to the mesh.
            bool channels = true;
            for (std::uint32_t c = 0; c < mesh->getChunkCount(); ++c)
                channels = channels && staticChannel(mesh->chunk(c)) != nullptr;
            if (!channels)
                mesh->addStaticColorChannel(false, 4);
            const Matrix4& world = block.instance->world;
            BlockRecord& record = mLayout[f][b];
            record.staticColors.assign(mesh->getChunkCount(), {});
            for (std::uint32_t c = 0; c < mesh->getChunkCount(); ++c) {
                MeshChunk& chunk = mesh->chunk(c);
                auto* channel = const_cast<MeshChannel*>(staticChannel(chunk));
                if (!channel || channel->width != 4 || !chunk.positions)
                    continue;
                std::vector<float>& values = record.staticColors[c];
                values.resize(std::size_t(chunk.vertexCount) * 4);
                for (std::uint32_t v = 0; v < chunk.vertexCount; ++v) {
                    // Position has w = 1 and normal w = 0, so the matrix's translation moves the
                    // point but not the direction.
                    Vector4 at(chunk.positions[3 * v], chunk.positions[3 * v + 1], chunk.positions[3 * v + 2], 1.0f);
                    at.transform(world);
                    // Chunks without normals are lit as if they faced straight up.
                    Vector4 normal(0.0f, 1.0f, 0.0f, 0.0f);
                    if (chunk.normals)
                        normal = Vector4(chunk.normals[3 * v], chunk.normals[3 * v + 1], chunk.normals[3 * v + 2], 0.0f);
                    normal.transform(world);
                    // The block's matrix may change the normal's length, so it is normalised
                    // again; a zero normal is left alone because it has no direction.
                    if (normal.lengthSquared() > 0.0f)
                        normal.normalize();
                    const Vector4 colour = light(at, normal);
                    const float rgba[4] = {colour.x, colour.y, colour.z, colour.w};
                    // Vertex 2 fills values 8 to 11. Clamping keeps the saved and the drawn colour
                    // equal and within 0 to 1.
                    for (int k = 0; k < 4; ++k)
                        values[4 * v + k] = channel->data[4 * v + k] = std::clamp(rgba[k], 0.0f, 1.0f);
                }
            }
        }
    }
}

// The order matters. placeBlocks sets each floor's y, which the fused mesh is built from; assemble
// needs the blocks still present; setTransform comes last because assemble uses the identity pose
// when there was no node before. With mFloors cleared, placeBlocks returns at once and no longer
// overwrites the fused mesh's bounds.
void BuildingObject::finish(const Matrix4& transform) {
    placeBlocks(&transform);
    assemble(true);
    // Only the fused mesh and its actor stay; the layout is kept for writing.
    mFloors.clear();
    setTransform(transform);
}

// Gives the block's place in building space. With a grid of 7, x = 2, z = -1 and rotation 3 mean
// (14, floorY, -7) and 270 degrees about y. The block's own height plays no part here; it only
// affects how high the floors above it lie.
Matrix4 BuildingObject::localMatrix(const Block& block, float floorY) const {
    Matrix4 local;
    local.translate(static_cast<float>(block.x) * mGridSize, floorY, static_cast<float>(block.z) * mGridSize);
    local.rotateAboutAxis(static_cast<float>(block.rotation) * 90.0f, 1);
    return local;
}

// A null matrix means the current transform. Floor 0 hangs below the origin and the rest stack up
// from 0: floor heights of 7, 7 and 14 put floors 0, 1 and 2 at -7, 0 and 7, and a fourth at 21.
void BuildingObject::placeBlocks(const Matrix4* matrix) {
    if (mFloors.empty())
        return;
    const Matrix4 w = matrix ? *matrix : getTransform();
    mExtentX = mExtentZ = 10;
    float sphereRadius = 5.0f;
    float stack = 0.0f;
    for (std::size_t b = 0; b < mFloors.size(); ++b) {
        Floor& floor = mFloors[b];
        float highest = 0.0f;
        for (const Block& block : floor.blocks)
            highest = std::max(highest, block.height);
        const float height = floorHeight(mGridSize, highest);
        if (b == 0) {
            floor.y = -height;
        } else {
            floor.y = stack;
            stack += height;
        }
        for (Block& block : floor.blocks) {
            const Matrix4 local = localMatrix(block, floor.y);
            Matrix4 world;
            Matrix4::multiply(world, w, local);
            // The old matrix must be saved before moveTo replaces it.
            block.instance->previousWorld = block.instance->world;
            block.instance->moveTo(world);
            const Vector4 offset(static_cast<float>(block.x) * mGridSize, floor.y,
                                 static_cast<float>(block.z) * mGridSize, 0.0f);
            // The sphere is centred on the building's origin, so it must reach the block's offset
            // plus the block's own radius: 14 away with radius 5 needs 19.
            sphereRadius = std::max(sphereRadius, offset.length() + block.instance->getWorldSphere().radius);
            // Extents are full widths in grid cells, symmetric about the origin. A block at x = -3
            // gives 22, which is 11 cells to each side and so 8 beyond the block.
            mExtentX = std::max(mExtentX, 2 * std::abs(block.x) + 16);
            mExtentZ = std::max(mExtentZ, 2 * std::abs(block.z) + 16);
        }
    }
    radius = sphereRadius;
    centre = Vector4(w.M[12], w.M[13], w.M[14], 1.0f);
}

// Builds in building space from the grid positions and floor.y, so placeBlocks must have run; the
// pose is applied later to the instance. Returns null when there are no blocks.
Ref<Mesh> BuildingObject::buildCombinedMesh() const {
    std::vector<Ref<Mesh>> copies;
    for (const Floor& floor : mFloors)
        for (const Block& block : floor.blocks) {
            // transform changes the vertices themselves, so it is done on a copy and the block's
            // own mesh keeps its shape.
            Ref<Mesh> copy = Mesh::clone(block.instance->getMesh(), false);
            if (copy.isNull())
                continue;
            copy->transform(localMatrix(block, floor.y));
            copies.push_back(std::move(copy));
        }
    if (copies.empty())
        return {};
    Ref<Mesh> combined = Mesh::createSingleChunk();
    combined->clear();
    for (const Ref<Mesh>& copy : copies)
        for (std::uint32_t c = 0; c < copy->getChunkCount(); ++c) {
            const std::uint32_t k = combined->addChunk();
            combined->chunk(k) = std::move(copy->chunk(c));
        }
    for (std::uint32_t r = 0; r < combined->getChunkCount(); ++r) {
        // Chunks sharing a material become one. After a merge j stays put, because the next chunk
        // has moved into its slot: materials A, B, A, C end as A, B, C. Materials are compared by
        // pointer, so equal but separate ones are not merged.
        std::uint32_t j = r + 1;
        while (j < combined->getChunkCount()) {
            if (combined->chunk(j).material.get() == combined->chunk(r).material.get())
                combined->mergeChunks(r, j);
            else
                ++j;
        }
    }
    return combined;
}

// With rebuild the mesh is fused anew from the blocks; without it the mesh already in mCombined is
// used again. Either way the node and impostor are replaced, and the fallback slab steps in when
// no node with an actor results.
void BuildingObject::assemble(bool rebuild) {
    PhysicsNodeDesc desc;
    desc.createActor = true;
    // Read before the node is deleted, since without a node the pose falls back to identity.
    const Matrix4 pose = mNode.isValid() ? getTransform() : Matrix4();
    if (mNode.isValid())
        mNode.deleteObject();
    mNode.release();
    Ref<Mesh> mesh;
    if (rebuild) {
        mCombined.release();
        mesh = buildCombinedMesh();
    } else if (mCombined.isValid()) {
        mesh = mCombined->getHighMesh();
    }
    if (mesh.isValid()) {
        mesh->createBuffers(true);
        mesh->computeBounds();
        // The shape's local matrix is identity because the vertices are already in building space;
        // the body's pose places them in the world.
        desc.addTriangleMesh(mesh, 1.0f, Matrix4(), false);
        mCombined = MeshInstance::create(mesh, {});
        mCombined->previousWorld = mCombined->world;
        mCombined->moveTo(pose);
        const MeshInstance::WorldSphere& sphere = mCombined->getWorldSphere();
        centre = sphere.centre;
        radius = sphere.radius;
    }
    desc.setGlobalPose(pose);
    Ref<PhysicsNode> node = desc.shapes.empty() ? Ref<PhysicsNode>() : PhysicsNode::create(desc);
    if (node.isValid() && node->getActor()) {
        mNode = std::move(node);
        if (mSelf.isValid())
            mNode->setOwner(mSelf.weak(), {});
        mNode->setEnabled(true);
        mNode->setGlobalPose(pose);
        mNode->getBounds();
    } else {
        if (node.isValid())
            node.deleteObject();
        buildFallbackPhysics();
    }
    // The collision is cooked and the chunks are on the GPU: the CPU copies
    // only cost memory from here on. Without a GL context (tools, tests)
    // nothing was uploaded, so the arrays stay for whoever draws later.
    if (mCombined.isValid() && mesh->chunk(0).buffer.isValid())
        mesh->freeVertexArrays(false);
    // Comes last because the impostor is made from the new mCombined.
    buildImpostor();
}

// Describes a thin slab across the building's extents: 22 cells at a grid of 7 give 22 * 0.5 * 7 =
// 77. It lies at the height of floor mSlabFloor + 1, or at 0 if that floor doesn't exist, as after
// finish. buildFallbackPhysics and writeLevel share it, so the stored body has the same shape as
// the fallback.
PhysicsNodeDesc BuildingObject::fallbackDesc() const {
    PhysicsNodeDesc desc;
    desc.createActor = true;
    float slabY = 0.0f;
    if (mSlabFloor + 1 < static_cast<std::int32_t>(mFloors.size()))
        slabY = mFloors[static_cast<std::size_t>(mSlabFloor + 1)].y;
    Matrix4 local;
    local.translate(0.0f, slabY, 0.0f);
    desc.addBox(static_cast<float>(mExtentX) * 0.5f * mGridSize, 0.2f,
                static_cast<float>(mExtentZ) * 0.5f * mGridSize, local, fallbackBoxMaterial, false);
    // The shape keeps its own material; the body's type is the fallback's.
    desc.materialType = fallbackMaterialType;
    desc.setGlobalPose(storedPose());
    return desc;
}

bool BuildingObject::buildFallbackPhysics() {
    PhysicsNodeDesc desc = fallbackDesc();
    const Matrix4 pose = desc.getGlobalPose();
    Ref<PhysicsNode> node = PhysicsNode::create(desc);
    if (node.isNull()) {
        // Without a physics world (levels read by the tools) the building
        // still gets its node, which makes the actor once a world exists.
        desc.createActor = false;
        node = PhysicsNode::create(desc);
    }
    if (node.isNull())
        return false;
    // The old node goes only once its replacement exists; if creation fails twice, it stays.
    if (mNode.isValid())
        mNode.deleteObject();
    mNode = std::move(node);
    if (mSelf.isValid())
        mNode->setOwner(mSelf.weak(), {});
    mNode->setEnabled(true);
    mNode->setGlobalPose(pose);
    return true;
}

// The base class moves first, because placeBlocks without an argument and the fused mesh both read
// the new pose from getTransform.
void BuildingObject::setPosition(const Vector4& position) {
    PhysicsObject::setPosition(position);
    placeBlocks();
    if (mCombined.isValid()) {
        mCombined->previousWorld = mCombined->world;
        mCombined->moveTo(getTransform());
    }
}

void BuildingObject::rotateAboutAxis(int axis, float angle, bool worldAxes) {
    PhysicsObject::rotateAboutAxis(axis, angle, worldAxes);
    placeBlocks();
    if (mCombined.isValid()) {
        mCombined->previousWorld = mCombined->world;
        mCombined->moveTo(getTransform());
    }
}

void BuildingObject::setTransform(const Matrix4& transform) {
    PhysicsObject::setTransform(transform);
    placeBlocks(&transform);
    if (mCombined.isValid()) {
        mCombined->previousWorld = mCombined->world;
        mCombined->moveTo(transform);
        // Taken after placeBlocks so that the fused mesh's own sphere replaces the rougher one
        // around the building's origin.
        const MeshInstance::WorldSphere& sphere = mCombined->getWorldSphere();
        centre = sphere.centre;
        radius = sphere.radius;
    }
}

void BuildingObject::update(float dt) {
    PhysicsObject::update(dt);
    // The qualified name bypasses this class's own updateLod, so the impostor is not switched from
    // here.
    PhysicsObject::updateLod();
}

// Replaces any earlier impostor. The new one starts inactive, so the mesh is drawn until updateLod
// has measured the distance. If impostors aren't initialised yet none is made, and updateLod tries
// again on its next call.
void BuildingObject::buildImpostor() {
    if (mImpostor.isValid())
        mImpostor.deleteObject();
    mImpostor.release();
    if (mCombined.isNull() || !impostorsInitialised())
        return;
    mImpostor = createImpostor({mCombined}, Impostor::meshKind);
    if (mImpostor.isValid())
        mImpostor->setActive(false);
}

void BuildingObject::updateLod() {
    if (mCombined.isNull())
        return;
    if (mImpostor.isNull())
        buildImpostor();
    if (mImpostor.isNull())
        return;
    mImpostor->setBoundingSphere(centre, radius);
    const Vector4* camera = getCameraPosition();
    Vector4 d = camera ? *camera - centre : Vector4();
    d.w = 0.0f;
    // The impostor takes over beyond 13 radii: with radius 10 that is past 130, compared as
    // squares (16,900) to avoid a root. Without a camera the distance is 0 and the mesh stays.
    const float far = 13.0f * radius;
    mImpostor->setActive(d.lengthSquared() > far * far);
}

void BuildingObject::updateVisible(float dt) {
    (void)dt;
    if (mImpostor.isValid())
        mImpostor->setVisible(getVisibility() > 0);
}

void BuildingObject::addToVisibleSet(VisibleSet& set) {
    if (mCombined.isValid()) {
        // A far building is drawn by its impostor.
        if (mImpostor.isNull() || !mImpostor->isActive())
            set.meshes.append(mCombined.get());
        return;
    }
    // Reached only without a fused mesh, for example before finish, when the blocks are drawn one
    // by one.
    for (const Floor& floor : mFloors)
        for (const Block& block : floor.blocks)
            set.meshes.append(block.instance.get());
}

void BuildingObject::drawDebug() {
    Object::drawDebug();
    const Matrix4 m = getTransform();
    // The attribute and matrix stacks restore the line width, colour and matrix for whatever is
    // drawn next.
    glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT);
    glPushMatrix();
    glMultMatrixf(m.M);
    glLineWidth(2.0f);
    drawAxisLines(5.0f);
    glPopMatrix();
    glPopAttrib();
}

// Writes the fields in the order init reads them, in the layout of version 38 and later: each
// chunk has both a vertex colour and a static colour count. Cell positions and rotation are
// narrowed to 16 bits, so they must lie within -32768 to 32767.
bool BuildingObject::writeLevel(FileWriteStream& out) {
    // The actor is built again from the blocks on load: the stored body is
    // the fallback box at the building's pose, made only when it is read
    // (the fused mesh's shape has no file to name).
    const bool ok = Object::writeLevel(out);
    // Written as the reader will take it: a pose it would repair, repaired.
    const Matrix4 placed = storedPose();
    const Matrix4 m = isDegeneratePose(placed) ? repairedPose(placed) : placed;
    PhysicsNodeDesc stored = fallbackDesc();
    stored.createActor = false;
    stored.write(out);
    out.write(m.M, sizeof m.M);
    writeValue(out, mGridSize);
    writeValue(out, mBlockScale);
    writeValue(out, static_cast<std::uint16_t>(mLayout.size()));
    for (const std::vector<BlockRecord>& floor : mLayout) {
        writeValue(out, static_cast<std::uint16_t>(floor.size()));
        for (const BlockRecord& block : floor) {
            writeValue(out, static_cast<std::int16_t>(block.x));
            writeValue(out, static_cast<std::int16_t>(block.z));
            writeValue(out, static_cast<std::int16_t>(block.rotation));
            writeValue(out, block.height);
            writeString(out, block.meshName);
            writeValue(out, static_cast<std::uint16_t>(block.colors.size()));
            for (std::size_t c = 0; c < block.colors.size(); ++c) {
                writeFloats(out, block.colors[c]);
                // A chunk without static colours gets a zero count, which readBlock takes as
                // nothing baked.
                writeFloats(out, c < block.staticColors.size() ? block.staticColors[c] : std::vector<float>{});
            }
        }
    }
    return ok;
}

} // namespace zv
