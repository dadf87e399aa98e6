#pragma once
// The demo levels' plan and the steps every level takes: rooms and portals,
// placed objects, the level file with its message table and pictures, and
// the physics world the placed objects build their bodies in.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "scene/Portal.h"
#include "scene/Room.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "world/Level.h"

namespace content {

// A level is planned as rooms (equal cells of a rectangle, as the room grid
// expects) joined by portals, then the objects placed in it. Each object kind
// is one function taking the plan; a kind added to the game gets its function
// (in Objects.cpp, or a file of its own) and a call in the levels that show
// it.

struct LevelPlan {
    std::string folder; // base/level/demo/<name>
    std::string name;
    std::string title;
    std::string briefing;
    std::vector<std::string> texts; // the level's texts, for its message table
    zv::Ref<zv::Level> level = zv::createLevel();
    std::vector<zv::Ref<zv::Room>> rooms;
    // Objects with bodies in the physics world, ended before it shuts down.
    std::vector<zv::Ref<zv::Object>> bodies;
};

// Places a world object of any kind; the level writer stores it when its kind
// is one the level file keeps. A kind's placing function builds the object
// with its settings and hands it here.
void addObject(LevelPlan& plan, const zv::Ref<zv::Object>& object);

// A room from its mesh; ids count from 1 in the order of addition.
void addRoom(LevelPlan& plan, const std::string& roomName, const std::vector<Part>& parts);

// A portal between two rooms (indices into plan.rooms) through the four
// corners, in drawing order; the normal points from the first room into the
// second.
void addPortal(LevelPlan& plan, std::size_t a, std::size_t b, const float corners[4][3],
               const float normal[3]);

// A vertical portal in the plane x = at, over z0 ... z1 and y0 ... y1, from
// the room on the lower x side into the one on the higher.
void portalAcrossX(LevelPlan& plan, std::size_t a, std::size_t b, float at, float z0, float z1, float y0,
                   float y1);
void portalAcrossZ(LevelPlan& plan, std::size_t a, std::size_t b, float at, float x0, float x1, float y0,
                   float y1);

// Writes the level file, its message table (through the level writer, which
// asks for the level's texts) and its pictures.
void writeLevel(LevelPlan& plan, const std::function<Colour(float, float)>& briefing,
                const std::function<Colour(float, float)>& map);

// The materials of the demo levels (data/base/texturelib/demo/).
inline const std::string floorMaterial = "base/texturelib/demo/tiles.mat";
inline const std::string wallMaterial = "base/texturelib/demo/concrete.mat";
inline const std::string panelMaterial = "base/texturelib/demo/panel.mat";
inline const std::string groundMaterial = "base/texturelib/demo/ground.mat";
inline const std::string rockMaterial = "base/texturelib/demo/rock.mat";
inline const std::string crateMaterial = "base/texturelib/samples/crate.mat";

// Placed objects build their bodies in a physics world and sound objects
// load their effects: both are started while the levels are made.
extern bool soundStarted;

// Meshes of objects loaded from their files are read from disk with plain
// materials and no GL driver, within the physics world main starts.
void startPhysics();
// The bodies go before the world that holds them.
void endPhysics(LevelPlan& plan);
// Ends the level's bodies (the physics world goes after them).
void endBodies(LevelPlan& plan);

} // namespace content
