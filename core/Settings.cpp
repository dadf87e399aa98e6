/*
 * Gives the shared settings their start values: full volume, middle difficulty, optional features
 * off.
 */
#include "core/Settings.h"

namespace zv {

std::uint32_t difficulty = 1;
float masterVolume = 1.0f;
float soundVolume = 1.0f;
float musicVolume = 1.0f;
std::uint32_t apexLevel = 0;
bool developerMode = false;
bool againFlag = false;
PhysxOptions physxOptions;

} // namespace zv
