// Underbrush object level records (kind 32): the first input byte is the
// stream's data version. The definition files the seeds name are served from
// memory (the content builder's texts, their meshes the crate sample); what
// was read is written back.
#include "FuzzSupport.h"
#include "fuzz_underbrush_files.h"
#include "nature/UnderBrushObject.h"
#include "render/GLCaps.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::addUnderbrushFiles(fuzz::setUpWithoutWindow(), CINDERVALE_FUZZ_CRATE_MESH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readRecordAndWriteBack(data, size,
                                 [](zv::MemReadStream& in) { return zv::UnderBrushObject::createFromLevel(in); });
    return 0;
}
