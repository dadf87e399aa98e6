#pragma once
// The performance display (core/PerfHUD.h) on screen: its GL timer queries
// and its overlay.
//
// Main thread, GL context current.

#include "core/PerfHUD.h"

namespace zv {

// Makes the display measure GPU passes with the current context's timer
// queries (the boot state calls it once its context exists).
void installGLPerfHUDBackend();
// Draws the overlay over the frame; only in levels 1 to 3.
void drawPerfHUD();

} // namespace zv
