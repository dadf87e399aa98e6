/*
 * Turns render meshes into collision shapes and caches the cooked bytes under a name derived from
 * the mesh's. Loading tries the cache file first, through a buffer that checks the stated length,
 * and falls back to cooking, which gathers the chunks, writes the cache and creates the SDK mesh
 * from the same bytes in memory. Triangle meshes are welded on the way with a hashed cell grid;
 * hulls may be simplified and carry a material byte ahead of the cooked data. Tree branches are
 * cooked without a cache, and ragdoll chunks become boxes and spheres in the space of their bones.
 */
#include "physics/MeshCooking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "physics/ConvexHull.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"

namespace zv {

// ---- Buffers ----

NvxMemoryWriteBuffer::~NvxMemoryWriteBuffer() {
    std::free(mData);
}

// Appends to a block that grows with 4096 spare bytes, so a run of small writes seldom
// reallocates: the first write of 100 bytes allocates 4196, and the next 4096 bytes fit without
// growing.
void NvxMemoryWriteBuffer::storeBuffer(const void* source, std::size_t size) {
    if (size == 0)
        return;
    // The cache file states its size in 32 bits.
    if (static_cast<std::uint64_t>(mCount) + size + 4096u > std::numeric_limits<std::uint32_t>::max())
        return;
    std::uint32_t n = static_cast<std::uint32_t>(size);
    if (mCount + n > mCapacity) {
        // Cannot wrap, because the check above included the same 4096 spare bytes in its 64-bit
        // sum.
        std::uint32_t capacity = mCount + n + 4096u;
        auto* grown = static_cast<std::uint8_t*>(std::malloc(capacity));
        if (!grown)
            return;
        // The first allocation has no old bytes, and memcpy must not be given a null source.
        if (mData)
            std::memcpy(grown, mData, mCount);
        std::free(mData);
        mData = grown;
        mCapacity = capacity;
    }
    std::memcpy(mData + mCount, source, n);
    mCount += n;
}

bool NvxMemoryWriteBuffer::writeToFile(const std::string& path) const {
    // Written under a name of this process's own and renamed over the cache
    // when whole: another game loading the level at once never reads half
    // of it.
    const std::string temporary = privateTemporaryName(path);
    FileWriteStream out;
    if (!out.open(temporary))
        return false;
    warningLog.write("Caching physics mesh: ", path, "...\n");
    // The count goes ahead of the bytes, which is the layout NvxFileReadBuffer checks when it
    // loads the file.
    writeValue(out, mCount);
    const int written = mCount ? out.write(mData, static_cast<int>(mCount)) : 0;
    // The result of close counts too, since buffered data may reach the disk only then and a full
    // disk can show up this late. The file is also closed before it is renamed.
    const bool whole = out.close() == 0 && written == static_cast<int>(mCount);
    if (!whole || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool NvxMemoryReadBuffer::readBuffer(void* destination, std::size_t size) {
    // A read that asks for too much takes nothing: it uses up the rest, so later reads of one byte
    // or more fail as well, and it marks the buffer as failed. A caller can therefore read several
    // values and check once at the end.
    if (size > mLeft) {
        mCursor += mLeft;
        mLeft = 0;
        mFailed = true;
        return false;
    }
    if (size)
        std::memcpy(destination, mCursor, size);
    mCursor += size;
    mLeft -= size;
    return true;
}

namespace {
// Copies the bytes in the machine's own order and gives zero when too few are left. Zero is also a
// legal value, so only the failed state tells the two apart.
template <class T> T readAs(NvxMemoryReadBuffer& buffer) {
    T value{};
    if (!buffer.readBuffer(&value, sizeof value))
        return T{};
    return value;
}
} // namespace

std::uint8_t NvxMemoryReadBuffer::readByte() {
    return readAs<std::uint8_t>(*this);
}
std::uint16_t NvxMemoryReadBuffer::readWord() {
    return readAs<std::uint16_t>(*this);
}
std::uint32_t NvxMemoryReadBuffer::readDword() {
    return readAs<std::uint32_t>(*this);
}
float NvxMemoryReadBuffer::readFloat() {
    return readAs<float>(*this);
}
double NvxMemoryReadBuffer::readDouble() {
    return readAs<double>(*this);
}

// Checks in order that the stream is open, that a count is present and that the count matches what
// follows, and only then allocates. Each early return leaves the buffer invalid with a reason in
// mFault, which the loaders print before they cook again.
NvxFileReadBuffer::NvxFileReadBuffer(FileReadStream& stream) {
    int at = stream.tell();
    int size = stream.size();
    if (at < 0 || size < at) {
        mFault = "not open";
        return;
    }
    // Measured from the current position, not from the start, so a stream that has already been
    // read in part works too.
    std::uint64_t left = static_cast<std::uint64_t>(size - at);
    std::uint32_t count = 0;
    if (left < sizeof count || !readValue(stream, count)) {
        mFault = "shorter than its size field";
        return;
    }
    left -= sizeof count;
    // The writer puts exactly the stated bytes after the count: anything
    // else is a cut or damaged file, and the count is not trusted for the
    // allocation.
    if (count != left) {
        mFault = "states " + std::to_string(count) + " bytes but " + std::to_string(left) + " follow";
        return;
    }
    mBytes.resize(count);
    if (count && stream.read(mBytes.data(), static_cast<int>(count)) != static_cast<int>(count)) {
        mBytes.clear();
        mFault = "cut short";
        return;
    }
    // Done after the resize, since the cursor points into mBytes and a later reallocation would
    // leave it dangling.
    reset(mBytes.data(), mBytes.size());
    mValid = true;
}

// ---- Cache files ----

namespace {

bool cachePath(const std::string& meshName, const char* kind, std::string& path) {
    // Four characters are replaced and at least one must remain. The dot is not among them:
    // "rock.mesh" with kind "pmsh" gives "rock.pmsh".
    if (meshName.size() < 5)
        return false;
    path = meshName.substr(0, meshName.size() - 4) + kind;
    return true;
}

std::uint16_t chunkMaterial(const MeshChunk& chunk) {
    // Chunks without a material count as material 0, so a mesh mixing them with material 0 is
    // still treated as uniform.
    if (chunk.material.isNull())
        return 0;
    return static_cast<std::uint16_t>(chunk.material->getMadeOf());
}

} // namespace

bool physicsMeshCachePath(const std::string& meshName, std::string& path) {
    return cachePath(meshName, "pmsh", path);
}

bool convexHullCachePath(const std::string& meshName, std::string& path) {
    return cachePath(meshName, "hull", path);
}

// ---- Welding ----

namespace {

// Marks both a vertex without a welded number and an empty hash slot. Real indices have to stay
// below it, which describeTriangleMesh ensures by refusing that many vertices.
constexpr std::uint32_t unclaimed = std::numeric_limits<std::uint32_t>::max();

struct Cell {
    std::int64_t x, y, z;
    bool operator==(const Cell&) const = default;
    // Compares x, then y, then z. The meaning of the order is unimportant; it has to be a strict
    // order that brings equal cells together when the grid sorts.
    bool operator<(const Cell& o) const {
        if (x != o.x)
            return x < o.x;
        if (y != o.y)
            return y < o.y;
        return z < o.z;
    }
};

// Cells are a little over twice the weld distance: a vertex's neighbours
// then lie in its own cell or the one beside it on the side of the nearer
// cell wall, on each axis (8 cells to search, not 27). The margin covers the
// rounding of the squared-distance test.
constexpr double cellSize = 2.0 * static_cast<double>(weldDistance) * 1.001;

double cellPosition(float v) {
    return static_cast<double>(v) / cellSize;
}

std::int64_t cellCoordinate(double position) {
    // Beyond this a cell holds more than one weld distance; that costs time,
    // never a wrong weld, since distances are always compared.
    constexpr double limit = 4.0e15;
    // Doubles hold whole numbers exactly up to 2 to the 53rd, about 9.0e15. Staying below that
    // keeps the floor exact, the conversion to 64 bits defined and the step to a neighbouring cell
    // free of overflow.
    return static_cast<std::int64_t>(std::clamp(std::floor(position), -limit, limit));
}

std::int64_t cellCoordinate(float v) {
    return cellCoordinate(cellPosition(v));
}

// The other cell to search on one axis: towards the nearer wall.
std::int64_t nearerSide(double position) {
    // In cell units the weld distance is 1 / 2.002, about 0.4995. A vertex at 7.2 reaches from
    // about 6.70 to 7.70, so cells 6 and 7 are enough and the answer is -1. At 7.5 it stays inside
    // its own cell, and either side would do.
    return position - std::floor(position) < 0.5 ? -1 : 1;
}

std::uint64_t cellHash(const Cell& c) {
    // Mesh vertices sit on regular spacings; the final mix spreads such
    // coordinates over the low bits the table uses.
    std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full ^
                      static_cast<std::uint64_t>(c.z) * 0x165667B19E3779F9ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// The vertices of each occupied cell, in index order: a run of the sorted
// entries, found through an open-addressed table.
struct CellGrid {
    struct Entry {
        Cell cell;
        std::uint32_t index;
    };
    // A half-open range into entries. begin doubles as the marker of an empty slot.
    struct Slot {
        std::uint32_t begin = unclaimed, end = 0;
    };
    std::vector<Entry> entries;
    std::vector<Slot> slots;
    std::uint64_t mask = 0;

    // Sorts the vertices by cell, then enters each run of equal cells once in the table. The
    // positions must be those the later search uses, since the grid stores only cells and indices.
    void build(const float* p, std::uint32_t n) {
        entries.clear();
        entries.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const float* v = p + 3 * static_cast<std::size_t>(i);
            // Infinite and NaN coordinates have no cell. Leaving them out also keeps NaN away from
            // the floor and the integer conversion.
            if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
                entries.push_back({{cellCoordinate(v[0]), cellCoordinate(v[1]), cellCoordinate(v[2])}, i});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            // The index breaks ties within a cell, and weldVertices relies on that order for its
            // binary search.
            return a.cell == b.cell ? a.index < b.index : a.cell < b.cell;
        });
        // A power of two, so the mask can replace a division, and at least twice the entries, so
        // half the slots or more stay empty and each probe ends. With 100 entries the size doubles
        // from 16 to 256 and the mask is 255.
        std::size_t size = 16;
        while (size < entries.size() * 2)
            size *= 2;
        slots.assign(size, Slot());
        mask = size - 1;
        for (std::uint32_t at = 0; at < entries.size();) {
            std::uint32_t end = at + 1;
            while (end < entries.size() && entries[end].cell == entries[at].cell)
                ++end;
            std::uint64_t h = cellHash(entries[at].cell) & mask;
            // No test for an equal cell is needed here: each distinct cell forms one run and is
            // inserted once.
            while (slots[h].begin != unclaimed)
                h = (h + 1) & mask;
            slots[h] = {at, end};
            at = end;
        }
    }

    // The run of the cell; empty when no vertex lies in it.
    std::pair<std::uint32_t, std::uint32_t> find(const Cell& c) const {
        std::uint64_t h = cellHash(c) & mask;
        // Probes in the same sequence as build. Nothing is removed from the table, so the first
        // empty slot proves that the cell is absent.
        while (slots[h].begin != unclaimed) {
            if (entries[slots[h].begin].cell == c)
                return {slots[h].begin, slots[h].end};
            h = (h + 1) & mask;
        }
        return {0, 0};
    }
};

} // namespace

// Walks the vertices in index order. One that nobody has claimed starts a new welded vertex and
// claims the later ones closer than the weld distance; claimed vertices do not claim others, so a
// chain of close points does not collapse into one. With x at 0, 0.6 and 1.2 weld distances the
// result is 0, 0, 1. For a null pointer or no vertices the positions stay empty and the remap
// keeps its unclaimed marks.
void weldVertices(const float* p, std::uint32_t n, WeldedVertices& out) {
    out.remap.assign(n, unclaimed);
    out.positions.clear();
    if (!p || n == 0)
        return;
    CellGrid grid;
    grid.build(p, n);
    constexpr float weldSquared = weldDistance * weldDistance;
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (out.remap[i] != unclaimed)
            continue;
        // Numbers are given out in order of first appearance. A vertex that starts one keeps it,
        // as claims go only to higher indices.
        std::uint32_t k = next++;
        out.remap[i] = k;
        const float* v = p + 3 * static_cast<std::size_t>(i);
        // Such a vertex keeps a number of its own and is welded to nothing.
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            continue;
        double at[3] = {cellPosition(v[0]), cellPosition(v[1]), cellPosition(v[2])};
        Cell home{cellCoordinate(at[0]), cellCoordinate(at[1]), cellCoordinate(at[2])};
        const std::int64_t side[3] = {nearerSide(at[0]), nearerSide(at[1]), nearerSide(at[2])};
        // Visits the home cell and the nearer neighbour on each axis, 2 x 2 x 2 cells. side is 1
        // or -1 and not 0, so the eight differ and no run is searched twice.
        for (int dx = 0; dx < 2; ++dx)
            for (int dy = 0; dy < 2; ++dy)
                for (int dz = 0; dz < 2; ++dz) {
                    auto [begin, end] =
                        grid.find({home.x + dx * side[0], home.y + dy * side[1], home.z + dz * side[2]});
                    // Only later vertices are claimed; a cell's run is in index order.
                    auto first = std::upper_bound(
                        grid.entries.begin() + begin, grid.entries.begin() + end, i,
                        [](std::uint32_t index, const CellGrid::Entry& e) { return index < e.index; });
                    for (auto it = first; it != grid.entries.begin() + end; ++it) {
                        const float* w = p + 3 * static_cast<std::size_t>(it->index);
                        float ex = w[0] - v[0], ey = w[1] - v[1], ez = w[2] - v[2];
                        // The comparison is strict, so vertices exactly the weld distance apart
                        // stay separate. A vertex near two claimants ends with the later one: for
                        // x at 0, 1.2 and 0.6 weld distances, the third is claimed by the first,
                        // then by the second, and the remap is 0, 1, 1.
                        if (ex * ex + ey * ey + ez * ez < weldSquared)
                            out.remap[it->index] = k;
                    }
                }
    }
    out.positions.assign(3 * static_cast<std::size_t>(next), 0.0f);
    // Members are written in index order, so a welded vertex takes the position of its last
    // member, not an average. Each number has at least its first vertex, so no position is left at
    // the zero fill.
    for (std::uint32_t j = 0; j < n; ++j)
        std::memcpy(&out.positions[3 * static_cast<std::size_t>(out.remap[j])], p + 3 * static_cast<std::size_t>(j),
                    3 * sizeof(float));
}

// ---- Triangle meshes ----

bool describeTriangleMesh(const Mesh& mesh, bool heightField, TriangleMeshCooking& out) {
    out = TriangleMeshCooking();
    std::uint32_t chunks = mesh.getChunkCount();
    // Summed in 64 bits so that many large chunks cannot wrap past the check below.
    std::uint64_t vertexCount = 0, triangleCount = 0;
    for (std::uint32_t c = 0; c < chunks; ++c) {
        vertexCount += mesh.chunk(c).vertexCount;
        triangleCount += mesh.chunk(c).indexCount / 3;
    }
    if (vertexCount == 0 || triangleCount == 0 || vertexCount >= unclaimed)
        return false;

    // Material numbers per triangle are stored only when the chunks disagree; a uniform mesh goes
    // by the single material on its shape.
    bool perTriangle = false;
    if (chunks >= 2) {
        std::uint16_t first = chunkMaterial(mesh.chunk(0));
        for (std::uint32_t c = 1; c < chunks; ++c)
            perTriangle |= chunkMaterial(mesh.chunk(c)) != first;
    }

    std::vector<float> points;
    points.reserve(3 * vertexCount);
    std::vector<std::uint32_t> triangles;
    triangles.reserve(3 * triangleCount);
    std::uint32_t base = 0, dropped = 0;
    for (std::uint32_t c = 0; c < chunks; ++c) {
        const MeshChunk& chunk = mesh.chunk(c);
        if (chunk.positions)
            points.insert(points.end(), chunk.positions, chunk.positions + 3 * static_cast<std::size_t>(chunk.vertexCount));
        else
            points.resize(points.size() + 3 * static_cast<std::size_t>(chunk.vertexCount), 0.0f);
        std::uint16_t material = chunkMaterial(chunk);
        // Stops before a trailing group of fewer than three indices and skips chunks without an
        // index list.
        for (std::uint32_t t = 0; chunk.indices && t + 3 <= chunk.indexCount; t += 3) {
            const std::uint32_t* tri = chunk.indices + t;
            // Tested against the chunk's own count, before base is added. Afterwards a bad index
            // could land on a vertex of the next chunk and go unnoticed.
            if (tri[0] >= chunk.vertexCount || tri[1] >= chunk.vertexCount || tri[2] >= chunk.vertexCount) {
                ++dropped;
                continue;
            }
            // Chunk indices become mesh indices: if the first chunk has 100 vertices, index 5 of
            // the second becomes 105.
            for (int k = 0; k < 3; ++k)
                triangles.push_back(tri[k] + base);
            // Pushed only for triangles that are kept, so entry n of the materials belongs to
            // triangle n.
            if (perTriangle)
                out.soup.materialIndices.push_back(material);
        }
        base += chunk.vertexCount;
    }
    if (dropped)
        errorLog.write("Mesh \"", mesh.getFileName(), "\": ", dropped,
                       " triangles name vertices outside their chunk; left out of the collision mesh\n");
    if (triangles.empty())
        return false;

    WeldedVertices welded;
    weldVertices(points.data(), static_cast<std::uint32_t>(vertexCount), welded);
    std::vector<std::uint8_t> used(welded.count(), 0);
    for (std::uint32_t& index : triangles) {
        // Triangles whose corners weld together stay in the list, which keeps the material list
        // aligned. Vertices left unmarked after this loop are the ones reported as unindexed.
        index = welded.remap[index];
        used[index] = 1;
    }
    out.unindexedVertices = static_cast<std::uint32_t>(std::count(used.begin(), used.end(), 0));
    std::uint32_t weldedCount = welded.count();
    out.soup.points = std::move(welded.positions);
    out.soup.triangles = std::move(triangles);
    // The stride is the size of one triangle: three indices of 2 bytes make 6, three of 4 bytes
    // make 12.
    if (weldedCount <= 65535) {
        out.flags |= meshFlag16BitIndices;
        out.triangleStride = 6;
    } else {
        out.triangleStride = 12;
    }
    if (perTriangle)
        out.materialIndexStride = 2;
    if (heightField) {
        out.heightFieldVerticalAxis = heightFieldAxisY;
        out.heightFieldVerticalExtent = -1000.0f;
    }
    return true;
}

namespace {

void recordMaterial(NxShapeDesc& desc, Mesh& mesh, std::uint16_t material) {
    desc.materialIndex = material;
    mesh.setPhysicsMaterial(material);
}

} // namespace

bool loadTriangleMesh(NxTriangleMeshShapeDesc& desc, Mesh& mesh, NxPhysicsSDK& sdk, bool heightField) {
    // The triangle cache holds no material, so it is taken from the first chunk here, ahead of
    // both the cached and the cooked path.
    if (mesh.getChunkCount() > 0)
        recordMaterial(desc, mesh, chunkMaterial(mesh.chunk(0)));
    std::string path;
    if (physicsMeshCachePath(mesh.getFileName(), path)) {
        FileReadStream file;
        if (file.open(path)) {
            NvxFileReadBuffer cached(file);
            // The buffer has already copied the bytes, so the stream can be closed before they are
            // used. Closing early also frees the path, which cooking may write again.
            file.close();
            if (!cached.isValid()) {
                errorLog.write("Physics mesh cache \"", path, "\": ", cached.fault(), "; cooking again\n");
            } else if (NxTriangleMesh* made = sdk.createTriangleMesh(cached.cursor(), cached.remaining())) {
                desc.meshData = made;
                return true;
            } else {
                errorLog.write("failed to create triangle mesh shape from cooked cache!\n");
                errorLog.write("Physics mesh cache \"", path, "\": cooked data refused; cooking again\n");
            }
        } else {
            warningLog.write("cannot find physics mesh cache for mesh ", mesh.getFileName(), "\n");
        }
    }
    // Reached when there is no usable cache for whatever reason. Cooking writes the file anew,
    // which replaces a damaged one.
    return cookTriangleMesh(desc, mesh, sdk, heightField);
}

bool cookTriangleMesh(NxTriangleMeshShapeDesc& desc, Mesh& mesh, NxPhysicsSDK& sdk, bool heightField) {
    warningLog.write("cooking mesh: ", mesh.getFileName(), "\n");
    TriangleMeshCooking cooking;
    if (!describeTriangleMesh(mesh, heightField, cooking))
        return false;
    if (cooking.unindexedVertices)
        errorLog.write(" ### found ", cooking.unindexedVertices, " unindexed mesh vertices! ###\n");
    std::vector<std::uint8_t> cooked;
    if (!NxCookTriangleMesh(cooking.soup, cooked)) {
        errorLog.write("failed to cook triangle mesh!\n");
        return false;
    }
    NvxMemoryWriteBuffer buffer;
    buffer.storeBuffer(cooked.data(), cooked.size());
    std::string path;
    // The result is ignored on purpose of the flow: the mesh below comes from memory, so a failed
    // write costs another cooking on the next load and nothing else.
    if (physicsMeshCachePath(mesh.getFileName(), path))
        buffer.writeToFile(path);
    NvxMemoryReadBuffer bytes(buffer.data(), buffer.size());
    NxTriangleMesh* made = sdk.createTriangleMesh(bytes.cursor(), bytes.remaining());
    if (!made) {
        errorLog.write("failed to create triangle mesh shape!\n");
        return false;
    }
    desc.meshData = made;
    return true;
}

// ---- Convex hulls ----

namespace {

struct HullVariables {
    bool simplify = true;
    std::uint32_t maxFaces = 11;
};
HullVariables hullVariables;

// The static handles bind on the first call and later calls do nothing. cookConvexMesh calls it
// before it reads the variables.
void bindHullVariables() {
    static auto simplify = bindConsoleVariable("hull.simplify", &hullVariables.simplify);
    static auto maxFaces = bindConsoleVariable("hull.maxfaces", &hullVariables.maxFaces);
}

} // namespace

bool loadConvexMesh(NxConvexShapeDesc& desc, Mesh& mesh, NxPhysicsSDK& sdk) {
    std::string path;
    if (convexHullCachePath(mesh.getFileName(), path)) {
        FileReadStream file;
        if (file.open(path)) {
            NvxFileReadBuffer cached(file);
            file.close();
            if (!cached.isValid() || cached.remaining() < 1) {
                errorLog.write("Convex hull cache \"", path, "\": ",
                               cached.isValid() ? std::string("no material byte") : cached.fault(),
                               "; cooking again\n");
            } else {
                // The first byte is the material that cookConvexMesh stored. Reading it moves the
                // cursor, so what remains is exactly the SDK's own data.
                std::uint8_t material = cached.readByte();
                if (NxConvexMesh* made = sdk.createConvexMesh(cached.cursor(), cached.remaining())) {
                    // Recorded once the SDK has accepted the data. After a refusal cookConvexMesh
                    // works out the material from the chunks instead.
                    recordMaterial(desc, mesh, material);
                    desc.meshData = made;
                    return true;
                }
                errorLog.write("failed to create hull shape from cooked cache!\n");
                errorLog.write("Convex hull cache \"", path, "\": cooked data refused; cooking again\n");
            }
        } else {
            warningLog.write("cannot find convex hull cache for mesh ", mesh.getFileName(), "\n");
        }
    }
    return cookConvexMesh(desc, mesh, sdk);
}

bool cookConvexMesh(NxConvexShapeDesc& desc, Mesh& mesh, NxPhysicsSDK& sdk) {
    bindHullVariables();
    warningLog.write("cooking hull: ", mesh.getFileName(), "\n");
    NxConvexMeshDesc cloud;
    std::uint16_t material = 0;
    std::uint32_t mostIndices = 0;
    for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
        const MeshChunk& chunk = mesh.chunk(c);
        // Only the points matter for a hull, so the triangles are ignored and chunks without
        // positions add nothing.
        if (chunk.positions)
            cloud.points.insert(cloud.points.end(), chunk.positions,
                                chunk.positions + 3 * static_cast<std::size_t>(chunk.vertexCount));
        // The hull takes the material of its largest chunk that names one.
        if (c == 0 || chunk.indexCount > mostIndices) {
            mostIndices = std::max(mostIndices, chunk.indexCount);
            if (std::uint16_t m = chunkMaterial(chunk))
                material = m;
        }
    }
    recordMaterial(desc, mesh, material);

    // Replaces the cloud with the corners of a hull of limited size, so that the cooking step has
    // fewer planes to deal with. The default of 11 faces allows 33 vertices. If simplifying fails,
    // the full cloud is cooked.
    if (hullVariables.simplify && !cloud.points.empty()) {
        HullRequest request;
        request.flags = 0;
        request.vertexCount = static_cast<std::uint32_t>(cloud.points.size() / 3);
        request.vertices = cloud.points.data();
        request.vertexStride = 3 * sizeof(float);
        request.mergeEpsilon = 0.001f;
        request.skinWidth = 0.01f;
        request.maxVertices = 3 * hullVariables.maxFaces;
        request.maxFaces = hullVariables.maxFaces;
        HullOutput hull;
        if (buildConvexHull(request, hull) != hullOk)
            errorLog.write("Hull Helper failed to simply convex hull\n");
        else
            cloud.points = std::move(hull.outputVertices);
    }

    std::vector<std::uint8_t> cooked;
    if (!NxCookConvexMesh(cloud, cooked)) {
        errorLog.write("failed to cook convex hull for ", mesh.getFileName(), " (too many planes?)\n");
        return false;
    }
    NvxMemoryWriteBuffer buffer;
    // Has to come first, as loadConvexMesh takes the first byte of the cache for the material.
    buffer.storeByte(static_cast<std::uint8_t>(material & 0xFF));
    buffer.storeBuffer(cooked.data(), cooked.size());
    std::string path;
    if (convexHullCachePath(mesh.getFileName(), path))
        buffer.writeToFile(path);
    NvxMemoryReadBuffer bytes(buffer.data(), buffer.size());
    // Steps over the material byte, so the SDK sees the same bytes here as it does from the cache.
    bytes.readByte();
    NxConvexMesh* made = sdk.createConvexMesh(bytes.cursor(), bytes.remaining());
    if (!made) {
        errorLog.write("failed to create convex hull shape\n");
        return false;
    }
    desc.meshData = made;
    return true;
}

// ---- Tree branches ----

std::vector<std::uint16_t> stripsToTriangles(const std::vector<std::vector<std::uint16_t>>& strips) {
    std::vector<std::uint16_t> triangles;
    for (const auto& strip : strips) {
        // Each vertex from the third on closes a triangle with the two before it, and every second
        // one has its first two corners swapped so that all face the same way. The strip 4, 5, 6,
        // 7 gives 4, 5, 6 and then 6, 5, 7. A strip of fewer than three gives nothing.
        for (std::size_t k = 0; k + 2 < strip.size(); ++k) {
            if (k % 2 == 0)
                triangles.insert(triangles.end(), {strip[k], strip[k + 1], strip[k + 2]});
            else
                triangles.insert(triangles.end(), {strip[k + 1], strip[k], strip[k + 2]});
        }
    }
    return triangles;
}

bool cookTreeMesh(NxTriangleMeshShapeDesc& desc, const TreeBranchGeometry& tree, NxPhysicsSDK& sdk) {
    if (tree.lodStrips.empty())
        errorLog.write("Failed to create triangle mesh for tree, no branch LOD levels found!\n");
    // The last level in the list is used. With no levels this is 0, which the size test below then
    // refuses, so both messages are logged.
    std::size_t level = tree.lodStrips.empty() ? 0 : tree.lodStrips.size() - 1;
    if (tree.positions.size() < 3 || level >= tree.lodStrips.size() || tree.lodStrips[level].empty() ||
        tree.lodStrips[level][0].empty()) {
        errorLog.write("Failed to create triangle mesh for tree, no vertices found!\n");
        return false;
    }
    std::vector<std::uint16_t> triangles = stripsToTriangles(tree.lodStrips[level]);
    if (triangles.empty())
        return false;
    NxTriangleMeshDesc soup;
    // Rounded down to whole points: 10 floats give three points and the tenth is dropped.
    soup.points.assign(tree.positions.begin(), tree.positions.begin() + (tree.positions.size() / 3) * 3);
    soup.triangles.assign(triangles.begin(), triangles.end());
    std::vector<std::uint8_t> cooked;
    if (!NxCookTriangleMesh(soup, cooked)) {
        errorLog.write("failed to cook triangle mesh for tree\n");
        return false;
    }
    NxTriangleMesh* made = sdk.createTriangleMesh(cooked.data(), cooked.size());
    if (!made) {
        errorLog.write("failed to create triangle mesh shape for tree\n");
        return false;
    }
    desc.meshData = made;
    return true;
}

// ---- Ragdolls ----

bool buildRagdollChunks(Skeleton& skeleton, const Mesh& mesh) {
    for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
        const MeshChunk& chunk = mesh.chunk(c);
        // A chunk without bone data ends the whole build, but the bones set by earlier chunks keep
        // their shapes.
        if (!chunk.boneIndices || chunk.boneInfluences == 0) {
            errorLog.write("ragdoll mesh \"", mesh.getFileName(), "\" does not contain bone indices!\n");
            return false;
        }
        if (!chunk.indices || chunk.indexCount == 0 || !chunk.positions || chunk.indices[0] >= chunk.vertexCount)
            continue;
        // The chunk is assigned as a whole to one bone: the first influence of its first indexed
        // vertex. With 4 influences per vertex and a first index of 12, entry 48 is read.
        std::int32_t bone = chunk.boneIndices[static_cast<std::size_t>(chunk.indices[0]) * chunk.boneInfluences];
        if (bone < 0 || bone >= skeleton.boneCount() || skeleton.bindPose().isNull())
            continue;
        auto index = static_cast<std::uint16_t>(bone);
        // The first chunk to name a bone wins, and a body set before this call is kept.
        if (skeleton.getBoneBody(index).isValid())
            continue;
        // The bind pose keeps each bone's inverse bind matrix: model space
        // into the bone's space.
        const Matrix4& toBone = skeleton.bindPose()->bone(index).world;
        // Start inside out, so the first vertex sets both corners.
        Vector4 lo(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 1.0f);
        Vector4 hi(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 1.0f);
        for (std::uint32_t v = 0; v < chunk.vertexCount; ++v) {
            const float* p = chunk.positions + 3 * static_cast<std::size_t>(v);
            Vector4 q = Vector4::transformed(toBone, Vector4(p[0], p[1], p[2], 1.0f));
            lo = Vector4(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z), 1.0f);
            hi = Vector4(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z), 1.0f);
        }
        if (chunk.vertexCount == 0)
            continue;
        Vector4 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f);
        Vector4 size(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 0.0f);
        auto* box = new NxBoxShapeDesc;
        Matrix4 pose;
        // The bounds were measured along the bone's axes, so the box needs only an offset and no
        // rotation.
        pose.setTranslation({centre.x, centre.y, centre.z});
        box->localPose = toPhysicsPose(pose);
        // The SDK takes half sizes: 0.4 of the full extent on each side makes a box covering 80
        // percent of the bounds, so a side of 10 gives 4, which is 8 across.
        box->dimensions = NxVec3(0.4f * size.x, 0.4f * size.y, 0.4f * size.z);
        box->materialIndex = 4;
        BoneSphere sphere;
        sphere.centre = centre;
        // Half the diagonal, so the sphere encloses the full bounds and not just the smaller box:
        // sides of 2, 3 and 6 have a diagonal of 7 and a radius of 3.5.
        sphere.radius = 0.5f * std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
        skeleton.setBoneBounds(index, sphere);
        skeleton.setBoneBody(index, Ref<NxShapeDesc>(box));
    }
    return true;
}

} // namespace zv
