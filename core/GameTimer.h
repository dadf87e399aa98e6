#pragma once
// A stopwatch on the game clock (zv::getGameTime): it stops with the game
// when the game is paused, unlike the wall-clock Stopwatch of core/Clock.h.
//
//     zv::GameTimer t;
//     t.start();
//     ...
//     if (t.isRunning() && t.elapsed() > 2.0f) ...
//
// The times are kept in single precision. A timer that nobody started holds
// -1 and -1: stopped, 0 seconds elapsed. Running means stopTime < startTime,
// so a timer started at game time 0 (stop still -1) runs.

#include "core/Clock.h"

namespace zv {

class GameTimer {
public:
    // Restarts a running timer from the current clock.
    void start() {
        startTime = static_cast<float>(getGameTime());
        stopTime = -1.0f;
    }
    bool isRunning() const { return stopTime < startTime; }
    // A stopped timer is left as it is.
    void stop() {
        if (isRunning())
            stopTime = static_cast<float>(getGameTime());
    }
    float elapsed() const {
        if (isRunning())
            return static_cast<float>(getGameTime()) - startTime;
        return stopTime - startTime;
    }

    float startTime = -1.0f;
    float stopTime = -1.0f;
};

} // namespace zv
