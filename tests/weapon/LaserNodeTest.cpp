// The laser beam without a window: its side directions, the core's fade,
// the tubes' winding, a beam of no length, the sheath's random draws and
// the glare.

#include "weapon/LaserNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Random.h"
#include "tests/support/TestFolder.h"
#include "tests/weapon/NodeVertices.h"

namespace {

using zv::Vector4;

using Vertex = zv::test::NodeVertex;
using Recorder = zv::test::NodeVertexRecorder;

// Leaves w out, so points with w = 1 and directions with w = 0 can be mixed.
float dot(const Vector4& a, const Vector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

class LaserNodeTest : public ::testing::Test {
protected:
    // Gives the beam a full alpha of 0.5 at its start and a range of 10 units, the numbers the
    // fade test reckons with.
    static void aim(zv::LaserNode& laser, const Vector4& start, const Vector4& end) {
        laser.start = start;
        laser.end = end;
        laser.color[0] = 1.0f;
        laser.color[3] = 0.5f;
        laser.range = 10.0f;
    }
    // Nothing under the test program's folder (a built base/) is read.
    zv::test::TestFolder folder{"laser", true};
};

// Each beam in the first table has a component of exactly zero, and the expected answer is the
// first axis with such a component: (1, 0, 1) gives the y axis. The axis is exact, so it is
// compared without tolerance.
TEST(PerpendicularTest, AxisBeamsTakeAFixedAxisAndOthersAUnitNormal) {
    const struct {
        Vector4 v, expected;
    } fixed[] = {{{0, 0, 5, 0}, {1, 0, 0, 0}}, {{1, 0, 1, 0}, {0, 1, 0, 0}}, {{1, 1, 0, 0}, {0, 0, 1, 0}}};
    for (const auto& c : fixed) {
        const Vector4 p = zv::perpendicular(c.v);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.z, c.expected.z);
    }
    // With no zero component the result has to be computed, so it is checked by its properties:
    // unit length, a right angle to the beam, and w = 0 as for a direction.
    for (const Vector4& v : {Vector4(1, 2, 3, 0), Vector4(-4, 0.5f, 2, 0), Vector4(0.1f, -7, -1, 0)}) {
        const Vector4 p = zv::perpendicular(v);
        EXPECT_NEAR(p.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(p, v), 0.0f, 1e-5f);
        EXPECT_EQ(p.w, 0.0f);
    }
}

TEST_F(LaserNodeTest, TheFarEndFadesOutOverTheRange) {
    // The alpha falls in a straight line, 0.5 x (1 - length / 10), and stops at zero: 5 units give
    // 0.25, and 25 units give 0 instead of a negative value.
    const struct {
        float length, alpha;
    } cases[] = {{0.0f, 0.5f}, {5.0f, 0.25f}, {10.0f, 0.0f}, {25.0f, 0.0f}};
    for (const auto& c : cases) {
        zv::LaserNode laser;
        aim(laser, Vector4(1, 2, 3, 1), Vector4(1, 2, 3 + c.length, 1));
        EXPECT_NEAR(laser.farAlpha(), c.alpha, 1e-6f) << c.length;
        Recorder out;
        laser.emitCore(out);
        // Five quads of four vertices: the four sides and the cap at the end.
        ASSERT_EQ(out.vertices.size(), 20u);
        // Start vertices keep the full alpha, end vertices fade.
        EXPECT_NEAR(out.vertices[0].colour.w, c.alpha, 1e-6f) << c.length;
        EXPECT_EQ(out.vertices[2].colour.w, 0.5f);
    }
}

// The winding of a quad decides which way it faces, so the normal is worked out from the order of
// the vertices and compared with the direction out of the tube.
TEST_F(LaserNodeTest, EverySideOfBothTubesFacesOutwards) {
    for (const Vector4& end : {Vector4(0, 0, 5, 1), Vector4(3, -2, 1, 1), Vector4(0, 4, 0, 1)}) {
        zv::LaserNode laser;
        aim(laser, Vector4(0, 0, 0, 1), end);
        laser.width = 50.0f;
        laser.speckleWidth = 80.0f;
        Recorder out;
        // The order matters for the quad numbers below: 0 to 3 are the sheath's sides, 4 to 7 the
        // core's, and 8 is the core's cap.
        laser.emitSheath(out);
        laser.emitCore(out);
        ASSERT_EQ(out.vertices.size(), 36u);
        // The beam starts at the origin, so its end also serves as its direction.
        const Vector4 axis = end.normalized();
        for (std::size_t q = 0; q < out.vertices.size() / 4; ++q) {
            const Vector4& a = out.vertices[q * 4].position;
            const Vector4& b = out.vertices[q * 4 + 1].position;
            const Vector4& c = out.vertices[q * 4 + 2].position;
            const Vector4 normal = Vector4::cross(b - a, c - b);
            // The midpoint of a diagonal, which is the centre of the quad.
            const Vector4 centre = (a + c) * 0.5f;
            // Out of the tube: away from the axis, or along it for the cap.
            Vector4 away = centre - axis * dot(centre, axis);
            // The cap's centre lies on the axis, so what is left after taking the axis part away
            // would be about zero and give no direction to compare with.
            if (q == 8)
                away = axis;
            EXPECT_GT(dot(normal, away), 0.0f) << q;
        }
    }
}

// With start and end equal there is no direction to normalize, and a plain division by the length
// would put NaN into every vertex.
TEST_F(LaserNodeTest, ABeamOfNoLengthCollapsesOntoItsPointWithoutNaN) {
    zv::LaserNode laser;
    aim(laser, Vector4(2, 3, 4, 1), Vector4(2, 3, 4, 1));
    Recorder out;
    laser.emitSheath(out);
    laser.emitCore(out);
    ASSERT_FALSE(out.vertices.empty());
    for (const Vertex& v : out.vertices) {
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) &&
                    std::isfinite(v.position.z));
        EXPECT_LE((v.position - Vector4(2, 3, 4, 1)).length(), 0.01f);
        EXPECT_TRUE(std::isfinite(v.u) && std::isfinite(v.v));
    }
    // No length means no fade, so the far end keeps the full alpha.
    EXPECT_EQ(laser.farAlpha(), 0.5f);
}

TEST_F(LaserNodeTest, TheSheathDrawsFiveNumbersAndNoneWithoutASheath) {
    zv::LaserNode laser;
    aim(laser, Vector4(0, 0, 0, 1), Vector4(0, 0, 5, 1));
    zv::globalRandom.state = 1234u;
    // A second generator with the same seed follows the global one. Equal states prove how many
    // numbers were drawn, without looking at their values.
    zv::RandomGenerator expected(1234u);
    laser.speckleWidth = 0.0f;
    Recorder none;
    laser.emitSheath(none);
    EXPECT_TRUE(none.vertices.empty());
    // A sheath without width leaves the global sequence untouched, so whoever draws next gets the
    // same numbers as if there were no beam.
    EXPECT_EQ(zv::globalRandom.state, expected.state);
    laser.speckleWidth = 1.0f;
    Recorder sheath;
    laser.emitSheath(sheath);
    EXPECT_EQ(sheath.vertices.size(), 16u);
    for (int i = 0; i < 5; ++i)
        expected.nextFloat();
    EXPECT_EQ(zv::globalRandom.state, expected.state);
}

TEST_F(LaserNodeTest, TheGlareNeedsTheEyeNearTheBeamLookingDownIt) {
    // On the beam the glare is full, and it is gone at a distance of 1.4. Halfway, at 0.7, the
    // remaining 0.5 is raised to the tenth power, which leaves about 0.001. A second argument of
    // 0.5 gives nothing even on the beam.
    const struct {
        float dist, c, intensity;
    } cases[] = {{0.0f, 1.0f, 1.0f},
                 {0.0f, 0.5f, 0.0f},
                 {1.4f, 1.0f, 0.0f},
                 {2.0f, 1.0f, 0.0f},
                 {0.7f, 1.0f, std::pow(0.5f, 10.0f)}};
    for (const auto& c : cases)
        EXPECT_NEAR(zv::LaserNode::glareIntensity(c.dist, c.c), c.intensity, 1e-6f) << c.dist << " " << c.c;

    // An eye on the beam looking back along it, within the glare range of
    // the start; then beyond it.
    zv::LaserNode laser;
    aim(laser, Vector4(0, 0, 0, 1), Vector4(0, 0, 5, 1));
    // Full glare comes with the vector along the beam's own direction; the reversed vector in the
    // last check gives none. The eye at z = 6 is past the beam's end at z = 5 and gets none
    // either.
    EXPECT_NEAR(laser.glareFor(Vector4(0, 0, 3, 1), Vector4(0, 0, 1, 0)), 1.0f, 1e-5f);
    EXPECT_EQ(laser.glareFor(Vector4(0, 0, 6, 1), Vector4(0, 0, 1, 0)), 0.0f);
    EXPECT_EQ(laser.glareFor(Vector4(0, 0, 3, 1), Vector4(0, 0, -1, 0)), 0.0f);
}

} // namespace
