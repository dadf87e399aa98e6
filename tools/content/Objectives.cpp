#include "tools/content/Objectives.h"

#include <string>

#include "tools/content/Objects.h"
#include "world/PlayerEvents.h"
#include "world/TriggerObject.h"

namespace content {

namespace {

constexpr std::int32_t depotObjective = 1;

} // namespace

void placeDepotObjective(LevelPlan& plan, zv::Trigger& lever, const zv::Vector4& portal) {
    const std::string description = "Reach the time portal in the control room.";
    const std::string failure = "The way through the depot is lost.";
    plan.texts.push_back(description);
    plan.texts.push_back(failure);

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
    if (reached.isNull())
        return;
    zv::Trigger& enter = *reached->getTrigger();
    enter.activation = zv::triggerEnterOnce;
    enter.activatorFilter = zv::activatorPlayerOnly;
    zv::Ref<zv::Event> complete = zv::EventFactory::create(zv::eventObjectiveComplete);
    static_cast<zv::ObjectiveCompleteEvent&>(*complete).objectiveId = depotObjective;
    enter.addConnection("player", complete, 0.0f);
}

} // namespace content
