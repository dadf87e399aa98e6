#include "render/GLContext.h"

#include <cstdlib>

namespace zv {

namespace {

std::uint32_t generation = 1;

} // namespace

std::uint32_t glContextGeneration() {
    // Registered with the first object made, so after every namespace-scope
    // cache is built: it runs before any of them is destroyed, when the
    // window and its context are already gone.
    static const bool registered = (std::atexit(endGLContext), true);
    (void)registered;
    return generation;
}

void endGLContext() {
    ++generation;
}

bool isGLObjectLive(std::uint32_t made) {
    return made == generation;
}

} // namespace zv
