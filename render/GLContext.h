#pragma once
// The life of the GL context that textures, buffers and shaders live in.
//
// Every GL object remembers the context generation it was made in. When the
// window's context is closed (the boot state's shutdown, a restart) or the
// process exits, the driver has freed every object with it: releasing such
// an object afterwards must leave GL alone, since there is no context to
// call into, or a newer context may have handed the same name to something
// else.
//
//     mGeneration = zv::glContextGeneration();   // when the object is made
//     if (zv::isGLObjectLive(mGeneration)) glDeleteTextures(1, &name);
//
// Main thread only.

#include <cstdint>

namespace zv {

// The generation of the context now current; the first is 1.
std::uint32_t glContextGeneration();
// The current context is gone: every object made so far is dead.
void endGLContext();
// True while the context an object was made in is still the current one.
bool isGLObjectLive(std::uint32_t generation);

} // namespace zv
