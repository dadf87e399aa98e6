/*
 * Checks the pseudo-random generator and the range, vector and point helpers built on it by
 * replaying the same recurrence beside the code under test. The cases fix a starting state, draw,
 * then compare values and often the final state too, so a helper that takes one step more or fewer
 * fails even when its value looks plausible. The point helpers draw from zv::globalRandom, so
 * their cases set its state first and follow it with a local generator given the same state.
 * Nothing restores the global state afterwards, so a case that relies on it must set it itself.
 */
#include "core/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using zv::RandomGenerator;

// The generator's recurrence written out independently.
std::uint32_t next(std::uint32_t s) {
    // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on; a signed type would
    // overflow instead.
    return s * 214013u + 2531011u;
}

// The state after n steps from s.
std::uint32_t after(std::uint32_t s, int n) {
    while (n-- > 0)
        s = next(s);
    return s;
}

TEST(RandomGeneratorTest, FirstStepsFromZero) {
    RandomGenerator g;
    EXPECT_EQ(g.state, 0u);
    // One step from 0 gives 2531011, and 2531011 >> 16 is 38, hence 38/65536.
    EXPECT_EQ(g.nextFloat(), 38.0f / 65536.0f);
    EXPECT_EQ(g.state, 2531011u);

    // Float, range and scaled draws each take one step from the upper 16 bits.
    RandomGenerator h(12345);
    std::uint32_t s = 12345;
    for (int i = 0; i < 100; ++i) {
        s = next(s);
        // The upper half is at most 65535, so u stays below 1 and is exact in a float.
        const float u = static_cast<float>(s >> 16) / 65536.0f;
        // The three kinds of draw share one stream, so an extra step in one kind would also upset
        // the draws after it.
        switch (i % 3) {
        case 0:
            EXPECT_EQ(h.nextFloat(), u);
            break;
        case 1:
            EXPECT_FLOAT_EQ(h.range(-2.0f, 6.0f), -2.0f + 8.0f * u);
            break;
        default:
            EXPECT_FLOAT_EQ(h.nextScaled(3.0f), u * 3.0f);
        }
        EXPECT_EQ(h.state, s);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(RandomGeneratorTest, GlobalInstanceIsSeedable) {
    zv::globalRandom.state = 55378008;
    const float first = zv::globalRandom.nextFloat();
    zv::globalRandom.state = 55378008;
    EXPECT_EQ(zv::globalRandom.nextFloat(), first);
    EXPECT_EQ(zv::globalRandom.state, next(55378008));
}

TEST(RandomGeneratorTest, RangeIntStepsAndResults) {
    struct Case {
        std::int32_t lo, hi;
        int steps;
    };
    // Under 65536 values: two steps; 65536 or more: four.
    const Case cases[] = {{5, 5, 2},     {0, 9, 2},     {-3, 3, 2},
                          {0, 65534, 2}, {0, 65535, 4}, {-100000, 100000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        RandomGenerator g(777);
        const std::int32_t v = g.rangeInt(c.lo, c.hi);
        EXPECT_GE(v, c.lo);
        EXPECT_LE(v, c.hi);
        EXPECT_EQ(g.state, after(777, c.steps));

        // The first draw is the upper half of the 32-bit number.
        const std::uint32_t s1 = next(777), s2 = next(s1);
        // Shifting down and up clears the low half of s1, and the upper half of s2 fills it.
        const std::uint32_t d = (s1 >> 16) << 16 | (s2 >> 16);
        // Both bounds are included: 0..65534 gives n = 65535 and two steps, 0..65535 gives 65536
        // and four. For 5..5 n is 1, so the remainder is 0, yet two steps are still taken.
        const std::uint32_t n = static_cast<std::uint32_t>(c.hi - c.lo) + 1;
        if (c.steps == 2) {
            EXPECT_EQ(v, c.lo + static_cast<std::int32_t>(d % n));
        } else {
            const std::uint32_t s3 = next(s2), s4 = next(s3);
            // This is 64 bits wide so that e << 32 keeps its bits: the second pair of steps forms
            // the high word, and d stays the low word.
            const std::uint64_t e = (s3 >> 16) << 16 | (s4 >> 16);
            EXPECT_EQ(v, c.lo + static_cast<std::int32_t>(((e << 32) | d) % n));
        }
    }
    EXPECT_EQ(RandomGenerator().rangeInt(5, 5), 5);
}

TEST(RandomGeneratorTest, RangeIntReversedBoundsStayInRange) {
    RandomGenerator forward(99), reversed(99);
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t v = reversed.rangeInt(10, 3);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 10);
        EXPECT_EQ(v, forward.rangeInt(3, 10)); // the same range read the right way round
    }
    RandomGenerator g(5);
    // The range holds 2^32 - 5 values, too many for a signed difference, and takes the four-step
    // path. No upper check is needed because every int is at most INT_MAX.
    const std::int32_t v = g.rangeInt(INT_MAX, INT_MIN + 5);
    EXPECT_GE(v, INT_MIN + 5);
    EXPECT_EQ(g.state, after(5, 4));
}

TEST(RandomGeneratorTest, RangeIntWholeIntRangeDoesNotDivideByZero) {
    RandomGenerator g(31337);
    const std::int32_t v = g.rangeInt(INT_MIN, INT_MAX);
    const std::uint32_t s1 = next(31337), s2 = next(s1);
    const std::uint32_t d = (s1 >> 16) << 16 | (s2 >> 16);
    // The range has 2^32 values, so a 32-bit count would wrap to 0. Modulo 2^32 the high word
    // drops out and only d remains; the sum is done unsigned because it may wrap.
    EXPECT_EQ(static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(INT_MIN) + d);
    EXPECT_EQ(g.state, after(31337, 4)); // takes the wide path
}

TEST(RandomGeneratorTest, RangeIntCoversSmallRange) {
    RandomGenerator g(2024);
    int seen[7] = {};
    for (int i = 0; i < 7000; ++i) {
        const std::int32_t v = g.rangeInt(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        // Adding 3 maps -3..3 to indexes 0..6, and the asserts above stop the test before a stray
        // value could index outside the array.
        ++seen[v + 3];
    }
    // An even spread gives 1000 per value, so 700 leaves room for chance; the fixed seed makes the
    // counts repeatable.
    for (int count : seen)
        EXPECT_GT(count, 700);
}

TEST(RandomGeneratorTest, RangeVectorDrawsZThenYThenX) {
    RandomGenerator g(42);
    const zv::Vector4 same(1.5f, -2, 3, 1);
    zv::Vector4 v = g.rangeVector(same, same);
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(v.w, 0.0f);
    // Equal corners still cost one step for each of x, y and z.
    EXPECT_EQ(g.state, after(42, 3));

    RandomGenerator h(42), ref(42);
    v = h.rangeVector(zv::Vector4(0, 0, 0, 1), zv::Vector4(1, 10, 100, 1));
    // ref replays the stream one float at a time, so the order of these three lines is the check.
    // The spans 100, 10 and 1 make a swapped component show.
    EXPECT_FLOAT_EQ(v.z, 100 * ref.nextFloat());
    EXPECT_FLOAT_EQ(v.y, 10 * ref.nextFloat());
    EXPECT_FLOAT_EQ(v.x, ref.nextFloat());
}

TEST(RandomPointsTest, PointInBoxKeepsWOfFirstCorner) {
    zv::globalRandom.state = 7;
    RandomGenerator ref(7);
    // The corners differ in w, so a result of 1 shows which corner it came from.
    const zv::Vector4 a(0, 0, 0, 1), b(2, 4, 8, 0);
    const zv::Vector4 p = zv::Random::pointInBox(a, b);
    EXPECT_EQ(p.w, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 8 * ref.nextFloat());
    EXPECT_FLOAT_EQ(p.y, 4 * ref.nextFloat());
    EXPECT_FLOAT_EQ(p.x, 2 * ref.nextFloat());
    EXPECT_EQ(zv::globalRandom.state, ref.state);
}

TEST(RandomPointsTest, DiscAndAnnulus) {
    zv::globalRandom.state = 0;
    // Starting at 1 shows that the call writes both outputs even for radius 0.
    float x = 1, y = 1;
    zv::Random::pointInDisc(0, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(zv::globalRandom.state, after(0, 2));

    // Radius drawn first, then the angle.
    RandomGenerator ref(zv::globalRandom.state);
    zv::Random::pointInAnnulus(2, 4, x, y);
    // The square root is scaled by the ring's width, 4 - 2, and added to the inner radius: a draw
    // of 0.25 gives 2 + 2 * 0.5 = 3.
    const float r = 2 + 2 * std::sqrt(ref.nextFloat());
    const float angle = ref.nextFloat() * 6.2831855f;
    EXPECT_FLOAT_EQ(x, std::cos(angle) * r);
    EXPECT_FLOAT_EQ(y, std::sin(angle) * r);

    for (int i = 0; i < 500; ++i) {
        zv::Random::pointInDisc(3, x, y);
        ASSERT_LE(std::hypot(x, y), 3.0f + 1e-5f);
        zv::Random::pointInAnnulus(2, 4, x, y);
        const float d = std::hypot(x, y);
        ASSERT_GE(d, 2.0f - 1e-5f);
        ASSERT_LE(d, 4.0f + 1e-5f);
    }
}

} // namespace
