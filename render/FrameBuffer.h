#pragma once
// Off-screen render targets.
//
// A zv::FrameBuffer owns one GL frame buffer object (the EXT frame buffer
// extension) together with what is attached to it: colour or depth textures,
// which it holds counted handles to, and depth render buffers, which it
// owns outright. Every off-screen render of the renderer goes through one:
// reflection, refraction and bloom targets, screenshots, billboard
// captures, shadow maps.
//
//     zv::Ref<zv::FrameBuffer> target = zv::createFrameBuffer(512, 512);
//     target->attachTexture(colour, GL_COLOR_ATTACHMENT0_EXT);   // a 512 x 512 texture
//     target->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);
//     target->bind();
//     ... draw ...
//     target->unbind();
//
// One program-wide bind stack lets these renders nest: unbind returns to the
// frame buffer that was bound before, or to the window once the stack is
// empty. unbind pops whatever is on top, so every unbind must pair with the
// caller's own bind. Releasing a frame buffer leaves the stack alone: owners
// unbind before they drop the last handle.
//
// Completeness is not checked here; the console's GL check reports the
// status of the bound frame buffer. Main thread only, with the GL context
// current. GL enums are passed as plain integers so that this header does
// not need the GL loader.

#include <cstdint>
#include <vector>

#include "core/Ref.h"
#include "render/Texture.h"

namespace zv {

class FrameBuffer {
public:
    struct Attachment {
        std::uint32_t point;
        Ref<Texture> texture;
    };

    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // Pushes this frame buffer on the bind stack and binds it, unless it is
    // already the top.
    void bind();
    // Pops the top of the bind stack and binds what is then on top, or the
    // window.
    void unbind();

    // Attaches level 0 of the texture at the attachment point, replacing
    // what was attached there. False, with nothing changed, for a null
    // handle or a texture of another size than the frame buffer.
    bool attachTexture(const Ref<Texture>& texture, std::uint32_t attachmentPoint);
    // Makes a render buffer of the frame buffer's size and internal format
    // and attaches it at the attachment point.
    void attachRenderBuffer(std::uint32_t attachmentPoint, std::uint32_t internalFormat);

    std::uint32_t getName() const { return mName; }
    std::int32_t getWidth() const { return mWidth; }
    std::int32_t getHeight() const { return mHeight; }
    const std::vector<Attachment>& getAttachments() const { return mAttachments; }
    const std::vector<std::uint32_t>& getRenderBuffers() const { return mRenderBuffers; }

private:
    friend Ref<FrameBuffer> createFrameBuffer(std::int32_t, std::int32_t);
    FrameBuffer(std::int32_t width, std::int32_t height);

    // Binds this frame buffer for an attachment call without touching the
    // stack, and afterwards binds again what the stack says.
    void makeCurrentForChange();
    void restoreStackBinding();

    // The GL context the names belong to (glContextGeneration).
    std::uint32_t mGeneration = 0;
    std::uint32_t mName = 0;
    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;
    std::vector<Attachment> mAttachments;
    std::vector<std::uint32_t> mRenderBuffers;
};

// A new frame buffer of that size with its GL name, nothing attached, not
// bound.
Ref<FrameBuffer> createFrameBuffer(std::int32_t width, std::int32_t height);

// The frame buffer bound for drawing as the bind stack says: 0 for the
// window.
std::uint32_t boundFrameBuffer();
// How many frame buffers the bind stack holds.
std::size_t frameBufferBindDepth();

} // namespace zv
