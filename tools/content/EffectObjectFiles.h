#pragma once
// The texts of the effect object files (".eff") the content builder writes,
// kept apart from the builder so the fuzz corpus can start from them too.

#include <string>
#include <utility>
#include <vector>

namespace content {

// Where the game finds the effects the depot places and starts.
inline constexpr const char* hallSparksEffect = "base/effect/depot/sparks.eff";
inline constexpr const char* crateHurtEffect = "base/effect/depot/cratehurt.eff";
inline constexpr const char* crateDeadEffect = "base/effect/depot/cratedead.eff";
inline constexpr const char* controlSmokeSystem = "base/particle/effects/ventsmoke.part";

// Every effect object file by its path, in the order they are written.
std::vector<std::pair<std::string, std::string>> effectObjectTexts();

} // namespace content
