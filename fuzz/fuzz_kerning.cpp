// Kerning files ("_kern" beside a glyph sheet), read and written back.
#include "FuzzSupport.h"
#include "gui/GlyphTables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    in.setName("fuzz_kern");
    zv::KerningTable table;
    if (!table.read(in))
        return 0;
    zv::ByteArray written;
    zv::MemWriteStream out(&written);
    table.write(out);
    return 0;
}
