/*
 * Turns the type name in a character's AI profile into a number and picks the brain to build from
 * it. A character without a description or config goes through with an empty name, which matches
 * nothing, so it is logged and gets a soldier brain.
 */
#include "ai/BrainFactory.h"

#include "ai/AiBrain.h"
#include "ai/AiConfig.h"
#include "ai/HorseBrain.h"
#include "ai/SoldierBrain.h"
#include "character/NPC.h"
#include "core/LogChannel.h"

namespace zv {

namespace {

Ref<AiBrain> debugBrain;
Ref<AiEntity> debugEntity;

} // namespace

void selectDebugBrain(const Ref<AiBrain>& brain, const Ref<AiEntity>& entity) {
    debugBrain = brain;
    debugEntity = entity;
}

int brainPersonality(const std::string& profileName) {
    // The position in this list is the number returned, so "Stabby" gives 2. A name added here
    // needs the loop's bound of 5 raised with it.
    static const char* const soldiers[] = {"Soldier", "Berserker", "Stabby", "Civilian", "Heavy"};
    for (int i = 0; i < 5; ++i)
        if (profileName == soldiers[i])
            return i;
    if (profileName == "MountedHorse")
        return -1;
    return -2;
}

Ref<AiBrain> createBrainFor(NPC& npc) {
    std::string profile;
    if (npc.getGuyDesc().isValid()) {
        const Ref<AiConfig> config = npc.getGuyDesc()->getAiConfig();
        if (config.isValid())
            profile = config->AiTypeName;
    }
    const int personality = brainPersonality(profile);
    if (personality == -1) {
        if (npc.getAiEntity().isValid())
            npc.getAiEntity()->setAvoids(false);
        return createHorseBrain(&npc);
    }
    if (personality == -2)
        errorLog.write("NPC: Bad AI profile specified, can't figure out what \"", printableName(profile),
                       "\" means...\n");
    return createSoldierBrain(&npc);
}

} // namespace zv
