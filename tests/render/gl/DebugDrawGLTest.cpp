// The debug shapes through GL: what reaches the pipeline, caught in feedback
// mode, and the state they leave behind.

#include "render/ConvexHull.h"
#include "render/DebugDraw.h"
#include "render/GL.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Draws the debug shapes into a GL context made anew for each test, with identity projection and
// modelview matrices. The counting tests go through linesDrawn, where GL returns the clipped
// primitives as numbers instead of pixels; the state tests draw normally and then query GL.
class DebugDrawGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    // The line segments drawn, from feedback mode (identity matrices).
    int linesDrawn(const std::function<void()>& draw) {
        // A line takes 7 values here (its token and two corners of x, y, z), so 8192 values hold
        // 1170 lines.
        std::vector<GLfloat> buffer(8192);
        // The buffer has to be handed over before feedback mode is entered; GL refuses the mode
        // without one.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        // Leaving feedback mode returns the number of values written, or a negative number if the
        // buffer was too small. The loop below then never runs and the count is 0.
        const GLint values = glRenderMode(GL_RENDER);
        EXPECT_GE(values, 0) << "feedback buffer overflow";
        int lines = 0;
        for (GLint i = 0; i < values;) {
            const GLint token = static_cast<GLint>(buffer[i]);
            // The reset token marks a segment where the stipple pattern starts again, such as the
            // first of a loop. Leaving it out would lose lines from the count.
            if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                ++lines;
                i += 1 + 2 * 3;
            } else if (token == GL_POINT_TOKEN) {
                i += 1 + 3;
            } else if (token == GL_POLYGON_TOKEN) {
                // A polygon gives its corner count after the token: a triangle is 2 + 3 * 3 = 11
                // values.
                i += 2 + 3 * static_cast<GLint>(buffer[i + 1]);
            } else {
                // The length of an unknown record is unknown too, so the walk cannot go on.
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
        }
        return lines;
    }
    zv::test::GLTestContext context;
};

TEST_F(DebugDrawGLTest, CircleLoopsReachThePipeline) {
    EXPECT_EQ(linesDrawn([] { zv::drawCircle(0.5f, 8, 2); }), 9);
    EXPECT_EQ(linesDrawn([] { zv::drawCircle(0.5f, 16, 0); }), 16);
    EXPECT_EQ(linesDrawn([] { zv::drawCircle(0.5f, 16, 3); }), 0);
    EXPECT_EQ(linesDrawn([] { zv::drawAxes(0.5f); }), 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DebugDrawGLTest, AxesLeaveBlueAndMarkerRestoresState) {
    zv::drawAxes(1.0f);
    float colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[1], 0.0f);
    EXPECT_EQ(colour[2], 1.0f);

    // Point smoothing is off by default in GL, so a marker that merely switched it off afterwards
    // would fail here.
    glDisable(GL_BLEND);
    glEnable(GL_POINT_SMOOTH);
    zv::Matrix4 at;
    at.setTranslation({0.1f, 0.2f, 0.0f});
    zv::drawMarker(at, {0.2f, 0.4f, 0.6f}, true, true, false);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_POINT_SMOOTH));
    float pointSize = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    EXPECT_EQ(pointSize, 1.0f);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // The marker was given a green of 0.4; reading 1 shows that its colour does not stay current.
    EXPECT_EQ(colour[1], 1.0f);

    zv::drawSphere(0.5f, 8, 4, true);
    zv::drawCylinder(0.3f, 0.2f, 1.0f, 8);
    zv::drawBox(0.5f, 0.5f, 0.5f);
    zv::drawPlane({0, 0, 1, 0}, {0.2f, 0, 0, 1});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DebugDrawGLTest, FrustumDrawsAndRestoresState) {
    zv::Matrix4 projection, camera, view;
    zv::buildPerspectiveMatrix(projection, 60.0, 1.0, 0.1, 100.0);
    camera.setTranslation({0, 0, 0.5f});
    view = camera;
    // The view matrix is the inverse of the camera's placement, and the frustum takes both.
    ASSERT_TRUE(view.inverse());
    zv::frustum f;
    f.setFromView(projection, view, &camera);

    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthMask(GL_TRUE);
    // Four edge lines and the four-line loop at least (the plane quads
    // may be clipped away).
    EXPECT_GE(linesDrawn([&] { zv::drawFrustum(f, 0.4f); }), 8);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Drawn again in normal mode; the checks below compare with the state set before the first
    // draw.
    zv::drawFrustum(f, 0.4f);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint value = 0;
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ZERO);
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
    GLint polygonMode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_FILL);
    EXPECT_EQ(polygonMode[1], GL_FILL);
    float colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDisable(GL_DEPTH_TEST);
}

} // namespace
