#pragma once
// The demo particle systems under base/particle/demo/ and their textures.

#include "tools/content/ContentWriters.h"

namespace content {

void buildParticles();

} // namespace content
