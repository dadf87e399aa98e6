// Translation tables: the UTF-16 table text of every language column.
#include "FuzzSupport.h"
#include "core/Translation.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("table.txt", data, size);
    zv::LanguageControlCenter centre;
    // One centre takes the same file at each table index, so later passes run on what earlier ones
    // left.
    for (int table = 0; table < zv::LanguageControlCenter::tableCount; ++table)
        centre.readTranslationTable(table, path);
    // Only table 0 is written, and the text is not compared with the input.
    centre.writeTranslationTable(0, (fuzz::scratchFolder() / "back.txt").string());
    return 0;
}
