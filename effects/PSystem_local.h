#pragma once
// What the particle system's own files share.

namespace zv {

// Drops the four particle programs and their uniforms.
void releaseParticleShaders();

} // namespace zv
