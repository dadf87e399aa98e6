/*
 * Checks the sway added to the player's view and the earthquake that drives it. A sway record is
 * set off by a call such as startSink or addRattle, advanced by update() with a time step, and
 * read back through its matrix or its spring fields. An earthquake keeps its own clock and pushes
 * the springs of the sway passed to its update(); with a null sway only the clock and the envelope
 * run. The bob state lies outside the records, so several tests call resetViewSwayBob() first to
 * be independent of the order they run in.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "character/ViewSway.h"
#include "core/Random.h"

namespace {

TEST(ViewSway, FreshRecord) {
    zv::resetViewSwayBob();
    zv::ViewSway sway;
    sway.setEyeOffset(zv::Vector3(0.0f, 1.5f, 0.0f));
    const zv::Vector4 dir = sway.getViewDirection();
    EXPECT_FLOAT_EQ(dir.z, -1.0f);
    float pitch = 0.0f;
    sway.update(pitch, 0.0f);
    const zv::Matrix4 m = sway.getMatrix();
    // Elements 0, 5 and 10 are the diagonal of the rotation part, the multiples of five below 12.
    // Element 13 is the height, which is the eye offset alone while nothing sways.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(m.M[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
    EXPECT_FLOAT_EQ(m.M[13], 1.5f);
}

TEST(ViewSway, SinkEnvelope) {
    struct Case {
        int steps;
        float dt;
        float drop;
    };
    // Twice the time gives four times the drop: 1 after 0.4 s and 4 after 0.8 s. From then on it
    // stays at the depth given to startSink, as the 2 s case shows.
    const Case cases[] = {{4, 0.1f, 1.0f}, {8, 0.1f, 4.0f}, {20, 0.1f, 4.0f}};
    for (const Case& c : cases) {
        zv::ViewSway sway;
        sway.startSink(4.0f);
        float pitch = 0.0f;
        for (int i = 0; i < c.steps; ++i)
            sway.update(pitch, c.dt);
        EXPECT_NEAR(sway.getMatrix().M[13], -c.drop, 1e-4f) << c.steps;
        sway.stopSink();
        // stopSink() takes effect at once, with no update() in between.
        EXPECT_FLOAT_EQ(sway.getMatrix().M[13], 0.0f);
    }
}

TEST(ViewSway, RattleKicksAndDiesOut) {
    zv::resetViewSwayBob();
    zv::ViewSway sway;
    sway.addRattle(1.0f);
    EXPECT_FLOAT_EQ(sway.springVelocity[0], 30.0f);
    // The second axis has no fixed value, so only its largest size is checked, for either sign.
    EXPECT_LE(std::fabs(sway.springVelocity[1]), 21.0f);
    float pitch = 0.0f;
    sway.update(pitch, 0.0f); // dt 0 moves nothing
    EXPECT_FLOAT_EQ(sway.springVelocity[0], 30.0f);
    EXPECT_FLOAT_EQ(sway.springAngle[0], 0.0f);
    // Five seconds in steps of a sixtieth, long enough for the spring to come to rest.
    for (int i = 0; i < 300; ++i)
        sway.update(pitch, 1.0f / 60.0f);
    EXPECT_NEAR(sway.springAngle[0], 0.0f, 1e-3f);
    EXPECT_NEAR(sway.springVelocity[0], 0.0f, 1e-2f);

    zv::ViewSway quake;
    quake.addQuake(1.0f);
    EXPECT_FLOAT_EQ(quake.springVelocity[0], 9.0f);
    EXPECT_LE(std::fabs(quake.springVelocity[1]), 22.5f);
}

TEST(ViewSway, BobIntensityFades) {
    zv::resetViewSwayBob();
    zv::ViewSway sway;
    float pitch = 0.0f;
    const float dt = 0.05f;
    for (int i = 0; i < 10; ++i) {
        sway.bobIntensity = 1.0f;
        sway.update(pitch, dt);
        // The intensity falls by 3 a second, so one step of 0.05 s takes 1 down to 0.85. It is set
        // back to 1 before each step, hence the same result ten times.
        EXPECT_NEAR(sway.bobIntensity, 1.0f - 3.0f * dt, 1e-5f);
    }
    // Ten more steps would take off 1.5 from the remaining 0.85; the value has to stop at zero and
    // not turn negative.
    for (int i = 0; i < 10; ++i)
        sway.update(pitch, dt);
    EXPECT_FLOAT_EQ(sway.bobIntensity, 0.0f);
}

TEST(Earthquake, EnvelopeAndDuration) {
    struct Case {
        float at;
        float envelope;
    };
    // For a quake of 3 s the envelope rises over the first 0.3 s and then falls evenly to the end:
    // at 1.65 s it is 1 - 1.35 / 2.7 = 0.5. The magnitude of 2 does not enter volume().
    const Case cases[] = {{0.15f, 0.5f}, {0.3f, 1.0f}, {1.65f, 0.5f}};
    for (const Case& c : cases) {
        zv::Earthquake quake;
        quake.start(2.0f, 3.0f);
        quake.update(c.at, nullptr);
        EXPECT_NEAR(quake.volume(), c.envelope, 1e-4f) << c.at;
        EXPECT_TRUE(quake.isActive());
    }
    zv::Earthquake quake;
    quake.start(2.0f, 3.0f);
    zv::ViewSway sway;
    quake.update(0.3f, &sway);
    // The push is time step times 30 times magnitude, here 18, with the envelope at its full 1.
    EXPECT_FLOAT_EQ(sway.springVelocity[0], 0.3f * 30.0f * 2.0f);
    // Brings the clock to the whole 3 s. An ended quake is marked by a time of 9000, the same
    // value that a start with zero magnitude leaves below.
    quake.update(2.7f, &sway);
    EXPECT_FALSE(quake.isActive());
    EXPECT_FLOAT_EQ(quake.time, 9000.0f);

    // A duration of zero or less is replaced by one second, so the quake still runs.
    for (float duration : {0.0f, -5.0f}) {
        zv::Earthquake q;
        q.start(1.0f, duration);
        EXPECT_FLOAT_EQ(q.duration, 1.0f);
        EXPECT_TRUE(q.isActive());
    }
    zv::Earthquake idle;
    idle.start(0.0f, 5.0f);
    EXPECT_FLOAT_EQ(idle.time, 9000.0f);
    EXPECT_FALSE(idle.isActive());
}

TEST(Earthquake, SavedStateRoundTripAndTruncation) {
    zv::Earthquake quake;
    quake.start(3.0f, 4.0f);
    quake.update(1.0f, nullptr);
    zv::ByteArray bytes;
    {
        zv::MemWriteStream out(&bytes);
        quake.writeState(out);
    }
    ASSERT_EQ(bytes.size(), 12u);
    zv::Earthquake back;
    zv::MemReadStream in(&bytes);
    ASSERT_TRUE(back.readState(in));
    EXPECT_FLOAT_EQ(back.magnitude, 3.0f);
    EXPECT_FLOAT_EQ(back.time, 1.0f);
    EXPECT_FLOAT_EQ(back.duration, 4.0f);
    // Seven bytes end inside the second of the three four-byte values. The refused read must leave
    // the quake at rest.
    bytes.resize(7);
    zv::MemReadStream cut(&bytes);
    zv::Earthquake none;
    EXPECT_FALSE(none.readState(cut));
    EXPECT_FLOAT_EQ(none.time, 9000.0f);
}

} // namespace
