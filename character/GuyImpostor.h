#pragma once
// A character description as the impostor library sees it: the body mesh,
// skeleton, animation logic, the model whose library it may borrow, and its
// carried items on their bones.

#include <vector>

#include "anim/MeshInstance.h"
#include "character/GuyDesc.h"
#include "core/Ref.h"
#include "scene/ImpostorLibrary.h"

namespace zv {

ImpostorDescription impostorDescriptionOf(const GuyDesc& guy);

// Builds and caches the description's impostor library when the renderer
// is set up (a description read without one, as by the tools, builds
// nothing).
void prepareGuyImpostor(const GuyDesc& guy);
// prepareGuyImpostor for every description read so far: a level's
// descriptions are read with the level, before its renderer sets the
// impostors up, so that their libraries are made (or read from the cache)
// then, in the level's unseen start frames, not when the first character of
// a description comes into the world.
void prepareLoadedGuyImpostors();

class AnimatedCharacter;
class ImpostorLink;

// The impostor of a character from its body and prop instances (the body
// first), drawn from its description's impostor library; empty before the
// renderer has set the impostors up, and for a description without
// impostor frames (the character then stays a full model).
Ref<ImpostorLink> makeCharacterImpostor(AnimatedCharacter& character,
                                        const std::vector<Ref<MeshInstance>>& parts);

} // namespace zv
