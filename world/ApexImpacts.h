#pragma once
// Impact effects of the destruction layer: two impact emitters placed at
// every level load, one for explosions and one for bullet hits, through
// which effects are spawned where things hit, culled by distance from the
// player with a bias against what lies behind the view.
//
// Explosion impacts are named (getApexImpactIndex); bullet impacts are chosen
// by the hit surface's physical material (0-12), the emitter's set named by
// the material's number. Every spawn returns at once while the layer is off
// or its emitter files are missing.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "core/Vector.h"

namespace zv {

enum ApexImpact : int {
    apexImpactNone = 0,
    apexImpactGrenade,
    apexImpactArtillery,
    apexImpactArtilleryMuzzle,
    apexImpactGunMuzzle,
    apexImpactBurn,
    apexImpactBurnFlesh,
    apexImpactHorse,
    apexImpactTinyForce,
    apexImpactLargeForce,
    apexImpactCount
};

struct ApexImpactSettings {
    bool impact = true;               // "apex.impact"
    bool materialImpact = true;       // "apex.materialimpact"
    float explosionCullDistance = 180.0f; // "apex.explosion.culldist"
    float explosionCullBias = 4.0f;   // "apex.explosion.cullbias"
    float bulletCullDistance = 50.0f; // "apex.bullet.culldist"
    float bulletCullBias = 3.0f;      // "apex.bullet.cullbias"
};
extern ApexImpactSettings apexImpactSettings;

void loadApexImpacts();
// The index of an impact name, ignoring case and slash kind; 0 ("none")
// with an error line for any other name.
int getApexImpactIndex(const std::string& name);
// The name of an impact index; "none" outside the impacts.
const char* getApexImpactName(int impact);
void spawnApexExplosionImpact(int impact, const Vector4& position, const Vector4& a, const Vector4& b);
void spawnApexBulletImpact(std::uint16_t material, const Vector4& position, const Vector4& a, const Vector4& b,
                           bool large);

// Whether an impact at the position is near enough for a viewer at viewer
// looking along viewDirection (unit length) with that field of view (degrees):
// its distance, grown by cullBias x distance for what lies off the view
// direction (fully behind counts double the bias), must stay below the cull
// distance, doubled for a zoomed view (below 25 degrees).
bool passesApexImpactCull(const Vector4& position, const Vector4& viewer, const Vector4& viewDirection,
                          float fieldOfView, float cullDistance, float cullBias);

// The impact-set tables as loaded (tests).
const int* apexExplosionSetTable();
const int* apexBulletSetTable();

} // namespace zv
