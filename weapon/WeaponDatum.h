#pragma once
// Weapon parameter sets: the 58 tunable keys of a gun file, each a typed
// parameter bound to its slot in the set's storage, with a flag telling
// whether a file or a merge gave it. Weapons read only given keys; a key no
// file gave leaves the weapon's own default in place.
//
//     zv::WeaponDatumSet set;
//     std::istringstream in("2.5");
//     set.parse(in, "reloadTime");          // any letter case, / or \ alike
//     float reload = 1.0f;
//     set.readFloat("reloadTime", reload);  // exact name; false if not given
//
// Sets add and subtract key by key: an upgrade section states resulting
// values, and (upgrade - base) + base merges them (WeaponDesc).
//
// Main thread only.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Vector.h"

namespace zv {

class WeaponDatumBase {
public:
    WeaponDatumBase(const char* name, std::uint32_t count) : count(count), name(name) {}
    virtual ~WeaponDatumBase() = default;

    // The components as decimal text separated by tabs (bools "1"/"0").
    virtual std::string toText() const = 0;
    // Values and given flag of another parameter of the same key.
    virtual void copyFrom(const WeaponDatumBase& other) = 0;
    // Numbers: both given adds, only other given takes other's; bools take
    // other's when it is given. Given when either was.
    virtual void add(const WeaponDatumBase& other) = 0;
    // Numbers: both given subtracts, otherwise unchanged; bools unchanged.
    virtual void subtract(const WeaponDatumBase& other) = 0;
    // When word names this key (letter case ignored, / and \ alike): marks it
    // given and reads its components from the stream's formatted input; a
    // component that does not read leaves the stream failed and keeps the
    // value it had. False, with nothing changed, for another word.
    virtual bool parse(std::istream& in, const std::string& word) = 0;

    bool given = false;
    std::uint32_t count = 0;
    std::string name;
};

template <class T> class WeaponDatum : public WeaponDatumBase {
public:
    WeaponDatum(const char* name, T* values, std::uint32_t count) : WeaponDatumBase(name, count), values(values) {}

    std::string toText() const override;
    void copyFrom(const WeaponDatumBase& other) override;
    void add(const WeaponDatumBase& other) override;
    void subtract(const WeaponDatumBase& other) override;
    bool parse(std::istream& in, const std::string& word) override;

    T* values;
};

// The set's storage block, one slot per key.
struct WeaponDatumStorage {
    bool automatic = false;
    bool infiniteAmmo = false;
    std::int32_t loadedAmmo = 0;
    std::int32_t carriedAmmo = 0;
    float tracerChance = 1.0f;
    std::uint32_t bulletsPerShot = 0;
    float bulletSpread = 0.0f;
    float aimZoom = 0.0f;
    Vector4 flareOffset;
    float aimLimit[2] = {};
    float aimAngle[2] = {};
    Vector4 aimOffset;
    Vector4 meshOffset;
    Vector4 damage;
    float range = 0.0f;
    float damageForce = 800.0f;
    float aimTime = 0.0f;
    float unaimTime = 0.0f;
    float reloadTime = 0.0f;
    float readyTime = 0.0f;
    float fireTime = 0.0f;
    float fireDelay = 0.0f;
    float tempLowerTime = 0.0f;
    float recoilTime = 0.0f;
    float recoilRecoverTime = 0.0f;
    float recoilDistance = 0.0f;
    float recoilAngle = 0.0f;
    float recoilSecondary = 0.0f;
    float lookLagDecay = 0.1f;
    float lookLagScale = 0.004f;
    float meleeTime = 0.0f;
    float meleeHitTime = 0.0f;
    Vector4 sweetSpot;
    float soundRadius = 0.0f;
    float scaryness = 0.0f;
    float rattle = 1.0f;
    float muzzleClimb[4] = {};
    float aimMuzzleClimb[4] = {};
    float duckAimBloom = 0.0f;
    float standAimBloom = 0.0f;
    float runAimBloom = 0.0f;
    float zoomAimBloom = 0.0f;
    float aimBloomHalfLife = 0.0f;
    float zoomAimBloomHalfLife = 0.0f;
    float aimBloomReady = 0.0f;
    float aimBloomFire = 0.0f;
    float aimBloomLook = 0.0f;
    bool ironSights = true;
    bool ironSightBob = true;
    bool reticle = true;
    Vector4 loweredOffset;
    Vector4 loweredAngle;
    float autoAimAngle = 0.0f;
    std::uint32_t burstSize = 0;
    bool softBurst = false;
    float mountedBarrelAngle = 0.0f;
    Vector4 mountedLookLagDecay;
    float reloadDoneSlack = 0.85f;
};

class WeaponDatumSet {
public:
    static constexpr int keyCount = 58;

    WeaponDatumSet();
    WeaponDatumSet(const WeaponDatumSet& other);
    WeaponDatumSet& operator=(const WeaponDatumSet& other);

    // Copy of a with each key merged (added) or taken apart (subtracted)
    // with b's.
    friend WeaponDatumSet operator+(const WeaponDatumSet& a, const WeaponDatumSet& b);
    friend WeaponDatumSet operator-(const WeaponDatumSet& a, const WeaponDatumSet& b);

    // Offers the word to the keys in registration order; false when none
    // takes it.
    bool parse(std::istream& in, const std::string& word);
    // The key of exactly that name (case-sensitive); empty when none.
    Ref<WeaponDatumBase> find(const std::string& name) const;
    const std::vector<Ref<WeaponDatumBase>>& getParameters() const { return mParameters; }

    // Typed reads: when the key exists and is given, its first components
    // (as many as asked for) go to the destination and the result is true;
    // otherwise the destination keeps its value. An int read also takes the
    // unsigned keys.
    bool readBool(const std::string& name, bool& value) const;
    bool readInt(const std::string& name, std::int32_t& value) const;
    bool readFloat(const std::string& name, float& value) const;
    bool readFloatPair(const std::string& name, float& first, float& second) const;
    bool readFloats(const std::string& name, float* values, std::uint32_t count) const;

private:
    void registerKeys();

    WeaponDatumStorage mStorage;
    std::vector<Ref<WeaponDatumBase>> mParameters;
};

} // namespace zv
