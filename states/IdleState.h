#pragma once
// The behaviour a game state has before its own screen exists: the shared
// frame step (input, console, menu maps), a cleared screen with the console
// over it, about one display refresh of idling per frame so the loop does not
// spin, and the end of the run with code 0 when the process receives SIGINT
// or SIGTERM or the player closes the window.

#include "states/BaseState.h"

namespace zv {

class IdleState : public BaseState {
public:
    // The shared init, then the console font.
    void init() override;
    void update(double dt) override;
    void render() override;
    bool isStandIn() const override { return true; }
};

// True once after SIGINT or SIGTERM arrived or the window's close button was
// pressed.
bool takeQuitRequest();

// Installs the SIGINT/SIGTERM handlers that end the run.
void installQuitSignals();

} // namespace zv
