// The hit-scan NPC weapon classes: each constructor's numbers and files.

#include "weapon/NPCWeaponClasses.h"

#include <string>

#include "core/Random.h"
#include "effects/PEffect.h"
#include "sound/SoundEffect.h"

namespace zv {

namespace {

// Turns constant tables into ready NPC weapons. A constructor hands its table to
// applyNPCWeaponSettings, which loads effects and sounds and sets the muzzle, magazine, rate,
// burst and damage. The constructor then changes base values that the table has no place for, such
// as accuracy, sweep or cocking. Classes with stick grenades name the grenade file first, and two
// of them also deal out a grenade count by turns. npcMuzzleOffset reads the same tables without
// making a weapon.
const std::string particleFolder = "base/particle/";
// A std::string like the particle folder, so that + with a plain file name from a table builds the
// full path.
const std::string soundFolder = "base/sound/weapons/";
const char* const stickGrenadeFile = "base/weapon/stickgrenade.gren";
// Reload sounds are heard this far, whatever the class.
constexpr float reloadLoudness = 1000.0f;
// The magazine of the belt-fed guns: practically endless.
constexpr std::int32_t endless = 268435455;

// The values are positional: muzzle, tracer and casing effects, report files, loudness, volume,
// reload sound, muzzle offset, magazine, seconds between shots, shortest and longest burst, least
// and greatest damage. Here that means 6 rounds, 0.4 s, bursts of 1 to 6 and damage from 45 to 65.
// The volume of 0 leaves the reports' volume alone.
const NPCWeaponSettings coltNavy = {"muzzle/npcColtNavy.pfx", "tracer/civilwarTracer.pfx", nullptr,
    {"coltnavy/fire1.wav", "coltnavy/fire2.wav", "coltnavy/fire3.wav"}, 3000.0f, 0.0f, "coltnavy/reload.wav",
    Vector4(-1.185f, 0.278f, 0.0f, 0.0f), 6, 0.4f, 1, 6, 45.0f, 65.0f};
// Five reports, the longest list among these tables; shorter lists leave null entries, which are
// skipped when the sounds are loaded.
const NPCWeaponSettings springfield = {"muzzle/npcSpringfield.pfx", "tracer/civilwarTracer.pfx", nullptr,
    {"springfield/fire1.wav", "springfield/fire2.wav", "springfield/fire3.wav", "springfield/Fire4.wav",
     "springfield/Fire5.wav"},
    3000.0f, 0.85f, "springfield/ready2.wav", Vector4(0.0f, 0.23f, -3.87f, 0.0f), 1, 0.7f, 1, 1, 101.0f, 130.0f};
// One report listed three times, so the same file is added to the pool three times and every shot
// sounds alike.
const NPCWeaponSettings morganJames = {"muzzle/npcMorganJames.pfx", "tracer/civilwarTracer.pfx", nullptr,
    {"morganjamesrifle/fire1.wav", "morganjamesrifle/fire1.wav", "morganjamesrifle/fire1.wav"}, 4500.0f, 0.0f,
    "morganjamesrifle/ready.wav", Vector4(0.0f, 0.205f, 2.565f, 0.0f), 1, 1.3f, 1, 1, 130.0f, 160.0f};
const NPCWeaponSettings henryRifle = {"muzzle/npcHenry.pfx", "tracer/civilwarTracer.pfx", nullptr,
    {"henryrifle/fire1.wav", "henryrifle/fire1.wav", "henryrifle/fire1.wav"}, 3000.0f, 0.0f,
    "henryrifle/ready.wav", Vector4(0.0f, 0.228f, 2.543f, 0.0f), 15, 0.4f, 1, 5, 45.0f, 60.0f};
// A zero muzzle offset puts the muzzle at the weapon's own origin, so the placement alone decides
// where it is.
const NPCWeaponSettings luger = {"muzzle/npcLuger.pfx", "tracer/modernTracer.pfx", nullptr,
    {"luger/fire1.wav", "luger/fire2.wav", "luger/fire3.wav", "luger/fire4.wav"}, 3000.0f, 0.8f,
    "luger/reload.wav", Vector4(0.0f, 0.0f, 0.0f, 0.0f), 8, 0.6f, 1, 3, 20.0f, 35.0f};
const NPCWeaponSettings mauserC96 = {"muzzle/npcMauserC96.pfx", "tracer/modernTracer.pfx", nullptr,
    {"mauserc96/fire1.wav", "mauserc96/fire2.wav", "mauserc96/fire3.wav"}, 3000.0f, 0.8f, "coltnavy/reload.wav",
    Vector4(0.0f, 0.0f, 0.0f, 0.0f), 10, 0.15f, 1, 3, 20.0f, 35.0f};
// The first report is listed again at the end, giving the pool four entries from three files.
const NPCWeaponSettings mp34 = {"muzzle/npcMP34.pfx", "tracer/modernTracer.pfx", nullptr,
    {"mp34/fire1.wav", "mp34/fire2.wav", "mp34/fire3.wav", "mp34/fire1.wav"}, 3000.0f, 0.8f, "luger/reload.wav",
    Vector4(0.045f, 0.39f, -1.333f, 0.0f), 50, 0.09f, 3, 8, 20.0f, 30.0f};
// endless is a real magazine size, unlike -1, so the weapon still counts rounds and can be
// reloaded. At one round every 0.1 s it would last about 310 days.
const NPCWeaponSettings maxim = {"muzzle/npcMaxim.pfx", "tracer/modernTracer.pfx",
    "machinegunbrass/machinegunbrass.pfx", {"maxim/fire1.wav", "maxim/fire2.wav", "maxim/fire3.wav"}, 7500.0f, 0.0f,
    "maxim/ready.wav", Vector4(0.0f, 2.68f, 3.25f, 0.0f), endless, 0.1f, 10, 30, 100.0f, 105.0f};
const NPCWeaponSettings gewehr = {"muzzle/npcGewehr.pfx", "tracer/modernTracer.pfx", nullptr,
    {"gewehr/fire1.wav", "gewehr/fire2.wav", "gewehr/fire3.wav", "gewehr/fire4.wav", "gewehr/fire5.wav"}, 3000.0f,
    0.0f, "gewehr/ready.wav", Vector4(0.0f, 0.22f, -3.05f, 0.0f), 5, 0.4f, 1, 5, 50.1f, 75.0f};
const NPCWeaponSettings nagant = {"muzzle/npcNagant.pfx", "tracer/modernTracer.pfx", nullptr,
    {"nagant/fire1.wav", "nagant/fire2.wav", "nagant/fire3.wav", "nagant/fire4.wav"}, 3000.0f, 0.0f,
    "nagant/ready.wav", Vector4(0.0f, 0.2f, -2.87f, 0.0f), 5, 0.4f, 1, 5, 50.1f, 75.0f};
const NPCWeaponSettings ar55 = {"muzzle/npcAR55.pfx", "tracer/modernTracer.pfx", nullptr,
    {"ar55/fire1.wav", "ar55/fire2.wav", "ar55/fire3.wav"}, 3000.0f, 0.8f, "ar55/reload.wav",
    Vector4(0.0f, -0.485f, 1.92f, 0.0f), 40, 0.1f, 3, 9, 20.0f, 30.0f};
// No tracer, so tracerEffect stays empty. The low damage bounds go with the eight bullets per
// trigger pull set in the constructor.
const NPCWeaponSettings shotgun = {"muzzle/npcShotgun.pfx", nullptr, nullptr,
    {"shotgun/fire1.wav", "shotgun/fire2.wav", "shotgun/fire3.wav"}, 3000.0f, 0.0f, "shotgun/reload.wav",
    Vector4(0.0f, 0.05f, -2.55f, 0.0f), 32, 1.7f, 1, 2, 15.0f, 22.0f};
// Shares the muzzle effect and reports of gewehr but is a table of its own: the reload sound,
// muzzle offset and least damage (50.0 against 50.1) differ, and a change to one does not reach
// the other.
const NPCWeaponSettings rifle98k = {"muzzle/npcGewehr.pfx", "tracer/modernTracer.pfx", nullptr,
    {"gewehr/fire1.wav", "gewehr/fire2.wav", "gewehr/fire3.wav", "gewehr/fire4.wav", "gewehr/fire5.wav"}, 3000.0f,
    0.0f, "gewehr/reload.wav", Vector4(0.0f, 0.2f, -3.2f, 0.0f), 5, 0.4f, 1, 5, 50.0f, 75.0f};
const NPCWeaponSettings m7 = {"muzzle/npcM7.pfx", "tracer/modernTracer.pfx", nullptr,
    {"m7rifle/fire1.wav", "m7rifle/fire2.wav", "m7rifle/fire3.wav", "m7rifle/fire4.wav"}, 3000.0f, 0.8f,
    "luger/reload.wav", Vector4(0.0f, 0.05f, -2.55f, 0.0f), 38, 0.1f, 3, 10, 15.0f, 22.0f};
// No muzzle effect, so muzzleEffect stays empty. Both burst limits are 1, which makes every burst
// a single shot.
const NPCWeaponSettings railgun = {nullptr, "tracer/railTracer.pfx", nullptr,
    {"laser/laser_fire1.wav", "laser/laser_fire2.wav", "laser/laser_fire3.wav"}, 3000.0f, 0.8f,
    "luger/reload.wav", Vector4(0.0f, 0.0f, 0.0f, 0.0f), 7, 1.0f, 1, 1, 110.0f, 150.0f};
const NPCWeaponSettings amp60 = {"muzzle/npcAMP60.pfx", "tracer/modernTracer.pfx", nullptr,
    {"mp34/fire1.wav", "mp34/fire2.wav", "mp34/fire3.wav"}, 3000.0f, 0.0f, "ar55/reload.wav",
    Vector4(0.0f, -0.485f, -1.0f, 0.0f), 50, 0.07f, 6, 15, 40.0f, 60.0f};
const NPCWeaponSettings dngrPistol = {"muzzle/npcDNGrPistol.pfx", "tracer/modernTracer.pfx", nullptr,
    {"futurepistol/fire1.wav", "futurepistol/fire1.wav", "futurepistol/fire1.wav"}, 3000.0f, 0.8f,
    "luger/reload.wav", Vector4(0.0f, 0.0f, 0.0f, 0.0f), 20, 0.2f, 1, 2, 30.0f, 45.0f};
// The empty report list leaves fireSounds without entries, so loudness and volume have nothing to
// act on; the weapon is heard through the burst sound its constructor loads. Bursts have a fixed
// length of 28 shots, which at 0.06 s apart span 27 gaps, about 1.6 s.
const NPCWeaponSettings heavyGun = {"muzzle/npcHeavy.pfx", "tracer/modernTracer.pfx",
    "machinegunbrass/machinegunbrass_nooffset.pfx", {}, 0.0f, 0.0f, "maxim/ready.wav",
    Vector4(0.0f, 0.0f, 0.0f, 0.0f), endless, 0.06f, 28, 28, 40.0f, 55.0f};

// Deals stick grenades to every third rifle of a class, from the first.
void dealGrenades(NPCWeapon& weapon, int& turn) {
    // Weapons whose turn is not 0 keep the count they already have, which is 0 for a new weapon.
    if (turn == 0)
        weapon.grenades = 1 + globalRandom.rangeInt(0, 1);
    // The turn runs 0, 1, 2, 0, so the first, fourth and seventh weapons get grenades. It is
    // passed by reference so that the count carries over from one construction to the next.
    turn = (turn + 1) % 3;
}

} // namespace

// Null names leave the matching effect or sound as it was, empty on a new weapon. Reports are
// added to the pool, not exchanged for what is there, so a second call on the same weapon would
// pile them up.
void applyNPCWeaponSettings(NPCWeapon& weapon, const NPCWeaponSettings& settings) {
    if (settings.muzzle)
        weapon.setMuzzleEffect(particleFolder + settings.muzzle);
    if (settings.tracer)
        weapon.setTracerEffect(particleFolder + settings.tracer);
    if (settings.brass)
        weapon.brassEffect = PEffect::get(particleFolder + settings.brass, true);
    for (const char* report : settings.reports)
        if (report)
            weapon.fireSounds.addFileWith(soundFolder + report, settings.loudness, 1.0f);
    // Has to follow the loading above, since it goes through the sounds already in the pool. A
    // volume of 0 means no change, not silence.
    if (settings.volume > 0.0f)
        for (int i = 0; i < weapon.fireSounds.size(); ++i)
            if (weapon.fireSounds.at(i).isValid())
                weapon.fireSounds.at(i)->setVolume(settings.volume);
    if (settings.reload) {
        weapon.reloadSound = loadSoundEffect(soundFolder + settings.reload, false);
        // A file that does not load leaves the handle empty; NPCWeapon::reload tests it again and
        // then refills without a sound.
        if (weapon.reloadSound.isValid())
            weapon.reloadSound->setLoudness(reloadLoudness);
    }
    weapon.muzzleOffset = settings.muzzleOffset;
    // The same number twice, so the weapon starts with a full magazine. During construction no
    // slot holds it yet, so nobody is told.
    weapon.setMagazine(settings.clip, settings.clip);
    weapon.fireInterval = settings.interval;
    weapon.burstMin = settings.burstMin;
    weapon.burstMax = settings.burstMax;
    weapon.damageMin = settings.damageMin;
    weapon.damageMax = settings.damageMax;
}

// Reads the offset straight from the tables, so a change there shows here too. Ids without a case,
// such as the sniper pistol, the heavy gun and the projectile weapons, get a default vector;
// giving one of those a muzzle offset of its own means adding a case.
Vector4 npcMuzzleOffset(WeaponType type) {
    switch (type) {
    case weaponColtNavy: return coltNavy.muzzleOffset;
    case weaponSpringfield: return springfield.muzzleOffset;
    case weaponMorganJames: return morganJames.muzzleOffset;
    case weaponHenryRifle: return henryRifle.muzzleOffset;
    case weaponLuger: return luger.muzzleOffset;
    case weaponMauserC96: return mauserC96.muzzleOffset;
    case weaponMP34: return mp34.muzzleOffset;
    case weaponMaxim: return maxim.muzzleOffset;
    case weaponGewehr98: return gewehr.muzzleOffset;
    case weaponNagant: return nagant.muzzleOffset;
    case weaponAR55: return ar55.muzzleOffset;
    case weaponShotgun: return shotgun.muzzleOffset;
    case weaponGewehr98K: return rifle98k.muzzleOffset;
    case weaponM7CombatRifle: return m7.muzzleOffset;
    case weaponRailgun: return railgun.muzzleOffset;
    case weaponAMP60: return amp60.muzzleOffset;
    default: return Vector4();
    }
}

// Adds nothing to its table, so the base numbers stand, among them an accuracy of 0.3, one bullet
// per shot and no cocking.
NPCColtNavy::NPCColtNavy() {
    applyNPCWeaponSettings(*this, coltNavy);
}

Ref<NPCWeapon> NPCColtNavy::create() {
    return Ref<NPCWeapon>(new NPCColtNavy);
}

NPCSpringfield::NPCSpringfield() {
    applyNPCWeaponSettings(*this, springfield);
    classFactor = 0.3f;
}

Ref<NPCWeapon> NPCSpringfield::create() {
    return Ref<NPCWeapon>(new NPCSpringfield);
}

NPCMorganJames::NPCMorganJames() {
    applyNPCWeaponSettings(*this, morganJames);
    classFactor = 0.3f;
}

Ref<NPCWeapon> NPCMorganJames::create() {
    return Ref<NPCWeapon>(new NPCMorganJames);
}

NPCHenryRifle::NPCHenryRifle() {
    applyNPCWeaponSettings(*this, henryRifle);
    // Set here because the table has no place for it. The base value is 0, so a class that must be
    // cocked has to say so itself.
    needsCocking = 1;
    classFactor = 0.3f;
}

Ref<NPCWeapon> NPCHenryRifle::create() {
    return Ref<NPCWeapon>(new NPCHenryRifle);
}

// Does not go through copyFrom: the new rifle starts as its constructor leaves it, with 15 rounds,
// no target and no pending cocking, and takes over the grenade count alone.
Ref<NPCWeapon> NPCHenryRifle::clone() const {
    Ref<NPCWeapon> copy = create();
    copy->grenades = grenades;
    return copy;
}

NPCLuger::NPCLuger() {
    applyNPCWeaponSettings(*this, luger);
}

Ref<NPCWeapon> NPCLuger::create() {
    return Ref<NPCWeapon>(new NPCLuger);
}

NPCMauserC96::NPCMauserC96() {
    applyNPCWeaponSettings(*this, mauserC96);
}

Ref<NPCWeapon> NPCMauserC96::create() {
    return Ref<NPCWeapon>(new NPCMauserC96);
}

// Names the grenade file but deals no grenades, so a count has to come from elsewhere, for
// instance through copyFrom.
NPCMP34::NPCMP34(bool loadGrenadeNow) {
    setGrenade(stickGrenadeFile, loadGrenadeNow);
    applyNPCWeaponSettings(*this, mp34);
}

Ref<NPCWeapon> NPCMP34::create(bool loadGrenadeNow) {
    return Ref<NPCWeapon>(new NPCMP34(loadGrenadeNow));
}

NPCMaxim::NPCMaxim() {
    applyNPCWeaponSettings(*this, maxim);
    accuracy = 1.0f;
    // update now swings the fire direction between 4 and -4 degrees of yaw, once a second with the
    // base period of 1 s. Both pitch limits are 0, so the pitch angle works out as 0 at any time
    // and the gun stays level.
    sweep = 1;
    sweepYawMin = -4.0f;
    sweepYawMax = 4.0f;
    sweepPitchMin = 0.0f;
    sweepPitchMax = 0.0f;
    hurtsPlatforms = 1;
    classFactor = 0.3f;
}

Ref<NPCWeapon> NPCMaxim::create() {
    return Ref<NPCWeapon>(new NPCMaxim);
}

// As with the Henry rifle, the grenade count alone is taken over; the sweep of the new gun starts
// again from time 0 at its greatest yaw.
Ref<NPCWeapon> NPCMaxim::clone() const {
    Ref<NPCWeapon> copy = create();
    copy->grenades = grenades;
    return copy;
}

NPCGewehr::NPCGewehr(bool loadGrenadeNow) {
    setGrenade(stickGrenadeFile, loadGrenadeNow);
    applyNPCWeaponSettings(*this, gewehr);
    // Twice the base accuracy of 0.3. From 40 units on this is the hit chance itself, before the
    // other factors.
    accuracy = 0.6f;
    needsCocking = 1;
    classFactor = 0.3f;
    // Every construction takes a turn, also of a rifle that is soon thrown away, so the order in
    // which rifles are made decides which of them carry grenades.
    dealGrenades(*this, grenadeTurn);
}

Ref<NPCWeapon> NPCGewehr::create(bool loadGrenadeNow) {
    return Ref<NPCWeapon>(new NPCGewehr(loadGrenadeNow));
}

NPCNagant::NPCNagant(bool loadGrenadeNow) {
    setGrenade(stickGrenadeFile, loadGrenadeNow);
    applyNPCWeaponSettings(*this, nagant);
    needsCocking = 1;
    classFactor = 0.3f;
    // Uses the turn of this class, so making rifles of other classes does not shift which Nagants
    // carry grenades.
    dealGrenades(*this, grenadeTurn);
}

Ref<NPCWeapon> NPCNagant::create(bool loadGrenadeNow) {
    return Ref<NPCWeapon>(new NPCNagant(loadGrenadeNow));
}

NPCAR55::NPCAR55() {
    applyNPCWeaponSettings(*this, ar55);
}

Ref<NPCWeapon> NPCAR55::create() {
    return Ref<NPCWeapon>(new NPCAR55);
}

NPCShotgun::NPCShotgun() {
    applyNPCWeaponSettings(*this, shotgun);
    // Not among the fields copyFrom takes, so the number belongs to the class and survives a copy
    // from another weapon.
    bulletsPerShot = 8;
}

Ref<NPCWeapon> NPCShotgun::create() {
    return Ref<NPCWeapon>(new NPCShotgun);
}

// Set up like the Gewehr except that no grenades are dealt: the file is known, but the count stays
// as it was.
NPC98k::NPC98k(bool loadGrenadeNow) {
    setGrenade(stickGrenadeFile, loadGrenadeNow);
    applyNPCWeaponSettings(*this, rifle98k);
    accuracy = 0.6f;
    needsCocking = 1;
    classFactor = 0.3f;
}

Ref<NPCWeapon> NPC98k::create(bool loadGrenadeNow) {
    return Ref<NPCWeapon>(new NPC98k(loadGrenadeNow));
}

NPCM7::NPCM7() {
    applyNPCWeaponSettings(*this, m7);
}

Ref<NPCWeapon> NPCM7::create() {
    return Ref<NPCWeapon>(new NPCM7);
}

NPCRailgun::NPCRailgun() {
    applyNPCWeaponSettings(*this, railgun);
}

Ref<NPCWeapon> NPCRailgun::create() {
    return Ref<NPCWeapon>(new NPCRailgun);
}

NPCAMP60::NPCAMP60() {
    applyNPCWeaponSettings(*this, amp60);
    // These three have no place in the table and are not taken by copyFrom, so this constructor is
    // where they are set for the class.
    lethalRange = 20.0f;
    reverseAim = 1;
    idleSpread = 0.07f;
}

Ref<NPCWeapon> NPCAMP60::create() {
    return Ref<NPCWeapon>(new NPCAMP60);
}

NPCDNGrPistol::NPCDNGrPistol() {
    applyNPCWeaponSettings(*this, dngrPistol);
}

Ref<NPCWeapon> NPCDNGrPistol::create() {
    return Ref<NPCWeapon>(new NPCDNGrPistol);
}

NPCHeavyGun::NPCHeavyGun() {
    applyNPCWeaponSettings(*this, heavyGun);
    // One sound for a whole burst, started by beginBurst, in place of a report for each shot. It
    // is not part of the table, so its loudness and volume are set here, after a test that it
    // loaded.
    burstSound = loadSoundEffect(soundFolder + "heavygun/braaampf.wav", false);
    if (burstSound.isValid()) {
        burstSound->setLoudness(4500.0f);
        burstSound->setVolume(1.1f);
    }
    // Three bullets for each trigger pull, so a full burst of 28 shots sends 84.
    bulletsPerShot = 3;
    accuracy = 1.0f;
    scatterXZ = 6.0f;
    scatterY = 4.0f;
    lightRadius = 30.0f;
    // Doubles the base colour from 0.9, 0.3, 0.1 to 1.8, 0.6, 0.2 and keeps the fourth component.
    // It works on the current value, so it must run just once.
    lightColour = Vector4(lightColour.x * 2.0f, lightColour.y * 2.0f, lightColour.z * 2.0f, lightColour.w);
    sweep = 1;
    // A narrower swing than the Maxim's, 3 degrees to either side, again with no pitch.
    sweepYawMin = -3.0f;
    sweepYawMax = 3.0f;
    sweepPitchMin = 0.0f;
    sweepPitchMax = 0.0f;
    lethalRange = 25.0f;
    idleSpread = 0.07f;
    classFactor = 0.6f;
}

// Runs before the base destructor, which lets go of the shared sounds but does not know this one.
NPCHeavyGun::~NPCHeavyGun() {
    burstSound.release();
}

Ref<NPCWeapon> NPCHeavyGun::create() {
    return Ref<NPCWeapon>(new NPCHeavyGun);
}

// setTransform moves the reload, cocking and fire sounds but not this one, so it is put at the
// weapon's position here, before it starts. Without a loaded sound the burst begins silently.
void NPCHeavyGun::beginBurst() {
    if (burstSound.isNull())
        return;
    burstSound->setPosition(transform.column(3));
    burstSound->restart();
}

} // namespace zv
