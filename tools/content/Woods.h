#pragma once
// The woods mission: a wooded slope between the start in the south-west
// and an enemy battery of two cannons on the rise in the north-east. The
// player scouts the woods (their clearing), past a picket who runs for cover
// and a horseman who rides him down, then marks the guns with smoke, and
// the level ends back at the hub.

#include <string>

namespace content {

inline const std::string woodsLevel = "base/level/Antietam/AntietamBC/AntietamBC.hab";
// A horseman: the soldier riding a horse (a mesh carried on his pelvis that
// hides his legs under its caparison), with the mounted horse's profile.
inline constexpr const char* horsemanGuy = "base/character/horseman.guy";
inline constexpr const char* horseMesh = "base/character/horse/horse.mesh";
// The seconds from marking the guns to the level's end.
inline constexpr float woodsLeaveSeconds = 5.0f;

// The horse's mesh, its gaits' hoof beats and the horseman's description;
// after the soldiers and the AI profiles.
void writeHorseman();

// After the demo levels (the cannon's model) and the horseman.
void buildWoods();

} // namespace content
