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
// The smoke that marks the woods' guns, started when the player reaches them.
inline constexpr const char* gunMarkerEffect = "base/effect/woods/marker.eff";
// The guard laser's red beam, and the trap's swinging log and barricade
// (their meshes, skeleton and swing are written with the trap's level).
inline constexpr const char* guardLaserEffect = "base/effect/depot/laser.eff";
inline constexpr const char* deadfallEffect = "base/effect/trap/deadfall.eff";
inline constexpr const char* barricadeEffect = "base/effect/trap/barricade.eff";
// The stairway's gate: whole, smoking once hurt, blown apart at its end
// (its meshes are written with the stairway's level).
inline constexpr const char* gateEffect = "base/effect/stairway/gate.eff";
inline constexpr const char* gateHurtEffect = "base/effect/stairway/gatehurt.eff";
inline constexpr const char* gateDeadEffect = "base/effect/stairway/gatedead.eff";
// The bridge's barricade: whole, smoking once hurt, blown apart by the
// player's charge (its meshes are written with the bridge's level).
inline constexpr const char* bridgeBarricadeEffect = "base/effect/bridge/barricade.eff";
inline constexpr const char* bridgeBarricadeHurtEffect = "base/effect/bridge/barricadehurt.eff";
inline constexpr const char* bridgeBarricadeDeadEffect = "base/effect/bridge/barricadedead.eff";
// The lakes' wooden bridge, blown by the player's charge into its deck's
// sections, its two trestle bents and its rails (their meshes are written
// with the lakes' level).
inline constexpr const char* bridgeEffect = "base/effect/lakes/bridge.eff";
inline constexpr const char* controlSmokeSystem = "base/particle/effects/ventsmoke.part";

// Every effect object file by its path, in the order they are written.
std::vector<std::pair<std::string, std::string>> effectObjectTexts();

} // namespace content
