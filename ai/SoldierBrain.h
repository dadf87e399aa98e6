#pragma once
// The brain of every person: the decision core (ai/AiBrain.h) plus what a
// human body needs. It turns the level's character events into actions and
// modes, plays the body's stance changes, gaits, idles, fidgets, aims and
// the gestures the actions ask for, winces when hit, speaks the pending
// bark and points the head at whatever deserves a look.
//
//     zv::Ref<zv::AiBrain> brain = zv::createSoldierBrain(npc);   // by its profile
//
// Profiles ("AiTypeName") choose a variant: Soldier 0, Berserker 1, Stabby
// 2, Civilian 3, Heavy 4; the special profiles fight with their own attack
// action (ai/SpecialAttacks.h). The horse brain (ai/HorseBrain.h) is a
// soldier brain with the horse attack. Main thread only.

#include <cstdint>
#include <string>

#include "ai/AiBrain.h"
#include "ai/AttackHelpers.h"
#include "core/Console.h"
#include "core/GameTimer.h"
#include "core/Ref.h"
#include "world/Object.h"

namespace zv {

class AnimatedCharacter;
class Event;

enum SoldierVariant : std::uint16_t {
    soldierPlain = 0,
    soldierBerserker = 1,
    soldierStabby = 2,
    soldierCivilian = 3,
    soldierHeavy = 4,
};
// The variant of a profile's type name; 0 for any other name.
std::uint16_t soldierVariantFor(const std::string& aiTypeName);

// Gesture codes the actions send through playActionAnimation.
enum GestureCode : std::uint16_t {
    gestureFire = 1,
    gestureTurretFire = 2,
    gestureFireFlagged = 3,
    gestureFireSecondary = 4,
    gestureReload = 5,
    gestureCock = 6,
    gestureMelee = 7,
    gestureGrenade = 8,
    gestureFlinch = 9,
};

class SoldierBrain : public AiBrain {
public:
    explicit SoldierBrain(AnimatedCharacter* owner);
    ~SoldierBrain() override;

    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    AnimState* playActionAnimation(std::uint16_t code) override;
    void onDamage(const DamageInfo& damage) override;
    void speakBark() override;
    void updateAnimation(float dt) override;
    virtual void updateHeadLook();

    // The base actions, then the variant's attack action.
    bool createActions(std::uint16_t variant);

    // Plays the named state of the body's animation logic; null when the
    // logic has no such state (or there is no logic).
    AnimState* playAnim(const std::string& name);

    Ref<Object> getLookTarget() const { return lookTarget; }
    Ref<Object> getGlanceBuddy() const { return glanceBuddy; }

    // Fields, in the order the brain keeps them.
    GameTimer fidgetTimer;
    float stumbleTime = 0.0f;
    Ref<Object> glanceBuddy;
    Ref<Object> lookTarget;
    bool waitsOnRunWince = true;
    // The head's look direction in the skeleton's frame, as last given to
    // the body; straight ahead without a point.
    Vector4 lookDirection{0.0f, 0.0f, 1.0f, 0.0f};
    std::uint16_t variant = soldierPlain;
    SoldierBody body;

private:
    void handleMoveOrder(Event& event);
    void handleTypeOrder(const std::string& type);
    void playStanceChange(std::int32_t from, std::int32_t to);
    void updateIdle(std::int32_t stance);
    void chooseGlanceBuddy();
    // Hands lookDirection to the body's animation logic, which turns the head.
    void giveLookDirection();
};

// A soldier brain for the character, by its profile's type name; active
// and guarding. Null when its actions cannot be made.
Ref<AiBrain> createSoldierBrain(AnimatedCharacter* owner);
Ref<AiBrain> createSoldierBrain(AnimatedCharacter* owner, std::uint16_t variant);

// One line per thinking body: its name, its mode and its current action
// ("post_soldier_1 Normal attack").
std::string listBrains();

// The console's "ai.brains".
class BrainListFunction : public Function {
public:
    std::string execute(const std::string&) override { return listBrains(); }
    std::string help() override { return "lists every thinking character's name, mode and action"; }
};

} // namespace zv
