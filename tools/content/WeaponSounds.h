#pragma once
// The Colt Navy's own sounds (four shots, the reload, the jam and the draw)
// and the empty click every gun makes when it is dry.

namespace content {

void buildWeaponSounds();

} // namespace content
