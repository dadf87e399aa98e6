// The player's gun classes: their assets and handling values, and the maker
// the weapon factory asks first.

#include "weapon/PlayerWeapons.h"

#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "anim/SkinnedModel.h"
#include "core/LogChannel.h"
#include "core/Translation.h"
#include "effects/PEffect.h"
#include "sound/SoundEffect.h"
#include "weapon/AMP60.h"
#include "weapon/HenryRifle.h"
#include "weapon/PlayerWeaponAssets.h"
#include "weapon/Weapon.h"

namespace zv {

// ---- Shared set-up ------------------------------------------------------------

void loadWeaponSoundInto(Ref<SoundEffect>& slot, const char* path) {
    // A null path means the gun has no such sound, and the slot keeps whatever it held. The
    // cannon, for instance, passes null for its reload sound.
    if (!path)
        return;
    // The result is not tested here. If the load gives an empty handle while the slot holds an
    // older sound, the two pointers differ and the slot is emptied, so callers must be ready for
    // an empty slot after this call.
    Ref<SoundEffect> sound = loadSoundEffect(path, false);
    if (sound.get() != slot.get())
        slot = sound;
}

// Both settings work one way only. A loudness of zero or less leaves the sound as it was loaded,
// and relative false does not clear a flag that is already set. Callers use 0 to say "leave the
// loudness alone".
void tuneWeaponSound(const Ref<SoundEffect>& sound, float loudness, bool relative) {
    // A file that did not load leaves an empty handle: nothing to tune.
    if (sound.isNull())
        return;
    if (loudness > 0.0f)
        sound->setLoudness(loudness);
    if (relative)
        sound->setRelative(true);
}

// Applies only what the gun names. A null path leaves that effect as the base constructor set it,
// so a constructor can list nullptr for the effects its gun does without.
void setUpGunEffects(RaycastWeapon& gun, const GunEffects& effects) {
    if (effects.muzzle)
        gun.setMuzzleEffect(effects.muzzle);
    if (effects.hammer)
        gun.setHammerEffect(effects.hammer);
    if (effects.tracer)
        gun.setTracerEffect(effects.tracer);
    if (effects.brass)
        gun.setBrassEffect(effects.brass);
    // Zero means "keep the delay the gun already has", not "no delay". The Nagant names a brass
    // effect with 0.0f and so keeps its base's value, while the Luger's 0.35f is written.
    if (effects.brassDelay > 0.0f)
        gun.mBrassDelay = effects.brassDelay;
}

// Loads every sound first and tunes afterwards, since loudness, pitch and echo are set on the
// loaded objects. The values in sounds are read only during this call, so a constructor must
// finish changing them before it calls.
void setUpGunSounds(Weapon& gun, const GunSounds& sounds) {
    for (const char* path : sounds.fire)
        gun.addFireSound(path);
    loadWeaponSoundInto(gun.reloadSound, sounds.reload);
    loadWeaponSoundInto(gun.jamSound, sounds.jam);
    loadWeaponSoundInto(gun.readySound, sounds.ready);
    loadWeaponSoundInto(gun.cycleSound, sounds.cycle);
    loadWeaponSoundInto(gun.lastRoundSound, sounds.lastRound);
    // The click is the same file for each gun set up here; only its loudness, dryLoudness, can
    // differ from gun to gun.
    loadWeaponSoundInto(gun.dryFireSound, "base/sound/weapons/shared/emptyclick.wav");

    // Walks the gun's whole list rather than the paths just given, so fire sounds added before
    // this call would be tuned as well.
    for (int i = 0; i < gun.fireSounds.size(); ++i) {
        const Ref<SoundEffect>& fire = gun.fireSounds.at(i);
        // One empty entry must not stop the loop: the sounds after it still need their values.
        if (fire.isNull())
            continue;
        fire->setLoudness(sounds.fireLoudness);
        // A pitch of zero or less means the sound keeps its own. The AR55 passes 0.8, which is
        // above zero and is therefore set on each of its fire sounds.
        if (sounds.firePitch > 0.0f)
            fire->setPitch(sounds.firePitch);
        // Echo is only ever switched off here; a true fireEcho leaves the sound's own setting
        // alone.
        if (!sounds.fireEcho)
            fire->setEcho(false);
    }
    // The list holds the addresses of the slots, so no handles are copied. Slots without a sound
    // are passed too, because tuneWeaponSound returns at once on an empty handle.
    for (const Ref<SoundEffect>* other : {&gun.reloadSound, &gun.jamSound, &gun.readySound, &gun.cycleSound})
        tuneWeaponSound(*other, sounds.otherLoudness, true);
    // The last-round sound is handled apart because it may keep its loudness. With
    // lastRoundLoudness false the argument is 0, which fails the "> 0" test in tuneWeaponSound,
    // yet the sound is still made relative.
    tuneWeaponSound(gun.lastRoundSound, sounds.lastRoundLoudness ? sounds.otherLoudness : 0.0f, true);
    tuneWeaponSound(gun.dryFireSound, sounds.dryLoudness, true);
}

// A failed set-up is only logged, with the text the gun supplied, and the constructor carries on.
// Nothing tells the caller, so code that uses the model must not assume it is there.
void setUpGunModel(AnimatedWeapon& gun, const GunModel& model) {
    if (!gun.setup(model.mesh, model.skeleton, model.logic, model.head, model.muzzle, model.hammer, model.brass))
        errorLog.write(model.failure, "\n");
}

// Builds a drawable model from a mesh alone, for guns that have no skeleton to give. The same mesh
// is passed as first and last argument of create, with an empty pose between them.
Ref<SkinnedModel> makeStaticViewModel(const std::string& path) {
    Ref<Mesh> mesh = Mesh::load(path, true, true, false, 1.0f);
    // The way out must come before the mesh is used below. The caller assigns the result directly,
    // so a failed load leaves its viewModel an empty handle.
    if (mesh.isNull())
        return {};
    setMeshAnisotropy(mesh, viewModelAnisotropy);
    // A model without bones: the mixer has nothing to move and the mesh is
    // drawn as it was made.
    return SkinnedModel::create(mesh, Ref<Pose>(new Pose), mesh);
}

// Returns a reference to the caller's own cache, so it is valid only as long as that string lives.
// Once filled, the text is not looked up again; after a change of language the old name stays
// until something empties the cache.
const std::u16string& cachedWeaponName(std::u16string& cache, const char* key) {
    // An empty text is looked up again next time: a later language may have
    // the key.
    if (cache.empty())
        cache = getTranslation(messageTable, key);
    return cache;
}

namespace {

// The blow of most rifles: swung from low right, turned about y.
void setRifleMeleePose(Weapon& gun) {
    // Only these four fields are written. A gun that wants a different blow must set its values
    // after this call, and the length of the blow, meleeTimer.duration, is left to the
    // constructor, as Gewehr98 and G98k do.
    gun.meleeOffset = Vector4(-2.0f, 0.0f, -0.2f, 0.0f);
    gun.meleeAxis = Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    gun.meleeAngle = 80.0f;
    gun.meleeOffset2 = Vector4(0.0f, 0.0f, 0.5f, 0.0f);
}

// The aim offset of the guns whose sights sit 3 units ahead of the model's
// placement.
Vector4 sightsAhead(const Matrix4& meshOffset) {
    // Elements 12 to 15 are read as the offset's x, y, z and w. With 0.86, 0 and -3.9 there, the
    // result would be 0.86, -0.04 and -0.9. The numbers are copied out, so the matrix must be
    // complete before this is called.
    return Vector4(meshOffset.M[12], meshOffset.M[13] - 0.04f, meshOffset.M[14] + 3.0f, meshOffset.M[15]);
}

// Fills the hammer or brass place in a gun's model list when the gun names no bone for it, which
// keeps the places after it in order.
const char* const emptyBone = "";

} // namespace

// ---- The guns -------------------------------------------------------------------

ColtNavy::ColtNavy() : RaycastWeapon(weaponColtNavy) {
    soundGroupSize = 1;
    // The braces are matched by position: muzzle, hammer, tracer, brass, then the brass delay. All
    // but the last are paths, so two of them swapped would still compile and simply show the wrong
    // effect.
    setUpGunEffects(*this, {"base/particle/muzzle/fpsColtNavy.pfx", "base/particle/muzzle/fpsColtNavyhammer.pfx",
                            "base/particle/tracer/civilwarTracer.pfx", nullptr, 0.0f});
    // Also matched by position: the fire list, then reload, jam and ready. The members after ready
    // are left out, so they take the defaults of GunSounds; guns with a bolt or pump go on to name
    // the cycle sound.
    setUpGunSounds(*this, {{"base/sound/weapons/coltnavy/fire1.wav", "base/sound/weapons/coltnavy/fire2.wav",
                            "base/sound/weapons/coltnavy/fire3.wav", "base/sound/weapons/coltnavy/fire4.wav"},
                           "base/sound/weapons/coltnavy/reload.wav",
                           "base/sound/weapons/coltnavy/jam.wav",
                           "base/sound/weapons/coltnavy/ready.wav"});
    reloadDip = 3.0f;
    weaponLength = 2.0f;
    exclusiveAim = true;
    // The order is mesh, skeleton, logic, then the head, muzzle, hammer and brass bones, and last
    // the text that setUpGunModel logs if the set-up fails.
    setUpGunModel(*this, {"base/weapon/coltnavy/player_coltnavy.mesh",
                          "base/weapon/coltnavy/animation/player_coltnavy.skel",
                          "base/weapon/coltnavy/animation/coltnavy.alogic", "Camera_jt", "muzzle_jt", "hammer_jt",
                          emptyBone, "failed to init COLT REVOLVER animations!"});
}

Springfield::Springfield() : RaycastWeapon(weaponSpringfield) {
    setUpGunEffects(*this, {"base/particle/muzzle/fpsSpringfield.pfx",
                            "base/particle/muzzle/fpsSpringfieldhammer.pfx", "base/particle/tracer/musketTracer.pfx",
                            nullptr, 0.0f});
    // Held in a named variable, not passed straight on, because one field has to be changed before
    // setUpGunSounds reads it.
    GunSounds sounds{{"base/sound/weapons/springfield/fire1.wav", "base/sound/weapons/springfield/fire2.wav",
                      "base/sound/weapons/springfield/fire3.wav", "base/sound/weapons/springfield/Fire4.wav",
                      "base/sound/weapons/springfield/Fire5.wav", "base/sound/weapons/springfield/Fire6.wav"},
                     "base/sound/weapons/springfield/reload.wav",
                     "base/sound/weapons/springfield/jam.wav",
                     "base/sound/weapons/springfield/ready2.wav"};
    // The single-precision number next above 3600.
    sounds.fireLoudness = 3600.000244f;
    setUpGunSounds(*this, sounds);
    reloadDip = 3.0f;
    weaponLength = 4.4f;
    exclusiveAim = true;
    // This gun does not use setRifleMeleePose. Its blow has no first offset and turns by 20 about
    // z, where the shared pose turns by 80 about y, and its second offset points the other way
    // along z.
    meleeOffset = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    meleeAxis = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    meleeAngle = 20.0f;
    meleeOffset2 = Vector4(0.0f, 0.1f, -0.5f, 0.0f);
    aimOffset = Vector4(-0.46f, 0.15f, 0.7f, 0.0f);
    lungeEnabled = true;
    setUpGunModel(*this, {"base/weapon/springfield/player_springfield.mesh",
                          "base/weapon/springfield/animation/player_springfield.skel",
                          "base/weapon/springfield/animation/springfield.alogic", "Camera_jt", "muzzle_jt",
                          "hammer_jt", emptyBone, "failed to init springfield animations!"});
}

MorganJamesRifle::MorganJamesRifle() : ScopeWeapon(weaponMorganJames) {
    setUpGunEffects(*this, {"base/particle/muzzle/fpsMorganJames.pfx", nullptr, nullptr, nullptr, 0.0f});
    setUpGunSounds(*this, {{"base/sound/weapons/morganjamesrifle/fire1.wav",
                            "base/sound/weapons/morganjamesrifle/fire2.wav",
                            "base/sound/weapons/morganjamesrifle/fire3.wav"},
                           "base/sound/weapons/morganjamesrifle/reload.wav",
                           "base/sound/weapons/morganjamesrifle/jam.wav",
                           "base/sound/weapons/morganjamesrifle/ready.wav"});
    reloadDip = 2.0f;
    weaponLength = 3.0f;
    setRifleMeleePose(*this);
    // Set by each of the three scoped guns in these classes, this one, G98k and M7CombatRifle, and
    // by none of the others.
    noAutoReloadWhileAiming = true;
    // G98k uses the same lens picture with a scope picture of its own, so a change to the lens
    // file shows on both guns.
    setScopeTextures("base/weapon/morganjames/scope.tga", "base/weapon/morganjames/scope_lens.tga");
    setUpGunModel(*this, {"base/weapon/morganjames/player_morganjames.mesh",
                          "base/weapon/morganjames/animation/player_morganjames.skel",
                          "base/weapon/morganjames/animation/morganjames.alogic", "Camera_jt", "muzzle_jt",
                          "hammer_jt", emptyBone, "failed to init morgan james animations!"});
}

Luger::Luger() : RaycastWeapon(weaponLuger) {
    soundGroupSize = 1;
    // The brass path comes with a delay above zero, so setUpGunEffects writes both. The null
    // places leave the hammer and tracer effects as the base set them.
    setUpGunEffects(*this, {"base/particle/muzzle/fpsLuger.pfx", nullptr, nullptr, "base/particle/brass/fpsLuger.pfx",
                            0.35f});
    setUpGunSounds(*this, {{"base/sound/weapons/luger/fire1.wav", "base/sound/weapons/luger/fire2.wav",
                            "base/sound/weapons/luger/fire3.wav", "base/sound/weapons/luger/fire4.wav"},
                           "base/sound/weapons/luger/reload.wav",
                           "base/sound/weapons/luger/jam.wav",
                           "base/sound/weapons/luger/ready.wav"});
    reloadDip = 3.0f;
    weaponLength = 2.0f;
    setRifleMeleePose(*this);
    // There is no hammer effect, so the hammer place is filled with emptyBone and the brass bone
    // can follow in its own place.
    setUpGunModel(*this, {"base/weapon/luger/player_luger.mesh", "base/weapon/luger/animation/player_luger.skel",
                          "base/weapon/luger/animation/luger.alogic", "Camera_jt", "muzzle_jt", emptyBone,
                          "Luger_ActionHinge2_jt", "failed to init LUGER animations!"});
}

MauserC96::MauserC96() : RaycastWeapon(weaponMauserC96) {
    // The brass delay is 0.2 here against the Luger's 0.35; each gun with brass carries its own
    // number, to be matched to its own animation.
    setUpGunEffects(*this, {"base/particle/muzzle/fpsMauser.pfx", nullptr, nullptr,
                            "base/particle/brass/fpsMauser.pfx", 0.2f});
    setUpGunSounds(*this, {{"base/sound/weapons/mauserc96/fire1.wav", "base/sound/weapons/mauserc96/fire2.wav",
                            "base/sound/weapons/mauserc96/fire3.wav"},
                           "base/sound/weapons/mauserc96/reload.wav",
                           "base/sound/weapons/mauserc96/jam.wav",
                           "base/sound/weapons/mauserc96/ready.wav"});
    reloadDip = 3.0f;
    weaponLength = 2.0f;
    setRifleMeleePose(*this);
    // The hammer bone's name keeps its leading comma: the skeleton has no
    // such bone, and the set-up reports it.
    setUpGunModel(*this, {"base/weapon/c96/player_c96.mesh", "base/weapon/c96/animation/player_c96.skel",
                          "base/weapon/c96/animation/c96.alogic", "Camera_jt", "muzzle_jt",
                          ",Mauser_TriggerBase_jt", emptyBone, "failed to init luger animations!"});
}

MP34::MP34() : RaycastWeapon(weaponMP34) {
    // A second, boneless model from another mesh file than the one setUpGunModel is given below.
    // It is assigned first, so whatever the later set-up does to viewModel comes after it.
    viewModel = makeStaticViewModel("base/weapon/mp34/mp34.mesh");
    setUpGunEffects(*this, {"base/particle/muzzle/fpsMP34.pfx", nullptr, "base/particle/tracer/modernTracer.pfx",
                            nullptr, 0.0f});
    setUpGunSounds(*this, {{"base/sound/weapons/mp34/fire1.wav", "base/sound/weapons/mp34/fire2.wav",
                            "base/sound/weapons/mp34/fire3.wav"},
                           "base/sound/weapons/mp34/reload.wav",
                           "base/sound/weapons/mp34/jam.wav",
                           "base/sound/weapons/mp34/ready.wav"});
    reloadDip = 1.0f;
    weaponLength = 2.2f;
    meshOffsetMatrix.rotateAboutAxis(180.0f, 1);
    setUpGunModel(*this, {"base/weapon/mp34/player_mp34.mesh", "base/weapon/mp34/animation/player_mp34.skel",
                          "base/weapon/mp34/animation/mp34.alogic", "Camera_jt", "muzzle_jt", emptyBone, emptyBone,
                          "failed to init MP 34 animations!"});
}

Gewehr98::Gewehr98() : RaycastWeapon(weaponGewehr98) {
    setUpGunEffects(*this, {"base/particle/muzzle/fpsGewehr.pfx", nullptr, nullptr,
                            "base/particle/brass/fpsGewehr.pfx", 0.36f});
    // The two paths after ready fill the next places: the bolt becomes the cycle sound and the
    // clip's pop the last-round sound. G98k repeats this list, so a change of sounds for both
    // rifles has to be made twice.
    setUpGunSounds(*this, {{"base/sound/weapons/gewehr/fire1.wav", "base/sound/weapons/gewehr/fire2.wav",
                            "base/sound/weapons/gewehr/fire3.wav", "base/sound/weapons/gewehr/fire4.wav",
                            "base/sound/weapons/gewehr/fire5.wav"},
                           "base/sound/weapons/gewehr/reload.wav",
                           "base/sound/weapons/gewehr/jam.wav",
                           "base/sound/weapons/gewehr/ready.wav",
                           "base/sound/weapons/gewehr/bolt.wav",
                           "base/sound/weapons/shared/clipPop.wav"});
    reloadDip = 3.0f;
    weaponLength = 3.0f;
    exclusiveAim = true;
    setRifleMeleePose(*this);
    meshOffsetMatrix.translate(0.6f, -0.5f, -1.8f);
    // Fixed numbers, unlike the AR55's aim offset, which is worked out from its matrix. Moving the
    // mesh in the line above does not move this value, so the two have to be adjusted together.
    aimOffset = Vector4(-0.6f, 0.14f, 0.5f, 0.0f);
    // Not part of the shared rifle pose, so it is set here by hand; G98k uses the same 0.15.
    meleeTimer.duration = 0.15f;
    setUpGunModel(*this, {"base/weapon/gewehr/player_gewehr98.mesh",
                          "base/weapon/gewehr/animation/player_gewehr98.skel",
                          "base/weapon/gewehr/animation/gewehr.alogic", "Camera_jt", "muzzle_jt", emptyBone,
                          "G98_BoltBase_jt", "failed to init gewehr animations!"});
}

Nagant::Nagant() : RaycastWeapon(weaponNagant) {
    // The brass effect is named but the delay is 0, so setUpGunEffects sets the effect and leaves
    // mBrassDelay as the base constructor had it.
    setUpGunEffects(*this, {"base/particle/muzzle/fpsNagant.pfx", nullptr, nullptr,
                            "base/particle/brass/fpsNagant.pfx", 0.0f});
    GunSounds sounds{{"base/sound/weapons/nagant/fire1.wav", "base/sound/weapons/nagant/fire2.wav",
                      "base/sound/weapons/nagant/fire3.wav", "base/sound/weapons/nagant/fire4.wav"},
                     "base/sound/weapons/nagant/reload.wav",
                     "base/sound/weapons/nagant/jam.wav",
                     "base/sound/weapons/nagant/ready.wav",
                     "base/sound/weapons/nagant/bolt.wav",
                     "base/sound/weapons/shared/clipPop.wav"};
    // The clip's pop keeps the loudness it was loaded with.
    sounds.lastRoundLoudness = false;
    setUpGunSounds(*this, sounds);
    reloadDip = 3.0f;
    weaponLength = 3.0f;
    exclusiveAim = true;
    setRifleMeleePose(*this);
    setUpGunModel(*this, {"base/weapon/nagant/player_nagant.mesh", "base/weapon/nagant/animation/player_nagant.skel",
                          "base/weapon/nagant/animation/nagant.alogic", "Camera_jt", "muzzle_jt", emptyBone,
                          "MosNag_BoltBase_jt", "failed to init NAGANT animations!"});
}

AR55::AR55() : RaycastWeapon(weaponAR55) {
    setUpGunEffects(*this, {"base/particle/muzzle/fpsAR55.pfx", nullptr, "base/particle/tracer/modernTracer.pfx",
                            nullptr, 0.0f});
    // Three fields are changed after the list is filled: loudness, pitch and echo. Each must be
    // set before setUpGunSounds runs, since a later change would not reach the sounds.
    GunSounds sounds{{"base/sound/weapons/ar55/fire1.wav", "base/sound/weapons/ar55/fire2.wav",
                      "base/sound/weapons/ar55/fire3.wav"},
                     "base/sound/weapons/ar55/reload.wav",
                     "base/sound/weapons/ar55/jam.wav",
                     "base/sound/weapons/ar55/ready.wav"};
    sounds.fireLoudness = 6000.0f;
    sounds.firePitch = 0.8f;
    sounds.fireEcho = false;
    setUpGunSounds(*this, sounds);
    reloadDip = 3.0f;
    weaponLength = 2.2f;
    // The mesh is moved first and turned second. Matrix products do not commute, so swapping these
    // two calls could put the gun somewhere else.
    meshOffsetMatrix.translate(0.86f, 0.0f, -3.9f);
    meshOffsetMatrix.rotateAboutAxis(180.0f, 1);
    // Must stay below both matrix calls, as it reads the finished offset. A later change to the
    // matrix would not carry over to the aim.
    aimOffset = sightsAhead(meshOffsetMatrix);
    flareOffset = Vector4(-0.35f, -0.15f, 2.0f, 0.0f);
    setUpGunModel(*this, {"base/weapon/ar55/player_ar55.mesh", "base/weapon/ar55/animation/player_ar55.skel",
                          "base/weapon/ar55/animation/ar55.alogic", "Camera_jt", "muzzle_jt", emptyBone, emptyBone,
                          "failed to init AR 55 animations!"});
}

Shotgun::Shotgun() : RaycastWeapon(weaponShotgun) {
    soundGroupSize = 1;
    setUpGunEffects(*this, {"base/particle/muzzle/fpsShotgun.pfx", nullptr, nullptr, nullptr, 0.0f});
    // The pump is the cycle sound, in the place where the bolt rifles name their bolt. No
    // last-round sound is named after it.
    setUpGunSounds(*this, {{"base/sound/weapons/shotgun/fire1.wav", "base/sound/weapons/shotgun/fire2.wav",
                            "base/sound/weapons/shotgun/fire3.wav"},
                           "base/sound/weapons/shotgun/reload.wav",
                           "base/sound/weapons/shotgun/jam.wav",
                           "base/sound/weapons/shotgun/ready.wav",
                           "base/sound/weapons/shotgun/pump.wav"});
    reloadDip = 3.0f;
    weaponLength = 2.2f;
    setRifleMeleePose(*this);
    meshOffsetMatrix.rotateAboutAxis(180.0f, 1);
    // Overwrites nothing that setRifleMeleePose set: the pose covers the blow, while this and the
    // flare offset are separate fields.
    aimOffset = Vector4(0.77f, 0.33f, -1.0f, 0.0f);
    flareOffset = Vector4(-0.3f, -0.05f, 2.0f, 0.0f);
    recoilDistance = -2.5f;
    recoilAngle = -15.0f;
    recoilTime = 0.1f;
    damageKind = 1;
    // The muzzle bone is given with its prefix up to the colon, which no other gun here has. It is
    // part of the name handed to the set-up and must not be shortened to match the others.
    setUpGunModel(*this, {"base/weapon/shotgun/player_shotgun.mesh",
                          "base/weapon/shotgun/animation/player_shotgun.skel",
                          "base/weapon/shotgun/animation/shotgun.alogic", "Camera_jt",
                          "IMPORT_shotgunjoints:muzzle_jt", emptyBone, emptyBone, "failed to init SHOTGUN animations!"});
}

G98k::G98k() : ScopeWeapon(weaponGewehr98K) {
    // As with the MP34, a boneless model is put in place before the animated set-up; if its mesh
    // does not load, the handle is simply empty at this point.
    viewModel = makeStaticViewModel("base/weapon/1stpersonarms/pow_98k_1stperson.mesh");
    // The same paths and delay as Gewehr98's, written out again and not shared in code, so an edit
    // to one gun's list leaves the other as it was.
    setUpGunEffects(*this, {"base/particle/muzzle/fpsGewehr.pfx", nullptr, nullptr,
                            "base/particle/brass/fpsGewehr.pfx", 0.36f});
    setUpGunSounds(*this, {{"base/sound/weapons/gewehr/fire1.wav", "base/sound/weapons/gewehr/fire2.wav",
                            "base/sound/weapons/gewehr/fire3.wav", "base/sound/weapons/gewehr/fire4.wav",
                            "base/sound/weapons/gewehr/fire5.wav"},
                           "base/sound/weapons/gewehr/reload.wav",
                           "base/sound/weapons/gewehr/jam.wav",
                           "base/sound/weapons/gewehr/ready.wav",
                           "base/sound/weapons/gewehr/bolt.wav",
                           "base/sound/weapons/shared/clipPop.wav"});
    reloadDip = 3.0f;
    weaponLength = 2.2f;
    setRifleMeleePose(*this);
    noAutoReloadWhileAiming = true;
    aimOffset = Vector4(-0.6f, 0.03f, 2.5f, 0.0f);
    meleeTimer.duration = 0.15f;
    setScopeTextures("base/weapon/98k/scope.tga", "base/weapon/morganjames/scope_lens.tga");
    // The only gun here that names both a hammer and a brass bone, although no hammer effect is
    // set above.
    setUpGunModel(*this, {"base/weapon/98k/player_98k.mesh", "base/weapon/98k/animation/player_98k.skel",
                          "base/weapon/98k/animation/98k.alogic", "Camera_jt", "muzzle_jt", "hammer_jt",
                          "G98_BoltBase_jt", "failed to init morgan james animations!"});
}

M7CombatRifle::M7CombatRifle() : ScopeWeapon(weaponM7CombatRifle) {
    setScopeTextures("base/weapon/m7rifle/scope.tga", "base/weapon/m7rifle/scope_lens.tga");
    setUpGunEffects(*this, {"base/particle/muzzle/fpsM7.pfx", nullptr, "base/particle/tracer/modernTracer.pfx",
                            nullptr, 0.0f});
    // Kept in a variable so that the echo can be switched off before the set-up; loudness and
    // pitch stay at the defaults of GunSounds.
    GunSounds sounds{{"base/sound/weapons/m7rifle/fire1.wav", "base/sound/weapons/m7rifle/fire2.wav",
                      "base/sound/weapons/m7rifle/fire3.wav", "base/sound/weapons/m7rifle/fire4.wav"},
                     "base/sound/weapons/m7rifle/reload.wav",
                     "base/sound/weapons/m7rifle/jam.wav",
                     "base/sound/weapons/m7rifle/ready.wav"};
    sounds.fireEcho = false;
    setUpGunSounds(*this, sounds);
    reloadDip = 3.0f;
    weaponLength = 2.2f;
    noAutoReloadWhileAiming = true;
    setUpGunModel(*this, {"base/weapon/m7rifle/player_m7.mesh", "base/weapon/m7rifle/animation/player_m7.skel",
                          "base/weapon/m7rifle/animation/m7.alogic", "Camera_jt", "muzzle_jt", emptyBone, emptyBone,
                          "failed to init M7 RIFLE animations!"});
}

// Runs after the MiniGun constructor, so these assignments replace what the base chose, and
// everything not named here stays as the base made it.
ZepMaxim::ZepMaxim() {
    heat.limit = 22.0f;
    // Both entries are given the same limit. At 89 degrees either way, the gun sweeps 178 degrees
    // in all.
    aimLimit[0] = 89.0f;
    aimLimit[1] = 89.0f;
}

ZepMaxim::~ZepMaxim() = default;

// Written by hand because this type has no entry in gunName; its type and plain name are answered
// inline in the class.
const std::u16string& ZepMaxim::getDisplayName() {
    return cachedWeaponName(displayName, "weapon_name_maschinengewehr");
}

// ---- The mounted guns -----------------------------------------------------------

namespace {

// What differs in sound between the mounted guns. The constructors fill it by position, and
// reload, pitch and yaw are all plain paths, so changing the order of these fields would still
// compile but mix the sounds up.
struct MountedSounds {
    std::vector<const char*> fire;
    // Applied as it stands, with no "zero means keep" rule like that of the other loudness.
    float fireLoudness;
    const char* reload;
    const char* pitch;
    const char* yaw;
    // For both turning sounds. Zero leaves them as loaded, which suits a gun that has neither.
    float traverseLoudness;
};

// The mounted guns' counterpart of the separate set-up steps above. They have no skeleton, so
// there is no call to setUpGunModel, and no jam, ready or cycle sound is touched.
void setUpMountedGun(MountedArtillery& gun, const char* mesh, const MountedSounds& sounds) {
    gun.viewModel = makeStaticViewModel(mesh);
    gun.meshOffsetMatrix.setRotationAboutAxis(180.0f, 1);
    gun.setMuzzleEffect("base/particle/muzzle/fpsCannon.pfx");
    for (const char* path : sounds.fire)
        gun.addFireSound(path);
    // Entries without a sound are passed over, since the loudness is set through the handle.
    for (int i = 0; i < gun.fireSounds.size(); ++i)
        if (gun.fireSounds.at(i).isValid())
            gun.fireSounds.at(i)->setLoudness(sounds.fireLoudness);
    loadWeaponSoundInto(gun.reloadSound, sounds.reload);
    // Passing false does not make the sound non-relative; it leaves the flag as it was loaded. The
    // dry click below is made relative.
    tuneWeaponSound(gun.reloadSound, 1000.0f, false);
    loadWeaponSoundInto(gun.dryFireSound, "base/sound/weapons/shared/emptyclick.wav");
    tuneWeaponSound(gun.dryFireSound, 500.0f, true);
    loadWeaponSoundInto(gun.pitchSound, sounds.pitch);
    loadWeaponSoundInto(gun.yawSound, sounds.yaw);
    // The list copies the two handles, but the copies refer to the same sounds, so the changes
    // reach the gun. They are copied when the loop starts, so both loads have to come before it.
    for (const Ref<SoundEffect>& traverse : {gun.pitchSound, gun.yawSound}) {
        tuneWeaponSound(traverse, sounds.traverseLoudness, true);
        // This test is still needed although tuneWeaponSound makes its own: the trench rocket
        // launcher passes null for both paths, so its handles can be empty here.
        if (traverse.isValid())
            traverse->setLoop(true);
    }
}

} // namespace

// The shell's file goes to the base constructor, which runs first; the body then adds model, flash
// and sounds.
Cannon::Cannon() : MountedArtillery("base/weapon/cannonshell.gren") {
    setUpMountedGun(*this, "base/weapon/cannon/cannon.mesh",
                    {{"base/sound/cannon/cannonnear1.wav", "base/sound/cannon/cannonnear1.wav",
                      "base/sound/cannon/cannonnear1.wav"},
                     7000.0f,
                     nullptr,
                     "base/sound/weapons/cannon/changepitch.wav",
                     "base/sound/weapons/cannon/changeyaw.wav",
                     3000.0f});
}

WW1Artillery::WW1Artillery() : MountedArtillery("base/weapon/howitzershell.gren") {
    // The null in the list is the reload sound, so that slot stays as the base left it. The
    // turning sounds are quieter than the cannon's, 1800 against 3000.
    setUpMountedGun(*this, "base/prop/ww1/germanartillery/ger_howitzer.mesh",
                    {{"base/sound/cannon/cannonnear1.wav", "base/sound/cannon/cannonnear2.wav",
                      "base/sound/cannon/cannonnear3.wav"},
                     7000.0f,
                     nullptr,
                     "base/sound/weapons/howitzer/changepitch.wav",
                     "base/sound/weapons/howitzer/changeyaw.wav",
                     1800.0f});
}

TrenchRocketLauncher::TrenchRocketLauncher() : MountedArtillery("base/weapon/playertrenchrocket.gren") {
    // Uses the AR55's fire and reload files, with the firing at 3000 where the AR55 has 6000. The
    // two nulls and the 0 mean that it gets no turning sounds.
    setUpMountedGun(*this, "base/prop/ww1/trenchrocket/trenchrocketbase2.mesh",
                    {{"base/sound/weapons/ar55/fire1.wav", "base/sound/weapons/ar55/fire2.wav",
                      "base/sound/weapons/ar55/fire3.wav"},
                     3000.0f,
                     "base/sound/weapons/ar55/reload.wav",
                     nullptr,
                     nullptr,
                     0.0f});
}

// ---- Names and the maker --------------------------------------------------------

namespace {

// Both members point at string literals, which last as long as the program, so getName may hand
// the pointer out freely.
struct GunName {
    const char* name;
    const char* key;
};

// One table for the plain name and the translation key, so the two cannot drift apart between
// methods. The Zeppelin's Maxim and the mounted guns have no case here because their classes
// answer for themselves.
constexpr GunName gunName(WeaponType type) {
    switch (type) {
    case weaponColtNavy: return {"COLT REVOLVER", "weapon_name_coltrevolver"};
    case weaponSpringfield: return {"SPRINGFIELD MUSKET", "weapon_name_springfieldmusket"};
    case weaponMorganJames: return {"MORGAN JAMES RIFLE", "weapon_name_morganjamesrifle"};
    case weaponHenryRifle: return {"HENRY RIFLE", "weapon_name_henryrifle"};
    case weaponLuger: return {"LUGER", "weapon_name_luger"};
    case weaponMauserC96: return {"MAUSER C96", "weapon_name_mauserc96"};
    case weaponMP34: return {"MP 34", "weapon_name_mp34"};
    case weaponGewehr98: return {"GEWEHR 98", "weapon_name_gewehr98"};
    case weaponNagant: return {"NAGANT", "weapon_name_nagant"};
    case weaponAR55: return {"AR 55", "weapon_name_ar55"};
    case weaponShotgun: return {"SHOTGUN", "weapon_name_shotgun"};
    case weaponGewehr98K: return {"GEWER 98K", "weapon_name_gewehr98k"};
    case weaponM7CombatRifle: return {"M7 RIFLE", "weapon_name_m7rifle"};
    case weaponAMP60: return {"AMP 60", "weapon_name_amp60"};
    default: return {"", ""};
    }
}

} // namespace

// Writes the three overrides of one class. For Luger with weaponLuger, getType returns
// weaponLuger, getName returns "LUGER", and getDisplayName looks up "weapon_name_luger" and keeps
// the text in displayName. Each backslash must be the last character on its line, and a // comment
// inside would swallow the rest of the macro.
#define ZV_GUN_NAMES(Class, type)                                                                              \
    WeaponType Class::getType() const {                                                                        \
        return type;                                                                                           \
    }                                                                                                          \
    const char* Class::getName() const {                                                                       \
        return gunName(type).name;                                                                             \
    }                                                                                                          \
    const std::u16string& Class::getDisplayName() {                                                            \
        return cachedWeaponName(displayName, gunName(type).key);                                               \
    }

// A class in this list needs a case in gunName, or its names fall to the default, and a case in
// makePlayerWeaponClass to be built from its id. HenryRifle and AMP60 are declared in their own
// headers but get these three methods here.
ZV_GUN_NAMES(ColtNavy, weaponColtNavy)
ZV_GUN_NAMES(Springfield, weaponSpringfield)
ZV_GUN_NAMES(MorganJamesRifle, weaponMorganJames)
ZV_GUN_NAMES(HenryRifle, weaponHenryRifle)
ZV_GUN_NAMES(Luger, weaponLuger)
ZV_GUN_NAMES(MauserC96, weaponMauserC96)
ZV_GUN_NAMES(MP34, weaponMP34)
ZV_GUN_NAMES(Gewehr98, weaponGewehr98)
ZV_GUN_NAMES(Nagant, weaponNagant)
ZV_GUN_NAMES(AR55, weaponAR55)
ZV_GUN_NAMES(Shotgun, weaponShotgun)
ZV_GUN_NAMES(G98k, weaponGewehr98K)
ZV_GUN_NAMES(M7CombatRifle, weaponM7CombatRifle)
ZV_GUN_NAMES(AMP60, weaponAMP60)

#undef ZV_GUN_NAMES

ColtNavy::~ColtNavy() = default;
// The header only declares these destructors, so each needs a definition even though it adds
// nothing. A new class declared in the same way will not link without its line here.
Springfield::~Springfield() = default;
MorganJamesRifle::~MorganJamesRifle() = default;
Luger::~Luger() = default;
MauserC96::~MauserC96() = default;
MP34::~MP34() = default;
Gewehr98::~Gewehr98() = default;
Nagant::~Nagant() = default;
AR55::~AR55() = default;
Shotgun::~Shotgun() = default;
G98k::~G98k() = default;
M7CombatRifle::~M7CombatRifle() = default;

// Creating a gun runs its whole constructor, so its models, effects and sounds are asked for
// during this call. Each call makes a new object; no gun is kept or shared here.
Ref<Weapon> makePlayerWeaponClass(WeaponType type) {
    Weapon* gun = nullptr;
    switch (type) {
    case weaponColtNavy: gun = new ColtNavy; break;
    case weaponSpringfield: gun = new Springfield; break;
    case weaponMorganJames: gun = new MorganJamesRifle; break;
    case weaponHenryRifle: gun = new HenryRifle; break;
    case weaponLuger: gun = new Luger; break;
    case weaponMauserC96: gun = new MauserC96; break;
    case weaponMP34: gun = new MP34; break;
    case weaponGewehr98: gun = new Gewehr98; break;
    case weaponNagant: gun = new Nagant; break;
    case weaponAR55: gun = new AR55; break;
    case weaponZeppelinMaxim: gun = new ZepMaxim; break;
    case weaponShotgun: gun = new Shotgun; break;
    case weaponGewehr98K: gun = new G98k; break;
    case weaponM7CombatRifle: gun = new M7CombatRifle; break;
    case weaponAMP60: gun = new AMP60; break;
    case weaponArtillery: gun = new WW1Artillery; break;
    case weaponTrenchRocket: gun = new TrenchRocketLauncher; break;
    case weaponCannon: gun = new Cannon; break;
    // Leaves before any object exists, so the caller gets an empty handle and must test for it
    // before use.
    default: return {};
    }
    // From here the handle looks after the gun. Nothing but the break stands between new and this
    // line; a step added there that could return or throw would leave the object without an owner.
    return Ref<Weapon>(gun);
}

} // namespace zv
