#pragma once
// The player: the one character the user controls.
//
// A level holds exactly one (object kind 6). The level record stores where
// it stands and where it looks; Player::init then loads the body from
// "base/character/player.guy", registers the 37 input actions and reads the
// key bindings. Every frame the game state calls processInput, which turns
// the actions into a movement request, crouching, leaning, looking, jumping
// and the weapon and interaction commands; the world frame then calls
// update, which runs the timers, the eye, the field of view, exhaustion,
// sliding and falling, and moves the body.
//
// Saved games store the full state (writeState/readState); a level change
// carries health, counters and the upgrade tables to the next level's player
// (writeCarryState/readCarryState).
//
// Files: Player.cpp (making, records, hooks), Player_input.cpp (actions,
// bindings, the input step), Player_update.cpp (the frame), Player_actions.cpp
// (view services, small actions, items and interaction). Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "character/Achievements.h"
#include "character/AnimatedCharacter.h"
#include "character/PostEffectQueue.h"
#include "character/TimeBattle.h"
#include "core/Action.h"
#include "core/Ref.h"
#include "gui/PlayerHUD.h"
#include "render/OverlayLayer.h"
#include "render/PostEffectSettings.h"
#include "sound/SoundPool.h"
#include "weapon/WeaponInventory.h"
#include "world/Camera.h"

namespace zv {

class Camera;
class GameTimer;
struct PostEffectSettings;
class Weapon;
class RenderOptions;

using PlayerBase = AnimatedCharacter;

// The player's action ids.
enum PlayerAction : int {
    actForward = 0,
    actBack = 1,
    actLeft = 2,
    actRight = 3,
    actJump = 4,
    actDuck = 5,
    actFire = 6,
    actReload = 7,
    actSwitchWeapon = 8,
    actDropWeapon = 9,
    actNextWeaponMode = 10,
    actNextGrenade = 11,
    actFireGrenade = 12,
    actInteract = 13,
    actAim = 14,
    actSprintFire = 15,
    actFly = 16,
    actHorzView = 17,
    actVertView = 18,
    actHorzTurn = 19,
    actVertTurn = 20,
    actSprint = 21,
    actWalk = 22,
    actMelee = 23,
    actBayonet = 24,
    actViewObjectives = 25,
    actAdvance = 26,
    actRegroup = 27,
    actLeanLeft = 28,
    actLeanRight = 29,
    actViewMap = 30,
    actUseHealth = 31,
    actFireMarble = 32,
    actMove = 33,
    actStrafe = 34,
    actChooseChasers = 35,
    actMenu = 36,
};
constexpr int playerActionCount = 37;

// One row of the player's action registration, in registration order.
struct PlayerActionRow {
    int id;
    const char* name;
    // An analogue axis (smoothing, dead zone, scale, exponent).
    bool filtered;
};
extern const std::array<PlayerActionRow, playerActionCount> playerActionRows;

// The pad layout of an "xbox 360" pad: element code (before the pad index
// goes to the top byte) and action, in binding order.
struct PadBinding {
    int element;
    const char* action;
};
extern const std::array<PadBinding, 16> padLayout;

// The player's console variables, bound on first use and kept between
// levels.
struct PlayerSettings {
    bool god = false;
    float duck = 0.5f;
    float duckSpeed = 0.05f;
    bool ghost = false;
    float speed = 0.0f;
    float fov = 45.0f;
    bool slide = true;
    float slideThreshold = 1.0f;
    bool tether = true;
    float unsafeFall = 43.0f;
    float terminalVelocity = 100.0f;
    float maxFallDamage = 800.0f;
    float landing = 0.5f;
    float cliffLeanHeight = 1.5f;
    float cliffLeanForward = 3.5f;
    float leanSpeed = 3.0f;
    float padLookScale = 1050.0f;
    float mouseLookScale = 0.375f;
};
extern PlayerSettings playerSettings;
void bindPlayerVariables();

// ---- damage reaction, view turning, gamepad and post effects ----
// Console variables of the damage reaction, the turn and the gamepad
// response, bound on first use.
struct PlayerResponseSettings {
    float painWobble = 0.08f;
    float maskLag = 0.0f;
    std::string post;
    float padNoise = 0.18f;
    float padMoveFilter = 1.1f;
    float padLookFilter = 1.0f;
    float padAimFilter = 0.6f;
    float padLookExponent = 2.4f;
    float padAimExponent = 2.0f;
    float padHairTrigger = 0.25f;
    float padLookAnisotropy = 1.1f;
    float padFireFilter = 0.0625f;
};
extern PlayerResponseSettings playerResponseSettings;
void bindPlayerResponseVariables();
// The "player.post" name last made the base post effect (program-wide).
std::string& appliedPlayerPostName();

// Cancels the use countdown of a trigger volume; other objects are ignored.
void cancelTargetUse(const Ref<Object>& target);

class Player : public PlayerBase, public CameraSubject {
public:
    static constexpr const char* guyPath = "base/character/player.guy";
    static constexpr const char* controlsPath = "base/interface/controls.cfg";
    static constexpr const char* padControlsPath = "base/interface/controlsGamepad.cfg";

    Player();
    ~Player() override;

    // The level factory for kind 6: the player read from its record, or an
    // empty handle (the level load then fails) when the record or the body
    // cannot be read.
    static Ref<Object> createFromLevel(FileReadStream& in);
    // The current level's player; null without one.
    static Player* current();
    // While set the AI's eyes never see the player.
    bool notTargetable = false;

    // Object
    ObjectKind getKind() const override { return playerKind; }
    std::uint16_t getListFlags() const override { return 0; }
    void setTransform(const Matrix4& m) override;
    void update(float dt) override;
    void lateUpdate() override;
    void updateVisible(float dt) override { (void)dt; }
    // The player's body is not drawn; while alive and out of a cutscene its
    // weapons are.
    void addToVisibleSet(VisibleSet& set) override;
    const char* getTypeName() const override { return "Character"; }
    void onAddedToLevel() override;
    void removeFromLevel() override;
    bool writeLevel(FileWriteStream& out) override;
    bool writeState(FileWriteStream& out) override;
    bool readState(FileReadStream& in) override;
    void pushTransformToAgent() override;
    // After a load: the HUD's objectives find their goal objects by name.
    void resolveReferences() override {
        hud.resolveObjectiveTargets();
        resolveFollowers();
    }
    void pullTransformFromAgent() override {}
    bool init(FileReadStream& in) override;
    using PlayerBase::init;
    // After a load: lifts the controller clear of the ground it was loaded
    // onto (the first frame sets it down again). Until something moves the
    // player from there, a level record written is the position read.
    void settleAfterLoad();

    // Character
    Vector4 getViewOrigin() const override;
    void setHealth(float health) override;
    bool rotatesWithPlatform() const override { return mainWeapons.isActiveWeaponMounted(); }
    // Passes contacts on and pushes nothing.
    HitReport* createHitReport() override;

    // CameraSubject
    Matrix4 getEyeMatrix() const override;
    void getViewAngles(float& pitch, float& yaw) const override {
        pitch = viewAngles[0];
        yaw = viewAngles[1];
    }
    void setViewAngles(float pitch, float yaw) override;
    void clearMotion() override { resetMotion(); }
    void setCamera(CharacterCamera* camera) override;

    // Sets up from the start position and the view angles {pitch, yaw, roll,
    // spare}; false when player.guy cannot be used or the body cannot be
    // made.
    bool init(const Vector4& position, const float angles[4]);
    bool writeCarryState(FileWriteStream& out);
    bool readCarryState(FileReadStream& in);
    // While the player rides a platform, a new transform leaves the view's
    // yaw alone; the flag is kept in the saved state.
    void setRidingPlatform(bool on) { yawLocked = on; }
    void revive() override;

    // Input (Player_input.cpp).
    void registerActions();
    void processInput(float dt);
    void processFireInput();
    void requestMove(const Vector4& v);
    void mapPadButtons();
    void reloadBindings(const std::string& path);
    std::u16string getActionBindingText(const std::u16string& text) const;
    void showSubtitle(const std::u16string& text, int unused);
    // The level's map image for the map view, that path as the fallback.
    void setMapImage(const std::string& path) { hud.loadLevelMap(path); }
    float getFieldOfView() const { return fieldOfView; }
    // The heads-up display, from the world's text pass.
    void drawHud() { hud.draw(); }
    Action* findAction(int id) const { return actions.action(id).get(); }
    static bool isGamepadEnabled();
    static void setGamepadEnabled(bool on);

    // The frame (Player_update.cpp).
    void updateCliffLean();
    // The landing at the end of a fall: fall damage, or the dip, rattle and
    // sound of a hard landing, and the forced footstep.
    void land();

    // View services and actions (Player_actions.cpp).
    void kickView(float minPitch, float minYaw, float maxPitch, float maxYaw);
    void turnView(float pitchChange, float yawChange);
    bool isInTimeBattle() const { return !battleAgents.empty(); }
    // An earthquake is running (the soldiers' aim shakes with it).
    bool isQuaking() const { return earthquake && earthquake->isActive(); }
    // Starts a quake, making the player's earthquake with its rumble on
    // first need.
    void startEarthquake(float magnitude, float duration);
    bool isSprinting() const;
    float getSprintFactor() const { return isSprinting() ? 1.0f : 0.0f; }
    bool isDucking() const;
    void startAiming();
    void stopAiming();
    bool jump(float speed);
    bool launch(const Vector4& v);
    void touchItem(const Ref<Object>& item);
    void pickUpStep();
    void leaveMount();
    void clearTutorialPrompt();
    void setInteractTarget(const Ref<Object>& target, const std::u16string& prompt);
    void clearInteractTarget(Ref<Object> released = Ref<Object>());
    float getUseProgress() const;
    void interact();
    bool canAct() const;
    // The crouch flag is the footsteps' quiet flag: a crouching player steps
    // quietly.
    bool isCrouched() const { return footsteps.quiet; }

    // Fields, in the order the player keeps them (the followers are with
    // the squad's operations); the AI entity is the character's own.
    float timeScale = 1.0f;
    std::int32_t mistakes = 0;
    PostEffectQueue postEffects;
    PostEffectSettings basePost;
    PostEffectSettings blendPost;
    float postBlendTime = 0.0f;
    float postBlendDuration = 1.0f;
    float friendCheckTimer = 0.0f;
    bool aimingAtFriend = false;
    bool lowerWeapons = false;
    std::int32_t grenadeThrowState = 0;
    Camera* camera = nullptr;
    float landingDip = 0.0f;
    float eyeDrop = 0.0f;
    ActionMap actions;
    float viewAngles[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    WeaponInventory mainWeapons;
    WeaponInventory secondWeapons;
    WeaponInventory thirdWeapons;
    PlayerHUD hud;
    Ref<Object> usableItem;
    Ref<Object> interactTarget;
    Vector4 eyeOffset;
    float fieldOfView = 45.0f;
    float targetFieldOfView = 45.0f;
    float breath = 15.0f;
    bool standPending = false;
    bool inFormation = false;
    bool sliding = false;
    std::int16_t slideCheckFrames = 0;
    float exhaustion = 0.0f;
    bool wasGrounded = true;
    float peakFallSpeed = 0.0f;
    float woundedEyeFactor = 0.33f;
    bool savable = true;
    bool cutsceneActive = false;
    bool cutsceneFlag = true;
    float cutsceneFieldOfView = 0.0f;
    float cutsceneTime = 0.0f;
    // No pick-up glows while set.
    bool highlightSuppressed = false;
    Ref<Object> cutsceneTarget;
    bool woundedInBattle = false;
    // The camera motion of the weapon in hand's animation (a draw or a
    // reload moves the view); identity unless an animated weapon writes it.
    Matrix4 weaponCamera;
    bool noPickUp = false;
    bool noSprint = false;
    bool interactLatch = false;
    bool slowed = false;
    bool yawLocked = false;
    bool pickupPending = true;
    std::int32_t pickupTypes[2] = {0, 0};
    float pickupShare = 0.0f;
    float lean = 0.0f;
    float forwardLean = 0.0f;
    Ref<Object> mountedObject;
    Matrix4 mountOffset;
    // The aim-start request, then the aim, marble, marble-retrieve, reload
    // and quick-reload tutorial flags.
    bool hintFlags[6] = {false, false, false, false, false, false};
    float tutorialTimer = 0.0f;
    Ref<Object> tutorialObject;
    float objectiveHintTimer = 0.0f;
    float nearDeathCooldown = 0.0f;
    float healDelay = 0.0f;
    // Three running kill totals, then the same three in the current level.
    std::uint16_t killCounters[6] = {0, 0, 0, 0, 0, 0};
    // Counts a kill by the player in counter 0 (clean kills), 1 (kills with
    // the alternate blow or a wound) or 2 (kills marked counted), in the
    // running total and the level's; answers the running total.
    int countKill(int counter);

    // The team bits of the player's description (the AI entity's team mask).
    std::uint16_t teamMask = 0;
    float lastAppliedSpeed = 0.0f;
    float lastAppliedFov = 0.0f;
    // The pant sound plays (exhaustion above 25); the landing sounds played
    // and the forced footsteps of landings.
    bool panting = false;
    int landingSounds = 0;
    int landingSteps = 0;
    // The speed mode of the last input step: 0 walk, 1 run, 2 sprint, 3 fly.
    int speedMode = 1;

    // --- Events and upgrades (Player_events.cpp, PlayerUpgrades.cpp) ---
    // Acts on the events level scripts send the player, then hands each to
    // the character's handling, whose answer says whether it is used up. A
    // delete event is used up at once: the player cannot be deleted.
    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    // Turns the view a share blend of the way towards the cutscene target.
    void trackCutsceneTarget(float blend);
    void setViewFromDirection(const Vector4& d);
    void leaveFormation();
    // Takes a formation's ranks: the Springfield in hand when carried,
    // marching with the formation, invincible.
    void joinFormation();
    void applyUpgrades(const UpgradeTable& table);
    // The view angles {pitch, yaw} that look from the eye at the cutscene
    // target; false without a target or with the target at the eye.
    bool cutsceneTargetAngles(float& pitch, float& yaw) const;
    // ---- the squad (Player_squad.cpp) ----
    // A character with a brain starts following the player; one already
    // following, or one without a brain, is ignored.
    void addFollower(const Ref<Object>& character);
    // With stop its brain also drops its actions.
    void removeFollower(const Ref<Object>& character, bool stop);
    bool isFollower(const Ref<Object>& character) const;
    // Every follower's brain clears its actions; the list ends empty.
    void disbandSquad();
    // The followers a saved game named, found again in the loaded level.
    void resolveFollowers();
    // Joins the formation; the index of the member slot taken, -1 none.
    std::int32_t takeFormationSlot(Object& formation);
    // In joining order, each at most once.
    std::vector<Ref<Object>> followers;
    std::vector<std::string> followerNames;

    Achievements achievements;
    float cutsceneShake = 0.0f;
    std::unique_ptr<Earthquake> earthquake;
    // The rank a formation gave the player; -1 none.
    std::int32_t formationSlot = -1;
    // ---- damage reaction, mounting, post effects, gas mask and breath ----
    // (Player_damage.cpp, Player_post.cpp)
    void applyDamage(DamageInfo& damage, void* result) override;
    void onKilled(const DamageInfo& kill) override;
    // Mounts the object, or leaves the mount for an empty handle.
    void mount(const Ref<Object>& object);
    void tuneGamepad();
    void pushPostEffect(const Ref<PostEffectSettings>& effect, float fade, float duration);
    void setBasePostEffect(const Ref<PostEffectSettings>& effect, float seconds);
    void playWarpEffect();
    void beginWarpOut();
    void setGasMask(bool on);
    void updateUnderwater(float dt);
    // One breath of water: a drowning hit unless already dead.
    void drownStep();
    bool needsPostEffectUpdate() const;
    void composePostEffect(RenderOptions& out);

    // The mask's colour layer, then its blur layer.
    Ref<BlurLayer> gasMaskLayers[2];
    Ref<BlurLayer> underwaterLayer;
    Ref<SoundEffect> underwaterSound;
    Ref<SoundEffect> surfaceSound;
    SoundPool painSounds;
    SoundPool impactSounds;
    SoundPool fallSounds;
    SoundPool drownSounds;
    Ref<SoundEffect> pantSound;
    Ref<SoundEffect> jumpSound;
    // Loads the player's sounds and pools and selects its sound filter.
    void loadSounds();
    // Mounts the object read from a saved game: free flight, the offset the
    // player keeps to it and the item's user, without arming the player
    // again (the weapons came with the save).
    void restoreMount(const Ref<Object>& object);
    // The head went under and has not come up yet (the underwater sound
    // runs meanwhile; the flag also holds where no sound could be loaded).
    bool headUnderwater = false;

    // ---- time battle, snap-back (Player_timebattle.cpp) ----
    // An aura kill: the battle clock starts and agents arrive for the
    // number of battles so far, which then grows; nothing during a cutscene.
    void startTimeBattle();
    // A level script's battle: agents for the given punishment level, with
    // the battle count left alone.
    void startTimeBattle(std::int32_t punishmentLevel);
    void spawnTimeBattle(std::int32_t count);
    // Every frame with the unscaled dt: the attack order, far agents
    // replaced, the countdown and the snap-back.
    void updateSnapBack(float dt);
    // Agents gone, the player put back as the battle found him.
    void snapBack();
    // The agents of the running battle; empty while none runs.
    Array<Ref<Character>> battleAgents;
    float snapBackTimer = 0.0f;
    // The .guy file of each agent, for the replacement of one that strays.
    std::vector<std::string> battleAgentGuys;
    BattleMusicMute battleMusicMute;

private:
    bool moveApplied = false;
    bool mapRequested = false;
    // The position the player's record gave and where the load's settling
    // left him (settleAfterLoad).
    bool keepReadPosition = false;
    Vector4 readPosition, settledPosition;
};

// The player's hook into the physics services (the debug ray starts at the
// player); installed when the first player is made.
void installPlayerHooks();

// --- Events and upgrades ---
// Set around the hand-out of carried weapons; mounted guns built meanwhile
// come unmounted.
extern bool makeWeaponsUnmounted;
// The scale of every AI vision sensor's range.
extern float aiVisionDistanceMultiplier;
// A teleport asks the world for one full refresh of its sets.
extern bool worldRefreshRequested;
// The player's events' console variables ("player.nextgen", "cutscene.out").
struct PlayerEventSettings {
    bool nextgen = true;
    float cutsceneOut = 0.5f;
};
extern PlayerEventSettings playerEventSettings;
// The damage events' stopwatch: one damage event per second reaches the player.
GameTimer& playerDamageStopwatch();

} // namespace zv
