// Dynamic lights: flicker, clamps, the box, the light record and the screen
// limits (publication to GL is in gl/LightGLTest.cpp).

#include "render/Light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "render/RenderGlobals.h"

namespace {

using zv::Matrix4;
using zv::Vector4;

constexpr float infinity = std::numeric_limits<float>::infinity();

// The fields of a light record, laid out by hand.
struct Record {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float rgb[3] = {1, 1, 1};
    float radius = 25.0f;
    float intensity = 1.0f;
    std::int32_t mode = 0;
    float phase = 0.0f;
    float speed = 0.5f;
    float amount = 1.0f;

    zv::ByteArray bytes() const {
        zv::ByteArray out;
        auto add = [&out](const void* p, std::size_t n) {
            const auto* b = static_cast<const std::uint8_t*>(p);
            out.insert(out.end(), b, b + n);
        };
        add(matrix, 64);
        add(rgb, 12);
        add(&radius, 4);
        add(&intensity, 4);
        add(&mode, 4);
        add(&phase, 4);
        add(&speed, 4);
        add(&amount, 4);
        return out;
    }
};

bool readRecord(zv::Light& light, const zv::ByteArray& bytes) {
    zv::MemReadStream in(&bytes);
    in.setName("test.lights");
    return light.read(in);
}

zv::ByteArray written(const zv::Light& light) {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    EXPECT_TRUE(light.write(out));
    return bytes;
}

TEST(LightTest, Defaults) {
    zv::Light light;
    EXPECT_EQ(light.getRadius(), 25.0f);
    EXPECT_EQ(light.getColor().w, 1.0f);
    EXPECT_EQ(light.getFlickerSpeed(), 0.5f);
    EXPECT_EQ(light.getFlickerAmount(), 1.0f);
    EXPECT_EQ(light.getOutput(), 1.0f);
    EXPECT_EQ(written(light), Record().bytes());
}

TEST(LightTest, SettersClampFlicker) {
    zv::Light light;
    light.setFlickerSpeed(-2.0f);
    EXPECT_EQ(light.getFlickerSpeed(), 2.0f);
    light.setFlickerSpeed(0.25f);
    EXPECT_EQ(light.getFlickerSpeed(), 0.25f);
    const float amounts[][2] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& a : amounts) {
        light.setFlickerAmount(a[0]);
        EXPECT_EQ(light.getFlickerAmount(), a[1]) << a[0];
    }
    light.setColor(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(light.getColor().w, 1.0f);
}

// Without flicker the output is half the level whatever the waveform; a
// steady mode gives the whole level.
TEST(LightTest, SteadyOutputs) {
    for (int mode = -1; mode <= 9; ++mode) {
        zv::Light light;
        light.setFlickerMode(mode);
        light.setIntensity(2.0f);
        light.setBrightness(1.5f);
        light.setFlickerAmount(0.0f);
        light.update(0.37f);
        EXPECT_FLOAT_EQ(light.getOutput(), 1.5f) << mode;

        light.setFlickerAmount(1.0f);
        light.update(0.1f);
        if (mode < 1 || mode > 7) {
            EXPECT_FLOAT_EQ(light.getOutput(), 3.0f) << mode;
        }
    }
}

// Each waveform at points where its value is known. The phase puts the
// flicker clock (phase + global light time) at t; speed s.
TEST(LightTest, Waveforms) {
    zv::advanceLightTime(1.75f); // any clock reading works
    struct Case {
        int mode;
        float speed, t, wave;
    } cases[] = {
        {1, 1.0f, 0.25f, 0.5f},
        {1, 0.5f, 1.0f, 1.0f},
        {1, 2.0f, 0.375f, 0.5f},
        {1, 1.0f, 2.1f, 0.2f},
        {2, 1.0f, 0.25f, 0.0f},
        {2, 1.0f, 0.75f, 1.0f},
        {2, 1.0f, 0.5f, 0.0f}, // square is 1 only above half
        {3, 1.0f, 0.25f, 1.0f},
        {3, 1.0f, 0.75f, 0.0f},
        {3, 0.5f, 1.0f, 0.5f},
        {4, 1.0f, 0.3f, 0.3f},
        {4, 0.5f, 3.4f, 0.7f},
        {5, 1.0f, 0.5f, 0.5f},
        {5, 0.25f, 2.0f, 0.5f}, // the second sine is at a zero
        {5, 1.0f, 0.25f, 0.5f + 0.5f * std::sin(11.938052f * 0.25f) * (0.8f + 0.2f * std::cos(25.0f))},
    };
    for (const Case& c : cases) {
        Record r;
        r.mode = c.mode;
        r.speed = c.speed;
        r.intensity = 2.0f;
        r.phase = c.t - zv::getLightTime();
        zv::Light light;
        ASSERT_TRUE(readRecord(light, r.bytes()));
        light.setBrightness(1.5f);
        light.update(0.016f);
        EXPECT_NEAR(light.getOutput(), 3.0f * c.wave, 3e-4f) << "mode " << c.mode << " t " << c.t;

        // Half the output flickers around the middle level.
        light.setFlickerAmount(0.5f);
        light.update(0.0f);
        EXPECT_NEAR(light.getOutput(), 3.0f * (0.5f * c.wave + 0.25f), 3e-4f) << "mode " << c.mode;
    }
}

// The pulse runs on the light's own clock, not the global one.
TEST(LightTest, PulseUsesTheLightsOwnTime) {
    zv::Light light;
    light.setFlickerMode(7);
    light.setFlickerSpeed(0.5f);
    light.update(1.0f); // sin(pi / 2)^2
    EXPECT_FLOAT_EQ(light.getTime(), 1.0f);
    EXPECT_NEAR(light.getOutput(), 1.0f, 1e-6f);
    zv::advanceLightTime(0.3f);
    light.update(0.5f); // sin(3 pi / 4)^2
    EXPECT_FLOAT_EQ(light.getTime(), 1.5f);
    EXPECT_NEAR(light.getOutput(), 0.5f, 1e-6f);
    light.update(0.5f); // sin(pi)^2
    EXPECT_NEAR(light.getOutput(), 0.0f, 1e-6f);
}

// The random mode takes one draw of the global generator per update.
TEST(LightTest, RandomModeDrawsOncePerUpdate) {
    zv::globalRandom.state = 12345;
    zv::RandomGenerator expected(12345);
    zv::Light light;
    light.setFlickerMode(6);
    for (int i = 0; i < 5; ++i) {
        light.update(0.1f);
        EXPECT_EQ(light.getOutput(), expected.nextFloat()) << i;
    }
    EXPECT_EQ(zv::globalRandom.state, expected.state);
}

TEST(LightTest, BoxIsTheCubeAroundTheLight) {
    zv::Light light;
    light.setPosition({10, 20, 30, 1});
    light.setRadius(2.0f);
    const zv::convexHull& box = light.getBox();
    ASSERT_EQ(box.planeCount(), 6);
    const float expected[6][4] = {{1, 0, 0, -8},  {-1, 0, 0, 12}, {0, 0, 1, -28},
                                  {0, 0, -1, 32}, {0, 1, 0, -18}, {0, -1, 0, 22}};
    for (int i = 0; i < 6; ++i) {
        const Vector4& p = box.getPlane(i);
        EXPECT_EQ(p.x, expected[i][0]) << i;
        EXPECT_EQ(p.y, expected[i][1]) << i;
        EXPECT_EQ(p.z, expected[i][2]) << i;
        EXPECT_EQ(p.w, expected[i][3]) << i;
    }
    EXPECT_TRUE(box.containsPoint({11.9f, 18.1f, 31.9f, 1}));
    EXPECT_FALSE(box.containsPoint({12.1f, 20, 30, 1}));

    // Moving the light rebuilds the same six planes in place.
    Matrix4 m;
    m.setTranslation({0, 0, 0});
    light.setMatrix(m);
    light.setRadius(1.0f);
    EXPECT_EQ(light.getBox().planeCount(), 6);
    EXPECT_TRUE(light.getBox().containsPoint({0.9f, -0.9f, 0.9f, 1}));
    EXPECT_FALSE(light.getBox().containsPoint({11, 20, 30, 1}));
    light.setPosition({5, 0, 0, 1});
    EXPECT_TRUE(light.getBox().containsPoint({5.5f, 0, 0, 1}));
    EXPECT_EQ(light.getBox().planeCount(), 6);
}

TEST(LightTest, RecordRoundTrip) {
    Record r;
    for (int i = 0; i < 16; ++i)
        r.matrix[i] = static_cast<float>(i) * 0.5f - 3.0f;
    r.rgb[0] = 0.25f, r.rgb[1] = 0.5f, r.rgb[2] = 2.0f;
    r.radius = 12.5f;
    r.intensity = 3.0f;
    r.mode = 5;
    r.phase = 0.125f;
    r.speed = 1.75f;
    r.amount = 0.4f;
    const zv::ByteArray bytes = r.bytes();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(zv::Light::recordSize));

    zv::Light light;
    light.setBrightness(0.7f);
    const zv::convexHull& box = light.getBox(); // clean before reading
    ASSERT_TRUE(readRecord(light, bytes));
    EXPECT_EQ(light.getColor().x, 0.25f);
    EXPECT_EQ(light.getColor().z, 2.0f);
    EXPECT_EQ(light.getColor().w, 1.0f); // alpha is not stored
    EXPECT_EQ(light.getRadius(), 12.5f);
    EXPECT_EQ(light.getIntensity(), 3.0f);
    EXPECT_EQ(light.getFlickerMode(), 5);
    EXPECT_EQ(light.getFlickerSpeed(), 1.75f);
    EXPECT_EQ(light.getFlickerAmount(), 0.4f);
    EXPECT_EQ(light.getBrightness(), 0.7f); // not stored, kept
    EXPECT_EQ(light.getMatrix().M[13], r.matrix[13]);
    // Reading marks the box for rebuilding around the new position.
    EXPECT_EQ(light.getBox().getPlane(0).w, -(r.matrix[12] - 12.5f));
    EXPECT_EQ(&light.getBox(), &box);

    EXPECT_EQ(written(light), bytes);
}

// Every short record fails, logs the stream's name and leaves the light as
// it was.
TEST(LightTest, TruncatedRecordIsRefused) {
    Record r;
    r.radius = 99.0f;
    r.mode = 3;
    const zv::ByteArray full = r.bytes();
    std::ostringstream log;
    zv::errorLog.addStream(&log);
    for (std::size_t size = 0; size < full.size(); ++size) {
        zv::Light light;
        light.setRadius(4.0f);
        const zv::ByteArray before = written(light);
        const zv::ByteArray cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(readRecord(light, cut)) << size;
        EXPECT_EQ(written(light), before) << size;
    }
    zv::errorLog.removeStream(&log);
    EXPECT_NE(log.str().find("Light: truncated light record in test.lights\n"), std::string::npos)
        << log.str();
}

// ---- Screen limits ----

// A 640 x 480 view with a 60 degree vertical field of view from a camera
// at (0, 1, 5) turned 20 degrees to the left.
class LightScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedView = *zv::getViewMatrix();
        savedProjection = *zv::getProjectionMatrix();
        zv::getViewportSize(savedWidth, savedHeight);
        zv::buildPerspectiveMatrix(projection, 60.0, 640.0 / 480.0, nearZ, farZ);
        zv::setProjectionMatrix(projection);
        camera.rotate(20.0f, 0, 1, 0);
        camera.setTranslation({0, 1, 5});
        view = camera;
        ASSERT_TRUE(view.inverse());
        zv::setViewMatrix(view, false);
        zv::setViewportSize(width, height);
    }
    void TearDown() override {
        zv::setViewMatrix(savedView, false);
        zv::setProjectionMatrix(savedProjection);
        zv::setViewportSize(savedWidth, savedHeight);
    }
    // A light at the eye-space position.
    zv::Light lightAt(float x, float y, float z, float radius) {
        Vector4 p(x, y, z, 1.0f);
        p.transform(camera);
        zv::Light light;
        light.setPosition(p);
        light.setRadius(radius);
        return light;
    }
    // Window x, y of an eye-space point in front of the eye.
    void project(const Vector4& eye, float& x, float& y) const {
        Vector4 clip = eye;
        clip.transform(projection);
        x = static_cast<float>(width) * 0.5f * (1.0f + clip.x / clip.w);
        y = static_cast<float>(height) * 0.5f * (1.0f + clip.y / clip.w);
    }
    // The sphere's screen extent, from points on it in front of the eye,
    // clamped to the viewport.
    bool sampledExtent(float x, float y, float z, float r, float extent[4]) const {
        extent[0] = extent[1] = infinity;
        extent[2] = extent[3] = -infinity;
        bool any = false;
        for (int i = 0; i <= 90; ++i)
            for (int j = 0; j < 180; ++j) {
                const float theta = 3.1415927f * static_cast<float>(i) / 90.0f;
                const float phi = 6.2831855f * static_cast<float>(j) / 180.0f;
                const Vector4 p(x + r * std::sin(theta) * std::cos(phi), y + r * std::cos(theta),
                                z + r * std::sin(theta) * std::sin(phi), 1.0f);
                if (p.z > -1e-3f)
                    continue;
                float sx, sy;
                project(p, sx, sy);
                sx = std::fmin(std::fmax(sx, 0.0f), static_cast<float>(width));
                sy = std::fmin(std::fmax(sy, 0.0f), static_cast<float>(height));
                extent[0] = std::fmin(extent[0], sx);
                extent[1] = std::fmin(extent[1], sy);
                extent[2] = std::fmax(extent[2], sx);
                extent[3] = std::fmax(extent[3], sy);
                any = true;
            }
        return any;
    }
    // The eye-space depth z in window depth (0 near plane, 1 far plane).
    float windowDepth(float z) const {
        const float n = static_cast<float>(nearZ), f = static_cast<float>(farZ);
        const float ndc = ((f + n) / (f - n) * z + 2.0f * f * n / (f - n)) / z;
        return 0.5f * ndc + 0.5f;
    }

    static constexpr int width = 640, height = 480;
    static constexpr double nearZ = 0.5, farZ = 200.0;
    Matrix4 projection, camera, view;
    Matrix4 savedView, savedProjection;
    int savedWidth = 1, savedHeight = 1;
};

// A sphere wholly in front of the eye: the rectangle is its projection,
// to the pixel.
TEST_F(LightScreenTest, ScissorFitsTheProjectedSphere) {
    struct Case {
        float x, y, z, r;
    } cases[] = {
        {0, 0, -20, 2},  {5, 3, -30, 4},   {-8, -2, -15, 1}, {0, 0, -8, 6},
        {30, 0, -20, 5}, {-3, 12, -20, 4}, {0, 0, -150, 40}, {1, -1, -3, 2.5f},
    };
    for (const Case& c : cases) {
        const zv::Light light = lightAt(c.x, c.y, c.z, c.r);
        int x0, y0, x1, y1;
        light.getScissorRect(x0, y0, x1, y1);
        float e[4];
        ASSERT_TRUE(sampledExtent(c.x, c.y, c.z, c.r, e));
        const std::string what = std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z);
        EXPECT_NEAR(x0, std::floor(e[0]), 1.0f) << what;
        EXPECT_NEAR(y0, std::floor(e[1]), 1.0f) << what;
        EXPECT_NEAR(x1, std::floor(e[2]), 1.0f) << what;
        EXPECT_NEAR(y1, std::floor(e[3]), 1.0f) << what;
    }
}

// Whatever the sphere, the rectangle covers what of it is in front of the
// eye; where the construction has nothing to go on it is the whole viewport.
TEST_F(LightScreenTest, ScissorCoversTheSphereInDegenerateCases) {
    // Eye space is world space here, so the positions below reach the
    // construction exactly.
    camera.setIdentity();
    zv::setViewMatrix(camera, false);
    struct Case {
        float x, y, z, r;
        bool whole;
    } cases[] = {
        {0, 0, -1, 3, true},              // eye inside the sphere
        {0.5f, 0.5f, 0.5f, 1, true},      // eye inside, centre behind
        {0, 0, 10, 2, true},              // wholly behind: nothing narrows
        {4, 3, 0, 1, true},               // centre in the eye's plane
        {1e20f, 0, -1e20f, 1, true},      // squares overflow
        {0, 0, -20, infinity, true},           // infinite reach
        {std::nanf(""), 0, -20, 1, true}, // no position at all
        // Touching the eye's plane: one tangent has a normal of rounding
        // size, whose screen position is far beyond int range.
        {-9.1f, 3, -6.85f, 6.85f, false},
        {9.28f, 2, -5.3f, 5.3f, false},
        {-5.78f, -1, -2.7f, 2.7f, false},
    };
    for (const Case& c : cases) {
        const zv::Light light = lightAt(c.x, c.y, c.z, c.r);
        int x0 = -7, y0 = -7, x1 = -7, y1 = -7;
        light.getScissorRect(x0, y0, x1, y1);
        const std::string what = std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z);
        EXPECT_TRUE(x0 >= 0 && x0 <= x1 && x1 <= width) << what << ": " << x0 << " " << x1;
        EXPECT_TRUE(y0 >= 0 && y0 <= y1 && y1 <= height) << what << ": " << y0 << " " << y1;
        if (c.whole) {
            EXPECT_EQ(x0, 0) << what;
            EXPECT_EQ(y0, 0) << what;
            EXPECT_EQ(x1, width) << what;
            EXPECT_EQ(y1, height) << what;
        } else {
            float e[4];
            ASSERT_TRUE(sampledExtent(c.x, c.y, c.z, c.r, e));
            EXPECT_LE(x0, std::floor(e[0]) + 1.0f) << what;
            EXPECT_LE(y0, std::floor(e[1]) + 1.0f) << what;
            EXPECT_GE(x1, std::floor(e[2]) - 1.0f) << what;
            EXPECT_GE(y1, std::floor(e[3]) - 1.0f) << what;
        }
    }
}

// Where the projection of a tangent point divides by zero (a tangent along
// the eye's plane, a centre a hair off it, a projection of infinite focal
// length) no pixel can be computed: the rectangle is the whole viewport,
// never a converted infinity.
TEST_F(LightScreenTest, ScissorIsTheWholeViewportWhenTheProjectionDividesByZero) {
    camera.setIdentity();
    zv::setViewMatrix(camera, false);
    struct Case {
        float x, y, z, r, focal;
    } cases[] = {
        {3, 0, -1e-30f, 1, 1.0f},     // centre a hair in front of the eye's plane
        {3, 0, 1e-30f, 1, 1.0f},      // and a hair behind it
        {0, 0, -20, 2, infinity},          // zero field of view
        {5, 3, -20, 2, infinity},
        {5, 3, -20, 2, std::nanf("")},
    };
    for (const Case& c : cases) {
        Matrix4 p = projection;
        p.M[0] = c.focal;
        zv::setProjectionMatrix(p);
        int x0 = -7, y0 = -7, x1 = -7, y1 = -7;
        lightAt(c.x, c.y, c.z, c.r).getScissorRect(x0, y0, x1, y1);
        const std::string what = std::to_string(c.x) + " " + std::to_string(c.z) + " " + std::to_string(c.focal);
        EXPECT_EQ(x0, 0) << what;
        EXPECT_EQ(y0, 0) << what;
        EXPECT_EQ(x1, width) << what;
        EXPECT_EQ(y1, height) << what;
    }
}

TEST_F(LightScreenTest, ScissorOfAnEmptyViewportIsEmpty) {
    zv::setViewportSize(0, 0);
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    lightAt(0, 0, -20, 2).getScissorRect(x0, y0, x1, y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 0);
}

TEST_F(LightScreenTest, DepthBounds) {
    struct Case {
        float z, r, nearDepth, farDepth;
    } cases[] = {
        {-50, 10, windowDepth(-40), windowDepth(-60)},
        {-1, 5, 0.0f, windowDepth(-6)},      // eye inside: near 0
        {10, 2, 0.0f, 0.0f},                 // wholly behind the eye: far 0
        {-230, 20, windowDepth(-210), 1.0f}, // far side past the far plane
        {-20, 0, windowDepth(-20), windowDepth(-20)},
    };
    for (const Case& c : cases) {
        float nearDepth = -1, farDepth = -1;
        lightAt(3, -2, c.z, c.r).getDepthBounds(nearDepth, farDepth);
        EXPECT_NEAR(nearDepth, c.nearDepth, 1e-5f) << c.z << " r " << c.r;
        EXPECT_NEAR(farDepth, c.farDepth, 1e-5f) << c.z << " r " << c.r;
    }
    // A projection without perspective divide by depth (w = 0 throughout):
    // no bound can be found, so the whole range.
    Matrix4 flat;
    flat.M[15] = 0.0f;
    zv::setProjectionMatrix(flat);
    float nearDepth = -1, farDepth = -1;
    lightAt(0, 0, -50, 10).getDepthBounds(nearDepth, farDepth);
    EXPECT_EQ(nearDepth, 0.0f);
    EXPECT_EQ(farDepth, 1.0f);
}

} // namespace
