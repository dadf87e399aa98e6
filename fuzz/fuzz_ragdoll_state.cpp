// A ragdoll's part of a saved game: the first input byte is the stream's
// data version, then the ragdoll's level record and its saved state (with
// the arrow stuck in it, when one is kept). The names the record gives find
// a three-bone skeleton and a mesh in memory, the arrow's mesh the same
// sample; a started, single-threaded physics world takes the bodies. What
// reads is written again, and that must read back to the same bytes.
#include "FuzzSupport.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "character/RagdollObject.h"
#include "core/Settings.h"
#include "fuzz_ragdoll.h"
#include "physics/PhysicsWorld.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    fuzz::addRagdollFiles(files, CINDERVALE_FUZZ_CRATE_MESH);
    zv::physxOptions.threaded = false;
    zv::initPhysics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int version = data[0];
    const zv::ByteArray input(data + 1, data + size);
    fuzz::requireStableRoundTrip("ragdoll state", input, [version](const zv::ByteArray& bytes, bool, zv::ByteArray& out) {
        zv::MemReadStream in(&bytes);
        in.setVersion(version);
        zv::Ref<zv::Object> made = zv::RagdollObject::createFromLevel(in);
        auto* ragdoll = dynamic_cast<zv::RagdollObject*>(made.get());
        bool read = ragdoll && ragdoll->readState(in);
        if (read) {
            zv::MemWriteStream writer(&out);
            writer.setVersion(version);
            read = ragdoll->writeLevel(writer) && ragdoll->writeState(writer);
        }
        // The arrow a state brought back is the ragdoll's to end here.
        if (ragdoll)
            ragdoll->stuckArrow.deleteObject();
        made.deleteObject();
        return read;
    });
    // Names the record gave stay cached (as missing) otherwise.
    zv::Mesh::clearCache();
    zv::Skeleton::clearCache();
    return 0;
}
