// A crowd's animation per frame: 100 characters of 60 bones, each through a
// two-channel mixer (full-body walk below, an upper-body layer above), next
// to a bare loop of the same world and skinning matrix products.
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

// The matrix work of the same evaluation alone: local matrix from the
// rotation and position, parent times local, world times inverse bind.
void BM_BareMatrixLoop(benchmark::State& state) {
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
        for (zv::Ref<zv::Pose>& pose : poses) {
            zv::PoseBone* bones = pose->bones();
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
                        bone.skin[3 * c + r] =
                            a[r] * m[4 * c] + a[4 + r] * m[4 * c + 1] + a[8 + r] * m[4 * c + 2];
                for (int r = 0; r < 3; ++r)
                    bone.skin[9 + r] = a[r] * m[12] + a[4 + r] * m[13] + a[8 + r] * m[14] + a[12 + r];
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["per_pose"] = benchmark::Counter(poseCount, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareMatrixLoop)->Unit(benchmark::kMicrosecond);

} // namespace
