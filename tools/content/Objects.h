#pragma once
// The world objects the demo levels place: trigger volumes, machines, items,
// platforms, glue, groups, doors, lights, sounds, the player start, walls,
// buildings, the video camera and a ragdoll. Each kind is one function taking
// the level's plan; a kind's files (meshes, machines) are written by its
// write function before it is placed.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "physics/PhysicsNodeDesc.h"
#include "tools/content/LevelPlan.h"
#include "world/ItemObject.h"
#include "world/LightObject.h"
#include "world/LogicTrigger.h"
#include "world/PlatformObject.h"
#include "world/SoundObject.h"
#include "world/TriggerObject.h"

namespace content {

// A placed object whose record carries a body description: where the
// object stands is the description's pose.
class DescribedPlacement : public zv::Object {
public:
    DescribedPlacement() { makeUniqueName(); }
    explicit DescribedPlacement(std::int32_t bodyKind) : mDesc(bodyKind) { makeUniqueName(); }
    zv::Vector4 getPosition() const override { return mDesc.getPosition(); }
    void setPosition(const zv::Vector4& at) override { mDesc.setPosition(at); }
    void setTransform(const zv::Matrix4& m) override { mDesc.setGlobalPose(m); }
    zv::Matrix4 getTransform() const override { return mDesc.getGlobalPose(); }

protected:
    zv::PhysicsNodeDesc mDesc;
};

// A box-shaped trigger volume (half extents hx, hy, hz) at a point; its
// trigger is set up by the caller.
zv::Ref<zv::TriggerObject> addTriggerVolume(LevelPlan& plan, const std::string& name, float x, float y, float z,
                                            float hx, float hy, float hz);

// A logic trigger at a point: once its condition (mode and threshold) holds
// over the watched characters (named characters, or what named triggers,
// spawns and formations stand for), it sends one activate event to the
// target and switches itself off. Placed off, it waits for an activate
// event to start watching.
zv::Ref<zv::LogicTrigger> placeLogicTrigger(LevelPlan& plan, const std::string& name, const zv::Vector4& at,
                                            std::int32_t mode, float threshold,
                                            const std::vector<std::string>& watched, const std::string& target,
                                            bool on = true);

// The sample machine: a cart body and a lid hinged to it along the back
// edge. Its joint file names the hinge "0".
inline const std::string cartMachine = "base/machine/demo/cart.mach";
void writeCartMachine();
void placeMachine(LevelPlan& plan, const std::string& file, float x, float y, float z);

// An item of the type at (x, y, z) in metres. A loose item (one that falls
// and is picked up) rests its lowest point at y, whatever its mesh's origin:
// a gun whose grip is its origin hangs its barrel and stock below it, and a
// box begun inside the floor is pushed through it by the first physics step.
// A mounted gun stands with its origin at y. Returns the item placed, or an
// invalid handle when the type is unknown.
zv::Ref<zv::ItemObject> addItem(LevelPlan& plan, zv::ItemType type, const zv::Vector4& position);
// Moves a loose item up or down so that its lowest point, as it is turned
// now, is at y (in the world's units).
void restItemAt(zv::ItemObject& item, float y);
// The item's mesh is made here when the content has none.
void placeItem(LevelPlan& plan, zv::ItemType type, const std::string& mesh, float x, float y, float z);
// A platform stands until a move event sends it somewhere.
zv::Ref<zv::PlatformObject> placePlatform(LevelPlan& plan, const std::string& mesh, float x, float y, float z);
// Glue that makes the named child follow the named parent, keeping the
// offset the two have when the level starts.
void placeGlue(LevelPlan& plan, const std::string& child, const std::string& parent);
// A group of trees, standing empty where they will grow.
void placeGroup(LevelPlan& plan, const zv::Vector4& at);

// A door in a doorway, hinged at the edge that stands at the given point
// (the leaf reaches 1.9 m along +z from it) and named so triggers can swing
// it.
void placeDoor(LevelPlan& plan, const std::string& name, const zv::Vector4& at);
// A point light; one placed off waits for an activate event.
zv::Ref<zv::LightObject> placeLight(LevelPlan& plan, const zv::Vector4& at, float r, float g, float b,
                                    bool on = true);
// A looping sound, placed only when the sound device started (null
// otherwise).
zv::Ref<zv::SoundObject> placeSound(LevelPlan& plan, const std::string& file, const zv::Vector4& at);

// Where the player starts; the yaw looks along -z at 0 and along +x at -90.
void placePlayerStart(LevelPlan& plan, const zv::Vector4& at, float yawDegrees);
// An invisible wall (player-blocking group 14) of the given half size.
void placeWall(LevelPlan& plan, const zv::Vector4& centre, const zv::Vector4& halfExtents);
void writeWallBlockMesh();
// A wall drawn as the stretched block: an ordinary collision box.
void placeBlockWall(LevelPlan& plan, const zv::Vector4& centre, const zv::Vector4& halfExtents);
void writeBuildingBlocks();
// A small two-storey house of blocks: one static mesh and one collider.
void placeBuilding(LevelPlan& plan, float x, float y, float z);
// A video camera, switched off until an activate event turns it on.
void placeVideoCamera(LevelPlan& plan, const zv::Vector4& at, float turn, const std::string& name = "");
// A frozen corpse ragdoll of the generated character lying on the floor.
void placeRagdoll(LevelPlan& plan, const zv::Vector4& at);

} // namespace content
