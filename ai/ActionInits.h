#pragma once
// The parameter records of the action kinds (ai/ActionState.h). Each record
// carries its kind's values after the target handle; constructors take them
// in the order their callers write them.

#include <cstdint>
#include <limits>

#include "ai/ActionState.h"

namespace zv {

inline constexpr float unlimitedTime = std::numeric_limits<float>::infinity();

// Kind 1. The target is whom to attack.
struct AttackInit : ActionInit {
    AttackInit() = default;
    AttackInit(const Ref<Object>& t, bool replaces, bool grenades, bool keep, bool oneShot, float limit)
        : ActionInit(t), keepTarget(keep), fireReplacesAttack(replaces), useGrenades(grenades),
          oneShotOneKill(oneShot), timeLimit(limit) {}
    std::uint8_t keepTarget = 0;
    std::uint8_t fireReplacesAttack = 0;
    std::uint8_t useGrenades = 0;
    std::uint8_t oneShotOneKill = 0;
    float timeLimit = unlimitedTime;
};

// Kind 2. The target is the threat (none allowed).
struct ReloadInit : ActionInit {
    ReloadInit() = default;
    ReloadInit(const Ref<Object>& threat, bool reloadMagazine, float kneel, bool strike, bool cover)
        : ActionInit(threat), reload(reloadMagazine), melee(strike), takeCover(cover), kneelOdds(kneel) {}
    std::uint8_t reload = 1;
    std::uint8_t melee = 1;
    std::uint8_t takeCover = 0;
    float kneelOdds = 0.75f;
};

// Kind 3. The target is the threat (none allowed).
struct RetreatInit : ActionInit {
    RetreatInit() = default;
    RetreatInit(const Ref<Object>& threat, float limit, float expires, bool again)
        : ActionInit(threat), timeLimit(limit), expiry(expires), retry(again) {}
    float timeLimit = unlimitedTime;
    float expiry = unlimitedTime;
    std::uint8_t retry = 1;
};

// Kind 4: an object to reach (radius around it) or, without one, a point.
struct SeekInit : ActionInit {
    SeekInit() = default;
    SeekInit(const Ref<Object>& t, float r, bool fire, bool pause)
        : ActionInit(t), radius(r), fireOnTheMove(fire), hesitate(pause) {}
    SeekInit(const Vector4& p, float r, bool fire, bool pause)
        : point(p), radius(r), fireOnTheMove(fire), hesitate(pause) {}
    Vector4 point;
    float radius = 0.0f;
    std::uint8_t fireOnTheMove = 0;
    std::uint8_t hesitate = 1;
};

// Kind 6. The zero flag is left 0 by every producer.
struct FireInit : ActionInit {
    FireInit() = default;
    FireInit(const Ref<Object>& t, bool reloadEmpty, bool zero, bool oneShot, bool secondary, bool onTheMove)
        : ActionInit(t), zeroFlag(zero), reloadWhenEmpty(reloadEmpty), oneShotOneKill(oneShot),
          useSecondary(secondary), fireOnTheMove(onTheMove) {}
    std::uint8_t zeroFlag = 0;
    std::uint8_t reloadWhenEmpty = 0;
    std::uint8_t oneShotOneKill = 0;
    std::uint8_t useSecondary = 0;
    std::uint8_t fireOnTheMove = 0;
};

// Kind 7: the target only.
struct GrenadeInit : ActionInit {
    using ActionInit::ActionInit;
};

// Kind 8. The target is the victim.
struct MeleeInit : ActionInit {
    MeleeInit() = default;
    MeleeInit(const Ref<Object>& t, bool single, bool chase) : ActionInit(t), once(single), persist(chase) {}
    std::uint8_t once = 0;
    std::uint8_t persist = 0;
};

// Kind 9: mode 0 looks at the target, mode 1 at the point.
struct LookInit : ActionInit {
    LookInit() = default;
    LookInit(const Ref<Object>& t, const Vector4& p, std::int32_t m, float seconds, float attackLimit)
        : ActionInit(t), mode(m), point(p), duration(seconds), attackTimeLimit(attackLimit) {}
    // A point look needs a point other than (0, 0, 0, 1); an object look an
    // object.
    bool isValid() const override {
        if (mode == 1)
            return point.x != 0.0f || point.y != 0.0f || point.z != 0.0f || point.w != 1.0f;
        if (mode == 0)
            return target.isValid();
        return false;
    }
    std::int32_t mode = 0;
    Vector4 point;
    float duration = unlimitedTime;
    float attackTimeLimit = unlimitedTime;
};

// Kind 11. The target is the anchor the area follows (none allowed).
struct WanderInit : ActionInit {
    WanderInit() = default;
    WanderInit(const Ref<Object>& anchor, float r, std::uint16_t g, float minimum, float maximum)
        : ActionInit(anchor), minWait(minimum), maxWait(maximum), radius(r), gait(g) {}
    float minWait = 3.0f;
    float maxWait = 10.0f;
    float radius = 5.0f;
    std::uint16_t gait = 1;
};

// Kind 12: the mounted gun to man.
struct TurretInit : ActionInit {
    using ActionInit::ActionInit;
};

// Kind 13. The target is the threat.
struct HideInit : ActionInit {
    HideInit() = default;
    HideInit(const Ref<Object>& threat, bool kept, bool cover)
        : ActionInit(threat), keptFlag(kept), coverOption(cover) {}
    std::uint8_t keptFlag = 0;
    std::uint8_t coverOption = 1;
};

} // namespace zv
