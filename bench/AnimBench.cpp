// A crowd's animation per frame: 100 characters of 60 bones, each through a
// two-channel mixer (full-body walk below, an upper-body layer above).
//
// The equal-work baseline is BM_SampleAndPosePasses: a plain loop that
// samples the same two key frame resources (the key pair of each channel's
// time, positions interpolated, rotations by the same slerp), lays the
// upper layer over the bones it covers, then runs the same pose passes (local
// matrix, parent times local, world times inverse bind). BM_PosePassesOnly,
// the matrix passes without any sampling, is a reference only: it does about
// half the work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "anim/AnimMixer.h"
#include "anim/KeyFrameAnimator.h"
#include "anim/Skeleton.h"
#include "core/Stream.h"

namespace {

constexpr int boneCount = 60;
constexpr int poseCount = 100;
constexpr int frameCount = 31;

// A bushy hierarchy: bone i hangs under bone (i - 1) / 2.
zv::Ref<zv::Skeleton> makeSkeleton() {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeValue(out, std::uint32_t(0));
    zv::writeValue(out, static_cast<std::uint16_t>(boneCount));
    for (int i = 0; i < boneCount; ++i) {
        zv::writeString(out, "bone" + std::to_string(i));
        const float position[3] = {0.0f, 0.1f, 0.02f * static_cast<float>(i % 3)};
        const float rotation[4] = {1, 0, 0, 0};
        zv::writeValue(out, position);
        zv::writeValue(out, rotation);
        zv::writeValue(out, i == 0 ? 0xffffffffu : static_cast<std::uint32_t>((i - 1) / 2));
    }
    zv::MemReadStream in(&bytes);
    return zv::Skeleton::read(in);
}

// One second of swinging bones; the upper layer skips the lower half of the
// bones, so it is not opaque and both channels write.
zv::Ref<zv::KeyFrameResource> makeAnimation(float amplitude, bool upperOnly) {
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeValue(out, std::uint32_t(0));
    zv::writeValue(out, static_cast<std::uint16_t>(boneCount));
    zv::writeValue(out, static_cast<std::uint16_t>(frameCount));
    zv::writeValue(out, 1.0f);
    for (int f = 0; f < frameCount; ++f) {
        const float t = static_cast<float>(f) / (frameCount - 1);
        zv::writeValue(out, t);
        for (int b = 0; b < boneCount; ++b) {
            const float half = 0.5f * amplitude * std::sin(6.2831853f * t + 0.1f * static_cast<float>(b));
            const float position[3] = {0.0f, 0.1f, 0.01f * t};
            const float rotation[4] = {std::cos(half), std::sin(half) * 0.6f, std::sin(half) * 0.8f, 0.0f};
            zv::writeValue(out, position);
            zv::writeValue(out, rotation);
            zv::writeValue(out, std::uint32_t(upperOnly && b < boneCount / 2 ? 1 : 0));
        }
    }
    zv::MemReadStream in(&bytes);
    return zv::KeyFrameResource::read(in);
}

void BM_MixerEvaluate(benchmark::State& state) {
    zv::Ref<zv::Skeleton> skeleton = makeSkeleton();
    zv::Ref<zv::KeyFrameResource> walk = makeAnimation(0.6f, false);
    zv::Ref<zv::KeyFrameResource> wave = makeAnimation(0.3f, true);
    std::vector<zv::AnimMixer> mixers;
    mixers.reserve(poseCount);
    for (int i = 0; i < poseCount; ++i) {
        mixers.emplace_back(skeleton->createPose());
        zv::Ref<zv::Animator> lower(new zv::KeyFrameAnimator(walk));
        zv::Ref<zv::Animator> upper(new zv::KeyFrameAnimator(wave));
        // Characters out of step with each other, as in a crowd.
        lower->update(0.01f * static_cast<float>(i), nullptr, 1.0f);
        mixers.back().addChannel(lower);
        mixers.back().addChannel(upper);
    }
    for (auto _ : state) {
        for (zv::AnimMixer& mixer : mixers)
            mixer.update(1.0f / 60.0f, true);
        benchmark::ClobberMemory();
    }
    state.counters["per_pose"] = benchmark::Counter(poseCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixerEvaluate)->Unit(benchmark::kMicrosecond);

// The pose passes of a bone: local matrix from the rotation and position,
// parent times local, world times inverse bind.
void posePasses(zv::Pose& pose, const zv::Pose& bind) {
    zv::PoseBone* bones = pose.bones();
    for (int b = 0; b < boneCount; ++b) {
        zv::PoseBone& bone = bones[b];
        zv::Matrix4 local;
        zv::setRotationPart(local, bone.rotation);
        local.M[12] = bone.position.x;
        local.M[13] = bone.position.y;
        local.M[14] = bone.position.z;
        if (b == 0)
            bone.world = local;
        else
            zv::Matrix4::multiplyAffine(bones[(b - 1) / 2].world, local, bone.world);
        const float* a = bone.world.M;
        const float* m = bind.bone(b).world.M;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                bone.skin[3 * c + r] = a[r] * m[4 * c] + a[4 + r] * m[4 * c + 1] + a[8 + r] * m[4 * c + 2];
        for (int r = 0; r < 3; ++r)
            bone.skin[9 + r] = a[r] * m[12] + a[4 + r] * m[13] + a[8 + r] * m[14] + a[12 + r];
    }
}

// Samples a resource at time t (within its length) into the pose: the keys
// around t, positions interpolated, rotations slerped; bones flagged as
// skipped are left as they are.
void samplePose(const zv::KeyFrameResource& r, float t, zv::Pose& pose) {
    const std::uint32_t frames = r.frameCount();
    std::uint32_t next = 1;
    while (next + 1 < frames && r.frameTime(next) < t)
        ++next;
    const std::uint32_t prev = next - 1;
    const float tp = r.frameTime(prev), tn = r.frameTime(next);
    const float s = tn - tp > 0.0000001f ? (t - tp) / (tn - tp) : 1.0f;
    for (std::uint32_t i = 0; i < r.boneCount(); ++i) {
        if (r.boneFlags(i) & zv::KeyFrameResource::skipBone)
            continue;
        const zv::KeyFrameKey& a = r.key(prev, i);
        const zv::KeyFrameKey& b = r.key(next, i);
        zv::PoseBone& bone = pose.bone(i);
        bone.position = {(1.0f - s) * a.position.x + s * b.position.x, (1.0f - s) * a.position.y + s * b.position.y,
                         (1.0f - s) * a.position.z + s * b.position.z};
        zv::Quaternion::slerp(a.rotation, b.rotation, s, bone.rotation);
    }
}

void BM_SampleAndPosePasses(benchmark::State& state) {
    zv::Ref<zv::Skeleton> skeleton = makeSkeleton();
    zv::Ref<zv::KeyFrameResource> walk = makeAnimation(0.6f, false);
    zv::Ref<zv::KeyFrameResource> wave = makeAnimation(0.3f, true);
    const zv::Pose& bind = *skeleton->bindPose();
    std::vector<zv::Ref<zv::Pose>> poses;
    std::vector<float> lower(poseCount), upper(poseCount, 0.0f);
    for (int i = 0; i < poseCount; ++i) {
        poses.push_back(skeleton->createPose());
        lower[i] = 0.01f * static_cast<float>(i);
    }
    const float length = walk->length();
    for (auto _ : state) {
        for (int i = 0; i < poseCount; ++i) {
            for (float* t : {&lower[i], &upper[i]}) {
                *t += 1.0f / 60.0f;
                if (*t >= length)
                    *t -= length;
            }
            samplePose(*walk, lower[i], *poses[i]);
            samplePose(*wave, upper[i], *poses[i]);
            posePasses(*poses[i], bind);
        }
        benchmark::ClobberMemory();
    }
    state.counters["per_pose"] = benchmark::Counter(poseCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_SampleAndPosePasses)->Unit(benchmark::kMicrosecond);

// Reference only (about half the work): the pose passes without sampling.
void BM_PosePassesOnly(benchmark::State& state) {
    zv::Ref<zv::Skeleton> skeleton = makeSkeleton();
    const zv::Pose& bind = *skeleton->bindPose();
    std::vector<zv::Ref<zv::Pose>> poses;
    for (int i = 0; i < poseCount; ++i) {
        poses.push_back(skeleton->createPose());
        for (int b = 0; b < boneCount; ++b) {
            const float half = 0.02f * static_cast<float>(b + i);
            poses.back()->bone(b).rotation = {std::cos(half), std::sin(half) * 0.6f, std::sin(half) * 0.8f,
                                              0.0f};
        }
    }
    for (auto _ : state) {
        for (zv::Ref<zv::Pose>& pose : poses)
            posePasses(*pose, bind);
        benchmark::ClobberMemory();
    }
    state.counters["per_pose"] = benchmark::Counter(poseCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_PosePassesOnly)->Unit(benchmark::kMicrosecond);

} // namespace
