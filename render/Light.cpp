// Dynamic point lights: flicker, publication to the render globals, screen
// limits and the light record.

#include "render/Light.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "render/RenderGlobals.h"

namespace zv {

namespace {

float lightTime = 0.0f;

constexpr float twoPi = 6.2831855f;

inline float frac(float x) {
    return x - std::floor(x);
}

// The light's position carried into eye space.
Vector4 eyePosition(const Vector4& world) {
    Vector4 p = world;
    p.transform(*getViewMatrix());
    return p;
}

// One screen axis of the scissor rectangle. In the plane of that axis and
// the view direction, with the sphere's centre at (c, z) in eye space, the
// two lines through the eye tangent to the sphere have unit normals (n, nz)
// with n c + nz z = r. A tangent point in front of the eye projects to a
// screen coordinate that narrows low (for n > 0) or high. False when the
// sphere cannot be bounded this way: the eye inside its silhouette, a centre
// in the eye's plane, or numbers that overflow.
bool narrowAxis(float c, float z, float r, float focal, int size, int& low, int& high) {
    const float l2 = c * c + z * z;
    const float d = 4.0f * (c * c * r * r - l2 * (r * r - z * z));
    // Also false for NaN.
    if (!(d > 0.0f) || z == 0.0f || l2 == 0.0f)
        return false;
    const float root = std::sqrt(d * 0.25f);
    const float sizeF = static_cast<float>(size);
    for (float sign : {1.0f, -1.0f}) {
        const float n = (c * r + sign * root) / l2;
        const float nz = (r - c * n) / z;
        if (!(z - r * nz < 0.0f))
            continue;
        if (n == 0.0f)
            return false;
        float s = sizeF * 0.5f * (1.0f + focal * nz / n);
        if (!std::isfinite(s))
            return false;
        // Clamping before the truncation is the same as clamping the
        // rectangle afterwards, and keeps far-off values in int range.
        s = std::clamp(s, 0.0f, sizeF);
        const int v = static_cast<int>(s);
        if (n > 0.0f)
            low = std::max(low, v);
        else
            high = std::min(high, v);
    }
    return true;
}

// Window depth of the eye-space depth z under the projection: the z/w of
// (0, 0, z, 1) after projection; false when w is zero or the numbers
// overflow.
bool projectDepth(float z, float& ndc) {
    const float* m = getProjectionMatrix()->M;
    const float clipZ = m[10] * z + m[14];
    const float clipW = m[11] * z + m[15];
    ndc = clipZ / clipW;
    return std::isfinite(ndc);
}

void put(std::uint8_t*& at, const void* value, std::size_t size) {
    std::memcpy(at, value, size);
    at += size;
}

void take(const std::uint8_t*& at, void* value, std::size_t size) {
    std::memcpy(value, at, size);
    at += size;
}

} // namespace

void advanceLightTime(float dt) {
    lightTime += dt;
}

float getLightTime() {
    return lightTime;
}

void Light::setPosition(const Vector4& point) {
    mMatrix.M[12] = point.x;
    mMatrix.M[13] = point.y;
    mMatrix.M[14] = point.z;
    mDirty = true;
}

void Light::setMatrix(const Matrix4& matrix) {
    mMatrix = matrix;
    mDirty = true;
}

void Light::setRadius(float radius) {
    mRadius = radius;
    mDirty = true;
}

void Light::setFlickerSpeed(float speed) {
    mFlickerSpeed = std::fabs(speed);
}

void Light::setFlickerAmount(float amount) {
    mFlickerAmount = amount < 0.0f ? 0.0f : (amount > 1.0f ? 1.0f : amount);
}

void Light::update(float dt) {
    mTime += dt;
    const float t = mFlickerPhase + lightTime;
    const float s = mFlickerSpeed;
    float wave;
    switch (mFlickerMode) {
    case 1: { // triangle
        const float e = frac(t * s);
        wave = e <= 0.5f ? 2.0f * e : 2.0f * (1.0f - e);
        break;
    }
    case 2: // square
        wave = frac(t * s) > 0.5f ? 1.0f : 0.0f;
        break;
    case 3: // sine
        wave = 0.5f + 0.5f * std::sin(2.0f * pi * s * t);
        break;
    case 4: // sawtooth
        wave = frac(t * s);
        break;
    case 5: // flutter: two beating sines with a fast shimmer
        wave = 0.5f + 0.5f * std::sin(11.938052f * s * t) * std::sin(twoPi * s * t) *
                          (0.8f + 0.2f * std::cos(100.0f * t));
        break;
    case 6: // random
        wave = globalRandom.nextFloat();
        break;
    case 7: { // pulse, on the light's own clock
        const float p = std::sin(pi * s * mTime);
        wave = p * p;
        break;
    }
    default:
        wave = 1.0f;
        break;
    }
    mOutput = (mFlickerAmount * wave + (1.0f - mFlickerAmount) * 0.5f) * (mIntensity * mBrightness);
}

void Light::makeCurrent() const {
    setCurrentLightColor(mColor.x * mOutput, mColor.y * mOutput, mColor.z * mOutput, 1.0f);
    setCurrentLightPosition(mMatrix.M[12], mMatrix.M[13], mMatrix.M[14], 1.0f);
    setCurrentLightRadius(std::fabs(mRadius));
}

const convexHull& Light::getBox() {
    if (!mDirty)
        return mBox;
    if (mBox.planeCount() == 0) {
        mBox.addPlane({1, 0, 0, 0});
        mBox.addPlane({-1, 0, 0, 0});
        mBox.addPlane({0, 0, 1, 0});
        mBox.addPlane({0, 0, -1, 0});
        mBox.addPlane({0, 1, 0, 0});
        mBox.addPlane({0, -1, 0, 0});
    }
    const float x = mMatrix.M[12], y = mMatrix.M[13], z = mMatrix.M[14], r = mRadius;
    const float d[6] = {-(x - r), x + r, -(z - r), z + r, -(y - r), y + r};
    for (int i = 0; i < 6; ++i) {
        Vector4 plane = mBox.getPlane(i);
        plane.w = d[i];
        mBox.setPlane(i, plane);
    }
    mDirty = false;
    return mBox;
}

void Light::getScissorRect(int& x0, int& y0, int& x1, int& y1) const {
    int width = 0, height = 0;
    getViewportSize(width, height);
    x0 = 0, y0 = 0, x1 = width, y1 = height;
    if (width <= 0 || height <= 0)
        return;
    const Vector4 p = eyePosition(getPosition());
    const float focalX = getProjectionMatrix()->M[0];
    const float focalY = focalX * static_cast<float>(width) / static_cast<float>(height);
    int left = 0, right = width, bottom = 0, top = height;
    if (!narrowAxis(p.x, p.z, mRadius, focalX, width, left, right) ||
        !narrowAxis(p.y, p.z, mRadius, focalY, height, bottom, top))
        return;
    if (left > right)
        std::swap(left, right);
    if (bottom > top)
        std::swap(bottom, top);
    x0 = std::clamp(left, 0, width);
    x1 = std::clamp(right, 0, width);
    y0 = std::clamp(bottom, 0, height);
    y1 = std::clamp(top, 0, height);
}

void Light::getDepthBounds(float& nearDepth, float& farDepth) const {
    const Vector4 p = eyePosition(getPosition());
    const float r = mRadius;
    float ndc = 0.0f;
    farDepth = 0.0f;
    if (p.z - r < 0.0f)
        farDepth = projectDepth(p.z - r, ndc) ? 0.5f * std::min(ndc, 1.0f) + 0.5f : 1.0f;
    nearDepth = 0.0f;
    if (p.z + r < 0.0f)
        nearDepth = projectDepth(p.z + r, ndc) ? 0.5f * std::max(ndc, 0.0f) + 0.5f : 0.0f;
}

bool Light::read(FileReadStream& stream) {
    std::uint8_t bytes[recordSize];
    if (stream.read(bytes, recordSize) != recordSize) {
        errorLog.write("Light: truncated light record in ", stream.name(), "\n");
        return false;
    }
    const std::uint8_t* at = bytes;
    take(at, mMatrix.M, sizeof(mMatrix.M));
    take(at, &mColor.x, 4);
    take(at, &mColor.y, 4);
    take(at, &mColor.z, 4);
    mColor.w = 1.0f;
    take(at, &mRadius, 4);
    take(at, &mIntensity, 4);
    take(at, &mFlickerMode, 4);
    take(at, &mFlickerPhase, 4);
    take(at, &mFlickerSpeed, 4);
    take(at, &mFlickerAmount, 4);
    mDirty = true;
    return true;
}

bool Light::write(FileWriteStream& stream) const {
    std::uint8_t bytes[recordSize];
    std::uint8_t* at = bytes;
    put(at, mMatrix.M, sizeof(mMatrix.M));
    put(at, &mColor.x, 4);
    put(at, &mColor.y, 4);
    put(at, &mColor.z, 4);
    put(at, &mRadius, 4);
    put(at, &mIntensity, 4);
    put(at, &mFlickerMode, 4);
    put(at, &mFlickerPhase, 4);
    put(at, &mFlickerSpeed, 4);
    put(at, &mFlickerAmount, 4);
    return stream.write(bytes, recordSize) == recordSize;
}

} // namespace zv
