#include "core/Random.h"

#include <cmath>

namespace zv {

constinit RandomGenerator globalRandom;

std::int32_t RandomGenerator::rangeInt(std::int32_t lo, std::int32_t hi) {
    // Reversed bounds would make the count wrap to a huge value and the
    // result fall outside both; the same range read the right way round is
    // what the caller means.
    if (hi < lo) {
        std::int32_t t = lo;
        lo = hi;
        hi = t;
    }
    const std::uint32_t base = static_cast<std::uint32_t>(lo);
    const std::uint32_t n = static_cast<std::uint32_t>(hi) - base + 1u;

    // Two statements each: the first draw must land in the upper half.
    const std::uint32_t d1 = draw();
    const std::uint32_t d = (d1 << 16) | draw();
    std::uint32_t offset;
    if (n != 0 && n < 65536u) {
        offset = d % n;
    } else {
        const std::uint32_t e1 = draw();
        const std::uint32_t e = (e1 << 16) | draw();
        // n = 0 is the whole 32-bit range (2^32 values): (e:d) mod 2^32 = d.
        offset = n == 0 ? d : static_cast<std::uint32_t>(((static_cast<std::uint64_t>(e) << 32) | d) % n);
    }
    // Unsigned wrap-around keeps lo + offset exact for any signed range.
    return static_cast<std::int32_t>(base + offset);
}

namespace Random {

namespace {
constexpr float fullTurn = 6.2831855f;
}

Vector4 pointInBox(const Vector4& a, const Vector4& b) {
    Vector4 v = globalRandom.rangeVector(a, b);
    v.w = a.w;
    return v;
}

void pointInAnnulus(float inner, float outer, float& x, float& y) {
    float r = inner + (outer - inner) * std::sqrt(globalRandom.nextFloat());
    float angle = globalRandom.nextFloat() * fullTurn;
    x = std::cos(angle) * r;
    y = std::sin(angle) * r;
}

// A disc is an annulus without a hole: the same two draws in the same order.
void pointInDisc(float radius, float& x, float& y) { pointInAnnulus(0.0f, radius, x, y); }

} // namespace Random

} // namespace zv
