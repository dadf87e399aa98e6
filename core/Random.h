#pragma once
// The engine's pseudo-random numbers.
//
// One linear congruential generator, zv::globalRandom, serves effects, AI,
// sound variation, weapon spread and menus, so that setting its state (the
// benchmark does) replays the same game. Every draw anywhere advances that one
// sequence, and the number and order of draws a feature makes is part of its
// behaviour. Hot code may step `state` inline with the same formula (step()).
// Local generators with their own seed are plain values.
//
// Main thread only; no locking.

#include "core/Vector.h"

#include <cstdint>

namespace zv {

class RandomGenerator {
public:
    static constexpr std::uint32_t multiplier = 214013u;
    static constexpr std::uint32_t increment = 2531011u;

    std::uint32_t state = 0;

    constexpr RandomGenerator() = default;
    explicit constexpr RandomGenerator(std::uint32_t seed) : state(seed) {}

    // One step; returns the new state. Its upper 16 bits are the draw: the
    // low bits of an LCG cycle with short periods.
    std::uint32_t step() {
        state = state * multiplier + increment;
        return state;
    }
    std::uint32_t draw() { return step() >> 16; }

    // Uniform in [0, 1) with 16-bit resolution: b / 65536, 0 .. 1 - 1/65536.
    float nextFloat() { return static_cast<float>(draw()) * (1.0f / 65536.0f); }
    float range(float lo, float hi) { return lo + (hi - lo) * nextFloat(); }
    float nextScaled(float scale) { return nextFloat() * scale; }

    // x, y, z each uniform between lo and hi (drawn z first, then y, then x);
    // w = 0.
    Vector4 rangeVector(const Vector4& lo, const Vector4& hi) {
        Vector4 v;
        v.z = range(lo.z, hi.z);
        v.y = range(lo.y, hi.y);
        v.x = range(lo.x, hi.x);
        return v;
    }

    // Uniform integer in the closed range [lo, hi] (bounds in either order).
    // A range under 65536 values takes two steps, a wider one four.
    std::int32_t rangeInt(std::int32_t lo, std::int32_t hi);
};

extern RandomGenerator globalRandom;

// Random points, all drawn from zv::globalRandom.
namespace Random {

// x, y, z each uniform between the corners (drawn z first); w taken from a.
Vector4 pointInBox(const Vector4& a, const Vector4& b);
// Uniform over the disc of the given radius.
void pointInDisc(float radius, float& x, float& y);
// A point in the ring between the inner and the outer radius; the distance
// from the inner edge is spread as pointInDisc spreads the radius.
void pointInAnnulus(float inner, float outer, float& x, float& y);

} // namespace Random

} // namespace zv
