#include "effects/ExplosionBlast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "EffectFixture.h"
#include "WalledRoomFixture.h"
#include "core/Random.h"
#include "character/DamageInfo.h"
#include "effects/ExplosionBlast_push.h"
#include "scene/VisibleSet.h"
#include "tests/world/WorldFixture.h"

namespace {

using zv::Vector4;

// An object that keeps a copy of every hit it takes.
class Target : public worldtest::TestObject {
public:
    zv::ObjectKind getKind() const override { return kind; }
    void applyDamage(zv::DamageInfo& damage, void* result) override {
        hits.push_back(damage);
        auto* r = static_cast<zv::DamageResult*>(result);
        resultsCleared.push_back(r && r->value == 0 && r->blocked == 0);
    }
    zv::ObjectKind kind = 99;
    std::vector<zv::DamageInfo> hits;
    std::vector<bool> resultsCleared;
};

// A target of bounding radius 1 whose surface is the distance from the
// origin along +x.
zv::Ref<Target> targetAt(float surfaceDistance, zv::ObjectKind kind = 99) {
    zv::Ref<Target> t = worldtest::adopt(new Target);
    t->kind = kind;
    t->setPosition(Vector4(surfaceDistance + 1.0f, 0.0f, 0.0f, 1.0f));
    t->centre = t->getPosition();
    t->radius = 1.0f;
    t->addToLevel();
    return t;
}

class ExplosionBlastTest : public worldtest::LevelFixture {
protected:
    void TearDown() override {
        zv::releaseWorldEffects();
        LevelFixture::TearDown();
    }
};

TEST_F(ExplosionBlastTest, DamageFallsOffWithTheDistanceToTheSurface) {
    struct Case {
        float surface;
        bool hit;
        float amount;
    } cases[] = {
        {5.0f, true, 42.25f},           // 100 (1 - 0.35)^2
        {9.9f, true, 9.4249f},          // 100 (1 - 0.693)^2
        {10.0f, false, 0.0f},           // exactly at the radius: nothing
        {0.0f, true, 100.0f},           // touching the centre: the full amount, no push
        {12.0f, false, 0.0f},
    };
    std::vector<zv::Ref<Target>> targets;
    for (const Case& c : cases)
        targets.push_back(targetAt(c.surface));
    zv::DamageInfo damage;
    damage.amount = 100.0f;
    zv::ExplosionBlast(Vector4(0.0f, 0.0f, 0.0f, 1.0f), 10.0f, damage, false, 2.0f, false);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].surface);
        const Target& t = *targets[i];
        ASSERT_EQ(t.hits.size(), cases[i].hit ? 1u : 0u);
        if (!cases[i].hit)
            continue;
        const zv::DamageInfo& d = t.hits[0];
        EXPECT_NEAR(d.amount, cases[i].amount, 0.001f);
        EXPECT_EQ(d.type, zv::damageExplosive);
        EXPECT_FLOAT_EQ(d.hitPoint.x, cases[i].surface + 1.0f);
        EXPECT_FLOAT_EQ(d.sourcePosition.x, 0.0f);
        EXPECT_FLOAT_EQ(d.hitNormal.y, 1.0f);
        // Pushed straight away from the centre by 1.3 x amount x impulse scale.
        const float push = cases[i].surface > 0.0f ? 1.3f * cases[i].amount * 2.0f : 0.0f;
        EXPECT_NEAR(d.direction.x, push, 0.01f);
        EXPECT_FLOAT_EQ(d.direction.y, 0.0f);
        EXPECT_TRUE(t.resultsCleared[0]);
    }
}

TEST_F(ExplosionBlastTest, AnObjectAroundTheCentreTakesTheFullAmountWithoutAPush) {
    zv::Ref<Target> t = targetAt(0.0f);
    t->centre = Vector4(0.5f, 0.0f, 0.0f, 1.0f); // the centre lies inside its sphere
    zv::DamageInfo damage;
    damage.amount = 80.0f;
    zv::Object* attacker = t.get();
    damage.attacker = attacker;
    zv::ExplosionBlast(Vector4(0.0f, 0.0f, 0.0f, 1.0f), 10.0f, damage, false, 1.0f, false);
    ASSERT_EQ(t->hits.size(), 1u);
    EXPECT_FLOAT_EQ(t->hits[0].amount, 80.0f);
    EXPECT_FLOAT_EQ(t->hits[0].direction.lengthSquared(), 0.0f);
    // The caller's source stays.
    EXPECT_EQ(damage.attacker, attacker);
}

TEST_F(ExplosionBlastTest, UnderbrushIsPassedOverAndEveryObjectSeesTheFullDamage) {
    zv::Ref<Target> brush = targetAt(1.0f, 32);
    zv::Ref<Target> near = targetAt(1.0f);
    zv::Ref<Target> far = targetAt(5.0f);
    zv::DamageInfo damage;
    damage.amount = 100.0f;
    zv::ExplosionBlast(Vector4(0.0f, 0.0f, 0.0f, 1.0f), 10.0f, damage, false, 1.0f, false);
    EXPECT_TRUE(brush->hits.empty());
    ASSERT_EQ(far->hits.size(), 1u);
    // The amount of the nearer object written into the record before does
    // not shrink the farther one's.
    EXPECT_NEAR(far->hits[0].amount, 42.25f, 0.001f);
}

TEST_F(ExplosionBlastTest, WithoutALevelNothingHappens) {
    zv::Ref<Target> t = targetAt(1.0f);
    zv::setCurrentLevel(zv::Ref<zv::Level>());
    zv::DamageInfo damage;
    damage.amount = 100.0f;
    zv::ExplosionBlast(Vector4(0.0f, 0.0f, 0.0f, 1.0f), 10.0f, damage, true, 1.0f, true);
    EXPECT_TRUE(t->hits.empty());
    EXPECT_EQ(zv::worldEffects(), nullptr);
    zv::setCurrentLevel(level);
}

// The row formula, in every width the processor runs, gives every lane the
// bits the one-object formula gives it: whether the blast reaches it and,
// when it does, its impulse; in a full row and in rows that end inside a
// group of lanes.
TEST(BlastRowTest, EveryLaneTakesTheBitsOfTheOneObjectFormula) {
    zv::blastpush::Blast blast;
    blast.centre = Vector4(0.5f, 0.25f, -1.0f, 1.0f);
    blast.radius = 10.0f;
    blast.full = 100.0f;
    blast.impulseScale = 1.5f;
    struct Case {
        const char* name;
        Vector4 at;
        float radius;
        float mass;
    } cases[] = {
        {"near", Vector4(4.0f, 0.0f, 0.0f, 1.0f), 0.87f, 1.0f},
        {"on the centre", Vector4(0.5f, 0.25f, -1.0f, 1.0f), 0.87f, 1.0f},
        {"centre inside its sphere", Vector4(0.7f, 0.25f, -1.0f, 1.0f), 0.87f, 1.0f},
        {"without a sphere", Vector4(-3.0f, 2.0f, 1.5f, 1.0f), 0.0f, 2.5f},
        {"light: push capped", Vector4(0.5f, 3.0f, -1.0f, 1.0f), 0.87f, 0.001f},
        {"massless", Vector4(2.0f, -1.0f, 3.0f, 1.0f), 0.5f, 0.0f},
        {"sphere just inside the reach", Vector4(11.3f, 0.25f, -1.0f, 1.0f), 0.87f, 1.0f},
        {"sphere on the reach", Vector4(10.5f, 0.25f, -1.0f, 1.0f), 0.0f, 1.0f},
        {"beyond the reach", Vector4(-12.0f, 0.0f, 4.0f, 1.0f), 0.87f, 1.0f},
        {"far off", Vector4(1e30f, -1e30f, 1e30f, 1.0f), 0.87f, 1.0f},
        {"not a number", Vector4(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f), 0.87f, 1.0f},
        {"heavy", Vector4(-1.5f, 0.5f, -6.0f, 1.0f), 2.0f, 5000.0f},
        {"tiny offset", Vector4(0.5f + 1e-4f, 0.25f, -1.0f, 1.0f), 0.0f, 1.0f},
    };
    constexpr std::size_t caseCount = std::size(cases);
    constexpr std::size_t capacity = zv::blastpush::Lanes::capacity;
    // Two rows: the cases over and over, and crates of a level on a grid
    // whose offsets round in their products and sums (where a fused
    // multiply-add would round once and give other bits).
    std::vector<Case> casesRow, gridRow;
    for (std::size_t k = 0; k < capacity; ++k) {
        casesRow.push_back(cases[k % caseCount]);
        gridRow.push_back(
            {"a crate of the grid",
             Vector4(-6.5f + 1.7f * static_cast<float>(k % 8), 0.5f + 0.1f * static_cast<float>(k % 3),
                     -7.0f + 1.9f * static_cast<float>(k / 8), 1.0f),
             0.87f, 2.0f});
    }
    struct Width {
        const char* name;
        std::uint64_t (*run)(const zv::blastpush::Blast&, zv::blastpush::Lanes&, std::size_t);
    };
    std::vector<Width> widths = {{"one by one", &zv::blastpush::computeHitsOneByOne},
                                 {"widest", &zv::blastpush::computeHits}};
#if defined(__SSE2__)
    widths.push_back({"four", &zv::blastpush::computeHitsFour});
    if (zv::blastpush::hasEightLanes())
        widths.push_back({"eight", &zv::blastpush::computeHitsEight});
    if (zv::blastpush::hasSixteenLanes())
        widths.push_back({"sixteen", &zv::blastpush::computeHitsSixteen});
#endif
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    static zv::blastpush::Lanes lanes;
    for (const Width& width : widths) {
        for (const std::vector<Case>* row : {&casesRow, &gridRow}) {
            for (std::size_t count : {std::size_t{1}, std::size_t{6}, caseCount, capacity}) {
                SCOPED_TRACE(testing::Message() << width.name << ", " << count << " lanes");
                for (std::size_t i = 0; i < count; ++i) {
                    const Case& c = (*row)[i];
                    lanes.x[i] = c.at.x;
                    lanes.y[i] = c.at.y;
                    lanes.z[i] = c.at.z;
                    lanes.radius[i] = c.radius;
                    lanes.mass[i] = c.mass;
                }
                const std::uint64_t reached = width.run(blast, lanes, count);
                if (count < 64)
                    EXPECT_EQ(reached >> count, 0u);
                for (std::size_t i = 0; i < count; ++i) {
                    const Case& c = (*row)[i];
                    SCOPED_TRACE(c.name);
                    const zv::blastpush::Hit hit =
                        zv::blastpush::hitOf(blast, c.at - blast.centre, c.radius, c.mass);
                    ASSERT_EQ((reached >> i & 1) != 0, hit.inReach) << i;
                    if (!hit.inReach)
                        continue;
                    EXPECT_EQ(bits(lanes.impulseX[i]), bits(hit.impulse.x));
                    EXPECT_EQ(bits(lanes.impulseY[i]), bits(hit.impulse.y));
                    EXPECT_EQ(bits(lanes.impulseZ[i]), bits(hit.impulse.z));
                }
            }
        }
    }
    // The one-object formula itself: the push is 1.3 x the damage x the
    // scale, capped at 130 x the mass; none around the centre.
    const zv::blastpush::Hit near = zv::blastpush::hitOf(blast, cases[0].at - blast.centre, 0.87f, 1.0f);
    const float d = (cases[0].at - blast.centre).length() - 0.87f;
    EXPECT_FLOAT_EQ(near.amount, 100.0f * (1.0f - 0.07f * d) * (1.0f - 0.07f * d));
    EXPECT_FLOAT_EQ(near.direction.length(), 1.95f * near.amount);
    EXPECT_FLOAT_EQ(std::sqrt(near.impulse.x * near.impulse.x + near.impulse.y * near.impulse.y +
                              near.impulse.z * near.impulse.z),
                    std::min(130.0f, 1.95f * near.amount));
    const zv::blastpush::Hit centred = zv::blastpush::hitOf(blast, Vector4(0, 0, 0, 0), 0.87f, 1.0f);
    EXPECT_TRUE(centred.inReach);
    EXPECT_EQ(centred.amount, 100.0f);
    EXPECT_EQ(centred.impulse, NxVec3());
    EXPECT_FALSE(zv::blastpush::hitOf(blast, Vector4(10.0f, 0, 0, 0), 0.0f, 1.0f).inReach);
}

class WorldEffectsTest : public zv::test::EffectTest {
protected:
    void SetUp() override {
        EffectTest::SetUp();
        level = zv::createLevel();
        zv::setCurrentLevel(level);
    }
    void TearDown() override {
        zv::releaseWorldEffects();
        zv::unloadLevel(false);
        EffectTest::TearDown();
    }
    zv::Ref<zv::Level> level;
};

// Loaded once, the effect stays for the run: a level unload that clears
// every cache keeps it.
TEST_F(WorldEffectsTest, TheArtilleryEffectOutlivesALevelUnload) {
    folder.write(zv::worldEffectsFile, "System burst.part\n");
    zv::DamageInfo damage;
    zv::ExplosionBlast(Vector4(0.0f, 1.0f, 0.0f, 1.0f), 5.0f, damage, true, 1.0f, false);
    zv::PEffect* effect = zv::worldEffects();
    ASSERT_NE(effect, nullptr);
    zv::unloadLevel(true);
    EXPECT_EQ(zv::worldEffects(), effect);
    level = zv::createLevel();
    zv::setCurrentLevel(level);
}

TEST_F(WorldEffectsTest, TheArtilleryEffectLoadsWithTheFirstBlastThatAsksAndRunsWithTheStep) {
    zv::DamageInfo damage;
    const Vector4 centre(3.0f, 1.0f, -2.0f, 1.0f);
    zv::ExplosionBlast(centre, 5.0f, damage, true, 1.0f, false);
    // No file yet: nothing loaded, and the next blast tries again.
    EXPECT_EQ(zv::worldEffects(), nullptr);
    folder.write(zv::worldEffectsFile, "System burst.part\n");
    zv::ExplosionBlast(centre, 5.0f, damage, false, 1.0f, false);
    EXPECT_EQ(zv::worldEffects(), nullptr);
    zv::ExplosionBlast(centre, 5.0f, damage, true, 1.0f, false);
    zv::PEffect* effect = zv::worldEffects();
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->instances.count, 1u);
    const zv::PSystem& system = *effect->instances[0]->systems[0];
    EXPECT_FLOAT_EQ(system.emitterMatrix.M[12], 3.0f);
    EXPECT_FLOAT_EQ(system.emitterMatrix.M[14], -2.0f);

    zv::VisibleSet set;
    zv::collectWorldEffectSystems(set);
    EXPECT_EQ(set.particleSystems.size(), 1u);
    // The burst lives 0.3 s: the step ends its copy.
    for (int i = 0; i < 20; ++i)
        zv::updateWorldEffects(0.05f);
    EXPECT_EQ(effect->instances.count, 0u);
}

} // namespace

namespace {

class BurnRaysTest : public zv::test::WalledRoomTest {};

TEST_F(BurnRaysTest, EveryRayBurnsWhatItReachesAlmostLevel) {
    zv::globalRandom.state = 77;
    zv::DamageInfo damage;
    damage.amount = 12.0f;
    const Vector4 origin(0.0f, 10.0f, 0.0f, 1.0f);
    zv::scatterBurnRays(origin, 100.0f, damage, 16);
    ASSERT_EQ(walls->hits.size(), 16u);
    int flat = 0;
    for (const zv::DamageInfo& hit : walls->hits) {
        EXPECT_EQ(hit.type, 11u);
        EXPECT_FLOAT_EQ(hit.amount, 12.0f);
        // y is drawn from a quarter of the range of x and z: most rays
        // reach a wall 20 units out within 5 units of their height.
        if (std::fabs(hit.hitPoint.y - origin.y) <= 5.0f)
            ++flat;
    }
    EXPECT_GE(flat, 8); // about two thirds
    // Out of reach: nothing burns.
    walls->hits.clear();
    zv::scatterBurnRays(origin, 5.0f, damage, 8);
    EXPECT_TRUE(walls->hits.empty());
}

} // namespace
