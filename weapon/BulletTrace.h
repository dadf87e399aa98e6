#pragma once
// One bullet through the physics scene, in a single call.
//
// The player's and the NPCs' guns, exploding objects, blast shrapnel and
// placed effects all fire their bullets through zv::traceBullet:
//
//     zv::DamageInfo damage;                    // the caller fills type, amount,
//     damage.direction = Vector4(0, 0, 40, 0);  // push strength (its length),
//     damage.fromPlayer = 1;                    // scaryness, teams, attacker
//     zv::traceBullet(Ray(muzzle, aim), damage, 100.0f, 0, true);
//
// The bullet flies straight up to its range. With drop it then falls along a
// second, drooping ray; a shot raised to about 43 degrees carries farthest
// ("gun.drop.scale" times the range), a level one about 3.2 times. Whatever
// it hits within range takes the damage and shows its impact effect by
// surface material; a bullet that crossed water on the way splashes too.
// Every brain near the line of fire learns that a bullet passed.
//
// The trace fills the record's sourcePosition, hitPoint, hitNormal, hitShape
// and direction (the push keeps its length and takes the bullet's heading).
// Main thread only; keeps no state between calls.
//
// Console variables: "gun.drop" (weight of the bullet's own heading in the
// drop segment, 2.0) and "gun.drop.scale" (range multiplier at the best
// elevation, 4.0).

#include <cstdint>

#include "core/Matrix.h"
#include "core/Vector.h"

namespace zv {

struct DamageInfo;

// Groups a bullet can hit: objects, rooms, the player, NPCs, trees, thrown
// objects, ragdolls, items, bullet blockers, arrows and ghosts.
constexpr std::uint32_t bulletGroups = 0x4A16BAu;
// Only characters (groups 4 and 5), for a restricted trace.
constexpr std::uint32_t restrictedBulletGroups = 0x30u;
constexpr std::uint32_t waterGroups = 0x40u;
// An unlimited cast reaches this far: the physics layer's longest ray. No
// infinite lengths go to the physics scene.
constexpr float unlimitedBulletRange = 1.0e6f;
// Brains this far along the line of fire hear the bullet pass.
constexpr float bulletNoticeRange = 600.0f;

// One bullet from the ray's origin along its direction (normalised here; a
// zero direction traces nothing). range: 0 or less is unlimited and never
// drops. excludedGroups: collision groups to ignore (0 from the player's
// weapons). False only when the player's bullet stopped at a friendly NPC
// and did nothing; true otherwise, hit or miss.
bool traceBullet(const Ray& ray, DamageInfo& damage, float range, std::uint32_t excludedGroups, bool drop);

// How well the unit direction d is raised for distance: 1 at about 43
// degrees above level, about 0.732 for a level shot, less for steeper ones.
float bulletElevation(const Vector4& d);
// The drop segment's direction (not normalised) for unit direction d of
// elevation k: d points down, weighted by "gun.drop" against (1 - k).
Vector4 bulletDropDirection(const Vector4& d, float k);

} // namespace zv
