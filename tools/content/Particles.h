#pragma once
// The demo particle systems under base/particle/demo/ and their textures.

namespace content {

void buildParticles();

} // namespace content
