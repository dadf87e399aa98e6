/*
 * Builds the view matrix and its inverse for the free, orbit and character cameras, and saves and
 * restores the last two through one small file. The free and orbit cameras work from their own
 * angles and points, while the character camera takes its pose from the object it holds.
 * updateView must run before updateFrustum or loadViewMatrix, because both use the matrices it
 * leaves behind. The save and load functions act on the current level and must handle the two
 * states in the same order.
 */
#include "world/Camera.h"

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv {

namespace {

constexpr const char* cameraFileName = "cameras.cam";

// N comes from the array itself, so the count read matches its size. A failed read leaves the
// earlier elements overwritten, which is why callers read into locals first.
template <std::size_t N> bool readFloats(FileReadStream& in, float (&values)[N]) {
    for (float& value : values)
        if (!readValue(in, value))
            return false;
    return true;
}

bool readVector(FileReadStream& in, Vector4& v) {
    return readValue(in, v.x) && readValue(in, v.y) && readValue(in, v.z) && readValue(in, v.w);
}

void writeVector(FileWriteStream& out, const Vector4& v) {
    writeValue(out, v.x);
    writeValue(out, v.y);
    writeValue(out, v.z);
    writeValue(out, v.w);
}

} // namespace

Matrix4& Camera::setProjection(Matrix4& out, float fovDegrees, float nearZ, float farZ) {
    int width = 1, height = 1;
    getViewportSize(width, height);
    const double aspect = static_cast<double>(static_cast<unsigned>(width)) /
                          static_cast<double>(static_cast<unsigned>(height));
    // GL is driven only once the renderer has published its context.
    const bool gl = loadGlMatrixHook != nullptr;
    if (gl) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
    }
    perspectiveMatrix(out, fovDegrees, aspect, nearZ, farZ);
    // Back to model-view mode, because loadViewMatrix sets no mode itself and would otherwise
    // overwrite the projection.
    if (gl)
        glMatrixMode(GL_MODELVIEW);
    return out;
}

void Camera::loadViewMatrix() const {
    if (loadGlMatrixHook)
        loadGlMatrixHook(mView.M);
}

void Camera::updateFrustum(const Matrix4& projection) {
    mFrustum.setFromView(projection, mView, &mTransform);
}

// The last call acts first on a world point: it is moved so the camera sits at the origin, then
// turned by yaw, then by pitch. Swapping the calls would make the camera swing around the world
// origin.
void HabitatCamera::updateView() {
    mView.setIdentity();
    mView.rotate(pitch, 1.0f, 0.0f, 0.0f);
    mView.rotate(yaw, 0.0f, 1.0f, 0.0f);
    mView.translate(-position.x, -position.y, -position.z);
    mTransform = mView;
    mTransform.inverse();
}

// The target is moved to the origin, turned, and then pushed away along negative z. With the
// target at the origin, both angles zero and distance 100, the eye ends up at (0, 0, 100).
void OrbitCamera::updateView() {
    mView.setIdentity();
    mView.translate(0.0f, 0.0f, -distance);
    mView.rotate(pitch, 1.0f, 0.0f, 0.0f);
    mView.rotate(yaw, 0.0f, 1.0f, 0.0f);
    mView.translate(-target.x, -target.y, -target.z);
    mTransform = mView;
    mTransform.inverse();
}

void OrbitCamera::readState(FileReadStream& in) {
    Vector4 readTarget;
    float angles[4];
    float readDistance = 0.0f;
    if (!readVector(in, readTarget) || !readFloats(in, angles) || !readValue(in, readDistance)) {
        errorLog.write("OrbitCamera: ", in.name(), ": camera state ends early\n");
        return;
    }
    // Members change only after all nine floats have arrived, so a short file leaves the old state
    // whole.
    target = readTarget;
    pitch = angles[0];
    yaw = angles[1];
    extra[0] = angles[2];
    extra[1] = angles[3];
    distance = readDistance;
}

void OrbitCamera::writeState(FileWriteStream& out) {
    writeVector(out, target);
    writeValue(out, pitch);
    writeValue(out, yaw);
    writeValue(out, extra[0]);
    writeValue(out, extra[1]);
    writeValue(out, distance);
}

// Null both without a character and when the held object does not implement CameraSubject; callers
// treat the two cases alike.
CameraSubject* CharacterCamera::subject() const {
    return dynamic_cast<CameraSubject*>(mCharacter.get());
}

void CharacterCamera::setCharacter(const Ref<Object>& character) {
    mCharacter = character;
    if (CameraSubject* s = subject())
        s->setCamera(this);
}

void CharacterCamera::updateView() {
    CameraSubject* s = subject();
    if (!s)
        return;
    // The eye matrix already leads from eye to world, so here the view is derived from the
    // transform, the reverse of the other cameras.
    mTransform = s->getEyeMatrix();
    mView = mTransform;
    mView.invertAffine();
}

void CharacterCamera::writeState(FileWriteStream& out) {
    CameraSubject* s = subject();
    writeValue(out, std::uint32_t(s ? 1 : 0));
    if (!s)
        return;
    // This is the character's own transform, not the eye's; readState hands it back through
    // setTransform.
    const Matrix4 transform = mCharacter->getTransform();
    for (float value : transform.M)
        writeValue(out, value);
    float angles[2] = {0.0f, 0.0f};
    s->getViewAngles(angles[0], angles[1]);
    writeValue(out, angles[0]);
    writeValue(out, angles[1]);
}

void CharacterCamera::readState(FileReadStream& in) {
    std::uint32_t hasCharacter = 0;
    if (!readValue(in, hasCharacter)) {
        errorLog.write("CharacterCamera: ", in.name(), ": camera state ends early\n");
        return;
    }
    if (hasCharacter == 0)
        return;
    // The pose is read even when there is no character to take it: the orbit
    // state follows it in the file.
    Matrix4 transform;
    float angles[2] = {0.0f, 0.0f};
    if (!readFloats(in, transform.M) || !readFloats(in, angles)) {
        errorLog.write("CharacterCamera: ", in.name(), ": camera state ends early\n");
        return;
    }
    CameraSubject* s = subject();
    if (!s)
        return;
    mCharacter->setTransform(transform);
    s->setViewAngles(angles[0], angles[1]);
    s->clearMotion();
    // Rebuilds the matrices now, since the eye has moved with the restored pose and angles.
    updateView();
}

// Any current camera other than the orbit camera, the free one included, switches to the orbit
// camera.
void toggleCamera() {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    if (level->camera.get() == level->orbitCamera.get())
        level->camera = level->characterCamera;
    else
        level->camera = level->orbitCamera;
}

void saveCameras() {
    Level* level = currentLevelPointer();
    FileWriteStream out(cameraFileName);
    if (out.isOpen()) {
        if (level) {
            level->characterCamera->writeState(out);
            level->orbitCamera->writeState(out);
        }
        saveLog.write("camera state saved to \"", cameraFileName, "\"\n");
    } else {
        errorLog.write("Failed to create file '", cameraFileName, "'", "\n");
    }
    out.close();
}

void loadCameras() {
    Level* level = currentLevelPointer();
    FileReadStream in(cameraFileName);
    if (in.isOpen()) {
        if (level) {
            // The character state is 4 bytes long without a character and 76 with one, so the
            // orbit state has no fixed offset and must be read second.
            level->characterCamera->readState(in);
            level->orbitCamera->readState(in);
        }
        loadLog.write("camera state loaded from \"", cameraFileName, "\"\n");
    } else {
        errorLog.write("Failed to open file '", cameraFileName, "'", "\n");
    }
    in.close();
}

} // namespace zv
