#pragma once
// The collision groups of the game's shapes (0 to 31). Ray casts select
// groups with a 32-bit mask of the same numbering.

#include <cstdint>

namespace zv {

enum CollisionGroup : std::uint16_t {
    NVX_OBJECT_GROUP = 1,
    NVX_TRIGGER_GROUP = 2,
    NVX_ROOM_GROUP = 3,
    NVX_PLAYER_GROUP = 4,
    NVX_NPC_GROUP = 5,
    NVX_WATER_GROUP = 6,
    NVX_TREE_GROUP = 7,
    NVX_WIDGET_GROUP = 8,
    GroundEmitterRaycastGroup = 8,
    NVX_THROWN_OBJECT_GROUP = 9,
    NVX_RAGDOLL_GROUP = 10,
    NVX_SELECTION_GROUP = 11,
    NVX_ITEM_GROUP = 12,
    NVX_SOLID_BLOCKER_GROUP = 13,
    NVX_CHARACTER_BLOCKER_GROUP = 14,
    NVX_NPC_BLOCKER_GROUP = 15,
    NVX_VIS_BLOCKER_GROUP = 16,
    NVX_BULLET_BLOCKER_GROUP = 17,
    NVX_PLAYER_BLOCKER_GROUP = 18,
    NVX_ARROW_GROUP = 19,
    NVX_BUILDING_EDIT_GROUP = 20,
    NVX_PARTICLE_GROUP = 21,
    NVX_GHOST_GROUP = 22,
    NVX_APEX_EMITTERS_GROUP = 23,
    NVX_APEX_WEAPON_GROUP = 24,
    NVX_APEX_WIND_GROUP = 25,
    NVX_FOOTSTEP_FF_GROUP = 26,
    NX_APEX_WIND_FLUTTER_GROUP = 27,
    NVX_APEX_BLOCKER_GROUP = 28,
    NVX_APEX_SPH_EMITTERS_GROUP = 29,
};

} // namespace zv
