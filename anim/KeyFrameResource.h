#pragma once
// Key-frame animations (.anim files).
//
// One resource holds an animation: per frame a time and one key (position
// and rotation) per bone, and per bone a flag byte whose bit 0 keeps the bone
// out of playback. Every animator playing the same file shares the resource
// through the key-frame cache, keyed by the exact file name and emptied at
// level unload.
//
// Keys are reached through per-frame pointer slices, so frames can share a
// key: with "anim.compress" on (the default) a run of keys that move less
// than "anim.pcompress" (position) and "anim.rcompress" (rotation) per second
// of frame time collapses onto its first key, which shrinks long animations
// without changing what playback sees beyond those tolerances.
//
// The file (little-endian, no magic, no version):
//     u32 reserved, u16 boneCount, u16 frameCount, f32 length (seconds),
//     then per frame: f32 time, and per bone 3 x f32 position,
//     4 x f32 rotation (w, x, y, z), u32 flags.
// A file whose size is not exactly what its counts call for is refused.
// Frame times are expected to ascend; playback stays bounded when they do
// not (see zv::KeyFrameAnimator).
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "render/ResourceManager.h"

namespace zv {

class FileReadStream;
class FileWriteStream;

struct KeyFrameKey {
    Vector3 position;
    Quaternion rotation;
};
static_assert(sizeof(KeyFrameKey) == 28);

class KeyFrameResource {
public:
    // Bit 0 of a bone's flag byte: the bone is not played.
    static constexpr std::uint8_t skipBone = 1;

    struct Frame {
        KeyFrameKey** keys = nullptr; // boneCount key pointers
        float time = 0.0f;
    };

    KeyFrameResource() = default;
    KeyFrameResource(const KeyFrameResource&) = delete;
    KeyFrameResource& operator=(const KeyFrameResource&) = delete;

    // The cached resource of the name, else read (and compressed when
    // "anim.compress" is on) and cached; null when the file cannot be opened
    // or is not an animation.
    static Ref<KeyFrameResource> load(const std::string& name);
    // Empties the cache (level unload).
    static void clearCache();
    static ResourceManager<KeyFrameResource>& cache();

    // Reads an animation from the stream's position, without the cache or
    // compression. Null with the fault in *fault when the data are not an
    // animation.
    static Ref<KeyFrameResource> read(FileReadStream& stream, std::string* fault = nullptr);
    // Writes the file layout with each bone's current flag byte in every
    // frame; false when the stream took fewer bytes.
    bool write(FileWriteStream& stream) const;

    // Lets frames point at an earlier key of the same bone when it is within
    // the tolerances, then packs the distinct keys into a smaller block.
    void compress();
    // flagsAnd and flagsOr folded over the bones' flag bytes.
    void updateFlagSummary();
    // Marks as skipped every bone whose key never changes.
    void markStillBones();

    const std::string& name() const { return mName; }
    float length() const { return mLength; }
    std::uint32_t frameCount() const { return mFrameCount; }
    std::uint32_t boneCount() const { return mBoneCount; }
    float frameTime(std::uint32_t frame) const { return mFrames[frame].time; }
    // Frame below frameCount(), bone below boneCount().
    const KeyFrameKey& key(std::uint32_t frame, std::uint32_t bone) const {
        return *mFrames[frame].keys[bone];
    }
    std::uint8_t boneFlags(std::uint32_t bone) const { return mBoneFlags[bone]; }
    void setBoneFlags(std::uint32_t bone, std::uint8_t flags) { mBoneFlags[bone] = flags; }
    std::uint32_t flagsOr() const { return mFlagsOr; }
    std::uint32_t flagsAnd() const { return mFlagsAnd; }
    // Number of distinct keys stored.
    std::uint32_t keyCount() const { return static_cast<std::uint32_t>(mKeyBlock.size()); }
    // False when some frame's time is below the one before it.
    bool timesAscend() const { return mTimesAscend; }

private:
    float mLength = 0.0f;
    std::vector<Frame> mFrames;
    std::vector<KeyFrameKey> mKeyBlock;
    std::vector<KeyFrameKey*> mKeyPointers;
    std::vector<std::uint8_t> mBoneFlags;
    std::uint32_t mFlagsOr = 0;
    std::uint32_t mFlagsAnd = 0xffffffffu;
    std::uint32_t mFrameCount = 0;
    std::uint32_t mBoneCount = 0;
    bool mTimesAscend = true;
    std::string mName;
};

} // namespace zv
