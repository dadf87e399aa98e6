#pragma once
// A brain's questions about the weapon in its body's hand, followed through
// a table of changes: after each change is applied, the brain names the
// weapon held and answers whether its magazine is empty or loaded.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "ai/AiBrain.h"
#include "ai/AttackHelpers.h"
#include "weapon/NPCWeapon.h"

namespace zv::test {

struct WeaponStep {
    const char* change;
    std::function<void()> apply;
    const NPCWeapon* held;
    bool empty;
};

inline void checkWeaponQuestions(const AiBrain& brain, std::initializer_list<WeaponStep> steps) {
    for (const WeaponStep& step : steps) {
        step.apply();
        EXPECT_EQ(bodyWeapon(brain), step.held) << step.change;
        EXPECT_EQ(bodyWeaponEmpty(brain), step.held && step.empty) << step.change;
        EXPECT_EQ(bodyHasLoadedWeapon(brain), step.held && !step.empty) << step.change;
    }
}

} // namespace zv::test
