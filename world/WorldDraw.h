#pragma once
// Drawing the world, its debug overlays, the failure overlay and the sound
// fade.
//
// The game state's render calls renderWorld and then drawWorldDebug, after
// updateWorld (world/World.h) and before postUpdateWorld, only while there is
// a current level with its player. renderWorld draws in a fixed order: the
// world through the level's scene renderer (with "render.world" off the
// frame is only cleared), the heads-up display, the failure overlay, the
// menus, the caption sequence, the performance display. For the first
// "whitey" world frames of a level the screen is cleared to white, so the
// first frames of a level never show half-made state; the last two of them
// draw all of the above beneath the white first (the start-of-level
// warm-ups and the display's first draws).
//
// The sound fade ducks all sound for a while (blasts, the time portal): the
// level falls from 1 to the target over the fade-out and returns to 1 over
// the fade-in; the world frame hands the level to the sound device.
//
//     zv::startSoundFade(0.2f, 1.0f, 2.0f);   // duck to 0.2 in 1 s, back in 2 s
//
// Main thread only.

namespace zv {

// A new fade replaces a running one; level := 1.
void startSoundFade(float target, float fadeOut, float fadeIn);
// One step of the fade; idle (level 1) once both phases are over.
void updateSoundFade(float dt);
float soundFadeLevel();
// True while a fade runs.
bool soundFadeActive();

void renderWorld();
void drawWorldDebug();
// Red, green and blue lines of the given length along x, y and z from the
// origin of the current matrix (the debug views' axis marker).
void drawAxisLines(float length);
// The overlay that darkens the scene over 15 s after an objective failed.
void drawFailureOverlay();
// The world frame counts the overlay down with the scaled frame time.
void countDownFailureOverlay(float dt);
float failureOverlayCountdown();
// Level unload: the overlay's failure edge and countdown start afresh.
void resetFailureOverlay();

} // namespace zv
