#pragma once
// Meshes built in code for the mesh, rig, buffer and drawing tests.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "core/Stream.h"
#include "render/GLCaps.h"
#include "render/Material.h"
#include "tests/support/TestFolder.h"

namespace zv::test {

// A copy of an array the mesh owns; empty for a missing array.
template <class T> std::vector<T> values(const T* data, std::size_t count) {
    return data ? std::vector<T>(data, data + count) : std::vector<T>();
}

template <class T> T* newArray(const std::vector<T>& values) {
    T* array = new T[values.size()];
    if (!values.empty())
        std::memcpy(array, values.data(), values.size() * sizeof(T));
    return array;
}

// Fills a chunk with a quad of two triangles at height y, every array the
// format has (colours 3 wide, two coordinate sets, tangents, binormals, two
// influences, one named channel).
inline void fillQuad(MeshChunk& c, const std::string& name, float y, bool everything) {
    c.name = name;
    c.vertexCount = 4;
    c.positions = newArray<float>({-1, y, -1, 1, y, -1, 1, y, 1, -1, y, 1});
    c.indexCount = 6;
    c.indices = newArray<std::uint32_t>({0, 2, 1, 0, 3, 2});
    if (!everything)
        return;
    c.normals = newArray<float>({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
    c.colorWidth = 3;
    c.colors = newArray<float>({1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f});
    c.texCoordSetCount = 2;
    c.texCoordSets = new TexCoordSet[2];
    c.texCoordSets[0] = {newArray<float>({0, 0, 1, 0, 1, 1, 0, 1}), 2};
    c.texCoordSets[1] = {newArray<float>({0.5f, 0.25f, 0.75f, 1}), 1};
    c.tangentWidth = 4;
    c.tangents = newArray<float>({1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1});
    c.binormalWidth = 3;
    c.binormals = newArray<float>({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    c.boneInfluences = 2;
    c.boneWeights = newArray<float>({1, 0, 0.5f, 0.5f, 0.25f, 0.75f, 1, 0});
    c.boneIndices = newArray<std::int32_t>({3, -1, 3, 7, 7, 12, 12, -1});
    c.channelCount = 1;
    c.channels = new MeshChannel[1];
    c.channels[0].name = "staticColor0";
    c.channels[0].width = 4;
    c.channels[0].data =
        newArray<float>({0.1f, 0.2f, 0.3f, 1, 0.1f, 0.2f, 0.3f, 1, 0.1f, 0.2f, 0.3f, 1, 0.1f, 0.2f, 0.3f, 1});
}

// A mesh of two quads: "top" with every array, "floor" with positions only.
inline Ref<Mesh> makeTwoChunkMesh() {
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    fillQuad(mesh->chunk(0), "top", 2.0f, true);
    fillQuad(mesh->chunk(mesh->addChunk()), "floor", 0.0f, false);
    mesh->computeBounds();
    return mesh;
}

// A closed cube of one chunk named "box", from -h to h on each axis, with
// its bounds computed.
inline Ref<Mesh> cubeMesh(float h) {
    Ref<Mesh> mesh = Mesh::createSingleChunk();
    MeshChunk& chunk = mesh->chunk(0);
    chunk.name = "box";
    std::vector<float> points;
    for (int i = 0; i < 8; ++i)
        points.insert(points.end(), {i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    chunk.vertexCount = 8;
    chunk.positions = newArray(points);
    const std::vector<std::uint32_t> faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    chunk.indexCount = static_cast<std::uint32_t>(faces.size());
    chunk.indices = newArray(faces);
    mesh->computeBounds();
    return mesh;
}

inline ByteArray meshBytes(const Mesh& mesh) {
    ByteArray bytes;
    MemWriteStream out(&bytes);
    mesh.write(out);
    return bytes;
}

// A scratch working folder for meshes read from files without GL, for the
// life of a test: its default material has no models, the driver reports no
// buffers (meshes stay on the CPU), and the mesh and material caches are
// empty at the start and emptied at the end.
class MeshScratch {
public:
    explicit MeshScratch(const std::string& name) : folder(name, true) {
        setGLDriverInfo(&mDriver);
        folder.write("base/texturelib/default_mtl.mat", "MadeOf Wood\n");
        Mesh::clearCache();
        clearMaterialCache();
    }
    ~MeshScratch() {
        Mesh::clearCache();
        clearMaterialCache();
        setGLDriverInfo(nullptr);
    }
    MeshScratch(const MeshScratch&) = delete;
    MeshScratch& operator=(const MeshScratch&) = delete;

    // Writes makeTwoChunkMesh's mesh file there.
    void writeTwoChunkMesh(const std::string& relative) const {
        const ByteArray bytes = meshBytes(*makeTwoChunkMesh());
        folder.write(relative, std::string(bytes.begin(), bytes.end()));
    }

    TestFolder folder;

private:
    class NoDriver final : public GLDriverInfo {
    public:
        std::string readString(GLString) override { return {}; }
        float readMaxTextureAnisotropy() override { return 0.0f; }
    };
    NoDriver mDriver;
};

} // namespace zv::test
