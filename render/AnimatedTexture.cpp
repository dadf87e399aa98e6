// Animated textures: loading the numbered frames, playing and binding them.

#include "render/AnimatedTexture.h"

#include <cmath>
#include <cstdio>

#include "core/LogChannel.h"
#include "core/Random.h"
#include "render/TextureCache.h"

namespace zv {

Ref<AnimatedTexture> AnimatedTexture::load(const std::string& baseName, std::uint32_t count,
                                           const char* extension, bool cube) {
    if (count > maxFrameCount) {
        errorLog.write("AnimatedTexture: frame count too big!\n");
        return Ref<AnimatedTexture>();
    }
    Ref<AnimatedTexture> animation(new AnimatedTexture);
    animation->mFrameCount = static_cast<std::uint16_t>(count);
    animation->mFrames.resize(count);
    const std::string suffix = extension ? extension : ".tga";
    for (std::uint32_t i = 0; i < count; ++i) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03u", i);
        const std::string name = baseName + digits + suffix;
        animation->mFrames[i] = cube ? getCubeTexture(name) : getTexture(name, true);
    }
    return animation;
}

Ref<Texture> AnimatedTexture::getFrame(std::uint32_t index) const {
    return index < mFrames.size() ? mFrames[index] : Ref<Texture>();
}

void AnimatedTexture::update(float seconds) {
    // Without frames or a positive length there is no pass to wrap into.
    if (mFrameCount == 0 || !(mLength > 0.0f) || !std::isfinite(mLength)) {
        mTime = 0.0f;
        mCurrentFrame = 0;
        return;
    }
    float time = mTime + seconds;
    if (!std::isfinite(time))
        time = 0.0f;
    // The remainder is exact, and a long pause costs no more than a short one.
    if (time >= mLength)
        time = std::fmod(time, mLength);
    if (time < 0.0f) {
        time = std::fmod(time, mLength) + mLength;
        // A tiny negative time rounds up to the whole length.
        if (time >= mLength)
            time = 0.0f;
    }
    mTime = time;
    const float frame = std::floor(time / (mLength / mFrameCount));
    // Rounding at the end of a pass may land on the frame count.
    mCurrentFrame = frame >= 0.0f && frame < mFrameCount ? static_cast<std::uint16_t>(frame) : 0;
}

void AnimatedTexture::bind() {
    if (mCurrentFrame < mFrames.size() && mFrames[mCurrentFrame].isValid())
        mFrames[mCurrentFrame]->bind();
}

bool AnimatedTexture::needsBind() const {
    return mCurrentFrame < mFrames.size() && mFrames[mCurrentFrame].isValid() &&
           mFrames[mCurrentFrame]->needsBind();
}

void AnimatedTexture::contextUpload(bool releaseImage) {
    for (Ref<Texture>& frame : mFrames)
        if (frame.isValid())
            frame->contextUpload(releaseImage);
}

void AnimatedTexture::randomizeStart() {
    if (mFrameCount == 0)
        return;
    const std::uint32_t offset = static_cast<std::uint32_t>(globalRandom.rangeInt(0, mFrameCount - 1));
    std::vector<Ref<Texture>> rotated(mFrames.size());
    for (std::uint32_t i = 0; i < mFrames.size(); ++i)
        rotated[(offset + i) % mFrames.size()] = mFrames[i];
    mFrames.swap(rotated);
}

Ref<AnimatedTexture> AnimatedTexture::clone() const {
    Ref<AnimatedTexture> copy(new AnimatedTexture);
    copy->mFrames = mFrames;
    copy->mFrameCount = mFrameCount;
    copy->mLength = mLength;
    copy->mTime = mTime;
    return copy;
}

} // namespace zv
