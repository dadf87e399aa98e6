#pragma once
// The behaviour a state has before its own screen exists: it idles about one
// display refresh per frame so the loop does not spin, and ends the run with
// code 0 when the process receives SIGINT or SIGTERM.

#include "core/State.h"

namespace zv {

class IdleState : public velk::State {
public:
    void update(double dt) override;
    void render() override;
};

// Installs the SIGINT/SIGTERM handlers that end the run.
void installQuitSignals();

} // namespace zv
