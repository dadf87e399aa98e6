// Cameras: the orbit camera's eye, the projection's aspect, switching the
// current camera and the "cameras.cam" round trip.

#include "world/Camera.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "WorldFixture.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/RenderGlobals.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"
#include "world/Level.h"

namespace {

using zv::Ref;
using zv::test::LogCapture;

// A character stand-in: an object with view angles and an eye a little
// above its position.
class Looker : public worldtest::TestObject, public zv::CameraSubject {
public:
    // The shift is applied in the object's own axes, so the eye stays 1.5 above the position when
    // the object only turns about y.
    zv::Matrix4 getEyeMatrix() const override {
        zv::Matrix4 eye = getTransform();
        eye.translate(0.0f, 1.5f, 0.0f);
        return eye;
    }
    void getViewAngles(float& first, float& second) const override {
        first = angles[0];
        second = angles[1];
    }
    void setViewAngles(float first, float second) override {
        angles[0] = first;
        angles[1] = second;
    }
    // Only counted, so that a test can tell whether loading a position also stopped the character,
    // and how often.
    void clearMotion() override { ++motionCleared; }
    // A plain pointer back to the camera, which the level owns.
    void setCamera(zv::CharacterCamera* camera) override { this->camera = camera; }

    float angles[2] = {0.0f, 0.0f};
    int motionCleared = 0;
    zv::CharacterCamera* camera = nullptr;
};

// Column 3 of a camera's transform is its position. It is current only after updateView().
zv::Vector4 eyeOf(zv::Camera& camera) {
    return camera.getTransform()->column(3);
}

TEST(OrbitCamera, EyeCirclesTheTarget) {
    // The eye is the target plus an offset as long as the distance. At yaw 90 it lies along -x: 1
    // - 10 = -9. At pitch 90 it is straight above: 2 + 10 = 12. Yaw 180 puts it on the far side,
    // at z = -5.
    struct Case {
        zv::Vector4 target;
        float pitch, yaw, distance;
        zv::Vector4 eye;
    } cases[] = {
        {{0, 0, 0, 0}, 0, 0, 100, {0, 0, 100, 1}},
        {{1, 2, 3, 0}, 0, 90, 10, {-9, 2, 3, 1}},
        {{1, 2, 3, 0}, 90, 0, 10, {1, 12, 3, 1}},
        {{0, 0, 0, 0}, 0, 180, 5, {0, 0, -5, 1}},
    };
    for (const Case& c : cases) {
        zv::OrbitCamera camera;
        camera.target = c.target;
        camera.pitch = c.pitch;
        camera.yaw = c.yaw;
        camera.distance = c.distance;
        camera.updateView();
        const zv::Vector4 eye = eyeOf(camera);
        EXPECT_NEAR(eye.x, c.eye.x, 1e-4f) << c.pitch << " " << c.yaw;
        EXPECT_NEAR(eye.y, c.eye.y, 1e-4f) << c.pitch << " " << c.yaw;
        EXPECT_NEAR(eye.z, c.eye.z, 1e-4f) << c.pitch << " " << c.yaw;
        // The view matrix takes the eye to the origin.
        zv::Vector4 origin = eye;
        // The view matrix is the inverse of the camera's transform, so this check fails if the two
        // are not updated together.
        origin.transform(*camera.getViewMatrix());
        EXPECT_NEAR(origin.x, 0.0f, 1e-4f);
        EXPECT_NEAR(origin.y, 0.0f, 1e-4f);
        EXPECT_NEAR(origin.z, 0.0f, 1e-4f);
    }
}

TEST(HabitatCamera, StandsAtItsPosition) {
    zv::HabitatCamera camera;
    // The turn must not move the eye: this camera rotates in place and doesn't circle a target.
    camera.yaw = 30.0f;
    camera.updateView();
    const zv::Vector4 eye = eyeOf(camera);
    EXPECT_NEAR(eye.x, 0.0f, 1e-5f);
    EXPECT_NEAR(eye.y, 10.0f, 1e-5f);
    EXPECT_NEAR(eye.z, 0.0f, 1e-5f);
}

TEST(Camera, ProjectionAspectComesFromTheViewport) {
    // The viewport size is global, so it is saved here and put back at the end; otherwise later
    // tests would run with 1024 by 768.
    int width = 0, height = 0;
    zv::getViewportSize(width, height);
    zv::setViewportSize(1024, 768);
    zv::OrbitCamera camera;
    zv::Matrix4 projection;
    camera.setProjection(projection, 60.0f, 0.4f, -1.0f);
    // Element 5 scales y and element 0 scales x, so their ratio is width over height: 1024 / 768 =
    // 1.3333.
    EXPECT_FLOAT_EQ(projection.M[5] / projection.M[0], 1.3333334f);
    zv::Matrix4 expected;
    zv::buildPerspectiveMatrix(expected, 60.0, 1024.0 / 768.0, 0.4, -1.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projection.M[i], expected.M[i]) << i;
    // The frustum's eye is the camera's position.
    camera.updateView();
    // The view has to be updated first, since the frustum takes its eye from the camera. A new
    // orbit camera stands 100 from its target at the origin, so z is 100.
    camera.updateFrustum(projection);
    EXPECT_NEAR(camera.getFrustumEye().z, 100.0f, 1e-4f);
    zv::setViewportSize(width, height);
}

class CameraLevelTest : public worldtest::LevelFixture {
protected:
    // Cameras are saved and loaded under a bare file name, so these tests need this folder to be
    // the current one. Each test starts without a camera file.
    zv::test::TestFolder folder{"cameras", true};

    // The pose is turned as well as moved, and the angles are not zero, so state that is lost in a
    // save can't pass for the default.
    Ref<Looker> makeLooker() {
        Ref<Looker> looker = worldtest::adopt(new Looker);
        zv::Matrix4 pose;
        pose.translate(4.0f, 0.0f, -2.0f);
        pose.rotate(30.0f, 0.0f, 1.0f, 0.0f);
        looker->setTransform(pose);
        looker->angles[0] = 12.5f;
        looker->angles[1] = -3.0f;
        return looker;
    }
    // Each field gets its own value, so a swapped or skipped field shows. For 1.5 the target is
    // (1.5, 2.5, 3.5), pitch 3, yaw 4.5, the extras 6 and 7.5 and the distance 9.
    void setOrbit(float value) {
        level->orbitCamera->target = zv::Vector4(value, value + 1, value + 2, 0.0f);
        level->orbitCamera->pitch = value * 2;
        level->orbitCamera->yaw = value * 3;
        level->orbitCamera->extra[0] = value * 4;
        level->orbitCamera->extra[1] = value * 5;
        level->orbitCamera->distance = value * 6;
    }
    // Exact comparison is right here, as the floats are stored as they are and the same products
    // are worked out again.
    void expectOrbit(float value) {
        const zv::OrbitCamera& orbit = *level->orbitCamera;
        EXPECT_EQ(orbit.target.x, value);
        EXPECT_EQ(orbit.target.z, value + 2);
        EXPECT_EQ(orbit.pitch, value * 2);
        EXPECT_EQ(orbit.yaw, value * 3);
        EXPECT_EQ(orbit.extra[1], value * 5);
        EXPECT_EQ(orbit.distance, value * 6);
    }
};

TEST_F(CameraLevelTest, NewLevelHasItsCameras) {
    EXPECT_EQ(level->camera.get(), level->characterCamera.get());
    EXPECT_EQ(level->orbitCamera->pitch, 45.0f);
    EXPECT_EQ(level->orbitCamera->yaw, 45.0f);
    EXPECT_EQ(level->orbitCamera->distance, 10.0f);
    EXPECT_TRUE(level->freeCamera.isValid());
}

TEST_F(CameraLevelTest, ToggleSwapsOrbitAndCharacter) {
    zv::toggleCamera();
    EXPECT_EQ(level->camera.get(), level->orbitCamera.get());
    zv::toggleCamera();
    EXPECT_EQ(level->camera.get(), level->characterCamera.get());
    // The toggle depends on the current camera: orbit gives way to the character's, while the
    // character's and the free camera both lead to orbit.
    level->camera = level->freeCamera;
    zv::toggleCamera();
    EXPECT_EQ(level->camera.get(), level->orbitCamera.get());
}

TEST_F(CameraLevelTest, CharacterCameraLooksThroughTheCharacter) {
    Ref<Looker> looker = makeLooker();
    level->characterCamera->setCharacter(looker);
    // Setting the character also tells the character its camera, so the link runs both ways.
    EXPECT_EQ(looker->camera, level->characterCamera.get());
    level->characterCamera->updateView();
    const zv::Vector4 eye = level->characterCamera->getTransform()->column(3);
    EXPECT_NEAR(eye.x, 4.0f, 1e-5f);
    // The height comes from getEyeMatrix(); the object's own position has y = 0.
    EXPECT_NEAR(eye.y, 1.5f, 1e-5f);
    EXPECT_NEAR(eye.z, -2.0f, 1e-5f);
}

TEST_F(CameraLevelTest, SavedCamerasComeBack) {
    Ref<Looker> looker = makeLooker();
    level->characterCamera->setCharacter(looker);
    const zv::Matrix4 pose = looker->getTransform();
    setOrbit(1.5f);
    {
        LogCapture saves(zv::saveLog);
        zv::saveCameras();
        EXPECT_EQ(saves.text(), "camera state saved to \"cameras.cam\"\n");
    }
    // Flag, transform and angles, then the orbit state.
    EXPECT_EQ(std::filesystem::file_size("cameras.cam"), 4u + 64u + 8u + 36u);

    // The state is changed between saving and loading, so the old values can only come from the
    // file.
    setOrbit(7.0f);
    looker->setTransform(zv::Matrix4());
    looker->angles[0] = 0.0f;
    {
        LogCapture loads(zv::loadLog);
        zv::loadCameras();
        EXPECT_EQ(loads.text(), "camera state loaded from \"cameras.cam\"\n");
    }
    expectOrbit(1.5f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(looker->getTransform().M[i], pose.M[i]) << i;
    EXPECT_EQ(looker->angles[0], 12.5f);
    EXPECT_EQ(looker->angles[1], -3.0f);
    // Loading moves the character at once, so its motion is cleared, and exactly once.
    EXPECT_EQ(looker->motionCleared, 1);
}

TEST_F(CameraLevelTest, CharacterStateIsSkippedWithoutACharacter) {
    // Written with a character, read into a level whose character camera
    // has none: the orbit state is still read from its own bytes.
    level->characterCamera->setCharacter(makeLooker());
    setOrbit(2.0f);
    zv::saveCameras();
    // An empty reference takes the character away from the camera.
    level->characterCamera->setCharacter(Ref<zv::Object>());
    setOrbit(9.0f);
    // The flag in the file says that a transform and angles follow. Those 72 bytes have to be
    // passed over even with nobody to receive them, or the orbit camera would be filled from the
    // transform.
    zv::loadCameras();
    expectOrbit(2.0f);

    // Written without one: only the flag 0, then the orbit state.
    setOrbit(3.0f);
    zv::saveCameras();
    // The orbit state is nine floats: four for the target, then pitch, yaw, two extras and the
    // distance. With the flag that makes 40 bytes.
    EXPECT_EQ(std::filesystem::file_size("cameras.cam"), 4u + 36u);
    setOrbit(9.0f);
    zv::loadCameras();
    expectOrbit(3.0f);
}

TEST_F(CameraLevelTest, MissingOrShortFileChangesNothing) {
    setOrbit(4.0f);
    {
        LogCapture errors(zv::errorLog);
        zv::loadCameras();
        EXPECT_EQ(errors.text(), "Failed to open file 'cameras.cam'\n");
    }
    expectOrbit(4.0f);
    // The length is given because the text starts with zero bytes, where a plain literal would
    // end. The file holds a flag of 0 and then only 2 of the 36 bytes of orbit state.
    folder.write("cameras.cam", std::string("\0\0\0\0\1\2", 6));
    {
        LogCapture errors(zv::errorLog);
        zv::loadCameras();
        EXPECT_NE(errors.text().find("camera state ends early"), std::string::npos) << errors.text();
    }
    // A short file must not leave the camera half changed, so the values may be taken over only
    // once all have been read.
    expectOrbit(4.0f);
}

} // namespace
