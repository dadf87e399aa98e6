#pragma once
// Props a character shows on its body: hats, packs, the weapon in its hands,
// a grenade on the belt. Each comes from one Item block of the character's
// description; it may ride a skeleton bone and may be dropped into the world
// as a level object when the character dies.
//
//     zv::Ref<zv::CharacterProp> prop = zv::createCharacterProp(*item);
//     if (prop.isValid()) ...               // the item's first mesh, if any
//
// Main thread only.

#include <cstdint>
#include <string>

#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "core/Matrix.h"
#include "core/Ref.h"

namespace zv {

class Object;
struct GuyItem;

struct CharacterProp {
    // The pose bone the prop rides on; null when none. Not owned.
    PoseBone* bone = nullptr;
    bool visible = true;
    bool drop = true;
    std::string name;
    // What stands for the prop in the world once dropped (a weapon item).
    Ref<Object> object;
    Ref<MeshInstance> meshInstance;
    float lifespan = -1.0f;
    std::uint16_t dropOdds = 100;
    // The prop carries a beam (a laser sight).
    bool hasRenderNode = false;
    float beamLength = 35.0f;
    bool hasOffset = false;
    Matrix4 offset;
};

// A prop from the item: its name, flags, odds and placement, and a mesh
// instance of its first mesh when that loads. Never empty.
Ref<CharacterProp> createCharacterProp(const GuyItem& item);

} // namespace zv
