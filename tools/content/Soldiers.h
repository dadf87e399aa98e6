#pragma once
// The non-player characters: the soldier, civilian and future soldier
// descriptions over the generated body, their animation logic, their voice
// with captions, the guard post's AI profile, the burn map, and the level
// records that place them.

#include <cstdint>
#include <string>

#include "core/Vector.h"
#include "weapon/WeaponType.h"

namespace content {

struct LevelPlan;

inline constexpr const char* soldierGuy = "base/character/soldier.guy";
inline constexpr const char* postSoldierGuy = "base/character/post_soldier.guy";
inline constexpr const char* civilianGuy = "base/character/civilian.guy";
// The villager's voice: the soldiers' lines, and the briefings he reads out
// in the hub (written with them).
inline constexpr const char* civilianVoice = "base/character/civilian.voice";
// A rifleman with a Nagant; every third Nagant made carries stick grenades.
inline constexpr const char* laneGrenadierGuy = "base/character/lane_grenadier.guy";
// A trench soldier with a machine pistol, a 98k slung across his chest and a
// laser sight on his head.
inline constexpr const char* trenchSoldierGuy = "base/character/ww1_german.guy";
// The crews of the guns that lob explosives: a field gunner with his
// artillery piece, a trench rocketeer, a gunner with the MA-22 launcher and a
// heavy grenadier.
inline constexpr const char* artilleryGunnerGuy = "base/character/artillery_gunner.guy";
inline constexpr const char* rocketeerGuy = "base/character/trench_rocketeer.guy";
inline constexpr const char* ma22GunnerGuy = "base/character/ma22_gunner.guy";
inline constexpr const char* heavyGrenadierGuy = "base/character/heavy_grenadier.guy";
// The farm's lava bombers, one for each of the bomb's three ranges: near,
// medium and far. Shorter-sighted than the farm's guards, and lobbing their
// bombs rather than closing in.
inline constexpr const char* lavaBomberNearGuy = "base/character/lava_bomber_near.guy";
inline constexpr const char* lavaBomberMediumGuy = "base/character/lava_bomber_medium.guy";
inline constexpr const char* lavaBomberFarGuy = "base/character/lava_bomber_far.guy";

// Writes every file of the characters; after the body and the AI profiles.
void buildSoldiers();

// The description lines every character shares: the generated body, its
// skeleton, animation logic and voice (lengths in metres: a description is
// written through guyInUnits).
const char* soldierBodyKeys();

// The description's item that puts the weapon's pick-up mesh in the right
// hand, muzzle ahead along the hand, at the world's size.
std::string heldWeaponItem(const char* weapon, zv::WeaponType type);

// One line of a voice file: its group, caption and the generated tone's
// pitch and length.
struct VoiceCue {
    const char* group;
    const char* caption;
    float pitch;
    float seconds;
};

// The cue's sound file (the folder, then its group in lower case, ".wav"),
// and its group as a voice file writes it (heard within radius).
std::string voiceFileName(const char* folder, const VoiceCue& cue);
std::string voiceGroupText(const VoiceCue& cue, const std::string& wav, int radius);

// An NPC of the description standing at the point (its feet), its body
// turned to face the point it looks at; alertTarget names the object it
// activates when it hears an enemy or a bullet passes it, spotTarget the one
// it activates when it first sights an enemy.
void placeNPC(LevelPlan& plan, const std::string& name, const std::string& guy, const zv::Vector4& at,
              const zv::Vector4& lookAt, std::int32_t aiMode = 0, const std::string& alertTarget = {},
              const std::string& spotTarget = {});
// The same with the aura of a character whose death is a paradox: its
// killer starts a time battle. The aura value is the character's
// specialness.
void placeAuraNPC(LevelPlan& plan, const std::string& name, const std::string& guy, const zv::Vector4& at,
                  const zv::Vector4& lookAt, float auraValue);

} // namespace content
