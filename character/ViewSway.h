#pragma once
// Where a character's eye sits in its body, and the motion laid over the
// player's view: head pitch, walking bob, a damped rotational spring kicked by
// hits (rattle) and tremors (quake), the sink of the eye when the player dies,
// a cone that can hold the view on a target, and a last lean rotation.
//
// Every character embeds one ViewSway; only the player advances it each
// frame. All angles are in degrees.
//
// Earthquake turns a magnitude and a time envelope into quake impulses on a
// ViewSway each frame (the player owns at most one).

#include "core/Matrix.h"
#include "core/Stream.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "sound/SoundEffect.h"

namespace zv {

class ViewSway {
public:
    Matrix4 eyeMatrix;
    Matrix4 sinkMatrix;
    float bobIntensity = 0.0f;
    float sinkTime = -1.0f;
    float sinkDepth = 4.0f;
    float springVelocity[2] = {0.0f, 0.0f};
    float springAngle[2] = {0.0f, 0.0f};
    Matrix4 springMatrix;
    bool lookLimitActive = false;
    float lookLimitPitch = 45.0f;
    float lookLimitCone = 45.0f;
    Matrix4 lookLimitFrame;
    Matrix4 leanMatrix;

    ViewSway() = default;

    // The per-frame step; dt 0 rebuilds the matrices without moving anything.
    void update(const float& pitch, float dt);
    // Impulses on the spring; several in one frame add up.
    void addRattle(float amount);
    void addQuake(float amount);
    void startSink(float depth);
    void stopSink() { sinkTime = -1.0f; }
    void setLookLimit(const Matrix4& frame, float cone, float pitch);
    void clearLookLimit() { lookLimitActive = false; }
    void setEyeMatrix(const Matrix4& matrix) { eyeMatrix = matrix; }
    void setEyeOffset(const Vector3& offset);
    Vector4 getEyeOffset() const { return eyeMatrix.column(3); }
    Matrix4 getMatrix() const;
    Vector4 getViewDirection() const;
    Matrix4& getSpringMatrix() { return springMatrix; }
};

// The walking-bob oscillators are shared by the whole program (only the
// player advances a ViewSway); tests put them back to rest.
void resetViewSwayBob();

// A quake's envelope shakes the view and sets the rumble's volume. The rumble
// is loaded by loadRumble (the player's quakes); without it the quake is
// silent.
class Earthquake {
public:
    static constexpr const char* rumbleName = "base/sound/earthquake.ogg";
    float time = 9000.0f; // 9000 marks an idle quake
    float duration = 3.0f;
    float magnitude = 0.0f;

    // Loads the looping rumble, listener-relative, without echo.
    void loadRumble();
    void start(float magnitude, float duration);
    // Adds this frame's impulse to sway (the current player's).
    void update(float dt, ViewSway* sway);
    bool isActive() const { return time < duration; }
    // The envelope of the last update, the rumble's volume.
    float volume() const { return mVolume; }

    void writeState(FileWriteStream& out) const;
    // A restored quake resumes at its saved time; a finished one stays idle.
    bool readState(FileReadStream& in);

    Ref<SoundEffect> rumble;

private:
    float mVolume = 0.0f;
};

} // namespace zv
