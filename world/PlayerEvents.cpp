/*
 * Supplies the parts of the level-flow and player events that need more than the header: the
 * editing forms, the factory that makes an event from its id, and two events with side effects.
 * createPlayerEvent makes an object holding its default values; describe then offers its members
 * for editing, while the header's fields templates list the same members for the stored record.
 * The two lists are independent, so a form can be rearranged freely but a record cannot. Choices
 * are given as two parallel lists, labels and codes, matched by position. Reading a weapon pickup
 * registers its weapon with the level loader, and making a mom-menu event builds two menus.
 */
#include "world/PlayerEvents.h"

#include "gui/MomMenu.h"
#include "gui/UpgradeMenu.h"
#include "platform/SdlWindow.h"
#include "world/LevelLoader.h"
#include "world/Object.h"

namespace zv {

namespace {

// Names offered for a weapon, in display order; each belongs to the code at the same position in
// weaponCodes. There are 26 names for 26 codes, then a closing empty entry without a code. A new
// weapon's name therefore goes before that entry, and its code at the end of the other list.
const char* const weaponLabels[] = {
    "Colt Revolver",   "Springfield Musket", "Morgan James Rifle", "Henry Rifle",
    "Luger Pistol",    "Mauser C96",         "MP34",               "G98K",
    "Gewehr 98",       "Nagant",             "Stick Grenade",      "Stun Marble",
    "AR55 Assault Rifle", "AMP60 Machine Pistol", "M7 Rifle",      "DNGr Sniper Rifle",
    "DNGr Pistol",     "MA22 Artillery Launcher", "Shotgun",       "Face Melting Gun",
    "Maxim",           "Zeppelin Maxim",     "Hand Bomb",          "WW1 Artillery",
    "Trench Rocket",   "Civil War Cannon",   ""};
// These are the numbers an event keeps in its weapon member, and they do not follow the order of
// the names: G98K, the eighth name, has 18, and Maxim, the twenty-first, has 8. Reordering one
// list without the other would pair names with the wrong weapons.
const std::int32_t weaponCodes[] = {1,  2,  3,  4,  5,  6,  7,  18, 9,  10, 15, 14, 11,
                                    23, 20, 26, 27, 16, 17, 19, 8,  12, 22, 24, 25, 28};

} // namespace

// The work sits in the constructor, so createPlayerEvent builds the menus the moment it makes this
// event, before anything is read into it or sent. A second event of this type runs both builds
// again.
ActivateMomMenuEvent::ActivateMomMenuEvent() {
    // The menus are pictures on the card: a process without a window (the
    // content tool, a level check) reads the event without them.
    if (!sdlHasCurrentGLContext())
        return;
    momMenu.build();
    upgradeMenu.build();
}

// text is inherited from the TextEvent base. Events built on TextEvent, FlagEvent or FloatEvent
// have just that one inherited value to offer, and for that reason declare no fields template of
// their own.
void NextLevelEvent::describe(EventForm& form) {
    form.addString(&text, "Next Level", 0);
}

void PostEffectEvent::describe(EventForm& form) {
    form.addString(&effectFile, "Effect File", 0);
    form.addFloat(&blendTime, "Blend Time");
}

void PlayerMessageEvent::describe(EventForm& form) {
    form.addString(&text, "Message", 1);
}

void ObjectObjectiveEvent::describe(EventForm& form) {
    form.addBool(&value, "Make Objective");
}

void ObjectiveCreateEvent::describe(EventForm& form) {
    // The lists are static so that the pointers handed to the form stay good after describe
    // returns.
    static const char* const missionLabels[] = {"Generic", "Protect Goal Object", "Kill Goal Object", ""};
    static const std::int32_t missionCodes[] = {missionGeneric, missionProtectGoalObject, missionKillGoalObject};
    form.addInt(&objectiveId, "Objective ID");
    form.addString(&description, "Description", 0);
    form.addString(&failureDesc, "Failure Desc.", 0);
    form.addString(&goalObject, "Goal Object", 0);
    form.addBool(&displayGoalInWorld, "Display Goal in World");
    // The field is picked out by its address, not by its place: displayGoalInWorld was added in
    // between. The mark follows the addString call that enters goalObject in the form.
    form.markObjectName(&goalObject);
    // The mission type is offered last but stands second in the stored record. Moving this line
    // changes the form alone; the record follows the fields template.
    form.addChoice(&missionType, "Mission Type", missionLabels, missionCodes);
}

void ObjectiveCompleteEvent::describe(EventForm& form) {
    form.addInt(&objectiveId, "Objective ID");
}

void ObjectiveFailEvent::describe(EventForm& form) {
    form.addInt(&objectiveId, "Objective ID");
}

void PlayerCutSceneEvent::describe(EventForm& form) {
    form.addString(&tracks, "Tracks", 0);
    form.markObjectName(&tracks);
    form.addFloat(&zoom, "Zoom");
    form.addFloat(&cameraShake, "Camera Shake");
    form.addBool(&snapTo, "SnapTo");
    form.addBool(&cutSceneBars, "CutScene Bars");
    form.addBool(&fadeInto, "Fade Into");
    form.addHelp("Tracks - Aim the player's view at this object\n"
                 "Zoom - Zoom in the field of view by this factor\n"
                 "Camera Shake - Values >0 (try 1.0 to start)\n"
                 "SnapTo - Snap the view instead of smooth look.\n"
                 "Fade Into - Fade to black before startn' cutscene.\n"
                 "Bars - Bars on the top and bottom.");
}

// Defined here because the event holds a Ref to an Object, and releasing it needs the full class.
// The header only names Object; this file includes its definition.
TargetFormationEvent::~TargetFormationEvent() = default;

void TargetFormationEvent::describe(EventForm& form) {
    form.addString(&formation, "Formation", 0);
    form.addFloat(&deathThreshold, "Death Threshold");
    form.markObjectName(&formation);
}

void PickupWeaponEvent::describe(EventForm& form) {
    form.addInt(&extraRounds, "Extra Rounds");
    form.addChoice(&weapon, "Weapon", weaponLabels, weaponCodes);
}

// Extends the plain field read with a side effect on the level being loaded. An event set up by
// code or through the form does not pass through here, so its weapon is not registered by this
// class. DropWeaponEvent offers the same weapons but has no such step.
bool PickupWeaponEvent::read(FileReadStream& in) {
    // This has to come first: until the fields are read, weapon still holds its default of 1, and
    // the wrong type would be registered. A failed read registers nothing.
    if (!FieldEvent::read(in))
        return false;
    // The level loader prepares the weapons a level can hand out.
    addLevelWeaponType(weapon);
    return true;
}

void TimeScaleEvent::describe(EventForm& form) {
    form.addFloat(&value, "Time Scale");
}

void SoundFilterEvent::describe(EventForm& form) {
    form.addBool(&value, "Tripping Balls Filter");
}

// The rounds and the weapon are offered whatever the two switches say; the form itself does not
// tie them together or check the combination.
void DropWeaponEvent::describe(EventForm& form) {
    form.addBool(&dropWeapon, "Drop Weapon:");
    form.addBool(&dropAllWeapons, "Drop ALL Weapons:");
    form.addInt(&setRoundsTo, "Set Rounds To");
    form.addChoice(&weapon, "Weapon", weaponLabels, weaponCodes);
}

void UpgradeEvent::describe(EventForm& form) {
    form.addInt(&pointsPossible, "Points Possible");
    form.addBool(&subtractContinuityMistakes, "Subtract Continuity Mistakes");
    form.addBool(&resetContinuityMistakes, "Reset Continuity Mistakes");
    form.addBool(&showUpgradeMenu, "Show Upgrade Menu");
    form.addString(&onDone, "On Done", 0);
}

// The event states a comparison as variable, expression and test value. For "player health at
// least 50" the form sets conditionalVariable to conditionPlayerHealth (1), conditionExpression to
// conditionGreaterOrEqual (1) and testValue to the text "50".
void ConditionalActivateEvent::describe(EventForm& form) {
    static const char* const variableLabels[] = {"Previous Level (string)", "Completed Level (string)",
                                                 "Player Health (float)", "Demo Build (bool)", ""};
    // Codes follow the labels, not the enumeration: Completed Level is the second label but has
    // code 2, and Player Health, the third, has code 1.
    static const std::int32_t variableCodes[] = {conditionPreviousLevel, conditionCompletedLevel,
                                                 conditionPlayerHealth, conditionDemoBuild};
    static const char* const expressionLabels[] = {"Equal To (==)",
                                                   "Not Equal To (!=)",
                                                   "Greater Than Or Equal To (>=)",
                                                   "Less Than Or Equal To (<=)",
                                                   "Less Than (<)",
                                                   "Greater Than (>)",
                                                   ""};
    // Not Equal To stands second for the reader's sake beside Equal To, yet its code is 5. The
    // codes keep their numbers when labels are moved, provided both lists are moved alike.
    static const std::int32_t expressionCodes[] = {conditionEqual, conditionNotEqual, conditionGreaterOrEqual,
                                                   conditionLessOrEqual, conditionLess, conditionGreater};
    form.addChoice(&conditionalVariable, "Conditional Variable", variableLabels, variableCodes);
    form.addChoice(&conditionExpression, "Condition Expression", expressionLabels, expressionCodes);
    // The value is kept as text whichever variable is chosen, so numbers and booleans are typed in
    // as strings too. Nothing here checks that the text suits the variable or that the expression
    // is one the help text allows.
    form.addString(&testValue, "Test Value", 0);
    form.addHelp("Conditional Restrictions\nstring,bool (!=, ==)\nint,float (!=, >, >=, ==, <=, <)\n\n"
                 "CondVariable (expression) TestValue");
}

void PlayerBuddhaModeEvent::describe(EventForm& form) {
    form.addBool(&value, "Enable Buddha Mode");
}

void PlayerHUDToggleEvent::describe(EventForm& form) {
    form.addBool(&value, "Enable HUD");
}

void CharacterModifySpeedEvent::describe(EventForm& form) {
    form.addFloat(&value, "Speed Modifier");
}

void PlayerWoundedInBattleEvent::describe(EventForm& form) {
    form.addBool(&wounded, "Wounded");
    form.addFloat(&height, "Height");
}

void PlayerViewLockEvent::describe(EventForm& form) {
    form.addBool(&lockView, "Lock View");
    form.addFloat(&horizRestriction, "Horiz Restriction");
    form.addFloat(&vertRestriction, "Vert Restriction");
    form.addString(&targetOrientation, "Target Orientation", 0);
}

void PlayerGasMaskEvent::describe(EventForm& form) {
    form.addBool(&value, "Toggle On");
}

void PlayerDoNotPickUpEvent::describe(EventForm& form) {
    form.addBool(&value, "Do NOT Pickup");
}

void PlayerDoNotSprintEvent::describe(EventForm& form) {
    form.addBool(&value, "Do NOT Sprint");
}

// Density, limit and colour each come with a switch of their own, placed just before the value.
// The value stays editable while its switch is off.
void FogChangeEvent::describe(EventForm& form) {
    form.addFloat(&fadeTime, "Fade Time");
    form.addBool(&changeDensity, "Change Density");
    form.addFloat(&density, "Density");
    form.addBool(&changeLimit, "Change Limit");
    form.addFloat(&limit, "Limit");
    form.addBool(&changeColor, "Change Color");
    form.addVector(&color, "Color");
}

void PlayerCarrySniperEvent::describe(EventForm& form) {
    form.addBool(&value, "Carrying Sniper Rifle");
}

void PlayerAgentBattleEvent::describe(EventForm& form) {
    form.addInt(&punishmentLevel, "Punishment Level");
    // A new event starts at level 3, the upper of the two starting values advised here.
    form.addHelp("Lower punishment levels (<2) tend to be the 'freebies'. Start at 2 or 3.");
}

void EarthquakeEvent::describe(EventForm& form) {
    form.addFloat(&magnitude, "Magnitude");
    form.addFloat(&duration, "Duration");
}

void ToggleSavableEvent::describe(EventForm& form) {
    form.addBool(&value, "Is Savable");
}

void PlayerTutorialEvent::describe(EventForm& form) {
    static const char* const tutorialLabels[] = {"Reload mini-game", "Chasers", "Iron sights", ""};
    static const std::int32_t tutorialCodes[] = {tutorialReloadMiniGame, tutorialChasers, tutorialIronSights};
    form.addChoice(&tutorial, "tutorial", tutorialLabels, tutorialCodes);
    form.addString(&activateOnSuccess, "activate on success", 0);
}

// Returns a fresh event with its default values; the caller fills it in afterwards. A new event
// class needs a case here, and the case label must be the same id the class passes to its base
// template, or the object would answer to a different type than the one asked for. ObjectiveEvent
// has no case because it is merely the shared base of three events.
Ref<Event> createPlayerEvent(std::uint32_t type) {
    switch (type) {
    case eventNextLevel: return Ref<Event>(new NextLevelEvent);
    case eventPostEffect: return Ref<Event>(new PostEffectEvent);
    case eventPlayerMessage: return Ref<Event>(new PlayerMessageEvent);
    case eventObjectObjective: return Ref<Event>(new ObjectObjectiveEvent);
    case eventObjectiveCreate: return Ref<Event>(new ObjectiveCreateEvent);
    case eventObjectiveComplete: return Ref<Event>(new ObjectiveCompleteEvent);
    case eventObjectiveFail: return Ref<Event>(new ObjectiveFailEvent);
    case eventPlayerCutScene: return Ref<Event>(new PlayerCutSceneEvent);
    case eventTargetFormation: return Ref<Event>(new TargetFormationEvent);
    case eventAutoSave: return Ref<Event>(new AutoSaveEvent);
    case eventPickupWeapon: return Ref<Event>(new PickupWeaponEvent);
    case eventTimeScale: return Ref<Event>(new TimeScaleEvent);
    case eventSoundFilter: return Ref<Event>(new SoundFilterEvent);
    case eventDropWeapon: return Ref<Event>(new DropWeaponEvent);
    case eventUpgrade: return Ref<Event>(new UpgradeEvent);
    case eventActivateMomMenu: return Ref<Event>(new ActivateMomMenuEvent);
    case eventConditionalActivate: return Ref<Event>(new ConditionalActivateEvent);
    case eventPlayerBuddhaMode: return Ref<Event>(new PlayerBuddhaModeEvent);
    case eventPlayerHUDToggle: return Ref<Event>(new PlayerHUDToggleEvent);
    case eventCharacterModifySpeed: return Ref<Event>(new CharacterModifySpeedEvent);
    case eventPlayerWoundedInBattle: return Ref<Event>(new PlayerWoundedInBattleEvent);
    case eventPlayerViewLock: return Ref<Event>(new PlayerViewLockEvent);
    case eventPlayerGasMask: return Ref<Event>(new PlayerGasMaskEvent);
    case eventPlayerDoNotPickUp: return Ref<Event>(new PlayerDoNotPickUpEvent);
    case eventPlayerDoNotSprint: return Ref<Event>(new PlayerDoNotSprintEvent);
    case eventFogChange: return Ref<Event>(new FogChangeEvent);
    case eventPlayerCarrySniper: return Ref<Event>(new PlayerCarrySniperEvent);
    case eventPlayerAgentBattle: return Ref<Event>(new PlayerAgentBattleEvent);
    case eventEarthquake: return Ref<Event>(new EarthquakeEvent);
    case eventPlayerGotoCredits: return Ref<Event>(new PlayerGotoCreditsEvent);
    case eventToggleSavable: return Ref<Event>(new ToggleSavableEvent);
    case eventPlayerTutorial: return Ref<Event>(new PlayerTutorialEvent);
    // An id from another family is not reported as an error, so the result has to be tested before
    // it is used.
    default: return Ref<Event>();
    }
}

} // namespace zv
