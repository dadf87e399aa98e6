// The events level scripts send the player: cutscenes, teleports, messages,
// tutorials, weapons given and taken, upgrade points, fog, earthquakes, level
// changes and the player's switches. Each is passed on to the character's
// own handling afterwards, except a delete: the player stays.
#include <cmath>
#include <string>

#include "character/Player.h"
#include "character/PlayerResources.h"
#include "ai/AiEntity.h"
#include "core/ConsoleVariable.h"
#include "core/GameTimer.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/TextHash.h"
#include "core/Translation.h"
#include "gui/MomMenu.h"
#include "gui/UpgradeMenu.h"
#include "states/GameState.h"
#include "render/Environment.h"
#include "render/PostEffectSettings.h"
#include "render/RenderGlobals.h"
#include "sound/SoundFilter.h"
#include "sound/Voice.h"
#include "world/Level.h"
#include "world/PlayerEvents.h"
#include "world/SavedGame.h"
#include "world/World.h"
#include "weapon/DNGrPistol.h"

namespace zv {

// Raised by handOutCarriedWeapons while it creates and adds weapons, and lowered again before it
// returns.
bool makeWeaponsUnmounted = false;
float aiVisionDistanceMultiplier = 1.0f;
// Set by a teleport once the player has its new transform.
bool worldRefreshRequested = false;
PlayerEventSettings playerEventSettings;

// A single watch for the whole program, so the pacing in damageStep is shared by all damage
// events, whatever their source.
GameTimer& playerDamageStopwatch() {
    static GameTimer watch;
    return watch;
}

namespace {

constexpr float degreesPerRadian = 180.0f / pi;
constexpr ObjectKind eventFormationKind = 24;

const char* const pompeiiLevel = "base/level/new_pompeii/pompeiiA.hab";
const char* const antietamLevel = "base/level/Antietam/AntietamBC/AntietamBC.hab";
const char* const tannenbergLevel = "base/level/TannenbergDEF/TannenbergDEF.hab";
const char* const secretLevel = "base/level/supersecret/supersecret.hab";

// Returns a null handle when there is no level, the name is empty or nothing matches, so callers
// need only test the result. Several events use an empty name to mean that no object is wanted.
Ref<Object> findLevelObject(const std::string& name) {
    Level* level = currentLevelPointer();
    if (!level || name.empty())
        return {};
    Ref<Object> found = level->findObject(name);
    // The object's own handle, so the player holds it like any other owner.
    return found.isValid() ? found->getHandle() : Ref<Object>();
}

std::string currentLevelPath() {
    Level* level = currentLevelPointer();
    return level ? level->filePath : std::string();
}

const std::u16string& text(const char* key) {
    return getTranslation(0, key);
}

// Each byte becomes one unit. Going through unsigned char keeps bytes above 127 from being
// sign-extended: 0xE9 becomes 0x00E9 rather than 0xFFE9.
std::u16string widen(const std::string& narrowText) {
    std::u16string wide;
    wide.reserve(narrowText.size());
    for (char c : narrowText)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

// Gives null when the event is of another class than its type number suggests; handleEvent then
// skips the work for that case.
template <class E> E* as(const Ref<Event>& event) {
    return dynamic_cast<E*>(event.get());
}

// Starts one lesson at a time: the flags of the other stages are cleared before one is raised. An
// unknown tutorial still resets the timer, flags and object, but shows no message.
void tutorialStep(Player& p, const PlayerTutorialEvent& e) {
    p.tutorialTimer = 30.0f;
    // The aim, marble, marble-retrieve and reload stages; the quick-reload
    // stage stays.
    for (int flag = 1; flag <= 4; ++flag)
        p.hintFlags[flag] = false;
    p.tutorialObject = findLevelObject(e.activateOnSuccess);
    std::u16string prompt;
    switch (e.tutorial) {
    case tutorialReloadMiniGame: {
        p.hintFlags[4] = true;
        // A full magazine cannot be reloaded: one round goes back to the
        // reserve so the lesson can start.
        Weapon* weapon = p.mainWeapons.activeWeapon();
        // A magazine of 8 with 8 loaded and 24 carried becomes 7 and 25, so the total is
        // unchanged. A weapon with no magazine size is left alone.
        if (weapon && weapon->loadedAmmo > 0 && weapon->loadedRounds >= weapon->loadedAmmo)
            weapon->setAmmo(weapon->loadedRounds - 1, weapon->carriedRounds + 1);
        prompt = text("game_player_hud_press") + u" *reload* " + text("game_player_weapon_reload");
        break;
    }
    case tutorialChasers:
        p.hintFlags[2] = true;
        prompt = text("game_player_hud_press") + u" *fire* " + text("game_player_chaser_throw");
        break;
    case tutorialIronSights:
        p.hintFlags[1] = true;
        prompt = text("game_player_hud_press") + u" *aim* " + text("game_player_weapon_aim");
        break;
    default:
        return;
    }
    // The starred words in the prompt name actions, and getActionBindingText gets the finished
    // string so it can deal with them.
    p.hud.setMessage(p.getActionBindingText(prompt));
}

void awardStep(Player& p, const UpgradeEvent& e) {
    // A negative offer counts as zero. With 5 points possible and 2 mistakes the award is 3; with
    // 2 possible and 5 mistakes it is 0, never a deduction.
    std::int32_t points = e.pointsPossible > 0 ? e.pointsPossible : 0;
    if (e.subtractContinuityMistakes)
        points = points > p.mistakes ? points - p.mistakes : 0;
    // Must follow the subtraction, or the mistakes would be forgotten before they cost anything.
    if (e.resetContinuityMistakes)
        p.mistakes = 0;
    errorLog.write("points:   ", e.pointsPossible, "\n");
    errorLog.write("mistakes: ", p.mistakes, "\n");
    errorLog.write("awarded:  ", points, "\n");
    p.mainWeapons.addUpgradePoints(points);
    if (points != 0)
        p.showSubtitle(text("game_player_awardpoints1") + u" " + widen(std::to_string(points)) + u" " +
                           text("game_player_awardpoints2"),
                       0);
    if (e.showUpgradeMenu) {
        // The object to notify is set before the menu opens, so it is in place from the moment the
        // player can close it.
        upgradeMenu.mNotifyObject = e.onDone;
        upgradeMenu.setOpen(true);
    }
}

// The end of play sounds the portal from its start.
void playLevelEndSound() {
    if (const Ref<SoundEffect>& sound = playerResources().teleportIn; sound.isValid())
        sound->restart();
}

// In action mode the end of a level leads back to the menu and is not recorded as completed.
// Otherwise the level is recorded first, and then the event's text decides: empty ends the game's
// play, anything else names the level to load.
void levelEndStep(const NextLevelEvent& e) {
    if (actionMode) {
        requestReturnToMenu();
        playLevelEndSound();
        return;
    }
    momMenu.completeLevel(currentLevelPath(), true);
    if (e.text.empty()) {
        levelFinished = true;
        playLevelEndSound();
    } else {
        // Set ahead of the request, so that the change of level already finds the player's state
        // marked for carrying over.
        setCarryPlayerState(true);
        requestLevelChange(e.text.c_str());
    }
}

void messageStep(Player& p, const PlayerMessageEvent& e) {
    // The text itself, hashed, is the translation key. Without a translation the script's raw text
    // is shown, so a message is not lost.
    const std::u16string& translated = getTranslation(2, hashStringText(e.text));
    p.showSubtitle(translated.empty() ? widen(e.text) : translated, 0);
}

// Reserves a slot in a named formation. Without teleportToPosition the slot is kept but the player
// does not join yet; a negative slot means none was given. A wrong name and an object of another
// kind are logged alike.
void joinStep(Player& p, const CharacterJoinFormationEvent& e) {
    Level* level = currentLevelPointer();
    Ref<Object> formation = level && !e.formation.empty() ? level->findObject(e.formation) : Ref<Object>();
    if (formation.isValid() && formation->getKind() == eventFormationKind) {
        p.formationSlot = p.takeFormationSlot(*formation);
        if (p.formationSlot >= 0 && e.teleportToPosition)
            p.joinFormation();
        return;
    }
    errorLog.write("no formation by the name \"", e.formation, "\" was found for the player!\n");
}

// One event serves to start, retarget and end a cutscene: an empty track name ends it, any other
// name is the object to watch. With a zoom of 2 a field of view of 80 narrows to 40.
void cutsceneStep(Player& p, const PlayerCutSceneEvent& e) {
    static auto out = bindConsoleVariable("cutscene.out", &playerEventSettings.cutsceneOut);
    p.cutsceneFlag = e.cutSceneBars != 0;
    if (!p.cutsceneActive && e.fadeInto)
        p.pushPostEffect(getPostEffectSettings("base/post/cutscene.post", true), 0.0f,
                         playerEventSettings.cutsceneOut);
    if (e.tracks.empty()) {
        // Stops a walk that eventCharacterMove may have begun during the cutscene, so the player
        // does not keep walking once control returns.
        if (p.getAiEntity().isValid() && p.getAiEntity()->isSeeking())
            p.getAiEntity()->stopSeek();
        p.cutsceneActive = false;
        // A long cutscene time is cut to 1, the value a snapped start uses, so that 12 becomes 1.
        // With snapTo it drops to 0 instead.
        p.cutsceneTime = std::min(p.cutsceneTime, 1.0f);
        p.cutsceneTarget = Ref<Object>();
        p.cutsceneFieldOfView = playerSettings.fov;
        setChatterEnabled(true);
        if (e.snapTo)
            p.cutsceneTime = 0.0f;
        return;
    }
    // Only a fresh start resets the time; a new target during a running cutscene carries on from
    // the time already reached.
    if (!p.cutsceneActive)
        p.cutsceneTime = 0.0f;
    p.cutsceneTarget = findLevelObject(e.tracks);
    if (p.cutsceneTarget.isNull()) {
        errorLog.write("PlayerCutSceneEvent: cannot track object ", e.tracks, "\n");
        return;
    }
    p.cutsceneShake = e.cameraShake;
    // A zoom of 0 (or below) would open the view past any angle; such a
    // cutscene keeps the player's own field of view.
    p.cutsceneFieldOfView = e.zoom > 0.0f ? playerSettings.fov / e.zoom : playerSettings.fov;
    setChatterEnabled(false);
    p.cutsceneActive = true;
    if (!e.snapTo)
        return;
    float pitch = 0.0f, yaw = 0.0f;
    // A target that gives no angles leaves the view as it is, while the field of view and camera
    // below are still snapped.
    if (p.cutsceneTargetAngles(pitch, yaw)) {
        p.viewAngles[0] = pitch;
        p.viewAngles[1] = yaw;
    }
    // The sway and orientation are derived from the angles, so they are brought up to date here
    // instead of showing the old view.
    p.viewSway.update(p.viewAngles[0], 0.0f);
    p.orientation.setRotation3x3(p.viewAngles[1], 0.0f, 1.0f, 0.0f);
    // Setting the current and target values together leaves no zoom to ease through; the
    // projection is then rebuilt at once from the new value.
    p.fieldOfView = p.targetFieldOfView = p.cutsceneFieldOfView;
    if (p.camera) {
        Matrix4 projection;
        p.camera->setProjection(projection, p.fieldOfView, 0.4f, -1.0f);
        setProjectionMatrix(projection);
    }
    p.cutsceneTime = 1.0f;
}

// Turns a scripted damage event into an ordinary hit through applyDamage, so difficulty,
// invincibility and near-death protection apply to it as well.
void damageStep(Player& p, const CharacterDamageEvent& e) {
    GameTimer& watch = playerDamageStopwatch();
    // Events within a second of the last accepted one are dropped. The watch restarts only for an
    // accepted event, so a steady stream does not push the next hit further away.
    if (watch.isRunning() && watch.elapsed() <= 1.0f)
        return;
    watch.start();
    DamageInfo damage;
    Ref<Object> source = findLevelObject(e.damageSource);
    if (source.isValid())
        damage.sourcePosition = source->getPosition();
    damage.amount = (e.damageRate + globalRandom.range(-e.rateSpread, e.rateSpread)) * frameTime;
    DamageResult result;
    p.applyDamage(damage, &result);
}

// The weapons a single-level game keeps for the level's first pick-up.
void handOutCarriedWeapons(Player& p) {
    // Cleared first, so the set is handed out once until dropStep raises the flag again.
    p.pickupPending = false;
    // Nothing between here and the reset may return early, or later weapons would also be made
    // under this flag.
    makeWeaponsUnmounted = true;
    for (std::int32_t type : p.pickupTypes) {
        // Zero marks an unused entry in the list.
        if (type == 0)
            continue;
        if (type == weaponStickGrenade) {
            p.secondWeapons.addWeapon(type, 10, 0);
            continue;
        }
        // A sample of the weapon, upgraded as the player's would be, tells
        // the magazine and the carried maximum.
        Ref<Weapon> sample = createWeapon(type);
        if (sample.isNull())
            continue;
        // The upgrades must be applied before the sizes are read, otherwise the player would
        // receive the ammunition of an unimproved weapon.
        sample->applyUpgrades(p.mainWeapons.upgradeTable);
        // Rounded down: a share of 0.5 of 45 carried rounds gives 22. The magazine is handed over
        // full in addition.
        const auto reserve = static_cast<std::int32_t>(std::floor(p.pickupShare * float(sample->carriedAmmo)));
        p.mainWeapons.addWeapon(type, sample->loadedAmmo, reserve);
    }
    makeWeaponsUnmounted = false;
}

// Action mode filters the pick-up first; what passes is then sorted by type, with grenades going
// to the second inventory and marbles and guns to the main one.
void pickupStep(Player& p, const PickupWeaponEvent& e) {
    const std::int32_t type = e.weapon;
    if (actionMode) {
        const std::string level = currentLevelPath();
        const bool pompeiiMarbles = type == weaponStunMarbles && level == pompeiiLevel;
        // The first pick-up after the weapons were taken away brings the carried set instead of
        // the event's weapon. Marbles do not trigger this except in the Pompeii level, where the
        // set is handed out and the marbles are given as well.
        if (p.pickupPending && (type != weaponStunMarbles || pompeiiMarbles)) {
            handOutCarriedWeapons(p);
            if (!pompeiiMarbles)
                return;
        }
        // Once the carried set is out, action mode accepts a short list of types, two of them only
        // in one particular level; other pick-ups are ignored.
        const bool allowed = (type == 11 && level == antietamLevel) || type == 23 ||
                             (type == 17 && level == tannenbergLevel) || type == 16 || type == 19 ||
                             type == weaponSniperRifle || type == weaponStunMarbles || type == weaponStickGrenade;
        if (!allowed)
            return;
    }
    if (type == weaponStickGrenade) {
        p.secondWeapons.addWeapon(type, e.extraRounds, 0);
        return;
    }
    if (type == weaponStunMarbles) {
        // Uses 3 here, and dropStep goes back to 2 when the marbles are removed; the two calls
        // have to stay matched.
        p.mainWeapons.compactSlots(3);
        p.mainWeapons.addWeapon(type, e.extraRounds, 0);
        return;
    }
    WeaponInventory& main = p.mainWeapons;
    // Moves on from the marbles before the active weapon is examined, so that with a full
    // inventory they are not the one weighed for replacement.
    if (main.isFull() && main.activeWeapon() && main.activeWeapon()->getType() == weaponStunMarbles)
        main.switchWeapon();
    const Weapon* before = main.activeWeapon();
    const bool droppable = !before || before->droppable;
    if (main.isFull() && !droppable)
        main.switchWeapon();
    if (droppable)
        main.addWeapon(type, e.extraRounds, 0);
}

// Serves three requests in order of precedence: drop everything, drop one type, or, with neither
// flag set, change the rounds of a weapon the player keeps.
void dropStep(Player& p, const DropWeaponEvent& e) {
    // A mounted gun sits in the main inventory, so the player gets off before the inventories are
    // altered beneath it.
    if (p.mainWeapons.isActiveWeaponMounted())
        p.leaveMount();
    if (e.dropAllWeapons) {
        // Makes the next suitable pick-up in action mode return the carried weapons.
        if (actionMode)
            p.pickupPending = true;
        p.secondWeapons.clear();
        p.mainWeapons.clear();
        p.mainWeapons.compactSlots(2);
        return;
    }
    if (e.dropWeapon) {
        p.thirdWeapons.removeWeapon(e.weapon, false);
        p.secondWeapons.removeWeapon(e.weapon, false);
        p.mainWeapons.removeWeapon(e.weapon, false);
        if (e.weapon == weaponStunMarbles)
            p.mainWeapons.compactSlots(2);
        return;
    }
    for (WeaponInventory* inventory : {&p.mainWeapons, &p.secondWeapons, &p.thirdWeapons}) {
        Ref<Weapon> weapon = inventory->getSlotWeapon(inventory->findSlot(e.weapon));
        if (weapon.isNull())
            continue;
        // Fills the magazine first and puts the rest in reserve: 20 rounds with a magazine of 8
        // become 8 and 12, while 5 become 5 and 0. The first inventory holding the weapon is
        // changed and the others are left.
        const std::int32_t n = e.setRoundsTo;
        const std::int32_t magazine = weapon->loadedAmmo;
        if (n <= magazine)
            weapon->setAmmo(n, 0);
        else
            weapon->setAmmo(magazine, n - magazine);
        return;
    }
}

// Without a source the player takes on the destination's transform. With one, a player two units
// to the side of the source arrives two units to the side of the destination, so a passage between
// matching rooms appears unbroken. The velocity is cleared even when the destination is missing.
void teleportStep(Player& p, const CharacterTeleportEvent& e) {
    if (!e.keepVelocity)
        p.velocity.x = p.velocity.y = p.velocity.z = 0.0f;
    Ref<Object> destination = findLevelObject(e.targetDestination);
    if (destination.isNull()) {
        warningLog.write("CHARACTER_TELEPORT event was sent with no destination to teleport to!\n");
        return;
    }
    Matrix4 placed = destination->getTransform();
    Ref<Object> source = findLevelObject(e.targetSource);
    if (source.isValid()) {
        // The player keeps its placement relative to the source.
        Matrix4 inverse = source->getTransform();
        // Read from right to left, the products take the player from the world into the source's
        // space and from there out through the destination.
        inverse.invertAffine();
        Matrix4 relative;
        Matrix4::multiply(relative, inverse, p.getTransform());
        Matrix4::multiply(placed, destination->getTransform(), relative);
    }
    p.setTransform(placed);
    worldRefreshRequested = true;
    // Follows setTransform because the eye position comes from the new placement; the camera then
    // does not stay behind at the old one.
    setCameraPosition(p.getEyePosition());
}

// Unlocking and naming a missing target both lift the limit, so a mistyped name frees the view
// rather than locking it to nothing.
void viewLockStep(Player& p, const PlayerViewLockEvent& e) {
    Ref<Object> target = findLevelObject(e.targetOrientation);
    if (target.isNull() || !e.lockView) {
        p.viewSway.clearLookLimit();
        return;
    }
    const Matrix4 frame = target->getTransform();
    // The frame's third axis becomes the centre of the cone that turnView tests against.
    p.viewSway.setLookLimit(frame, e.horizRestriction, e.vertRestriction);
    p.viewSway.setEyeMatrix(frame);
    p.setViewFromDirection(frame.column(2));
}

// Fills in the whole record whatever the event changes; the three flags passed to blendTo say
// which of density, limit and colour are meant.
void fogStep(const FogChangeEvent& e) {
    FogRecord fog;
    fog.density = e.density;
    fog.limit = e.limit;
    fog.unused = 30.0f;
    fog.colour[0] = e.color.x;
    fog.colour[1] = e.color.y;
    fog.colour[2] = e.color.z;
    fog.colour[3] = e.color.w;
    Level* level = currentLevelPointer();
    if (level && level->environment.isValid())
        level->environment->blendTo(e.fadeTime, e.changeDensity != 0, e.changeLimit != 0, e.changeColor != 0, fog);
}

} // namespace

// Acts on the event's type number and then hands every event except a delete to the base class,
// including unknown types and events whose class did not match. A new case must therefore break,
// not return, to keep the base handling.
bool Player::handleEvent(Ref<Event> event, std::uint32_t type) {
    static auto nextgen = bindConsoleVariable("player.nextgen", &playerEventSettings.nextgen);
    if (type == eventDelete)
        return true;
    switch (type) {
    case eventAutoSave:
        // Saving is held back while a restored game would be hard to resume: during a failed
        // mission, a time battle, a cutscene or with no health left.
        if (savable && !missionFailed && !isInTimeBattle() && !cutsceneActive && !hasNoHealth())
            requestRotatingSave(false);
        break;
    case eventToggleSavable:
        if (auto* e = as<ToggleSavableEvent>(event))
            savable = e->value != 0;
        break;
    case eventPlayerTutorial:
        if (auto* e = as<PlayerTutorialEvent>(event))
            tutorialStep(*this, *e);
        break;
    // The cast to DNGrPistol is unchecked, so the weapon stored under weaponSniperPistol has to be
    // of that class.
    case eventPlayerCarrySniper:
        // The rifle attachment goes on (or comes off) the DNGr pistol the
        // player carries; without the pistol nothing changes.
        if (auto* e = as<PlayerCarrySniperEvent>(event))
            if (Ref<Weapon> pistol = mainWeapons.findWeapon(weaponSniperPistol); pistol.isValid())
                static_cast<DNGrPistol*>(pistol.get())->setRifleAttached(e->value != 0);
        break;
    case eventUpgrade:
        if (auto* e = as<UpgradeEvent>(event))
            awardStep(*this, *e);
        break;
    case eventTimeScale:
        // turnView multiplies by this same value, so slowing the world also slows the player's
        // turning.
        if (auto* e = as<TimeScaleEvent>(event))
            worldVariables.timeScale = e->value;
        break;
    case eventSoundFilter:
        if (auto* e = as<SoundFilterEvent>(event))
            setSoundFilter(e->value ? "base/sound/filter/trippingballs.fil" : "base/sound/filter/outside.fil");
        break;
    case eventNextLevel:
        if (auto* e = as<NextLevelEvent>(event))
            levelEndStep(*e);
        break;
    case eventPostEffect:
        if (auto* e = as<PostEffectEvent>(event))
            setBasePostEffect(getPostEffectSettings(e->effectFile, true), e->blendTime);
        break;
    case eventPlayerMessage:
        if (auto* e = as<PlayerMessageEvent>(event))
            messageStep(*this, *e);
        break;
    case eventObjectiveCreate:
    case eventObjectiveComplete:
    case eventObjectiveFail:
        hud.onObjectiveEvent(event);
        if (type == eventObjectiveCreate)
            objectiveHintTimer = 10.0f;
        break;
    case eventFormationMode:
        // Only the mode "break" has an effect here; other modes pass straight to the base class.
        if (auto* e = as<FormationModeEvent>(event); e && e->mode == "break")
            disbandSquad();
        break;
    case eventCharacterJoinFormation:
        if (auto* e = as<CharacterJoinFormationEvent>(event); e && playerEventSettings.nextgen)
            joinStep(*this, *e);
        break;
    case eventPlayerCutScene:
        if (auto* e = as<PlayerCutSceneEvent>(event))
            cutsceneStep(*this, *e);
        break;
    case eventCharacterSound:
        if (auto* e = as<CharacterSoundEvent>(event))
            playVoice(e->soundName, false, true, 0.0f, false);
        break;
    case eventCharacterDamage:
        if (auto* e = as<CharacterDamageEvent>(event))
            damageStep(*this, *e);
        break;
    case eventPickupWeapon:
        if (auto* e = as<PickupWeaponEvent>(event))
            pickupStep(*this, *e);
        break;
    case eventDropWeapon:
        if (auto* e = as<DropWeaponEvent>(event))
            dropStep(*this, *e);
        break;
    case eventCharacterInvincible:
        if (auto* e = as<CharacterInvincibleEvent>(event))
            setInvincible(e->value != 0);
        break;
    case eventPlayerBuddhaMode:
        if (auto* e = as<PlayerBuddhaModeEvent>(event))
            description.buddha = e->value != 0;
        break;
    case eventPlayerGasMask:
        if (auto* e = as<PlayerGasMaskEvent>(event))
            setGasMask(e->value != 0);
        break;
    case eventPlayerHUDToggle:
        if (auto* e = as<PlayerHUDToggleEvent>(event))
            hud.setVisible(e->value != 0);
        break;
    case eventCharacterTeleport:
        if (auto* e = as<CharacterTeleportEvent>(event))
            teleportStep(*this, *e);
        break;
    case eventCharacterInvisible:
        if (auto* e = as<CharacterInvisibleEvent>(event); e && getAiEntity().isValid())
            getAiEntity()->setVisible(e->value != 0);
        break;
    case eventCharacterSetTeam:
        if (auto* e = as<CharacterSetTeamEvent>(event)) {
            teamMask = static_cast<std::uint16_t>(e->teamMask());
            if (getAiEntity().isValid()) {
                // All sixteen team bits are removed before the new ones are added; otherwise the
                // AI entity would still belong to its former teams. The same mask makes
                // applyDamage ignore team-mates.
                getAiEntity()->removeTeam(0xFFFF);
                getAiEntity()->addTeam(teamMask);
            }
        }
        break;
    case eventCharacterMove:
        // Scripted walking is limited to cutscenes, and the event that ends the cutscene also
        // stops the walk.
        if (auto* e = as<CharacterMoveEvent>(event); e && cutsceneActive) {
            Ref<Object> destination = findLevelObject(e->destination);
            if (destination.isValid() && getAiEntity().isValid()) {
                getAiEntity()->setMaxSpeed(20.0f);
                getAiEntity()->seekPoint(destination->getPosition(), 1, 0.5f);
            }
        }
        break;
    case eventActivateMomMenu:
        momMenu.open();
        break;
    case eventPlayerWoundedInBattle:
        if (auto* e = as<PlayerWoundedInBattleEvent>(event)) {
            woundedEyeFactor = e->height;
            woundedInBattle = e->wounded != 0;
        }
        break;
    case eventPlayerDoNotPickUp:
        // Read by interact, so it blocks picking items up by hand but not weapons given through
        // eventPickupWeapon.
        if (auto* e = as<PlayerDoNotPickUpEvent>(event))
            noPickUp = e->value != 0;
        break;
    case eventPlayerDoNotSprint:
        if (auto* e = as<PlayerDoNotSprintEvent>(event))
            noSprint = e->value != 0;
        break;
    case eventPlayerViewLock:
        if (auto* e = as<PlayerViewLockEvent>(event))
            viewLockStep(*this, *e);
        break;
    case eventFogChange:
        if (auto* e = as<FogChangeEvent>(event))
            fogStep(*e);
        break;
    case eventCharacterDeath:
        // Goes directly to onKilled without passing through applyDamage, so neither invincibility
        // nor buddha mode prevents this death; only god mode does.
        if (!playerSettings.god)
            onKilled(DamageInfo());
        break;
    case eventPlayerAgentBattle:
        if (auto* e = as<PlayerAgentBattleEvent>(event))
            startTimeBattle(e->punishmentLevel);
        break;
    case eventEarthquake:
        if (auto* e = as<EarthquakeEvent>(event)) {
            startEarthquake(e->magnitude, e->duration);
        }
        break;
    case eventAIVisionDistance:
        if (auto* e = as<AIVisionDistanceEvent>(event))
            aiVisionDistanceMultiplier = e->value;
        break;
    case eventPlayerGotoCredits:
        creditsRequested = true;
        setAgainFlag(true);
        // The achievement depends on which level asked for the credits, not on the credits
        // themselves.
        if (currentLevelPath() == secretLevel)
            achievements.unlock(3);
        break;
    default:
        break;
    }
    return PlayerBase::handleEvent(event, type);
}

// Computes the pitch and yaw in degrees from the eye to the target. Returns false with both
// arguments untouched when there is no target or it lies exactly at the eye, so callers must test
// the result first.
bool Player::cutsceneTargetAngles(float& pitch, float& yaw) const {
    if (cutsceneTarget.isNull())
        return false;
    Vector4 p = cutsceneTarget->getPosition();
    // A soldier is looked at in the face.
    if (cutsceneTarget->getKind() == npcKind)
        p.y += 2.0f;
    const Vector4 eye = getEyePosition();
    const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (length == 0.0f)
        return false;
    const float h = std::sqrt(dx * dx + dz * dz);
    if (h == 0.0f) {
        // Straight above or below: no heading to turn to.
        yaw = viewAngles[1];
    } else {
        // Rounding can make dx slightly longer than h, and acos of a value beyond 1 is not a
        // number; the comparison avoids that call.
        float a = std::fabs(h) < std::fabs(dx) ? 0.0f : std::acos(dx / h);
        if (dz > 0.0f)
            a = 2.0f * pi - a;
        // A target along -z gives 90 - 90 = 0, along -x 180 - 90 = 90 and along +z 270 - 90 = 180,
        // matching viewDirectionOf. Along +x it gives -90, so the result runs from -90 to 270 and
        // is not wrapped.
        yaw = (a - pi / 2.0f) * degreesPerRadian;
    }
    // The angle comes from the level distance over the full one: 3 across and 4 up make 3 / 5,
    // about 53 degrees. It has no sign of its own, so a target below the eye is negated next.
    float b = length < h ? 0.0f : std::acos(h / length);
    if (dy < 0.0f)
        b = -b;
    pitch = b * degreesPerRadian;
    return true;
}

// Moves the view part of the way to the target: a blend of 0 leaves it, 1 puts it on the target.
// Without usable angles the view stays where it is.
void Player::trackCutsceneTarget(float blend) {
    float targetPitch = 0.0f, targetYaw = 0.0f;
    if (!cutsceneTargetAngles(targetPitch, targetYaw))
        return;
    const float yaw = viewAngles[1];
    // The short way round.
    while (targetYaw - yaw > 180.0f)
        targetYaw -= 360.0f;
    while (yaw - targetYaw > 180.0f)
        targetYaw += 360.0f;
    // From yaw 350 to a target at 10, the target is first shifted to 370, so a blend of 0.5 gives
    // 360 rather than swinging back through 180. The result is stored without wrapping.
    viewAngles[1] = blend * targetYaw + (1.0f - blend) * yaw;
    viewAngles[0] = (1.0f - blend) * viewAngles[0] + blend * targetPitch;
}

void Player::setViewFromDirection(const Vector4& d) {
    // Undoes the heading part of viewDirectionOf: the direction (-1, 0, 0) gives 90 degrees.
    viewAngles[1] = std::atan2(-d.x, -d.z) * degreesPerRadian;
    viewAngles[0] = std::atan2(-d.z, -d.y) * degreesPerRadian;
}

// Reverses joinFormation and sets the player on the ground. The tint is cleared even for a player
// who is not in formation; the rest is skipped then.
void Player::leaveFormation() {
    hud.clearTint();
    if (!inFormation)
        return;
    inFormation = false;
    viewSway.clearLookLimit();
    setInvincible(false);
    Vector4 ground = getPosition();
    // Changes the vector in place; the unit added afterwards sets the player down above the
    // surface found, not in it.
    dropToGround(ground);
    ground.y += 1.0f;
    setPosition(ground);
    if (getAiEntity().isValid())
        getAiEntity()->stop();
}

// Puts the Springfield in hand if the player carries one and is not at a mounted gun; otherwise
// the current weapon stays. The player is invincible until leaveFormation.
void Player::joinFormation() {
    const std::int32_t springfield = mainWeapons.findSlot(weaponSpringfield);
    if (springfield >= 0 && !mainWeapons.isActiveWeaponMounted()) {
        // Recorded only on a real change, since otherwise the previous slot would equal the
        // current one and the weapon held before would be forgotten.
        if (springfield != mainWeapons.currentSlot)
            mainWeapons.previousSlot = mainWeapons.currentSlot;
        mainWeapons.currentSlot = springfield;
    }
    inFormation = true;
    setInvincible(true);
}

} // namespace zv
