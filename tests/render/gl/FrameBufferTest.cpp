// Frame buffers against the GL driver of this machine (Mesa's software
// renderer when headless): the bind stack, attachments and a real render
// read back from the attached texture.

#include "render/FrameBuffer.h"
#include "render/GL.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/ImageResource.h"
#include "render/Texture.h"
#include "tests/support/GLTestContext.h"

namespace {

using zv::FrameBuffer;
using zv::Ref;
using zv::Texture;

GLuint glBinding() {
    GLint name = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &name);
    return static_cast<GLuint>(name);
}

Ref<Texture> colourTarget(std::uint32_t w, std::uint32_t h) {
    Ref<Texture> t = zv::createTexture(w, h, GL_RGBA, true, 2);
    t->setFilters(GL_NEAREST, GL_NEAREST);
    EXPECT_TRUE(t->contextUpload(false));
    return t;
}

class FrameBufferTest : public testing::Test {
protected:
    static void SetUpTestSuite() { context = new zv::test::GLTestContext(); }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(context->ok()) << context->error(); }
    void TearDown() override {
        // Every test leaves the window bound and the stack empty.
        EXPECT_EQ(zv::frameBufferBindDepth(), 0u);
        EXPECT_EQ(glBinding(), 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    static zv::test::GLTestContext* context;
};
zv::test::GLTestContext* FrameBufferTest::context = nullptr;

TEST_F(FrameBufferTest, BindStackNestsAndReturnsToTheWindow) {
    Ref<FrameBuffer> a = zv::createFrameBuffer(8, 8);
    Ref<FrameBuffer> b = zv::createFrameBuffer(8, 8);
    ASSERT_NE(a->getName(), 0u);
    ASSERT_NE(a->getName(), b->getName());
    EXPECT_EQ(glBinding(), 0u); // creation binds nothing

    // The same frame buffer twice is pushed once.
    a->bind();
    a->bind();
    EXPECT_EQ(zv::frameBufferBindDepth(), 1u);
    EXPECT_EQ(glBinding(), a->getName());
    a->unbind();
    EXPECT_EQ(glBinding(), 0u);
    a->unbind(); // empty stack: the window stays bound
    EXPECT_EQ(glBinding(), 0u);
    EXPECT_EQ(zv::frameBufferBindDepth(), 0u);

    // A inside B's render: unbinding pops back to the outer one.
    a->bind();
    b->bind();
    EXPECT_EQ(glBinding(), b->getName());
    EXPECT_EQ(zv::boundFrameBuffer(), b->getName());
    b->unbind();
    EXPECT_EQ(glBinding(), a->getName());
    a->unbind();
    EXPECT_EQ(glBinding(), 0u);
    // A third unbind changes nothing but binds the window again, even when
    // something bound another frame buffer behind the stack's back.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, b->getName());
    b->unbind();
    EXPECT_EQ(glBinding(), 0u);
}

TEST_F(FrameBufferTest, AttachingRefusesOtherSizesAndReplacesPerPoint) {
    Ref<FrameBuffer> target = zv::createFrameBuffer(512, 512);
    Ref<Texture> wrongSize = zv::createTexture(512, 256, GL_RGBA, false, 2);
    EXPECT_FALSE(target->attachTexture(wrongSize, GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_FALSE(target->attachTexture(Ref<Texture>(), GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_TRUE(target->getAttachments().empty());
    EXPECT_EQ(wrongSize.useCount(), 1);

    Ref<Texture> first = colourTarget(512, 512);
    Ref<Texture> second = colourTarget(512, 512);
    Ref<Texture> depth = zv::createTexture(512, 512, GL_DEPTH_COMPONENT24, false, 2);
    ASSERT_TRUE(depth->contextUpload(false));
    ASSERT_TRUE(target->attachTexture(first, GL_COLOR_ATTACHMENT0_EXT));
    ASSERT_TRUE(target->attachTexture(depth, GL_DEPTH_ATTACHMENT_EXT));
    EXPECT_EQ(first.useCount(), 2);

    // The second colour texture takes the first one's place and its count.
    ASSERT_TRUE(target->attachTexture(second, GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_EQ(first.useCount(), 1);
    EXPECT_EQ(second.useCount(), 2);
    ASSERT_EQ(target->getAttachments().size(), 2u);
    int colourEntries = 0;
    for (const FrameBuffer::Attachment& a : target->getAttachments())
        if (a.point == GL_COLOR_ATTACHMENT0_EXT) {
            ++colourEntries;
            EXPECT_TRUE(a.texture == second);
        }
    EXPECT_EQ(colourEntries, 1);

    target->bind();
    GLint attached = 0;
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &attached);
    EXPECT_EQ(static_cast<GLuint>(attached), second->getTextureID());
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
    target->unbind();

    // Releasing the frame buffer releases its textures and its GL object.
    const GLuint name = target->getName();
    target.reset();
    EXPECT_EQ(second.useCount(), 1);
    EXPECT_EQ(depth.useCount(), 1);
    EXPECT_FALSE(glIsFramebufferEXT(name));
}

TEST_F(FrameBufferTest, AttachingLeavesTheBoundFrameBufferBound) {
    Ref<FrameBuffer> outer = zv::createFrameBuffer(16, 16);
    Ref<FrameBuffer> inner = zv::createFrameBuffer(16, 16);
    outer->bind();
    ASSERT_TRUE(inner->attachTexture(colourTarget(16, 16), GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_EQ(glBinding(), outer->getName());
    inner->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);
    EXPECT_EQ(glBinding(), outer->getName());
    GLint renderBuffer = -1;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &renderBuffer);
    EXPECT_EQ(renderBuffer, 0);
    outer->unbind();

    // Attaching to the frame buffer that is bound keeps it bound too.
    inner->bind();
    ASSERT_TRUE(inner->attachTexture(colourTarget(16, 16), GL_COLOR_ATTACHMENT0_EXT + 1));
    EXPECT_EQ(glBinding(), inner->getName());
    inner->unbind();

    ASSERT_EQ(inner->getRenderBuffers().size(), 1u);
    const GLuint buffer = inner->getRenderBuffers()[0];
    EXPECT_TRUE(glIsRenderbufferEXT(buffer));
    inner.reset();
    EXPECT_FALSE(glIsRenderbufferEXT(buffer));
}

TEST_F(FrameBufferTest, RenderingLandsInTheAttachedTextureNotTheWindow) {
    constexpr int size = 32;
    glViewport(0, 0, size, size);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    Ref<Texture> colour = colourTarget(size, size);
    Ref<FrameBuffer> target = zv::createFrameBuffer(size, size);
    ASSERT_TRUE(target->attachTexture(colour, GL_COLOR_ATTACHMENT0_EXT));
    target->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);

    target->bind();
    ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
    glClearColor(1, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A near green quad over the left half, then a far white one over the
    // whole target: the depth buffer keeps the green where they overlap.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glColor3f(0, 1, 0);
    glVertex3f(-1, -1, -0.5f);
    glVertex3f(0, -1, -0.5f);
    glVertex3f(0, 1, -0.5f);
    glVertex3f(-1, 1, -0.5f);
    glColor3f(1, 1, 1);
    glVertex3f(-1, -1, 0.5f);
    glVertex3f(1, -1, 0.5f);
    glVertex3f(1, 1, 0.5f);
    glVertex3f(-1, 1, 0.5f);
    glEnd();
    glDisable(GL_DEPTH_TEST);
    glFinish();
    target->unbind();

    Ref<zv::ImageResource> pixels = colour->contextDownload(GL_RGBA, 2, 0);
    ASSERT_TRUE(pixels.isValid());
    const std::uint8_t* data = pixels->getData();
    auto at = [&](int x, int y) {
        const std::uint8_t* p = data + (y * size + x) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(4, 16), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(at(28, 16), (std::vector<int>{255, 255, 255}));

    // The window kept its own clear colour.
    std::uint8_t window[4] = {};
    glReadPixels(4, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, window);
    EXPECT_EQ(window[0], 0);
    EXPECT_EQ(window[1], 0);
    EXPECT_EQ(window[2], 255);
}

} // namespace
