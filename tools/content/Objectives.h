#pragma once
// Mission objectives of the demo levels: the events that announce and
// complete them and their texts in the level's message table.

#include <string>

#include "core/Vector.h"
#include "tools/content/LevelPlan.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"

namespace content {

// An objective's announcement (its texts go into the level's message table)
// with its goal shown in the world on the named object, and its completion.
zv::Ref<zv::Event> announce(LevelPlan& plan, std::int32_t id, const std::string& description,
                            const std::string& failure, const std::string& goal);
zv::Ref<zv::Event> completion(std::int32_t id);
// The objective failed: the player is shown its failure text and the
// mission is lost (the game's failure grade, then the menu).
zv::Ref<zv::Event> failure(std::int32_t id);

// Where every mission ends: the hub's level.
inline const std::string hubLevel = "base/level/demo/ridge/ridge.hab";

// A message shown on the player's screen; its text goes into the level's
// message table.
zv::Ref<zv::Event> message(LevelPlan& plan, const std::string& text);

// A trigger volume that nothing walks into, fired by events or, when
// onStart is set, on the level's first frame.
zv::Ref<zv::TriggerObject> placeSignal(LevelPlan& plan, const std::string& name, const zv::Vector4& at,
                                       bool onStart);

// The level's end into the named level (the hub's for a mission, which
// marks the mission complete so the missions that need it unlock).
zv::Ref<zv::Event> leaveFor(const std::string& level);

// A mission's end on the trigger: `delay` seconds after it fires the
// objective is completed and the message shown, and `leave` seconds later
// the level ends, which completes the mission in the hub's record: into
// the next level when one is named (the hub's), else where it stands.
void placeMissionEnd(LevelPlan& plan, zv::Trigger& trigger, std::int32_t objective, const std::string& text,
                     float delay, float leave, const std::string& nextLevel);

// The depot's objective, reaching the time portal at the given point: the
// lever's pull announces it (its goal shown on the portal "depot_portal"),
// a volume around the portal completes it.
void placeDepotObjective(LevelPlan& plan, zv::Trigger& lever, const zv::Vector4& portal);

// The ridge's two objectives. The level's start announces the first, to
// scout the guard post (its goal shown on "post_soldier_1"); coming into the
// post's field, a box of half extents (fieldX, fieldZ) about the post,
// completes it and announces the second, to report at the hut (its goal
// shown on "hut_door"), so that the marker moves from the post to the hut.
// Using the hut (either of its use volumes, which open the hub's menus)
// completes the second: the ridge ends into the hub. Call it after the hut's
// objects are placed.
void placeRidgeObjectives(LevelPlan& plan, const zv::Vector4& post, float fieldX, float fieldZ);

} // namespace content
