#pragma once
// The player's character: its body mesh over the generated skeleton, its
// texture and rig, and the player's body files.

namespace content {

void buildCharacter();

} // namespace content
