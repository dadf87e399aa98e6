/*
 * Sets up a hit-scan pistol, aims its laser and poses an optional rifle prop in front of the view.
 * The constructor loads meshes, sounds and animations; from then on each update poses the prop,
 * runs the base weapon and casts the laser, in that order. The prop's dip is read from whichever
 * base timer is active, so reloading, jamming, lowering and raising share one posing path.
 * Attaching the rifle both shows the prop and swaps the reload animation, and loading a saved game
 * goes through the same call.
 */
#include "weapon/DNGrPistol.h"

#include "anim/AnimLogic.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "physics/Raycast.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "weapon/DNGrSniper.h"
#include "weapon/LaserNode.h"

namespace zv {

namespace {

constexpr std::uint32_t laserGroups = 0x816BA;

// The prop's pose before the view: position, rotation in degrees about the
// view's axes 0, 1, 2, and at full dip the added turns and the drop (w).
struct RiflePose {
    Vector4 pos{-0.8f, 0.0f, -3.0f, 0.0f};
    Vector4 rot{-50.0f, -180.0f, 0.0f, 0.0f};
    Vector4 lower{80.0f, 0.0f, -120.0f, -3.0f};
};

// The pose is a function-local static declared before the handles, because its fields' addresses
// are handed to the console; the binding happens once, on the first call.
RiflePose& riflePose() {
    static RiflePose pose;
    static const Ref<ConsoleVariableBase> handles[] = {
        bindConsoleVariable("rifle.pos.x", &pose.pos.x),     bindConsoleVariable("rifle.pos.y", &pose.pos.y),
        bindConsoleVariable("rifle.pos.z", &pose.pos.z),     bindConsoleVariable("rifle.rot.x", &pose.rot.x),
        bindConsoleVariable("rifle.rot.y", &pose.rot.y),     bindConsoleVariable("rifle.rot.z", &pose.rot.z),
        bindConsoleVariable("rifle.lower.x", &pose.lower.x), bindConsoleVariable("rifle.lower.y", &pose.lower.y),
        bindConsoleVariable("rifle.lower.z", &pose.lower.z), bindConsoleVariable("rifle.lower.w", &pose.lower.w),
    };
    return pose;
}

// A failed load comes back as an invalid Ref without being configured, so users have to test it.
Ref<SoundEffect> sound(const char* path, float loudness) {
    Ref<SoundEffect> effect = loadSoundEffect(path, false);
    if (effect.isValid()) {
        effect->setLoudness(loudness);
        effect->setRelative(true);
    }
    return effect;
}

Ref<MeshInstance> meshInstance(const char* path) {
    Ref<Mesh> mesh = Mesh::load(path);
    setMeshAnisotropy(mesh, viewModelAnisotropy);
    return MeshInstance::create(mesh, Ref<Mesh>());
}

} // namespace

float& rifleReloadBlend() {
    static float blend = 0.1f;
    static const auto handle = bindConsoleVariable("rifle.reload.blend", &blend);
    return blend;
}

DNGrPistol::DNGrPistol() : RaycastWeapon(weaponSniperPistol) {
    staticModel = meshInstance("base/weapon/futurepistol/pistol.mesh");
    setMuzzleEffect("base/particle/muzzle/fpsDNGrPistol.pfx");
    setTracerEffect("base/particle/tracer/modernTracer.pfx");
    // Two recordings are entered twice each, which fills four slots in alternating order.
    for (const char* file : {"base/sound/weapons/futurepistol/fire1.wav", "base/sound/weapons/futurepistol/fire2.wav",
                             "base/sound/weapons/futurepistol/fire1.wav", "base/sound/weapons/futurepistol/fire2.wav"})
        addFireSound(file);
    for (int i = 0; i < fireSounds.size(); ++i)
        if (fireSounds.at(i).isValid()) {
            fireSounds.at(i)->setEcho(false);
            fireSounds.at(i)->setLoudness(3000.0f);
        }
    reloadSound = sound("base/sound/weapons/futurepistol/reload.wav", 1000.0f);
    jamSound = sound("base/sound/weapons/futurepistol/jam.wav", 1000.0f);
    readySound = sound("base/sound/weapons/mauserc96/ready.wav", 1000.0f);
    dryFireSound = sound("base/sound/weapons/shared/emptyclick.wav", 500.0f);

    reloadDip = 3.0f;
    weaponLength = 2.2f;
    meleeAngle = 80.0f;
    meleeAxis = Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    meleeOffset2 = Vector4(0.0f, 0.0f, 0.5f, 0.0f);
    meleeOffset = Vector4(-2.0f, 0.0f, -0.2f, 0.0f);

    laser = new LaserNode;
    laser->range = 2.0f;
    laser->width = 0.7f;
    laser->speckleWidth = 0.6f;
    laser->color[0] = 0.0f;
    laser->color[1] = 1.0f;
    laser->color[2] = 0.0f;
    laser->color[3] = 0.1f;

    const bool animated = setup("base/weapon/futurepistol/player_pistol.mesh",
                                "base/weapon/futurepistol/animation/player_pistol.skel",
                                "base/weapon/futurepistol/animation/pistol.alogic", "Camera_jt", "muzzle_jt",
                                "light_jt", "");
    // Whatever reload animation is in place after setup is kept, so that detaching the rifle can
    // restore it.
    plainReloadAnim = mReloadAnim;
    rifleReloadAnim = mAnimLogic.isValid() ? mAnimLogic->findState("ReloadWithRifle") : nullptr;
    // The plain model stays valid only when setup fails; placeMesh and addToVisibleSet test that
    // validity to decide whether to use it.
    if (!animated)
        errorLog.write("failed to init ", getName(), " animations!\n");
    else
        staticModel.release();
}

DNGrPistol::~DNGrPistol() {
    // The laser is a raw pointer owned by the pistol, so it needs an explicit delete.
    delete laser;
    laser = nullptr;
    rifleProp.release();
    staticModel.release();
}

const std::u16string& DNGrPistol::getDisplayName() {
    if (displayName.empty())
        displayName = getTranslation(0, "weapon_name_dngr_pistol");
    return displayName;
}

// Detaching only clears the flag: the prop is kept for the next time, so its validity alone does
// not mean the rifle is attached.
void DNGrPistol::setRifleAttached(bool on) {
    if (on && rifleProp.isNull())
        rifleProp = meshInstance("base/weapon/sniper/sniper_prop.mesh");
    rifleAttached = on;
    mReloadAnim = on ? rifleReloadAnim : plainReloadAnim;
}

float DNGrPistol::rifleReloadDip(float p, float e) {
    float s = 0.0f;
    if (p < e)
        s = p / e;
    else if (p < 1.0f - e)
        s = 1.0f;
    else
        s = 1.0f - (p - (1.0f - e)) / e;
    return s * s * s * s;
}

// The first active timer wins, in the order jam, reload, lower, raise.
float DNGrPistol::rifleDip() const {
    const float e = rifleReloadBlend();
    if (jamTimer.active)
        return rifleReloadDip(jamTimer.progress(), e);
    if (reloadTimer.active)
        return rifleReloadDip(reloadTimer.progress(), e);
    if (lowerTimer.active)
        return lowerTimer.progress();
    if (raiseTimer.active)
        return 1.0f - raiseTimer.progress();
    return 0.0f;
}

// Needs a valid rifleProp, which update checks. At full dip with the default pose and no bob, the
// turn about axis 0 is -50 + 80 = 30 degrees and the height is 0 - 3 = -3.
void DNGrPistol::poseRifle() {
    const RiflePose& pose = riflePose();
    const Bob bob = computeBob(bobPhase);
    const float b = rifleDip();
    Matrix4 m;
    m.rotateAboutAxis(pose.rot.y + bob.yaw + b * pose.lower.y, 1);
    m.rotateAboutAxis(pose.rot.x + bob.pitch + b * pose.lower.x, 0);
    m.rotateAboutAxis(b * pose.lower.z + pose.rot.z, 2);
    // The offset is written after the turns, so it stays along the view's own axes.
    m.M[12] = bob.x + pose.pos.x;
    m.M[13] = bob.y + pose.pos.y + b * pose.lower.w;
    m.M[14] = pose.pos.z;
    // The pose so far is relative to the view; the inverted view matrix carries it into the world.
    Matrix4 w = viewMatrix;
    w.invertAffine();
    Matrix4::multiply(w, w, m);
    rifleProp->moveTo(w);
}

void DNGrPistol::aimLaser() {
    const Matrix4 h = getHammerTransform();
    laser->start = Vector4(h.M[12], h.M[13], h.M[14], h.M[15]);
    const Vector4 d(-h.M[8], -h.M[9], -h.M[10], h.M[11]);
    const float range = laser->range;
    // Full range is the default end, and a hit below replaces it. In an affine transform M[11] is
    // 0 and M[15] is 1, so the end is a point with w 1.
    laser->end = Vector4(laser->start.x + d.x * range, laser->start.y + d.y * range, laser->start.z + d.z * range,
                         laser->start.w + h.M[11]);
    NxRaycastHit hit;
    if (raycastClosestShapeWithinNormalizing(hit, Ray(laser->start, d), range, laserGroups, NX_RAYCAST_IMPACT,
                                             NX_ALL_SHAPES))
        laser->end = Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f);
}

void DNGrPistol::update(float dt, bool visible) {
    // The result is unused; the call makes sure the console variable exists before the first
    // reload.
    rifleReloadBlend();
    if (visible && rifleAttached && rifleProp.isValid())
        poseRifle();
    RaycastWeapon::update(dt, visible);
    aimLaser();
}

void DNGrPistol::placeMesh() {
    RaycastWeapon::placeMesh();
    if (staticModel.isValid())
        staticModel->moveTo(staticViewModelMatrix(*this));
}

void DNGrPistol::addToVisibleSet(VisibleSet& set) {
    // For the last twentieth of lowering, pistol, laser and prop vanish together: with a 0.4 s
    // duration, from 0.38 s on.
    if (lowerTimer.active && lowerTimer.elapsed >= 0.95f * lowerTimer.duration)
        return;
    if (rifleAttached && rifleProp.isValid())
        set.foregroundMeshes.append(rifleProp.get());
    set.addRenderNode(laser);
    if (staticModel.isValid())
        set.foregroundMeshes.append(staticModel.get());
    RaycastWeapon::addToVisibleSet(set);
}

// A failed read leaves the attachment as it was.
bool DNGrPistol::readState(FileReadStream& in) {
    std::uint8_t attached = 0;
    if (!readValue(in, attached))
        return false;
    setRifleAttached(attached != 0);
    return true;
}

bool DNGrPistol::writeState(FileWriteStream& out) {
    return writeValue(out, static_cast<std::uint8_t>(rifleAttached ? 1 : 0));
}

} // namespace zv
