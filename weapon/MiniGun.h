#pragma once
// The player's Maxim machine gun, mostly fired from its mount: a hit-scan
// gun with heat (weapon/GunHeat.h). Every shot that fires adds
// "gun.heat.rate"; the heat halves every "gun.heat.halflife" seconds; at
// "gun.heat.limit" the gun overheats, hisses and refuses to fire (the
// crosshair shows the alert tint) until it has cooled below 35 % of the
// limit. The three console variables are read when a gun is made.
//
// Its bullets hurt friends too. The heads-up display shows the heat as an
// arc around the crosshair, green turning yellow and then red, blinking
// while overheated. The mount keeps the heat while the gun is put away: the
// player takes it over with setHeatState when he mounts and writes it back
// when he leaves.
//
// Saved state: one byte, the mounted flag (0 or 1), always written; read
// only from saves newer than version 104, older ones keep the flag as made.
//
// Files: MiniGun.cpp (the gun, heat and state), MiniGun_hud.cpp (the arc).

#include "core/Ref.h"
#include "weapon/GunHeat.h"
#include "weapon/RaycastWeapon.h"

namespace zv {

class SoundEffect;

class MiniGun : public RaycastWeapon {
public:
    MiniGun();
    ~MiniGun() override;

    WeaponType getType() const override { return weaponMaxim; }
    const char* getName() const override { return "MASCHINENGEWEHR"; }
    const std::u16string& getDisplayName() override;
    void fireShot() override;
    void update(float dt, bool visible) override;
    bool readState(FileReadStream& in) override;
    bool writeState(FileWriteStream& out) override;
    void drawHud() override;

    float getHeat() const { return heat.heat; }
    bool isOverheated() const { return heat.overheated; }
    // Heat and state as the mount kept them; no sound changes.
    void setHeatState(float value, bool overheatedNow) {
        heat.heat = value;
        heat.overheated = overheatedNow;
    }

    // The arc's colour (r, g, b) and the heat it stands for, 0..1.
    Vector4 heatArcColour() const;
    // The arc's alpha factor: none below 15 % heat, fading in up to 25 %.
    float heatArcVisibility() const;

    GunHeat heat;
    // Blinks the overheated arc: thick while above 0.2.
    float sizzleTimer = 0.0f;
    Ref<SoundEffect> sizzleLoop;
    Ref<SoundEffect> sizzleStart;
};

} // namespace zv
