#pragma once
// Particle systems a developer puts in front of the camera from the console:
//
//     particle base/particle/demo/smoke.part
//
// places a clone of the system 8 units ahead of the eye, where it runs until
// it finishes (a continuous system runs until the level is unloaded). The
// world frame updates the placed systems after the camera and hands them to
// the visible set while the sets are gathered; level unload drops them.
// Main thread only.

#include <cstddef>
#include <string>

#include "core/Console.h"

namespace zv {

struct VisibleSet;

// "particle <file.part>".
class ParticleFunction : public Function {
public:
    std::string execute(const std::string& arguments) override;
    std::string help() override;
};

void updateConsoleParticles(float dt);
void collectConsoleParticles(VisibleSet& set);
void clearConsoleParticles();

} // namespace zv
