#pragma once
// Cameras: a pose turned into the view matrices and the culling frustum of a
// frame.
//
// Every level owns four cameras (world/Level.h): the current one, an orbit
// camera circling a target, a character camera looking through a character's
// eyes and a free-flying camera; the character camera is current when the
// level is made. The world frame asks the current camera for its view and
// frustum every frame; the game state's change-camera action swaps between
// the orbit and the character camera (zv::toggleCamera).
//
// "cameras.cam" in the working directory keeps the character camera's and
// then the orbit camera's state (little-endian, no header):
//     u32 has character; when 1: 16 floats transform, 2 floats view angles
//     4 floats target, 4 floats pitch, yaw and two more, 1 float distance
//
// Matrices follow core/Matrix.h: the camera matrix takes the eye to the
// world, the view matrix is its inverse. Main thread only.

#include <cstdint>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "render/ConvexHull.h"

namespace zv {

class FileReadStream;
class FileWriteStream;
class Object;
class CharacterCamera;

class Camera {
public:
    Camera() = default;
    virtual ~Camera() = default;

    // The perspective projection for the viewport's aspect (width / height),
    // built into out and loaded as GL's projection matrix once the renderer
    // drives GL; a far value below near puts the far plane at infinity.
    virtual Matrix4& setProjection(Matrix4& out, float fovDegrees, float nearZ, float farZ);
    Matrix4* getTransform() { return &mTransform; }
    Matrix4* getViewMatrix() { return &mView; }
    frustum* getFrustum() { return &mFrustum; }
    const Vector4& getFrustumEye() const { return mFrustum.getEye(); }
    // Loads the view matrix into GL's current matrix.
    void loadViewMatrix() const;
    virtual void readState(FileReadStream& in) = 0;
    virtual void writeState(FileWriteStream& out) = 0;
    // Recomputes the camera and view matrices from the camera's own pose.
    virtual void updateView() = 0;
    // The frustum of the projection seen through the view, its eye at the
    // camera's position.
    virtual void updateFrustum(const Matrix4& projection);

protected:
    Matrix4 mTransform;
    Matrix4 mView;
    frustum mFrustum;
};

// The free-flying camera; its state is not saved.
class HabitatCamera : public Camera {
public:
    void readState(FileReadStream&) override {}
    void writeState(FileWriteStream&) override {}
    void updateView() override;

    Vector4 position{0.0f, 10.0f, 0.0f, 0.0f};
    float speed = 20.0f;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float extra[2] = {0.0f, 0.0f};
};

// A camera circling a target point at a distance.
class OrbitCamera : public Camera {
public:
    void readState(FileReadStream& in) override;
    void writeState(FileWriteStream& out) override;
    void updateView() override;

    Vector4 target{0.0f, 0.0f, 0.0f, 0.0f};
    float pitch = 0.0f;
    float yaw = 0.0f;
    float extra[2] = {0.0f, 0.0f};
    float distance = 100.0f;
};

// What a character camera needs of the character it looks through. The
// characters implement it; the camera reaches it from its object handle.
class CameraSubject {
public:
    virtual ~CameraSubject() = default;
    // The eye's pose in the world.
    virtual Matrix4 getEyeMatrix() const = 0;
    virtual void getViewAngles(float& first, float& second) const = 0;
    virtual void setViewAngles(float first, float second) = 0;
    virtual void clearMotion() = 0;
    virtual void setCamera(CharacterCamera* camera) = 0;
};

// Looks through a character's eyes.
class CharacterCamera : public Camera {
public:
    // Its state: the flag, and with a character its transform and view
    // angles. A state written with a character is read whole even when this
    // camera has none, so the state after it stays aligned.
    void readState(FileReadStream& in) override;
    void writeState(FileWriteStream& out) override;
    // The character's eye; nothing changes without a character.
    void updateView() override;

    // Keeps the character and tells it that this is its camera.
    void setCharacter(const Ref<Object>& character);
    const Ref<Object>& getCharacter() const { return mCharacter; }

private:
    CameraSubject* subject() const;

    Ref<Object> mCharacter;
};

// The current level's current camera between its orbit and character camera.
void toggleCamera();
// "cameras.cam": the current level's character then orbit camera.
void saveCameras();
void loadCameras();

} // namespace zv
