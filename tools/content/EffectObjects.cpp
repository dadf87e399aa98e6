// Effect objects and what they play: the effect files (EffectObjectFiles),
// their particle systems, the blasts' artillery effect and sounds, and the
// laser speckle; placing effect objects and particle emitters in levels.

#include "tools/content/EffectObjects.h"

#include <cmath>
#include <fstream>
#include <string>

#include "effects/EffectObject.h"
#include "effects/ExplosionBlast.h"
#include "effects/PEffectFileWriter.h"
#include "effects/PHabit.h"
#include "effects/ParticleObject.h"
#include "effects/PartFileWriter.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/EffectObjectFiles.h"
#include "tools/content/Units.h"

namespace content {

namespace {

// The additive systems (the spark shower, the portal flash, the artillery fire) draw with this
// picture, and the alpha-blended ones (both smokes and the clods) with the next.
const std::string sparksTexture = "base/particle/demo/sparks.tga";
const std::string smokeTexture = "base/particle/demo/smoke.tga";

// Hot sparks that fall and cool: emitted over two seconds, each living
// about a second.
zv::PartFileWriter sparkShower() {
    zv::PartFileWriter part;
    // At 60 sparks a second the count of 120 is used up in 120 / 60 = 2 seconds, so the count and
    // the rate have to change together if the shower is to keep its length.
    part.key("Count", 120u).key("GenerationRate", 60.0f).key("OneShot");
    part.key("Size", 0.12f).key("CrossLength", 3.0f).key("CrossSprite");
    part.key("Texture", sparksTexture).key("BlendAdd").key("NoFog");
    zv::PHabitExplode burst;
    burst.Speed = 3.0f;
    burst.SpeedVariation = 0.5f;
    zv::PHabitGravity fall;
    fall.Acceleration = -9.8f;
    zv::PHabitColorFade cool;
    cool.FadeInTime = 0.0f;
    cool.FadeOutTime = 0.5f;
    cool.LifeTime = 1.2f;
    cool.PrimaryColor = zv::Vector4(1.0f, 0.45f, 0.1f, 0.0f);
    cool.SecondaryColor = zv::Vector4(1.0f, 1.0f, 0.7f, 0.0f);
    // The habits that give and change the velocity go in before PHabitMove. The other systems keep
    // this order too, except that the clods end with PHabitPhysicsMove instead.
    part.habit(burst).habit(fall).habit(cool).habit(zv::PHabitMove());
    return part;
}

// A pale blue burst at a portal's heart.
zv::PartFileWriter portalFlash() {
    zv::PartFileWriter part;
    // No GenerationRate is written here, unlike the spark shower, whose rate is what spreads its
    // sparks over time.
    part.key("Count", 40u).key("OneShot").key("Size", 0.3f);
    part.key("Texture", sparksTexture).key("BlendAdd").key("NoFog");
    zv::PHabitExplode burst;
    burst.Speed = 2.5f;
    burst.SpeedVariation = 0.4f;
    zv::PHabitColorFade fade;
    fade.FadeInTime = 0.05f;
    fade.FadeOutTime = 0.6f;
    fade.LifeTime = 1.0f;
    fade.PrimaryColor = zv::Vector4(0.3f, 0.6f, 1.0f, 0.0f);
    fade.SecondaryColor = zv::Vector4(0.9f, 0.95f, 1.0f, 0.0f);
    part.habit(burst).habit(fade).habit(zv::PHabitMove());
    return part;
}

// Dark smoke rising for ever from a vent.
zv::PartFileWriter ventSmoke() {
    zv::PartFileWriter part;
    // There is no OneShot key, as the vent must not run dry. With 8 puffs a second living 4.5
    // seconds, about 36 are alive at once, just under the count of 40. A longer life or a higher
    // rate needs a higher count, or the plume has no particle free for its next puff.
    part.key("Count", 40u).key("GenerationRate", 8.0f).key("Size", 0.9f).key("SizeVariation", 0.3f);
    part.key("RotationVariation", 1.0f).key("Texture", smokeTexture).key("BlendAlpha");
    zv::PHabitShoot rise;
    rise.Direction = zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    rise.Angle = 15.0f;
    rise.Speed = 0.7f;
    rise.SpeedVariation = 0.3f;
    zv::PHabitGrow grow;
    grow.InitialSize = 0.6f;
    grow.FinalSize = 2.2f;
    // The growth takes 4.0 of the puff's 4.5 seconds, so it reaches its full size shortly before
    // it dies.
    grow.GrowLength = 4.0f;
    zv::PHabitColorFade fade;
    fade.FadeInTime = 0.4f;
    fade.FadeOutTime = 2.0f;
    fade.LifeTime = 4.5f;
    fade.PrimaryColor = zv::Vector4(0.25f, 0.24f, 0.22f, 0.0f);
    fade.SecondaryColor = zv::Vector4(0.45f, 0.44f, 0.42f, 0.0f);
    part.habit(rise).habit(grow).habit(fade).habit(zv::PHabitMove());
    return part;
}

// The artillery explosion: a flash of fire, a billow of smoke and clods of
// earth.
zv::PartFileWriter artilleryFire() {
    zv::PartFileWriter part;
    part.key("Count", 30u).key("OneShot").key("Size", 1.5f).key("SizeVariation", 0.5f);
    part.key("Texture", sparksTexture).key("BlendAdd").key("NoFog");
    zv::PHabitExplode burst;
    burst.Speed = 6.0f;
    burst.SpeedVariation = 0.5f;
    zv::PHabitDrag drag;
    // Halving the speed every 0.3 seconds takes the burst from 6 to about 1 by the end of its 0.8
    // second life, so the fire stops near the blast instead of flying on.
    drag.HalfLife = 0.3f;
    zv::PHabitColorFade fade;
    fade.FadeInTime = 0.0f;
    fade.FadeOutTime = 0.5f;
    fade.LifeTime = 0.8f;
    fade.PrimaryColor = zv::Vector4(1.0f, 0.5f, 0.1f, 0.0f);
    fade.SecondaryColor = zv::Vector4(1.0f, 0.9f, 0.5f, 0.0f);
    part.habit(burst).habit(drag).habit(fade).habit(zv::PHabitMove());
    return part;
}

zv::PartFileWriter artillerySmoke() {
    zv::PartFileWriter part;
    part.key("Count", 20u).key("OneShot").key("Size", 2.5f).key("SizeVariation", 0.5f);
    part.key("RotationVariation", 1.0f).key("Texture", smokeTexture).key("BlendAlpha");
    zv::PHabitExplode burst;
    burst.Speed = 2.0f;
    burst.SpeedVariation = 0.5f;
    zv::PHabitGrow grow;
    grow.InitialSize = 1.0f;
    grow.FinalSize = 4.0f;
    grow.GrowLength = 3.0f;
    // Only the times are set, without the two colours a PHabitColorFade gets in the other systems.
    zv::PHabitAlphaFade fade;
    fade.FadeInTime = 0.1f;
    fade.FadeOutTime = 2.0f;
    fade.LifeTime = 3.0f;
    part.habit(burst).habit(grow).habit(fade).habit(zv::PHabitMove());
    return part;
}

// Clods of earth the blast throws up: bodies of the physics world that fall
// and bounce on whatever lies below them.
zv::PartFileWriter artilleryClods() {
    zv::PartFileWriter part;
    // Big enough that a clod falling back does not pass through a thin
    // floor between two steps.
    part.key("Count", 12u).key("OneShot").key("Size", 0.9f).key("SizeVariation", 0.2f);
    part.key("RotationVariation", 1.0f).key("Texture", smokeTexture).key("BlendAlpha");
    zv::PHabitShoot throwUp;
    throwUp.Direction = zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    throwUp.Angle = 50.0f;
    throwUp.Speed = 6.0f;
    throwUp.SpeedVariation = 0.3f;
    zv::PHabitColorFade fade;
    fade.FadeInTime = 0.0f;
    fade.FadeOutTime = 1.0f;
    fade.LifeTime = 4.0f;
    fade.PrimaryColor = zv::Vector4(0.22f, 0.17f, 0.11f, 0.0f);
    fade.SecondaryColor = zv::Vector4(0.3f, 0.24f, 0.16f, 0.0f);
    // This takes the place of PHabitMove, because the physics world moves the clods. Gravity is
    // switched on here, so no PHabitGravity is added, and Kinematic stays false so that the bodies
    // fall and bounce by themselves.
    zv::PHabitPhysicsMove fly;
    fly.Gravity = true;
    fly.Kinematic = false;
    part.habit(throwUp).habit(fade).habit(fly);
    return part;
}

void effectObjectWritePart(const std::string& path, const zv::PartFileWriter& part) {
    writeText(path, part.text());
}

// Writes the three systems first, then the effect that names them by the same paths. The energy
// guns' effects name fire.part and smoke.part in this folder as well, so renaming or moving them
// here means changing those paths too.
void writeArtillery() {
    const std::string folder = "base/particle/artilleryexplosion/";
    effectObjectWritePart(folder + "fire.part", artilleryFire());
    effectObjectWritePart(folder + "smoke.part", artillerySmoke());
    effectObjectWritePart(folder + "clods.part", artilleryClods());
    zv::PEffectFileWriter pfx;
    pfx.comment("The artillery explosion every blast with sound and effect starts.");
    pfx.system(folder + "fire.part").cacheSize(4);
    // The smoke starts one unit above the blast's point and the clods half a unit above it, while
    // the fire stays on the point itself.
    pfx.system(folder + "smoke.part").offset(0.0f, 1.0f, 0.0f).cacheSize(4);
    pfx.system(folder + "clods.part").offset(0.0f, 0.5f, 0.0f).cacheSize(4);
    writeText(zv::worldEffectsFile, pfx.text());
    // Four shell bursts: a crack, then a rumble that rolls away, each a
    // little lower than the one before.
    for (int i = 1; i <= 4; ++i) {
        const std::string path = std::string(zv::explosionSoundFolder) + "explosion" + std::to_string(i) + ".WAV";
        // The four files get the pitches 1.0, 0.92, 0.84 and 0.76.
        const float pitch = 1.0f - 0.08f * static_cast<float>(i - 1);
        report(writeSound(path, 2.0f,
                          [pitch](float t) {
                              // The crack keeps its noise rate in all four files and is down to
                              // about 5% after a tenth of a second. Only the rumble and the thump
                              // follow the pitch: the thump goes from 45 Hz in the first file to
                              // about 34 Hz in the fourth. The rumble fades slowest, and is near
                              // 1% when the two seconds end, so the sound is not cut off audibly.
                              const float crack = noiseAt(t, 9000.0f) * std::exp(-t * 30.0f);
                              const float rumble = noiseAt(t, 300.0f * pitch) * std::exp(-t * 2.2f) * 0.8f;
                              const float thump = std::sin(2 * pi * 45.0f * pitch * t) * std::exp(-t * 6.0f);
                              return 0.6f * crack + rumble + 0.5f * thump;
                          }),
               path);
    }
}

} // namespace

void buildEffectObjects() {
    effectObjectWritePart("base/particle/effects/sparkshower.part", sparkShower());
    effectObjectWritePart("base/particle/effects/portalflash.part", portalFlash());
    effectObjectWritePart(controlSmokeSystem, ventSmoke());
    writeArtillery();
    // The laser beam's sheath: bright specks on black, repeating.
    const std::string speckle = "base/texturelib/speckle.tga";
    report(writeImage(speckle, 64, 64, false,
                      [](float u, float v) {
                          // The picture spans 16 noise cells each way, and the 16 passed after the
                          // coordinates matches them so that the pattern repeats at the edges.
                          // Noise up to 0.7 stays black, 0.8 gives half brightness and 0.9 or more
                          // gives full white, which leaves only separate specks.
                          const float n = valueNoise(u * 16.0f, v * 16.0f, 16, 7u);
                          const float speck = clamp01((n - 0.7f) * 5.0f);
                          return Colour{speck, speck, speck};
                      }),
           speckle);
    for (const auto& [path, text] : effectObjectTexts())
        writeText(path, text);
}

// A file that does not load is reported and the plan stays as it was, so the level is still built
// without the object. The point's x, y and z each go through units(), and its w is not used.
void placeEffectObject(LevelPlan& plan, const std::string& file, const std::string& name, const zv::Vector4& at,
                       float yaw) {
    zv::Ref<zv::EffectObject> effect = zv::EffectObject::createFromFile(file, true);
    if (effect.isNull()) {
        report(false, file);
        return;
    }
    effect->setName(name);
    zv::Matrix4 pose;
    if (yaw != 0.0f)
        pose.rotate(yaw, 0.0f, 1.0f, 0.0f);
    // The position is set after the turn, so yaw turns the object on the spot and does not swing
    // its point around the level's origin.
    pose.setTranslation(zv::Vector3(units(at.x), units(at.y), units(at.z)));
    effect->setTransform(pose);
    addObject(plan, effect);
}

// Works like placeEffectObject but without a turn, and hands the emitter back. After a failed load
// nothing has been added to the plan and the returned Ref is empty, so a caller that changes the
// emitter has to test it first.
zv::Ref<zv::ParticleObject> placeParticleEmitter(LevelPlan& plan, const std::string& file, const std::string& name,
                                                 const zv::Vector4& at) {
    zv::Ref<zv::ParticleObject> emitter(new zv::ParticleObject);
    if (!emitter->loadFile(file)) {
        report(false, file);
        return {};
    }
    emitter->setName(name);
    zv::Matrix4 pose;
    pose.setTranslation(zv::Vector3(units(at.x), units(at.y), units(at.z)));
    emitter->setTransform(pose);
    addObject(plan, emitter);
    return emitter;
}

} // namespace content
