#pragma once
// The first-person view models: a gun and the arm holding it, made of boxes
// bound to the bones of a small rig, with the short animation clips and the
// animation logic that the animated weapon plays.
//
// A view model is described first (gunViewModel) and then written
// (writeViewModel): the mesh with its rig sidecar, the skeleton, one .anim
// per clip and the .alogic naming each clip's state. The description is
// plain data, so a test can drop a clip, rename a bone or shorten a clip
// before writing its own copy.
//
// Model space: the eye looks along -z with y up; the "Camera_jt" bone sits
// where the eye is at rest, so everything is placed relative to it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace content {

struct ViewModelBone {
    std::string name;
    // Relative to the parent at rest.
    std::array<float, 3> position;
    // -1: a root.
    std::int32_t parent;
};

// A box of one chunk bound wholly to one bone, in model space at rest.
struct ViewModelBox {
    std::string chunk;
    std::int32_t bone;
    std::array<float, 3> min, max;
};

// How a clip moves one bone at a moment: an offset from its rest position
// (in the parent's space) and turns in degrees about x (pitch), y (yaw) and
// z (roll), applied yaw, then pitch, then roll.
struct BoneMotion {
    std::array<float, 3> offset{0.0f, 0.0f, 0.0f};
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
};

struct ViewModelClip {
    // The state of the logic that plays it, and the clip's file name in the
    // animation folder.
    std::string state;
    std::string file;
    float length;
    // The rest of the state's line in the logic ("Default", "Once",
    // "AnimOnce", "OnlyFrom Aim" ...).
    std::string options;
    // Fills one motion per bone (all at rest on entry) for time t in
    // [0, length].
    std::function<void(float t, std::vector<BoneMotion>& bones)> motion;
};

struct ViewModel {
    std::string meshPath;
    std::string skeletonPath;
    std::string logicPath;
    // Where the clips go ("…/animation/").
    std::string animationFolder;
    std::vector<ViewModelBone> bones;
    std::vector<ViewModelBox> boxes;
    // Chunk name and its material file, for the rig sidecar.
    std::vector<std::pair<std::string, std::string>> materials;
    std::vector<ViewModelClip> clips;
};

// The Colt's view model at the paths the game loads it from: bones "root",
// "Camera_jt", "gun_jt", "muzzle_jt" and "hammer_jt"; clips for Idle,
// Fidget, Run, Aim, Draw, Fire, AimFire, Reload, JamReload, Melee1, Melee2
// and Lowered.
ViewModel gunViewModel();

// The index of the named bone, -1 without one.
std::int32_t findViewModelBone(const ViewModel& model, const std::string& name);

// Writes the mesh (and its rig sidecar), the skeleton, the clips and the
// logic; false when any could not be written.
bool writeViewModel(const ViewModel& model);

// The Colt's view model with its materials and texture.
void buildViewModels();

} // namespace content
