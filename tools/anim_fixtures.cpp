// Writes the generated character skeleton and its key-frame animations:
//
//     anim_fixtures <base folder>      (normally data/base)
//
// into <base>/character/anim/: character.skel, idle.anim, walk.anim and the
// four look corners look_ul, look_ur, look_dl, look_dr (single-frame poses
// with the head turned 40 degrees left or right and 30 degrees up or down,
// every other bone marked not played). Every file is read back through the engine's loaders before the
// program reports success.
//
// Into <base>/character/ it writes character.alogic, the animation logic
// playing idle (the default) and walk. The body over the skeleton
// (tools/CharacterSkeleton.h) is modelled by the content builder.
//
// Units are metres, y is up and the character faces +z. Rotations are local
// to the parent bone.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "anim/KeyFrameResource.h"
#include "anim/Skeleton.h"
#include "core/Stream.h"
#include "tools/CharacterSkeleton.h"
#include "tools/content/Units.h"

namespace {

using content::units;

constexpr float pi = 3.14159265f;

using cindervale::character::Bone;
using cindervale::character::boneCount;
using cindervale::character::bones;

int boneIndex(const char* name) {
    for (int i = 0; i < boneCount; ++i)
        if (std::string(bones[i].name) == name)
            return i;
    return -1;
}

struct Key {
    float position[3];
    float rotation[4]; // w, x, y, z
};

using Frame = std::vector<Key>;

Frame bindFrame() {
    Frame frame(boneCount);
    for (int i = 0; i < boneCount; ++i)
        frame[i] = {{bones[i].x, bones[i].y, bones[i].z}, {1, 0, 0, 0}};
    return frame;
}

// Local rotation of degrees about an axis of the bone's frame (0 x, 1 y, 2 z),
// applied after what the key holds.
void turn(Frame& frame, const char* bone, int axis, float degrees) {
    Key& key = frame[boneIndex(bone)];
    const float half = degrees * pi / 360.0f;
    float q[4] = {std::cos(half), 0, 0, 0};
    q[1 + axis] = std::sin(half);
    const float* r = key.rotation;
    // key.rotation = r q
    const float w = r[0] * q[0] - r[1] * q[1] - r[2] * q[2] - r[3] * q[3];
    const float x = r[0] * q[1] + r[1] * q[0] + r[2] * q[3] - r[3] * q[2];
    const float y = r[0] * q[2] - r[1] * q[3] + r[2] * q[0] + r[3] * q[1];
    const float z = r[0] * q[3] + r[1] * q[2] - r[2] * q[1] + r[3] * q[0];
    key.rotation[0] = w, key.rotation[1] = x, key.rotation[2] = y, key.rotation[3] = z;
}

bool writeSkeleton(const std::string& path) {
    zv::FileWriteStream out(path);
    bool ok = out.isOpen() && zv::writeValue(out, std::uint32_t(0)) &&
              zv::writeValue(out, static_cast<std::uint16_t>(boneCount));
    for (const Bone& bone : bones) {
        const float position[3] = {units(bone.x), units(bone.y), units(bone.z)};
        const float rotation[4] = {1, 0, 0, 0};
        const std::uint32_t parent = bone.parent < 0 ? 0xffffffffu : static_cast<std::uint32_t>(bone.parent);
        zv::writeString(out, bone.name);
        ok = ok && zv::writeValue(out, position) && zv::writeValue(out, rotation) &&
             zv::writeValue(out, parent);
    }
    return out.close() == 0 && ok;
}

// Flags per bone (bit 0: the bone is not played); none given: all played.
bool writeAnimation(const std::string& path, float length, const std::vector<float>& times,
                    const std::vector<Frame>& frames, const std::vector<std::uint32_t>& flags = {}) {
    zv::FileWriteStream out(path);
    bool ok = out.isOpen() && zv::writeValue(out, std::uint32_t(0)) &&
              zv::writeValue(out, static_cast<std::uint16_t>(boneCount)) &&
              zv::writeValue(out, static_cast<std::uint16_t>(frames.size())) && zv::writeValue(out, length);
    for (std::size_t f = 0; ok && f < frames.size(); ++f) {
        ok = zv::writeValue(out, times[f]);
        for (std::size_t b = 0; b < frames[f].size(); ++b) {
            const float* p = frames[f][b].position;
            const float position[3] = {units(p[0]), units(p[1]), units(p[2])};
            ok = ok && zv::writeValue(out, position) && zv::writeValue(out, frames[f][b].rotation) &&
                 zv::writeValue(out, b < flags.size() ? flags[b] : std::uint32_t(0));
        }
    }
    return out.close() == 0 && ok;
}

// Breathing and a slow weight shift, 2 s.
bool writeIdle(const std::string& path) {
    const int count = 21;
    std::vector<float> times;
    std::vector<Frame> frames;
    for (int f = 0; f < count; ++f) {
        const float t = f * 0.1f;
        const float phase = 2.0f * pi * t / 2.0f;
        Frame frame = bindFrame();
        frame[0].position[0] = 0.01f * std::sin(phase);
        frame[0].position[1] = 1.0f - 0.005f * (1.0f - std::cos(2.0f * phase));
        turn(frame, "chest", 0, -1.5f * std::sin(2.0f * phase));
        turn(frame, "l_upperarm", 2, -75.0f);
        turn(frame, "r_upperarm", 2, 75.0f);
        turn(frame, "l_forearm", 1, 10.0f + 2.0f * std::sin(phase));
        turn(frame, "r_forearm", 1, -10.0f - 2.0f * std::sin(phase));
        times.push_back(t);
        frames.push_back(frame);
    }
    return writeAnimation(path, 2.0f, times, frames);
}

// One stride pair in 1 s at 1.4 m/s; the pelvis carries the root motion.
bool writeWalk(const std::string& path) {
    const int count = 31;
    std::vector<float> times;
    std::vector<Frame> frames;
    for (int f = 0; f < count; ++f) {
        const float t = f / 30.0f;
        const float phase = 2.0f * pi * t;
        const float swing = std::sin(phase);
        Frame frame = bindFrame();
        frame[0].position[1] = 1.0f - 0.03f * (1.0f - std::cos(2.0f * phase)) * 0.5f;
        frame[0].position[2] = 1.4f * t;
        turn(frame, "pelvis", 1, 5.0f * swing);
        turn(frame, "chest", 1, -8.0f * swing);
        turn(frame, "l_thigh", 0, -25.0f * swing);
        turn(frame, "r_thigh", 0, 25.0f * swing);
        turn(frame, "l_calf", 0, 30.0f * std::max(0.0f, std::sin(phase + pi / 2)));
        turn(frame, "r_calf", 0, 30.0f * std::max(0.0f, std::sin(phase - pi / 2)));
        turn(frame, "l_upperarm", 2, -75.0f);
        turn(frame, "r_upperarm", 2, 75.0f);
        turn(frame, "l_upperarm", 1, -20.0f * swing);
        turn(frame, "r_upperarm", 1, -20.0f * swing);
        times.push_back(t);
        frames.push_back(frame);
    }
    return writeAnimation(path, 1.0f, times, frames);
}

// The head turned by yaw (positive: left) and pitch (positive: up); every
// other bone is marked not played, so the corners turn the head over
// whatever the body below does.
bool writeLookCorner(const std::string& path, float yaw, float pitch) {
    Frame frame = bindFrame();
    turn(frame, "head", 1, yaw);
    turn(frame, "head", 0, -pitch);
    std::vector<std::uint32_t> flags(boneCount, 1u);
    flags[boneIndex("head")] = 0;
    return writeAnimation(path, 0.0f, {0.0f}, {frame}, flags);
}

bool check(const std::string& path, bool skeleton) {
    if (skeleton) {
        zv::Ref<zv::Pose> pose = zv::getSkeleton(path);
        return pose.isValid() && pose->boneCount() == boneCount;
    }
    zv::FileReadStream in(path);
    zv::Ref<zv::KeyFrameResource> r = zv::KeyFrameResource::read(in);
    return r.isValid() && r->boneCount() == boneCount;
}

bool writeLogic(const std::string& path) {
    std::ofstream logic(path);
    logic << "// The generated character: standing idle, walking on request.\n"
             "Using base/character/anim\n"
             "Layer {\n"
             "    S Idle { Default Anim idle.anim }\n"
             "    S Walk { Anim walk.anim FadeTime 0.25 }\n"
             "}\n";
    return static_cast<bool>(logic);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: anim_fixtures <base folder>\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "character" / "anim";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "anim_fixtures: cannot create %s\n", folder.string().c_str());
        return 1;
    }
    auto at = [&folder](const char* name) { return (folder / name).string(); };
    struct Output {
        std::string path;
        bool written;
        bool skeleton;
    };
    const Output outputs[] = {
        {at("character.skel"), writeSkeleton(at("character.skel")), true},
        {at("idle.anim"), writeIdle(at("idle.anim")), false},
        {at("walk.anim"), writeWalk(at("walk.anim")), false},
        {at("look_ul.anim"), writeLookCorner(at("look_ul.anim"), 40.0f, 30.0f), false},
        {at("look_ur.anim"), writeLookCorner(at("look_ur.anim"), -40.0f, 30.0f), false},
        {at("look_dl.anim"), writeLookCorner(at("look_dl.anim"), 40.0f, -30.0f), false},
        {at("look_dr.anim"), writeLookCorner(at("look_dr.anim"), -40.0f, -30.0f), false},
    };
    int failures = 0;
    for (const Output& output : outputs) {
        const bool ok = output.written && check(output.path, output.skeleton);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", output.path.c_str());
        failures += ok ? 0 : 1;
    }
    const std::filesystem::path character = std::filesystem::path(argv[1]) / "character";
    const std::string logicPath = (character / "character.alogic").string();
    const bool logicOk = writeLogic(logicPath);
    std::printf("%s %s\n", logicOk ? "wrote" : "FAILED", logicPath.c_str());
    failures += logicOk ? 0 : 1;
    return failures == 0 ? 0 : 1;
}
