// The player's frame: timers, eye, field of view, exhaustion, sliding,
// movement and landing.
#include <cmath>

#include "character/Player.h"
#include "ai/AiEntity.h"
#include "ai/FormationObject.h"
#include "core/ConsoleVariable.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "render/LevelOfDetail.h"
#include "render/RenderGlobals.h"
#include "nature/Grass.h"

namespace zv {

namespace {

// Exhaustion runs from 0 to this; above panting it is heard.
constexpr float exhaustionLimit = 35.0f;
constexpr float pantingExhaustion = 25.0f;
// Degrees per second the field of view closes its gap at (during a
// cutscene: cutsceneFovSpeed).
constexpr float fovSpeed = 130.0f;
constexpr float cutsceneFovSpeed = 50.0f;
// Frames between two tests of the ground's slope.
constexpr std::int16_t slideInterval = 7;
// The collision groups the slope ray sees.
constexpr std::uint32_t slideGroups = 0x816aau;
// The damage type of a fall.
constexpr std::uint32_t fallDamage = 6;
// The march: the AI entity's speed in the ranks, and its speed for each
// pace a formation keeps (walk, march, run); the distance from the meeting
// place within which the player falls in; how fast the entity takes up its
// pace.
constexpr float rankSpeed = 15.0f;
constexpr float paceSpeeds[3] = {4.0f, 6.7f, 13.5f};
constexpr float fallInDistance = 5.0f;
constexpr float marchAcceleration = 10.0f;

bool held(const Player& p, int id) {
    const Action* a = p.findAction(id);
    return a && a->isActive();
}

} // namespace

void Player::updateCliffLean() {
    Vector4 e = eyeOffset;
    if (woundedInBattle) {
        e.y *= woundedEyeFactor;
    } else if (!cutsceneActive) {
        float h = e.y;
        if (standPending || held(*this, actDuck) || mainWeapons.isActiveWeaponMounted())
            h *= playerSettings.duck;
        const float l = std::fabs(lean);
        const float y1 = h * (1.0f - l) + h * playerSettings.cliffLeanHeight * l;
        e.y = y1 * (1.0f - l) + 0.75f * y1 * l;
        if (!getCurrentPlatform().isValid())
            e.x = eyeOffset.x + 1.3f * lean;
        e.z = eyeOffset.z - forwardLean * playerSettings.cliffLeanForward;
    }
    viewSway.leanMatrix.setIdentity();
    viewSway.setEyeOffset(Vector3(e.x, e.y, e.z));
}

void Player::update(float rawDt) {
    bindPlayerVariables();
    eyeDrop *= halfLifeFactor(playerSettings.duckSpeed, rawDt);
    if (landingDip > 0.0f)
        landingDip *= halfLifeFactor(1.0f, rawDt);
    if (earthquake)
        earthquake->update(rawDt, &viewSway);
    updateCliffLean();
    updateSnapBack(rawDt);

    const float dt = rawDt * timeScale;
    if (tutorialTimer > 0.0f) {
        tutorialTimer -= dt;
        if (tutorialTimer <= 0.0f) {
            for (int i = 1; i < 6; ++i)
                hintFlags[i] = false;
            clearTutorialPrompt();
        }
    }
    nearDeathCooldown -= dt;
    if (healDelay > 0.0f) {
        healDelay -= dt;
        if (healDelay <= 0.0f)
            setHealth(description.maxHealth);
    }

    // The ranks the player was given: their formation, meeting place and
    // pace. In the ranks the player's speed is the formation's.
    auto* formation = dynamic_cast<FormationObject*>(getFormation().get());
    const FormationSlot* rank =
        formation && formationSlot >= 0 && static_cast<std::size_t>(formationSlot) < formation->slots.size()
            ? formation->slots[static_cast<std::size_t>(formationSlot)].get()
            : nullptr;
    const float speed = inFormation && formation && formation->getAiEntity().isValid()
                            ? formation->getAiEntity()->getSpeed()
                            : horizontalSpeed;
    Weapon* weapon = mainWeapons.activeWeapon();
    if (weapon && weapon->getType() == weaponStunMarbles && weapon->isEmpty()) {
        mainWeapons.dropActiveWeapon(false);
        mainWeapons.compactSlots(2);
        weapon = mainWeapons.activeWeapon();
    }
    // The stance sets the weapon's bloom: ducked, standing, running fast,
    // sprinting.
    if (weapon) {
        std::int32_t stance = held(*this, actDuck) && !woundedInBattle ? 3 : 2;
        if (speed >= 0.75f * description.runSpeed)
            stance = isSprinting() ? 0 : 1;
        weapon->setStance(stance);
    }

    if (cutsceneActive)
        targetFieldOfView = cutsceneFieldOfView;
    else if (weapon)
        targetFieldOfView = (1.0f - weapon->getAimFraction()) * playerSettings.fov +
                            weapon->getAimFraction() * weapon->getAimZoom() * playerSettings.fov;
    else
        targetFieldOfView = playerSettings.fov;
    postEffects.update(dt);
    if (postBlendTime > 0.0f)
        postBlendTime = std::max(0.0f, postBlendTime - dt);

    // Speeds follow "player.speed" (which starts at the description's run
    // speed) and the base field of view follows "player.fov".
    if (lastAppliedSpeed == 0.0f) {
        if (playerSettings.speed == 0.0f)
            playerSettings.speed = description.runSpeed;
        static auto speedVariable = bindConsoleVariable("player.speed", &playerSettings.speed);
        lastAppliedSpeed = description.runSpeed;
    }
    if (playerSettings.speed != lastAppliedSpeed && description.runSpeed > 0.0f) {
        const float k = playerSettings.speed / description.runSpeed;
        description.walkSpeed *= k;
        description.sprintSpeed *= k;
        description.runSpeed = playerSettings.speed;
        lastAppliedSpeed = playerSettings.speed;
    }
    if (lastAppliedFov == 0.0f)
        lastAppliedFov = playerSettings.fov;
    if (playerSettings.fov != lastAppliedFov) {
        targetFieldOfView = playerSettings.fov;
        lastAppliedFov = playerSettings.fov;
    }

    const float gap = targetFieldOfView - fieldOfView;
    if (std::fabs(gap) > 0.01f) {
        const float step = (cutsceneActive ? cutsceneFovSpeed : fovSpeed) * dt;
        fieldOfView = std::fabs(gap) <= step ? targetFieldOfView : fieldOfView + std::copysign(step, gap);
        if (camera) {
            Matrix4 projection;
            camera->setProjection(projection, fieldOfView, 0.4f, -1.0f);
            setProjectionMatrix(projection);
        }
    }
    if (fieldOfView > 0.0f)
        setLodScale(playerSettings.fov / fieldOfView);

    viewSway.update(viewAngles[0], dt);
    orientation.setRotation3x3(viewAngles[1], 0.0f, 1.0f, 0.0f);

    if (held(*this, actSprint) && velocity.lengthSquared() > 3.0f)
        exhaustion += dt;
    else
        exhaustion -= 0.5f * dt;
    exhaustion = std::clamp(exhaustion, 0.0f, exhaustionLimit);
    if (exhaustion > pantingExhaustion) {
        panting = true;
        if (pantSound.isValid()) {
            const float over = (exhaustion - pantingExhaustion) / 10.0f;
            pantSound->setLoudness(over * over * 1000.0f);
            if (!pantSound->isPlaying())
                pantSound->play();
        }
    } else if (exhaustion < pantingExhaustion) {
        panting = false;
        if (pantSound.isValid() && pantSound->isPlaying())
            pantSound->cancel();
    }
    updateUnderwater(dt);

    // The slope test, every seventh frame.
    if (--slideCheckFrames <= 0) {
        slideCheckFrames = slideInterval;
        sliding = false;
        if (playerSettings.slide && !isFreeFlight() && isOnGround() && !mainWeapons.isActiveWeaponMounted()) {
            NxRaycastHit hit;
            if (raycastClosestShape(hit, Ray(getEyePosition(), Vector4(0.0f, -1.0f, 0.0f, 0.0f)), slideGroups,
                                    NX_RAYCAST_NORMAL, NX_ALL_SHAPES)) {
                Vector4 n(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f);
                n.normalize();
                const Vector4 g(physicsSettings.gravityX, physicsSettings.gravityY, physicsSettings.gravityZ, 0.0f);
                const float slope = n.y != 0.0f ? std::sqrt(n.x * n.x + n.z * n.z) / n.y : 1e30f;
                if (slope > playerSettings.slideThreshold) {
                    const float ng = n.x * g.x + n.y * g.y + n.z * g.z;
                    velocity = velocity + n * (-ng * dt * 7.0f);
                    sliding = true;
                }
            }
        }
    }

    // The walk bob follows the speed.
    for (WeaponInventory* inventory : {&mainWeapons, &secondWeapons, &thirdWeapons})
        if (Weapon* inHand = inventory->activeWeapon())
            inHand->setBobRate(speed);

    if (!playerSettings.tether)
        cutsceneActive = false;

    // The formation march: near the meeting place the player falls in; in
    // the ranks his AI entity keeps the formation's pace and the HUD's
    // marker is off, else the marker shows where to meet. A formation gone
    // (or broken up) lets him go.
    const Ref<AiEntity>& agent = getAiEntity();
    Vector4 meeting;
    if (rank) {
        meeting = rank->worldPosition();
        if (inFormation && agent.isValid()) {
            agent->setMaxSpeed(rankSpeed);
            const std::uint32_t pace = rank->modeSource ? *rank->modeSource : 0;
            if (pace >= 1 && pace <= 3)
                agent->setMaxSpeed(paceSpeeds[pace - 1]);
        }
        if ((meeting - getPosition()).lengthXZ() / fallInDistance < 1.0f && !inFormation)
            joinFormation();
        if (inFormation && playerSettings.tether) {
            velocity.x = 0.0f;
            velocity.z = 0.0f;
            hud.clearTint();
        } else {
            hud.setTint(meeting);
        }
    } else {
        leaveFormation();
    }

    // In the ranks the AI entity marches the player to his place; else he
    // moves himself.
    if (inFormation && playerSettings.tether) {
        if (agent.isValid()) {
            if (agent->isMoving()) {
                Vector4 at = agent->getPosition();
                dropToGround(at);
                setPosition(at);
            }
            agent->setAcceleration(marchAcceleration);
            agent->seekPoint(meeting, 1, 0.5f);
        }
    } else {
        PlayerBase::update(dt);
    }

    if (slowed) {
        const float k = std::exp(-10.0f * dt);
        velocity.x *= k;
        velocity.y *= k;
        velocity.z *= k;
    }

    if (lowerWeapons) {
        mainWeapons.requestLower();
        thirdWeapons.requestLower();
    } else {
        mainWeapons.cancelLowerRequest();
        thirdWeapons.cancelLowerRequest();
    }
    lowerWeapons = false;
    hud.update(dt);

    if (cutsceneActive) {
        if (agent.isValid() && agent->isMoving())
            setPosition(agent->getPosition());
        cutsceneTime += dt;
        trackCutsceneTarget(3.0f * dt);
        // A shaken camera wanders about the target on a clock of its own.
        if (cutsceneShake > 0.0f) {
            static float wander = 0.0f;
            wander += dt;
            const float t = wander;
            viewAngles[1] +=
                cutsceneShake * 0.1f * 0.2f * (std::sin(4.0f * t) + std::sin(2.3f * t) + std::cos(6.0f * t));
            viewAngles[0] += cutsceneShake * 0.1f * 0.5f * (std::sin(1.3f * t) + std::cos(4.0f * t));
        }
    } else {
        cutsceneTime -= dt;
    }

    // Falling and landing.
    const bool landed = isOnGround() || mainWeapons.isActiveWeaponMounted();
    if (!wasGrounded) {
        peakFallSpeed = std::min(peakFallSpeed, velocity.y);
        if (isFreeFlight())
            peakFallSpeed = 0.0f;
        if (landed) {
            land();
            peakFallSpeed = 1000.0f;
        }
    }
    wasGrounded = landed;
    // Running through grass stirs it.
    if (speed > 7.0f)
        setGrassGust(1.0f);
}

void Player::land() {
    if (peakFallSpeed < 0.0f)
        peakFallSpeed = -peakFallSpeed;
    const PlayerSettings& s = playerSettings;
    if (peakFallSpeed > s.unsafeFall) {
        landingDip = 3.0f;
        DamageInfo d;
        d.type = fallDamage;
        d.amount = (peakFallSpeed - s.unsafeFall) / (s.terminalVelocity - s.unsafeFall) * s.maxFallDamage;
        DamageResult result;
        applyDamage(d, &result);
        return;
    }
    const float r = peakFallSpeed / s.unsafeFall;
    if (r > s.landing) {
        const float x = (r - s.landing) / (1.0f - s.landing);
        landingDip = x + 1.0f;
        viewSway.addRattle(4.0f * x);
        ++landingSounds;
        if (Ref<SoundEffect> thud = impactSounds.pick(); thud.isValid()) {
            thud->setVolume(r);
            thud->setPitch(1.0f + (1.0f - r) * 0.5f);
            thud->restart();
        }
    }
    // The forced footstep of a landing.
    footsteps.update(getEyePosition(), peakFallSpeed, lastDt, true);
    ++landingSteps;
}

} // namespace zv
