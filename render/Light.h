#pragma once
// Dynamic point lights.
//
// Light objects, effects, time portals, characters and artillery own a
// zv::Light each (through a zv::Ref), advance its flicker waveform every
// frame with update() and add it to the visible set. The renderer's
// dynamic-light pass then makes each visible light current (publishing its
// colour, position and radius to the render globals), limits drawing to the
// light's screen rectangle and depth range, and redraws the lit geometry
// additively.
//
// The flicker: a waveform chosen by mode (1 triangle, 2 square, 3 sine,
// 4 sawtooth, 5 flutter, 6 random, 7 pulse; anything else steady) at the
// flicker speed, offset by the phase, runs on the program-wide light time
// (zv::advanceLightTime, once per rendered frame); the amount is the share of
// the output that flickers around the middle level 0.5. The output is then
// scaled by intensity x brightness.
//
// Inside the owner's record a light is 100 bytes (no version):
//     matrix 16 x f32, colour r g b 3 x f32, radius f32, intensity f32,
//     flicker mode i32, flicker phase f32, flicker speed f32,
//     flicker amount f32.
// Brightness, the output, the light's own time and its box are not stored.
//
// Main thread only.

#include <cstdint>

#include "core/Matrix.h"
#include "render/ConvexHull.h"

namespace zv {

class FileReadStream;
class FileWriteStream;

// The program-wide light time that drives every flicker; it only grows.
void advanceLightTime(float dt);
float getLightTime();

class Light {
public:
    // Bytes of the light's record.
    static constexpr int recordSize = 100;

    Light() = default;

    // Placement: the position is the matrix's translation.
    void setPosition(const Vector4& point);
    void setMatrix(const Matrix4& matrix);
    const Matrix4& getMatrix() const { return mMatrix; }
    Vector4 getPosition() const { return {mMatrix.M[12], mMatrix.M[13], mMatrix.M[14], 1.0f}; }
    void setRadius(float radius);
    float getRadius() const { return mRadius; }

    // Alpha stays 1.
    void setColor(float r, float g, float b) { mColor = Vector4(r, g, b, 1.0f); }
    const Vector4& getColor() const { return mColor; }
    void setIntensity(float intensity) { mIntensity = intensity; }
    float getIntensity() const { return mIntensity; }
    void setBrightness(float brightness) { mBrightness = brightness; }
    float getBrightness() const { return mBrightness; }

    void setFlickerMode(int mode) { mFlickerMode = mode; }
    int getFlickerMode() const { return mFlickerMode; }
    // Stored as its absolute value.
    void setFlickerSpeed(float speed);
    float getFlickerSpeed() const { return mFlickerSpeed; }
    // Clamped to 0 ... 1.
    void setFlickerAmount(float amount);
    float getFlickerAmount() const { return mFlickerAmount; }

    // The light's own accumulated time.
    float getTime() const { return mTime; }
    // The current level that update() computed.
    float getOutput() const { return mOutput; }

    // Advances the light's own time and recomputes the output. The random
    // mode draws once from zv::globalRandom per call.
    void update(float dt);

    // Publishes the light to the render globals: colour x output, the
    // position (also GL light 0's) and the radius. Needs the GL context.
    void makeCurrent() const;

    // The axis-aligned cube of half-size radius around the light, as six
    // planes; rebuilt when the position or radius changed.
    const convexHull& getBox();

    // The light sphere's screen rectangle in whole pixels (x0, y0 bottom
    // left, x1, y1 top right, within the viewport) from the render globals'
    // view, projection and viewport. Whenever the sphere cannot be bounded
    // (the eye inside it, or a degenerate or non-finite position) it is the
    // whole viewport.
    void getScissorRect(int& x0, int& y0, int& x1, int& y1) const;
    // The window-depth range 0 ... 1 the sphere covers: far is 0 for a
    // sphere wholly behind the eye, near is 0 when the eye is inside it.
    void getDepthBounds(float& nearDepth, float& farDepth) const;

    // The record above. Reading forces alpha to 1 and marks the box for
    // rebuilding; a truncated record logs an error naming the stream, leaves
    // the light as it was and answers false. Writing answers whether every
    // byte was taken.
    bool read(FileReadStream& stream);
    bool write(FileWriteStream& stream) const;

private:
    Matrix4 mMatrix;
    Vector4 mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mRadius = 25.0f;
    float mBrightness = 1.0f;
    float mIntensity = 1.0f;
    float mOutput = 1.0f;
    std::int32_t mFlickerMode = 0;
    float mFlickerPhase = 0.0f;
    float mFlickerSpeed = 0.5f;
    float mFlickerAmount = 1.0f;
    convexHull mBox;
    bool mDirty = true;
    float mTime = 0.0f;
};

} // namespace zv
