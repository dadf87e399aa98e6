#pragma once
// The trap mission: a ravine whose floor is watched by a guard laser. The
// player springs the trap by breaking the beam: a log hung from a frame
// across the ravine starts to swing over the path, a charge blows the
// barricade at the far end to pieces, and two riflemen on the east bank
// open fire; getting out past the log and through the broken barricade
// ends the level back at the hub.

#include <string>

namespace content {

inline const std::string trapLevel = "base/level/trap/trap.hab";

// After the demo levels (the guard laser's effect).
void buildTrap();

} // namespace content
