// Video cameras in the built depot level: the record's size gives the
// aspect and a size that is not a power of two fails the record; an inactive
// camera publishes the black placeholder; an active one renders into its own
// texture and leaves the renderer and the render globals as they were; one
// outside every room renders nothing but still publishes its picture.

#include <gtest/gtest.h>

#include <filesystem>

#include "anim/Mesh.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "physics/PhysicsWorld.h"
#include "render/Environment.h"
#include "render/FrameBuffer.h"
#include "render/GLCaps.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Shader.h"
#include "render/TextureCache.h"
#include "scene/Renderer.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"
#include "world/VideoCameraObject.h"
#include "world/World.h"

namespace {

using zv::Ref;
using zv::VideoCameraObject;

// These tests drive the depot level's own video camera through its record, its events and its
// per-frame update, checking what it publishes as the global video texture. The fixture loads the
// level from the build folder with physics running, and finds the camera among the level's
// objects. Two tests build records by hand, writing the camera's base part and then its own
// fields, and read them back through the object factory. The last one fills the render globals
// with known values, lets the camera draw, and compares them afterwards.
class VideoCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        previous = std::filesystem::current_path();
        // The level's path is relative, so the process has to stand in the build folder; the old
        // folder is kept for TearDown because this setting is process-wide.
        std::filesystem::current_path(CINDERVALE_BUILD_DIR);
        zv::shutdownPhysics();
        // Set between the shutdown and the new start, so that physics comes up with this option
        // whatever ran before.
        zv::physxOptions.threaded = false;
        ASSERT_TRUE(zv::initPhysics());
        level = zv::createLevel();
        zv::setCurrentLevel(level);
        zv::FileReadStream in("base/level/demo/depot/depot.hab");
        ASSERT_TRUE(in.isOpen());
        ASSERT_TRUE(level->load(in, false, nullptr));
        // The loop does not stop at a match: with several cameras in the level, the last one is
        // used.
        for (const Ref<zv::Object>& object : level->allObjects)
            if (object.isValid() && object->getKind() == VideoCameraObject::kind)
                camera = dynamic_cast<VideoCameraObject*>(object.get());
        ASSERT_NE(camera, nullptr);
    }
    // Runs while the context member is still alive, so textures, programs and frame buffers can be
    // released with their GL context present. The globals and the fixture's own reference let go
    // first, then the level is unloaded, and the caches are emptied after that.
    void TearDown() override {
        zv::setVideoTexture({});
        zv::releaseWorldRenderer();
        level = {};
        zv::unloadLevel(false);
        zv::Mesh::clearCache();
        zv::shutdownPhysics();
        zv::physxOptions = zv::PhysxOptions();
        zv::clearEnvironmentCache();
        zv::clearShaderCaches();
        zv::clearTextureCache();
        zv::releaseRenderGlobals();
        std::filesystem::current_path(previous);
    }
    static void send(VideoCameraObject& target, std::uint32_t type) {
        EXPECT_TRUE(target.handleEvent(zv::EventFactory::create(type), type));
    }

    // Declared first and so destroyed last: the level reference below goes before the GL context
    // does.
    zv::test::GLTestContext context{64, 64};
    std::filesystem::path previous;
    Ref<zv::Level> level;
    // Not owning: it points into the loaded level and is good only as long as that level keeps the
    // object.
    VideoCameraObject* camera = nullptr;
};

TEST_F(VideoCameraTest, RecordSizeGivesTheAspectAndOddSizesFail) {
    EXPECT_FLOAT_EQ(camera->getAspect(), 2.0f);
    ASSERT_TRUE(camera->getFrameBuffer().isValid());
    // With the aspect of 2 above, a width of 256 means a picture of 256 x 128.
    EXPECT_EQ(camera->getFrameBuffer()->getWidth(), 256);

    struct Case {
        std::uint16_t width, height;
        bool loads;
        float aspect;
    } cases[] = {{512, 256, true, 2.0f}, {64, 128, true, 0.5f}, {300, 256, false, 0}, {256, 0, false, 0}};
    for (const Case& c : cases) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(zv::levelFileVersion);
        // The qualified call writes just the base class's part, leaving the camera's own fields to
        // be appended by hand in the order the reader takes them: width, height, two floats, then
        // the active byte.
        camera->MatrixObject::writeLevel(out);
        zv::writeValue(out, c.width);
        zv::writeValue(out, c.height);
        zv::writeValue(out, 45.0f);
        zv::writeValue(out, 0.5f);
        zv::writeValue(out, std::uint8_t{1});
        zv::MemReadStream in(&bytes);
        in.setVersion(zv::levelFileVersion);
        Ref<zv::Object> made = zv::createLevelObject(VideoCameraObject::kind, in);
        ASSERT_EQ(made.isValid(), c.loads) << c.width << " x " << c.height;
        if (!c.loads)
            continue;
        auto& read = dynamic_cast<VideoCameraObject&>(*made);
        EXPECT_FLOAT_EQ(read.getAspect(), c.aspect);
        EXPECT_FLOAT_EQ(read.getFieldOfView(), 45.0f);
        EXPECT_TRUE(read.isActive());
        zv::ByteArray again;
        zv::MemWriteStream againOut(&again);
        againOut.setVersion(zv::levelFileVersion);
        ASSERT_TRUE(read.writeLevel(againOut));
        // Byte equality covers every field of the record, including those without a check of their
        // own here.
        EXPECT_EQ(again, bytes);
        made.deleteObject();
    }
}

// The driver's own answers, except a largest texture side of 128.
struct SmallTextures : zv::GLDriverInfo {
    std::string readString(zv::GLString which) override {
        // Indexed by the enumerator's value, so the order must match that of GLString.
        const GLenum names[] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS};
        const GLubyte* text = glGetString(names[static_cast<int>(which)]);
        // glGetString returns null on an error, and a std::string must not be built from null.
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    float readMaxTextureAnisotropy() override { return 1.0f; }
    int readMaxTextureSize() override { return 128; }
};

// A record asking for a picture larger than the driver makes is drawn at the
// driver's largest side, says so, and keeps its own size and aspect.
TEST_F(VideoCameraTest, APictureLargerThanTheDriverTakesIsDrawnAtItsLargestSide) {
    SmallTextures small;
    zv::setGLDriverInfo(&small);
    zv::test::LogCapture warnings(zv::warningLog);
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(zv::levelFileVersion);
    camera->MatrixObject::writeLevel(out);
    zv::writeValue(out, std::uint16_t{512});
    zv::writeValue(out, std::uint16_t{64});
    zv::writeValue(out, 45.0f);
    zv::writeValue(out, 0.5f);
    zv::writeValue(out, std::uint8_t{0});
    zv::MemReadStream in(&bytes);
    in.setVersion(zv::levelFileVersion);
    Ref<zv::Object> made = zv::createLevelObject(VideoCameraObject::kind, in);
    // Taken back before the first assertion: a failing ASSERT leaves the function at once, and the
    // global would keep pointing at the dead local.
    zv::setGLDriverInfo(nullptr);
    ASSERT_TRUE(made.isValid());
    auto& read = dynamic_cast<VideoCameraObject&>(*made);
    ASSERT_TRUE(read.getFrameBuffer().isValid());
    // Only the side over the limit shrinks: 512 becomes 128 while 64 stays.
    EXPECT_EQ(read.getFrameBuffer()->getWidth(), 128);
    EXPECT_EQ(read.getFrameBuffer()->getHeight(), 64);
    EXPECT_EQ(read.getColorTexture()->getWidth(), 128u);
    // From the record's 512 / 64 = 8; the reduced picture's 128 / 64 would give 2.
    EXPECT_FLOAT_EQ(read.getAspect(), 8.0f);
    EXPECT_TRUE(warnings.contains(": a picture of 512 x 64 is larger than the driver's largest texture (128), "
                                  "drawn at 128 x 64\n"))
        << warnings.text();
    zv::ByteArray again;
    zv::MemWriteStream againOut(&again);
    againOut.setVersion(zv::levelFileVersion);
    ASSERT_TRUE(read.writeLevel(againOut));
    // The record still says 512 x 64, so saving on a driver with a small limit does not alter the
    // level.
    EXPECT_EQ(again, bytes);
    made.deleteObject();
}

TEST_F(VideoCameraTest, InactiveShowsBlackActiveRendersAndRestoresEverything) {
    EXPECT_FALSE(camera->isActive()) << "the demo camera starts switched off";
    ASSERT_TRUE(camera->getPlaceholder().isValid());
    camera->updateVisible(0.0f);
    EXPECT_EQ(zv::getVideoTexture(), camera->getPlaceholder());

    zv::Renderer* renderer = zv::getWorldRenderer();
    ASSERT_NE(renderer, nullptr);
    // The frame's state as the world set it.
    zv::Matrix4 view, eye, projection;
    // Values unlike an identity matrix, so that a reset in place of a restore shows up below.
    view.M[12] = 3.0f;
    eye.M[13] = -2.0f;
    zv::buildPerspectiveMatrix(projection, 70.0, 1.0, 0.1, 1000.0);
    zv::setViewMatrix(view, false);
    zv::setCameraMatrix(eye, false);
    zv::setProjectionMatrix(projection);
    zv::setCameraPosition(zv::Vector4(1.0f, 2.0f, 3.0f, 1.0f));
    zv::setViewportSize(64, 64);
    zv::setFieldOfView(70.0f);
    glViewport(0, 0, 64, 64);
    const Ref<zv::Texture> refraction = renderer->refractionTarget;
    zv::VisibleSet* set = renderer->visibleSet;
    const std::size_t bindDepth = zv::frameBufferBindDepth();

    send(*camera, zv::eventActivate);
    ASSERT_TRUE(camera->isActive());
    // Registered in the hall, as the world's frame does for awake objects.
    camera->setAwake(true);
    camera->updateRooms();
    // Without a room the camera draws nothing, and the restore checks below would pass without
    // proving anything.
    ASSERT_FALSE(camera->getRooms().empty());
    camera->updateVisible(0.0f);
    EXPECT_EQ(zv::getVideoTexture(), camera->getColorTexture());

    EXPECT_EQ(renderer->refractionTarget, refraction);
    EXPECT_EQ(renderer->visibleSet, set);
    EXPECT_EQ(zv::frameBufferBindDepth(), bindDepth);
    // Compared exactly: the matrices must come back as they were, not recomputed with rounding.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(zv::getViewMatrix()->M[i], view.M[i]) << i;
        EXPECT_EQ(zv::getCameraMatrix()->M[i], eye.M[i]) << i;
        EXPECT_EQ(zv::getProjectionMatrix()->M[i], projection.M[i]) << i;
    }
    EXPECT_EQ(zv::getCameraPosition()->z, 3.0f);
    int width = 0, height = 0;
    zv::getViewportSize(width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(zv::getFieldOfView(), 70.0f);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The camera's own picture is 256 wide, so a viewport left over from it would not read 64.
    EXPECT_EQ(viewport[2], 64);
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Outside every room: nothing is drawn, the picture is still published.
    camera->leaveRooms();
    ASSERT_TRUE(camera->getRooms().empty());
    // Emptied first, since the earlier update left this same texture published and the check would
    // pass on that alone.
    zv::setVideoTexture({});
    camera->updateVisible(0.0f);
    EXPECT_EQ(zv::getVideoTexture(), camera->getColorTexture());

    send(*camera, zv::eventDeactivate);
    camera->updateVisible(0.0f);
    EXPECT_EQ(zv::getVideoTexture(), camera->getPlaceholder());
}

} // namespace
