#pragma once
// Stun marbles (chasers): a hand of ten small marbles the player throws one
// at a time. Each thrown marble (zv::MarbleObject) looks for an enemy
// character with an aura or a shield within "marble.range", flies to it and
// circles it, holding its shield down and making it wince; when its fuse
// runs out next to an aura carrier it stuns that character (damage kind 13).
// A marble that finds nothing, or that the player calls back with the aim
// button, flies back and returns to the hand as one round; one going off at
// a character without an aura returns at once. A marble whose aura carrier
// vanishes bursts in an aura explosion.
//
//     zv::Ref<zv::Weapon> marbles(new zv::StunMarbles);
//
// One registry (zv::marbleTargets) maps a chased character to its marble, so
// two marbles never chase one character. An entry whose marble or character
// is gone no longer counts and is dropped at the next claim, so the registry
// never grows past the marbles in flight.
//
// Saved state: an unsigned 16-bit count of the marbles in flight; loading
// gives them back to the hand.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ai/ObjectFinder.h"
#include "core/Ref.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/GrenadeWeapon.h"

namespace zv {

class AnimLogic;
class Character;
class PEffect;
struct BoneModifier;
struct PEffectInstance;

class MarbleObject : public ExplosiveObject {
public:
    static constexpr ObjectKind kind = 42;

    MarbleObject();
    ~MarbleObject() override;

    // A marble of the description with its own handle, not in the level;
    // empty when its set-up fails.
    static Ref<MarbleObject> create(const Ref<GrenadeDesc>& description);

    ObjectKind getKind() const override { return kind; }
    const char* getTypeName() const override { return "Marble"; }
    void update(float dt) override;
    void addToVisibleSet(VisibleSet& set) override;
    void explode() override;
    void updateGuidance(float dt) override;
    virtual bool initMarble(const GrenadeDesc& description);

    // Called back by the player; at most once.
    void recall();
    // True when the candidate is in the registry and its marble still
    // exists.
    static bool isTargetTaken(const Ref<Object>& candidate);
    bool claimTarget(const Ref<Object>& candidate);
    void releaseTarget();
    // The nearest free enemy aura carrier or shielded character among the
    // finder's results (empty without one).
    Ref<Object> pickCandidate(const Vector4& from);

    SoundPool pickupSounds;
    Ref<Object> chaseTarget;
    ObjectFinder finder;
    bool auraTarget = false;
    bool recallRequested = false;
    bool recalled = false;
    float recallTime = 5.0f;
    Ref<PEffect> chaserEffect;
    Ref<PEffectInstance> chaserInstance;
    Ref<PEffect> lockEffect;
    Ref<PEffectInstance> lockInstance;
    Ref<PEffect> auraExplosionEffect;
    SoundPool misfireSounds;

private:
    // One sound of the pickup pool and one marble back in the player's hand.
    void returnToHand();
};

// A chased character's entry: the marble and the character itself, so that
// an entry whose character is gone can be told apart.
struct MarbleTarget {
    Ref<Object> marble;
    Ref<Object> target;
};
// Keyed by the character's object id.
extern std::map<std::uint64_t, MarbleTarget> marbleTargets;
// Drops the entries whose marble or character is gone.
void pruneMarbleTargets();
void clearMarbleTargets();

class StunMarbles : public GrenadeWeapon {
public:
    static constexpr int handSize = 10;

    StunMarbles();
    ~StunMarbles() override;

    // Always id 14 and its table name, with or without a description.
    WeaponType getType() const override { return weaponStunMarbles; }
    const char* getName() const override { return getWeaponDisplayName(weaponStunMarbles); }
    void aimIn(bool cancelReload) override;
    const std::u16string& getDisplayName() override;
    bool isEmpty() const override;
    void fireShot() override;
    void update(float dt, bool visible) override;
    bool readState(FileReadStream& in) override;
    bool writeState(FileWriteStream& out) override;
    Ref<ExplosiveObject> spawnExplosive(const Ref<GrenadeDesc>& desc) override;

    // The hand: marbles not in it hidden, the idle state by the count.
    void animate(float dt, bool skin) override;
    // The idle state for the count in hand: "Idle3" up to 3, "Idle2" up to
    // 6, else the plain idle.
    static const char* idleStateFor(std::int32_t inHand);
    // Marbles of the view model moved out of sight.
    int hiddenCount() const;
    // Marbles out that still exist.
    std::uint16_t liveCount() const;

    std::vector<Ref<BoneModifier>> hideModifiers;
    std::vector<Ref<MarbleObject>> liveMarbles;
    Ref<AnimLogic> animLogic;

private:
    Ref<BoneModifier> createHideModifier(const std::string& bone);
};

} // namespace zv
