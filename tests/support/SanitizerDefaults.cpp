// Leak-check settings of the test programs that open a GL context.
//
// The GL and EGL drivers keep allocations of their own until the process
// ends, referenced from their own globals. When the window system closes the
// context it unloads the driver library: those references vanish, the
// allocations read as leaks at exit, and their stacks end in a library that
// is no longer mapped. The fast unwinder (driver libraries have no frame
// pointers) then gives one frame in no module, which no suppression can
// match; the slow unwinder cannot be used instead, because the software
// rasteriser's code generator registers its unwind tables while holding the
// unwinder's lock, and an allocation there deadlocks it. So these programs
// keep every library they load until the process ends: dlclose does nothing.
// The driver's globals stay mapped and scanned, and every frame names its
// library, whatever the unwinder. The drivers' suppressions are built in as
// well, so the check does not depend on the options the run was given.

extern "C" {

int dlclose(void*) {
    return 0;
}

const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa\n"
           "leak:libEGL_mesa\n"
           "leak:swrast_dri\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libdbus\n";
}

}
