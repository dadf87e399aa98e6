// The explosives: description files, meshes, sounds; automatic turrets.

#include "tools/content/Explosives.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "tools/content/ContentWriters.h"
#include "tools/content/ExplosiveFiles.h"
#include "tools/content/Geometry.h"
#include "tools/content/Units.h"
#include "world/AutoTurretObject.h"
#include "world/Level.h"

namespace content {

namespace {

const std::string metal = "base/texturelib/samples/brushed_steel.mat";
const std::string plate = "base/texturelib/samples/metal_plate.mat";

// A model of one box about its origin, x, y, z the half sizes.
void writeBoxModel(const std::string& name, float x, float y, float z, const std::string& material) {
    Part body{"body", material, {}};
    body.geometry.box(-x, -y, -z, x, y, z, 2.0f * std::max(x, std::max(y, z)));
    writeMesh(explosiveFolder + name + ".mesh", {body});
}

void writeMeshes() {
    // The stick grenade: a handle with a head, lying along z. Its body is
    // made of its first part's material: the wooden handle's, which stops its
    // tumbling over the ground within a few steps of where it lands (the steel
    // head's would let it roll on for tens of metres).
    Part head{"head", metal, {}}, handle{"handle", "base/texturelib/samples/crate.mat", {}};
    head.geometry.box(-0.04f, -0.04f, 0.12f, 0.04f, 0.04f, 0.22f, 0.1f);
    handle.geometry.box(-0.015f, -0.015f, -0.2f, 0.015f, 0.015f, 0.12f, 0.1f);
    writeMesh(explosiveFolder + "stickgrenade.mesh", {handle, head});
    writeBoxModel("handbomb", 0.08f, 0.08f, 0.08f, plate);
    // Shells and rockets fly nose first along -z.
    writeBoxModel("shell", 0.08f, 0.08f, 0.35f, metal);
    writeBoxModel("rocket", 0.1f, 0.1f, 0.55f, plate);
    writeBoxModel("marble", 0.03f, 0.03f, 0.03f, metal);
    writeBoxModel("lavabomb", 0.35f, 0.35f, 0.35f, plate);
}

void writeSounds() {
    // Two blasts: a noise burst falling away over a low rumble.
    for (int i = 0; i < 2; ++i) {
        const float rate = i == 0 ? 900.0f : 700.0f;
        const std::string path = explosiveSoundFolder + "blast" + std::to_string(i + 1) + ".wav";
        report(writeSound(path, 2.0f,
                          [rate](float t) {
                              const float fade = std::exp(-3.0f * t);
                              return fade * (0.7f * noiseAt(t, rate) + 0.3f * std::sin(2 * pi * 45.0f * t));
                          }),
               path);
    }
    std::string path = explosiveSoundFolder + "bounce.wav";
    report(writeSound(path, 0.25f,
                      [](float t) { return std::exp(-25.0f * t) * (0.6f * noiseAt(t, 3000.0f) +
                                                                   0.4f * std::sin(2 * pi * 420.0f * t)); }),
           path);
    // A falling whistle for incoming shells.
    path = explosiveSoundFolder + "incoming.wav";
    report(writeSound(path, 1.5f,
                      [](float t) {
                          const float f = 1400.0f - 500.0f * t;
                          return 0.4f * std::sin(2 * pi * f * t) * std::min(1.0f, t * 4.0f);
                      }),
           path);
}

} // namespace

void buildExplosives() {
    writeMeshes();
    writeSounds();
    for (const ExplosiveFile& file : explosiveFiles()) {
        makeParent(file.path);
        std::ofstream out(file.path, std::ios::binary);
        out << file.text;
        out.close();
        report(static_cast<bool>(out), file.path);
    }
}

void placeTurret(LevelPlan& plan, const std::string& name, zv::WeaponType type, const zv::Vector4& at,
                 const std::string& targetName) {
    zv::Ref<zv::AutoTurretObject> turret(new zv::AutoTurretObject);
    turret->setName(name);
    zv::Matrix4 placement;
    placement.M[12] = units(at.x), placement.M[13] = units(at.y), placement.M[14] = units(at.z);
    if (!turret->initWeapon(type, placement)) {
        std::fprintf(stderr, "content_builder: cannot place the turret %s in %s\n", name.c_str(), plan.name.c_str());
        ++failures;
        return;
    }
    // A slight spread about the target; the record keeps the target's name.
    turret->spread[0] = 0.02f;
    turret->spread[1] = 0.02f;
    for (std::uint32_t i = 0; i < plan.level->allObjects.size(); ++i)
        if (plan.level->allObjects[i].isValid() && plan.level->allObjects[i]->getName() == targetName)
            turret->setTarget(plan.level->allObjects[i]);
    if (turret->getTarget().isNull()) {
        std::fprintf(stderr, "content_builder: the turret %s finds no %s\n", name.c_str(), targetName.c_str());
        ++failures;
    }
    addObject(plan, turret);
}

} // namespace content
