#pragma once
// The base of every walking being: the animated character and through it the
// non-player characters and the player.
//
// A character stands on a box character controller, keeps a yaw-only
// orientation, integrates its own velocity under the world's gravity, steps
// up ledges, rides moving platforms, and keeps the numbers of its
// description (health, speeds, armour, flags). The player moves through the
// controller; every other character moves by casting rays at the ground,
// which is far cheaper for crowds.
//
//     zv::Ref<MyCharacter> guy = ...;           // a concrete subclass
//     guy->setHandle(guy);
//     guy->init(*zv::getGuyDesc("base/character/demo.guy"));
//     guy->addToLevel();
//     guy->setVelocity(zv::Vector4(3, 0, 0, 0));   // then update every frame
//
// Damage, health and death: Character_damage.cpp. The controller's hit
// callbacks: CharacterHitReport.h. Main thread only.

#include <cstdint>
#include <functional>
#include <limits>

#include "character/CharacterDesc.h"
#include "character/DamageInfo.h"
#include "character/ViewSway.h"
#include "core/Ref.h"
#include "sound/Footsteps.h"
#include "world/PhysicsObject.h"

class NxBoxController;
struct NxControllerShapeHit;
struct NxControllersHit;

namespace zv {

class AiBrain;
class HitReport;

// Kinds the character code tells apart.
inline constexpr ObjectKind playerKind = 6;
inline constexpr ObjectKind npcKind = 7;
inline constexpr ObjectKind platformKind = 41;

// The flash a shielded character shows where its armour stops a hit. The
// non-player character fills it when armour absorbs damage; the character
// lets it fade.
class ShieldNode {
public:
    virtual ~ShieldNode() = default;
    float flashTime = 0.0f;  // seconds of flash left
    float flashLevel = 0.0f; // flash time over "npc.shieldflash"
    Vector4 flashPosition;
};

class Character : public PhysicsObject {
public:
    Character();
    ~Character() override;

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    ObjectKind getKind() const override = 0;
    void setPosition(const Vector4& position) override;
    void rotateAboutAxis(int axis, float angle, bool worldAxes) override;
    void setTransform(const Matrix4& transform) override;
    Matrix4 getTransform() const override;
    void setVelocity(const Vector4& v) override { velocity = v; }
    void updateLod() override {}
    bool hasLevelOfDetail() const override { return false; }
    void update(float dt) override;
    void lateUpdate() override {}
    void updateVisible(float dt) override;
    void updateFromPhysics() override;
    void addToLevel() override;
    void removeFromLevel() override;
    void applyDamage(DamageInfo& damage, void* result) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    const char* getTypeName() const override { return "Character"; }
    Character* castToCharacter() override { return this; }
    bool isSavable() const override { return true; }
    using PhysicsObject::init;

    // Creates the controller; false (and a log line) when it cannot.
    virtual bool init(const CharacterSetup& setup);
    virtual void onShapeHit(const NxControllerShapeHit& hit);
    virtual void onControllerHit(const NxControllersHit& hit);
    virtual void followPlatform();
    virtual Matrix4 getViewMatrix() const;
    virtual Vector4 getViewOrigin() const;
    virtual void setAura(bool on) { description.special = on; }
    virtual void setOrangeAura(bool on) { description.interesting = on; }
    virtual void setHealth(float health);
    virtual float getHealth() const { return description.health; }
    virtual float getHealthFraction() const { return description.health / description.maxHealth; }
    // Switches the navigation agent on or off; while dead only the flag.
    virtual void setAgentActive(bool on);
    virtual bool isAgentActive() const { return active; }
    virtual void onKilled(const DamageInfo& kill);
    virtual void deathStep() {}
    virtual bool rotatesWithPlatform() const { return true; }
    virtual HitReport* createHitReport();

    void resetMotion();
    Vector4 getVelocity() const { return velocity; }
    Vector4 getFilteredVelocity() const { return filteredVelocity; }
    Vector4 getControllerExtents() const;
    bool setControllerExtents(const Vector3& extents);
    void setMoveSpeed(float speed) { moveSpeed = speed; }
    float getMoveSpeed() const { return moveSpeed; }
    // Moving faster than the description's run speed (the AI's sight notices
    // a running player sooner).
    bool isAboveRunSpeed() const { return description.runSpeed < moveSpeed; }
    void setFreeFlight(bool on) { description.freeFlight = on; }
    bool isFreeFlight() const { return description.freeFlight; }
    bool isOnGround() const { return alwaysGrounded || grounded || groundGraceTimer > 0.0f; }
    void refreshController();
    void placeOnGround(Vector4& point) const;
    void dropToGround(Vector4& point) const;
    void setPendingPlatform(const WeakRef<Object>& platform);
    Vector4 getSwayedViewOrigin() const;
    Matrix4 getEyeMatrix() const;
    Vector4 getEyePosition() const;
    // The eye point of the body standing at position: getEyePosition for
    // a caller that holds getPosition already.
    Vector4 eyePositionAt(const Vector4& position) const;
    Vector4 getViewDirection() const;

    bool hasNoHealth() const { return description.health <= 0.0f; }
    bool isDead() const { return deathTimer >= 0.0f || description.health <= 0.0f; }
    bool hasAura() const { return description.special; }
    bool hasOrangeAura() const { return description.interesting; }
    void setInvincible(bool on) { description.invincible = on; }
    bool isInvincible() const { return description.invincible; }
    bool isBuddha() const { return description.buddha; }
    void setMapMarked(bool on) { description.mapMarked = on; }
    // The formation the character marches with; empty when none.
    Ref<Object> getFormation() const { return formation; }
    void setFormation(const Ref<Object>& f) { formation = f; }
    // The brain of a thinking character; empty for the others.
    const Ref<AiBrain>& getBrain() const { return brain; }
    // The agent's team mask; false (mask 0) without an agent.
    bool getAiTeams(std::uint16_t& teams) const;
    void pushTransformToAgent() override;
    NxBoxController* getController() const { return controller; }
    const WeakRef<Object>& getCurrentPlatform() const { return currentPlatform; }

    // Fields, in the order the character keeps them.
    NxBoxController* controller = nullptr;
    CharacterDesc description;
    Vector4 bodySize;
    ViewSway viewSway;
    WeakRef<Object> currentPlatform;
    WeakRef<Object> pendingPlatform;
    Matrix4 platformMatrix;
    float lastDt = 0.1f;
    float immersion = 0.0f;
    float immersionTimer = 0.0f;
    float speedFactor = 1.0f;
    float horizontalSpeed = 0.0f;
    float moveSpeed = 0.0f;
    Vector4 lastSetPosition;
    Vector4 velocity;
    Vector4 displacement;
    Vector4 pendingDisplacement;
    float stepTargetHeight = -std::numeric_limits<float>::infinity();
    float slopeFactor = 1.0f;
    Vector4 filteredVelocity;
    Vector4 movementSample;
    float movementSampleTime = 0.0f;
    bool stuck = false;
    float motionThreshold = 0.0f;
    bool alwaysGrounded = false;
    bool grounded = false;
    bool rotateShapes = false;
    float groundGraceTimer = 0.0f;
    float groundGraceTime = 0.25f;
    Vector4 centreOffset;
    Matrix4 orientation;
    Matrix4 agentMatrix;
    HitReport* hitReport = nullptr;
    bool active = true;
    float corpseTime = 30.0f;
    float deathTimer = -1.0f;
    float nextMoanTime = 4.0f;
    std::int32_t deathStepCounter = 0;
    Vector4 damageDirectionSum;
    std::uint32_t activeGroups = 58; // groups 1, 3, 4 and 5
    float minMoveFactor = 0.25f;
    float invincibleTimer = -1.0f;
    float armorRegenDelayTimer = -1.0f;
    // The kill of the current death has been booked (counters, achievements);
    // a further hit on the body books nothing. Cleared when health returns.
    bool killBooked = false;
    // The death has been entered in the level's killed list and told to the
    // team; set by reportDeath, cleared with killBooked.
    bool deathReported = false;
    Footsteps footsteps;
    Ref<ShieldNode> shield;
    Ref<Object> formation;
    Ref<AiBrain> brain;

    // The first steps of a death, once per life: the level's killed list
    // (kills by the player) and the team alert (a character with a brain
    // that was not already dying). Character::onKilled runs it; a subclass
    // that must alert before its own death handling may call it first.
    void reportDeath(const DamageInfo& kill);

protected:
    void moveByRays(std::uint32_t& flags);
    void regenerate(float dt);
    void measureImmersion(float dt);
    void turnShapes();
    // Applies the part of the move the controller or rays allowed.
    std::uint32_t mCollisionFlags = 0;
    Vector4 mPreviousPosition;
    Vector4 mPendingForFilter;
};

// Console variables the character code reads (bound on first use).
struct CharacterSettings {
    float skin = 0.25f;           // "char.skin"
    float step = 1.0f;            // "char.step": the first setup's step height
    bool move = true;             // "character.move"
    float playerStepSmooth = 0.25f; // "player.stepsmooth"
    float npcStepSmooth = 10.0f;  // "npc.stepsmooth"
    float frictionHalfLife = 0.083f; // "player.frictionHL"
    float velocityFilter = 0.5f;  // "character.vel.filter"
    bool debug = true;            // "debug.character"
    float pushCoefficient = 1.0f; // "character.push-coeff"
    float shieldFlash = 0.8f;     // "npc.shieldflash"
};
extern CharacterSettings characterSettings;
void bindCharacterVariables();

} // namespace zv
