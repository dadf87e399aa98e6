#pragma once
// The game-pad preference: whether the player plays with an Xbox 360 pad.
//
// One process-wide flag, off at start, carried by the binding files as their
// "xboxController" entry. The binding-file readers set it and the controls
// menu shows pad names while it is on. It is readable whether or not a player
// exists; the player's own isGamepadEnabled and setGamepadEnabled forward
// here (setting it is also where the player lays its pad buttons out again).

namespace zv {

bool isGamepadEnabled();
void setGamepadEnabled(bool on);

} // namespace zv
