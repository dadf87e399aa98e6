#include "effects/ExplosionBlast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectFixture.h"
#include "character/DamageInfo.h"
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
        EXPECT_NEAR(d.push.x, push, 0.01f);
        EXPECT_FLOAT_EQ(d.push.y, 0.0f);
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
    EXPECT_FLOAT_EQ(t->hits[0].push.lengthSquared(), 0.0f);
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
