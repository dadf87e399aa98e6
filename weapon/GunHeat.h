#pragma once
// The heat of a machine gun: every shot that fires adds heat, the heat
// halves every half-life, and at the limit the gun overheats. An overheated
// gun refuses to fire until it has cooled below 35 % of the limit.
//
//     zv::GunHeat heat;                 // 0.7 a shot, limit 20, half-life 3.2 s
//     if (heat.canFire() && fired)
//         overheatedNow = heat.addShot();
//     heat.cool(dt);                    // every frame
//     if (heat.overheated && heat.hasCooled())
//         heat.overheated = false;
//
// The mounted gun item keeps the heat while nobody holds the gun; the player
// hands it over when he mounts and leaves the gun.
//
// A half-life of 0 or less lets all heat go at once; a limit of 0 or less
// keeps the gun from firing at all. Neither ever gives a value that is not a
// number.

namespace zv {

class GunHeat {
public:
    GunHeat() = default;
    GunHeat(float rate, float limit, float halfLife) : rate(rate), limit(limit), halfLife(halfLife) {}

    // Neither overheated nor at the limit.
    bool canFire() const { return !overheated && heat < limit; }
    // The heat of one shot that fired; true when it overheated the gun.
    bool addShot();
    // The heat's decay over dt seconds.
    void cool(float dt);
    // Below 35 % of the limit: an overheated gun may fire again.
    bool hasCooled() const { return heat < coolFraction * limit; }
    // The heat over the limit, 0..1 (1 from the limit on).
    float fraction() const;
    // The hiss's volume: 0 at 35 % of the limit, 1 at the limit; never
    // below 0.
    float sizzleVolume() const;

    static constexpr float coolFraction = 0.35f;

    float heat = 0.0f;
    float rate = 0.7f;
    float limit = 20.0f;
    float halfLife = 3.2f;
    bool overheated = false;
};

} // namespace zv
