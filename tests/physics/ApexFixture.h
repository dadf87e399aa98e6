#pragma once
// A started physics world with the destruction layer over it, and asset
// bytes written by the layer's own writers.

#include <string>
#include <vector>

#include "platform/Apex.h"
#include "platform/ApexDestructible.h"
#include "platform/ApexEmitter.h"
#include "core/Settings.h"
#include "physics/ApexIntegration.h"
#include "tests/physics/PhysicsFixture.h"

namespace zv::test {

// A 2 x 2 x 2 box centred on the origin cut into count slabs along x.
inline NxChunkedMeshData slabBox(std::uint32_t count, float limit = 10.0f) {
    NxChunkedMeshData data;
    data.damageLimit = limit;
    data.materialName = "";
    static const std::uint16_t box[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (std::uint32_t i = 0; i < count; ++i) {
        float x0 = -1.0f + 2.0f * i / count, x1 = -1.0f + 2.0f * (i + 1) / count;
        NxChunkMesh chunk;
        for (int c = 0; c < 8; ++c) {
            chunk.points.push_back(c & 4 ? x1 : x0);
            chunk.points.push_back(c & 2 ? 1.0f : -1.0f);
            chunk.points.push_back(c & 1 ? 1.0f : -1.0f);
        }
        chunk.triangles.assign(box, box + 36);
        data.chunks.push_back(chunk);
    }
    return data;
}

inline std::string chunkedMeshBytes(const char magic[4], std::uint32_t chunks, float limit = 10.0f) {
    std::vector<std::uint8_t> bytes;
    NxWriteChunkedMesh(magic, slabBox(chunks, limit), bytes);
    return std::string(bytes.begin(), bytes.end());
}

// A destructible asset of a box in slabs, made through the destruction
// module; null when the module refuses it.
inline NxDestructibleAsset* slabBoxAsset(std::uint32_t count, float limit, const char* name = "box.pda") {
    NxMemoryStream stream;
    std::vector<std::uint8_t> bytes;
    NxWriteChunkedMesh("ZVDA", slabBox(count, limit), bytes);
    stream.storeBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    auto* module = static_cast<NxModuleDestructible*>(apexModule("Destructible"));
    return module ? module->createDestructibleAsset(stream, name) : nullptr;
}

inline std::string emitterBytes(const std::vector<std::string>& names, std::uint32_t burst = 8) {
    NxEmitterAssetData data;
    for (const std::string& name : names)
        data.sets.push_back({name, burst, 5.0f, 1.0f, 20.0f});
    std::vector<std::uint8_t> bytes;
    NxWriteEmitterAsset(data, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// A started world with "UseApex" on: the layer's SDK, scene and modules
// over the world's physics scene.
struct StartedApex : ::testing::Test {
    NxApexSDK* sdk = nullptr;
    NxApexScene* scene = nullptr;
    void SetUp() override {
        resetPhysics();
        physxOptions.threaded = false;
        apexLevel = 2;
        ASSERT_TRUE(initPhysics());
        sdk = apexSdk();
        scene = apexScene();
        ASSERT_NE(sdk, nullptr);
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override {
        resetPhysics();
        apexLevel = 0;
    }
    // Steps the world (and the layer) once.
    static void step(float dt = 1.0f / 30.0f) {
        stepPhysics(dt);
        fetchPhysicsResults();
    }
};

} // namespace zv::test
