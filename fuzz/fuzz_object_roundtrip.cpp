// One level record of every stored kind read (added to a level as the loader
// adds it), written as a level save writes it, read again and written again:
// whenever the first read and write succeed, the second write must give the
// first one's bytes. The first input byte picks the kind
// (fuzz/fuzz_object_roundtrip.h), the second is the data version the record
// is read with; the rest is the record. Writing is always at the current
// version, as every save is.
//
// The files the records name come from memory (fuzz/fuzz_world_files.h); a
// started, single-threaded physics world takes the bodies.
#include <iterator>

#include "FuzzSupport.h"
#include "anim/Mesh.h"
#include "core/Settings.h"
#include "fuzz_object_roundtrip.h"
#include "fuzz_world_files.h"
#include "physics/PhysicsWorld.h"
#include "render/GLCaps.h"
#include "tools/NoWindow.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"
#include "world/World.h"

namespace {

// False (nothing written) when the record does not make an object or the
// object cannot write its record whole (a level write leaves it out).
bool readAndWrite(zv::ObjectKind kind, int version, const zv::ByteArray& bytes, zv::ByteArray& written) {
    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    zv::MemReadStream in(&bytes);
    in.setVersion(version);
    zv::Ref<zv::Object> object = zv::createLevelObject(kind, in);
    bool ok = object.isValid();
    if (ok) {
        object->addToLevel();
        level->resolveReferences();
        zv::MemWriteStream out(&written);
        out.setVersion(static_cast<int>(zv::levelFileVersion));
        ok = object->writeLevel(out);
    }
    object = {};
    level = {};
    zv::unloadLevel(false);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    static tools::NoDriver driver;
    zv::setGLDriverInfo(&driver);
    static fuzz::MemoryFiles files;
    fuzz::addWorldFiles(files, CINDERVALE_FUZZ_ROOM_MESH, CINDERVALE_FUZZ_CRATE_MESH);
    zv::setStreamReadArchive(&files);
    zv::physxOptions.threaded = false;
    zv::initPhysics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const zv::ObjectKind kind = fuzz::roundTripKinds[data[0] % std::size(fuzz::roundTripKinds)];
    const zv::ByteArray input(data + 2, data + size);
    static zv::ByteArray first, second;
    first.clear();
    second.clear();
    const bool read = readAndWrite(kind, data[1], input, first);
    if (read) {
        if (!readAndWrite(kind, static_cast<int>(zv::levelFileVersion), first, second)) {
            std::cerr << "round trip: the written record of kind " << kind << " does not read back\n";
            std::abort();
        }
        fuzz::requireSameBytes("object record", first, second);
    }
    // Every mesh name a record gave stays cached (as missing) otherwise.
    zv::Mesh::clearCache();
    return 0;
}
