#pragma once
// The game state: runs a loaded level frame by frame. Idles until the world
// exists; its unload already closes the sound device, as the world's will.
//
// Its render draws the world (unless the console variable "render" is off,
// which leaves the screen black), takes a screenshot when the play action
// "screenshot" fired, at the width of "screenshotres", then draws the
// console and presents the frame.

#include "core/states/IdleState.h"

namespace zv {

class GameState : public IdleState {
public:
    void unload() override;
    void render() override;

    // The world as the screen and the screenshot see it: the level's camera
    // view through the world's renderer.
    void drawWorld();
};

} // namespace zv
