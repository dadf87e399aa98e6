#pragma once
// A character description as the impostor library sees it: the body mesh,
// skeleton, animation logic, the model whose library it may borrow, and its
// carried items on their bones.

#include "character/GuyDesc.h"
#include "scene/ImpostorLibrary.h"

namespace zv {

ImpostorDescription impostorDescriptionOf(const GuyDesc& guy);

// Builds and caches the description's impostor library when the renderer
// is set up (a description read without one, as by the tools, builds
// nothing).
void prepareGuyImpostor(const GuyDesc& guy);

// Characters far from the camera are drawn from their description's
// impostor library once the renderer has set the impostors up.
void installCharacterImpostors();

} // namespace zv
