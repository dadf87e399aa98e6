#pragma once
// Brains for the tests: a level to look names up in, brains with an agent
// of team 1 and no body, and an action that records what the brain asks of
// it.

#include <functional>
#include <string>
#include <vector>

#include "ai/AiBrain.h"
#include "core/LogChannel.h"
#include "tests/support/LogCapture.h"
#include "tests/world/WorldFixture.h"

namespace aitest {

class RecordingAction : public zv::ActionState {
public:
    RecordingAction(std::uint32_t kind, float interval) : mKind(kind), mInterval(interval) {}
    std::uint32_t getKind() const override { return mKind; }
    void init(const zv::ActionInit&) override { calls.push_back("init"); }
    void reset() override { calls.push_back("reset"); }
    void begin() override { calls.push_back("begin"); }
    void update() override {
        calls.push_back("update");
        if (onUpdate)
            onUpdate();
    }
    void end() override { calls.push_back("end"); }
    void stop() override { calls.push_back("stop"); }
    float getUpdateInterval() const override { return mInterval; }
    int count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }

    std::vector<std::string> calls;
    std::function<void()> onUpdate;

private:
    std::uint32_t mKind;
    float mInterval;
};

class BrainFixture : public worldtest::LevelFixture {
protected:
    void TearDown() override {
        zv::freeBrainList();
        LevelFixture::TearDown();
    }
    zv::Ref<zv::AiBrain> makeBrain(const zv::Vector4& at = zv::Vector4(0, 0, 0, 1), std::uint16_t team = 1) {
        zv::Ref<zv::AiBrain> brain = zv::AiBrain::create(nullptr);
        brain->entity = zv::createAiEntity();
        brain->entity->setPosition(at.x, at.y, at.z);
        brain->entity->addTeam(team);
        return brain;
    }
    // Puts a recording action in the brain's place for that kind.
    RecordingAction* install(zv::AiBrain& brain, std::uint32_t kind, float interval) {
        auto* action = new RecordingAction(kind, interval);
        action->brain = &brain;
        brain.actions[kind] = zv::Ref<zv::ActionState>(action);
        if (kind == zv::actionGuard)
            brain.setDefaultAction(brain.actions[kind]);
        return action;
    }

    zv::test::LogCapture errors{zv::errorLog};
};

} // namespace aitest
