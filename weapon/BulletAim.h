#pragma once
// Where the player's hit-scan bullets go: the fire matrix's bloom or
// iron-sight sway, the auto-aim that turns it towards an enemy, the random
// cone of each bullet and the tracer's placement.
//
// Every random number comes from zv::globalRandom, in a fixed order: two for
// the bloom (none for an aimed shot with iron-sight bob), two per bullet for
// its spread (none without spread). A matrix's forward is its negative third
// axis, its translation the eye.
//
// Auto-aim: the cone's half-angle is the larger of the weapon's own angle
// and the difficulty's share of "autoaim.angle" (x 2, x 0.5, x 0 from easy to
// hard; a difficulty above 2 counts as hard). The hardest difficulty never
// aims for the player. Of the living enemy NPCs strictly inside the cone the
// one best in line wins, the earlier one in the character list on a tie; the
// matrix then turns sideways towards it and keeps its pitch.

#include <cstdint>

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {

class Object;

// The difficulty's auto-aim strength in degrees; 0 or less: no auto-aim.
float autoAimStrength();

// Turns m towards the best enemy NPC of the characters, for a weapon whose
// own cone is minimumAngle degrees; false (m unchanged) without a target or
// on the hardest difficulty. playerTeams: the team bits of the player's agent.
bool applyAutoAim(Matrix4& m, float minimumAngle, const Array<Ref<Object>>& characters, std::uint16_t playerTeams);
// The same over the current level's characters against the current player.
bool applyAutoAim(Matrix4& m, float minimumAngle);

// The bloom's random turn (a full turn about the forward axis, then up to
// bloom degrees off it), or with ironSightSway the sway angles exactly.
void spreadFireMatrix(Matrix4& m, float bloom, bool ironSightSway, float swayX, float swayY);

// One bullet from the eye along m's forward, turned by up to spreadDegrees
// in a cone uniform over its disc (the angle's sine is clamped to 1, so the
// widest cone is a half sphere).
Ray bulletRay(const Vector4& eye, const Matrix4& m, float spreadDegrees);

// The tracer's placement at the muzzle, looking along dir (its axes are not
// normalised); w is the translation's w.
Matrix4 tracerMatrix(const Vector4& dir, const Vector4& muzzle, float w);

// The team bits of the current player's agent; 0 without one.
std::uint16_t currentPlayerTeams();

} // namespace zv
