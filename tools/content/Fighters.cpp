/*
 * Derives two short-sighted AI profiles from existing kinds, then writes the two character
 * descriptions that point at them by path.
 */
#include "tools/content/Fighters.h"

#include <fstream>
#include <string>

#include "ai/AiConfig.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Units.h"

namespace content {

namespace {

// A profile of the kind with a short sight, written over the kind's own.
void writeShortSighted(const std::string& kind, const std::string& path, const char* comment) {
    const std::string basePath = "base/ai/" + kind + ".aiconf";
    // Read from disk, so the kind's own profile must already have been written when this runs.
    zv::AiConfig base;
    std::ifstream in(basePath);
    zv::parseAiConfig(in, base);
    // Changed on a copy, because the writer below takes both the altered profile and the untouched
    // base.
    zv::AiConfig profile = base;
    profile.VisionDistance = units(20.0f);
    writeText(path, std::string("// ") + comment + "\n" + zv::writeAiConfigText(profile, basePath, &base));
}

} // namespace

// The profile paths here are repeated in the AiConfig lines of the descriptions below, so a
// renamed profile must change in both places.
void buildFighters() {
    writeShortSighted("stabby", "base/ai/knife_fighter.aiconf", "The ridge's knife fighter: sees 20 m.");
    writeShortSighted("berserker", "base/ai/ridge_berserker.aiconf", "The ridge's berserker: sees 20 m.");
    writeText(knifeFighterGuy,
              guyInUnits(std::string("// A knife fighter: quick on his feet, no gun.\n") + soldierBodyKeys() +
                         "Health 80\nMaxHealth 80\nWalkSpeed 2.5\nJogSpeed 4\nRunSpeed 6\nTeam Team2\n"
                         "AiConfig base/ai/knife_fighter.aiconf\n"));
    // Gewehr is both the Weapon key's value and the held item's name; keep the two alike.
    writeText(berserkerGuy,
              guyInUnits(std::string("// A berserker: charges in with his rifle and fights hand to hand.\n") +
                         soldierBodyKeys() +
                         "Health 140\nMaxHealth 140\nWalkSpeed 2\nJogSpeed 4\nRunSpeed 6\nTeam Team2\n"
                         "AiConfig base/ai/ridge_berserker.aiconf\nWeapon Gewehr\nAccuracy 0.2\n" +
                         heldWeaponItem("Gewehr", zv::weaponGewehr98)));
}

} // namespace content
