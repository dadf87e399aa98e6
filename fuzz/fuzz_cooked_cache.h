#pragma once
// What the two cooked-cache harnesses and the seed maker share: one physics
// SDK for the process and a box mesh (optionally split into chunks, each of
// its own material) whose cache files lie beside the name it is given.
#include <algorithm>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "anim/Mesh.h"
#include "physics/MeshCooking.h"
#include "render/Material.h"

namespace fuzz {

inline NxPhysicsSDK& physicsSdk() {
    static NxPhysicsSDK* made = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
    return *made;
}

inline zv::Ref<zv::Mesh> boxMesh(const std::string& name, std::uint32_t chunks = 1, bool materials = false) {
    static const std::uint32_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                            2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    mesh->setName(name);
    for (std::uint32_t c = 0; c < chunks; ++c) {
        zv::MeshChunk& chunk = c == 0 ? mesh->chunk(0) : mesh->chunk(mesh->addChunk());
        chunk.vertexCount = 8;
        chunk.positions = new float[24];
        for (int i = 0; i < 8; ++i) {
            chunk.positions[3 * i] = (i & 1) ? 1.0f : -1.0f;
            chunk.positions[3 * i + 1] = (i & 2) ? 1.0f : -1.0f;
            chunk.positions[3 * i + 2] = (i & 4) ? 1.0f : -1.0f;
        }
        chunk.indexCount = 36 / chunks;
        chunk.indices = new std::uint32_t[chunk.indexCount];
        std::copy(faces + c * chunk.indexCount, faces + (c + 1) * chunk.indexCount, chunk.indices);
        if (materials) {
            chunk.material = zv::Ref<zv::Material>(new zv::Material);
            chunk.material->parse(c == 0 ? "MadeOf Metal" : "MadeOf Glass", "seed.mat", false);
        }
    }
    return mesh;
}

// Serves the input as the cache file (extension ".hull" or ".pmsh") of a box
// in the scratch folder, so that a cache the reader refuses is cooked again
// and written there, as in the game.
template <class Load>
void loadServedCache(const char* extension, const std::uint8_t* data, std::size_t size, Load load) {
    static zv::Ref<zv::Mesh> mesh = boxMesh((scratchFolder() / "box.mesh").string());
    static MemoryFiles files;
    files.files.clear();
    files.files[(scratchFolder() / (std::string("box") + extension)).string()] = textOf(data, size);
    zv::setStreamReadArchive(&files);
    load(*mesh);
    zv::setStreamReadArchive(nullptr);
}

} // namespace fuzz
