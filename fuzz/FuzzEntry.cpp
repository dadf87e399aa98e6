// The entry points of one harness program. The harnesses' own code is
// compiled several to a unit (see CMakeLists.txt), where the entry points of
// harness <name> are renamed fuzz_<name>_Initialize and
// fuzz_<name>_TestOneInput; the program built for <name> (this file with
// CINDERVALE_FUZZ_HARNESS=<name>) hands libFuzzer's calls to those two.
#include <cstddef>
#include <cstdint>

#define FUZZ_JOIN_(a, b, c) a##b##c
#define FUZZ_JOIN(a, b, c) FUZZ_JOIN_(a, b, c)
#define FUZZ_ENTRY(what) FUZZ_JOIN(fuzz_, CINDERVALE_FUZZ_HARNESS, what)

extern "C" int FUZZ_ENTRY(_Initialize)(int* argc, char*** argv);
extern "C" int FUZZ_ENTRY(_TestOneInput)(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return FUZZ_ENTRY(_Initialize)(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FUZZ_ENTRY(_TestOneInput)(data, size);
}
