// The geometry of a projected decal: gathering the level's triangles inside
// the box, texture coordinates from the box, the cut to the texture square,
// the tangent frames and the one-chunk world-space mesh; and the reading of
// geometry a level file stores with the decal.

#include <algorithm>
#include <map>

#include "core/LogChannel.h"
#include "core/Matrix.h"
#include "core/Stream.h"
#include "effects/ProjectionDecalObject.h"
#include "physics/PhysicsNode.h"
#include "render/Material.h"
#include "world/Level.h"
#include "world/MeshObject.h"
#include "world/RoomObject.h"

namespace zv {

namespace {

// Meshes on the graphics card have given up their CPU arrays; the build
// reads such a mesh again from its file, once per level load.
std::map<std::string, Ref<Mesh>>& sourceCopies() {
    static std::map<std::string, Ref<Mesh>> copies;
    return copies;
}

bool hasBuildArrays(const Mesh& mesh) {
    for (std::uint32_t c = 0; c < mesh.getChunkCount(); ++c) {
        const MeshChunk& chunk = mesh.chunk(c);
        if (!chunk.positions || !chunk.indices || !chunk.normals)
            return false;
    }
    return true;
}

} // namespace

// The mesh with its arrays: itself when it still has them, else a copy read
// from its file (null when there is none).
const Mesh* decalSourceMesh(const Ref<Mesh>& mesh) {
    if (mesh.isNull())
        return nullptr;
    if (hasBuildArrays(*mesh) || mesh->getName().empty())
        return mesh.get();
    auto [entry, added] = sourceCopies().try_emplace(mesh->getName());
    if (added)
        entry->second = Mesh::load(mesh->getName(), false, false, true);
    return entry->second.isValid() ? entry->second.get() : mesh.get();
}

void releaseDecalBuildSources() {
    sourceCopies().clear();
}

namespace {

const Mesh* roomMesh(const RoomObject& room) {
    const Ref<Room> record = room.getRoom();
    if (record.isNull() || record->meshInstance.isNull())
        return nullptr;
    return decalSourceMesh(record->meshInstance->getHighMesh());
}

// Calls visit with every chunk (with positions and indices) of the rooms
// whose bounds, grown by reach, hold the point.
template <class Visit> void forRoomChunksAround(const Level& level, const Vector4& p, float reach, Visit visit) {
    for (const Ref<RoomObject>& room : level.rooms) {
        if (room.isNull() || p.x < room->boundsMin.x - reach || p.y < room->boundsMin.y - reach ||
            p.z < room->boundsMin.z - reach || p.x > room->boundsMax.x + reach ||
            p.y > room->boundsMax.y + reach || p.z > room->boundsMax.z + reach)
            continue;
        const Mesh* mesh = roomMesh(*room);
        for (std::uint32_t c = 0; mesh && c < mesh->getChunkCount(); ++c) {
            const MeshChunk& chunk = mesh->chunk(c);
            if (chunk.positions && chunk.indices)
                visit(chunk);
        }
    }
}

Vector4 chunkPoint(const MeshChunk& chunk, std::uint32_t i, float w) {
    return {chunk.positions[3 * i], chunk.positions[3 * i + 1], chunk.positions[3 * i + 2], w};
}

Vector4 chunkNormal(const MeshChunk& chunk, std::uint32_t i) {
    return chunk.normals ? Vector4(chunk.normals[3 * i], chunk.normals[3 * i + 1], chunk.normals[3 * i + 2], 0.0f)
                         : Vector4();
}

Vector3 xyz(const Vector4& v) {
    return {v.x, v.y, v.z};
}

// The triangle's three vertex numbers, when all lie inside the chunk.
bool triangleAt(const MeshChunk& chunk, std::uint32_t t, std::uint32_t out[3]) {
    for (int k = 0; k < 3; ++k) {
        out[k] = chunk.indices[3 * t + k];
        if (out[k] >= chunk.vertexCount)
            return false;
    }
    return true;
}

// The decal's box in its own frame, and the chunk being gathered with its
// vertices in the world and in that frame.
struct DecalBox {
    DecalBox(const Vector3& size, const Matrix4& transform)
        : low(-size.x / 2, -size.y / 2, -size.z / 2), high(size.x / 2, size.y / 2, size.z / 2), scale(size),
          toLocal(transform) {
        toLocal.inverse();
    }

    // Appends the chunk's triangles that touch the box (with facingOnly, of
    // those only the faces turned to the projector, which looks down the
    // decal's y), each with vertices of its own and texture coordinates
    // from its place in the box.
    void gather(const MeshChunk& chunk, bool facingOnly, DecalGeometry& buffer) const {
        for (std::uint32_t t = 0; t < chunk.indexCount / 3; ++t) {
            std::uint32_t i[3];
            if (!triangleAt(chunk, t, i) ||
                !triangleBoxOverlap(low, high, xyz(local[i[0]]), xyz(local[i[1]]), xyz(local[i[2]])))
                continue;
            if (facingOnly && !(Vector4::cross(local[i[1]] - local[i[0]], local[i[2]] - local[i[0]]).y > 0.0f))
                continue;
            for (std::uint32_t k : i)
                buffer.addVertex(world[k], normals[k], local[k].x / scale.x + 0.5f, local[k].z / scale.z + 0.5f);
            const std::uint32_t first = buffer.vertexCount() - 3;
            buffer.indices.insert(buffer.indices.end(), {first, first + 1, first + 2});
        }
    }
    // Takes the chunk's vertices placed by the matrix.
    void place(const MeshChunk& chunk, const Matrix4& placed) {
        world.resize(chunk.vertexCount);
        normals.resize(chunk.vertexCount);
        local.resize(chunk.vertexCount);
        for (std::uint32_t i = 0; i < chunk.vertexCount; ++i) {
            world[i] = Vector4::transformed(placed, chunkPoint(chunk, i, 1.0f));
            normals[i] = Vector4::transformed(placed, chunkNormal(chunk, i));
            local[i] = Vector4::transformed(toLocal, world[i]);
        }
    }

    Vector3 low, high;
    Vector3 scale;
    Matrix4 toLocal;
    std::vector<Vector4> world, normals, local;
};

} // namespace

void ProjectionDecalObject::alignToGround() {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    const Vector4 p = getPosition();
    bool hit = false;
    Vector4 up;
    forRoomChunksAround(*level, p, 0.0f, [&](const MeshChunk& chunk) {
        for (std::uint32_t t = 0; t < chunk.indexCount / 3; ++t) {
            std::uint32_t i[3];
            if (!triangleAt(chunk, t, i))
                continue;
            // The vertical line through the decal, between the heights -100
            // and 100.
            Vector3 v[3];
            for (int k = 0; k < 3; ++k) {
                const Vector4 q = chunkPoint(chunk, i[k], 1.0f);
                v[k] = Vector3(q.x - p.x, q.y, q.z - p.z);
            }
            if (!triangleBoxOverlap(Vector3(0.0f, -100.0f, 0.0f), Vector3(0.0f, 100.0f, 0.0f), v[0], v[1], v[2]))
                continue;
            Vector4 n = chunkNormal(chunk, i[0]) + chunkNormal(chunk, i[1]) + chunkNormal(chunk, i[2]);
            n.w = 0.0f;
            const float length = n.length();
            if (length != 0.0f)
                n = n / length;
            up = n;
            hit = true;
        }
    });
    if (!hit)
        return;
    Matrix4 m = getTransform();
    for (int step = 0; step < 10; ++step) {
        m.M[4] = up.x, m.M[5] = up.y, m.M[6] = up.z, m.M[7] = 0.0f;
        m.orthonormalize();
        m.orthonormalize();
    }
    setTransform(m);
}

void ProjectionDecalObject::gatherRoomTriangles(DecalGeometry& buffer) {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    DecalBox box(mScale, getTransform());
    const float reach = Vector4(mScale.x, mScale.y, mScale.z, 0.0f).length() * 0.5f;
    const Vector4 p = getPosition();
    // Room meshes lie in the world as they are.
    const Matrix4 identity;
    forRoomChunksAround(*level, p, reach, [&](const MeshChunk& chunk) {
        box.place(chunk, identity);
        // Room triangles receive the decal whichever way they face.
        box.gather(chunk, false, buffer);
    });
}

void ProjectionDecalObject::gatherObjectTriangles(DecalGeometry& buffer) {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    DecalBox box(mScale, getTransform());
    const Vector4 p = getPosition();
    // Objects whose sphere reaches the box's own sphere count. (While the
    // decal builds its radius is still the default of 1, which would miss
    // objects the box covers away from their centre.)
    const float reach = std::max(radius, Vector4(mScale.x, mScale.y, mScale.z, 0.0f).length() * 0.5f);
    for (std::uint32_t o = 0; o < level->allObjects.size(); ++o) {
        Object* object = level->allObjects[o].get();
        if (!object || object->getKind() != MeshObject::kind)
            continue;
        auto* meshObject = static_cast<MeshObject*>(object);
        const Ref<PhysicsNode>& node = meshObject->getPhysicsNode();
        if (node.isValid() && node->isDynamic())
            continue;
        const Vector4 d = object->centre - p;
        const float r = reach + object->radius;
        if (!(r * r > d.lengthSquared()))
            continue;
        const Mesh* mesh = decalSourceMesh(meshObject->getMeshSet().high);
        const Matrix4 placed = object->getTransform();
        for (std::uint32_t c = 0; mesh && c < mesh->getChunkCount(); ++c) {
            const MeshChunk& chunk = mesh->chunk(c);
            if (!chunk.positions || !chunk.indices || !chunk.normals)
                continue;
            box.place(chunk, placed);
            box.gather(chunk, true, buffer);
        }
    }
}

void ProjectionDecalObject::uploadMesh(Mesh& mesh) {
    mesh.createBuffers(true);
    mesh.freeVertexArrays(false);
}

namespace {

Ref<Material> decalMaterial(const std::string& path, const std::string& decal) {
    if (path.empty() || !acceptDecalPath(path, decal))
        return {};
    return loadMaterial(path, true);
}

} // namespace

void ProjectionDecalObject::buildMesh(DecalGeometry& buffer) {
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    MeshChunk& chunk = mesh->chunk(0);
    const std::uint32_t n = buffer.vertexCount();
    chunk.vertexCount = n;
    chunk.positions = new float[3 * std::size_t(n)];
    chunk.normals = new float[3 * std::size_t(n)];
    std::copy(buffer.positions.begin(), buffer.positions.end(), chunk.positions);
    std::copy(buffer.normals.begin(), buffer.normals.end(), chunk.normals);
    chunk.texCoordSets = new TexCoordSet[1];
    chunk.texCoordSetCount = 1;
    chunk.texCoordSets[0].width = 2;
    chunk.texCoordSets[0].data = new float[2 * std::size_t(n)];
    std::copy(buffer.texCoords.begin(), buffer.texCoords.end(), chunk.texCoordSets[0].data);
    chunk.tangentWidth = 3;
    chunk.binormalWidth = 3;
    chunk.tangents = new float[3 * std::size_t(n)];
    chunk.binormals = new float[3 * std::size_t(n)];
    for (std::uint32_t i = 0; i < n; ++i) {
        const Vector4 t = i < buffer.tangents.size() ? buffer.tangents[i] : Vector4();
        const Vector4 b = i < buffer.binormals.size() ? buffer.binormals[i] : Vector4();
        chunk.tangents[3 * i] = t.x, chunk.tangents[3 * i + 1] = t.y, chunk.tangents[3 * i + 2] = t.z;
        chunk.binormals[3 * i] = -b.x, chunk.binormals[3 * i + 1] = -b.y, chunk.binormals[3 * i + 2] = -b.z;
    }
    // Removed triangles (all three indices 0) draw nothing, but kept they
    // would pull the first vertex into the mesh's bounds.
    chunk.indices = new std::uint32_t[buffer.indices.size() + 1];
    std::uint32_t kept = 0;
    for (std::size_t t = 0; t + 2 < buffer.indices.size(); t += 3) {
        if ((buffer.indices[t] | buffer.indices[t + 1] | buffer.indices[t + 2]) == 0)
            continue;
        for (int k = 0; k < 3; ++k)
            chunk.indices[kept++] = buffer.indices[t + k];
    }
    chunk.indexCount = kept;
    chunk.material = decalMaterial(mMaterialPath, getName());
    mesh->computeBounds();
    mMesh = mesh;
    mMeshInstance = MeshInstance::create(mMesh, Ref<Mesh>());
}

void ProjectionDecalObject::buildGeometry(DecalGeometry& buffer) {
    if (mChain) {
        buildChain(buffer);
    } else {
        if (mAlignToGround)
            alignToGround();
        if (mOnRooms || !mOnObjects)
            gatherRoomTriangles(buffer);
        if (mOnObjects)
            gatherObjectTriangles(buffer);
        clipToTextureSquare(buffer);
        if (mAspectCorrect)
            for (std::size_t i = 1; i < buffer.texCoords.size(); i += 2)
                buffer.texCoords[i] *= mScale.z / mScale.x;
    }
    computeTangents(buffer);
}

void ProjectionDecalObject::rebuild() {
    DecalGeometry buffer;
    buildGeometry(buffer);
    buildMesh(buffer);
    const MeshInstance::WorldSphere& sphere = mMeshInstance->getWorldSphere();
    centre = sphere.centre;
    radius = sphere.radius;
    uploadMesh(*mMesh);
}

bool ProjectionDecalObject::readStoredGeometry(FileReadStream& in) {
    Ref<Mesh> mesh = Mesh::read(in, true, 1.0f);
    if (mesh.isNull()) {
        errorLog.write("ProjectionDecal: ", in.name(), ": the stored geometry of \"", getName(), "\" does not read\n");
        releaseGeometry();
        return false;
    }
    mesh->freeVertexArrays(false);
    mMesh = mesh;
    mMeshInstance = MeshInstance::create(mMesh, Ref<Mesh>());
    const MeshInstance::WorldSphere& sphere = mMeshInstance->getWorldSphere();
    centre = sphere.centre;
    radius = sphere.radius;
    const Ref<Material> material = decalMaterial(mMaterialPath, getName());
    for (std::uint32_t c = 0; c < mMesh->getChunkCount(); ++c)
        mMesh->chunk(c).material = material;
    return true;
}

} // namespace zv
