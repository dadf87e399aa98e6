#pragma once
// What a saved game's body holds beyond a level file's kinds: the objects
// only a saved game keeps (explosives in flight), which a level file never
// holds and its reader never makes.
//
// Main thread only.

#include "core/Ref.h"
#include "core/Stream.h"
#include "world/Object.h"

namespace zv {

// A new object of a saved game's stream: the level's kinds as
// createLevelObject makes them (world/ObjectFactory.h), and the kinds only a
// saved game keeps.
Ref<Object> createSavedObject(ObjectKind kind, FileReadStream& in);
bool isSavedOnlyObjectKind(ObjectKind kind);

} // namespace zv
