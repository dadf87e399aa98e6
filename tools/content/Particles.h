#pragma once
// The demo particle systems under base/particle/demo/ and their textures.

#include "tools/content/ContentWriters.h"

namespace content {

void buildParticles();

// A sprite added to the picture (a system's BlendAdd: the source times one
// plus the picture) shows its whole square unless its clear parts are black:
// its colour is written multiplied by its alpha, so that it fades out where
// the alpha does.
Colour additiveSprite(const Colour& c);

} // namespace content
