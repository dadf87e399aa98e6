#pragma once
// The trestle mission: a railway runs north across a ravine on a timber
// trestle. A train stands at the south halt: its engine, a flatcar and a
// boxcar of the enemy's stores behind it. Climbing onto the flatcar boards
// the train, which pulls out across the trestle to the north halt, the
// flatcar's health shown while it rides; there the coupling pin is pulled,
// the engine draws the flatcar on without the boxcar and the level ends back
// at the hub.

#include <string>

namespace content {

inline const std::string trestleLevel = "base/level/trestle/trestle.hab";
// The seconds from boarding to the coupling pin's being free to pull (the
// train has stopped at the north halt by then), and from the pull to the
// level's end.
inline constexpr float trestleRideSeconds = 12.0f;
inline constexpr float trestleLeaveSeconds = 4.0f;

// After the demo levels and the soldiers.
void buildTrestle();

} // namespace content
