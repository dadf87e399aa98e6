#pragma once
// Logic triggers: what makes a level react.
//
// A trigger is a list of connections, each pairing an event with a named
// target object and a delay, plus the settings that decide when it
// activates, who may activate it and what an activation sends. Every
// trigger volume (world/TriggerObject.h) owns one and hands it the physics
// reports of actors entering, leaving or staying inside, the events the
// volume receives, its per-frame update and its part of the level and saved
// records. Activation arms every connection; an armed connection counts its
// delay down during updates and then posts its event to its target. In
// relay mode the trigger instead passes every event it receives straight on
// to its targets.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Vector.h"
#include "world/EventHandler.h"

namespace zv {

class Object;

enum TriggerActivation : std::uint32_t {
    triggerEnterOnce = 0x01,
    triggerEnterAlways = 0x02,
    triggerLeaveOnce = 0x04,
    triggerLeaveAlways = 0x08,
    triggerStay = 0x10,
    triggerPromptOnce = 0x20,
    triggerPromptAlways = 0x40,
    triggerAuto = 0x80,
};

enum TriggerActivatorFilter : std::uint32_t {
    activatorNobody = 0,
    activatorAnyObject = 1,
    activatorPlayerOnly = 2,
    activatorNpcOnly = 3,
    activatorTargetsOnly = 4,
    activatorNamePattern = 5,
};


// No file holds more connections than this; a larger count is damage.
constexpr std::uint32_t maxTriggerConnections = 4096;

class TriggerConnection {
public:
    // The current level's object of targetName; an empty name leaves target
    // as it is.
    void resolveTarget();
    // Resolves first when asked and target holds nothing.
    Ref<Object> getTarget(bool resolve);
    // Spends the connection; posts the event to a live target.
    void fire();

    Ref<Event> event;
    float delay = 0.0f;
    float timer = 0.0f;
    bool armed = false;
    Ref<Object> target;
    std::string targetName;
};

class Trigger : public EventHandler {
public:
    Trigger();
    ~Trigger() override;

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;

    // The trigger's part of its volume's level record. False when the
    // record is damaged (cut short, a connection count beyond the bytes
    // left, an event type without a class): the record and the load fail.
    bool readLevel(FileReadStream& in);
    bool writeLevel(FileWriteStream& out);
    bool writeState(FileWriteStream& out) const;
    bool readState(FileReadStream& in);

    void setOwner(const Ref<Object>& owner) { mOwner = owner; }
    const Ref<Object>& getOwner() const { return mOwner; }
    std::uint32_t connectionCount() const { return static_cast<std::uint32_t>(mConnections.size()); }
    TriggerConnection& connection(std::uint32_t index) { return mConnections[index]; }
    void addConnection(const std::string& targetName, Ref<Event> event, float delay);

    void activate();
    void deactivate();
    void reset();
    // Activation by event: a disabled trigger is only re-enabled.
    void receiveActivation();
    void update(float dt);
    // activator: the object behind the reported shape (null without one).
    void onEnter(Object* activator);
    void onLeave(Object* activator);
    void onStay(Object* activator);
    bool acceptsActivator(Object* activator);
    bool isFacing(Object* activator) const;
    // True when the condition holds; logs as it evaluates.
    bool evaluateCondition(const class ConditionalActivateEvent& condition) const;

    std::uint32_t activation = 0;
    bool enabled = true;
    bool active = false;
    bool relay = false;
    bool sendToActivator = false;
    bool randomRepeat = false;
    float repeatInterval = 0.0f;
    float repeatSpread = 0.0f;
    float repeatTimer = 0.0f;
    std::uint32_t activatorFilter = activatorPlayerOnly;
    std::string namePattern;
    bool passActivatorName = false;
    std::string activatorName;
    std::string usePrompt = "Press * to activate";
    float useTime = 0.0f;
    float useCountdown = -1.0f;
    bool useRunning = false;
    bool facingCheck = false;
    // Radians.
    float facingAngle = 0.0f;
    bool recheckOnStay = false;

private:
    void passActivator(Object& activator);
    void offerPrompt();
    void randomActivation(const class TriggerRandomActivateEvent& event);

    std::vector<TriggerConnection> mConnections;
    Ref<Object> mOwner;
};

} // namespace zv
