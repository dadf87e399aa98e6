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
// Whether the current context's timer queries time the renderer's passes:
// the driver has them and their figures stay with the pass that did the
// work. Without them the detailed level times the passes by the CPU clock
// and marks their rows.
bool glTimerQueriesUsed();
// Draws the overlay over the frame; only in levels 1 to 3.
void drawPerfHUD();

} // namespace zv
