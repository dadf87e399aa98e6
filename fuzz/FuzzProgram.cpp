// The one source of every harness program, compiled once for all of them.
// A program is its harness's code, taken from the harness library: the link
// gives that harness's fuzz_<name>_Initialize and fuzz_<name>_TestOneInput
// the names libFuzzer calls (see CMakeLists.txt). A program needs a source
// of its own, and this one holds nothing.
