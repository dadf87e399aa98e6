#include "tools/content/GrenadeViewModel.h"

#include <cmath>
#include <string>
#include <vector>

#include "tools/content/ContentWriters.h"

namespace content {

namespace {

constexpr char grenadeFolder[] = "base/weapon/grenade/";

enum GrenadeBone : std::int32_t { grenadeRootBone, grenadeCameraBone, handBone, propBone };

// The hand at rest: low and to the left, well below the bottom of the view
// (about 65 degrees under the line of sight), so that only the throw shows
// it. The eye ("Camera_jt") is the model's origin.
constexpr std::array<float, 3> handRest{-0.25f, -0.75f, -0.35f};
constexpr std::array<float, 3> gripInHand{0.0f, 0.05f, 0.0f};

// A box around a point of the model at rest.
ViewModelBox around(const char* chunk, std::int32_t bone, std::array<float, 3> at, std::array<float, 3> min,
                    std::array<float, 3> max) {
    for (std::size_t a = 0; a < 3; ++a) {
        min[a] += at[a];
        max[a] += at[a];
    }
    return {chunk, bone, min, max};
}

} // namespace

ViewModel stickGrenadeViewModel() {
    ViewModel m;
    m.meshPath = std::string(grenadeFolder) + "player_grenade.mesh";
    m.animationFolder = std::string(grenadeFolder) + "animation/";
    m.skeletonPath = m.animationFolder + "player_grenade.skel";
    m.logicPath = m.animationFolder + "grenade.alogic";
    m.bones = {
        {"root", {0.0f, 0.0f, 0.0f}, -1},
        {"Camera_jt", {0.0f, 0.0f, 0.0f}, grenadeRootBone},
        {"lt_hand", handRest, grenadeRootBone},
        {"lt_prop", gripInHand, handBone},
    };
    const std::array<float, 3> grip{handRest[0] + gripInHand[0], handRest[1] + gripInHand[1],
                                    handRest[2] + gripInHand[2]};
    m.boxes = {
        around("grenade", propBone, grip, {-0.012f, -0.06f, -0.012f}, {0.012f, 0.12f, 0.012f}), // handle
        around("grenade", propBone, grip, {-0.032f, 0.12f, -0.032f}, {0.032f, 0.2f, 0.032f}),   // head
        around("player_arm", handBone, handRest, {-0.045f, -0.05f, -0.04f}, {0.045f, 0.05f, 0.04f}), // fist
        around("player_arm", handBone, handRest, {-0.04f, -0.4f, -0.04f}, {0.04f, -0.05f, 0.18f}),   // forearm
    };
    m.materials = {{"grenade", "base/weapon/coltnavy/coltnavy_gun.mat"},
                   {"player_arm", "base/weapon/coltnavy/coltnavy_arm.mat"}};

    using Bones = std::vector<BoneMotion>;
    // Every state but the throw holds the hand at rest.
    const auto rest = [](float, Bones&) {};
    // The throw, fitted to the gun file's fire time: the grenade leaves at
    // the pull, and the hand follows through from high on the left forward
    // and down out of sight, the view dipping with it; the hand is empty
    // until it is back at rest.
    const auto throwMotion = [](float t, Bones& b) {
        const float swing = smoothStep(t / 0.4f);
        const float back = smoothStep((t - 0.4f) / 0.5f);
        b[handBone].offset = {0.05f * (1.0f - swing), 0.85f * (1.0f - swing) - 0.1f * swing * (1.0f - back),
                              -0.1f - 0.15f * swing * (1.0f - back) + 0.1f * back};
        b[handBone].pitch = -60.0f * swing * (1.0f - back);
        if (t < 1.0f)
            b[propBone].offset = {0.0f, -10.0f, 0.0f};
        b[grenadeCameraBone].pitch = -3.0f * std::sin(pi * clamp01(t / 0.6f));
    };
    m.clips = {
        {"Idle", "idle.anim", 1.0f, "Default", rest},
        {"Fidget", "fidget.anim", 0.5f, "Once", rest},
        {"Run", "run.anim", 0.5f, "", rest},
        {"Aim", "aim.anim", 0.5f, "", rest},
        {"Draw", "draw.anim", 0.5f, "Once", rest},
        {"Fire", "fire.anim", 1.0f, "Once", throwMotion},
        {"AimFire", "aimfire.anim", 1.0f, "Once OnlyFrom Aim", throwMotion},
        {"Reload", "reload.anim", 0.5f, "Once", rest},
        {"JamReload", "jamreload.anim", 0.5f, "Once", rest},
        {"Melee1", "melee1.anim", 0.5f, "Once", rest},
        {"Melee2", "melee2.anim", 0.5f, "Once", rest},
        {"Lowered", "lowered.anim", 0.5f, "AnimOnce", rest},
    };
    return m;
}

} // namespace content
