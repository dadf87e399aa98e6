/*
 * Puts together skeleton and animation files in memory, field by field through a MemWriteStream,
 * from plain structs whose defaults describe an unmoved, unrotated bone. The count overrides let a
 * header disagree with the data that follows it. asString turns the bytes into text that can be
 * written to a file.
 */
#pragma once
// Skeleton and animation files built byte by byte for the tests.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"

namespace zv::test {

struct SkelBone {
    std::string name;
    float position[3] = {0, 0, 0};
    float rotation[4] = {1, 0, 0, 0};
    std::uint32_t parent = 0xffffffffu; // a root
};

// A negative countOverride writes the real number of bones; zero is a valid override. Counts are
// cut to 16 bits, so 65536 would be written as 0.
inline ByteArray skeletonBytes(const std::vector<SkelBone>& bones, int countOverride = -1) {
    ByteArray bytes;
    MemWriteStream out(&bytes);
    writeValue(out, std::uint32_t(7));
    writeValue(out, static_cast<std::uint16_t>(countOverride >= 0 ? countOverride : bones.size()));
    for (const SkelBone& bone : bones) {
        writeString(out, bone.name);
        writeValue(out, bone.position);
        writeValue(out, bone.rotation);
        writeValue(out, bone.parent);
    }
    return bytes;
}

struct AnimKey {
    float position[3] = {0, 0, 0};
    float rotation[4] = {1, 0, 0, 0};
    std::uint32_t flags = 0;
};

struct AnimFrame {
    float time = 0.0f;
    std::vector<AnimKey> keys;
};

inline ByteArray animBytes(float length, const std::vector<AnimFrame>& frames, int boneCountOverride = -1,
                           int frameCountOverride = -1) {
    ByteArray bytes;
    MemWriteStream out(&bytes);
    // The bone count comes from the first frame alone. Frames with a different number of keys are
    // written as they are, without a check.
    const std::size_t bones = frames.empty() ? 0 : frames[0].keys.size();
    writeValue(out, std::uint32_t(0));
    writeValue(out, static_cast<std::uint16_t>(boneCountOverride >= 0 ? boneCountOverride : bones));
    writeValue(out, static_cast<std::uint16_t>(frameCountOverride >= 0 ? frameCountOverride : frames.size()));
    writeValue(out, length);
    for (const AnimFrame& frame : frames) {
        writeValue(out, frame.time);
        for (const AnimKey& key : frame.keys) {
            writeValue(out, key.position);
            writeValue(out, key.rotation);
            writeValue(out, key.flags);
        }
    }
    return bytes;
}

inline std::string asString(const ByteArray& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace zv::test
