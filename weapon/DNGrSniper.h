#pragma once
// The DNGr sniper system: a scoped rifle whose shots are guided bullets.
//
// A shot launches one SniperBullet from the eye along a Bezier curve to the
// aimed point (what the view ray hits, or 1000 units ahead, or the selected
// target's aim point). The rifle keeps computing an aim correction, the
// adjustment (wind, bullet drop and the target's lead); a bullet lands off
// the aimed point by the part of it across the line of sight unless the
// player aims at the corrected point, which the heads-up display marks. Shots
// inside the auto-aim cone of the corrected point lose their sideways error.
//
// Bullets move only while the rifle updates as visible, in sub-steps of
// 0.01 s (the seventeenth takes what is left of a long frame); a bullet that
// arrived is dropped in the same sub-step.
//
// While the rifle is the active weapon the player's input selects a target
// ("aim": drop the old one, then pick the NPC under the crosshair every
// frame the action is held) and steps the zoom ("forward" in, "back" out,
// seven steps from 1/2 to 1/14).
//
// Files: DNGrSniper.cpp (shot, flight, adjustment), DNGrSniper_hud.cpp
// (targeting, zoom, the display). Main thread only.

#include <cstdint>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "weapon/ScopeWeapon.h"
#include "weapon/SniperBullet.h"

namespace zv {

class MeshInstance;
class Object;
class SoundEffect;
class Texture;

// The sub-steps the bullets take in a frame of dt seconds: 0.01 s each
// (less for the remainder), the seventeenth taking all that is left.
std::vector<float> sniperSubSteps(float dt);
// The target indicator shows while a target is held; without one it blinks,
// hidden for the first 1/freq seconds of hudTime, shown for the next.
bool sniperIndicatorShown(float hudTime, float freq, bool hasTarget);
// Where a weapon's plain (not animated) model goes: the model offsets
// through the weapon's placement, as the animated model is placed.
Matrix4 staticViewModelMatrix(const Weapon& weapon);

class DNGrSniper : public ScopeWeapon {
public:
    static constexpr std::uint32_t maxZoomStep = 6;

    DNGrSniper();
    ~DNGrSniper() override;

    void addToVisibleSet(VisibleSet& set) override;
    void addEffects(VisibleSet& set) override;
    void drawHud() override;
    WeaponType getType() const override { return weaponSniperRifle; }
    const char* getName() const override { return "DNGr SNIPER SYSTEM"; }
    const std::u16string& getDisplayName() override;
    void fireShot() override;
    void update(float dt, bool visible) override;
    void placeMesh() override;

    // What the rifle is aimed at: the target's aim point, else what the view
    // ray hits, else 1000 units ahead.
    Vector4 getAimPoint() const;
    // A character's aim point: its position, at head height while it stands.
    static Vector4 getTargetAimPoint(const Object& character);
    // The auto-aim cone in degrees for the difficulty.
    static float getAutoAimAngle();

    // Targeting and zoom, called by the player's input.
    bool selectTarget();
    void setTarget(const CharacterLink& link);
    void clearTarget() { target.clear(); }
    void zoomIn();
    void zoomOut();
    void applyZoomStep();

    bool showHelp = true;
    CharacterLink target;
    Vector4 adjustment;
    Ref<Texture> adjustmentTexture;
    Ref<Texture> noTargetTexture;
    Ref<Texture> tracerTexture;
    Ref<Texture> zoomStepBlurTexture;
    Ref<SoundEffect> zoomSound;
    Ref<SoundEffect> lockSound;
    std::uint32_t zoomStep = 0;
    float hudTime = 0.0f;
    std::vector<Ref<SniperBullet>> bullets;
    // The rifle in hand: a plain mesh, no animated model.
    Ref<MeshInstance> staticModel;

    // The aim correction's shared state: the wind's phases and the target's
    // smoothed velocity.
    static float windPhase;
    static float gustPhase;
    static Vector4 leadVelocity;

private:
    void updateAdjustment(float dt);
    void moveBullets(float dt);
};

// The rifle's console variables: "sniper.speed", "sniper.wind",
// "sniper.lead", "sniper.drop", "sniper.autoaim".
struct SniperSettings {
    float speed = 600.0f;
    float wind = 0.015f;
    float lead = 0.2f;
    float drop = 5.0f;
    float autoAim = 0.2f;
};
SniperSettings& sniperSettings();

} // namespace zv
