#pragma once
// The world's share of culling: it presents the current level to the
// engine's culling passes (scene/Culling.h) and fills the three
// global visible sets every frame.
//
// Per frame, after the view frustum was refreshed from the camera:
// gatherWorldVisibleSets finds the camera's room, fills and sorts the
// visible set, the reflected set (the view mirrored in the nearest water
// that reflects, when reflections are on) and the shadow set (the sun's
// casters, when shadows are on, or an unseen frame with them switched on is
// to be drawn, and the environment allows them). While the unseen frames
// are to be drawn, the visible and shadow sets hold the whole level. Every
// frame, whether or not the sets were gathered, dumpWorldVisibleSets writes
// the three sets once "world.dumpvis" is set. After the frame is drawn,
// clearWorldVisibleSets empties them; level unload clears them too.
//
// Main thread only.

#include "render/ConvexHull.h"

namespace zv {

class Weapon;

// "world.dumpvis": dump the sets of the next frame into "visibleSet.txt",
// "reflectedSet.txt" and "shadowSet.txt"; cleared once done.
extern bool dumpVisibleSets;
// "render.sort.trees": the sets' trees are sorted by model and distance.
extern bool sortTrees;

// Binds "world.dumpvis" and "render.sort.trees" and installs the level's
// culling face; the world's start-up calls it once.
void initWorldVisibility();

// unseenFramePending: the renderer is still to draw its unseen frames with
// the shadows switched (Renderer::warmShadowSwitch), which fall on white
// frames. The visible set and the shadow set then hold every object of the
// level, in view or not (gatherEveryObject), so that each is drawn once,
// and casts its shadow once, before it first comes into view, and the
// visible set one system of every kind of particle system loaded, ahead of
// the eye (cloneEveryParticleKind), so that none of them waits
// for the driver when the first of its kind is spawned, and the weapon in
// hand of every kind the level's items hand over, so that none waits when
// first picked up; the casters
// are gathered even while shadows are off, so that the unseen frame draws
// them into the shadow map as the first frames after switching shadows on
// will.
void gatherWorldVisibleSets(const frustum& view, bool environmentAllowsShadows, bool unseenFramePending);
// Writes the sets into the working directory when "world.dumpvis" is set,
// and clears it.
void dumpWorldVisibleSets();
void clearWorldVisibleSets();
// Lets go of the weapons the unseen start frames draw in hand and of their
// laser beam (the level's unload; the first frame gathered after those
// frames does it as well).
void forgetHandedWeapons();
// The first of the weapons the unseen start frames draw in hand, while they
// are held; else null.
Weapon* firstHandedWeapon();

} // namespace zv
