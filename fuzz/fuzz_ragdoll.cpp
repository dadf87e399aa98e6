// Ragdoll level records (kind 12): the first input byte is the stream's data
// version (below 37 the record has no description name). The names a record
// gives find a three-bone skeleton and a mesh in memory; a started,
// single-threaded physics world takes the bodies.
#include "FuzzSupport.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "character/RagdollObject.h"
#include "core/Settings.h"
#include "fuzz_ragdoll.h"
#include "physics/PhysicsWorld.h"
#include "render/GLCaps.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    fuzz::addRagdollFiles(files, CINDERVALE_FUZZ_CRATE_MESH);
    zv::physxOptions.threaded = false;
    zv::initPhysics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readRecordAndWriteBack(data, size, [](zv::MemReadStream& in) { return zv::RagdollObject::createFromLevel(in); });
    // Names the record gave stay cached (as missing) otherwise.
    zv::Mesh::clearCache();
    zv::Skeleton::clearCache();
    return 0;
}
