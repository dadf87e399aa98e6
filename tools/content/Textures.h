#pragma once
// The textures of the demo materials (data/base/texturelib/demo/*.mat):
// concrete, floor tiles, riveted panels, grass and rock, with their normal
// and specular maps; and the ash that settles on an ash level's surfaces.

namespace content {

void buildTextures();

} // namespace content
