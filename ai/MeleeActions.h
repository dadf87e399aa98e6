#pragma once
// The melee and reload actions: short states that attack and weapon actions
// hand control to.
//
// MeleeAction closes in on its target and strikes it with the melee
// gesture, switching to gunfire when the target runs or cannot be reached.
// ReloadAction plays the reload (or cocking) gesture, kneeling or first
// running to cover as asked, and strikes out at an enemy that comes too
// close meanwhile. The blow, its damage and the weapon's new magazine come
// from the animation and weapon side when the gestures play.
//
//     brain.pushAction(zv::actionMelee, zv::MeleeInit(enemy, true, false));

#include <cstdint>
#include <string>

#include "ai/ActionFlags.h"
#include "ai/ActionInits.h"
#include "ai/ActionState.h"
#include "core/GameTimer.h"

namespace zv {

struct AnimState;

class MeleeAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<MeleeAction>(brain); }
    std::uint32_t getKind() const override { return actionMelee; }
    void init(const ActionInit& init) override;
    void begin() override;
    void update() override;
    void end() override;
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;
    std::string getDebugText() const override;

    void strike();
    void closeIn();

    Ref<Object> target;
    std::uint8_t once = 0;
    std::uint8_t persist = 0;
    std::uint8_t struck = 0;
    GameTimer chaseTimer;
    AnimState* blow = nullptr;

private:
    void switchToFire();
};

class ReloadAction : public ActionState {
public:
    static Ref<ActionState> create(AiBrain* brain) { return makeAction<ReloadAction>(brain); }
    std::uint32_t getKind() const override { return actionReload; }
    void init(const ActionInit& init) override;
    void begin() override;
    void update() override;
    void end() override;
    float getUpdateInterval() const override { return 0.5f; }
    bool write(FileWriteStream& out) override;
    bool read(FileReadStream& in) override;

    void startReload();
    // Cover from the threat's position, at most once per 30 to 45 seconds
    // (by temperament); false when skipped or nothing is found.
    bool findReloadCover(const Vector4& threatPosition, Vector4& point);

    Ref<Object> threat;
    GameTimer reloadTimer;
    GameTimer coverTimer;
    ReloadInit settings;
    std::uint8_t knelt = 0;
    AnimState* gesture = nullptr;
};

} // namespace zv
