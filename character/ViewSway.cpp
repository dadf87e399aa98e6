/*
 * Computes the motion laid over a view and the tremors that feed it. addRattle and addQuake only
 * push the spring's velocity; ViewSway::update then advances bob, sink and spring by dt and
 * composes eyeMatrix, and getMatrix adds the sink. Earthquake::update calls addQuake with a
 * strength that rises and falls over the quake, so it must run before the view's update for its
 * push to show in the same frame. The bob oscillators and console scales are shared by all views.
 */
#include "character/ViewSway.h"

#include <algorithm>
#include <cmath>

#include "core/ConsoleVariable.h"
#include "core/Random.h"

namespace zv {

namespace {

float rattleScale = 30.0f;
float quakeScale = 30.0f;
float quakeSplit = 0.1f;

void bindSwayVariables() {
    // Function-local statics bind each variable on the first call only, so this can be called
    // before every use.
    static auto rattle = bindConsoleVariable("player.rattlemag", &rattleScale);
    static auto quake = bindConsoleVariable("player.quakemag", &quakeScale);
    static auto split = bindConsoleVariable("quake.split", &quakeSplit);
}

struct Oscillator {
    float amplitude, frequency, exponent, decay;
    float time = 0.0f;
    float intensity = 0.0f;
    float value() const {
        const float s = 0.5f * std::sin(frequency * time) + 0.5f;
        // The sine is mapped to 0..1, bent by the exponent and mapped back to -1..1. At time 0 the
        // first oscillator has s = 0.5, which gives 0.25 * 2 - 1 = -0.5 and, at intensity 1, an
        // angle of -0.3 degrees.
        return (std::pow(s, exponent) * 2.0f - 1.0f) * intensity * amplitude;
    }
};

Oscillator bob[3] = {{0.6f, 8.0f, 2.0f, 3.0f}, {1.7f, 5.0f, 2.0f, 3.0f}, {1.0f, 15.0f, 1.4f, 3.0f}};

constexpr float springStiffness = 500.0f;
constexpr float springDamping = 20.0f;
constexpr float sinkRampTime = 0.8f;

} // namespace

void resetViewSwayBob() {
    for (Oscillator& o : bob)
        o.time = o.intensity = 0.0f;
}

void ViewSway::update(const float& pitch, float dt) {
    eyeMatrix.setRotationAboutAxis(pitch, 0);

    for (Oscillator& o : bob) {
        // The intensity falls by decay per second: 1.0 becomes 0.7 after a step of 0.1 s. Once it
        // has run out the phase returns to 0, so the next walk starts at the same point of the
        // wave.
        o.intensity = std::max(bobIntensity, 0.0f) - o.decay * dt;
        if (o.intensity > 0.0001f) {
            o.time += dt;
        } else {
            o.intensity = 0.0f;
            o.time = 0.0f;
        }
    }
    // The first oscillator can stand for all three because their decay rates are equal.
    bobIntensity = bob[0].intensity;
    eyeMatrix.rotateAboutAxis(bob[2].value(), 2);
    eyeMatrix.rotateAboutAxis(bob[0].value(), 0);
    eyeMatrix.rotateAboutAxis(bob[1].value(), 1);

    if (sinkTime >= 0.0f) {
        sinkTime += dt;
        // The drop is quadratic and then holds: with depth 4, 0.4 s gives s = 0.5 and a sink of 1,
        // and from 0.8 s on the full 4.
        const float s = std::min(sinkTime / sinkRampTime, 1.0f);
        sinkMatrix.setIdentity();
        sinkMatrix.translate(0.0f, -sinkDepth * s * s, 0.0f);
    }

    for (int axis = 0; axis < 2; ++axis) {
        // The angle moves with the velocity just updated. The exponential damping shrinks the
        // velocity without turning its sign, however long the step, and a dt of 0 changes nothing.
        springVelocity[axis] -= springStiffness * dt * springAngle[axis];
        springVelocity[axis] *= std::exp(-springDamping * dt);
        springAngle[axis] += dt * springVelocity[axis];
    }
    springMatrix.setIdentity();
    springMatrix.setRotationAboutAxis(springAngle[0], 0);
    springMatrix.rotateAboutAxis(springAngle[1], 1);

    Matrix4 m;
    Matrix4::multiply(m, eyeMatrix, springMatrix);
    Matrix4::multiply(eyeMatrix, m, leanMatrix);
}

void ViewSway::addRattle(float amount) {
    bindSwayVariables();
    const float e = rattleScale * amount;
    springVelocity[0] += e;
    const float u = globalRandom.nextFloat();
    // The pitch kick is fixed and the yaw kick random to either side. An amount of 0.5 at scale 30
    // gives e = 15; a draw of 0.75 then adds 5.25 to the yaw velocity.
    springVelocity[1] += 0.7f * (2.0f * u - 1.0f) * e;
}

void ViewSway::addQuake(float amount) {
    bindSwayVariables();
    const float d = quakeScale * amount;
    springVelocity[0] += 0.3f * d;
    const float u = globalRandom.nextFloat();
    springVelocity[1] += 0.75f * (2.0f * u - 1.0f) * d;
}

void ViewSway::startSink(float depth) {
    sinkDepth = depth;
    sinkTime = 0.0f;
}

void ViewSway::setLookLimit(const Matrix4& frame, float cone, float pitch) {
    // Only stores the limit; update does not apply it.
    lookLimitActive = true;
    lookLimitFrame = frame;
    lookLimitCone = cone;
    lookLimitPitch = pitch;
}

void ViewSway::setEyeOffset(const Vector3& offset) {
    eyeMatrix.M[12] = offset.x;
    eyeMatrix.M[13] = offset.y;
    eyeMatrix.M[14] = offset.z;
}

Matrix4 ViewSway::getMatrix() const {
    if (sinkTime < 0.0f)
        return eyeMatrix;
    Matrix4 m;
    Matrix4::multiply(m, eyeMatrix, sinkMatrix);
    return m;
}

Vector4 ViewSway::getViewDirection() const {
    // The view looks along the negative z axis, hence the negated third column.
    return {-eyeMatrix.M[8], -eyeMatrix.M[9], -eyeMatrix.M[10], eyeMatrix.M[11]};
}

void Earthquake::loadRumble() {
    rumble = loadSoundEffect(rumbleName, false);
    if (rumble.isNull())
        return;
    rumble->setRelative(true);
    rumble->setLoop(true);
    rumble->setEcho(false);
    rumble->setLoudness(10000.0f);
}

void Earthquake::start(float newMagnitude, float newDuration) {
    magnitude = newMagnitude;
    duration = newDuration > 0.0f ? newDuration : 1.0f;
    // A quake without strength goes straight to the idle mark, which also ends one that was
    // running.
    if (magnitude <= 0.0f) {
        time = 9000.0f;
        return;
    }
    time = 0.0f;
    // A rumble still playing from an earlier quake goes on without a restart, while the envelope
    // begins anew.
    if (rumble.isValid() && !rumble->isPlaying()) {
        rumble->restart();
        rumble->setVolume(1.0f);
    }
}

void Earthquake::update(float dt, ViewSway* sway) {
    bindSwayVariables();
    time += dt;
    if (time >= duration) {
        // Resetting the time on each idle update keeps it from growing.
        time = 9000.0f;
        mVolume = 0.0f;
        if (rumble.isValid() && rumble->isPlaying())
            rumble->cancel();
        return;
    }
    const float rise = duration * quakeSplit;
    // With a split of 0.1 and a duration of 3, the envelope climbs to 1 in 0.3 s and falls to 0
    // over the other 2.7 s; it is 0.5 at 0.15 s and at 1.65 s.
    const float envelope =
        time < rise ? time / rise : 1.0f - (time - rise) / ((1.0f - quakeSplit) * duration);
    if (sway)
        sway->addQuake(magnitude * envelope);
    mVolume = envelope;
    if (rumble.isValid())
        rumble->setVolume(envelope);
}

void Earthquake::writeState(FileWriteStream& out) const {
    out.write(&magnitude, 4);
    out.write(&time, 4);
    out.write(&duration, 4);
}

bool Earthquake::readState(FileReadStream& in) {
    float values[3];
    // A short read leaves the quake as it was. The three values come in the order writeState puts
    // them.
    if (in.read(values, 12) != 12)
        return false;
    magnitude = values[0];
    time = values[1];
    duration = values[2] > 0.0f ? values[2] : 1.0f;
    return true;
}

} // namespace zv
