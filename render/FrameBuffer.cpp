/*
 * Makes GL frame buffer objects, attaches textures and render buffers to them, and keeps one
 * stack, shared by every instance, of the names bound by nested renders. bind and unbind change
 * that stack and the GL binding together, while the attach calls borrow the binding for the length
 * of the change and then put back what the stack says. Each object notes the context generation
 * when it is made, and the destructor compares it before it deletes names.
 */
#include "render/FrameBuffer.h"

#include <algorithm>

#include "render/GL.h"
#include "render/GLContext.h"

namespace zv {

namespace {

// The names of the frame buffers bound by nested renders, innermost last.
std::vector<std::uint32_t>& bindStack() {
    // Built on the first call, so the order in which namespace-scope objects start up does not
    // matter.
    static std::vector<std::uint32_t> stack;
    return stack;
}

std::uint32_t stackTop() {
    const std::vector<std::uint32_t>& stack = bindStack();
    return stack.empty() ? 0u : stack.back();
}

} // namespace

Ref<FrameBuffer> createFrameBuffer(std::int32_t width, std::int32_t height) {
    return Ref<FrameBuffer>(new FrameBuffer(width, height));
}

std::uint32_t boundFrameBuffer() { return stackTop(); }

std::size_t frameBufferBindDepth() { return bindStack().size(); }

FrameBuffer::FrameBuffer(std::int32_t width, std::int32_t height)
    : mGeneration(glContextGeneration()), mWidth(width), mHeight(height) {
    GLuint name = 0;
    glGenFramebuffersEXT(1, &name);
    mName = name;
}

FrameBuffer::~FrameBuffer() {
    // A frame buffer kept past its context (a program-wide one at exit) went
    // with that context: GL is not called, and may have no context at all.
    if (!isGLObjectLive(mGeneration))
        return;
    // Render buffers belong to this object alone and are deleted by name; the textures only lose
    // the handle held in mAttachments.
    for (std::uint32_t buffer : mRenderBuffers) {
        GLuint name = buffer;
        glDeleteRenderbuffersEXT(1, &name);
    }
    mRenderBuffers.clear();
    mAttachments.clear();
    if (mName != 0) {
        GLuint name = mName;
        glDeleteFramebuffersEXT(1, &name);
        mName = 0;
    }
}

void FrameBuffer::bind() {
    std::vector<std::uint32_t>& stack = bindStack();
    if (!stack.empty() && stack.back() == mName)
        return;
    stack.push_back(mName);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mName);
}

void FrameBuffer::unbind() {
    std::vector<std::uint32_t>& stack = bindStack();
    if (!stack.empty())
        stack.pop_back();
    // The top is read after the pop: with A and then B bound, the first unbind binds A again and
    // the second binds 0, the window. On an empty stack nothing is popped and 0 is bound.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, stackTop());
}

void FrameBuffer::makeCurrentForChange() {
    const std::vector<std::uint32_t>& stack = bindStack();
    if (stack.empty() || stack.back() != mName)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mName);
}

void FrameBuffer::restoreStackBinding() {
    const std::vector<std::uint32_t>& stack = bindStack();
    if (stack.empty() || stack.back() != mName)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, stackTop());
}

bool FrameBuffer::attachTexture(const Ref<Texture>& texture, std::uint32_t attachmentPoint) {
    if (texture.isNull() || texture->getWidth() != static_cast<std::uint32_t>(mWidth) ||
        texture->getHeight() != static_cast<std::uint32_t>(mHeight))
        return false;

    auto same = std::find_if(mAttachments.begin(), mAttachments.end(),
                             [&](const Attachment& a) { return a.point == attachmentPoint; });
    // Keeps one entry for each attachment point, so that a replaced texture's handle is let go.
    // The order of the entries is not kept.
    if (same != mAttachments.end()) {
        // The last entry takes the freed slot.
        if (same != mAttachments.end() - 1)
            *same = std::move(mAttachments.back());
        mAttachments.pop_back();
    }

    makeCurrentForChange();
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachmentPoint, texture->getType(), texture->getTextureID(), 0);
    mAttachments.push_back({attachmentPoint, texture});
    restoreStackBinding();
    return true;
}

void FrameBuffer::attachRenderBuffer(std::uint32_t attachmentPoint, std::uint32_t internalFormat) {
    GLuint buffer = 0;
    glGenRenderbuffersEXT(1, &buffer);
    makeCurrentForChange();
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffer);
    // Storage goes to whichever render buffer is bound, so the new one has to be bound before this
    // call.
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internalFormat, mWidth, mHeight);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachmentPoint, GL_RENDERBUFFER_EXT, buffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    restoreStackBinding();
    mRenderBuffers.push_back(buffer);
}

} // namespace zv
