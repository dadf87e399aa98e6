/*
 * Loads key-frame animations, shares them by name and shrinks them. Load looks in the cache first,
 * then reads the file, compresses it if enabled and inserts the result; read alone does the
 * parsing. Each frame points into one array of key pointers, which in turn point into one block of
 * keys, so compression can redirect pointers without touching the frames. That only works while
 * the pointer array keeps its storage, and whenever the key block is replaced the pointers must be
 * rewritten with it.
 */
#include "anim/KeyFrameResource.h"

#include <cmath>

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Stream.h"

namespace zv {

namespace {

bool readFloats(FileReadStream& stream, float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!readValue(stream, values[i]))
            return false;
    return true;
}

struct CompressionSettings {
    bool enabled = true;
    float positionTolerance = 0.0001f; // per second of frame time
    float rotationTolerance = 0.0001f;
};

// The variables are bound once, on the first call, to fields of a static object that lasts as long
// as the program.
CompressionSettings& compressionSettings() {
    static CompressionSettings settings;
    static auto compressVar = bindConsoleVariable("anim.compress", &settings.enabled);
    static auto positionVar = bindConsoleVariable("anim.pcompress", &settings.positionTolerance);
    static auto rotationVar = bindConsoleVariable("anim.rcompress", &settings.rotationTolerance);
    return settings;
}

// Header: reserved, bone count, frame count, length.
constexpr long long headerBytes = 4 + 2 + 2 + 4;
// Per bone and frame: position, rotation, flags.
constexpr long long keyBytes = 3 * 4 + 4 * 4 + 4;

// The comparison is strict, so a limit of zero, as between frames with equal times, merges
// nothing, not even identical keys. Rotations are compared by component, so a quaternion and its
// negation count as different.
bool withinTolerance(const KeyFrameKey& a, const KeyFrameKey& b, float positionLimit, float rotationLimit) {
    return std::fabs(a.position.x - b.position.x) < positionLimit &&
           std::fabs(a.position.y - b.position.y) < positionLimit &&
           std::fabs(a.position.z - b.position.z) < positionLimit &&
           std::fabs(a.rotation.w - b.rotation.w) < rotationLimit &&
           std::fabs(a.rotation.x - b.rotation.x) < rotationLimit &&
           std::fabs(a.rotation.y - b.rotation.y) < rotationLimit &&
           std::fabs(a.rotation.z - b.rotation.z) < rotationLimit;
}

bool sameKey(const KeyFrameKey& a, const KeyFrameKey& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
           a.rotation.w == b.rotation.w && a.rotation.x == b.rotation.x && a.rotation.y == b.rotation.y &&
           a.rotation.z == b.rotation.z;
}

} // namespace

ResourceManager<KeyFrameResource>& KeyFrameResource::cache() {
    static ResourceManager<KeyFrameResource> resources;
    return resources;
}

void KeyFrameResource::clearCache() {
    cache().clear();
}

Ref<KeyFrameResource> KeyFrameResource::read(FileReadStream& stream, std::string* fault) {
    // Gives each failure the same exit: the text goes to the caller if it asked for one, and a
    // null reference comes back.
    auto fail = [fault](std::string text) {
        if (fault)
            *fault = std::move(text);
        return Ref<KeyFrameResource>();
    };
    const int start = stream.tell();
    std::uint32_t reserved = 0;
    std::uint16_t bones = 0, frames = 0;
    float length = 0.0f;
    if (!readValue(stream, reserved) || !readValue(stream, bones) || !readValue(stream, frames) ||
        !readValue(stream, length))
        return fail("the header is cut short");
    // Ten frames of two bones call for 12 + 10 * (4 + 2 * 32) = 692 bytes. The 64-bit key size
    // widens the product, so the largest 16-bit counts do not overflow it.
    const long long expected = headerBytes + frames * (4 + bones * keyBytes);
    const long long actual = static_cast<long long>(stream.size()) - start;
    // Checked before anything is allocated, so the counts cannot ask for more keys than the stream
    // has bytes for. The animation must also run to the end of the stream.
    if (actual != expected)
        return fail("its size " + std::to_string(actual) + " does not match " + std::to_string(frames) +
                    " frames of " + std::to_string(bones) + " bones (" + std::to_string(expected) + ")");

    Ref<KeyFrameResource> resource(new KeyFrameResource);
    KeyFrameResource& r = *resource;
    r.mLength = length;
    r.mBoneCount = bones;
    r.mFrameCount = frames;
    const std::size_t keys = static_cast<std::size_t>(frames) * bones;
    r.mFrames.resize(frames);
    r.mKeyBlock.resize(keys);
    // The arrays get their final size here because the loop below stores pointers into them;
    // growing them later would leave those pointers dangling.
    r.mKeyPointers.resize(keys);
    r.mBoneFlags.assign(bones, 0);
    for (std::uint32_t f = 0; f < frames; ++f) {
        Frame& frame = r.mFrames[f];
        frame.keys = r.mKeyPointers.data() + static_cast<std::size_t>(f) * bones;
        bool ok = readValue(stream, frame.time);
        // Written as a negation so that a time that is not a number also counts as out of order.
        if (f > 0 && !(frame.time >= r.mFrames[f - 1].time))
            r.mTimesAscend = false;
        for (std::uint32_t b = 0; ok && b < bones; ++b) {
            KeyFrameKey& key = r.mKeyBlock[static_cast<std::size_t>(f) * bones + b];
            frame.keys[b] = &key;
            float p[3], q[4];
            std::uint32_t flags = 0;
            ok = readFloats(stream, p, 3) && readFloats(stream, q, 4) && readValue(stream, flags);
            key.position = {p[0], p[1], p[2]};
            key.rotation = {q[0], q[1], q[2], q[3]};
            r.mFlagsOr |= flags;
            r.mFlagsAnd &= flags;
            // Each frame overwrites the byte, so the last frame's flags decide playback, while the
            // two summaries fold the full words of all frames.
            r.mBoneFlags[b] = static_cast<std::uint8_t>(flags & 0xff);
        }
        // The size matched, so only a stream that shrank under us ends early.
        if (!ok)
            return fail("frame " + std::to_string(f) + " is cut short");
    }
    return resource;
}

// Failed loads are not cached, so asking again for a bad name opens the file and logs the error
// again.
Ref<KeyFrameResource> KeyFrameResource::load(const std::string& name) {
    Ref<KeyFrameResource> found = cache().find(name);
    if (found.isValid())
        return found;
    const CompressionSettings& settings = compressionSettings();

    FileReadStream stream(name);
    if (!stream.isOpen()) {
        errorLog.write("KeyFrameAnimator: cant open file ", name, "\n");
        return {};
    }
    std::string fault;
    Ref<KeyFrameResource> resource = read(stream, &fault);
    stream.close();
    if (resource.isNull()) {
        errorLog.write("KeyFrameAnimator: cant load file ", name, ": ", fault, "\n");
        return {};
    }
    if (!resource->mTimesAscend)
        warningLog.write("KeyFrameAnimator: frame times of ", name, " do not ascend\n");
    resource->mName = name;
    // Compression comes before the cache insert, so animators only ever share the packed keys.
    if (settings.enabled)
        resource->compress();
    cache().insert(name, resource);
    return resource;
}

// Keys that frames share are written out in full for each frame, so the size matches the counts
// again and read accepts the result.
bool KeyFrameResource::write(FileWriteStream& stream) const {
    bool ok = writeValue(stream, std::uint32_t(0)) &&
              writeValue(stream, static_cast<std::uint16_t>(mBoneCount)) &&
              writeValue(stream, static_cast<std::uint16_t>(mFrameCount)) && writeValue(stream, mLength);
    for (std::uint32_t f = 0; ok && f < mFrameCount; ++f) {
        ok = writeValue(stream, mFrames[f].time);
        for (std::uint32_t b = 0; ok && b < mBoneCount; ++b) {
            const KeyFrameKey& key = *mFrames[f].keys[b];
            const float p[3] = {key.position.x, key.position.y, key.position.z};
            const float q[4] = {key.rotation.w, key.rotation.x, key.rotation.y, key.rotation.z};
            ok = writeValue(stream, p) && writeValue(stream, q) &&
                 writeValue(stream, static_cast<std::uint32_t>(mBoneFlags[b]));
        }
    }
    return ok;
}

void KeyFrameResource::compress() {
    const CompressionSettings& settings = compressionSettings();
    const std::uint32_t bones = mBoneCount;
    std::size_t dropped = 0;
    for (std::uint32_t b = 0; b < bones; ++b) {
        for (std::uint32_t f = 1; f < mFrameCount; ++f) {
            const float dt = mFrames[f].time - mFrames[f - 1].time;
            // The previous frame may already point at an earlier key, so this is the first key of
            // the run and slow drift adds up against it. With a limit of 0.1, positions 0, 0.06
            // and 0.12 merge the second into the first but keep the third.
            KeyFrameKey* kept = mFrames[f - 1].keys[b];
            KeyFrameKey*& current = mFrames[f].keys[b];
            if (withinTolerance(*current, *kept, settings.positionTolerance * dt,
                                settings.rotationTolerance * dt)) {
                current = kept;
                ++dropped;
            }
        }
    }
    if (dropped == 0)
        return;

    // Distinct keys are numbered in the order the frames first point at them.
    const std::size_t oldCount = mKeyBlock.size();
    constexpr std::uint32_t unassigned = 0xffffffffu;
    std::vector<std::uint32_t> newIndex(oldCount, unassigned);
    // The size relies on each pointer having a key of its own beforehand, as read leaves them;
    // each drop then frees exactly one key.
    std::vector<KeyFrameKey> block(oldCount - dropped);
    std::uint32_t next = 0;
    for (KeyFrameKey*& pointer : mKeyPointers) {
        // The old index comes from the distance to the old block's start, so that block must stay
        // in place until the loop ends.
        const std::size_t old = static_cast<std::size_t>(pointer - mKeyBlock.data());
        if (newIndex[old] == unassigned) {
            newIndex[old] = next;
            block[next] = *pointer;
            ++next;
        }
        pointer = block.data() + newIndex[old];
    }
    // Moving the vector keeps its storage, so the pointers stay valid.
    mKeyBlock = std::move(block);
}

// Needed after flag bytes change. Only the low byte of the file's flag words survives in the
// result, except that without bones the AND summary stays all ones.
void KeyFrameResource::updateFlagSummary() {
    mFlagsAnd = 0xffffffffu;
    mFlagsOr = 0;
    for (std::uint8_t flags : mBoneFlags) {
        mFlagsAnd &= flags;
        mFlagsOr |= flags;
    }
}

void KeyFrameResource::markStillBones() {
    for (std::uint32_t b = 0; b < mBoneCount; ++b) {
        if (mBoneFlags[b] & skipBone)
            continue;
        bool still = true;
        // Compares exactly, but frames that compression made share one key are equal by
        // definition, so motion below the tolerances can count as still. With a single frame every
        // bone does.
        for (std::uint32_t f = 1; still && f < mFrameCount; ++f)
            still = sameKey(*mFrames[f].keys[b], *mFrames[0].keys[b]);
        if (still)
            mBoneFlags[b] |= skipBone;
    }
    updateFlagSummary();
}

} // namespace zv
