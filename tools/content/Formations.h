#pragma once
// A drilled unit for the demo: the riflemen on the player's side and their
// officer, their short-sighted profile, the officer's voice, and the
// formation that holds them.

#include <string>

#include "ai/FormationObject.h"
#include "core/Ref.h"
#include "core/Vector.h"

namespace content {

struct LevelPlan;

inline constexpr const char* riflemanGuy = "base/character/rifleman.guy";
inline constexpr const char* officerGuy = "base/character/rifleman_officer.guy";
// The enemy's drilled riflemen and their officer: the guard's soldiers with
// the riflemen's profile (written with the village).
inline constexpr const char* columnRiflemanGuy = "base/character/column_rifleman.guy";
inline constexpr const char* columnOfficerGuy = "base/character/column_officer.guy";
// The officer's voice: the soldiers' lines and his orders with their
// captions ("Aim", "Fire", "Reload", "FireAtWill", "Walk", "March", "Run",
// "Halt", "Break", "Retreat", "FormLine", "KeepMoving", "WaitForIt", "Hold").
inline constexpr const char* officerVoice = "base/character/officer.voice";

// Writes the riflemen's descriptions and profile; after the soldiers.
void buildFormations();

// A formation of two rows of `members` riflemen with their officer, facing
// +z from the point turned by yaw degrees about the vertical (180 faces -z);
// the members are named <name>_1 ... and <name>_officer. The riflemen and
// the officer are of the descriptions given.
zv::Ref<zv::FormationObject> placeFormation(LevelPlan& plan, const std::string& name, const zv::Vector4& at,
                                            int members, float (*groundHeight)(float x, float z),
                                            float yaw = 0.0f, const char* memberGuy = riflemanGuy,
                                            const char* leaderGuy = officerGuy);

} // namespace content
