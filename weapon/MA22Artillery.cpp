/*
 * Launches shells at a point picked by casting rays from the weapon, and shows that point with a
 * beam, world-space lines and a sprite. update() places the beam and then renews the target, which
 * fireShot(), playFireSound() and drawHud() all test before acting. Without a target a shot only
 * starts a timed red flash, which update() counts down and addToVisibleSet() turns into a light.
 * spawnExplosive() gives each shell its own adjusted description before the base class launches
 * it.
 */
#include "weapon/MA22Artillery.h"

#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "anim/SkinnedModel.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "gui/Draw2D.h"
#include "gui/PlayerHUD.h"
#include "physics/Raycast.h"
#include "render/GL.h"
#include "render/Light.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/GrenadeDesc.h"
#include "weapon/LaserNode.h"
#include "weapon/SmokeNode.h"

namespace zv {

namespace {

// Shared by both designation rays, so the ground search accepts the same groups as the view ray.
constexpr std::uint32_t designationGroups = 0x816BA;
// Not constant: the console variable bound in spawnExplosive() points here.
float hitSpread = 0.6f;

Ref<SoundEffect> artilleryRelativeSound(const char* path, float loudness) {
    Ref<SoundEffect> sound = loadSoundEffect(path, false);
    // A failed load is handed back as the invalid handle it is, without the settings.
    if (sound.isValid()) {
        sound->setLoudness(loudness);
        sound->setRelative(true);
    }
    return sound;
}

} // namespace

MA22Artillery::MA22Artillery() : GrenadeWeapon("base/weapon/ma22artillery.gren") {
    meshOffsetMatrix.rotateAboutAxis(180.0f, 1);
    laserTexture = getTexture("base/weapon/ma22artillery/laser.tga", true);
    if (laserTexture.isValid())
        laserTexture->contextUpload(true);
    setMuzzleEffect("base/particle/muzzle/fpsMA22artillery.pfx");
    for (const char* file :
         {"base/sound/weapons/ma22artillery/fire1.wav", "base/sound/weapons/ma22artillery/fire2.wav",
          "base/sound/weapons/ma22artillery/fire3.wav", "base/sound/weapons/ma22artillery/fire4.wav"})
        addFireSound(file);
    for (int i = 0; i < fireSounds.size(); ++i)
        if (fireSounds.at(i).isValid())
            fireSounds.at(i)->setLoudness(3000.0f);
    reloadSound = artilleryRelativeSound("base/sound/weapons/ma22artillery/reload.wav", 1000.0f);
    readySound = artilleryRelativeSound("base/sound/weapons/ar55/ready.wav", 1000.0f);
    dryFireSound = artilleryRelativeSound("base/sound/weapons/shared/emptyclick.wav", 500.0f);
    exclusiveAim = false;
    laser.reset(new LaserNode);
    laser->color[0] = 1.0f;
    laser->color[1] = 0.0f;
    laser->color[2] = 0.0f;
    laser->color[3] = 0.04f;
    laser->width = 1.6f;
    // Equal to the length update() gives the beam, so the core's far end fades out completely. The
    // width above makes it 0.016 units thick.
    laser->range = 10.0f;
    weaponLength = 2.2f;
    flashTime = 0.0f;
    flashLight.reset(new Light);
    flashLight->setFlickerAmount(4.0f);
    flashLight->setRadius(2.0f);
    // Takes the beam's colour, so the laser has to be created and coloured first.
    flashLight->setColor(laser->color[0], laser->color[1], laser->color[2]);
    flashLight->setFlickerMode(2);
    flashLight->setFlickerSpeed(5.0f);
    // A failed setup is only logged and construction goes on; beamTransform() copes with a missing
    // muzzle bone.
    if (!setup("base/weapon/ma22artillery/player_artillery.mesh",
               "base/weapon/ma22artillery/animation/player_artillery.skel",
               "base/weapon/ma22artillery/animation/artillery.alogic", "Camera_jt", "muzzle_jt", std::string(),
               std::string()))
        errorLog.write("failed to init ", "MA22 ARTILLERY LAUNCHER", " animations!\n");
    // The launcher does not smoke, and its model carries its own sway.
    mSmoke = Ref<SmokeNode>();
    mUseWeaponBob = false;
    meleeEnabled = false;
}

MA22Artillery::~MA22Artillery() {
    flashLight.release();
    laser.release();
    laserTexture.release();
}

Matrix4 MA22Artillery::beamTransform() const {
    // A view model without its muzzle bone places the beam from the
    // muzzle the weapon would fire from.
    if (!mMuzzleBone)
        return getMuzzleTransform();
    Matrix4 m = getViewModelTransform();
    // Carries the bone from the model's space into the world.
    Matrix4::multiply(m, m, mMuzzleBone->world);
    return m;
}

void MA22Artillery::update(float dt, bool visible) {
    GrenadeWeapon::update(dt, visible);
    // Out of view, the beam, the flash timer and the target all keep their last values.
    if (!visible)
        return;
    const Matrix4 m = beamTransform();
    // With w 0 the transform turns the offset without moving it, so "below" follows the muzzle's
    // own axes.
    Vector4 below(0.0f, -0.2f, 0.0f, 0.0f);
    below.transform(m);
    const Vector4 start(m.M[12] + below.x, m.M[13] + below.y, m.M[14] + below.z, m.M[15]);
    laser->start = start;
    // The muzzle's third axis serves only while there is no target, as on the first visible frame.
    Vector4 dir(m.M[8], m.M[9], m.M[10], m.M[11]);
    if (targetPoint.isValid())
        dir = (*targetPoint - start).normalized();
    laser->end =
        Vector4(start.x + 10.0f * dir.x, start.y + 10.0f * dir.y, start.z + 10.0f * dir.z, start.w + dir.w);
    // Runs on below zero; the flash is on only while the value is positive.
    flashTime -= dt;
    if (flashTime > 0.0f) {
        // The light sits 0.1 behind the beam's start, on the side away from the target.
        flashLight->setPosition(
            Vector4(start.x - 0.1f * dir.x, start.y - 0.1f * dir.y, start.z - 0.1f * dir.z, 1.0f));
        flashLight->update(dt);
    }
    // Comes last, so the beam set above aims at the point found on the previous visible frame.
    designate();
}

void MA22Artillery::designate() {
    const Vector4 origin(transform.M[12], transform.M[13], transform.M[14], 1.0f);
    // The placement's third axis points backwards, hence the signs. With w 0, adding a multiple of
    // it to origin leaves a point.
    const Vector4 view(-transform.M[8], -transform.M[9], -transform.M[10], 0.0f);
    NxRaycastHit hit;
    if (raycastClosestShape(hit, Ray(origin, view), designationGroups, NX_RAYCAST_IMPACT, NX_STATIC_SHAPES)) {
        setTargetPoint(Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f));
        return;
    }
    const Vector4 ahead = origin + view * 500.0f;
    const Vector4 down(0.0f, -1.0f, 0.0f, 0.0f);
    // The view ray met nothing, so the ground is sought straight down from 500 units ahead.
    if (raycastClosestShape(hit, Ray(ahead, down), designationGroups, NX_RAYCAST_IMPACT, NX_STATIC_SHAPES)) {
        setTargetPoint(Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f));
        return;
    }
    // Every path thus sets a target. From (0, 10, 0) looking level along -z with no hits, ahead is
    // (0, 10, -500) and the target (0, -590, -500).
    setTargetPoint(Vector4(ahead.x, ahead.y - 600.0f, ahead.z, 1.0f));
}

void MA22Artillery::fireShot() {
    if (targetPoint.isValid()) {
        GrenadeWeapon::fireShot();
        return;
    }
    // The base is not called, so no shell is launched. The full fireStopFade is the signal MiniGun
    // also gives for a shot it cannot fire.
    flashTime = 1.0f;
    fireStopFade = 1.0f;
}

void MA22Artillery::playFireSound(int shots) {
    // The same test as in fireShot(), so a refused shot makes no firing sound.
    if (targetPoint.isValid())
        GrenadeWeapon::playFireSound(shots);
}

Ref<ExplosiveObject> MA22Artillery::spawnExplosive(const Ref<GrenadeDesc>& desc) {
    // Bound once, on the first call, even when that call has no description.
    static const auto spreadVariable = bindConsoleVariable("ma22.hit-spread", &hitSpread);
    if (desc.isNull())
        return {};
    // The timers change with every shell of a burst. Writing them into the shared description
    // would add each shell's delay to those before it.
    Ref<GrenadeDesc> copy(new GrenadeDesc(*desc));
    const float b = static_cast<float>(burstCount);
    // With burstCount 2 and the default spread, homing starts 1.2 later and propulsion stops 0.3
    // later; with 0 both stay as described.
    copy->homingStartTimer += b * hitSpread;
    copy->propulsionStopTimer += b * hitSpread * 0.25f;
    return GrenadeWeapon::spawnExplosive(copy);
}

void MA22Artillery::addToVisibleSet(VisibleSet& set) {
    // Hides weapon, beam and flash together for the last twentieth of the lowering: from 0.38 on
    // when it lasts 0.4.
    if (lowerTimer.active && lowerTimer.elapsed >= 0.95f * lowerTimer.duration)
        return;
    GrenadeWeapon::addToVisibleSet(set);
    set.addRenderNode(laser.get());
    if (flashTime > 0.0f)
        set.addLight(flashLight);
}

void MA22Artillery::drawHud() {
    if (targetPoint.isNull())
        return;
    const Vector4 p = *targetPoint;
    glPushAttrib(GL_ENABLE_BIT);
    // The lines are drawn in world space, before begin2D(), and the depth test lets nearer
    // surfaces hide them.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    // One line rises 8 units from the target; two others cross at it, each 6 units long.
    glVertex3f(p.x, p.y, p.z);
    glVertex3f(p.x, p.y + 8.0f, p.z);
    glVertex3f(p.x - 3.0f, p.y, p.z);
    glVertex3f(p.x + 3.0f, p.y, p.z);
    glVertex3f(p.x, p.y, p.z - 3.0f);
    glVertex3f(p.x, p.y, p.z + 3.0f);
    glEnd();
    const float a = begin2D();
    Matrix4 pv;
    Matrix4::multiply(pv, *getProjectionMatrix(), *getViewMatrix());
    Vector4 screen;
    if (!projectToScreen(pv, p, screen, true))
        screen = Vector4(0.5f, 0.5f, 0.0f, 0.0f);
    if (laserTexture.isValid() && laserTexture->getTextureID() != 0) {
        glEnable(GL_TEXTURE_2D);
        laserTexture->bind();
        // White replaces the red of the lines, which would otherwise tint the texture.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        // x is stretched by the width begin2D() returned while the half size of 0.05 is not, so
        // the sprite stays square on a wide screen.
        const float x = a * screen.x, y = screen.y;
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f), glVertex2f(x - 0.05f, y - 0.05f);
        glTexCoord2f(0.0f, 1.0f), glVertex2f(x - 0.05f, y + 0.05f);
        glTexCoord2f(1.0f, 1.0f), glVertex2f(x + 0.05f, y + 0.05f);
        glTexCoord2f(1.0f, 0.0f), glVertex2f(x + 0.05f, y - 0.05f);
        glEnd();
    }
    end2D();
    // The current colour is not among the saved enable flags, so it is put back to white by hand.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopAttrib();
}

} // namespace zv
