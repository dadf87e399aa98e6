// The developer chapter list: entries of a name line, a level path and a
// third word, with comments anywhere between fields.
#include "FuzzSupport.h"

#include "gui/ChapterList.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const zv::ChapterEntry& entry : zv::parseChapterList(fuzz::textOf(data, size)))
        zv::chapterKey(entry.levelPath);
    return 0;
}
