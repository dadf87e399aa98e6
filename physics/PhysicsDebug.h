#pragma once
// The physics debug view.
//
// With "phys.debug" on, the scene's debug geometry (shapes, joint limits and
// whatever the "physvis." variables ask for) is drawn over the frame; with
// "phys.cdebug" on as well, the character controllers' geometry too. The
// visualisation parameters are applied when the world starts and after any
// fetch that finds "phys.debug" changed, so a "physvis." change shows once
// "phys.debug" is toggled.
//
// Each frame: the post-frame pass calls updatePhysicsDebugData after the
// fetch, and the game state's drawing calls renderPhysicsDebug, which draws
// the fetched data at most once.

#include <cstdint>
#include <vector>

#include "platform/PhysicsSdk.h"

namespace zv {

// Binds the "physvis." variables (first call) and sets the SDK's
// visualisation parameters: the scale from the debug switch, then each
// variable's value.
void applyPhysicsVisualization(NxPhysicsSDK& sdk, bool debug);
void updatePhysicsDebugData();
void renderPhysicsDebug();
// Draws the geometry with the alpha (0..1) on every vertex.
void drawDebugRenderable(const NxDebugRenderable& renderable, float alpha);
// Forgets the scene's data and frees the controllers' copy (shutdown).
void releasePhysicsDebugData();

// What drawDebugRenderable hands to GL: points, then lines, then
// triangles, each vertex with its colour bytes.
struct DebugVertex {
    float position[3];
    std::uint8_t colour[4];
};
struct DebugVertexLists {
    std::vector<DebugVertex> points, lines, triangles;
};
void buildDebugVertices(const NxDebugRenderable& renderable, float alpha, DebugVertexLists& out);

// The data the next draw uses; for tests and the performance display.
const NxDebugRenderable* physicsSceneDebugData();
const NxDebugRenderable* physicsControllerDebugData();

} // namespace zv
