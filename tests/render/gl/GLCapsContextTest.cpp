// The capability answers against the GL driver of this machine.

#include "render/GL.h"
#include "render/GLCaps.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// glGetString returns null for a name it rejects or when no context is current. That case becomes
// an empty string, because building a std::string from a null pointer is undefined.
std::string glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

TEST(GLCapsContextTest, AnswersMatchTheDriver) {
    zv::test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    zv::setGLDriverInfo(nullptr);

    const std::string vendor = glText(GL_VENDOR);
    const std::string renderer = glText(GL_RENDERER);
    const std::string version = glText(GL_VERSION);
    const std::string extensions = glText(GL_EXTENSIONS);
    // With an empty list, has() below would answer false for each name, so the test stops here.
    ASSERT_FALSE(extensions.empty()); // a compatibility context has the one string
    EXPECT_EQ(zv::getGLVersionText(), vendor + "\n" + renderer + "\n" + version);

    // This is a plain substring search, so a name also matches inside a longer one:
    // "ARB_occlusion_query" is found in "GL_ARB_occlusion_query2" too.
    auto has = [&](const char* name) { return extensions.find(name) != std::string::npos; };
    EXPECT_EQ(zv::hasVertexBufferObjects(), has("ARB_vertex_buffer_object"));
    EXPECT_EQ(zv::hasOcclusionQuery(), has("ARB_occlusion_query"));
    EXPECT_EQ(zv::hasGeometryShaders(), has("EXT_geometry_shader4"));
    EXPECT_EQ(zv::hasDepthBoundsTest(), has("EXT_depth_bounds_test"));
    EXPECT_EQ(zv::hasTimerQuery(), has("EXT_timer_query"));
    // Only the leading digit counts: "2.1" passes on '2' > '1', while "1.5" needs the extension.
    EXPECT_EQ(zv::hasNonPowerOfTwoTextures(), version[0] > '1' || has("ARB_texture_non_power_of_two"));
    EXPECT_GE(zv::getMaxTextureAnisotropy(), 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Mesa's software renderer is the lowest hardware class: every headless
    // start warns and picks the poor preset.
    if (vendor == "Mesa/X.org" || renderer.find("llvmpipe") != std::string::npos) {
        EXPECT_EQ(zv::getGLVendor(), zv::glVendorOther);
        // The start values are the opposite of what is expected, so passing shows the call wrote
        // all three.
        int quality = 0;
        bool lowRes = false, warn = false;
        zv::getDefaultGraphicsSettings(quality, lowRes, warn);
        EXPECT_EQ(quality, -1);
        EXPECT_TRUE(lowRes);
        EXPECT_TRUE(warn);
    }
    zv::setGLDriverInfo(nullptr);
}

} // namespace
