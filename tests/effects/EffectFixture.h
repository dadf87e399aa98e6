#pragma once
// Particle effects read from ".pfx" and ".part" files in a scratch folder
// that is the working directory meanwhile, with the particle and effect
// caches emptied and the random sequence fixed around each test.

#include <gtest/gtest.h>

#include <string>

#include "core/Random.h"
#include "core/Settings.h"
#include "effects/PEffect.h"
#include "effects/PSystem.h"
#include "tests/support/TestFolder.h"

namespace zv::test {

// A one-shot burst of four particles that lives 0.3 s.
inline const char* const shortBurst = "Count 4\nOneShot\nHabitAlphaFade\n{\nFadeInTime 0\nFadeOutTime 0.1\n"
                                      "LifeTime 0.3\n}\n";
// A system that emits for ever.
inline const char* const endlessGlow = "Count 8\nGenerationRate 10\n";

class EffectTest : public ::testing::Test {
protected:
    EffectTest() : folder("effects", true) {}
    void SetUp() override {
        zv::globalRandom.state = 4242;
        zv::apexLevel = 0;
        zv::clearParticleCache();
        zv::PEffect::clearCache();
        folder.write("burst.part", shortBurst);
        folder.write("glow.part", endlessGlow);
    }
    void TearDown() override {
        zv::PEffect::clearCache();
        zv::clearParticleCache();
        zv::apexLevel = 0;
    }
    // The effect of the text, written as name and read uncached.
    zv::Ref<zv::PEffect> effectOf(const std::string& text, const std::string& name = "test.pfx") {
        folder.write(name, text);
        return zv::PEffect::get(name, false);
    }
    // Runs the effect's update until its copies have all ended (at most
    // 200 steps of 0.05 s).
    static void runOut(zv::PEffect& effect) {
        for (int i = 0; i < 200 && effect.instances.count > 0; ++i)
            effect.update(0.05f);
    }

    TestFolder folder;
};

} // namespace zv::test
