/*
 * Writes the binary assets of breakable and impact effects, and puts two kinds of breakable object
 * into a level plan. The chunked crate's file and the object that shows it are tied only by the
 * shared path constant, so both follow if it changes. Positions and sizes arrive in metres and
 * pass through units() before they are stored.
 */
#include "tools/content/Destruction.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ApexEmitter.h"
#include "platform/ForceFieldKit.h"
#include "tools/DestructibleSplit.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Units.h"
#include "world/ApexObject.h"
#include "world/DestructableObject.h"

namespace content {

namespace {

// The destruction layer's files: a crate cut into eight chunks, the two
// impact emitters and the footstep force field.
const std::string apexCrate = "base/apex/demo/crate.pda";

} // namespace

void writeApexContent() {
    std::vector<float> box;
    // The bits of c pick the corner: 4 for x, 2 for y, 1 for z, so c = 5 gives (0.5, 0, 0.5). With
    // y running from 0 to 1, the origin lies in the middle of the base, and a crate placed at y =
    // 0 stands on the floor.
    for (int c = 0; c < 8; ++c)
        box.insert(box.end(), {units(c & 4 ? 0.5f : -0.5f), units(c & 2 ? 1.0f : 0.0f), units(c & 1 ? 0.5f : -0.5f)});
    std::vector<std::uint8_t> bytes;
    NxWriteChunkedMesh("ZVDA", tools::splitIntoGrid(box, 2, 2, 2, 40.0f, crateMaterial), bytes);
    writeBinary(apexCrate, bytes);
    NxEmitterAssetData explosions;
    for (const char* name : {"none", "grenade", "artillery", "artilleryMuzzle", "gunMuzzle", "burn", "burnFlesh",
                             "horse", "tinyForce", "largeForce"})
        explosions.sets.push_back({name, 24, units(6.0f), 1.5f, 0.0f});
    NxWriteEmitterAsset(explosions, bytes);
    writeBinary("base/apex/impact_emitters/explosivesEmitter.iea", bytes);
    NxEmitterAssetData bullets;
    // The sets are named by number, "0" to "12", thirteen in all, since the bound is inclusive.
    for (int i = 0; i <= 12; ++i)
        bullets.sets.push_back({std::to_string(i), 6, units(3.0f), 0.6f, 0.0f});
    NxWriteEmitterAsset(bullets, bytes);
    writeBinary("base/apex/impact_emitters/smallArmsEmitter.iea", bytes);
    NxForceFieldDesc field;
    field.kernelConstant = NxVec3(0.0f, 4.0f, 0.0f);
    field.extents = NxVec3(units(0.3f), units(0.2f), units(0.3f));
    NXU::writeCollection({field}, bytes);
    writeBinary("base/apex/footstep.pff", bytes);
}

// A crate that breaks into its chunks (only while "UseApex" is on).
void placeApexCrate(LevelPlan& plan, float x, float y, float z) {
    zv::Ref<zv::ApexObject> crate(new zv::ApexObject);
    zv::Matrix4 pose;
    pose.setTranslation(zv::Vector3(units(x), units(y), units(z)));
    crate->setTransform(pose);
    crate->setAssetName(apexCrate);
    addObject(plan, crate);
}

// A destructable with its three conditions; a shot of 60 hurts it.
void placeDestructable(LevelPlan& plan, float x, float y, float z, const std::string& hurtEffect,
                       const std::string& deadEffect, const std::string& goodEffect, const std::string& deadTarget,
                       const std::string& name) {
    zv::Ref<zv::DestructableObject> target(new zv::DestructableObject);
    zv::Matrix4 pose;
    pose.setTranslation(zv::Vector3(units(x), units(y), units(z)));
    target->setTransform(pose);
    // The effects go in as good, hurt, dead, unlike this function's own parameters, which start
    // with hurt. A shot of 60 takes 100 down to 40, under the 50 mark but above zero.
    target->setup(goodEffect, hurtEffect, deadEffect, 100.0f, 50.0f, 1.0f, 0.0f);
    target->setTargets("", deadTarget);
    if (!name.empty())
        target->setName(name);
    addObject(plan, target);
}

} // namespace content
