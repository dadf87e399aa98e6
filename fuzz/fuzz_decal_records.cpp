// Decal level records: the first input byte chooses the kind (even: a decal
// group, kind 30; odd: a projected decal, kind 44), the second is the
// stream's data version, the rest the record. The files the seeds name (the
// bullet holes' set, the decal files and their materials) are served from
// memory. What was read is written back.
#include "FuzzSupport.h"
#include "effects/DecalGroup.h"
#include "effects/ProjectionDecalObject.h"
#include "tools/content/DecalFiles.h"
#include "world/Level.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    for (const auto& [path, text] : content::decalFileTexts())
        files.files[path] = path.ends_with(".mat") ? std::string("MadeOf Silent\n") : text;
    files.files[content::bulletHoleSet] = content::bulletHoleSetText();
    zv::setCurrentLevel(zv::createLevel());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0)
        fuzz::readRecordAndWriteBack(data + 1, size - 1,
                                     [](zv::MemReadStream& in) { return zv::DecalGroup::createFromLevel(in); });
    else
        fuzz::readRecordAndWriteBack(data + 1, size - 1, [](zv::MemReadStream& in) {
            return zv::ProjectionDecalObject::createFromLevel(in);
        });
    zv::clearDecalCaches();
    return 0;
}
