#pragma once
// The skeleton of the generated character, shared by the program that writes
// its skeleton and animations (anim_fixtures) and the one that models its
// body over it (content_builder).
//
// Units are metres, y is up and the character faces +z. Every bind rotation
// is the identity, so a bone's model-space bind position is the sum of the
// offsets up its chain. The arms stand out sideways in the bind pose.

namespace cindervale::character {

struct Bone {
    const char* name;
    int parent; // -1: root
    float x, y, z;
};

// The bone order is the order of the keys in every animation.
inline constexpr Bone bones[] = {
    {"pelvis", -1, 0.0f, 1.0f, 0.0f},      {"spine", 0, 0.0f, 0.1f, 0.0f},
    {"spine1", 1, 0.0f, 0.15f, 0.0f},      {"chest", 2, 0.0f, 0.15f, 0.0f},
    {"neck", 3, 0.0f, 0.15f, 0.0f},        {"head", 4, 0.0f, 0.1f, 0.02f},
    {"l_clavicle", 3, 0.05f, 0.1f, 0.0f},  {"l_upperarm", 6, 0.15f, 0.0f, 0.0f},
    {"l_forearm", 7, 0.28f, 0.0f, 0.0f},   {"l_hand", 8, 0.25f, 0.0f, 0.0f},
    {"r_clavicle", 3, -0.05f, 0.1f, 0.0f}, {"r_upperarm", 10, -0.15f, 0.0f, 0.0f},
    {"r_forearm", 11, -0.28f, 0.0f, 0.0f}, {"r_hand", 12, -0.25f, 0.0f, 0.0f},
    {"l_thigh", 0, 0.1f, -0.05f, 0.0f},    {"l_calf", 14, 0.0f, -0.45f, 0.0f},
    {"l_foot", 15, 0.0f, -0.43f, 0.0f},    {"l_toe", 16, 0.0f, -0.07f, 0.12f},
    {"r_thigh", 0, -0.1f, -0.05f, 0.0f},   {"r_calf", 18, 0.0f, -0.45f, 0.0f},
    {"r_foot", 19, 0.0f, -0.43f, 0.0f},    {"r_toe", 20, 0.0f, -0.07f, 0.12f},
};
constexpr int boneCount = sizeof(bones) / sizeof(bones[0]);

// The bind-time model-space position of a bone.
inline void bindPosition(int bone, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    for (int b = bone; b >= 0; b = bones[b].parent) {
        out[0] += bones[b].x;
        out[1] += bones[b].y;
        out[2] += bones[b].z;
    }
}

} // namespace cindervale::character
