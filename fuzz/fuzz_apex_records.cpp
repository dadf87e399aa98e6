// Level records of the destruction layer's objects and of destructables.
// The first input byte chooses: even, a destruction-layer object (kind 45)
// read with the layer running (its asset "apex/crate.pda" served from memory)
// and read past as without it; odd, a destructable (kind 43). The rest is the
// record, at the current level-file version.
#include <fstream>
#include <vector>

#include "FuzzSupport.h"
#include "core/Settings.h"
#include "physics/PhysicsWorld.h"
#include "platform/Apex.h"
#include "render/GLCaps.h"
#include "world/ApexObject.h"
#include "world/DestructableObject.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

// A 2 x 2 x 2 box in two chunks.
std::string crateAsset() {
    NxChunkedMeshData data;
    data.damageLimit = 10.0f;
    static const std::uint16_t box[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (float x0 : {-1.0f, 0.0f}) {
        NxChunkMesh chunk;
        for (int c = 0; c < 8; ++c)
            chunk.points.insert(chunk.points.end(), {c & 4 ? x0 + 1.0f : x0, c & 2 ? 1.0f : -1.0f, c & 1 ? 1.0f : -1.0f});
        chunk.triangles.assign(box, box + 36);
        data.chunks.push_back(chunk);
    }
    std::vector<std::uint8_t> bytes;
    NxWriteChunkedMesh("ZVDA", data, bytes);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    files.files["apex/crate.pda"] = crateAsset();
    zv::physxOptions.threaded = false;
    zv::apexLevel = 2;
    zv::initPhysics();
    static zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    zv::ByteArray bytes(data + 1, data + size);
    const bool destructable = (data[0] & 1) != 0;
    {
        zv::MemReadStream in(&bytes);
        in.setVersion(zv::levelFileVersion);
        zv::Ref<zv::Object> made =
            zv::createLevelObject(destructable ? zv::DestructableObject::kind : zv::ApexObject::kind, in);
        if (made.isValid())
            made.deleteObject();
    }
    if (!destructable) {
        zv::MemReadStream in(&bytes);
        in.setVersion(zv::levelFileVersion);
        zv::ApexObject::skipRecord(in);
    }
    return 0;
}
