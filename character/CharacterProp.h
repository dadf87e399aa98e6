#pragma once
// Props a character shows on its body: the weapon in its hands, a grenade on
// the belt, a glowing laser, hats and packs. Each comes from one Item block
// of the character's description; it may ride a skeleton bone and may be
// dropped into the world as a level object when the character dies.
//
//     zv::Ref<zv::CharacterProp> prop = zv::createCharacterProp(*item);
//     if (prop->mesh.isValid()) ...          // something to draw
//
// The known weapon names ("Springfield" ... "MP34" exactly, "G98K" without
// regard to letter case or slash kind) take the mesh of the weapon's pick-up
// item, so that the prop looks like what the player picks up; "Laser" (also
// in any case) makes a green laser beam; any other name loads one of the
// item's meshes, as a physical object when the item drops.
//
// A prop owns the object made for it until the character drops it into the
// level (the character then clears `object`); one never dropped goes with
// the prop.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "core/Matrix.h"
#include "core/Ref.h"

namespace zv {

class LaserNode;
class Object;
struct GuyItem;

struct CharacterProp {
    CharacterProp() = default;
    CharacterProp(const CharacterProp&) = delete;
    CharacterProp& operator=(const CharacterProp&) = delete;
    ~CharacterProp();

    // Left to the attaching character.
    std::int32_t slot = 0;
    bool visible = true;
    bool droppable = true;
    bool shield = false;
    std::string name;
    // The pick-up item or mesh object made for the prop.
    Ref<Object> object;
    // What is drawn.
    Ref<MeshInstance> mesh;
    float lifespan = -1.0f;
    std::int16_t dropOdds = 100;
    float armorOdds = 0.0f;
    // The beam of a "Laser" prop.
    Ref<LaserNode> laser;
    // `transform` places the prop relative to its bone.
    bool hasTransform = false;
    Matrix4 transform;

    // The pose bone the prop rides on; null when none. Not owned.
    PoseBone* bone = nullptr;
};

// A prop for the item (see above). Never empty.
Ref<CharacterProp> createCharacterProp(const GuyItem& item);

} // namespace zv
