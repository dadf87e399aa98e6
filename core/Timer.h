#pragma once
// The framework's millisecond stopwatch over one class-wide tick source.
// The boot state installs the tick source (the platform's millisecond clock);
// until then getTicksCallback is null and the kernel refuses to run.
// Arithmetic is unsigned 32-bit, so a wrapping tick counter is harmless.

#include <cstdint>

namespace velk {

class Timer {
public:
    using TicksFunction = std::uint32_t (*)();
    static TicksFunction getTicksCallback;

    // start = now, accumulated = 0; running is unchanged.
    void reset() {
        mStart = now();
        mAccumulated = 0;
    }
    void start() {
        mStart = now();
        mRunning = true;
    }
    void stop() {
        std::uint32_t t = now();
        mAccumulated += t - mStart;
        mStart = t;
        mRunning = false;
    }
    bool isRunning() const { return mRunning; }

    std::uint32_t elapsedMilliseconds() const {
        return mRunning ? now() - mStart + mAccumulated : mAccumulated;
    }
    double elapsedSeconds() const { return static_cast<double>(elapsedMilliseconds()) * 0.001; }

private:
    static std::uint32_t now() { return getTicksCallback ? getTicksCallback() : 0; }

    std::uint32_t mStart = 0;
    std::uint32_t mAccumulated = 0;
    bool mRunning = false;
};

} // namespace velk
