// Leak-check setting of the test programs that open a GL context.
//
// The GL and EGL drivers keep allocations of their own until the process
// ends, referenced from their own globals. When the window system closes the
// context it unloads the driver library: those references vanish, the
// allocations read as leaks at exit, and their stacks end in a library that
// is no longer mapped. The fast unwinder (driver libraries have no frame
// pointers) then gives one frame in no module, which no suppression in
// tests/lsan.supp can match. The slow unwinder is no way out: the software
// rasteriser's code generator registers its unwind tables while holding the
// unwinder's lock, and an allocation there deadlocks it. So these programs
// keep every library they load until the process ends: dlclose does nothing.
// The driver's globals stay mapped and scanned, and every frame names its
// library, whatever the unwinder.

extern "C" int dlclose(void*) {
    return 0;
}
