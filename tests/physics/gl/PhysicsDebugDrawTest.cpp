// The physics debug view drawn into a real GL context.

#include <gtest/gtest.h>

#include <vector>

#include "core/Settings.h"
#include "physics/PhysicsDebug.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "render/GL.h"
#include "tests/support/GLTestContext.h"

TEST(PhysicsDebugDraw, DrawsOnceAndRestoresTheColourState) {
    zv::test::GLTestContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    zv::shutdownPhysics();
    zv::physxOptions.threaded = false;
    ASSERT_TRUE(zv::initPhysics());
    {
        zv::PhysicsNodeDesc desc(0);
        desc.addBox(0.5f, 0.5f, 0.5f, zv::Matrix4(), 0, false);
        desc.createActor = true;
        zv::Ref<zv::PhysicsNode> node = zv::PhysicsNode::create(desc);
        ASSERT_TRUE(node.isValid());

        zv::physicsSettings.debug = true;
        for (int i = 0; i < 2; ++i) {
            zv::stepPhysics(0.05f);
            zv::fetchPhysicsResults();
        }
        zv::updatePhysicsDebugData();
        ASSERT_NE(zv::physicsSceneDebugData(), nullptr);

        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_BLEND);
        zv::renderPhysicsDebug();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_FALSE(glIsEnabled(GL_BLEND)); // the pushed colour state is back
        GLfloat colour[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[0], 1.0f);
        EXPECT_EQ(colour[3], 1.0f);
        EXPECT_EQ(zv::physicsSceneDebugData(), nullptr); // drawn at most once

        std::vector<unsigned char> pixels(64 * 64 * 4);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int lit = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
        EXPECT_GT(lit, 0);
    }
    zv::physicsSettings = zv::PhysicsSettings();
    zv::shutdownPhysics();
    zv::physxOptions = zv::PhysxOptions();
}
