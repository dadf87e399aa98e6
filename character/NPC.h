#pragma once
// Non-player characters: every soldier, civilian, heavy, knife fighter and
// rider the AI drives, friend or foe.
//
// An NPC is an animated character with a brain (chosen in onAddedToLevel by
// the AI profile its description names, ai/BrainFactory.h), a primary and a
// secondary NPC weapon (or the weapon of a mounted gun it operates), three
// stances that resize its controller, a delayed melee strike, a grenade
// thrown from a hand-held prop, an optional trail, the future soldiers' aura
// and two objects it activates when its brain spots an enemy or is alerted.
//
//     zv::Ref<zv::NPC> guy = zv::NPC::create(placement, "base/character/soldier.guy");
//     if (guy.isValid())
//         guy->addToLevel();           // the brain is chosen here
//
// The brain decides; the NPC moves its body where the brain's agent went
// (pullTransformFromAgent), fires, throws and strikes on the brain's orders,
// and reports events and damage back to it (NPC_events.cpp). The per-frame
// update, stances and the agent following live in NPC_update.cpp.
//
// .guy names read from level and save records resolve under "base/" only:
// absolute names, ".." and drive colons are refused with a log line.
// Main thread only.

#include <cstdint>
#include <string>

#include "character/AnimatedCharacter.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "weapon/NPCWeaponSlot.h"

namespace zv {

class Light;
class NPCWeapon;
class PEffect;
struct PEffectInstance;
class PSystem;
class Texture;

// One NPC's record in a level file, after the Object part. Fields appear by
// the stream's data version (see readNPCLevelRecord).
struct NPCLevelRecord {
    std::uint8_t aura = 0;
    bool hasAuraValue = false;
    float auraValue = 0.0f;
    std::uint8_t invincible = 0;
    std::uint8_t startDead = 0;
    std::uint8_t orangeAura = 0;
    Matrix4 placement;
    std::string guyName;
    std::uint8_t grenadesAllowed = 1;
    std::uint8_t playerDamageOnly = 0;
    std::uint8_t mapMarked = 0;
    std::int32_t aiMode = 0;
    std::string spotTarget;
    std::string alertTarget;
};

// Reads the fields the version carries; the others keep their defaults.
// False when the stream ran short.
bool readNPCLevelRecord(FileReadStream& in, int version, NPCLevelRecord& record);
bool writeNPCLevelRecord(FileWriteStream& out, int version, const NPCLevelRecord& record);

// The bit of the saved-flag byte that says the wounds follow the record.
inline constexpr std::uint8_t npcWoundsKeptBit = 2;
// The bit that says a dead body's fall follows the wounds.
inline constexpr std::uint8_t npcCorpseKeptBit = 4;
// The bit that says the body's removal time follows its fall.
inline constexpr std::uint8_t npcCorpseTimeKeptBit = 8;

// The NPC's own part of its saved state (after the Character's; the
// agent's and the brain's states follow it).
struct NPCStateRecord {
    float deathTimer = -1.0f;
    float shellShockTimer = -1.0f;
    std::int32_t stance = 0;
    // Bit 0 is the saved flag; bit 1 (woundsKept) says the health and
    // armour follow the record, so saves made before they were kept still
    // read.
    std::uint8_t savedFlag = 1;
    float effectVsNpc = 1.0f;
    float effectVsPlayer = 1.0f;
    // A scripted animation runs at a reference object.
    std::uint8_t animationPending = 0;
    std::string referenceName;
    std::string animationState;
    // The wounds taken so far: health and armour as they stood.
    bool woundsKept = false;
    float health = 0.0f;
    float armor = 0.0f;
    // A body lying dead: the state its fall plays, how far it has played,
    // the wound's zone and whether the body was laid down. A save made
    // before bodies were kept carries none, and its dead leave at the load.
    bool corpseKept = false;
    std::string deathState;
    float deathStateTime = 0.0f;
    std::int32_t woundZone = -1;
    std::uint8_t laidDown = 0;
    // When the body goes (the death timer's value); a save made before it
    // was kept carries none, and the body draws a new time at the load.
    bool corpseTimeKept = false;
    float corpseTime = 0.0f;
};

bool readNPCStateRecord(FileReadStream& in, NPCStateRecord& record);
bool writeNPCStateRecord(FileWriteStream& out, const NPCStateRecord& record);

// A .guy name from a record may be used: relative, below the data folder
// ("base/..."), without "..", drive colons, backslash roots or control
// characters.
bool isSafeGuyName(const std::string& name);
// What an aura character may call up in a time battle, loaded before it is
// needed: the two future soldiers' bodies and the time-stop sounds.
void preloadTimeBattle();
// The name with every control character replaced by '?', for log lines.
std::string printableName(const std::string& name);

// The strike's push: from the NPC toward the enemy, 50 units per unit of
// distance, so that a ragdoll flies away from the attacker.
Vector4 meleeStrikeDirection(const Vector4& npcPosition, const Vector4& enemyPosition);

// The body's heading when the animation turns in place: unchanged within 30
// degrees of the agent's heading (horizontal forward axes), else 30 degrees
// off it on the side the body was. Both are forward axes; the result is a
// unit horizontal forward axis.
Vector4 turnBodyTowardAgent(const Vector4& agentForward, const Vector4& bodyForward);

// Console variables of the NPCs (bound on first use).
struct NPCSettings {
    float shellShockTime = 30.0f; // "npc.shell-shock-time"
    float auraPushDistance = 50.0f; // "aura.pushdist"
    float auraPushScale = 1.0f;   // "aura.pushscale"
};
extern NPCSettings npcSettings;
void bindNPCVariables();

// The time battle's agents are soldiers. On arrival the agent's brain goes
// into zombie mode, seeking the reference, and the agent keeps acting in
// stopped time; the attack order turns a zombie brain to mode 0 attacking
// the target without limit.
void sendTimeAgentToward(Character& agent, Character& reference);
void orderTimeAgentAttack(Character& agent, Character& target);

// The burn-map texture every burning NPC's wounds use; loaded with each
// level and released with it.
void loadBurnMap();
void releaseBurnMap();
const Ref<Texture>& getBurnMap();

class NPC : public AnimatedCharacter {
public:
    static constexpr ObjectKind kind = 7;

    NPC();
    ~NPC() override;

    // ---- creation: empty on failure; the NPC holds its own handle ----
    static Ref<NPC> createFromLevel(FileReadStream& in);
    static Ref<NPC> create(const Matrix4& placement, const std::string& guyName);
    static Ref<NPC> createFromDescription(const Matrix4& placement, const Ref<GuyDesc>& desc);

    // ---- Object and character operations ----
    void postEvent(Ref<Event> event) override;
    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override { return kind; }
    void update(float dt) override;
    void lateUpdate() override {}
    void updateVisible(float dt) override;
    void onAddedToLevel() override;
    void onRemovedFromLevel() override {}
    void addToVisibleSet(VisibleSet& set) override;
    void drawDebug() override;
    void applyDamage(DamageInfo& damage, void* result) override;
    float getFrameMovement() const override { return frameContactDamage; }
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    void pullTransformFromAgent() override;
    bool isSavable() const override { return true; }
    void resolveReferences() override;
    bool init(FileReadStream& in) override;
    using AnimatedCharacter::init;
    void setAura(bool on) override;
    void setOrangeAura(bool on) override;
    void onKilled(const DamageInfo& kill) override;
    std::int32_t getStance() const override { return stance; }
    const char* getTypeName() const override { return "Character"; }

    // ---- the NPC's own ----
    virtual void fireWeapon(const Ref<Object>& target, std::int32_t mode, bool secondary);
    virtual void throwGrenade(const Ref<Object>& target);
    virtual void showGrenadeProp();
    virtual void startMeleeStrike();
    virtual void cancelMeleeStrike();
    virtual void reloadWeapon();
    // Set-up from a description at the placement; false when it cannot be
    // built.
    virtual bool init(const Matrix4& placement, const Ref<GuyDesc>& desc);
    virtual bool loadGuy(const Matrix4& placement, const std::string& guyName);

    std::int32_t setStance(std::int32_t requested);
    bool isCrouching() const { return stance == 1; }
    bool hasStanceChanged(std::int32_t* current = nullptr) const;
    void acknowledgeStance() { acknowledgedStance = stance; }
    bool canTakeStance(std::int32_t wanted) const;
    Vector4 getFiringOrigin(std::int32_t stanceIndex) const;
    Vector4 getFiringOrigin() const { return getFiringOrigin(stance); }
    const Ref<Object>& getMountedGun() const { return mountedGun; }
    void setMountedGun(const Ref<Object>& item);
    void setWeapon(const Ref<NPCWeapon>& weapon);
    const Ref<NPCWeapon>& getWeapon() const { return currentWeapon.ref(); }
    // The slot of the weapon in hand, which also answers whether it is empty.
    const NPCWeaponSlot& getWeaponSlot() const { return currentWeapon; }
    void activateSpotTarget();
    void activateAlertTarget();
    void setActsInStoppedTime(bool on) { actsInStoppedTime = on; }
    void updateAuraEffect();
    void placeWeapons();
    void aimWeapon(const Ref<Object>& target, const Ref<NPCWeapon>& weapon);

    // Fields, in the order the NPC keeps them.
    NPCWeaponSlot currentWeapon;
    Ref<NPCWeapon> ownWeapon;
    Ref<NPCWeapon> secondaryWeapon;
    Ref<PSystem> trailEffect;
    // The trail stands at the body once; after that it is moved, so that
    // what it emits in a frame lies along the way the body went.
    bool trailPlaced = false;
    std::int32_t stance = 0;
    std::int32_t acknowledgedStance = 0;
    bool grenadesAllowed = true;
    float frameContactDamage = 0.0f;
    float meleeTimer = 1000.0f;
    bool meleeArmed = false;
    float shellShockTimer = -1.0f;
    bool savedFlag = true;
    std::int32_t aiMode = 0;
    Ref<PEffect> auraEffect;
    Ref<PEffectInstance> auraEffectInstance;
    Ref<Light> auraLight;
    std::string spotTargetName;
    std::string alertTargetName;
    // The animation logic has the turn-in-place clips: standing, the body
    // keeps its heading while the agent's stays within 30 degrees of it, and
    // beyond that steps round onto the agent's heading over the turn clip
    // (never more than 30 degrees behind, turnBodyTowardAgent). A moving,
    // crouching or lying body faces its agent's way.
    bool turnsInPlace = false;
    // Seconds of the turn clip still to play; 0 when the body is not
    // turning.
    float turnInPlaceLeft = 0.0f;
    bool isTurningInPlace() const { return turnInPlaceLeft > 0.0f; }

private:
    // Every part of the skinned body takes the burn map in its burn slot:
    // the wounds the flames mark show charred.
    void burnBody();
    // The body's heading this frame when it turns in place.
    Vector4 turnInPlace(const Vector4& agentForward, const Vector4& bodyForward);
    // The seconds of the frame being updated.
    float frameSeconds = 0.0f;

    // The melee strike's timer ran out: the strike lands when the enemy is
    // within reach.
    void resolveMeleeStrike();
    // False while the NPC still walks to the animation's start point (the
    // event stays queued).
    bool startScriptedAnimation(const Ref<Event>& event, bool& consumed);
};

} // namespace zv
