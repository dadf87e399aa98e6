#pragma once
// The settings globals that have no other owner, and the physics options
// record the preferences file feeds.
//
// They start with the values below before any console variable is bound, so
// values read from the preferences file (states/Preferences.h) become
// the defaults of the console variables bound to them afterwards.
//
// Main thread only.

#include <cstdint>

namespace zv {

// 0, 1 or 2.
extern std::uint32_t difficulty;
// Listener gain, fed to the sound system every frame.
extern float masterVolume;
extern float soundVolume;
extern float musicVolume;
// 0: no APEX features; 1 or 2 (highest).
extern std::uint32_t apexLevel;
// Developer entries in the menus.
extern bool developerMode;
// Chooses between two entries of the main menu; set after the player handled
// one level-script event.
extern bool againFlag;

// What the physics start-up reads; most fields are bound as "phys.*"
// console variables there.
struct PhysxOptions {
    bool threaded = true;
    std::uint32_t maxIterations = 2;
    float maxFrequency = 35.0f;
    bool ppu = false;
    bool ppuCore = false;
    bool ppuRestricted = false;
    bool cpuCompartment = false;
    bool ppuCompartment = false;
    std::uint32_t dynamicsCompartment = 0;
};
extern PhysxOptions physxOptions;

} // namespace zv
