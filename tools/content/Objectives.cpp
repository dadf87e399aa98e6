/*
 * Turns mission steps into events hung on trigger volumes of a level plan. Small makers build one
 * event each and leave it unattached; the placing functions connect such events to the target
 * "player" on a trigger, each with a delay in seconds. Announcement and completion are tied
 * together by the objective's id alone. Texts shown to the player are also appended to plan.texts
 * while the level is built, not when the event fires.
 */
#include "tools/content/Objectives.h"

#include <string>

#include "tools/content/Objects.h"
#include "world/PlayerEvents.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

// The ridge uses ids 2 and 3 in one level, so they must stay distinct, or completing the scouting
// would name the hut's objective too.
constexpr std::int32_t depotObjective = 1;
constexpr std::int32_t scoutObjective = 2;
constexpr std::int32_t hutObjective = 3;

} // namespace

// Calling this has a side effect on the plan even if the returned event is never connected: both
// texts are appended, without a check for duplicates. The goal is stored as a plain name and is
// not looked up here.
zv::Ref<zv::Event> announce(LevelPlan& plan, std::int32_t id, const std::string& description,
                            const std::string& failure, const std::string& goal) {
    plan.texts.push_back(description);
    plan.texts.push_back(failure);
    zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventObjectiveCreate);
    // The cast is unchecked, so the kind given to the factory and the class named here must be
    // changed together; the same holds for the other makers.
    auto& created = static_cast<zv::ObjectiveCreateEvent&>(*event);
    created.objectiveId = id;
    created.missionType = zv::missionGeneric;
    created.description = description;
    created.failureDesc = failure;
    created.goalObject = goal;
    created.displayGoalInWorld = 1;
    return event;
}

zv::Ref<zv::Event> completion(std::int32_t id) {
    zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventObjectiveComplete);
    static_cast<zv::ObjectiveCompleteEvent&>(*event).objectiveId = id;
    return event;
}

zv::Ref<zv::Event> failure(std::int32_t id) {
    zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventObjectiveFail);
    static_cast<zv::ObjectiveFailEvent&>(*event).objectiveId = id;
    return event;
}

zv::Ref<zv::Event> message(LevelPlan& plan, const std::string& text) {
    plan.texts.push_back(text);
    zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventPlayerMessage);
    static_cast<zv::PlayerMessageEvent&>(*event).text = text;
    return event;
}

// Returns a null reference when the volume's shape cannot be made, so test the result before
// connecting events to it. Without onStart the trigger keeps its default activation.
zv::Ref<zv::TriggerObject> placeSignal(LevelPlan& plan, const std::string& name, const zv::Vector4& at, bool onStart) {
    zv::Ref<zv::TriggerObject> trigger = addTriggerVolume(plan, name, at.x, at.y, at.z, 0.3f, 0.3f, 0.3f);
    if (trigger.isValid()) {
        trigger->getTrigger()->activatorFilter = zv::activatorNobody;
        if (onStart)
            trigger->getTrigger()->activation = zv::triggerAuto;
    }
    return trigger;
}

// The event's text field carries the level's path here, so it is not added to plan.texts as a
// message's text is.
zv::Ref<zv::Event> leaveFor(const std::string& level) {
    zv::Ref<zv::Event> leave = zv::EventFactory::create(zv::eventNextLevel);
    static_cast<zv::NextLevelEvent&>(*leave).text = level;
    return leave;
}

// Both delays count from the trigger's firing, hence the sum: with delay 2 and leave 5, the
// completion and message come at 2 seconds and the level's end at 7.
void placeMissionEnd(LevelPlan& plan, zv::Trigger& trigger, std::int32_t objective, const std::string& text,
                     float delay, float leave, const std::string& nextLevel) {
    trigger.addConnection("player", completion(objective), delay);
    trigger.addConnection("player", message(plan, text), delay);
    trigger.addConnection("player", leaveFor(nextLevel), delay + leave);
}

void placeDepotObjective(LevelPlan& plan, zv::Trigger& lever, const zv::Vector4& portal) {
    const std::string description = "Reach the time portal in the control room.";
    const std::string failure = "The way through the depot is lost.";
    plan.texts.push_back(description);
    plan.texts.push_back(failure);

    // The event is filled in by hand because the locals announce and failure hide the functions of
    // those names in this body.
    zv::Ref<zv::Event> announce = zv::EventFactory::create(zv::eventObjectiveCreate);
    auto& created = static_cast<zv::ObjectiveCreateEvent&>(*announce);
    created.objectiveId = depotObjective;
    created.missionType = zv::missionGeneric;
    created.description = description;
    created.failureDesc = failure;
    created.goalObject = "depot_portal";
    created.displayGoalInWorld = 1;
    lever.addConnection("player", announce, 0.3f);

    // Around the portal, clear of the control room's doorway (x below 25):
    // only the walk to the portal enters it.
    zv::Ref<zv::TriggerObject> reached =
        addTriggerVolume(plan, "depot_objective_reached", portal.x, 1.0f, portal.z, 4.0f, 2.0f, 3.0f);
    // The sizes are half extents: the box reaches 4 to each side of portal.x, so portal.x must be
    // at least 29 to keep it out of x below 25. Its height runs from -1 to 3 whatever portal.y is.
    if (reached.isNull())
        return;
    zv::Trigger& enter = *reached->getTrigger();
    enter.activation = zv::triggerEnterOnce;
    enter.activatorFilter = zv::activatorPlayerOnly;
    zv::Ref<zv::Event> complete = zv::EventFactory::create(zv::eventObjectiveComplete);
    static_cast<zv::ObjectiveCompleteEvent&>(*complete).objectiveId = depotObjective;
    enter.addConnection("player", complete, 0.0f);
}

void placeRidgeObjectives(LevelPlan& plan, const zv::Vector4& post, float fieldX, float fieldZ) {
    // Fires once, on the level's first frame (a save keeps it spent); the
    // objective follows once the level's title card is over.
    zv::Ref<zv::TriggerObject> start = addTriggerVolume(plan, "ridge_objective_start", post.x, post.y - 40.0f,
                                                        post.z, 0.3f, 0.3f, 0.3f);
    zv::Ref<zv::TriggerObject> field =
        addTriggerVolume(plan, "ridge_objective_post", post.x, post.y, post.z, fieldX, 12.0f, fieldZ);
    // Both volumes are tested before anything is connected, so a failure of either leaves the
    // whole chain unwired, the hut's completion included.
    if (start.isNull() || field.isNull())
        return;
    zv::Trigger& begin = *start->getTrigger();
    begin.activation = zv::triggerAuto;
    begin.activatorFilter = zv::activatorNobody;
    begin.addConnection("player",
                        announce(plan, scoutObjective, "Scout the guard post east of the start.",
                                 "The guard post is lost from sight.", "post_soldier_1"),
                        10.0f);

    // Completion and next announcement share this one firing; the half second between them lets
    // the first objective close before the second opens.
    zv::Trigger& reached = *field->getTrigger();
    reached.activation = zv::triggerEnterOnce;
    reached.activatorFilter = zv::activatorPlayerOnly;
    reached.addConnection("player", completion(scoutObjective), 0.0f);
    reached.addConnection("player",
                          announce(plan, hutObjective, "Report at the hut in the far corner.",
                                   "The hut cannot be reached.", "hut_door"),
                          0.5f);

    // The plan's level has no name index yet: its objects are searched.
    for (std::uint32_t i = 0; i < plan.level->allObjects.count; ++i)
        if (auto* use = dynamic_cast<zv::TriggerObject*>(plan.level->allObjects[i].get());
            use && (use->getName() == "hut_door" || use->getName() == "hut_door_here"))
            use->getTrigger()->addConnection("player", completion(hutObjective), 0.0f);
}

} // namespace content
