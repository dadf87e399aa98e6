// Render nodes without a window: the ribbon's ring, its texture rows and
// side vectors, the node handles, and the gun smoke's simulation and the
// opacity of what it draws.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/RenderNode.h"
#include "weapon/RibbonNode.h"
#include "weapon/SmokeNode.h"
#include "tests/weapon/NodeVertices.h"

namespace {

using zv::Vector4;

using Vertex = zv::test::NodeVertex;
using Recorder = zv::test::NodeVertexRecorder;

// A camera at the origin looking down -z (its back axis is +z).
zv::Matrix4 camera() {
    // With the identity, x runs across the screen and y up it, so expected offsets can be read
    // straight from the vertex positions.
    zv::Matrix4 m;
    m.setIdentity();
    return m;
}

bool finite(const Vector4& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w);
}

TEST(RibbonNodeTest, TheRingHoldsTheLastPointsWithTheOldestAtHead) {
    // A ribbon needs two points to have a link, so lengths 0 and 1 are raised to 2 and larger ones
    // are kept.
    const struct {
        std::uint32_t length, ring;
    } sizes[] = {{0, 2}, {1, 2}, {2, 2}, {7, 7}};
    for (const auto& c : sizes)
        EXPECT_EQ(zv::RibbonNode(c.length, 1.0f).ringSize(), c.ring) << c.length;

    const std::uint32_t n = 6;
    zv::RibbonNode ribbon(n, 1.0f);
    // Nine points go into six slots. Points 6, 7 and 8 overwrite slots 0, 1 and 2, so the count
    // stops at 6 and the head rests on slot 3, which holds the oldest point left, x = 3. Age 0
    // means the oldest.
    for (std::uint32_t i = 0; i < n + 3; ++i) {
        ribbon.addPoint(Vector4(static_cast<float>(i), 0, -5, 1));
        EXPECT_EQ(ribbon.count, std::min(i + 1, n));
    }
    EXPECT_EQ(ribbon.head, 3u);
    for (std::uint32_t age = 0; age < n; ++age)
        EXPECT_EQ(ribbon.points[ribbon.slotOfAge(age)].position.x, static_cast<float>(age + 3)) << age;
    EXPECT_EQ(ribbon.points[ribbon.head].position.x, 3.0f);
}

TEST(RibbonNodeTest, TextureRowsRunWithAgeOverTheRingSize) {
    zv::RibbonNode ribbon(40, 0.5f);
    for (int i = 0; i < 5; ++i)
        ribbon.addPoint(Vector4(static_cast<float>(i), 0, -5, 1));
    Recorder out;
    ribbon.emitPolygons(camera(), out);
    // Five points make four links of four vertices each.
    ASSERT_EQ(out.vertices.size(), 16u);
    for (std::size_t q = 0; q < 4; ++q) {
        // The row is divided by the ring size of 40 and not by the five points held, so the last
        // link ends at 4/40 = 0.1. A point's row therefore does not shift as the ribbon fills up.
        const float from = static_cast<float>(q) / 40.0f, to = static_cast<float>(q + 1) / 40.0f;
        const float us[] = {0, 1, 1, 0}, vs[] = {from, from, to, to};
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(out.vertices[q * 4 + k].u, us[k]) << q << " " << k;
            EXPECT_FLOAT_EQ(out.vertices[q * 4 + k].v, vs[k]) << q << " " << k;
        }
    }
    // Interior points are widened across the screen: a ribbon along x
    // spreads along y, by the half width on each side.
    EXPECT_NEAR(std::fabs(out.vertices[4].position.y), 0.5f, 1e-5f);
    EXPECT_NEAR(out.vertices[4].position.x, 1.0f, 1e-5f);
}

TEST(RibbonNodeTest, AFreshTwoPointRibbonIsALineAndPointsOnOneSightLineGiveNoNaN) {
    zv::RibbonNode pair(8, 1.0f);
    pair.addPoint(Vector4(0, 0, -5, 1));
    pair.addPoint(Vector4(1, 0, -5, 1));
    Recorder line;
    pair.emitPolygons(camera(), line);
    // Both points are ends, and only interior points are widened, so the single quad has no
    // height.
    ASSERT_EQ(line.vertices.size(), 4u);
    for (const Vertex& v : line.vertices)
        EXPECT_EQ(v.position.y, 0.0f);

    // In both cases there is no usable side vector: the ribbon's direction is either parallel to
    // the line of sight or zero. Scaling such a vector to unit length would divide by zero, yet
    // both links must still be emitted with finite positions.
    const struct {
        const char* what;
        std::vector<Vector4> points;
    } cases[] = {{"along the line of sight", {Vector4(0, 0, -2, 1), Vector4(0, 0, -4, 1), Vector4(0, 0, -6, 1)}},
                 {"identical points", {Vector4(1, 1, -5, 1), Vector4(1, 1, -5, 1), Vector4(1, 1, -5, 1)}}};
    for (const auto& c : cases) {
        zv::RibbonNode ribbon(8, 1.0f);
        for (const Vector4& p : c.points)
            ribbon.addPoint(p);
        Recorder out;
        ribbon.emitPolygons(camera(), out);
        ASSERT_EQ(out.vertices.size(), 8u) << c.what;
        for (const Vertex& v : out.vertices)
            EXPECT_TRUE(finite(v.position)) << c.what;
    }
}

// Counts its destructions in the caller's variable, which must outlive the node. The handles know
// it only as a RenderNode, so the count rises only if deletion goes through a virtual destructor.
class CountedNode : public zv::RenderNode {
public:
    explicit CountedNode(int& deaths) : mDeaths(deaths) {}
    ~CountedNode() override { ++mDeaths; }

private:
    int& mDeaths;
};

TEST(RenderNodeTest, TheLastHandleDeletesTheNodeAsItsOwnClass) {
    int deaths = 0;
    zv::Ref<zv::RenderNode> first;
    auto* node = new CountedNode(deaths);
    first.reset(node);
    // Handing a handle the node it holds changes nothing.
    first.reset(node);
    // A second count for the same handle would keep the node alive after the last release, while
    // dropping the old node first would have deleted it.
    EXPECT_EQ(first.useCount(), 1);
    zv::Ref<zv::RenderNode> second = first;
    first.release();
    EXPECT_EQ(deaths, 0);
    second.release();
    EXPECT_EQ(deaths, 1);
}

// The smoke settings are shared by all smoke nodes. They go back to their defaults before and
// after each test, so the zeros one test writes do not reach the next.
class SmokeNodeTest : public testing::Test {
protected:
    void SetUp() override { zv::smokeSettings() = zv::SmokeSettings(); }
    void TearDown() override { zv::smokeSettings() = zv::SmokeSettings(); }
};

TEST_F(SmokeNodeTest, TheStepIsClampedAndTheHighestIndexIsBornAgainFirst) {
    const struct {
        // Steps are held between 0.01 and 0.1 seconds, so a long frame cannot throw the smoke far
        // and a tiny one still moves it on.
        float dt, step;
    } cases[] = {{0.5f, 0.1f}, {0.001f, 0.01f}, {0.05f, 0.05f}};
    for (const auto& c : cases) {
        zv::SmokeNode smoke;
        smoke.update(c.dt);
        EXPECT_FLOAT_EQ(smoke.phase, c.step) << c.dt;
        EXPECT_FLOAT_EQ(smoke.particles[0].age, c.step) << c.dt;
    }

    zv::SmokeNode smoke;
    ASSERT_EQ(smoke.particles.count, 32u);
    // Starting ages are spread evenly over the life of 1.8 seconds. Particle 31 starts at 1.74375,
    // only 0.05625 short of its end, so it is the first to be born again, followed by 30.
    EXPECT_FLOAT_EQ(smoke.particles[31].age, 1.8f * 31.0f / 32.0f);
    smoke.intensity = 1.0f;
    smoke.emitterPosition = Vector4(3, 4, 5, 1);
    std::vector<std::uint32_t> order;
    // Births are about six steps apart, so three arrive long before 200 steps. The bound only
    // keeps a head that never moves from hanging the test.
    for (int i = 0; i < 200 && order.size() < 3; ++i) {
        const std::uint32_t before = smoke.head;
        smoke.update(0.01f);
        if (smoke.head != before)
            order.push_back(smoke.head);
    }
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], 31u);
    EXPECT_EQ(order[1], 30u);
    // A particle is born at the emitter, rising.
    EXPECT_NEAR(smoke.particles[30].position.x, 3.0f, 0.1f);
    // Particle 30 has already risen for the few steps up to the third birth, which is why the
    // height is compared loosely.
    EXPECT_NEAR(smoke.particles[30].position.y, 4.0f, 0.1f);
}

TEST_F(SmokeNodeTest, FastParticlesLongLinksAndZeroStrengthDrawTransparent) {
    // Particles in a still column: a known slow chain.
    zv::SmokeNode smoke;
    smoke.intensity = 1.0f;
    for (std::uint32_t i = 0; i < smoke.particles.count; ++i) {
        zv::SmokeParticle& p = smoke.particles[i];
        p.velocity = Vector4(0, 0, 0, 0);
        p.alpha = 1.0f;
        p.age = 0.0f;
        p.segment = 0.0f;
        p.direction = Vector4(0, 1, 0, 0);
        p.drawn = p.position = Vector4(0, 0.1f * static_cast<float>(i), -5, 1);
    }
    smoke.head = 0;
    const struct {
        // segment holds the squared length of a link, so 0.25 stands for 0.5 units and 0.36 for
        // 0.6. Speed and length are each tried at the limit and beyond it, because past the limit
        // the opacity must stay at zero and not turn negative.
        const char* what;
        float speed, segment, alpha;
        bool clear;
    } cases[] = {{"slow and close", 0.0f, 0.0f, 1.0f, false},
                 {"one unit a second", 1.0f, 0.0f, 1.0f, true},
                 {"faster", 3.0f, 0.0f, 1.0f, true},
                 {"link of 0.5 units", 0.0f, 0.25f, 1.0f, true},
                 {"link of 0.6 units", 0.0f, 0.36f, 1.0f, true},
                 {"born at strength 0", 0.0f, 0.0f, 0.0f, true}};
    for (const auto& c : cases) {
        zv::SmokeParticle& p = smoke.particles[10];
        p.velocity = Vector4(0, c.speed, 0, 0);
        p.segment = c.segment;
        p.alpha = c.alpha;
        Recorder out;
        smoke.emitPolygons(camera(), out);
        // From the head (0) round the ring: particle 10 ends the tenth
        // polygon (its third and fourth vertices).
        ASSERT_EQ(out.vertices.size(), 31u * 4u) << c.what;
        // Particle 10 sits at a height of 10 * 0.1 = 1, so the position check proves this is the
        // right vertex before its opacity is judged.
        const Vertex& end = out.vertices[9 * 4 + 2];
        ASSERT_NEAR(end.position.y, 1.0f, 1e-4f) << c.what;
        if (c.clear)
            EXPECT_EQ(end.colour.w, 0.0f) << c.what;
        else
            EXPECT_NEAR(end.colour.w, 0.3f, 1e-6f) << c.what;
    }
    // A respawn at strength 0 stays invisible for its whole life.
    zv::SmokeParticle born;
    // The first argument is the share of life already spent: 0.25 * 1.8 gives an age of 0.45. The
    // particle is placed where it would have risen by then, at 0.5 units a second.
    born.respawn(0.25f, 0.0f);
    EXPECT_EQ(born.alpha, 0.0f);
    EXPECT_FLOAT_EQ(born.age, 0.45f);
    EXPECT_FLOAT_EQ(born.position.y, 0.45f * 0.5f);
}

TEST_F(SmokeNodeTest, TheEmitterTakesATwentiethOfEachMoveAndBrokenValuesGiveNoNaN) {
    zv::SmokeNode smoke;
    // A move of 1 in 0.1 seconds is a speed of 10, of which a twentieth, 0.5, is kept. The
    // position takes the whole move.
    smoke.trackEmitter(Vector4(1, 0, 0, 1), 0.1f);
    EXPECT_FLOAT_EQ(smoke.emitterVelocity.x, 0.05f * 10.0f);
    EXPECT_EQ(smoke.emitterPosition.x, 1.0f);
    // A step of zero time must give zero velocity and not a division by zero.
    smoke.trackEmitter(Vector4(2, 0, 0, 1), 0.0f);
    EXPECT_EQ(smoke.emitterVelocity.x, 0.0f);
    // Restarting moves the whole ring to the new place, so no link stretches back to where the
    // emitter was.
    smoke.restart(Vector4(7, 8, 9, 1));
    for (std::uint32_t i = 0; i < smoke.particles.count; ++i)
        EXPECT_EQ(smoke.particles[i].position.y, 8.0f);

    // A life or a link limit of zero from the console draws nothing odd.
    zv::smokeSettings().life = 0.0f;
    // Both limits are zeroed before the node is made, so its construction, its updates and its
    // drawing all run with them.
    zv::smokeSettings().maxLength = 0.0f;
    zv::SmokeNode broken;
    broken.intensity = 1.0f;
    for (int i = 0; i < 20; ++i)
        broken.update(0.05f);
    Recorder out;
    broken.emitPolygons(camera(), out);
    for (const Vertex& v : out.vertices) {
        EXPECT_TRUE(finite(v.position));
        EXPECT_TRUE(finite(v.colour));
    }
}

} // namespace
