#pragma once
// The benchmarks' smoke mode. The test run starts every benchmark program
// once with CINDERVALE_BENCH_SMOKE set in its environment, so that a
// benchmark that stops working fails the tests: the programs then shrink
// their scenes and data to a small size, every benchmark runs one short
// iteration, and no figure is judged. Without the variable nothing changes.

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace benchsmoke {

inline bool on() {
    static const bool set = std::getenv("CINDERVALE_BENCH_SMOKE") != nullptr;
    return set;
}

// The measured size, or the small one in smoke mode.
template <class T> T size(T measured, T smoke) {
    return on() ? smoke : measured;
}

// For Benchmark::Apply: at least that many milliseconds per repetition, or a
// single iteration in smoke mode.
template <int Milliseconds> void minTime(benchmark::internal::Benchmark* b) {
    if (on())
        b->Iterations(1);
    else
        b->MinTime(Milliseconds / 1000.0);
}

// For Benchmark::Apply: exactly that many iterations, or one in smoke mode.
template <int Count> void iterations(benchmark::internal::Benchmark* b) {
    b->Iterations(on() ? 1 : Count);
}

} // namespace benchsmoke
