// The controls file as the controls page reads and writes it: read, written,
// read again and written again, the second write must give the first one's
// text; the file read from disk and the same file served by a package must
// give the same list.
#include <iterator>

#include "FuzzSupport.h"
#include "core/PadOption.h"
#include "fuzz_controls.h"

namespace {

// The page's list read from the path and written to a scratch file; the
// written text, or false when the file did not open.
bool readAndWrite(const std::string& path, std::string& written, fuzz::MemoryFiles* package = nullptr) {
    // The pad switch is a setting of the file: each read starts from off.
    zv::setGamepadEnabled(false);
    fuzz::SilentControlsWindow window;
    zv::ControlsList list;
    fuzz::addControlRows(list, window);
    zv::setStreamReadArchive(package);
    const bool opened = list.read(path);
    zv::setStreamReadArchive(nullptr);
    if (!opened)
        return false;
    const std::string back = (fuzz::scratchFolder() / "back.cfg").string();
    if (!list.write(back))
        std::abort();
    zv::setGamepadEnabled(false);
    std::ifstream in(back, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("controls.cfg", data, size);
    std::string first, second, packaged;
    if (!readAndWrite(path, first))
        return 0;
    const std::string again = fuzz::writeInput("again.cfg", reinterpret_cast<const std::uint8_t*>(first.data()),
                                               first.size());
    if (!readAndWrite(again, second))
        std::abort();
    fuzz::requireSameText("controls file", first, second);

    static fuzz::MemoryFiles package;
    package.files["base/interface/controls.cfg"] = fuzz::textOf(data, size);
    if (!readAndWrite("base/interface/controls.cfg", packaged, &package))
        std::abort();
    fuzz::requireSameText("controls file from a package", first, packaged);
    return 0;
}
