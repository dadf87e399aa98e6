#pragma once
// Bullet impacts: what the player sees and hears where a bullet, pellet,
// arrow, melee blow or burning ray hits.
//
// One hit (handleBulletHit) becomes, by the hit surface's physical material
// and the kind of damage: an impact effect with its sound (a squib,
// effects/Squib.h, from the impact table), a decal on the surface (bullet
// hole, ash mark), a blood splat on the wall behind a hit body, a ricochet
// and a destruction-layer impact. The module also keeps the global pools of
// melee smacks, ricochets, bullet fly-bys and horse hits.
//
//     zv::pmaterial::handleBulletHit(damage, hitObject, zv::pmaterial::Concrete, direction, point, normal, false);
//
// The world builds everything at each level load (initImpacts), steps it
// every frame (updateImpacts), gathers its systems with the visible sets
// (collectImpactSystems: the decal systems go to the set's impact-decal
// list, which the renderer's blood pass draws) and frees it with the caches.
//
// Content under "base/particle/impact/" (the squibs' effects),
// "base/particle/decal/" (the decal systems: flat sprites that never emit on
// their own; the code lays each decal in a free slot and the system's habits
// end it) and "base/sound/impact/".
//
// Console variables: "squib.debug" (log every hit), "squib.fardist" (beyond
// it a hit uses the far effect), "shield.dist" (where a force-field hit's
// effect sits along the bullet). Main thread only.

#include <cstdint>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "world/Object.h"
#include "platform/PhysicsSdk.h"

namespace zv {

class PSystem;
class SoundPool;
class Squib;
struct DamageInfo;
struct VisibleSet;

namespace pmaterial {

// Physical materials, as surface materials name them with MadeOf.
enum MadeOf : std::uint16_t {
    None = 0,
    Dirt = 1,
    Metal = 2,
    Wood = 3,
    Flesh = 4,
    Water = 5,
    Concrete = 6,
    Glass = 7,
    Cloth = 8,
    Silent = 9,
    Win = 10,
    Future = 11,
    Head = 12,
    materialCount = 13,
};
constexpr std::uint32_t damageTypeCount = 14;
constexpr std::uint32_t burningDamage = 11;
// The log's name of a material; "???" beyond the table.
const char* materialName(std::uint32_t material);

enum DecalSlot : int {
    decalWood = 0,
    decalMetal,
    decalDirt,
    decalAsh,
    decalBlood,
    decalConcrete,
    decalGlass,
    decalCloth,
    decalSlotCount
};

// One cell of the bullet-hole texture, with its size factors.
struct DecalCell {
    float uLeft, vTop, uRight, vBottom;
    float width, height;
};

struct ImpactSettings {
    bool debug = false;      // "squib.debug"
    float farDistance = 100; // "squib.fardist"
    float shieldDistance = -0.5f; // "shield.dist"
};
extern ImpactSettings impactSettings;

// [material][damage type][0 near, 1 far]; empty entries are null.
extern Ref<Squib> impactTable[materialCount][damageTypeCount][2];
extern Ref<PSystem> decalSystems[decalSlotCount];
extern Ref<SoundPool> smackSounds;
extern Ref<SoundPool> ricochetSounds;
extern Ref<SoundPool> flybySounds;
extern Ref<SoundPool> horseWhackSounds;

void initImpacts();
// Destroys every squib, pool and decal system at once (other handles read
// empty) and empties the slots.
void freeImpacts();
void updateImpacts(float dt);
void collectImpactSystems(VisibleSet& set);
// Whether the system is (a clone of) one of the decal systems, which are
// drawn from the set's impact-decal list, not from its particle lists.
bool isImpactDecalSystem(const PSystem& system);

// attach: the hit object moves, so the effect follows it and no decal is
// laid on it. The handle is released on return.
void handleBulletHit(const DamageInfo& damage, Ref<Object> hitObject, std::uint16_t material,
                     const Vector4& direction, const Vector4& position, const Vector4& normal, bool attach);
// The squib a hit uses: [type][far], [type][near], [0][far], [0][near],
// the first that exists; null for None, Silent and materials beyond the
// table.
Ref<Squib> selectSquib(std::uint16_t material, std::uint32_t type, bool far);
bool layDecal(std::uint16_t material, const Vector4& position, const Vector4& normal, std::uint32_t type);
bool playRicochet(std::uint16_t material, const Vector4& position);
bool playSmack(const Vector4& position);
bool playFlyby(const Vector4& position);
bool playHorseWhack(const Vector4& position);
void loadImpactSounds();
void loadDecalSystems();
void loadImpactTables();

// The blood splat on what stands behind a hit body: false when the ray
// finds nothing within reach, the surface is too broken up, or no decal
// could be laid.
bool splatBehind(const Vector4& position, const Vector4& direction);
const DecalCell& decalCell(int cell);
// The rotation part of a turn by the angle (degrees) about the axis, copied
// into matrix; its other elements are left as they are.
void makeAxisRotation(Matrix4& matrix, float angle, const Vector4& axis);

// Collects the triangle indices a mesh query reports, at most 128; full, it
// stops the query.
class NvxIndexReporter : public NxUserEntityReport<std::uint32_t> {
public:
    static constexpr std::uint32_t capacity = 128;
    bool onEvent(std::uint32_t count, std::uint32_t* indices) override;

    std::uint32_t indices[capacity] = {};
    std::uint32_t count = 0;
};

} // namespace pmaterial
} // namespace zv
