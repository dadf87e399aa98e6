#pragma once
// The soldiers' gestures: key-frame clips that pose the generated skeleton
// (tools/CharacterSkeleton.h) for every state the brains, the actions, death
// and revival play (zv::characterAnimStates), and the animation logic that
// names them.
//
// The logic has three layers. The first poses the whole body: idles, aims,
// gaits, stance changes, stumbles, turns and wounded falls. The second
// poses the upper body from the spine up over it: shots with their recoil,
// reloads and bolt work with the hands at the gun, grenade throws, blows,
// flinches, winces, side aims and fidgets. The third turns the head along
// the brain's look direction. A state played once returns to
// its layer's default when its clip ends, so the actions that wait on a
// state wait for its clip's duration.

#include <string>

namespace content {

// Writes every clip into base/character/anim/ (each read back through the
// engine's loader) and returns the logic's text. A name of
// zv::characterAnimStates the logic would lack is reported as a failure.
std::string buildGestures(const std::string& logicPath);

// Clip lengths the actions time themselves by: the grenade leaves the hand
// at the standing throw's 2.1 s and the crouched throw's 1.3 s.
inline constexpr float reloadSeconds = 2.4f;
inline constexpr float cockSeconds = 0.9f;
inline constexpr float standingThrowSeconds = 2.9f;
inline constexpr float crouchedThrowSeconds = 2.1f;

} // namespace content
