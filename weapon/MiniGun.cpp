#include "weapon/MiniGun.h"

#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "sound/SoundEffect.h"
#include "weapon/PlayerWeaponAssets.h"

namespace zv {

namespace {

struct HeatSettings {
    float halfLife = 3.2f; // "gun.heat.halflife"
    float limit = 20.0f;   // "gun.heat.limit"
    float rate = 0.7f;     // "gun.heat.rate"
};

const HeatSettings& heatSettings() {
    static HeatSettings settings;
    static const bool bound = [] {
        bindConsoleVariable("gun.heat.halflife", &settings.halfLife);
        bindConsoleVariable("gun.heat.limit", &settings.limit);
        bindConsoleVariable("gun.heat.rate", &settings.rate);
        return true;
    }();
    (void)bound;
    return settings;
}

constexpr const char* maximViewMesh = "base/weapon/maxim/player_maxim.mesh";

// The mounted flag is saved from this version on.
constexpr int mountedFlagVersion = 105;

Ref<SoundEffect> maximSound(const char* path, float loudness, bool relative) {
    Ref<SoundEffect> sound = loadSoundEffect(path, false);
    if (sound.isValid()) {
        sound->setLoudness(loudness);
        if (relative)
            sound->setRelative(true);
    }
    return sound;
}

} // namespace

MiniGun::MiniGun() : RaycastWeapon(weaponMaxim) {
    const HeatSettings& settings = heatSettings();
    heat = GunHeat(settings.rate, settings.limit, settings.halfLife);
    // Its bullets hurt friends too.
    friendTeamMask = 0;

    // The model in hand: turned to face along the view, below the eye. The
    // animated model below replaces this one when its set-up succeeds.
    viewModel = makeStaticViewModel(maximViewMesh);
    meshOffsetMatrix.rotateAboutAxis(180.0f, 1);
    meshOffsetMatrix.translate(-0.3f, -4.0f, 2.1f);
    setUpGunEffects(*this, {nullptr, nullptr, "base/particle/tracer/modernTracer.pfx",
                            "base/particle/brass/fpsMaxim.pfx", 0.0f});
    mBrassDelay = 0.0f;

    for (const char* path : {"base/sound/weapons/maxim/fire1.wav", "base/sound/weapons/maxim/fire2.wav",
                             "base/sound/weapons/maxim/fire3.wav"})
        addFireSound(path);
    for (int i = 0; i < fireSounds.size(); ++i)
        if (fireSounds.at(i).isValid())
            fireSounds.at(i)->setLoudness(4500.0f);
    reloadSound = maximSound("base/sound/weapons/maxim/reload.wav", 1000.0f, true);
    readySound = maximSound("base/sound/weapons/maxim/ready.wav", 1000.0f, true);
    dryFireSound = maximSound("base/sound/weapons/shared/emptyclick.wav", 500.0f, true);
    sizzleLoop = maximSound("base/sound/weapons/maxim/sizzle-loop.wav", 4500.0f, true);
    sizzleStart = maximSound("base/sound/weapons/maxim/sizzle-start.wav", 4500.0f, true);

    reloadDip = 0.0f;
    readyAngle = 0.0f;
    weaponLength = 2.2f;
    // A Maxim handed out with the carried weapons is carried, shows every
    // tracer and cannot be dropped.
    if (makeWeaponsUnmounted) {
        mounted = false;
        tracerChance = 1.0f;
        droppable = false;
    } else {
        mounted = true;
    }
    aimLimit[0] = 30.0f;
    aimLimit[1] = 45.0f;
    mUseWeaponBob = false;
    // Spent cases leave from the belt's fourth round.
    setUpGunModel(*this, {maximViewMesh, "base/weapon/maxim/animation/player_maxim.skel",
                          "base/weapon/maxim/animation/maxim.alogic", "", "", "", "MG_Ammo4_jt",
                          "failed to init MASCHINENGEWEHR animations!"});
}

MiniGun::~MiniGun() {
    sizzleStart = Ref<SoundEffect>();
    sizzleLoop = Ref<SoundEffect>();
}

const std::u16string& MiniGun::getDisplayName() {
    // An empty text is looked up again next time: a later language may have
    // the key.
    if (displayName.empty())
        displayName = getTranslation(messageTable, "weapon_name_maschinengewehr");
    return displayName;
}

void MiniGun::fireShot() {
    if (!heat.canFire()) {
        // The gun cannot fire: the crosshair shows it.
        fireStopFade = 1.0f;
        return;
    }
    RaycastWeapon::fireShot();
    if (!firedThisFrame || !heat.addShot())
        return;
    if (sizzleLoop.isValid()) {
        sizzleLoop->setLoop(true);
        sizzleLoop->setVolume(1.0f);
        sizzleLoop->restart();
    }
    if (sizzleStart.isValid())
        sizzleStart->restart();
}

void MiniGun::update(float dt, bool visible) {
    if (!mounted)
        meshOffset.z = -2.2f;
    RaycastWeapon::update(dt, visible);
    heat.cool(dt);
    if (sizzleLoop.isValid()) {
        sizzleLoop->setLoudness(10000.0f);
        sizzleLoop->setVolume(heat.sizzleVolume());
    }
    if (!heat.overheated)
        return;
    if (heat.hasCooled()) {
        if (sizzleLoop.isValid())
            sizzleLoop->cancel();
        heat.overheated = false;
        // A pull after cooling fires on.
        mStopFireAnim = false;
        return;
    }
    // Too hot: the trigger is let go, so a held one does not fire again the
    // moment the gun has cooled.
    mStopFireAnim = true;
    sizzleTimer -= dt;
    if (sizzleTimer <= 0.0f)
        sizzleTimer = 0.4f;
}

bool MiniGun::writeState(FileWriteStream& out) {
    return writeValue(out, static_cast<std::uint8_t>(mounted ? 1 : 0));
}

bool MiniGun::readState(FileReadStream& in) {
    if (in.getVersion() < mountedFlagVersion)
        return true;
    std::uint8_t flag = 0;
    if (!readValue(in, flag)) {
        errorLog.write("MiniGun: ", in.name(), ": the saved weapon state is cut short\n");
        return false;
    }
    mounted = flag != 0;
    return true;
}

} // namespace zv
