// The render globals that talk to GL: fog, the current light's position and
// the projection loader installed with the display settings.

#include "render/GL.h"
#include "render/RenderGlobals.h"

#include <gtest/gtest.h>

#include "tests/support/GLTestContext.h"

namespace {

// The start value of -1 stays if GL rejects the name, since a failed query writes nothing. No
// value expected below is negative, so a failed query can't pass.
float glFloat(GLenum name) {
    GLfloat value = -1;
    glGetFloatv(name, &value);
    return value;
}

TEST(RenderGlobalsContextTest, FogIsClampedStoredAndSent) {
    zv::test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    // GL's fog end is one minus the clamped limit: 1.5 is stored as 1 and sends 0, -2 is stored as
    // 0 and sends 1, and 0.25 is kept and sends 0.75.
    const struct {
        float limit, stored, end;
    } cases[] = {{1.5f, 1.0f, 0.0f}, {-2.0f, 0.0f, 1.0f}, {0.25f, 0.25f, 0.75f}};
    for (const auto& c : cases) {
        zv::setFogLimit(c.limit);
        EXPECT_EQ(zv::getFogLimit(), c.stored) << c.limit;
        EXPECT_FLOAT_EQ(glFloat(GL_FOG_END), c.end) << c.limit;
    }
    // Every setter sends all three.
    zv::setFogDensity(0.02f);
    zv::setFogColor(0.1f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(glFloat(GL_FOG_DENSITY), 0.02f);
    GLfloat colour[4] = {};
    glGetFloatv(GL_FOG_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[2], 0.3f);
    EXPECT_EQ(colour[3], 0.0f);
    EXPECT_EQ(zv::getFogColor()[3], 0.0f);
    // Still 0.75 from the last row of the table, as only density and colour were set since.
    EXPECT_FLOAT_EQ(glFloat(GL_FOG_END), 0.75f);

    // The light position also goes to GL light 0 (through the current
    // modelview, the identity here).
    zv::setCurrentLightPosition(1, 2, 3, 1);
    GLfloat position[4] = {};
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    EXPECT_FLOAT_EQ(position[1], 2.0f);
    EXPECT_FLOAT_EQ(zv::getCurrentLightPosition()[2], 3.0f);

    zv::setFogDensity(0.001f);
    zv::setFogColor(0.7f, 0.8f, 1.0f);
    zv::setFogLimit(0.7f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(RenderGlobalsContextTest, PublishedSettingsLetProjectionsLoadIntoGL) {
    zv::test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    zv::AppSettings settings;
    settings.width = 640;
    zv::setAppSettings(settings);
    EXPECT_EQ(zv::getAppSettings().width, 640);

    // The matrix mode has to be chosen first, because a matrix load goes to whichever stack is
    // current.
    glMatrixMode(GL_PROJECTION);
    zv::Matrix4 built;
    zv::perspectiveMatrix(built, 60, 1.5, 1, 100);
    GLfloat loaded[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, loaded);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(loaded[i], built.M[i]) << i;
    glMatrixMode(GL_MODELVIEW);
    // The hook is a global that outlives this context. Left installed, it would send a matrix
    // built by a later test to GL with no context behind it.
    zv::loadGlMatrixHook = nullptr;
}

} // namespace
