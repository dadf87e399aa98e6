#include "tools/content/Formations.h"

#include <fstream>
#include <iterator>
#include <string>

#include "ai/AiConfig.h"
#include "ai/FormationObject.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Soldiers.h"

namespace content {

void buildFormations() {
    // The riflemen see 15 m: the unit stands its drill without starting a
    // fight across the ridge.
    zv::AiConfig soldier;
    std::ifstream soldierFile("base/ai/soldier.aiconf");
    zv::parseAiConfig(soldierFile, soldier);
    zv::AiConfig rifleman = soldier;
    rifleman.AiTypeName = "Soldier";
    rifleman.VisionDistance = 15.0f;
    writeText("base/ai/rifleman.aiconf", "// The drilled riflemen: they see 15 m.\n" +
                                             zv::writeAiConfigText(rifleman, "base/ai/soldier.aiconf", &soldier));

    // The guard's rifleman on the other side, with the riflemen's profile.
    std::ifstream guardFile(soldierGuy);
    std::string text((std::istreambuf_iterator<char>(guardFile)), std::istreambuf_iterator<char>());
    const auto swap = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    swap("Team Team2", "Team Team1");
    swap("AiConfig base/ai/soldier.aiconf", "AiConfig base/ai/rifleman.aiconf");
    writeText(riflemanGuy, "// A rifleman on the player's side, drilled in formation.\n" + text);
    writeText(officerGuy, "// The riflemen's officer: he calls the orders.\n" + text + "Officer 1\n");
}

void placeFormation(LevelPlan& plan, const std::string& name, const zv::Vector4& at, int members,
                    float (*groundHeight)(float x, float z)) {
    zv::Matrix4 placed;
    placed.setIdentity();
    placed.M[12] = at.x;
    placed.M[13] = at.y;
    placed.M[14] = at.z;
    zv::Ref<zv::FormationObject> formation = zv::FormationObject::create(placed, 2);
    formation->setName(name);
    for (int i = 0; i < members; ++i)
        formation->addSlot();
    // Everyone stands on his place facing the way the unit faces.
    const auto standAt = [&](const zv::FormationSlot& slot, const std::string& member, const char* guy) {
        const zv::Vector4 p = slot.world.column(3);
        const zv::Vector4 feet(p.x, groundHeight(p.x, p.z), p.z, 1.0f);
        placeNPC(plan, member, guy, feet, feet + zv::Vector4(0.0f, 0.0f, 10.0f, 0.0f));
    };
    for (int i = 0; i < members; ++i) {
        zv::FormationSlot& slot = *formation->slots[static_cast<std::size_t>(i)];
        slot.occupantName = name + "_" + std::to_string(i + 1);
        standAt(slot, slot.occupantName, riflemanGuy);
    }
    formation->officerSlot->occupantName = name + "_officer";
    standAt(*formation->officerSlot, formation->officerSlot->occupantName, officerGuy);
    addObject(plan, formation);
}

} // namespace content
