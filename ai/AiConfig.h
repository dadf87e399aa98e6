#pragma once
// AI profiles: the numbers that make one kind of non-player character see,
// fight, throw, move and take cover the way it does.
//
// A profile is a text file with the extension ".aiconf": "#include" lines
// first (a profile pulls in a shared base and overrides single keys), then
// key and value pairs separated by blanks, with // and /* */ comments
// anywhere a blank may stand. Keys are case-sensitive; a later entry
// overrides an earlier one:
//
//     #include base/ai/base.aiconf
//     AiTypeName Berserker
//     VisionDistance 90      // metres of sight
//     AttackOnlyWhenProvoked // a bare key: true
//
// Profiles are shared: every character description naming the same file
// holds the same record through the cache, which level unload empties.
//
//     zv::Ref<zv::AiConfig> profile = zv::openAiConfigFile("base/ai/soldier.aiconf", true);
//
// Main thread only.

#include <istream>
#include <limits>
#include <string>

#include "core/Ref.h"

namespace zv {

// Fields carry their keys' names; the defaults are a plain soldier's.
struct AiConfig {
    std::string AiTypeName = "Soldier";
    float VisionDistance = 120.0f;
    float VisionNearDistance = 16.0f;
    float VisionFOV = 130.0f;
    float FriendRadius = 100.0f;
    float AttackMemoryTime = 10.0f;
    float AttackDistance = 90.0f;
    float AttackAimTimeMin = 0.1f;
    float AttackAimTimeMax = 2.0f;
    float AttackDuckOdds = 0.6f;
    float AttackProneOdds = 0.5f;
    float AttackSecondaryRange = 60.0f;
    float AttackSecondaryOdds = 0.5f;
    bool AttackOnlyWhenProvoked = false;
    float GrenadeMaxDistance = 100.0f;
    float GrenadeMinDistance = 35.0f;
    float GrenadeBufferDistance = 15.0f;
    float GrenadeChance = 1.0f;
    float MeleeDistance = 7.0f;
    float MeleeChargeDistance = 15.0f;
    float MoveTurnSpeed = 400.0f;
    float MoveWaitTime = 4.0f;
    float MoveGrenadeFleeChance = 0.75f;
    float CoverMaxDistance = 60.0f;
    float CoverMinBuffer = 15.0f;
    float Racism = std::numeric_limits<float>::infinity();
};

// The profile of that file, from the cache when useCache is set and it is
// there. Never null: a file that cannot be opened is logged ("Cannot open
// file <name>!") and gives a default profile, which is not cached.
Ref<AiConfig> openAiConfigFile(const std::string& name, bool useCache);
// Fills the record from profile text (includes already expanded); keys that
// do not occur keep their values. Unknown words are logged and skipped; a
// value that does not parse ends the parse.
void parseAiConfig(std::istream& in, AiConfig& config);
// Empties the profile cache (level unload).
void clearAiConfigCache();

// Profile text that gives config when read: an "#include" line for
// includeName when it is not empty, then every key whose value differs from
// base (from the defaults when base is null). Values that are not finite
// cannot be written and are left out.
std::string writeAiConfigText(const AiConfig& config, const std::string& includeName, const AiConfig* base);

// Profile includes nested deeper than this are refused (and logged).
inline constexpr int aiConfigIncludeDepth = 16;

} // namespace zv
