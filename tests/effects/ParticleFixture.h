#pragma once
// Particle systems made from ".part" text for the tests, with the prototype
// cache emptied and the random sequence fixed around each test.

#include <gtest/gtest.h>

#include <string>

#include "core/Random.h"
#include "effects/PHabit.h"
#include "effects/PSystem.h"

namespace zv::test {

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::globalRandom.state = 12345;
        zv::clearParticleCache();
    }
    void TearDown() override { zv::clearParticleCache(); }

    // A clone of the system of the text, not cached.
    static zv::Ref<zv::PSystem> make(const std::string& text, const std::string& path = "test.part") {
        return zv::PSystem::parse(text, path, false);
    }
    // A clone made ready to run at the origin.
    static zv::Ref<zv::PSystem> started(const std::string& text) {
        zv::Ref<zv::PSystem> system = make(text);
        system->reset();
        system->activate();
        return system;
    }
    template <class T> static T& habitOf(zv::PSystem& system, std::size_t index = 0) {
        return dynamic_cast<T&>(*system.habits.at(index));
    }
    static std::uint32_t liveCount(const zv::PSystem& system) {
        std::uint32_t n = 0;
        for (std::uint32_t i = 0; i < system.Count; ++i)
            n += system.isLive(i) ? 1 : 0;
        return n;
    }
};

} // namespace zv::test
