// The SDK object, its parameters and scenes, cooked meshes and the convex
// hull, the cooking library and the character-controller manager.

#include <algorithm>
#include <cmath>
#include <cstring>

#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btConvexHullComputer.h>

#include "platform/PhysicsSdk_local.h"

namespace {

// The allocator every Bullet allocation goes through once an SDK was made
// with one. It is never unset: memory it handed out may be freed later.
NxUserAllocator* userAllocator = nullptr;

// The allocator is looked up on each call, so installing one changes where the next block comes
// from. Without one, the C heap serves.
void* allocate(std::size_t size) {
    return userAllocator ? userAllocator->malloc(size) : std::malloc(size);
}
void release(void* memory) {
    if (userAllocator)
        userAllocator->free(memory);
    else
        std::free(memory);
}

const char triangleMagic[4] = {'Z', 'V', 'T', 'M'};
const char convexMagic[4] = {'Z', 'V', 'C', 'M'};

// Grows the buffer and copies into the new room: GCC 12 sees the range
// insert of a small object as overrunning it (-Wstringop-overflow).
void put(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    // The old size is taken before the resize and `out.data()` after it, because growing may move
    // the buffer. For the same reason `data` must not point into `out`.
    const std::size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}
// Writes the raw bytes in the machine's own byte order, and as many as `T` has. The type of the
// argument therefore fixes the format, which is why callers cast their counts to the exact width
// that the reader expects.
template <class T> void putValue(std::vector<std::uint8_t>& out, T value) {
    put(out, &value, sizeof value);
}

// Reads values from a byte range; any read past its end fails and leaves
// the reader failed.
struct ByteReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;
    bool get(void* out, std::size_t count) {
        // `at` never exceeds `size`, so the subtraction cannot wrap, whereas `at + count` could
        // for a huge count. With 10 bytes and `at` at 8, a request for 4 fails because only 2 are
        // left, and `at` stays at 8.
        if (!ok || count > size - at) {
            ok = false;
            return false;
        }
        std::memcpy(out, data + at, count);
        at += count;
        return true;
    }
    // Copies through `get`, so the value may sit at an unaligned offset. `T` must be a plain type
    // that can be filled byte by byte.
    template <class T> bool value(T& out) { return get(&out, sizeof out); }
};

// On success the reader stands just behind the magic and the version, at byte 8, ready for the
// counts. Both must match exactly, so data cooked with another version number is refused and has
// to be cooked again.
bool readHeader(ByteReader& in, const char (&magic)[4]) {
    char found[4];
    std::uint32_t version = 0;
    return in.get(found, 4) && std::memcmp(found, magic, 4) == 0 && in.value(version) &&
           version == NX_COOKED_MESH_VERSION;
}

// Volume of a closed triangle surface (divergence theorem).
float surfaceVolume(const std::vector<float>& points, const std::vector<std::uint32_t>& triangles) {
    double volume = 0.0;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const float* a = &points[3 * triangles[t]];
        const float* b = &points[3 * triangles[t + 1]];
        const float* c = &points[3 * triangles[t + 2]];
        volume += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                  a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return static_cast<float>(std::fabs(volume) / 6.0);
}

} // namespace

// ---- SDK ----

NxPhysicsSDK* NxCreatePhysicsSDK(std::uint32_t sdkVersion, NxUserAllocator* allocator,
                                 NxUserOutputStream* output, const NxPhysicsSDKDesc& desc,
                                 NxErrorCode* errorCode) {
    if (sdkVersion != NX_PHYSICS_SDK_VERSION) {
        if (errorCode)
            *errorCode = NXE_INVALID_PARAMETER;
        // No SDK object exists yet, so the error goes straight to the caller's stream instead of
        // through `report`.
        if (output)
            output->reportError(NXE_INVALID_PARAMETER, "physics SDK header version does not match", __FILE__,
                                __LINE__);
        return nullptr;
    }
    // The first allocator given stays for the whole process; one passed to a later call is
    // ignored. `NxInitCooking` follows the same rule on the same variable, so either entry point
    // may be the one that installs it.
    if (allocator && !userAllocator) {
        userAllocator = allocator;
        btAlignedAllocSetCustom(&allocate, &release);
    }
    auto* sdk = new NxPhysicsSDK;
    sdk->mOutput = output;
    sdk->mDesc = desc;
    float* p = sdk->mParameters;
    p[NX_SKIN_WIDTH] = 0.025f;
    // Sleep thresholds are stored squared, so 0.15 becomes 0.0225 here and 0.14 becomes 0.0196
    // below. A caller who changes them through `setParameter` must pass squared values too.
    p[NX_DEFAULT_SLEEP_LIN_VEL_SQUARED] = 0.15f * 0.15f;
    p[NX_DEFAULT_SLEEP_ANG_VEL_SQUARED] = 0.14f * 0.14f;
    p[NX_BOUNCE_THRESHOLD] = -2.0f;
    p[NX_DYN_FRICT_SCALING] = 1.0f;
    p[NX_STA_FRICT_SCALING] = 1.0f;
    p[NX_MAX_ANGULAR_VELOCITY] = 7.0f;
    p[NX_CCD_EPSILON] = 0.01f;
    if (errorCode)
        *errorCode = NXE_NO_ERROR;
    return sdk;
}

// Frees none of the scenes, meshes or height fields, as the lists hold plain pointers. `release`
// deletes those first and then the object, so it is the way to end an SDK.
NxPhysicsSDK::~NxPhysicsSDK() = default;

bool NxPhysicsSDK::setParameter(NxParameter parameter, float value) {
    // The count doubles as the array bound: it and anything above it would index past
    // `mParameters`.
    if (parameter >= NX_PARAMS_NUM_VALUES)
        return false;
    mParameters[parameter] = value;
    return true;
}

float NxPhysicsSDK::getParameter(NxParameter parameter) const {
    return parameter < NX_PARAMS_NUM_VALUES ? mParameters[parameter] : 0.0f;
}

// Does nothing without an output stream, so callers need not test for one.
void NxPhysicsSDK::report(NxErrorCode code, const char* message) const {
    if (mOutput)
        mOutput->reportError(code, message, __FILE__, __LINE__);
}

NxScene* NxPhysicsSDK::createScene(const NxSceneDesc& desc) {
    // Written as a negated comparison so that a NaN time step is refused along with zero and
    // negative ones.
    if (!(desc.maxTimestep > 0.0f) || !std::isfinite(desc.gravity.x) || !std::isfinite(desc.gravity.y) ||
        !std::isfinite(desc.gravity.z)) {
        report(NXE_INVALID_PARAMETER, "scene description is invalid");
        return nullptr;
    }
    auto* scene = new NxScene(*this, desc);
    mScenes.push_back(scene);
    return scene;
}

void NxPhysicsSDK::releaseScene(NxScene& scene) {
    // Only the address is compared, so a scene that this SDK does not list is left alone.
    auto it = std::find(mScenes.begin(), mScenes.end(), &scene);
    if (it == mScenes.end())
        return;
    mScenes.erase(it);
    delete &scene;
}

void NxPhysicsSDK::release() {
    // Scenes go before the meshes, since shapes in a scene may use the collision shape that a mesh
    // owns. `releaseScene` removes the entry from the list, which is what ends this loop.
    while (!mScenes.empty())
        releaseScene(*mScenes.back());
    // Deleted directly and without a look at `mShapeCount`, unlike in `releaseTriangleMesh`: with
    // the scenes gone, the count no longer matters. The lists keep stale pointers, but the object
    // itself goes next.
    for (NxTriangleMesh* mesh : mTriangleMeshes)
        delete mesh;
    for (NxConvexMesh* mesh : mConvexMeshes)
        delete mesh;
    for (NxHeightField* field : mHeightFields)
        delete field;
    delete this;
}

// ---- Meshes ----

NxTriangleMesh::~NxTriangleMesh() {
    // The shape refers to the array, and the array to the point and index vectors, so they go in
    // that order. The vectors are members and outlive this body.
    delete mShape;
    delete mArray;
}

NxConvexMesh::~NxConvexMesh() {
    delete mShape;
}

NxTriangleMesh* NxPhysicsSDK::createTriangleMesh(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes)
        return nullptr;
    ByteReader in{bytes, size};
    std::uint32_t vertexCount = 0, triangleCount = 0;
    std::uint8_t hasMaterials = 0;
    // Together with the magic and version this makes a header of 17 bytes: two 4-byte counts and a
    // 1-byte flag follow the first 8. The order must match what `NxCookTriangleMesh` writes.
    if (!readHeader(in, triangleMagic) || !in.value(vertexCount) || !in.value(triangleCount) ||
        !in.value(hasMaterials))
        return nullptr;
    // Counts larger than the bytes left cannot be right.
    std::size_t left = size - in.at;
    // A vertex is three floats and a triangle three 32-bit indices, 12 bytes each. Checking before
    // the resize keeps a corrupt count from asking for a huge allocation. Each count is tested
    // alone: with 100 bytes left, 8 vertices and 8 triangles pass although they need 192, and the
    // second read below then fails.
    if (vertexCount > left / 12 || triangleCount > left / 12 || vertexCount == 0 || triangleCount == 0)
        return nullptr;
    auto* mesh = new NxTriangleMesh;
    mesh->mPoints.resize(3 * static_cast<std::size_t>(vertexCount));
    mesh->mTriangles.resize(3 * static_cast<std::size_t>(triangleCount));
    // The results of these reads are not tested one by one, because a failed read leaves `in.ok`
    // false and `sound` picks that up below.
    in.get(mesh->mPoints.data(), mesh->mPoints.size() * sizeof(float));
    in.get(mesh->mTriangles.data(), mesh->mTriangles.size() * sizeof(std::uint32_t));
    if (hasMaterials) {
        mesh->mMaterials.resize(triangleCount);
        in.get(mesh->mMaterials.data(), mesh->mMaterials.size() * sizeof(std::uint16_t));
    }
    bool sound = in.ok;
    // An index at or beyond the vertex count would make Bullet read outside the point array when
    // it builds the tree.
    for (std::uint32_t index : mesh->mTriangles)
        sound &= index < vertexCount;
    for (float v : mesh->mPoints)
        sound &= std::isfinite(v);
    if (!sound) {
        delete mesh;
        return nullptr;
    }
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(triangleCount);
    // Bullet keeps these pointers and does not copy the data. `mTriangles` and `mPoints` must
    // therefore not be resized or replaced while the shape lives.
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->mTriangles.data());
    part.m_triangleIndexStride = 3 * sizeof(std::uint32_t);
    part.m_numVertices = static_cast<int>(vertexCount);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->mPoints.data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    mesh->mArray = new btTriangleIndexVertexArray;
    mesh->mArray->addIndexedMesh(part, PHY_INTEGER);
    // Builds the bounding volume tree over the triangles at once, with quantized boxes, so the
    // array has to be complete by now.
    mesh->mShape = new btBvhTriangleMeshShape(mesh->mArray, true);
    mTriangleMeshes.push_back(mesh);
    return mesh;
}

NxConvexMesh* NxPhysicsSDK::createConvexMesh(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes)
        return nullptr;
    ByteReader in{bytes, size};
    std::uint32_t vertexCount = 0;
    if (!readHeader(in, convexMagic) || !in.value(vertexCount))
        return nullptr;
    // Fewer than four points cannot enclose a volume. The division keeps the test free of
    // overflow: with 47 bytes left it gives 3, so a count of 4 is refused.
    if (vertexCount < 4 || vertexCount > (size - in.at) / 12)
        return nullptr;
    std::vector<float> points(3 * static_cast<std::size_t>(vertexCount));
    if (!in.get(points.data(), points.size() * sizeof(float)))
        return nullptr;
    for (float v : points)
        if (!std::isfinite(v))
            return nullptr;
    std::vector<float> hull;
    std::vector<std::uint32_t> triangles;
    // The cooked data holds points but no faces, so the hull is computed again here. It serves to
    // reject flat clouds and to give the volume; the collision shape is built from the points
    // themselves.
    if (!NxComputeConvexHull(points.data(), vertexCount, hull, triangles))
        return nullptr;
    auto* mesh = new NxConvexMesh;
    mesh->mPoints = std::move(points);
    mesh->mVolume = surfaceVolume(hull, triangles);
    mesh->mShape =
        new btConvexHullShape(mesh->mPoints.data(), static_cast<int>(vertexCount), 3 * sizeof(float));
    mConvexMeshes.push_back(mesh);
    return mesh;
}

// Refuses while any shape still counts on the mesh, and then leaves it listed and intact.
// `retainMeshShape` keeps that count; the convex and height field versions work the same way.
bool NxPhysicsSDK::releaseTriangleMesh(NxTriangleMesh& mesh) {
    auto it = std::find(mTriangleMeshes.begin(), mTriangleMeshes.end(), &mesh);
    if (it == mTriangleMeshes.end() || mesh.mShapeCount > 0)
        return false;
    mTriangleMeshes.erase(it);
    delete &mesh;
    return true;
}

bool NxPhysicsSDK::releaseConvexMesh(NxConvexMesh& mesh) {
    auto it = std::find(mConvexMeshes.begin(), mConvexMeshes.end(), &mesh);
    if (it == mConvexMeshes.end() || mesh.mShapeCount > 0)
        return false;
    mConvexMeshes.erase(it);
    delete &mesh;
    return true;
}

NxHeightField* NxPhysicsSDK::createHeightField(const NxHeightFieldDesc& desc) {
    // At least two rows and two columns are needed to form a cell. The cast makes the product 64
    // bits wide where `size_t` is, so large dimensions do not wrap round to a small count that
    // happens to match.
    if (desc.nbRows < 2 || desc.nbColumns < 2 || desc.format != 1 ||
        desc.samples.size() != static_cast<std::size_t>(desc.nbRows) * desc.nbColumns)
        return nullptr;
    auto* field = new NxHeightField;
    field->mRows = desc.nbRows;
    field->mColumns = desc.nbColumns;
    field->mSamples = desc.samples;
    field->mHeights.resize(desc.samples.size());
    // Starts the range from a real sample; starting from 0 would stretch it for a field that lies
    // wholly above or below zero.
    field->mMinHeight = field->mMaxHeight = desc.samples[0].height;
    for (std::uint32_t i = 0; i < desc.nbRows; ++i)
        for (std::uint32_t j = 0; j < desc.nbColumns; ++j) {
            const float h = desc.samples[static_cast<std::size_t>(i) * desc.nbColumns + j].height;
            // Turns the layout round: samples come row by row, heights are stored column by
            // column. With 2 rows and 3 columns, row 0, column 2 is read from index 2 and written
            // to index 4.
            field->mHeights[static_cast<std::size_t>(j) * desc.nbRows + i] = h;
            field->mMinHeight = std::min(field->mMinHeight, h);
            field->mMaxHeight = std::max(field->mMaxHeight, h);
        }
    mHeightFields.push_back(field);
    return field;
}

bool NxPhysicsSDK::releaseHeightField(NxHeightField& field) {
    auto it = std::find(mHeightFields.begin(), mHeightFields.end(), &field);
    if (it == mHeightFields.end() || field.mShapeCount > 0)
        return false;
    mHeightFields.erase(it);
    delete &field;
    return true;
}

// Returns the one Bullet shape that the mesh owns, so the caller must not delete it. `meshData`
// must be set for mesh and convex descriptions. Other types, height fields included, give null.
btCollisionShape* NxSceneImpl::sharedMeshShape(const NxShapeDesc& desc) {
    if (desc.getType() == NX_SHAPE_MESH)
        return static_cast<const NxTriangleMeshShapeDesc&>(desc).meshData->mShape;
    if (desc.getType() == NX_SHAPE_CONVEX)
        return static_cast<const NxConvexShapeDesc&>(desc).meshData->mShape;
    return nullptr;
}

void NxSceneImpl::retainMeshShape(const NxShapeDesc& desc, int delta) {
    if (desc.getType() == NX_SHAPE_MESH) {
        // A negative `delta` works through unsigned wrap-around: -1 becomes 4294967295, and adding
        // that to a count of 3 gives 2. Each increase needs a matching decrease, or the mesh can
        // never be released singly.
        if (NxTriangleMesh* mesh = static_cast<const NxTriangleMeshShapeDesc&>(desc).meshData)
            mesh->mShapeCount += static_cast<std::uint32_t>(delta);
    } else if (desc.getType() == NX_SHAPE_CONVEX) {
        if (NxConvexMesh* mesh = static_cast<const NxConvexShapeDesc&>(desc).meshData)
            mesh->mShapeCount += static_cast<std::uint32_t>(delta);
    } else if (desc.getType() == NX_SHAPE_HEIGHTFIELD) {
        if (NxHeightField* field = static_cast<const NxHeightFieldShapeDesc&>(desc).heightField)
            field->mShapeCount += static_cast<std::uint32_t>(delta);
    }
}

// ---- Cooking ----

bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, std::vector<std::uint8_t>& out) {
    out.clear();
    std::size_t vertexCount = desc.points.size() / 3;
    std::size_t triangleCount = desc.triangles.size() / 3;
    if (vertexCount == 0 || triangleCount == 0 || desc.points.size() % 3 || desc.triangles.size() % 3)
        return false;
    for (std::uint32_t index : desc.triangles)
        if (index >= vertexCount)
            return false;
    // Materials are stored only when there is exactly one per triangle. With any other number the
    // flag is 0 and the mesh is cooked without them.
    bool hasMaterials = desc.materialIndices.size() == triangleCount;
    put(out, triangleMagic, 4);
    // The width written is that of the constant's own type, and `readHeader` reads it back as 32
    // bits.
    putValue(out, NX_COOKED_MESH_VERSION);
    putValue(out, static_cast<std::uint32_t>(vertexCount));
    putValue(out, static_cast<std::uint32_t>(triangleCount));
    putValue(out, static_cast<std::uint8_t>(hasMaterials));
    put(out, desc.points.data(), desc.points.size() * sizeof(float));
    put(out, desc.triangles.data(), desc.triangles.size() * sizeof(std::uint32_t));
    if (hasMaterials)
        put(out, desc.materialIndices.data(), desc.materialIndices.size() * sizeof(std::uint16_t));
    return true;
}

// Stores only the corners of the hull, so points inside it are dropped: a cube's eight corners
// plus its centre cook to eight points. `out` stays empty on failure.
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, std::vector<std::uint8_t>& out) {
    out.clear();
    std::vector<float> hull;
    std::vector<std::uint32_t> triangles;
    if (desc.points.size() % 3 ||
        !NxComputeConvexHull(desc.points.data(), static_cast<std::uint32_t>(desc.points.size() / 3), hull,
                             triangles))
        return false;
    put(out, convexMagic, 4);
    putValue(out, NX_COOKED_MESH_VERSION);
    putValue(out, static_cast<std::uint32_t>(hull.size() / 3));
    put(out, hull.data(), hull.size() * sizeof(float));
    return true;
}

// Indices in `hullTriangles` count whole points of `hullPoints`, not single floats. A flat cloud
// is only found out at the end, when both vectors are already filled, so callers must go by the
// return value.
bool NxComputeConvexHull(const float* points, std::uint32_t count, std::vector<float>& hullPoints,
                         std::vector<std::uint32_t>& hullTriangles) {
    hullPoints.clear();
    hullTriangles.clear();
    if (!points || count < 4)
        return false;
    btConvexHullComputer computer;
    if (computer.compute(points, 3 * sizeof(float), static_cast<int>(count), 0.0f, 0.0f) < 0 ||
        computer.vertices.size() < 4)
        return false;
    for (int i = 0; i < computer.vertices.size(); ++i) {
        hullPoints.push_back(computer.vertices[i].x());
        hullPoints.push_back(computer.vertices[i].y());
        hullPoints.push_back(computer.vertices[i].z());
    }
    // Fan each face into triangles.
    for (int f = 0; f < computer.faces.size(); ++f) {
        const btConvexHullComputer::Edge* first = &computer.edges[computer.faces[f]];
        int a = first->getSourceVertex();
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        int b = edge->getSourceVertex();
        edge = edge->getNextEdgeOfFace();
        // `a` stays fixed while `b` and `c` move along the rim until the walk is back at the first
        // edge. A face with corners 0, 1, 2, 3 gives 0 1 2 and 0 2 3, which keeps the winding of
        // the face.
        while (edge != first) {
            int c = edge->getSourceVertex();
            hullTriangles.push_back(static_cast<std::uint32_t>(a));
            hullTriangles.push_back(static_cast<std::uint32_t>(b));
            hullTriangles.push_back(static_cast<std::uint32_t>(c));
            b = c;
            edge = edge->getNextEdgeOfFace();
        }
    }
    // A flat cloud has no volume.
    return surfaceVolume(hullPoints, hullTriangles) > 0.0f;
}

bool NxCookingInterface::NxInitCooking(NxUserAllocator* allocator, NxUserOutputStream*) {
    if (allocator && !userAllocator) {
        userAllocator = allocator;
        btAlignedAllocSetCustom(&allocate, &release);
    }
    mInitialised = true;
    return true;
}

void NxCookingInterface::NxCloseCooking() {
    mInitialised = false;
}

bool NxCookingInterface::NxSetCookingParams(const NxCookingParams& params) {
    mParams = params;
    return true;
}

NxCookingInterface* NxGetCookingLib(std::uint32_t sdkVersion) {
    // One object serves every caller, so cooking parameters set through one pointer are seen
    // through all. It must not be deleted.
    static NxCookingInterface cooking;
    return sdkVersion == NX_PHYSICS_SDK_VERSION ? &cooking : nullptr;
}

// ---- Character controllers ----

NxControllerManager* NxCreateControllerManager(NxUserAllocator*) {
    return new NxControllerManager;
}

void NxReleaseControllerManager(NxControllerManager* manager) {
    delete manager;
}

NxControllerManager::~NxControllerManager() {
    purgeControllers();
}

// The manager owns the controller from here on and deletes it in `releaseController` or
// `purgeControllers`. A second entry for the same one would have it deleted twice, so duplicates
// are ignored, as is null.
void NxControllerManager::addController(NxController* controller) {
    if (controller && std::find(mControllers.begin(), mControllers.end(), controller) == mControllers.end())
        mControllers.push_back(controller);
}

void NxControllerManager::releaseController(NxController& controller) {
    auto it = std::find(mControllers.begin(), mControllers.end(), &controller);
    if (it == mControllers.end())
        return;
    mControllers.erase(it);
    delete &controller;
}

void NxControllerManager::purgeControllers() {
    for (NxController* controller : mControllers)
        delete controller;
    // Without this the list would keep pointers to deleted controllers, which a later update or
    // the destructor would use again.
    mControllers.clear();
}

void NxControllerManager::updateControllers() {
    // `update` must not add or release controllers of this manager, as changing the list would
    // invalidate the running loop.
    for (NxController* controller : mControllers)
        controller->update();
}

// Returns the manager's own buffer, emptied and refilled on each call. What a caller reads through
// the reference changes with the next call and is gone with the manager.
NxDebugRenderable& NxControllerManager::getDebugData() {
    mDebug.clear();
    for (NxController* controller : mControllers)
        controller->collectDebugData(mDebug);
    return mDebug;
}
