// One level record of every stored kind (and of the explosives a saved game
// keeps) read (added to a level as the loader
// adds it), written as a level save writes it, read again and written again:
// whenever the first read and write succeed, the second write must give the
// first one's bytes. The first input byte picks the kind
// (fuzz/fuzz_object_roundtrip.h), the second is the data version the record
// is read with; the rest is the record. Writing is always at the current
// version, as every save is.
//
// The files the records name come from memory and a physics world takes the
// bodies (fuzz/fuzz_world_files.h, fuzz/fuzz_content_files.h).
#include <iterator>

#include "FuzzSupport.h"
#include "anim/Mesh.h"
#include "effects/EffectObject.h"
#include "effects/ProjectionDecalObject.h"
#include "fuzz_content_files.h"
#include "fuzz_object_roundtrip.h"
#include "fuzz_world_files.h"
#include "render/Texture.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"
#include "world/SavedObjects.h"
#include "world/World.h"

namespace {

// False (nothing written) when the record does not make an object or the
// object cannot write its record whole (a level write leaves it out).
bool readAndWrite(zv::ObjectKind kind, int version, const zv::ByteArray& bytes, zv::ByteArray& written) {
    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    zv::MemReadStream in(&bytes);
    in.setVersion(version);
    zv::Ref<zv::Object> object = zv::createSavedObject(kind, in);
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
    fuzz::MemoryFiles& files = fuzz::startWorld(CINDERVALE_FUZZ_ROOM_MESH, CINDERVALE_FUZZ_CRATE_MESH);
    fuzz::addContentFiles(files, CINDERVALE_FUZZ_CRATE_MESH);
    fuzz::addTreeOcclusionFiles(files, CINDERVALE_FUZZ_TREE_FOLDER);
    files.files[fuzz::roundTripGrenade] = fuzz::roundTripGrenadeText;
    zv::Texture::suspendUploads();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const zv::ObjectKind kind = fuzz::roundTripKinds[data[0] % std::size(fuzz::roundTripKinds)];
    const int version = data[1];
    fuzz::requireStableRoundTrip("object record", zv::ByteArray(data + 2, data + size),
                                 [kind, version](const zv::ByteArray& bytes, bool again, zv::ByteArray& written) {
                                     // What a save wrote reads at the version it wrote.
                                     return readAndWrite(kind, again ? static_cast<int>(zv::levelFileVersion) : version,
                                                         bytes, written);
                                 });
    // Every mesh name a record gave stays cached (as missing) otherwise, and
    // each input reads its effect and decal files afresh, as a new level would.
    zv::Mesh::clearCache();
    zv::EffectObject::clearTextCache();
    zv::clearDecalCaches();
    return 0;
}
