// Trigger volumes drawn for debugging: a box volume washes the view in its
// state colour, a volume without a trigger still draws, "debug.trigger" off
// draws nothing, and the GL state the drawing touches is given back.

#include <gtest/gtest.h>

#include <array>

#include "core/ConsoleVariable.h"
#include "core/Matrix.h"
#include "core/Settings.h"
#include "physics/PhysicsNodeDesc.h"
#include "physics/PhysicsWorld.h"
#include "render/GL.h"
#include "tests/support/GLTestContext.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"

namespace {

using Pixel = std::array<unsigned char, 4>;

class TriggerDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        zv::shutdownPhysics();
        zv::physxOptions.threaded = false;
        ASSERT_TRUE(zv::initPhysics());
        glViewport(0, 0, 32, 32);
        glMatrixMode(GL_PROJECTION);
        zv::Matrix4 projection;
        zv::buildPerspectiveMatrix(projection, 60.0, 1.0, 0.5, 100.0);
        glLoadMatrixf(projection.M);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
    }
    void TearDown() override {
        if (zv::ConsoleVariableBase* draw = zv::findConsoleVariable("debug.trigger"))
            draw->reset();
        zv::shutdownPhysics();
        zv::physxOptions = zv::PhysxOptions();
    }
    // A box volume of 2 x 2 x 2 five units in front of the eye.
    static zv::Ref<zv::TriggerObject> box(bool withTrigger) {
        zv::Ref<zv::TriggerObject> v(new zv::TriggerObject);
        zv::PhysicsNodeDesc desc(0);
        desc.addBox(1.0f, 1.0f, 1.0f, zv::Matrix4(), 0, true);
        desc.setPosition(zv::Vector4(0.0f, 0.0f, -5.0f, 1.0f));
        EXPECT_TRUE(v->setShapesFromDesc(desc));
        v->setHandle(v);
        if (withTrigger) {
            zv::Ref<zv::Trigger> t(new zv::Trigger);
            t->activation = zv::triggerAuto;
            v->setTrigger(t);
        }
        return v;
    }
    static Pixel drawn(zv::TriggerObject& volume) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        volume.drawDebug();
        Pixel pixel{};
        glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }
    zv::test::GLTestContext context{32, 32};
};

TEST_F(TriggerDrawTest, BoxVolumesWashTheViewAndGiveTheStateBack) {
    zv::Ref<zv::TriggerObject> armed = box(true);
    ASSERT_EQ(armed->firstShapeKind(), zv::triggerShapeBox);
    // An automatic volume: white-grey fill, blended twice (front and back).
    const Pixel lit = drawn(*armed);
    EXPECT_GT(lit[0], 30);
    EXPECT_EQ(lit[0], lit[2]) << "grey";

    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint polygonModes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    EXPECT_EQ(polygonModes[0], GL_FILL);

    // Without a trigger: the blackened fill of a dead volume, no crash.
    zv::Ref<zv::TriggerObject> bare = box(false);
    const Pixel dark = drawn(*bare);
    EXPECT_LT(dark[0], lit[0]);

    zv::findConsoleVariable("debug.trigger")->setFromString("0");
    EXPECT_EQ(drawn(*armed), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    armed.deleteObject();
    bare.deleteObject();
}

} // namespace
