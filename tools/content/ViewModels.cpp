/*
 * Describes a first-person gun as plain data and writes it out as mesh, rig sidecar, skeleton,
 * clips and animation logic, together with the pictures and materials it uses. gunViewModel fills
 * the description in metres, with motions as functions of time; writeViewModel hands it to one
 * writer for each kind of file, and these convert lengths to world units as they write. The
 * position of a bone in the model's list is its identity throughout: boxes, parents, motions and
 * vertex bindings all refer to it by that index. buildViewModels runs the whole job and reports
 * the results.
 */
#include "tools/content/ViewModels.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "anim/Mesh.h"
#include "core/Stream.h"
#include "tools/ChunkArrays.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/Units.h"

namespace content {

namespace {

using tools::copyOut;

constexpr char coltFolder[] = "base/weapon/coltnavy/";

// The rig's bones, in file order.
enum ColtBone : std::int32_t { rootBone, cameraBone, gunBone, muzzleBone, hammerBone };

// The eye sits 0.1 up and 0.5 back from the model's origin; the gun's pivot
// (the top of the grip) is down and to the right of the line of sight, far
// enough out that the near plane leaves it whole.
constexpr std::array<float, 3> eyeRest{0.0f, 0.1f, 0.5f};
// Used both as the rest position of gun_jt and as the origin of the gun's boxes. The two must stay
// the same point, or the gun would turn about a place outside its grip.
constexpr std::array<float, 3> gunPivot{0.22f, -0.14f, -0.15f};

// 0 to 1 with gentle ends.
float ease(float x) {
    // The clamp lets callers pass times beyond their range and get the end value. An x of 0.25
    // gives 0.0625 * 2.5, about 0.156.
    x = clamp01(x);
    return x * x * (3.0f - 2.0f * x);
}

// Up quickly over `in`, held, down over `out` before the end.
float bump(float t, float length, float in, float out) {
    // With length 2, in 0.5 and out 0.6 it rises until 0.5, holds 1 until 1.4 and is back at 0 at
    // 2; t = 1.7 gives ease(0.5) = 0.5. The two ramps must fit within the length, or the value
    // jumps where one takes over from the other.
    if (t < in)
        return ease(t / in);
    if (t > length - out)
        return ease((length - t) / out);
    return 1.0f;
}

// The recoil of a shot: up in 0.06 s, settling over the rest.
float kick(float t, float length) {
    if (t < 0.06f)
        return t / 0.06f;
    // Both branches give 1 at 0.06, so there is no jump. For a clip of 0.5 s the fall takes 0.35 s
    // and ends at 0.41, before the clip does. The floor of 0.07 keeps the divisor above zero for
    // very short clips.
    return 1.0f - ease((t - 0.06f) / std::fmax(length * 0.7f, 0.07f));
}

// The hammer: cocked at rest, falling with the shot and cocked again.
float hammerAngle(float t, float length) {
    // Degrees of pitch: -35 at the start, 0 at 0.04 s, then back to -35. With a length of 0.5 the
    // return takes 0.3 s and is done at 0.34.
    if (t < 0.04f)
        return -35.0f * (1.0f - t / 0.04f);
    return -35.0f * ease((t - 0.04f) / std::fmax(length * 0.6f, 0.05f));
}

// Adds to the offset already there instead of replacing it, so a clip can lay a recoil over the
// aimed pose.
void offset(BoneMotion& m, float x, float y, float z) {
    m.offset = {m.offset[0] + x, m.offset[1] + y, m.offset[2] + z};
}

// The aimed pose: the gun drawn in towards the line of sight, low enough to
// leave the middle of the view to the target.
void aimed(std::vector<BoneMotion>& b, float s) {
    // At s = 1 the gun's pivot moves from (0.22, -0.14, -0.15) to (0.10, -0.10, -0.10).
    offset(b[gunBone], -0.12f * s, 0.04f * s, 0.05f * s);
}

// Gives w first, then x, y, z, the same order as the skeleton's identity rotation. The factor pi /
// 360 turns degrees into half angles in radians: a yaw of 60 alone gives w = cos 30, about 0.866,
// and y = sin 30 = 0.5.
std::array<float, 4> quaternion(const BoneMotion& m) {
    // yaw (y), then pitch (x), then roll (z): q = qy qx qz.
    const float d = pi / 360.0f;
    const float cy = std::cos(m.yaw * d), sy = std::sin(m.yaw * d);
    const float cx = std::cos(m.pitch * d), sx = std::sin(m.pitch * d);
    const float cz = std::cos(m.roll * d), sz = std::sin(m.roll * d);
    // qy qx
    const float w1 = cy * cx, x1 = cy * sx, y1 = sy * cx, z1 = -sy * sx;
    // (qy qx) qz
    return {w1 * cz - z1 * sz, x1 * cz + y1 * sz, y1 * cz - x1 * sz, w1 * sz + z1 * cz};
}

// Bones are written in list order and parents as indices into that order, so reordering the bones
// means renumbering parents, boxes and motions as well.
bool writeSkeleton(const ViewModel& model) {
    zv::FileWriteStream out(model.skeletonPath);
    bool ok = out.isOpen() && zv::writeValue(out, std::uint32_t(0)) &&
              zv::writeValue(out, static_cast<std::uint16_t>(model.bones.size()));
    for (const ViewModelBone& bone : model.bones) {
        const float position[3] = {units(bone.position[0]), units(bone.position[1]), units(bone.position[2])};
        const float rotation[4] = {1, 0, 0, 0};
        // A root's negative parent is stored as all bits set, since the field is unsigned.
        const std::uint32_t parent = bone.parent < 0 ? 0xffffffffu : static_cast<std::uint32_t>(bone.parent);
        zv::writeString(out, bone.name);
        ok = ok && zv::writeValue(out, position) &&
             zv::writeValue(out, rotation) && zv::writeValue(out, parent);
    }
    // close() stands first so that it runs even after a failed write, and so that an error on
    // closing also counts.
    return out.close() == 0 && ok;
}

bool writeClip(const ViewModel& model, const ViewModelClip& clip) {
    // A key every twentieth of a second and one at the end; a clip without
    // length has its one key.
    std::vector<float> times;
    // Rounding up keeps keys at most a twentieth of a second apart and evenly spaced: a length of
    // 0.12 gives 2.4, so 3 steps of 0.04 and 4 keys.
    const int steps = clip.length > 0.0f ? std::max(1, static_cast<int>(std::ceil(clip.length / 0.05f))) : 0;
    for (int i = 0; i <= steps; ++i)
        times.push_back(steps ? clip.length * static_cast<float>(i) / static_cast<float>(steps) : 0.0f);
    const std::string path = model.animationFolder + clip.file;
    zv::FileWriteStream out(path);
    bool ok = out.isOpen() && zv::writeValue(out, std::uint32_t(0)) &&
              zv::writeValue(out, static_cast<std::uint16_t>(model.bones.size())) &&
              zv::writeValue(out, static_cast<std::uint16_t>(times.size())) &&
              zv::writeValue(out, std::fmax(clip.length, 0.0f));
    std::vector<BoneMotion> motion(model.bones.size());
    for (std::size_t f = 0; ok && f < times.size(); ++f) {
        // The vector is reused for every key, and the motions set only the bones they move and add
        // to offsets. Without this reset, offsets would pile up from key to key.
        std::fill(motion.begin(), motion.end(), BoneMotion{});
        // A clip without a motion function holds the rest pose; calling an empty std::function
        // would throw.
        if (clip.motion)
            clip.motion(times[f], motion);
        ok = zv::writeValue(out, times[f]);
        for (std::size_t b = 0; b < model.bones.size(); ++b) {
            const ViewModelBone& bone = model.bones[b];
            // Keys hold the full position relative to the parent, not the difference from rest. At
            // the top of the idle sway the gun's y is -0.14 + 0.004 = -0.136 m, written as about
            // -0.446.
            const float position[3] = {units(bone.position[0] + motion[b].offset[0]),
                                       units(bone.position[1] + motion[b].offset[1]),
                                       units(bone.position[2] + motion[b].offset[2])};
            const std::array<float, 4> q = quaternion(motion[b]);
            const float rotation[4] = {q[0], q[1], q[2], q[3]};
            ok = ok && zv::writeValue(out, position) && zv::writeValue(out, rotation) &&
                 zv::writeValue(out, std::uint32_t(0));
        }
    }
    return out.close() == 0 && ok;
}

bool writeViewModelMesh(const ViewModel& model) {
    // One chunk per name; each box's vertices follow its own bone.
    std::vector<std::string> order;
    std::map<std::string, std::pair<Geometry, std::vector<std::int32_t>>> chunks;
    for (const ViewModelBox& box : model.boxes) {
        // This check must come before the lookup below, which creates the entry. The separate list
        // keeps names in order of first use, where the map would sort them.
        if (!chunks.count(box.chunk))
            order.push_back(box.chunk);
        auto& [geometry, bones] = chunks[box.chunk];
        geometry.box(box.min[0], box.min[1], box.min[2], box.max[0], box.max[1], box.max[2], 0.25f);
        // resize fills only the elements it adds, so the vertices of the box just made get its
        // bone and those of earlier boxes keep theirs.
        bones.resize(geometry.vertices.size(), box.bone);
    }
    // A model without boxes fails here, before any file is opened.
    if (order.empty())
        return false;
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The mesh starts with one chunk, which the first name takes; the others are added.
        zv::MeshChunk& c = i == 0 ? mesh->chunk(0) : mesh->chunk(mesh->addChunk());
        const auto& [geometry, bones] = chunks[order[i]];
        c.name = order[i];
        fillChunkInUnits(c, geometry.vertices, geometry.indices);
        std::vector<std::int32_t> indices;
        std::vector<float> weights;
        for (std::int32_t bone : bones) {
            // Each vertex has four slots and uses one: a vertex on bone 2 gets 2, -1, -1, -1 with
            // weights 1, 0, 0, 0. The slots per vertex must equal boneInfluences below, or the
            // arrays would be read out of step.
            indices.insert(indices.end(), {bone, -1, -1, -1});
            weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
        }
        c.boneInfluences = 4;
        c.boneIndices = copyOut(indices);
        c.boneWeights = copyOut(weights);
    }
    makeParent(model.meshPath);
    zv::FileWriteStream out(model.meshPath);
    if (!out.isOpen() || !mesh->write(out) || out.close() != 0)
        return false;
    // The rig sidecar names each chunk's material.
    std::string rig;
    for (const auto& [chunk, material] : model.materials)
        rig += "MChunk " + chunk + " " + material + "\n";
    const std::string meshPath = model.meshPath;
    // The sidecar sits beside the mesh under the same name, so player_coltnavy.mesh gets
    // player_coltnavy.rig.
    const std::string rigPath = meshPath.substr(0, meshPath.rfind('.')) + ".rig";
    std::ofstream file(rigPath);
    file << rig;
    return static_cast<bool>(file);
}

bool writeLogic(const ViewModel& model) {
    std::string folder = model.animationFolder;
    // The folder setting ends in a slash because clip names are appended to it directly; the Using
    // line is written without it.
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    std::ostringstream text;
    text << "// A first-person view model: one layer, idle by default; the weapon asks for the rest.\n"
         << "Using " << folder << "\n"
         << "Layer {\n";
    // Empty options leave no double space: Run becomes "S Run { Anim run.anim }" and Idle "S Idle
    // { Default Anim idle.anim }".
    for (const ViewModelClip& clip : model.clips)
        text << "    S " << clip.state << " { " << (clip.options.empty() ? "" : clip.options + " ") << "Anim "
             << clip.file << " }\n";
    text << "}\n";
    makeParent(model.logicPath);
    std::ofstream file(model.logicPath);
    file << text.str();
    return static_cast<bool>(file);
}

// A box of the gun at the pivot's offsets.
ViewModelBox gunBox(const char* chunk, std::int32_t bone, std::array<float, 3> min, std::array<float, 3> max) {
    // Box corners are given from the pivot but stored in model space: the barrel's front at z
    // -0.32 ends up at -0.47.
    for (int a = 0; a < 3; ++a) {
        min[static_cast<std::size_t>(a)] += gunPivot[static_cast<std::size_t>(a)];
        max[static_cast<std::size_t>(a)] += gunPivot[static_cast<std::size_t>(a)];
    }
    return {chunk, bone, min, max};
}

} // namespace

// Names are compared exactly, and the first match wins if a name occurs twice.
std::int32_t findViewModelBone(const ViewModel& model, const std::string& name) {
    for (std::size_t i = 0; i < model.bones.size(); ++i)
        if (model.bones[i].name == name)
            return static_cast<std::int32_t>(i);
    return -1;
}

ViewModel gunViewModel() {
    ViewModel m;
    m.meshPath = std::string(coltFolder) + "player_coltnavy.mesh";
    m.animationFolder = std::string(coltFolder) + "animation/";
    m.skeletonPath = m.animationFolder + "player_coltnavy.skel";
    m.logicPath = m.animationFolder + "coltnavy.alogic";
    // The order must be that of ColtBone, whose values serve as indices in the boxes and motions
    // below. Positions are relative to the parent, so muzzle_jt lies 0.32 in front of the gun's
    // pivot, at the end of the barrel.
    m.bones = {
        {"root", {0.0f, 0.0f, 0.0f}, -1},
        {"Camera_jt", eyeRest, rootBone},
        {"gun_jt", gunPivot, rootBone},
        {"muzzle_jt", {0.0f, 0.037f, -0.32f}, gunBone},
        {"hammer_jt", {0.0f, 0.05f, 0.03f}, gunBone},
    };
    // Every box is given from the gun's pivot, even the hammer's, which follows another bone.
    // hammer_jt lies at the bottom middle of the hammer's box, so the hammer tips about its foot.
    m.boxes = {
        gunBox("coltnavy_gun", gunBone, {-0.018f, 0.0f, -0.1f}, {0.018f, 0.05f, 0.05f}),     // frame
        gunBox("coltnavy_gun", gunBone, {-0.03f, 0.005f, -0.06f}, {0.03f, 0.06f, 0.0f}),     // cylinder
        gunBox("coltnavy_gun", gunBone, {-0.012f, 0.025f, -0.32f}, {0.012f, 0.05f, -0.06f}), // barrel
        gunBox("coltnavy_gun", gunBone, {-0.016f, -0.11f, 0.02f}, {0.016f, 0.0f, 0.07f}),    // grip
        gunBox("coltnavy_gun", hammerBone, {-0.006f, 0.05f, 0.02f}, {0.006f, 0.078f, 0.04f}), // hammer
        gunBox("player_arm", gunBone, {-0.032f, -0.1f, 0.0f}, {0.03f, -0.02f, 0.09f}),       // hand
        gunBox("player_arm", gunBone, {0.0f, -0.17f, 0.08f}, {0.075f, -0.07f, 0.42f}),       // forearm
    };
    m.materials = {{"coltnavy_gun", std::string(coltFolder) + "coltnavy_gun.mat"},
                   {"player_arm", std::string(coltFolder) + "coltnavy_arm.mat"}};

    using Bones = std::vector<BoneMotion>;
    m.clips = {
        {"Idle", "idle.anim", 2.0f, "Default",
         [](float t, Bones& b) {
             // One full sine over the 2 s, so the last key matches the first and the clip can
             // repeat without a jump.
             const float s = std::sin(pi * t);
             offset(b[gunBone], 0.0f, 0.004f * s, 0.0f);
             b[gunBone].pitch = 1.0f * s;
         }},
        {"Fidget", "fidget.anim", 2.0f, "Once",
         [](float t, Bones& b) {
             const float u = bump(t, 2.0f, 0.5f, 0.6f);
             b[gunBone].roll = 45.0f * u;
             offset(b[gunBone], -0.04f * u, 0.03f * u, 0.0f);
             b[hammerBone].pitch = -35.0f * u;
         }},
        {"Run", "run.anim", 0.6f, "",
         [](float t, Bones& b) {
             // One side-to-side swing per clip. The height uses the absolute sine, so the gun
             // rises twice in that time, from -0.04 to -0.025.
             const float w = 2.0f * pi * t / 0.6f;
             offset(b[gunBone], -0.03f + 0.02f * std::sin(w), -0.04f + 0.015f * std::fabs(std::sin(w)), 0.0f);
             b[gunBone].roll = 25.0f;
             b[gunBone].pitch = -10.0f;
         }},
        {"Aim", "aim.anim", 1.0f, "",
         [](float t, Bones& b) {
             aimed(b, 1.0f);
             b[gunBone].pitch = 0.3f * std::sin(2.0f * pi * t);
         }},
        {"Draw", "draw.anim", 0.6f, "Once",
         [](float t, Bones& b) {
             // Runs from 1 to 0: the gun starts 0.35 m low and pitched down by 70 degrees, and
             // ends exactly at rest.
             const float s = 1.0f - ease(t / 0.6f);
             offset(b[gunBone], 0.0f, -0.35f * s, 0.0f);
             b[gunBone].pitch = -70.0f * s;
             b[cameraBone].pitch = -3.0f * s;
         }},
        {"Fire", "fire.anim", 0.5f, "Once",
         [](float t, Bones& b) {
             // The peak at 0.06 s falls between keys 0.05 s apart, so the file holds about 0.83 of
             // the kick at 0.05 and 0.96 at 0.10.
             const float k = kick(t, 0.5f);
             offset(b[gunBone], 0.0f, 0.02f * k, 0.04f * k);
             b[gunBone].pitch = 25.0f * k;
             b[cameraBone].pitch = 2.0f * k;
             b[hammerBone].pitch = hammerAngle(t, 0.5f);
         }},
        {"AimFire", "aimfire.anim", 0.5f, "Once OnlyFrom Aim",
         [](float t, Bones& b) {
             const float k = kick(t, 0.5f);
             // The recoil is added to the aimed pose, and the kick is 0 at both ends, so the clip
             // begins and ends with the gun where Aim holds it.
             aimed(b, 1.0f);
             offset(b[gunBone], 0.0f, 0.01f * k, 0.03f * k);
             b[gunBone].pitch = 12.0f * k;
             b[cameraBone].pitch = 1.5f * k;
             b[hammerBone].pitch = hammerAngle(t, 0.5f);
         }},
        {"Reload", "reload.anim", 2.0f, "Once",
         [](float t, Bones& b) {
             const float u = bump(t, 2.0f, 0.3f, 0.4f);
             // The fast shake of 1 cm is multiplied by u as well, so it fades out with the pose
             // and the clip ends at rest.
             offset(b[gunBone], -0.08f * u + 0.01f * std::sin(20.0f * t) * u, -0.06f * u, 0.06f * u);
             b[gunBone].roll = 70.0f * u;
             b[gunBone].pitch = 30.0f * u;
             b[cameraBone].pitch = -4.0f * u;
         }},
        {"JamReload", "jamreload.anim", 3.0f, "Once",
         [](float t, Bones& b) {
             const float u = bump(t, 3.0f, 0.3f, 0.5f);
             offset(b[gunBone], -0.08f * u, -0.06f * u, 0.06f * u);
             b[gunBone].roll = 70.0f * u;
             // While the pose is held, the pitch swings between 15 and 45 degrees.
             b[gunBone].pitch = 30.0f * u + 15.0f * std::sin(12.0f * t) * u;
             b[cameraBone].pitch = -4.0f * u;
             b[hammerBone].pitch = -35.0f * u;
         }},
        {"Melee1", "melee1.anim", 0.6f, "Once",
         [](float t, Bones& b) {
             // Half a sine: 0 at both ends and 1 at 0.3 s, so the blow goes out and returns within
             // the clip.
             const float v = std::sin(pi * t / 0.6f);
             offset(b[gunBone], -0.15f * v, 0.03f * v, -0.12f * v);
             b[gunBone].yaw = 60.0f * v;
             b[cameraBone].yaw = 3.0f * v;
         }},
        {"Melee2", "melee2.anim", 0.6f, "Once",
         [](float t, Bones& b) {
             const float v = std::sin(pi * t / 0.6f);
             offset(b[gunBone], 0.0f, 0.06f * v, -0.15f * v);
             b[gunBone].pitch = -60.0f * v;
             b[cameraBone].pitch = -2.0f * v;
         }},
        {"Lowered", "lowered.anim", 0.5f, "AnimOnce",
         [](float t, Bones& b) {
             // Unlike the other poses that ease in, this one does not come back: its last key has
             // the gun 0.25 m down and pitched by -45 degrees.
             const float s = ease(t / 0.5f);
             offset(b[gunBone], 0.0f, -0.25f * s, 0.0f);
             b[gunBone].pitch = -45.0f * s;
         }},
    };
    return m;
}

namespace {

// The scoped rifles' pictures, drawn over the whole view while aiming: the
// scope is black around a clear round field with thin cross hairs (each
// rifle's reticle a little different), the lens a faint tint that darkens
// toward the rim.
void buildScopePictures() {
    // The hair value is half the line's width as a fraction of the picture: 0.004 covers 0.008 of
    // 256 pixels, about two.
    const struct {
        const char* path;
        float hair;
        bool post;
    } scopes[] = {
        {"base/weapon/morganjames/scope.tga", 0.004f, false},
        {"base/weapon/98k/scope.tga", 0.006f, true},
        {"base/weapon/m7rifle/scope.tga", 0.003f, false},
    };
    for (const auto& scope : scopes) {
        const float hair = scope.hair;
        const bool post = scope.post;
        report(writeImage(scope.path, 256, 256, true,
                          [hair, post](float u, float v) {
                              const float x = u - 0.5f, y = v - 0.5f;
                              const float r = std::sqrt(x * x + y * y);
                              // The field's rim fades over a few pixels.
                              float a = std::clamp((r - 0.44f) / 0.02f, 0.0f, 1.0f);
                              const bool horizontal = std::fabs(y) < hair;
                              // With post set, the vertical hair is drawn only where v is below
                              // 0.5 and stops at the centre.
                              const bool vertical = std::fabs(x) < hair && (!post || y < 0.0f);
                              if (horizontal || vertical)
                                  a = 1.0f;
                              return Colour{0.0f, 0.0f, 0.0f, a};
                          }),
               scope.path);
    }
    for (const char* path : {"base/weapon/morganjames/scope_lens.tga", "base/weapon/m7rifle/scope_lens.tga"}) {
        report(writeImage(path, 128, 128, true,
                          [](float u, float v) {
                              const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
                              // The alpha grows from 0.08 at the centre to 0.3 at the scope's
                              // clear radius of 0.44; the cap of 0.4 is reached only in the
                              // corners.
                              return Colour{0.75f, 0.85f, 0.8f, std::clamp(0.08f + r * 0.5f, 0.0f, 0.4f)};
                          }),
               path);
    }
}

} // namespace

// Each writer is called before ok is tested, so one failure does not keep the remaining files from
// being written, yet the result stays false.
bool writeViewModel(const ViewModel& model) {
    makeFolder(model.animationFolder);
    bool ok = writeViewModelMesh(model);
    ok = writeSkeleton(model) && ok;
    for (const ViewModelClip& clip : model.clips)
        ok = writeClip(model, clip) && ok;
    return writeLogic(model) && ok;
}

void buildViewModels() {
    const std::string folder = coltFolder;
    // Blued steel with a little grain; the grip's walnut shows in the same
    // sheet's lower half.
    const std::string image = folder + "coltnavy_gun.tga";
    report(writeImage(image, 64, 64, false,
                      [](float u, float v) {
                          const float g = fractalNoise(u, v, 8, 2, 71);
                          if (v < 0.35f)
                              return Colour{0.36f + 0.1f * g, 0.2f + 0.05f * g, 0.1f};
                          return Colour{0.16f + 0.08f * g, 0.18f + 0.08f * g, 0.24f + 0.1f * g};
                      }),
           image);
    // The file names must match those in gunViewModel's materials, which the rig sidecar refers
    // to.
    const struct {
        const char* file;
        const char* comment;
        std::string texture;
    } materials[] = {
        {"coltnavy_gun.mat", "The Colt in hand.", image},
        {"coltnavy_arm.mat", "The arm holding the Colt.", "base/texturelib/default.tga"},
    };
    for (const auto& material : materials) {
        const std::string path = folder + material.file;
        makeParent(path);
        std::ofstream file(path);
        file << "// " << material.comment << "\nVertexSkin\nMadeOf Metal\nPhongEnvironment {\n    DiffuseMap "
             << material.texture << "\n}\n";
        report(static_cast<bool>(file), path);
    }
    // One report stands for all the view model's files, under the mesh's path, so a failure here
    // may come from a clip, the skeleton or the logic.
    report(writeViewModel(gunViewModel()), folder + "player_coltnavy.mesh");
    buildScopePictures();
}

} // namespace content
