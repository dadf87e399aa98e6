// "check-gl": the texture units' switches to the debug log, named GL errors
// to the error log, the framebuffer's state, and the reply that sums them up.

#include "states/EngineConsole.h"

#include <gtest/gtest.h>

#include <string>

#include "core/LogChannel.h"
#include "render/GL.h"
#include "render/Texture.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"

namespace {

// Counts overlapping matches too, since the next search starts one character after the last hit:
// "aa" is found twice in "aaa".
std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST(CheckGL, ACleanContextHasNoProblems) {
    zv::test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    // glGetError gives back one recorded flag per call, so it is called until none is left; a flag
    // from making the context would otherwise spoil the clean reply.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    ASSERT_GT(units, 0);

    zv::test::LogCapture debug(zv::debugLog);
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_EQ(zv::EngineConsole::CheckGLFunction().execute(""), "no openGL problems found") << errors.text();
    const std::string text = debug.text();
    EXPECT_EQ(count(text, "Channel: "), static_cast<std::size_t>(units));
    EXPECT_NE(text.find("Channel: 0\n\t1d: 0\n\t2d: 0\n\t3d: 0\n\trect: 0\n\tcube: 0\n"), std::string::npos) << text;
    // The name has 23 characters and the newline makes 24, so this compares the very end of the
    // log.
    EXPECT_EQ(text.substr(text.size() - 24), "GL_FRAMEBUFFER_COMPLETE\n");
    EXPECT_TRUE(errors.text().empty()) << errors.text();
    zv::setActiveTextureUnit(GL_TEXTURE0);
}

TEST(CheckGL, AnEarlierErrorIsNamedAndReported) {
    zv::test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    while (glGetError() != GL_NO_ERROR) {
    }
    // GL keeps the error flag until glGetError reads it, so the mistake made here is still there
    // for the check to find.
    glLineWidth(-1.0f); // GL_INVALID_VALUE
    zv::test::LogCapture errors(zv::errorLog);
    EXPECT_EQ(zv::EngineConsole::CheckGLFunction().execute(""), "caught openGL errors");
    EXPECT_EQ(errors.text(), "OpenGL error check-gl:\n\tGL_INVALID_VALUE!\n");
    zv::setActiveTextureUnit(GL_TEXTURE0);
}

} // namespace
