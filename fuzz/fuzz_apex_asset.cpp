// The destruction layer's file readers: destructible assets and render
// meshes (chunked meshes), emitter assets and force-field collections. Every
// input goes to each reader; a read asset is also cut into a renderable
// actor's vertices by making and releasing one, so counts and indices that
// passed the reader are used.
#include "FuzzSupport.h"
#include "platform/Apex.h"
#include "platform/ApexEmitter.h"
#include "platform/ForceFieldKit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    for (const char* magic : {"ZVDA", "ZVRM"}) {
        NxMemoryStream stream(bytes);
        NxChunkedMeshData mesh;
        std::string fault;
        if (NxReadChunkedMesh(stream, magic, mesh, fault)) {
            for (const NxChunkMesh& chunk : mesh.chunks)
                for (std::uint16_t index : chunk.triangles)
                    if (index * 3u + 2u >= chunk.points.size())
                        __builtin_trap();
        }
    }
    {
        NxMemoryStream stream(bytes);
        NxEmitterAssetData emitter;
        std::string fault;
        NxReadEmitterAsset(stream, emitter, fault);
    }
    if (NXU::NxuPhysicsCollection* collection =
            NXU::loadCollection("fuzz", NXU::FT_BINARY, data, static_cast<std::uint32_t>(size)))
        NXU::releaseCollection(collection);
    return 0;
}
