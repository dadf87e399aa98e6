#include "tools/content/Formations.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "ai/AiConfig.h"
#include "ai/FormationObject.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/LevelPlan.h"
#include "tools/content/Soldiers.h"
#include "tools/content/Speech.h"
#include "tools/content/Units.h"

namespace content {

namespace {

constexpr const char* soldierVoice = "base/character/soldier.voice";

// The officer's orders and calls, each one line with its caption.
constexpr VoiceCue officerCues[] = {
    {"Aim", "Make ready... Aim!", 125.0f, 0.8f},  {"Fire", "Fire!", 140.0f, 0.4f},
    {"Reload", "Reload!", 130.0f, 0.5f},          {"FireAtWill", "Fire at will!", 145.0f, 0.7f},
    {"Walk", "Forward!", 130.0f, 0.5f},           {"March", "Quick march!", 128.0f, 0.6f},
    {"Run", "At the double!", 150.0f, 0.6f},      {"Halt", "Halt!", 135.0f, 0.4f},
    {"Break", "Fall out!", 132.0f, 0.5f},         {"Retreat", "Fall back, fall back!", 155.0f, 0.8f},
    {"FormLine", "Form a line!", 130.0f, 0.6f},   {"KeepMoving", "Keep moving!", 138.0f, 0.5f},
    {"WaitForIt", "Wait for it...", 118.0f, 0.8f}, {"Hold", "Hold!", 134.0f, 0.4f},
};

// The officer's voice: every line of the soldiers' voice, then his orders
// (a group read later replaces one of the same name read before, so his
// "Reload" and "Retreat" are the orders, not the rifleman's shouts).
bool writeOfficerVoice() {
    std::string text = "// The riflemen's officer: the soldiers' lines and his orders.\n#include " +
                       std::string(soldierVoice) + "\n";
    bool ok = true;
    for (const VoiceCue& cue : officerCues) {
        const std::string wav = voiceFileName("base/sound/voice/officer/", cue);
        const float pitch = cue.pitch, seconds = cue.seconds;
        // Where it cannot be spoken, a clipped, barked tone: louder and
        // shorter-syllabled than a rifleman's line.
        const bool written = writeSpokenLine(wav, cue.caption, officerSpeaker, [&] {
            return writeSound(wav, seconds, [pitch, seconds](float t) {
                const float envelope = std::fmin(1.0f, t * 60.0f) * std::fmin(1.0f, (seconds - t) * 10.0f);
                const float tone = std::sin(2.0f * 3.14159265f * pitch * t * (1.0f - 0.2f * t / seconds));
                const float syllables = 0.55f + 0.45f * std::sin(2.0f * 3.14159265f * 4.5f * t);
                return 0.6f * envelope * syllables * (0.85f * tone + 0.15f * noiseAt(t, 2500.0f));
            });
        });
        report(written, wav);
        ok = ok && written;
        text += voiceGroupText(cue, wav, 150);
    }
    writeText(officerVoice, text);
    return ok;
}

} // namespace

void buildFormations() {
    // The riflemen see 15 m: the unit stands its drill without starting a
    // fight across the ridge.
    zv::AiConfig soldier;
    std::ifstream soldierFile("base/ai/soldier.aiconf");
    zv::parseAiConfig(soldierFile, soldier);
    zv::AiConfig rifleman = soldier;
    rifleman.AiTypeName = "Soldier";
    rifleman.VisionDistance = units(15.0f);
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
    swap(std::string("Voice ") + soldierVoice, std::string("Voice ") + officerVoice);
    writeText(officerGuy, "// The riflemen's officer: he calls the orders.\n" + text + "Officer 1\n");
    report(writeOfficerVoice(), officerVoice);
}

zv::Ref<zv::FormationObject> placeFormation(LevelPlan& plan, const std::string& name, const zv::Vector4& at,
                                            int members, float (*groundHeight)(float x, float z), float yaw,
                                            const char* memberGuy, const char* leaderGuy) {
    zv::Matrix4 placed;
    placed.setIdentity();
    if (yaw != 0.0f)
        placed.rotate(yaw, 0.0f, 1.0f, 0.0f);
    placed.M[12] = units(at.x);
    placed.M[13] = units(at.y);
    placed.M[14] = units(at.z);
    zv::Ref<zv::FormationObject> formation = zv::FormationObject::create(placed, 2);
    formation->setName(name);
    for (int i = 0; i < members; ++i)
        formation->addSlot();
    // Everyone stands on his place facing the way the unit faces.
    const zv::Vector4 ahead = placed.column(2) * 10.0f;
    const auto standAt = [&](const zv::FormationSlot& slot, const std::string& member, const char* guy) {
        const zv::Vector4 p = slot.world.column(3);
        const float x = metresOf(p.x), z = metresOf(p.z);
        const zv::Vector4 feet(x, groundHeight(x, z), z, 1.0f);
        placeNPC(plan, member, guy, feet, feet + zv::Vector4(ahead.x, 0.0f, ahead.z, 0.0f));
    };
    for (int i = 0; i < members; ++i) {
        zv::FormationSlot& slot = *formation->slots[static_cast<std::size_t>(i)];
        slot.occupantName = name + "_" + std::to_string(i + 1);
        standAt(slot, slot.occupantName, memberGuy);
    }
    formation->officerSlot->occupantName = name + "_officer";
    standAt(*formation->officerSlot, formation->officerSlot->occupantName, leaderGuy);
    addObject(plan, formation);
    return formation;
}

} // namespace content
