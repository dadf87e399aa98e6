// Habits: what each does to the particle arrays, their keys written and read
// back, and the guards against steps that would divide by zero.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

#include "ParticleFixture.h"
#include "core/LogChannel.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsNodeDesc.h"
#include "render/RenderGlobals.h"
#include "tests/physics/PhysicsFixture.h"
#include "tests/support/LogCapture.h"

namespace {

using zv::PSystem;
using zv::Ref;
using zv::test::LogCapture;
using Habits = zv::test::ParticleTest;

// One particle born in slot 0 with the given initial age, marked newborn as
// the update marks it, without running the system's own update.
void bearOne(PSystem& s, float age) {
    s.reset();
    s.activate();
    s.spawn(0, age, 1.0f);
}

TEST_F(Habits, AlphaFadeRaisesItsLifeTimeToCoverBothFades) {
    // OneShot keeps a new particle from taking the slot, so the count of living ones can fall to 0
    // at the last step.
    const Ref<PSystem> s = started("Count 1 OneShot HabitAlphaFade { FadeInTime 4 FadeOutTime 3 LifeTime 5 }");
    auto& fade = habitOf<zv::PHabitAlphaFade>(*s);
    EXPECT_FLOAT_EQ(fade.LifeTime, 7.0f);
    fade.LifeTime = 5.0f; // raised again by every update
    s->update(0.0f, false);
    EXPECT_EQ(s->colors[0].a, 0); // age 0: not faded in at all
    // The ages are absolute, and the loop passes the difference to the update. With the life
    // raised to 7 the fade out starts at age 4. The curves are quadratic: at age 2 half the fade
    // in is left, giving 1 - 0.5 * 0.5 = 0.75, or 191; at 4.5 five sixths of the fade out remain,
    // squared 0.694, or 177; at 6.5 one sixth remains, squared 0.028, or 7.
    struct Step {
        float to;
        int alpha;
        bool alive;
    } steps[] = {{2.0f, 191, true}, {4.5f, 177, true}, {6.5f, 7, true}, {7.0f, 0, false}};
    float age = 0.0f;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.to);
        s->update(step.to - age, false);
        age = step.to;
        EXPECT_FLOAT_EQ(fade.LifeTime, 7.0f);
        EXPECT_EQ(s->colors[0].a, step.alpha);
        EXPECT_EQ(s->alive == 1, step.alive);
    }
    const Ref<PSystem> kept = started("Count 1 HabitAlphaFade { FadeInTime 0 FadeOutTime 0 LifeTime 1 "
                                      "KillOnFinished 0 }");
    kept->update(0.0f, false);
    kept->update(2.0f, false);
    // With KillOnFinished 0 a particle past its life time stays alive and keeps its slot, merely
    // invisible.
    EXPECT_EQ(kept->alive, 1u);
    EXPECT_EQ(kept->colors[0].a, 0);
}

TEST_F(Habits, ColorFadeGivesTheSecondaryColourAtAgeZeroAndThePrimaryJustAfter) {
    const Ref<PSystem> s = started("Count 1 HabitColorFade { FadeInTime 1 FadeOutTime 1 LifeTime 4 "
                                   "PrimaryColor 1 0 0 SecondaryColor 0 0 1 }");
    // Age zero is a case of its own: it shows the secondary colour, while the fade in that follows
    // starts from the primary one. The test pins this jump from blue to red.
    s->update(0.0f, false);
    EXPECT_EQ(s->colors[0].b, 255);
    EXPECT_EQ(s->colors[0].r, 0);
    s->update(0.001f, false);
    EXPECT_GE(s->colors[0].r, 253);
    EXPECT_LE(s->colors[0].b, 2);
    // This brings the age to 2, after the fade in ends at 1 and before the fade out begins at 3,
    // so the secondary colour shows in full. The next update takes it to 5, past the life time of
    // 4.
    s->update(1.999f, false); // between the fades
    EXPECT_EQ(s->colors[0].b, 255);
    EXPECT_EQ(s->colors[0].a, 255); // alpha is not the colour fade's
    s->update(3.0f, false);
    EXPECT_EQ(s->alive, 0u);
}

TEST_F(Habits, GravityCatchesUpANewbornsAgeBeforeTheStep) {
    // The alpha fade is there so that the system keeps ages, which gravity alone does not ask for.
    // Only habits[0], the gravity, is run below.
    const Ref<PSystem> s = make("Count 1 HabitGravity { } HabitAlphaFade { }");
    bearOne(*s, 0.1f);
    // The step is zero, so the whole change comes from the newborn's age: 0.1 at the default
    // acceleration of -32.15 gives -3.215.
    s->habits[0]->update(*s, 0.0f);
    EXPECT_NEAR(s->velocities[0].y, -3.215f, 1e-5f);
    s->flags[0] &= static_cast<std::uint8_t>(~zv::ParticleNew); // no longer newborn: the step alone
    // Were the flag still set, the age of 0.1 would be added a second time on top of 0.5 * -32.15
    // = -16.075.
    s->habits[0]->update(*s, 0.5f);
    EXPECT_NEAR(s->velocities[0].y, -3.215f - 16.075f, 1e-4f);
}

TEST_F(Habits, HabitsThatCatchUpTakeAMissingAgeAsZero) {
    // Explode, gravity and movement ask for no ages: the system has none.
    const Ref<PSystem> s = make("Count 1 HabitExplode { Speed 0 } HabitGravity { Acceleration -10 } HabitMove { }");
    ASSERT_FALSE(s->ages.exists());
    // The age of 0.5 has nowhere to be stored and is lost, so the habits count the step of 0.1
    // alone.
    bearOne(*s, 0.5f);
    for (const Ref<zv::PHabit>& habit : s->habits)
        habit->update(*s, 0.1f);
    // Explode writes a velocity of zero first, gravity then adds -10 * 0.1 = -1, and the move uses
    // that new velocity for -0.1. The order of the habits in the text matters: a move placed
    // before gravity would have stayed at 0.
    EXPECT_FLOAT_EQ(s->velocities[0].y, -1.0f);
    EXPECT_FLOAT_EQ(s->positions[0].y, -0.1f);
}

TEST_F(Habits, SpinReadsDegreesPerSecond) {
    // The system lives only until the end of the full expression, so the speed has to be read
    // within it; a reference to the habit kept for later would dangle.
    EXPECT_FLOAT_EQ(habitOf<zv::PHabitSpin>(*make("HabitSpin { Speed 180 }")).Speed, 3.1415927f);
    // The default is already in radians per second and is not converted, so leaving the key out is
    // not the same as writing Speed 1.
    EXPECT_FLOAT_EQ(habitOf<zv::PHabitSpin>(*make("HabitSpin { }")).Speed, 1.0f);
    const Ref<PSystem> s = started("Count 1 HabitSpin { Speed 90 }");
    // A step of zero bears the particle at age 0, so that the next step turns it for exactly one
    // second.
    s->update(0.0f, false);
    s->update(1.0f, false);
    EXPECT_NEAR(s->rotations[0], 1.5707964f, 1e-5f);
}

TEST_F(Habits, RainSpawnBringsAParticleBackOnTheFarSideOfTheCamera) {
    zv::setCameraPosition(zv::Vector4(5.0f, 2.0f, 0.0f, 1.0f));
    const Ref<PSystem> s = started("Count 2 HabitRainSpawn { }");
    s->update(0.0f, false);
    // This one is 30 from the camera at x = 5 and is brought back 27 on the other side, at -22.
    // The other is 15 away and must stay where it is.
    s->positions[0] = zv::Vector3(35.0f, 0.0f, 0.0f);
    s->positions[1] = zv::Vector3(20.0f, 0.0f, 0.0f);
    s->update(0.1f, false);
    EXPECT_NEAR(s->positions[0].x, 5.0f - 27.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s->positions[1].x, 20.0f);
    // The camera position is global, so it is put back at the origin for the tests that run after
    // this one.
    zv::setCameraPosition(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(Habits, FlashShowsEveryParticleForOneUpdate) {
    const Ref<PSystem> s = started("Count 4 GenerationRate 10 HabitFlash { }");
    // At 10 particles a second this step bears one particle, in slot 0. The next bears two more in
    // slots 1 and 2 while the first dies, so two are alive although three have been emitted.
    s->update(0.1f, false);
    EXPECT_EQ(s->alive, 1u);
    s->update(0.2f, false);
    EXPECT_EQ(s->alive, 2u);
    EXPECT_EQ(s->emitted, 3u);
    EXPECT_TRUE(s->isLive(1) && s->isLive(2));
    EXPECT_FALSE(s->isLive(0));
}

TEST_F(Habits, ExplodeAndShootGiveNewbornsSpeedsInTheirRange) {
    const Ref<PSystem> burst = started("Count 50 HabitExplode { Speed 10 SpeedVariation 0.5 }");
    burst->update(0.0f, false);
    for (std::uint32_t i = 0; i < 50; ++i) {
        const zv::Vector4 v(burst->velocities[i].x, burst->velocities[i].y, burst->velocities[i].z, 0);
        // A variation of 0.5 spreads the speed by half to either side, from 5 up to 15. The small
        // tolerance allows for rounding in the length.
        EXPECT_GE(v.length(), 5.0f - 1e-4f);
        EXPECT_LT(v.length(), 15.0f);
    }
    // Angle 0 shoots exactly along the axis, turned by the emitter.
    const Ref<PSystem> shot = make("Count 5 HabitShoot { Speed 2 Direction 0 0 1 }");
    zv::Matrix4 turned;
    turned.setIdentity();
    turned.setRotationAboutAxis(90.0f, 1);
    // The emitter must be turned before the particles are born, because a newborn gets its
    // velocity once, from the transform in force at that update.
    shot->setTransform(turned);
    shot->reset();
    shot->activate();
    shot->update(0.0f, false);
    // With w at 0 the axis is turned but not moved. Taking the expected direction from the same
    // matrix keeps the test free of assumptions about which way a positive angle turns.
    zv::Vector4 axis(0, 0, 1, 0);
    axis.transform(turned);
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(shot->velocities[i].x, axis.x * 2.0f, 1e-5f);
        EXPECT_NEAR(shot->velocities[i].z, axis.z * 2.0f, 1e-5f);
    }
}

TEST_F(Habits, ShootReaimsOnResetOnlyWithAnOrientationAngle) {
    const Ref<PSystem> fixed = make("Count 1 HabitShoot { Direction 1 0 0 }");
    fixed->reset();
    EXPECT_FLOAT_EQ(habitOf<zv::PHabitShoot>(*fixed).Direction.x, 1.0f);
    const Ref<PSystem> aimed = make("Count 1 HabitShoot { OrientationDirection 0 1 0 OrientationAngle 60 }");
    aimed->reset();
    const zv::Vector4 d = habitOf<zv::PHabitShoot>(*aimed).Direction;
    EXPECT_NEAR(d.length(), 1.0f, 1e-5f);
    // Turned off the axis by at most asin(tan 30 degrees).
    EXPECT_GT(d.y, 0.8f);
}

TEST_F(Habits, RandomSpawnOnAHorizontalDiscStaysLevelAndInside) {
    const Ref<PSystem> s = started("Count 200 HabitRandomSpawn { Radius 3 Dimensions 1 0 1 }");
    s->update(0.0f, false);
    int outer = 0;
    for (std::uint32_t i = 0; i < 200; ++i) {
        const zv::Vector3& p = s->positions[i];
        EXPECT_FLOAT_EQ(p.y, 0.0f);
        const float r = std::sqrt(p.x * p.x + p.z * p.z);
        EXPECT_LE(r, 3.0f);
        // The circle at 3 * sqrt(0.5), about 2.12, splits the disc into two equal areas. Drawing
        // the radius evenly instead would put only about 29 in 100 particles outside it, some 59
        // of the 200, which is what the lower limit guards against.
        outer += r > 3.0f * std::sqrt(0.5f) ? 1 : 0;
    }
    // Even over the area: about half lie in the outer ring of half the area.
    EXPECT_GT(outer, 60);
    EXPECT_LT(outer, 140);
}

TEST_F(Habits, ZeroHalfLifeAndZeroHeightNeverGiveNotANumber) {
    const Ref<PSystem> s = started("Count 3 HabitDrag { HalfLife 0 } HabitVacillate { HalfLife 0 } "
                                   "HabitSplash { MaxHeight 0 } HabitAlphaFade { }");
    s->update(0.0f, false);
    // The first update has a zero step and bears the particles; this one gives the habits a real
    // step to divide by the zero half lives and the zero height.
    s->update(0.1f, false);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(std::isnan(s->velocities[i].x));
        EXPECT_FALSE(std::isnan(s->sizes[i].right));
        EXPECT_FALSE(std::isnan(s->sizes[i].top));
        EXPECT_FALSE(std::isnan(s->texCoords[i].vBottom));
    }
}

TEST_F(Habits, InterleaveZeroIsTakenAsOne) {
    LogCapture warnings(zv::warningLog);
    const Ref<PSystem> s = make("Count 1 HabitRaycastMove { Interleave 0 }");
    // The value is replaced while the text is read, so the habit never runs with a zero
    // interleave, and the warning tells the author of the file.
    EXPECT_EQ(habitOf<zv::PHabitRaycastMove>(*s).Interleave, 1);
    EXPECT_TRUE(warnings.contains("\"Interleave\" of 0")) << warnings.text();
}

TEST_F(Habits, OcclusionSkipsCoincidentParticlesAndShadesFromTheSun) {
    // The direction is the way the light travels, here straight down, so a particle is shaded by
    // what lies above it.
    zv::setLightDirection(zv::Vector4(0.0f, -1.0f, 0.0f, 0.0f));
    const Ref<PSystem> s = started("Count 3 Size 2 HabitOcclusion { Ambient Direct }");
    s->update(0.0f, false); // a burst at one point
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The particles are at distance zero from each other, where a direction between them
        // cannot be normalised. Such pairs are skipped, which leaves no direct shade.
        EXPECT_FALSE(std::isnan(s->occlusion[i].ambient));
        EXPECT_FLOAT_EQ(s->occlusion[i].direct, 0.0f);
    }
    // No habit here moves particles, so positions written by hand stay put. Particle 2 goes far
    // off to the side, leaving particle 1 as the one thing that can shade particle 0.
    s->positions[1].y = 1.0f; // above particle 0, towards the sun
    s->positions[2].x = 50.0f;
    s->update(0.1f, false);
    EXPECT_GT(s->occlusion[0].direct, 0.9f);
    EXPECT_GT(s->occlusion[0].ambient, 0.0f);
    // Particle 1 has nothing above it: direct shade works from the sun downwards and not in both
    // directions.
    EXPECT_FLOAT_EQ(s->occlusion[1].direct, 0.0f);
    // Hidden systems skip it.
    s->visible = false;
    // The shading particle is moved far away, yet the value found before stays, which shows that
    // it was not worked out again.
    s->positions[1].y = 100.0f;
    s->update(0.1f, false);
    EXPECT_GT(s->occlusion[0].direct, 0.9f);
}

TEST_F(Habits, Spin3DTurnsOrientationsAboutTheAxis) {
    const Ref<PSystem> s = started("Count 1 HabitSpin3D { Speed 90 Axis 0 1 0 }");
    s->update(0.0f, false);
    s->update(1.0f, false);
    const zv::Quaternion& q = s->orientations[0];
    // A quaternion holds half the angle: 90 degrees about y give the cosine and sine of 45 degrees
    // in w and y, both about 0.7071.
    EXPECT_NEAR(q.w, std::cos(3.1415927f / 4.0f), 1e-4f);
    EXPECT_NEAR(q.y, std::sin(3.1415927f / 4.0f), 1e-4f);
}

TEST_F(Habits, KeysWrittenReadBackTheSame) {
    const char* blocks[] = {
        "Habit { }",
        "HabitMove { }",
        "HabitDrag { HalfLife 0.5 }",
        "HabitGravity { Acceleration -9 }",
        "HabitExplode { SpeedVariation 0.25 Speed 7 }",
        "HabitShoot { Speed 3 Direction 0 1 0 Angle 30 OrientationDirection 1 0 0 OrientationAngle 10 }",
        "HabitAlphaFade { FadeInTime 1 FadeOutTime 2 LifeTime 6 KillOnFinished 0 }",
        "HabitColorFade { PrimaryColor 1 0.5 0 SecondaryColor 0 0 1 LifeTime 3 }",
        "HabitSpin { Speed 45 SpeedVariation 0.5 }",
        "HabitSpin3D { Speed 30 Axis 1 0 0 AxisVariance 0.3 }",
        "HabitGrow { InitialSize 0.5 FinalSize 4 GrowLength 2 }",
        "HabitSplash { MaxHeight 3 FinalWidth 2 StartWidth 0.2 }",
        "HabitFlash { }",
        "HabitWind { Direction 0 0 1 Strength 2 GustStrength 1 GustTiming 3 UpdraftTiming 4 UpdraftStrength 0.5 }",
        "HabitRandomSpawn { Radius 2 Speed 1 Dimensions 1 0 1 }",
        "HabitOcclusion { Passes 2 DirectExp 2 DirectMult 0.5 AmbientMult 0.7 Ambient Direct }",
        "HabitVacillate { HalfLife 3 Wiggle 0.2 }",
        "HabitRaycastMove { Interleave 4 DieOnImpact 1 }",
        "HabitRainSpawn { Radius 30 Ceiling }",
        "HabitPhysicsMove { ParticleCollision 1 Rotation 1 Gravity 1 Kinematic 0 Raytracable 1 }",
    };
    // There must be as many blocks as registered names, so adding a habit without adding a block
    // for it here fails the test.
    ASSERT_EQ(std::size(blocks), zv::pHabitNames().size());
    for (const char* block : blocks) {
        SCOPED_TRACE(block);
        // The name is taken off the stream first, because parseBlock expects to start at the
        // opening brace.
        std::istringstream in(block);
        std::string name;
        in >> name;
        Ref<zv::PHabit> first = zv::createPHabit(name.c_str());
        ASSERT_TRUE(first.isValid());
        LogCapture warnings(zv::warningLog);
        ASSERT_TRUE(first->parseBlock(in));
        // An unknown or refused key would warn, so silence shows that the block was read in full.
        EXPECT_EQ(warnings.text(), "");
        std::ostringstream written;
        ASSERT_TRUE(first->writeKeys(written));
        // writeKeys writes the keys without the braces, so these are put back before the text is
        // parsed again.
        std::istringstream again("{\n" + written.str() + "}\n");
        Ref<zv::PHabit> second = zv::createPHabit(name.c_str());
        ASSERT_TRUE(second->parseBlock(again));
        std::ostringstream rewritten;
        second->writeKeys(rewritten);
        // The two written texts are compared with each other and not with the block, since the
        // order and form of the keys as written may differ from the source.
        EXPECT_EQ(rewritten.str(), written.str());
        EXPECT_EQ(first->getAttributeFlags(), second->getAttributeFlags());
    }
    // Names must match exactly, including case. The brace needs a space before it, or it becomes
    // part of the name when the word is read.
    EXPECT_TRUE(zv::createPHabit("habitmove").isNull());
    EXPECT_TRUE(zv::createPHabit("HabitDrag{").isNull());
}

// Values that a save changed: a life time read before the fades that raise
// it, a direction normalised again on every read, floats past six digits and
// an angle kept in radians but written in degrees. Written and read back, the
// habit writes the same text again and holds the same values bit for bit.
TEST_F(Habits, AwkwardValuesReadBackToTheSameBits) {
    const struct {
        const char* block;
        // Picks out the fields to compare. The reference casts in these functions throw if the
        // habit created is not of the type expected, so a wrong pairing cannot pass unnoticed.
        std::function<std::vector<float>(const zv::PHabit&)> values;
    } cases[] = {
        {"HabitAlphaFade { LifeTime 1 FadeOutTime 5 }",
         [](const zv::PHabit& h) {
             auto& fade = dynamic_cast<const zv::PHabitAlphaFade&>(h);
             return std::vector<float>{fade.FadeInTime, fade.FadeOutTime};
         }},
        {"HabitColorFade { LifeTime 0.5 FadeInTime 2.7182817 PrimaryColor 0.1234567 0.7654321 1 }",
         [](const zv::PHabit& h) {
             auto& fade = dynamic_cast<const zv::PHabitColorFade&>(h);
             return std::vector<float>{fade.FadeInTime, fade.PrimaryColor.x, fade.PrimaryColor.y};
         }},
        {"HabitWind { Direction 4 1 0 UpdraftDirection 1 2 3 GustStrength 1.0000001 }",
         [](const zv::PHabit& h) {
             auto& wind = dynamic_cast<const zv::PHabitWind&>(h);
             // The strength of 1.0000001 is the next float after 1. At the default six digits of a
             // stream it would be written as 1 and lost.
             return std::vector<float>{wind.Direction.x,        wind.Direction.y,
                                       wind.UpdraftDirection.x, wind.UpdraftDirection.y,
                                       wind.UpdraftDirection.z, wind.GustStrength};
         }},
        {"HabitShoot { Direction 0.3 0.4 0.5 Angle 12.345678 }",
         [](const zv::PHabit& h) {
             auto& shoot = dynamic_cast<const zv::PHabitShoot&>(h);
             return std::vector<float>{shoot.Direction.x, shoot.Direction.y, shoot.Direction.z, shoot.Angle};
         }},
        {"HabitGrow { InitialSize 0.1234567 FinalSize 1e-07 }",
         [](const zv::PHabit& h) {
             auto& grow = dynamic_cast<const zv::PHabitGrow&>(h);
             // 0.1234567 needs seven digits, and 1e-07 has to survive being written as a very
             // small number.
             return std::vector<float>{grow.InitialSize, grow.FinalSize};
         }},
        {"HabitSpin { Speed 33.3 }",
         [](const zv::PHabit& h) {
             // 33.3 degrees are held as about 0.5812 radians. The text must carry enough digits
             // that converting to degrees and back lands on the same float.
             return std::vector<float>{dynamic_cast<const zv::PHabitSpin&>(h).Speed};
         }},
        {"HabitSpin { }",
         [](const zv::PHabit& h) {
             // The default of 1 radian is about 57.29578 degrees, so even a habit without keys has
             // an awkward value to write.
             return std::vector<float>{dynamic_cast<const zv::PHabitSpin&>(h).Speed};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        std::istringstream in(c.block);
        std::string name;
        in >> name;
        Ref<zv::PHabit> first = zv::createPHabit(name.c_str());
        ASSERT_TRUE(first.isValid());
        ASSERT_TRUE(first->parseBlock(in));
        std::ostringstream written;
        first->writeKeys(written);
        std::istringstream again("{\n" + written.str() + "}\n");
        Ref<zv::PHabit> second = zv::createPHabit(name.c_str());
        ASSERT_TRUE(second->parseBlock(again));
        std::ostringstream rewritten;
        second->writeKeys(rewritten);
        EXPECT_EQ(rewritten.str(), written.str());
        const std::vector<float> was = c.values(*first), is = c.values(*second);
        ASSERT_EQ(was.size(), is.size());
        // Comparing bytes is stricter than comparing floats: 0 and -0 count as different here,
        // although == calls them equal.
        for (std::size_t i = 0; i < was.size(); ++i)
            EXPECT_EQ(std::memcmp(&was[i], &is[i], sizeof(float)), 0)
                << i << ": " << was[i] << " became " << is[i];
    }
}

// A wall across the particles' way along +z, in a started physics world.
class RaycastHabit : public zv::test::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        zv::test::resetPhysics();
        // Set between the reset and the start of physics, so the world comes up with threading
        // off.
        zv::physxOptions.threaded = false;
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown.
        ASSERT_TRUE(zv::initPhysics());
        zv::PhysicsNodeDesc desc(0);
        // The sizes are half extents: with the centre at z = 10, the side facing the particles
        // lies at 9.5.
        desc.addBox(5.0f, 5.0f, 0.5f, zv::Matrix4(), 0, false);
        desc.setPosition(zv::Vector4(0.0f, 0.0f, 10.0f, 1.0f));
        desc.createActor = true;
        wall = zv::PhysicsNode::create(desc);
        ASSERT_TRUE(wall.isValid());
    }
    void TearDown() override {
        // Taken down in the reverse order of the set up, so the wall is let go while the physics
        // world it lives in still exists.
        wall.release();
        zv::test::resetPhysics();
        ParticleTest::TearDown();
    }
    // Released by hand in TearDown, since the fixture's members are destroyed only after that,
    // when physics has been reset.
    Ref<zv::PhysicsNode> wall;
};

TEST_F(RaycastHabit, ParticlesDieOrStickAtTheFirstSurface) {
    for (const bool die : {true, false}) {
        SCOPED_TRACE(die);
        const Ref<PSystem> s = started(std::string("Count 1 HabitRaycastMove { Interleave 1 DieOnImpact ") +
                                       (die ? "1" : "0") + " }");
        s->update(0.0f, false);
        // Written after the first update has borne the particle. At 20 a second and steps of 0.05
        // it moves 1 each update and meets the wall in about the tenth, so the limit of 20 leaves
        // room and still ends the loop if no hit comes.
        s->velocities[0] = zv::Vector3(0.0f, 0.0f, 20.0f);
        for (int i = 0; i < 20 && s->alive == 1 && !(s->flags[0] & zv::ParticleStuck); ++i)
            s->update(0.05f, false);
        if (die) {
            EXPECT_EQ(s->alive, 0u);
        } else {
            ASSERT_EQ(s->alive, 1u);
            EXPECT_TRUE(s->flags[0] & zv::ParticleStuck);
            // The step that hits would have ended at about 10, inside the wall. The particle is
            // put at the point of impact instead, and its velocity is cleared.
            EXPECT_NEAR(s->positions[0].z, 9.5f, 1e-3f);
            EXPECT_FLOAT_EQ(s->velocities[0].z, 0.0f);
        }
    }
}

} // namespace
