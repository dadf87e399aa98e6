// The AI profiles: one shared base that every kind of character includes,
// each kind overriding its type name (which picks its brain) and the few
// numbers that make it fight its own way, and the player's profile.
//
// The profiles' distances are in world units (feet), as the profile's own
// defaults are; they do not go through the builders' metres.
#include "tools/content/Ai.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/AiConfig.h"

namespace tools {

namespace {

constexpr const char* baseProfile = "base/ai/base.aiconf";

bool writeProfile(const std::string& path, const std::string& comment, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "// " << comment << "\n" << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "content_builder: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

bool buildAi() {
    std::error_code error;
    std::filesystem::create_directories("base/ai", error);

    // What every soldier of the demo shares: a longer memory of whoever shot
    // at it, and cover looked for closer by.
    zv::AiConfig base;
    // The base names no type: every profile over it names its own.
    base.AiTypeName.clear();
    base.AttackMemoryTime = 12.0f;
    base.CoverMaxDistance = 50.0f;
    base.MoveWaitTime = 3.0f;
    bool ok = writeProfile(baseProfile, "What every character's profile starts from.",
                           zv::writeAiConfigText(base, "", nullptr));

    struct Kind {
        const char* file;
        const char* type;
        const char* comment;
        void (*tune)(zv::AiConfig&);
    };
    const Kind kinds[] = {
        {"soldier", "Soldier", "A rifleman: the base as it is.", [](zv::AiConfig&) {}},
        {"berserker", "Berserker", "Charges from far off and fights hand to hand.",
         [](zv::AiConfig& c) {
             c.MeleeChargeDistance = 40.0f;
             c.AttackDistance = 60.0f;
             c.GrenadeChance = 0.0f;
         }},
        {"stabby", "Stabby", "A knife fighter: closes in, never throws.",
         [](zv::AiConfig& c) {
             c.MeleeDistance = 8.0f;
             c.MeleeChargeDistance = 30.0f;
             c.GrenadeChance = 0.0f;
             c.AttackDuckOdds = 0.2f;
         }},
        {"civilian", "Civilian", "Sees less, never fights, runs from grenades.",
         [](zv::AiConfig& c) {
             c.VisionDistance = 80.0f;
             c.GrenadeChance = 0.0f;
             c.MoveGrenadeFleeChance = 1.0f;
         }},
        {"heavy", "Heavy", "A heavy gunner: slow to turn, stands his ground.",
         [](zv::AiConfig& c) {
             c.AttackDistance = 70.0f;
             c.MoveTurnSpeed = 200.0f;
             c.AttackProneOdds = 0.0f;
             c.MoveGrenadeFleeChance = 0.2f;
         }},
        {"mountedhorse", "MountedHorse", "A rider: turns wide, tramples and strikes from the saddle.",
         [](zv::AiConfig& c) {
             c.MoveTurnSpeed = 150.0f;
             c.MeleeDistance = 10.0f;
             c.MeleeChargeDistance = 50.0f;
             c.AttackProneOdds = 0.0f;
             c.AttackDuckOdds = 0.0f;
         }},
    };
    for (const Kind& kind : kinds) {
        zv::AiConfig profile = base;
        profile.AiTypeName = kind.type;
        kind.tune(profile);
        ok = writeProfile(std::string("base/ai/") + kind.file + ".aiconf", kind.comment,
                          zv::writeAiConfigText(profile, baseProfile, &base)) &&
             ok;
    }
    // The player is not driven by a brain; its description names a profile
    // all the same, the base's.
    ok = writeProfile("base/ai/player.aiconf", "The player's profile.",
                      zv::writeAiConfigText(base, baseProfile, &base)) &&
         ok;
    return ok;
}

} // namespace tools
