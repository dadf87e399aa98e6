#pragma once
// Animated textures: a flip-book of numbered image files played as a looping
// sequence of textures. Particle systems, water surfaces, briefing slide
// shows and video screens use them; the owner advances the animation with
// the frame time and binds the current frame where it would bind a plain
// texture:
//
//     zv::Ref<zv::AnimatedTexture> smoke = zv::AnimatedTexture::load("fx/smoke_", 16);
//     smoke->setLength(2.0f);              // one pass in two seconds
//     ...
//     smoke->update(frameSeconds);
//     smoke->bind();
//
// Frame i is the base name, i in exactly three digits and the extension
// (".tga" by default): fx/smoke_000.tga, fx/smoke_001.tga, ... Frames are
// ordinary cached textures, so loading a series twice or cloning it makes no
// new texture objects. A frame that fails to load stays empty and binds
// nothing. An animation whose length is not positive, or that has no frames,
// stands still at time 0 on frame 0. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/Texture.h"

namespace zv {

class AnimatedTexture {
public:
    static constexpr std::uint32_t maxFrameCount = 999;

    // Null, with a line on the error channel, for more than 999 frames;
    // otherwise a new animation of that many frames, each fetched through
    // the texture cache (as a cube map when asked).
    static Ref<AnimatedTexture> load(const std::string& baseName, std::uint32_t count,
                                     const char* extension = nullptr, bool cube = false);

    // Seconds of one pass through all frames.
    void setLength(float seconds) { mLength = seconds; }
    float getLength() const { return mLength; }
    float getTime() const { return mTime; }
    std::uint16_t getFrameCount() const { return mFrameCount; }
    std::uint16_t getCurrentFrame() const { return mCurrentFrame; }
    // Empty for an index outside the frames.
    Ref<Texture> getFrame(std::uint32_t index) const;

    // Advances the time (backwards for a negative step), wraps it into one
    // pass and picks the frame.
    void update(float seconds);
    // The time becomes the value wrapped into one pass.
    void setTime(float seconds) { update(seconds - mTime); }
    // The current frame on the active unit.
    void bind();
    bool needsBind() const;
    // Uploads every frame that loaded.
    void contextUpload(bool releaseImage);
    // Rotates the frames by a random offset, so that copies of one animation
    // do not play in step.
    void randomizeStart();
    // Shares the frame textures, frame count, length and time; frame 0 until
    // its first update.
    Ref<AnimatedTexture> clone() const;

private:
    std::vector<Ref<Texture>> mFrames;
    std::uint16_t mFrameCount = 0;
    std::uint16_t mCurrentFrame = 0;
    float mLength = 1.0f;
    float mTime = 0.0f;
};

} // namespace zv
