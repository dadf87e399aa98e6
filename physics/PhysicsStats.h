#pragma once
// Scene statistics on demand and the effect reload, with their console
// commands ("physxstats", "reload-effects").

#include <string>

#include "core/Console.h"
#include "platform/PhysicsSdk.h"

namespace zv {

// The statistics text: one line per entry, nested entries behind "- " per
// level, values from column 52, "\r\n" line ends.
std::string formatPhysxStats(const NxSceneStats2& stats);
// Writes the started world's scene statistics to the file; false when there
// is no scene or the file cannot be created.
bool writePhysxStats(const std::string& fileName);
// Reloads every cached particle effect from its file; always true.
bool reloadEffects();

namespace EngineConsole {

// "physxstats": writes engine_physxstats.txt.
class SavePhysxStatsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

// "reload-effects".
class ReloadEffectsFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
};

} // namespace EngineConsole
} // namespace zv
