// The Henry rifle: a lever-action rifle whose tube magazine is loaded one
// cartridge at a time. Its reload is a loop of insertion animations: every
// completed insertion moves one cartridge from the reserve into the
// magazine at once, after every sixth cartridge the hand reaches for more,
// and the reload closes with a done animation (a jam-done one when the
// player fumbled the quick reload). The reload's time is computed from the
// cartridges to load and the lengths of those animations, so the reload
// timer ends when the animations would:
//
//     duration = D(ReloadStart) + m D(ReloadLoop) + k D(ReloadReach) + 0.8 D(ReloadDone)
//     k = floor((n - 1) / 6) reaches, m = n - k - 1 further cycles, n cartridges
//
// The gun file's "reloadTime" is read a second time as the speed of the five
// reload animations and the pitch of the reload sounds.
//
// A view model without its animation logic, without any of "ReloadStart",
// "ReloadLoop", "ReloadReach", "ReloadDone" and "ReloadJamDone", or whose
// loop has no length reloads as every animated gun does: one timed reload
// that fills the magazine at its end.
#pragma once

#include "sound/SoundPool.h"
#include "weapon/RaycastWeapon.h"

namespace zv {

struct AnimState;
class SoundEffect;

class HenryRifle : public RaycastWeapon {
public:
    HenryRifle();
    ~HenryRifle() override;

    WeaponType getType() const override;
    const char* getName() const override;
    const std::u16string& getDisplayName() override;

    void readParameters(const Ref<WeaponDesc>& desc) override;
    void startReload() override;
    void jam() override;
    void playMeleeAnimation() override;
    void updateBob(float dt, bool visible) override;

    // Seconds the reload of that many cartridges lasts, closing with the
    // jam-done animation when jam is set.
    float getReloadDuration(std::int32_t rounds, bool jam) const;
    // The view model carries everything the shell-by-shell reload needs.
    bool loadsShellByShell() const;

    float loopCycleTime = 0.0f;
    float reloadRate = 1.0f;
    AnimState* reloadStartState = nullptr;
    AnimState* reloadLoopState = nullptr;
    AnimState* reloadReachState = nullptr;
    AnimState* reloadDoneState = nullptr;
    Ref<SoundEffect> reachSound;
    SoundPool reloadLoopSounds;
    Ref<SoundEffect> doneSound;
    Ref<SoundEffect> jamDoneSound;
    float shellProgress = 0.0f;
    bool loopStartPending = false;
    bool jammed = false;

private:
    void enterState(AnimState* state, bool immediate);
    void leaveState(AnimState* state);
    // The shells of this frame; dt already scaled by a quick reload.
    void loadShells(float dt);
    // The reload started by this class (false: the base's timed one runs).
    bool mShellReload = false;
};

} // namespace zv
