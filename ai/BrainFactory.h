#pragma once
// Which brain a non-player character thinks with: chosen by the type name
// of the AI profile its description names.
//
//     Ref<AiBrain> brain = zv::createBrainFor(npc);   // in NPC::onAddedToLevel
//
// "Soldier", "Berserker", "Stabby", "Civilian" and "Heavy" think with the
// soldier brain (personalities 0 to 4), "MountedHorse" with the horse brain
// (its agent stops avoiding other agents). Any other name is logged and
// thinks as a plain soldier. Names are compared exactly.

#include <string>

#include "core/Ref.h"

namespace zv {

class AiBrain;
class AiEntity;
class NPC;

// The soldier brain's personality for a profile type name; -1 for the
// horse; -2 for a name no brain knows.
int brainPersonality(const std::string& profileName);

Ref<AiBrain> createBrainFor(NPC& npc);

// The brain and agent the AI debug display follows (the developer action
// pickGuy chooses them); empty until one is chosen or after a level unload.
void selectDebugBrain(const Ref<AiBrain>& brain, const Ref<AiEntity>& entity);

} // namespace zv
