#pragma once
// The base of every first-person weapon the player carries: ammunition
// counts, the timers of firing, reloading, drawing, lowering, melee, aiming
// and jams, the aim bloom, the sounds and the matrices that place the view
// model.
//
// The player's weapon inventory owns the weapons. Every frame it places each
// weapon it holds and advances it, visible only for the selected one, so a
// reload or a jam of a weapon put away runs on:
//
//     weapon->setTransform(view);
//     weapon->advance(dt, selected);
//
// Within a frame melee goes before a reload and a reload before drawing
// (only one of the three advances); firing runs only when the weapon is not
// being drawn; lowering, raising and a jam run on their own.
//
// The fire button runs the firing loop (Weapon_fire.cpp): one shot per
// cycle of fireTime, bursts, several shots in one long frame, the fire
// sounds (single shots, a pre-mixed burst, the seamless loop of an automatic
// weapon and the tail that lets the last shot ring out). The reload button
// starts a timed reload; a second press inside the quick-reload window
// speeds it up, outside it jams the weapon (Weapon_ammo.cpp). A melee blow
// strikes what lies along the barrel at a fixed moment of the swing
// (Weapon_melee.cpp). Aiming narrows the view and lays the zoom blur over
// it; the bloom grows with shots, turns and jumps and decays towards a rest
// value given by the stance; the view model is posed every frame from the
// aim, recoil, walk bob, sway, draw, melee, reload and lowering motions and
// the look lag (Weapon_aim.cpp).
//
// A ramp without length (a duration of 0 or less) is over as soon as it
// starts, and a zero half-life settles at once: no fraction divides by 0.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "character/DamageInfo.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "render/Texture.h"
#include "sound/SoundPool.h"
#include "weapon/WeaponType.h"

namespace zv {

class BlurLayer;
class FileReadStream;
class Font;
class FileWriteStream;
class Material;
class Mesh;
class Object;
class PEffect;
class SkinnedModel;
class SoundEffect;
class SmokeNode;
class UpgradeTable;
class WeaponDesc;
struct PEffectInstance;
struct VisibleSet;

// A timer of the weapon. While active the driver adds dt x rate to elapsed;
// it ends when duration <= elapsed. Every timer it ends is a ramp, and a
// ramp without length (duration 0 or less) is over at once.
struct WeaponTimer {
    explicit WeaponTimer(float duration) : duration(duration) {}

    void start() {
        active = true;
        elapsed = 0.0f;
        rate = 1.0f;
    }
    void advance(float dt) { elapsed += dt * rate; }
    bool hasEnded() const { return duration <= 0.0f || duration <= elapsed; }
    // How far the ramp has run, 0..1; 1 for a ramp without length.
    float progress() const;

    float rate = 1.0f;
    bool active = false;
    float elapsed = 0.0f;
    float duration;
};

class Weapon {
public:
    Weapon();
    virtual ~Weapon();
    Weapon(const Weapon&) = delete;
    Weapon& operator=(const Weapon&) = delete;

    // Re-reads the gun file's parameters with the owned upgrade levels.
    virtual void applyUpgrades(const UpgradeTable& table);
    // A blow along the barrel; false when refused (melee not allowed,
    // lowered, firing or already striking).
    virtual bool melee();
    // The lunging blow: the player is thrown at a target within
    // "melee.dist"; a plain blow for weapons that do not lunge.
    virtual bool meleeCharge();
    virtual void aimIn(bool cancelReload);
    virtual void aimOut(bool immediately);
    virtual void setTransform(const Matrix4& matrix) { transform = matrix; }
    // The view turned by these degrees (sideways, up and down) this frame.
    virtual void look(float dx, float dy);
    // The view model, in eye space.
    virtual void addToVisibleSet(VisibleSet& set);
    // The weapon's particle effects: the running copies of the muzzle flash.
    virtual void addEffects(VisibleSet& set);
    // With "gun.debug": a cross, the bloom's circle and the distance to
    // what the player looks at.
    virtual void drawDebugCrosshair();
    // The weapon's own marks over the view, drawn with the heads-up display.
    virtual void drawHud() {}
    virtual WeaponType getType() const { return weaponNone; }
    // A plain constant, not translated: the display name of the type here.
    virtual const char* getName() const { return getWeaponDisplayName(getType()); }
    // The translated name, fetched on first use by the classes that have a
    // translation key; the base returns the cache as it is.
    virtual const std::u16string& getDisplayName() { return displayName; }
    virtual bool isEmpty() const { return carriedRounds == 0 && loadedRounds == 0; }
    virtual bool isAmmoFull() const { return carriedRounds >= carriedAmmo; }
    virtual void addBloom(float amount) { bloom += amount; }
    virtual void readParameters(const Ref<WeaponDesc>& desc);
    // 0: nothing; 1: a single shot; more: the burst or the loop.
    virtual void playFireSound(int shots);
    // The trigger was released: a single shot rings out in phase with the
    // cut burst or loop.
    virtual void playFireTail();
    virtual void releaseTrigger() { releaseRequested = true; }
    // The matrix a shot leaves along: the placement as it is here; the
    // hit-scan guns turn it by auto-aim and the bloom.
    virtual Matrix4 getFireTransform() const { return transform; }
    // One discharge: bloom, a round, recoil, the muzzle light, the noise
    // the AI hears.
    virtual void fireShot();
    virtual void playDryFire();
    virtual void startReload();
    virtual void jam();
    virtual void quickReload();
    virtual void ready();
    virtual void playMeleeAnimation() {}
    virtual void raise();
    virtual void lower();
    virtual void update(float dt, bool visible);
    virtual void updateFiring(float dt);
    virtual bool readState(FileReadStream& in) {
        (void)in;
        return true;
    }
    virtual bool writeState(FileWriteStream& out) {
        (void)out;
        return true;
    }
    virtual void updateBob(float dt, bool visible);
    virtual void placeMesh();
    // Delivers the blow to the target found; false without one.
    virtual bool meleeHit();

    // The per-frame driver: fades, lowering and raising, the jam, then one
    // of melee, reload or drawing, firing, the aim transitions, the view
    // model.
    void advance(float dt, bool visible);
    // Ends the firing loop; an emptied magazine then reloads by itself.
    void stopFiring();
    // One frame of a blow: the target search, the hit, the end.
    void stepMelee(float dt);
    // Takes the zoom blur off the view.
    void dropZoomBlur();
    // The bloom decays towards the rest value of the stance or the aim.
    void updateBloom(float dt);
    // A weapon switched to: no burst, the draw starts, the aim ends at once.
    void startDraw();
    void resetAndRaise();
    // Fire button down: firing starts unless a hard burst is unfinished, the
    // weapon fires, reloads, is jammed, un-aims, aims in exclusively, is
    // lowered, strikes, the player sprints or a cycle has no length; a
    // press refused during a reload tries the quick reload.
    void pullTrigger();
    // Fire button up: a soft burst stops at once, a hard one fires to its
    // end.
    void letGoTrigger();
    // Reload button: starts the reload, or during one tries the quick
    // reload. Refused with infinite ammunition, a full magazine, no reserve
    // or while jammed.
    void reload();
    void finishReload();
    // The reload's progress eased at both ends, 0..1 (frozen during a jam).
    float getReloadProgress() const;
    bool isInQuickReloadWindow() const;

    // One single-shot sound; its file is kept in the WAV cache until the
    // burst or loop sounds are mixed from it.
    void addFireSound(const std::string& path);
    // The burst sound of a hard burst, else the loop of an automatic weapon.
    void buildFireSoundBanks();
    // The flash every shot starts, read with caching; a file that does not
    // load leaves none (then a shot has neither flash nor its light).
    void setMuzzleEffect(const std::string& path);
    // A short flickering light at the muzzle point.
    void spawnMuzzleFlashLight(const Vector4& colour, float lifetime, float radius);
    // Where the muzzle light shines and a plain weapon smokes: weaponLength
    // ahead of the weapon's origin along its barrel. The flash and the
    // tracers of a gun with a view model leave from its muzzle bone.
    Vector4 muzzlePoint() const;

    // Releases the old target and looks for a new one along the barrel
    // within reach, then along its heading level; false when nothing may be
    // struck (a friend is never).
    bool findMeleeTarget(float reach);

    void setViewMatrix(const Matrix4& matrix) { viewMatrix = matrix; }
    void setStance(std::int32_t value) { stance = value; }
    void setBobRate(float speed) { bobRate = speed / 2.2f; }
    float getAimZoom() const { return aimZoom; }
    float getAimFraction() const;
    void startRecoil();
    // The kick at t seconds after it started: recoilOffset, recoilPitch.
    void computeRecoil(float t);
    struct Bob {
        float x, y, yaw, pitch;
    };
    Bob computeBob(float phase) const;
    // swayX, swayY from the phase and the bloom.
    void computeSway(float phase);
    // The lag of this frame (sideways, up and down), in view units.
    void updateLookLag(float dt, float& lagX, float& lagY);
    std::int32_t getLoadedRounds() const { return loadedRounds; }
    std::int32_t getReserveRounds() const { return noReserve ? 0 : carriedRounds; }
    bool hasInfiniteAmmo() const { return infiniteAmmo; }
    // Both counts: the magazine is capped at its size with the excess
    // carried, the reserve at its largest. An empty magazine reloads. A
    // weapon without a magazine keeps its counts.
    void setAmmo(std::int32_t loaded, std::int32_t carried);
    // Adds rounds to the reserve (to the magazine for a weapon without
    // one); false when nothing changed.
    bool addAmmo(std::int32_t n);
    void useRounds(std::int32_t n);
    // Where a dropped weapon's pick-up appears: the model offset raised by
    // 0.15, through the weapon's placement.
    Vector4 getDropPoint() const;
    // Every chunk of the view model whose name holds "player_arm" takes the
    // material.
    void setArmMaterial(const Ref<Material>& material);

    bool isReloading() const { return reloadTimer.active; }
    bool isJammed() const { return jamTimer.active; }
    bool isFiring() const { return fireTimer.active; }
    bool isLowered() const { return lowerTimer.active; }
    bool isInMelee() const { return meleeTimer.active; }
    // A burst that must fire to its end before the trigger pulls again.
    bool isHardBurstUnfinished() const;
    // The lowering has run past 93% of its time.
    bool isFullyLowered() const {
        return lowerTimer.active && lowerTimer.elapsed >= 0.93f * lowerTimer.duration;
    }

    Ref<SkinnedModel> viewModel;
    Ref<Font> debugFont;
    SoundPool fireSounds;
    SoundPool burstSounds;
    SoundPool loopStartSounds;
    SoundPool loopSounds;
    Ref<SoundEffect> cycleSound;
    Ref<SoundEffect> reloadSound;
    Ref<SoundEffect> dryFireSound;
    Ref<SoundEffect> readySound;
    Ref<SoundEffect> jamSound;
    Ref<SoundEffect> jamNotifySound;
    Ref<SoundEffect> quickReloadSound;
    Ref<SoundEffect> lastRoundSound;
    SoundPool swishSounds;
    Ref<SoundEffect> aimInSound;
    Ref<SoundEffect> aimOutSound;
    Ref<Texture> hudTexture;
    Ref<Texture> zoomBlurTexture;
    Ref<BlurLayer> zoomBlurLayer;
    // The muzzle flash, and the copy of it the last shot started (it reads
    // empty once the copy has burnt out).
    Ref<PEffect> muzzleEffect;
    Ref<PEffectInstance> muzzleInstance;
    bool reticle = true;
    bool ironSights = true;
    bool ironSightBob = true;
    bool quickReloadEnabled = true;
    float sweetSpot[2] = {0.0f, 0.0f};
    Matrix4 transform;
    Matrix4 viewOffset;
    Matrix4 viewMatrix;
    Matrix4 meshOffsetMatrix;
    Vector4 meshOffset;
    Vector4 aimOffset;
    Vector4 currentAimOffset;
    float aimAngle[2] = {0.0f, 0.0f};
    float swayX = 0.0f;
    float swayY = 0.0f;
    float overlaySize = 0.065f;
    float damageForce = 800.0f;
    bool droppable = true;
    WeaponTimer fireTimer{1.0f};
    bool exclusiveAim = false;
    bool releaseRequested = false;
    bool semiAutomatic = false;
    bool meleeViewMotion = true;
    bool reloadViewMotion = true;
    bool noAutoReloadWhileAiming = false;
    WeaponTimer reloadTimer{1.0f};
    WeaponTimer readyTimer{1.0f};
    WeaponTimer raiseTimer{0.5f};
    WeaponTimer lowerTimer{0.5f};
    WeaponTimer meleeTimer{0.5f};
    WeaponTimer aimInTimer{0.0f};
    WeaponTimer aimOutTimer{0.0f};
    WeaponTimer jamTimer{3.0f};
    bool quickReloaded = false;
    float quickReloadSpeed = 2.0f;
    bool meleeEnabled = true;
    float damage[2] = {0.0f, 0.0f};
    float weaponLength = 1.0f;
    bool aiming = false;
    // No gun file that aims leaves it out; until one gives it the view does
    // not zoom.
    float aimZoom = 1.0f;
    Vector4 loweredOffset{0.0f, -0.3f, 0.0f, 0.0f};
    float loweredAngle[2] = {-30.0f, 10.0f};
    float reloadDip = 1.0f;
    float readyAngle = 75.0f;
    float rattle = 1.0f;
    float fireStopFade = 0.0f;
    float blockedShotFade = 0.0f;
    // 0 sprint, 1 run, 2 stand, 3 duck.
    std::int32_t stance = 2;
    float bloom = 0.1f;
    float restBloom = 0.1f;
    float duckAimBloom = 0.05f;
    float standAimBloom = 0.1f;
    float runAimBloom = 2.0f;
    float zoomAimBloom = 0.0f;
    float zoomAimBloomHalfLife = 0.125f;
    float aimBloomHalfLife = 0.25f;
    float aimBloomFire = 0.05f;
    float aimBloomReady = 0.15f;
    float aimBloomLook = 0.1f;
    // The bloom's decay factor for the last frame's time and half-life:
    // every weapon held decays every frame, mostly with the same two.
    float bloomDecayTime = 0.0f;
    float bloomDecayHalfLife = 0.0f;
    float bloomDecayFactor = 1.0f;
    std::uint32_t burstCount = 0;
    std::uint32_t burstSize = 0;
    bool softBurst = false;
    std::int32_t shotsToSound = 0;
    std::int32_t soundGroupSize = 7;
    float lookLagDecay = 0.1f;
    float lookLagScale = 0.004f;
    float soundRadius = 120.0f;
    float scaryness = 0.0f;
    Vector4 flareOffset{0.1f, 0.0f, -1.0f, 0.0f};
    float meleeForce = 50.0f;
    float meleeHitTime = 0.0f;
    Vector4 meleeOffset{-0.85f, 0.2f, -0.3f, 1.0f};
    Vector4 meleeAxis{0.3f, 1.0f, 0.0f, 0.0f};
    float meleeAngle = 30.0f;
    Vector4 meleeOffset2;
    // Refilled by every target search; the amount stays 100.
    DamageInfo meleeDamage;
    Ref<Object> meleeTarget;
    float lookDelta[2] = {0.0f, 0.0f};
    float lookLag[2] = {0.0f, 0.0f};
    float lookLagWeight[2] = {1.0f, 1.0f};
    bool recoiling = false;
    float recoilOffset = 0.0f;
    float recoilPitch = 0.0f;
    float recoilSecondary = 0.0f;
    float recoilElapsed = 0.0f;
    float recoilDistance = 0.0f;
    float recoilAngle = 0.0f;
    float recoilTime = 0.0f;
    float recoilRecoverTime = 0.0f;
    float muzzleClimb[4] = {-0.6f, -0.4f, 0.6f, 0.4f};
    float aimMuzzleClimb[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float bobRate = 1.0f;
    float bobPhase = 0.0f;
    float bobAmount = 0.05f;
    // Magazine size; negative: no magazine, the weapon never runs dry.
    std::int32_t loadedAmmo = 0;
    std::int32_t loadedRounds = 0;
    // The largest reserve.
    std::int32_t carriedAmmo = 0;
    std::int32_t carriedRounds = 0;
    bool firedThisFrame = false;
    bool infiniteAmmo = false;
    // Set when the gun file gives no reserve: reloads never start.
    bool noReserve = false;
    bool meleeLunge = false;
    bool lungeEnabled = false;
    // A stationary weapon: the inventory keeps it apart from the carried ones.
    bool mounted = false;
    float aimLimit[2] = {90.0f, 90.0f};
    bool quickReloadTried = false;
    float reloadDoneSlack = 0.85f;
    float fireDelay = 0.0f;
    std::u16string displayName;
    // 0 sidearm, 1 rifle, 2 grenade, 3 uber: the row of the upgrade table.
    std::int32_t weaponClass = 1;
};

// A weapon of the id with the base's behaviour, its gun file's values and
// the id's names, and no view model: what the player weapon factory makes
// for an id none of the weapon classes answers.
//
// It smokes at its muzzle point as a view model's muzzle would: a shot
// lights a trail that fades in over "smoke.starttime" seconds and out over
// "smoke.time" ("smoke" off at creation: no trail).
class PlainWeapon : public Weapon {
public:
    explicit PlainWeapon(WeaponType type);
    ~PlainWeapon() override;

    WeaponType getType() const override { return mType; }
    const char* getName() const override;
    const std::u16string& getDisplayName() override;
    void fireShot() override;
    void updateBob(float dt, bool visible) override;
    void addToVisibleSet(VisibleSet& set) override;

    // Makes the smoke trail when "smoke" is on.
    void setUpSmoke();
    const Ref<SmokeNode>& getSmoke() const { return mSmoke; }
    float getSmokeTime() const { return mSmokeTime; }

private:
    WeaponType mType;
    Ref<SmokeNode> mSmoke;
    // Seconds of fade-out and of fade-in left.
    float mSmokeTime = 0.0f;
    float mSmokeStartTime = 0.0f;
};

// A weapon of the id, its gun file read with no upgrades; empty for ids
// without a player weapon (0, 21 and 29 up, and ids outside the table).
Ref<Weapon> createWeapon(WeaponType type);

// The weapon icons the heads-up display shows, one per type. The second
// path is loaded into the texture cache beside it. Types outside the table
// have none.
void setWeaponIcon(WeaponType type, const std::string& path, const std::string& secondPath);
Ref<Texture> getWeaponIcon(WeaponType type);
void clearWeaponIcons();

// Each system of a running effect copy at the matrix: as its local transform
// when it simulates in local space, else as its world transform (a moving
// emitter, whose particles stay where they were let go).
void placeEffectSystems(PEffectInstance* instance, const Matrix4& m);

// The filtering every view model's textures take, the arms' included.
constexpr float viewModelAnisotropy = 4.0f;
// Every material of the mesh gets that anisotropy.
void setMeshAnisotropy(const Ref<Mesh>& mesh, float value);

// A value decaying towards rest, its gap shrunk by the factor. A gap too
// small to matter closes: the value never sinks into denormal numbers, whose
// arithmetic would slow every frame after.
inline float decayTowards(float value, float rest, float factor) {
    const float gap = (value - rest) * factor;
    return gap > -1e-6f && gap < 1e-6f ? rest : rest + gap;
}

// Where a weapon placement puts the weapon's origin (w 1).
inline Vector4 weaponOrigin(const Matrix4& placement) {
    return Vector4(placement.M[12], placement.M[13], placement.M[14], 1.0f);
}

// A light that flickers once over its lifetime and then removes itself;
// none (a null reference) below render quality 1.
Ref<Object> spawnMuzzleLight(const Vector4& position, const Vector4& colour, float lifetime, float radius);

// "player.friendlyfire": the player's bullets hurt friendly characters.
extern bool playerFriendlyFire;
// "gun.debug": the weapon in hand draws its debug crosshair.
extern bool gunDebug;

} // namespace zv
