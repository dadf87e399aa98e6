#pragma once
// Explosive objects: one thrown, launched or propelled explosive in the
// world, a physical mesh object built from its own copy of a description
// (weapon/GrenadeDesc.h).
//
// It flies under the physics simulation, bounces with sounds, may steer
// towards a target point or object and may fire a motor; its fuse clock runs
// from creation, and once armed it explodes when the clock reaches the fuse
// (or at once on contact, or near the ground, as the description says):
// blast damage and pushes, 40 shrapnel traces, an explosion effect and
// sound, a rattle of the nearby player's view and a noise the AI hears.
//
//     zv::Ref<zv::ExplosiveObject> bomb =
//         zv::createExplosive("base/weapon/handbomb.gren", inheritedVelocity, true);
//     zv::launchExplosive(bomb, zv::Ray(origin, direction), speed, true);
//
// An explosive that is never launched stays unarmed. Explosives are never
// written to level files (kind 34); a saved game keeps those in flight
// (ExplosiveRecord below), so that after a load they fly on and go off.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "character/DamageInfo.h"
#include "physics/PhysicsNode.h"
#include "sound/SoundPool.h"
#include "weapon/GrenadeDesc.h"
#include "world/MeshObject.h"

namespace zv {

class PEffect;
class SoundEffect;

// An explosive in flight as a saved game keeps it, after the object head:
// the description file it was made from, its pose, its linear and angular
// velocity, its fuse as it stands (a contact or a bullet may have cut it
// short) and the fuse clock, the updates counted, and who threw it. The
// homing target and aim point are the launching weapon's and are not kept.
struct ExplosiveRecord {
    // Bits of the flag byte.
    static constexpr std::uint8_t armedBit = 1, touchedBit = 2, playerBit = 4, platformsBit = 8, killBit = 16;

    std::string descFile;
    Matrix4 pose;
    Vector4 velocity;
    Vector4 spin;
    float fuse = 0.0f;
    float fuseClock = 0.0f;
    std::uint16_t frameCount = 0;
    std::uint8_t flags = 0;
    std::uint16_t teams = 0;
};

// The fields after the object head; false (logged, naming the stream) when
// the stream ends inside them.
bool readExplosiveRecord(FileReadStream& in, ExplosiveRecord& record);
bool writeExplosiveRecord(FileWriteStream& out, const ExplosiveRecord& record);

// Bullets weaker than this never arm or set off an explosive.
inline constexpr float explosiveBulletThreshold = 20.0f;
// The collision groups shrapnel passes through.
inline constexpr std::uint32_t shrapnelExcludedGroups = 12;
inline constexpr int shrapnelCount = 40;
inline constexpr float shrapnelRange = 50.0f;

class ExplosiveObject : public MeshObject {
public:
    static constexpr ObjectKind kind = 34;

    ExplosiveObject();
    ~ExplosiveObject() override;

    // A new explosive from the description with its own handle, not in the
    // level; empty when its mesh object cannot be made.
    static Ref<ExplosiveObject> create(const GrenadeDesc& desc, const Vector4& inheritedVelocity);
    // An explosive in flight from a saved game's record (read in saved-game
    // bodies only). Empty when the record is cut short (the stream is then
    // marked unreadable) or when its description or mesh cannot be loaded
    // (logged; the record was read through and the load goes on).
    static Ref<ExplosiveObject> createFromLevel(FileReadStream& in);

    ObjectKind getKind() const override { return kind; }
    void update(float dt) override;
    void updateFromPhysics() override;
    void addToVisibleSet(VisibleSet& set) override;
    // Only bullets (kinds 0 and 1) above 20 count: an unarmed explosive is
    // armed one time in a hundred, an armed one goes off at the next update.
    void applyDamage(DamageInfo& damage, void* extra) override;
    void onContact(NxContactPair& pair, std::uint32_t events) override;
    // Kept by a saved game while it flies: launched, made from a cached
    // description file and not yet gone off.
    bool isSavable() const override;
    bool writeLevel(FileWriteStream& out) override;
    // The thrower of a player's explosive read from a save is the level's
    // player.
    void resolveReferences() override;
    void onAddedToLevel() override;
    const char* getTypeName() const override { return "Explosive"; }
    using MeshObject::init;

    virtual bool init(const GrenadeDesc& description, const Vector4& inheritedVelocity);
    virtual void explode();
    virtual void updateGuidance(float dt);
    // The motor: casing ejection, ignition and thrust of propelled
    // explosives.
    void updatePropulsion(float dt);
    // Each casing piece becomes a loose body for 15 s, pushed away from the
    // explosive's centre ("ma22.shell-force"); none is drawn with it after.
    // The pieces are in the particle group, which the player's projectiles
    // pass through: they start inside the shell and would shove it aside.
    void ejectCasing();

    void arm(bool on);
    // Blast records of a player's explosive count as the player's; its body
    // joins the player's projectiles' collision group.
    void setPlayerThrown(bool on);
    void setTargetPoint(const Ref<Vector4>& point) { targetPoint = point; }
    // Not owned: a target that leaves the world is simply no longer homed on.
    void setTarget(const Ref<Object>& object) { target = object.weak(); }
    DamageInfo& getDamageRecord() { return damage; }
    // The mesh turned to fly along v (nose first, or tail first with
    // flipMeshZ).
    void alignToVelocity(const Vector4& v);

    bool isArmed() const { return armed; }
    bool isTouched() const { return touched; }
    float getFuseClock() const { return fuseClock; }
    std::uint16_t getFrameCount() const { return frameCount; }
    const GrenadeDesc& getDesc() const { return desc; }

    // Fields, in the order the explosive keeps them.
    GrenadeDesc desc;
    DamageInfo damage;
    bool armed = false;
    float fuseClock = 0.0f;
    Ref<PEffect> explodeEffect;
    Ref<PEffect> trailEffect;
    Ref<PEffect> propulsionEffect;
    SoundPool explosionSounds;
    SoundPool throwSoundPool;
    SoundPool bounceSoundPool;
    SoundPool propulsionSoundPool;
    Ref<SoundEffect> incomingSound;
    bool touched = false;
    std::uint16_t frameCount = 0;
    ForceCommand homingCommand;
    Ref<Vector4> targetPoint;
    WeakRef<Object> target;
    Vector4 homingOffset;
    ForceCommand thrustCommand;
    ForceCommand liftCommand;
    std::vector<Ref<MeshInstance>> casingInstances;
    // The cache's name of the description it was made from; empty when it
    // was made from one of its own.
    std::string descFile;

private:
    // The angular velocity read from a save, given to the body once it is
    // in the level.
    Vector4 pendingSpin;
    bool hasPendingSpin = false;

    // Spawns the effect's particle objects here and glues each to this
    // explosive.
    void spawnGluedParticles(PEffect& effect);
};

// Closer than this to its aim point a homing explosive is not pulled.
inline constexpr float homingMinDistance = 1e-4f;
// The homing pull at that distance from the aim point: the force itself at
// 1, growing as the explosive closes in, 0.8 of it far away.
float homingPullOf(float homingForce, float distance);

// The volume of a bounce sound at the weighted contact speed: silent at 5,
// full from 15.
float bounceVolumeOf(float speed);
// Whether an update plays the throw sound: the first update after the
// launch, whatever the fuse clock. A varied fuse starts the clock below zero
// (it would stay below the step for many updates) or above the first step
// (the step would never pass it); either way the throw is heard once.
bool throwSoundDue(std::uint16_t updatesBefore);
// The rattle of the player's view at distance d from a blast of the radius:
// 4 at the centre down to 1 at three radii, none beyond.
float blastRattleOf(float distance, float radius);

// The cache's name of a description it holds; empty for any other.
std::string cachedGrenadeDescFile(const GrenadeDesc& description);

// The cached description of the file (or a fresh one without the cache)
// made into an explosive; empty when there is no description or no object.
Ref<ExplosiveObject> createExplosive(const std::string& descName, const Vector4& inheritedVelocity, bool useCache);
// Places the explosive at the ray's origin, adds it to the level, gives it
// the ray's direction times speed, arms it and marks who threw it; false for
// an empty handle.
bool launchExplosive(const Ref<ExplosiveObject>& explosive, const Ray& ray, float speed, bool playerThrown);

} // namespace zv
