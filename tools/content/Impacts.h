#pragma once
// The content of bullet impacts and particle effects: the impact effects
// under base/particle/impact/ (".pfx" with their one-shot ".part" systems),
// the decal systems under base/particle/decal/ with their textures (the
// bullet-hole atlas in its sixteen cells), the impact, ricochet, fly-by,
// smack, horse-hit and burning-ray sounds, the time portal's open effect
// (base/effect/portal/open.pfx) and the two aura effects.

#include <string>
#include <vector>

namespace content {

void buildImpacts();

// The effect files this builder writes, as (path, text): the fuzz corpus
// starts from them.
std::vector<std::pair<std::string, std::string>> effectFileTexts();

} // namespace content
