// GL objects outliving their context: a closed window's textures and
// buffers are forgotten, never deleted through GL, so that releasing them
// needs no context and cannot free what a newer context gave the same name.

#include <gtest/gtest.h>

#include <memory>

#include "anim/Mesh.h"
#include "anim/MeshBuffer.h"
#include "render/FrameBuffer.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/GLContext.h"
#include "render/ImageResource.h"
#include "render/Texture.h"
#include "render/TextureCache.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/support/GLTestContext.h"

namespace {

using zv::Ref;
using zv::test::GLTestContext;

Ref<zv::Texture> smallTexture() {
    Ref<zv::ImageResource> image =
        zv::ImageResource::create(4, 4, 3, zv::ImageResource::typeUnsignedByte, true);
    Ref<zv::Texture> texture = zv::createTextureFromImage(image, "small.tga", false);
    if (texture.isValid())
        texture->contextUpload(false);
    return texture;
}

TEST(GLContextLoss, ObjectsOfAClosedContextAreForgottenNotDeleted) {
    auto context = std::make_unique<GLTestContext>();
    if (!context->ok())
        GTEST_SKIP() << "no GL context: " << context->error();
    zv::setGLDriverInfo(nullptr);
    if (!zv::hasVertexBufferObjects())
        GTEST_SKIP() << "no vertex buffer objects";

    zv::MeshChunk chunk;
    zv::test::fillQuad(chunk, "quad", 0.0f, false);
    Ref<zv::MeshBuffer> buffer = zv::MeshBuffer::create(chunk);
    Ref<zv::Texture> old = smallTexture();
    Ref<zv::FrameBuffer> frameBuffer = zv::createFrameBuffer(4, 4);
    frameBuffer->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);
    ASSERT_TRUE(buffer.isValid());
    ASSERT_TRUE(old.isValid());
    ASSERT_NE(old->getTextureID(), 0u);

    // The window closes; the driver has freed everything with the context.
    context.reset();
    zv::endGLContext();
    // No context is current: releasing must not reach GL at all.
    buffer.release();
    frameBuffer.release();

    // A new window's first texture may well get the old texture's name.
    context = std::make_unique<GLTestContext>();
    ASSERT_TRUE(context->ok()) << context->error();
    Ref<zv::Texture> fresh = smallTexture();
    ASSERT_TRUE(fresh.isValid());
    const GLuint freshName = fresh->getTextureID();
    old.release();
    EXPECT_EQ(glIsTexture(freshName), GL_TRUE);

    fresh.release();
    zv::clearTextureCache();
}

} // namespace
