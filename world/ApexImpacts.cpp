/*
 * Spawns impact effects through two long-lived emitter objects instead of making one per hit.
 * loadApexImpacts replaces both objects and translates set names into the emitter's set indices,
 * kept in two tables. Each spawn then checks the layer, the emitter, its switch, the player, the
 * cull distance and the table range, in that order, before it emits. The load has to run before
 * spawns can have an effect, because the emitter references start out null.
 */
#include "world/ApexImpacts.h"

#include <cmath>
#include <cstdio>

#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "physics/ApexIntegration.h"
#include "platform/ApexEmitter.h"
#include "render/RenderGlobals.h"
#include "world/ApexObject.h"
#include "world/Level.h"

namespace zv {

ApexImpactSettings apexImpactSettings;

namespace {

// Indexed by ApexImpact, so the order must match the enum. The same strings are looked up as set
// names in the explosion emitter, so changing one affects both uses.
const char* const impactNames[apexImpactCount] = {"none", "grenade", "artillery", "artilleryMuzzle", "gunMuzzle",
                                                   "burn", "burnFlesh", "horse",   "tinyForce",       "largeForce"};
constexpr int bulletMaterials = 13;

Ref<ApexObject> explosionImpact;
Ref<ApexObject> bulletImpact;
int explosionSets[apexImpactCount] = {};
int bulletSets[bulletMaterials] = {};

// Called from the spawns, so the cull variables are bound at the first spawn that gets past its
// opening checks.
void bindImpactVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    ApexImpactSettings& s = apexImpactSettings;
    bindConsoleVariable("apex.explosion.culldist", &s.explosionCullDistance);
    bindConsoleVariable("apex.explosion.cullbias", &s.explosionCullBias);
    bindConsoleVariable("apex.bullet.culldist", &s.bulletCullDistance);
    bindConsoleVariable("apex.bullet.cullbias", &s.bulletCullBias);
}

// The cast relies on both references holding objects made from "iea" files, whose actors are
// emitters.
NxEmitterActor* emitterOf(const Ref<ApexObject>& object) {
    if (object.isNull() || !object->getActor())
        return nullptr;
    return static_cast<NxEmitterActor*>(object->getActor());
}

// Asks for an actor as well as an asset, so a table stays zero when its emitter could not be
// created.
NxEmitterAsset* emitterAssetOf(const Ref<ApexObject>& object) {
    return object.isValid() && object->getActor() ? static_cast<NxEmitterAsset*>(object->getAsset()) : nullptr;
}

Ref<ApexObject> placeImpactObject(const char* file) {
    Ref<ApexObject> object = ApexObject::create(file, Matrix4());
    if (object.isValid() && object->getActor()) {
        // Impact emitters never go into level or saved-game files.
        object->setPersistent(false);
        object->addToLevel();
    }
    // Returned even without an actor; emitterOf turns that case into null for the spawns.
    return object;
}

// The viewer: the current level's player, looking along its view direction.
bool viewer(Vector4& position, Vector4& direction) {
    Player* player = Player::current();
    if (!player)
        return false;
    position = player->getPosition();
    direction = player->getViewDirection();
    return true;
}

NxVec3 vec(const Vector4& v) {
    return NxVec3(v.x, v.y, v.z);
}

} // namespace

const int* apexExplosionSetTable() {
    return explosionSets;
}

const int* apexBulletSetTable() {
    return bulletSets;
}

void loadApexImpacts() {
    for (Ref<ApexObject>* old : {&explosionImpact, &bulletImpact})
        if (old->isValid())
            (*old)->setLifetime(0.0f);
    explosionImpact = Ref<ApexObject>();
    bulletImpact = Ref<ApexObject>();
    // Cleared before loading, so a missing file cannot leave indices of the previous emitter
    // behind.
    std::fill(std::begin(explosionSets), std::end(explosionSets), 0);
    std::fill(std::begin(bulletSets), std::end(bulletSets), 0);

    explosionImpact = placeImpactObject("base/apex/impact_emitters/explosivesEmitter.iea");
    if (NxEmitterAsset* asset = emitterAssetOf(explosionImpact))
        for (int i = 0; i < apexImpactCount; ++i)
            explosionSets[i] = asset->getSetIndex(impactNames[i]);
    bulletImpact = placeImpactObject("base/apex/impact_emitters/smallArmsEmitter.iea");
    if (NxEmitterAsset* asset = emitterAssetOf(bulletImpact))
        for (int i = 0; i < bulletMaterials; ++i) {
            char name[16];
            // Material 7 looks up the set named "7".
            std::snprintf(name, sizeof name, "%d", i);
            bulletSets[i] = asset->getSetIndex(name);
        }
    static auto material = bindConsoleVariable("apex.materialimpact", &apexImpactSettings.materialImpact);
    static auto impact = bindConsoleVariable("apex.impact", &apexImpactSettings.impact);
}

int getApexImpactIndex(const std::string& name) {
    for (int i = 0; i < apexImpactCount; ++i)
        if (pathEquals(name, impactNames[i]))
            return i;
    errorLog.write("Invalid ApexImpact name '", name, "'!\n");
    return apexImpactNone;
}

const char* getApexImpactName(int impact) {
    // Index 0, negative values and values past the table all give "none".
    return impact > 0 && impact < apexImpactCount ? impactNames[impact] : impactNames[apexImpactNone];
}

bool passesApexImpactCull(const Vector4& position, const Vector4& viewer, const Vector4& viewDirection,
                          float fieldOfView, float cullDistance, float cullBias) {
    const float dx = position.x - viewer.x, dy = position.y - viewer.y, dz = position.z - viewer.z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    // At the viewer itself there is no direction: it counts as straight ahead.
    float bias = 0.0f;
    if (dist > 0.0f) {
        // f is half the cosine of the angle to the view direction, so bias runs from 0 straight
        // ahead through 0.5 at the side to 1 directly behind.
        const float f = (viewDirection.x * dx + viewDirection.y * dy + viewDirection.z * dz) / dist * 0.5f;
        bias = 1.0f - (f + 0.5f);
    }
    // With the explosion defaults (180, bias 4), an impact 40 away counts as 40 ahead, 40 + 80 =
    // 120 at the side and 40 + 160 = 200 behind, where it is culled.
    const float effective = dist + cullBias * dist * bias;
    float limit = cullDistance;
    if (fieldOfView < 25.0f)
        limit *= 2.0f;
    return limit > effective;
}

void spawnApexExplosionImpact(int impact, const Vector4& position, const Vector4& a, const Vector4& b) {
    if (!apexSdk() || !emitterOf(explosionImpact) || !apexImpactSettings.impact)
        return;
    bindImpactVariables();
    Vector4 eye, direction;
    if (!viewer(eye, direction))
        return;
    if (!passesApexImpactCull(position, eye, direction, getFieldOfView(), apexImpactSettings.explosionCullDistance,
                              apexImpactSettings.explosionCullBias))
        return;
    // A name index outside the table is no impact.
    if (impact < 0 || impact >= apexImpactCount || explosionImpact.isNull())
        return;
    emitterOf(explosionImpact)->emit(vec(position), vec(a), vec(b), explosionSets[impact]);
}

void spawnApexBulletImpact(std::uint16_t material, const Vector4& position, const Vector4& a, const Vector4& b,
                           bool large) {
    if (!apexSdk() || !emitterOf(bulletImpact) || !apexImpactSettings.materialImpact)
        return;
    bindImpactVariables();
    Vector4 eye, direction;
    if (!viewer(eye, direction))
        return;
    // A copy, so doubling it leaves the setting alone. A large hit reaches 100 instead of the
    // default 50, and 200 in a zoomed view.
    float cullDistance = apexImpactSettings.bulletCullDistance;
    if (large)
        cullDistance *= 2.0f;
    if (!passesApexImpactCull(position, eye, direction, getFieldOfView(), cullDistance,
                              apexImpactSettings.bulletCullBias))
        return;
    // A material outside the table has no set.
    if (material >= bulletMaterials)
        return;
    emitterOf(bulletImpact)->emit(vec(position), vec(a), vec(b), bulletSets[material]);
    // A large hit adds the small explosion set at the same place. It comes after the bullet
    // checks, so a hit culled there, or one with a material outside the table, does not get it
    // either.
    if (large)
        if (NxEmitterActor* explosion = emitterOf(explosionImpact))
            explosion->emit(vec(position), vec(a), vec(b), explosionSets[apexImpactTinyForce]);
}

} // namespace zv
