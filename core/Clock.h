#pragma once
// The game clock and the microsecond stopwatch.
//
// The game clock counts seconds of simulated play: the world's frame advances
// it by the frame time times the time scale, so it stands still while the
// world is paused and slows in slow motion. It starts at 0 and is never
// reset, not even between levels.
//
// zv::Stopwatch measures real time over the calendar clock. The framework's
// millisecond velk::Timer (core/Timer.h) is a different clock and stays so.
//
// Main thread only.

#include <cstdint>

namespace zv {

double getGameTime();
void advanceGameTime(double seconds);

// The calendar time in microseconds since the epoch, with millisecond
// resolution (the last three digits are always 0).
std::int64_t wallClockMicroseconds();

class Stopwatch {
public:
    void start() {
        mStart = wallClockMicroseconds();
        mStop = 0;
        mElapsed = 0;
    }
    // Continues a stopped stopwatch from the time it had counted.
    void resume() {
        mStart = wallClockMicroseconds() - mElapsed;
        mStop = 0;
        mElapsed = 0;
    }
    // Stops a running stopwatch and returns the microseconds it counted; a
    // stopwatch that is not running is left as it is and returns its last
    // count.
    std::int64_t stop() {
        if (isRunning()) {
            mStop = wallClockMicroseconds();
            mElapsed = mStop - mStart;
        }
        return mElapsed;
    }
    bool isRunning() const { return mStop < mStart; }
    double elapsedSeconds() const {
        std::int64_t end = isRunning() ? wallClockMicroseconds() : mStop;
        return static_cast<double>(end - mStart) * 0.000001;
    }

private:
    std::int64_t mStart = 0;
    std::int64_t mStop = 0;
    std::int64_t mElapsed = 0;
};

} // namespace zv
