#pragma once
// The demo particle systems under base/particle/demo/ and their textures.

#include "tools/content/ContentWriters.h"

namespace content {

void buildParticles();

// Four of them for levels to use: a lit dust cloud with an animated
// texture, a one-shot burst of tumbling debris (mesh particles), scorch
// marks (flat sprites whose corners their owner writes: a decal group's)
// and rain kept falling around the camera.
inline constexpr const char* demoDustSystem = "base/particle/demo/dust.part";
inline constexpr const char* demoDebrisSystem = "base/particle/demo/debris.part";
inline constexpr const char* demoScorchSystem = "base/particle/demo/scorch.part";
inline constexpr const char* demoRainSystem = "base/particle/demo/rain.part";

} // namespace content
