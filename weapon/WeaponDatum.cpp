/*
 * Reads, layers and hands out weapon tuning values, each under a text key. A set holds plain
 * fields in one storage struct and a list of keys, each made with a typed pointer into that struct
 * and carrying a flag for whether it was given. Parsing fills the fields through the keys, + and -
 * combine two sets key by key, and the read functions copy out given values only, so a caller's
 * defaults stand for the rest. Two sets are paired by list position, which holds because every set
 * registers the same keys in the same order.
 */
#include "weapon/WeaponDatum.h"

#include <sstream>

#include "core/FilePath.h"
#include "core/TextTokens.h"

namespace zv {

namespace {

template <class T> const WeaponDatum<T>* sameType(const WeaponDatumBase& other) {
    return dynamic_cast<const WeaponDatum<T>*>(&other);
}

// One component from the text stream; on failure the stream stays failed
// and the component keeps its value.
template <class T> bool readComponent(std::istream& in, T& value) {
    // Read into a temporary because a failed numeric extraction can itself write to its target,
    // typically a 0.
    T read{};
    if (!(in >> read))
        return false;
    value = read;
    return true;
}

// Goes through an integer, so any nonzero number means true; the stream's own bool extraction
// would fail on a 2.
template <> bool readComponent<bool>(std::istream& in, bool& value) {
    std::int32_t read = 0;
    if (!(in >> read))
        return false;
    value = read != 0;
    return true;
}

} // namespace

// Components are separated by tabs, and a bool is written as 1 or 0, which its reader takes back.
template <class T> std::string WeaponDatum<T>::toText() const {
    std::ostringstream text;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            text << '\t';
        if constexpr (std::is_same_v<T, bool>)
            text << (values[i] ? '1' : '0');
        else if constexpr (std::is_same_v<T, float>)
            text << exactText(values[i]);
        else
            text << values[i];
    }
    return text.str();
}

template <class T> void WeaponDatum<T>::copyFrom(const WeaponDatumBase& other) {
    const WeaponDatum<T>* from = sameType<T>(other);
    if (!from)
        return;
    // The flag is taken over even when false, so a copy also carries over that a key was not
    // given.
    given = from->given;
    for (std::uint32_t i = 0; i < count && i < from->count; ++i)
        values[i] = from->values[i];
}

template <class T> void WeaponDatum<T>::add(const WeaponDatumBase& other) {
    const WeaponDatum<T>* from = sameType<T>(other);
    if (!from)
        return;
    // A key the other side did not give changes nothing. Otherwise numbers add up only if this
    // side was given too: 30 plus 5 makes 35, but an ungiven default of 30 is replaced and becomes
    // 5. A bool takes the other side's value.
    if (from->given) {
        for (std::uint32_t i = 0; i < count && i < from->count; ++i) {
            if constexpr (std::is_same_v<T, bool>)
                values[i] = from->values[i];
            else
                values[i] = given ? static_cast<T>(values[i] + from->values[i]) : from->values[i];
        }
    }
    // Updated after the loop, which still needs the flag's old state to choose between adding and
    // replacing.
    given = given || from->given;
}

template <class T> void WeaponDatum<T>::subtract(const WeaponDatumBase& other) {
    if constexpr (!std::is_same_v<T, bool>) {
        const WeaponDatum<T>* from = sameType<T>(other);
        // Both sides must be given, and the result stays given even when it reaches 0. Bools are
        // left as they are.
        if (!from || !given || !from->given)
            return;
        for (std::uint32_t i = 0; i < count && i < from->count; ++i)
            values[i] = static_cast<T>(values[i] - from->values[i]);
    } else {
        (void)other;
    }
}

template <class T> bool WeaponDatum<T>::parse(std::istream& in, const std::string& word) {
    if (!pathEquals(word, name))
        return false;
    // Set before any number is read: a key followed by too few numbers still counts as given, and
    // its unread components keep what they held.
    given = true;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!readComponent(in, values[i]))
            break;
    return true;
}

// The member definitions live in this source file, so code elsewhere can link only against the
// component types instantiated here.
template class WeaponDatum<float>;
template class WeaponDatum<std::int32_t>;
template class WeaponDatum<std::uint32_t>;
template class WeaponDatum<bool>;

WeaponDatumSet::WeaponDatumSet() {
    registerKeys();
}

// The key list is built anew rather than copied, since the other set's keys refer to that set's
// storage. The values then come across through the keys.
WeaponDatumSet::WeaponDatumSet(const WeaponDatumSet& other) {
    registerKeys();
    for (std::size_t i = 0; i < mParameters.size(); ++i)
        mParameters[i]->copyFrom(*other.mParameters[i]);
}

WeaponDatumSet& WeaponDatumSet::operator=(const WeaponDatumSet& other) {
    // Without this check, self-assignment would reset the storage before its values were copied.
    if (this == &other)
        return *this;
    mStorage = WeaponDatumStorage();
    registerKeys();
    for (std::size_t i = 0; i < mParameters.size(); ++i)
        mParameters[i]->copyFrom(*other.mParameters[i]);
    return *this;
}

WeaponDatumSet operator+(const WeaponDatumSet& a, const WeaponDatumSet& b) {
    WeaponDatumSet sum(a);
    for (std::size_t i = 0; i < sum.mParameters.size(); ++i)
        sum.mParameters[i]->add(*b.mParameters[i]);
    return sum;
}

WeaponDatumSet operator-(const WeaponDatumSet& a, const WeaponDatumSet& b) {
    WeaponDatumSet difference(a);
    for (std::size_t i = 0; i < difference.mParameters.size(); ++i)
        difference.mParameters[i]->subtract(*b.mParameters[i]);
    return difference;
}

// Starts from an empty list, so assignment can run it again on a set that already has keys.
void WeaponDatumSet::registerKeys() {
    mParameters.clear();
    mParameters.reserve(64);
    WeaponDatumStorage& s = mStorage;
    // The field's type picks the key's component type, and with it which read function answers:
    // changing a field from float to an integer makes readFloat return false for it.
    const auto key = [this]<class T>(const char* name, T* values, std::uint32_t count) {
        mParameters.push_back(Ref<WeaponDatumBase>(new WeaponDatum<T>(name, values, count)));
    };
    // Vector fields are passed as the address of x with a count, so their components must lie next
    // to each other in memory.
    key("meshOffset", &s.meshOffset.x, 3);
    key("aimOffset", &s.aimOffset.x, 3);
    key("loweredOffset", &s.loweredOffset.x, 3);
    key("loweredAngle", &s.loweredAngle.x, 2);
    key("flareOffset", &s.flareOffset.x, 3);
    key("infiniteAmmo", &s.infiniteAmmo, 1);
    key("automatic", &s.automatic, 1);
    key("aimLimit", s.aimLimit, 2);
    key("aimAngle", s.aimAngle, 2);
    key("aimZoom", &s.aimZoom, 1);
    key("loadedAmmo", &s.loadedAmmo, 1);
    key("carriedAmmo", &s.carriedAmmo, 1);
    key("bulletsPerShot", &s.bulletsPerShot, 1);
    key("burstSize", &s.burstSize, 1);
    key("softBurst", &s.softBurst, 1);
    key("damage", &s.damage.x, 2);
    key("damageForce", &s.damageForce, 1);
    key("range", &s.range, 1);
    key("reloadTime", &s.reloadTime, 1);
    key("readyTime", &s.readyTime, 1);
    key("fireTime", &s.fireTime, 1);
    key("fireDelay", &s.fireDelay, 1);
    key("aimTime", &s.aimTime, 1);
    key("unaimTime", &s.unaimTime, 1);
    key("tempLowerTime", &s.tempLowerTime, 1);
    key("recoilTime", &s.recoilTime, 1);
    key("recoilRecoverTime", &s.recoilRecoverTime, 1);
    key("meleeTime", &s.meleeTime, 1);
    key("meleeHitTime", &s.meleeHitTime, 1);
    key("lookLagDecay", &s.lookLagDecay, 1);
    key("lookLagScale", &s.lookLagScale, 1);
    key("recoilDistance", &s.recoilDistance, 1);
    key("recoilAngle", &s.recoilAngle, 1);
    key("recoilSecondary", &s.recoilSecondary, 1);
    key("sweetSpot", &s.sweetSpot.x, 2);
    key("rattle", &s.rattle, 1);
    key("soundRadius", &s.soundRadius, 1);
    key("scaryness", &s.scaryness, 1);
    key("muzzleClimb", s.muzzleClimb, 4);
    key("aimMuzzleClimb", s.aimMuzzleClimb, 4);
    key("duckAimBloom", &s.duckAimBloom, 1);
    key("standAimBloom", &s.standAimBloom, 1);
    key("runAimBloom", &s.runAimBloom, 1);
    key("zoomAimBloom", &s.zoomAimBloom, 1);
    key("aimBloomHalfLife", &s.aimBloomHalfLife, 1);
    key("zoomAimBloomHalfLife", &s.zoomAimBloomHalfLife, 1);
    key("aimBloomReady", &s.aimBloomReady, 1);
    key("aimBloomFire", &s.aimBloomFire, 1);
    key("aimBloomLook", &s.aimBloomLook, 1);
    key("bulletSpread", &s.bulletSpread, 1);
    key("tracerChance", &s.tracerChance, 1);
    key("reticle", &s.reticle, 1);
    key("ironSights", &s.ironSights, 1);
    key("ironSightBob", &s.ironSightBob, 1);
    key("autoAimAngle", &s.autoAimAngle, 1);
    key("mountedLookLagDecay", &s.mountedLookLagDecay.x, 2);
    key("mountedBarrelAngle", &s.mountedBarrelAngle, 1);
    key("reloadDoneSlack", &s.reloadDoneSlack, 1);
}

// The first key that accepts the word ends the search. On false no key matched, and nothing was
// read from the stream.
bool WeaponDatumSet::parse(std::istream& in, const std::string& word) {
    for (const Ref<WeaponDatumBase>& parameter : mParameters)
        if (parameter->parse(in, word))
            return true;
    return false;
}

Ref<WeaponDatumBase> WeaponDatumSet::find(const std::string& name) const {
    for (const Ref<WeaponDatumBase>& parameter : mParameters)
        if (parameter->name == name)
            return parameter;
    return {};
}

namespace {

// Null for an unknown name, a key not given or another component type. The raw pointer outlives
// the local reference because the set's list holds the key as well, so it must not be kept past an
// assignment to the set.
template <class T> const WeaponDatum<T>* givenKey(const WeaponDatumSet& set, const std::string& name) {
    const Ref<WeaponDatumBase> found = set.find(name);
    if (found.isNull() || !found->given)
        return nullptr;
    return dynamic_cast<const WeaponDatum<T>*>(found.get());
}

} // namespace

bool WeaponDatumSet::readBool(const std::string& name, bool& value) const {
    const WeaponDatum<bool>* key = givenKey<bool>(*this, name);
    if (!key)
        return false;
    value = key->values[0];
    return true;
}

bool WeaponDatumSet::readInt(const std::string& name, std::int32_t& value) const {
    if (const WeaponDatum<std::int32_t>* key = givenKey<std::int32_t>(*this, name)) {
        value = key->values[0];
        return true;
    }
    if (const WeaponDatum<std::uint32_t>* key = givenKey<std::uint32_t>(*this, name)) {
        // An unsigned value above 2147483647 comes out negative: 4294967295 becomes -1.
        value = static_cast<std::int32_t>(key->values[0]);
        return true;
    }
    return false;
}

bool WeaponDatumSet::readFloat(const std::string& name, float& value) const {
    return readFloats(name, &value, 1);
}

bool WeaponDatumSet::readFloatPair(const std::string& name, float& first, float& second) const {
    // Seeded with the caller's values, so a key with a single component changes the first and
    // leaves the second.
    float pair[2] = {first, second};
    if (!readFloats(name, pair, 2))
        return false;
    first = pair[0];
    second = pair[1];
    return true;
}

bool WeaponDatumSet::readFloats(const std::string& name, float* values, std::uint32_t count) const {
    const WeaponDatum<float>* key = givenKey<float>(*this, name);
    if (!key)
        return false;
    // Stops at the shorter count: asking for 4 values of a 3-component key leaves the fourth
    // untouched, yet the result is still true.
    for (std::uint32_t i = 0; i < count && i < key->count; ++i)
        values[i] = key->values[i];
    return true;
}

} // namespace zv
