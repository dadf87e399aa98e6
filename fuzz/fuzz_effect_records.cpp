// Level records of placed particle objects (kind 10) and effect objects
// (kind 21): the first input byte chooses the kind by its lowest bit, the
// second is the stream's data version. The files the content's records name
// are served from memory; a started, single-threaded physics world takes
// the effects' bodies. What was read is written back.
#include "EffectObjectFiles.h"
#include "core/Settings.h"
#include "effects/EffectObject.h"
#include "effects/ParticleObject.h"
#include "physics/PhysicsWorld.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::serveEffectObjectFiles(fuzz::setUpWithoutWindow());
    zv::physxOptions.threaded = false;
    zv::initPhysics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        fuzz::readRecordAndWriteBack(data + 1, size - 1,
                                     [](zv::MemReadStream& in) { return zv::EffectObject::createFromLevel(in); });
        // Each input reads its files afresh, as a new level would.
        zv::EffectObject::clearTextCache();
    } else {
        fuzz::readRecordAndWriteBack(data + 1, size - 1,
                                     [](zv::MemReadStream& in) { return zv::ParticleObject::createFromLevel(in); });
    }
    return 0;
}
