/*
 * Each update() is appended to calls with its raw arguments, so a test sets the public fields,
 * hands the probe over and then reads back what arrived.
 */
#pragma once
// An animator that records how it is driven, for the mixer and wrapper tests.

#include <string>
#include <vector>

#include "anim/Animator.h"

namespace zv::test {

class Probe : public Animator {
public:
    struct Call {
        float dt;
        Pose* pose;
        float weight;
    };

    static Ref<Probe> make(bool opaque = false, bool wince = false) {
        Ref<Probe> p(new Probe);
        p->opaque = opaque;
        p->wince = wince;
        return p;
    }

    // The weight is recorded but does not scale the written position; a null pose still advances
    // time.
    void update(float dt, Pose* pose, float weight) override {
        calls.push_back({dt, pose, weight});
        time += dt * mSpeed;
        if (pose && writeBone >= 0 && writeBone < pose->boneCount())
            pose->bone(writeBone).position = writePosition;
    }
    bool isFinished() const override { return false; }
    float getTime() const override { return time; }
    void restart() override {
        ++restarts;
        time = 0.0f;
    }
    Vector4 getMotionOffset() const override { return motion; }
    // Half the offset, so a test can tell the two getters apart.
    Vector4 getMotionDelta() const override {
        return {motion.x * 0.5f, motion.y * 0.5f, motion.z * 0.5f, 0.0f};
    }
    bool isOpaque() const override { return opaque; }
    bool isWince() const override { return wince; }
    void restrictToSubSkeleton(const std::string& bone, const Ref<Pose>&) override { restrictedTo = bone; }
    // Copies only the two flags; calls, time and motion start afresh. clonedFrom is for identity
    // checks and keeps nothing alive.
    Ref<Animator> clone() const override {
        Ref<Probe> copy = make(opaque, wince);
        copy->clonedFrom = this;
        return copy;
    }

    // Needs at least one recorded call: back() on an empty vector is undefined.
    const Call& last() const { return calls.back(); }

    std::vector<Call> calls;
    float time = 0.0f;
    int restarts = 0;
    bool opaque = false;
    bool wince = false;
    Vector4 motion;
    int writeBone = -1;
    Vector3 writePosition;
    std::string restrictedTo;
    const Probe* clonedFrom = nullptr;
};

} // namespace zv::test
