#pragma once
// The heads-up display's content: its images under base/interface/hud/ and
// base/interface/pain/, the heartbeat sound and the HUD icon of each weapon
// the demo levels hold, all drawn from simple shapes.

namespace content {

void buildHud();

} // namespace content
