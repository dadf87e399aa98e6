// The chapter list read and written twice: the second write must give the
// first one's text. The list read from the text, from a file on disk and from
// the same file served by a package must be the same list.
#include "FuzzSupport.h"

#include "gui/ChapterList.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::textOf(data, size);
    const std::string first = zv::formatChapterList(zv::parseChapterList(text));
    fuzz::requireSameText("chapter list", first, zv::formatChapterList(zv::parseChapterList(first)));

    const std::string path = fuzz::writeInput("chapterList.cfg", data, size);
    std::vector<zv::ChapterEntry> entries;
    if (!zv::readChapterList(path, entries))
        std::abort();
    fuzz::requireSameText("chapter list from disk", first, zv::formatChapterList(entries));

    static fuzz::MemoryFiles package;
    package.files["base/level/chapterList.cfg"] = text;
    zv::setStreamReadArchive(&package);
    const bool opened = zv::readChapterList("base/level/chapterList.cfg", entries);
    zv::setStreamReadArchive(nullptr);
    if (!opened)
        std::abort();
    fuzz::requireSameText("chapter list from a package", first, zv::formatChapterList(entries));
    return 0;
}
