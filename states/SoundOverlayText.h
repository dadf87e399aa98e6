#pragma once
// The sound overlay's text (sound/SoundDevice.h) drawn with the console's
// text font in the 2D overlay space, top left, one line per pool figure.
//
// Main thread, GL context current while drawing.

#include "sound/SoundDevice.h"

namespace zv {

// The drawer the boot state installs with setSoundDebugText.
SoundDebugText& soundOverlayText();

} // namespace zv
