#include "character/CharacterProp.h"

#include "anim/Mesh.h"
#include "character/GuyDesc.h"
#include "core/ConsoleVariable.h"
#include "core/FilePath.h"
#include "core/Random.h"
#include "physics/PhysicsNodeDesc.h"
#include "weapon/LaserNode.h"
#include "world/ItemObject.h"
#include "world/MeshObject.h"
#include "world/Object.h"

namespace zv {

namespace {

// Droppable props collide as a convex hull of their mesh, else as a box.
bool propConvex = true;

// A change of a weapon prop's placement after the item's own, in order.
struct PropStep {
    enum Kind { none, rotateX, rotateY, scale, translate } kind = none;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct WeaponProp {
    const char* name;
    ItemType itemType;
    // Whether the placement is applied even when the item gives none.
    bool placed;
    PropStep steps[4];
};

// The weapon names a prop may carry, with their pick-up item types (not
// weapon ids) and how the pick-up's mesh sits in the hand.
const WeaponProp weaponProps[] = {
    {"Springfield", 2, false, {}},
    {"HenryRifle", 9, false, {}},
    {"Maxim",
     14,
     true,
     {{PropStep::rotateX, 82.0f},
      {PropStep::rotateY, -2.0f},
      {PropStep::scale, 0.65f, 0.65f, 0.65f},
      {PropStep::translate, 0.0f, -2.75f, 1.36f}}},
    {"AR55", 8, false, {}},
    {"AMP60", 22, false, {}},
    {"FaceMeltingGun", 28, false, {}},
    {"WW1Artillery", 23, false, {}},
    {"Cannon", 27, false, {}},
    {"M7Rifle", 3, false, {}},
    {"DNGrSniper", 25, false, {}},
    {"DNGrPistol", 26, false, {}},
    {"Shotgun",
     17,
     true,
     {{PropStep::rotateX, 82.0f},
      {PropStep::rotateY, -2.0f},
      {PropStep::scale, 0.7f, 0.7f, 0.7f},
      {PropStep::translate, 0.0f, 1.0f, 1.083f}}},
    {"MorganJames", 6, false, {}},
    {"ColtNavy", 1, false, {}},
    {"Gewehr", 11, false, {}},
    {"Nagant", 10, false, {}},
    {"PotatoMasher", 18, true, {{PropStep::translate, 0.3f, 0.9f, 0.0f}, {PropStep::rotateX, 180.0f}}},
    {"MauserC96", 12, false, {}},
    {"Luger", 13, true, {{PropStep::rotateY, 120.0f}}},
    {"MP34", 7, true, {}},
};
// Matched without regard to letter case or slash kind.
constexpr ItemType g98kItemType = 20;

void applyStep(Matrix4& m, const PropStep& step) {
    switch (step.kind) {
    case PropStep::rotateX: m.rotateAboutAxis(step.x, 0); break;
    case PropStep::rotateY: m.rotateAboutAxis(step.x, 1); break;
    case PropStep::scale: m.scale(step.x, step.y, step.z); break;
    case PropStep::translate: m.translate(step.x, step.y, step.z); break;
    case PropStep::none: break;
    }
}

// The pick-up item of the type stands for the prop; its mesh is drawn.
void makeWeaponProp(CharacterProp& prop, ItemType itemType) {
    Ref<ItemObject> item = ItemObject::create(itemType);
    if (item.isNull())
        return;
    prop.mesh = item->getMeshInstance();
    prop.object.assign(item);
}

void makeLaserProp(CharacterProp& prop) {
    Ref<LaserNode> laser(new LaserNode);
    laser->color[0] = 0.3f;
    laser->color[1] = 1.0f;
    laser->color[2] = 0.3f;
    laser->color[3] = 0.3f;
    laser->width = 3.0f;
    laser->range = 35.0f;
    laser->glare = true;
    laser->speckleWidth = 1.0f;
    prop.laser = laser;
}

// Any other item: one of its meshes, chosen at random among several (all
// loaded first), as a physical object when it can be dropped.
void makeMeshProp(CharacterProp& prop, const GuyItem& item) {
    const std::size_t count = item.meshes.size();
    if (count == 0)
        return;
    const std::size_t chosen =
        count >= 2 ? static_cast<std::size_t>(globalRandom.rangeInt(0, static_cast<std::int32_t>(count) - 1)) : 0;
    if (item.drops) {
        static const auto convexVariable = bindConsoleVariable("prop.convex", &propConvex);
        PhysicsNodeDesc desc(1);
        desc.shapeGroup = 12;
        desc.setDensity(35.0f);
        const std::uint16_t shape = propConvex ? meshShapeConvex : meshShapeBox;
        if (count >= 2)
            for (const std::string& name : item.meshes)
                if (Ref<MeshObject> variant = MeshObject::create(name, shape, desc); variant.isValid())
                    variant.deleteObject();
        Ref<MeshObject> object = MeshObject::create(item.meshes[chosen], shape, desc);
        if (object.isValid()) {
            prop.mesh = object->getMeshInstance();
            prop.object.assign(object);
        }
        return;
    }
    for (const std::string& name : item.meshes)
        Mesh::load(name);
    Ref<Mesh> mesh = Mesh::load(item.meshes[chosen]);
    if (mesh.isValid())
        prop.mesh = MeshInstance::create(mesh, Ref<Mesh>());
}

} // namespace

CharacterProp::~CharacterProp() {
    // An object never dropped into the level keeps itself alive through its
    // own handle: it goes with the prop.
    if (object.isValid())
        object.deleteObject();
}

Ref<CharacterProp> createCharacterProp(const GuyItem& item) {
    Ref<CharacterProp> prop(new CharacterProp);
    prop->armorOdds = item.armorOdds;
    prop->dropOdds = static_cast<std::int16_t>(static_cast<std::uint16_t>(item.dropOdds & 0xffff));
    prop->droppable = item.drops;
    if (item.transformGiven) {
        prop->hasTransform = true;
        prop->transform = item.localTransform;
    }

    const WeaponProp* weapon = nullptr;
    for (const WeaponProp& known : weaponProps)
        if (item.name == known.name)
            weapon = &known;
    if (weapon) {
        makeWeaponProp(*prop, weapon->itemType);
        if (weapon->placed)
            prop->hasTransform = true;
        for (const PropStep& step : weapon->steps)
            applyStep(prop->transform, step);
    } else if (pathEquals(item.name, "G98K")) {
        makeWeaponProp(*prop, g98kItemType);
    } else if (pathEquals(item.name, "Laser")) {
        makeLaserProp(*prop);
    } else {
        makeMeshProp(*prop, item);
    }

    prop->name = item.name;
    prop->lifespan = item.lifespan;
    prop->visible = item.visible;
    prop->shield = item.shield;
    return prop;
}

} // namespace zv
