// A light made current: its level, position and reach in the render globals
// and its position in GL light 0.

#include "render/GL.h"
#include "render/Light.h"
#include "render/RenderGlobals.h"

#include <gtest/gtest.h>

#include "tests/support/GLTestContext.h"

namespace {

TEST(LightGLTest, MakeCurrentPublishesTheFlickeredLight) {
    zv::test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    // GL multiplies a light's position by the modelview matrix current when it is set, and
    // glGetLightfv returns that eye-space result. The identity matrix keeps the values read back
    // below equal to those given to setPosition.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    zv::Light light;
    light.setColor(0.5f, 1.0f, 0.25f);
    light.setPosition({4, 5, 6, 1});
    // The sign is dropped on the way to the globals: -7 is read back as 7.
    light.setRadius(-7.0f);
    light.setIntensity(2.0f);
    light.setFlickerAmount(0.0f); // steady at half: output 0.5 x 2
    light.update(0.1f);
    light.makeCurrent();

    // The level is 0.5 x 2 = 1, so the colour arrives unscaled; alpha is expected to be exactly 1.
    const float* colour = zv::getCurrentLightColor();
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_FLOAT_EQ(colour[1], 1.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.25f);
    EXPECT_EQ(colour[3], 1.0f);
    const float* position = zv::getCurrentLightPosition();
    EXPECT_EQ(position[0], 4.0f);
    EXPECT_EQ(position[1], 5.0f);
    EXPECT_EQ(position[2], 6.0f);
    EXPECT_EQ(position[3], 1.0f);
    EXPECT_EQ(zv::getCurrentLightRadius(), 7.0f);

    GLfloat glPosition[4] = {};
    glGetLightfv(GL_LIGHT0, GL_POSITION, glPosition);
    EXPECT_FLOAT_EQ(glPosition[0], 4.0f);
    EXPECT_FLOAT_EQ(glPosition[2], 6.0f);
    EXPECT_FLOAT_EQ(glPosition[3], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
