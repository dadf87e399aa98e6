// Tree object level records (kind 3): the first input byte is the stream's
// data version. The tree files the seeds name are served from memory (the
// content builder's texts); the model cache keeps each grown tree across
// inputs. What was read is written back.
#include "FuzzSupport.h"
#include "nature/TreeObject.h"
#include "render/Texture.h"
#include "tools/content/Trees.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    zv::Texture::suspendUploads();
    const char* names[] = {"oak", "pine", "birch"};
    for (std::size_t k = 0; k < content::treeKindCount() && k < 3; ++k)
        files.files[std::string("base/tree/fuzz/") + names[k] + ".spt"] = content::treeFileText(k);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readRecordAndWriteBack(data, size, [](zv::MemReadStream& in) { return zv::TreeObject::createFromLevel(in); });
    return 0;
}
