#pragma once
// Three- and four-component float vectors, the engine's basic geometric values.
//
// A zv::Vector4 carries w along: points have w = 1, directions w = 0. The
// scaling, negation and length operations act on x, y, z only and keep w;
// addition and subtraction act on all four components, so point - point gives
// a direction and point + direction a point. The matrix operations
// (transform, transformBy, transformed, rotateBy) are defined with
// zv::Matrix4 in core/Matrix.h, which this header pulls in at its end.

#include <cmath>

namespace zv {

// Float pi, for the angles of the whole engine and game.
inline constexpr float pi = 3.14159265f;

class Matrix4;

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    // Rotation and scale part only; the translation is ignored.
    inline void rotateBy(const Matrix4& m);
};

struct Vector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    Vector4() = default;
    Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    Vector4 operator+(const Vector4& v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
    Vector4 operator-(const Vector4& v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
    Vector4& operator+=(const Vector4& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    Vector4 negated() const { return {-x, -y, -z, w}; }
    Vector4 operator*(float s) const { return {x * s, y * s, z * s, w}; }
    // Division by zero is the caller's business (gives infinities).
    Vector4 operator/(float s) const {
        float r = 1.0f / s;
        return {x * r, y * r, z * r, w};
    }

    float lengthSquared() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(lengthSquared()); }
    // The horizontal length: y is up.
    float lengthXZ() const { return std::sqrt(x * x + z * z); }

    // A zero vector stays as it is, so callers need not test before
    // normalising; w is never touched.
    void normalize() {
        float len = length();
        if (len != 0.0f) {
            x /= len;
            y /= len;
            z /= len;
        }
    }
    Vector4 normalized() const {
        Vector4 v(*this);
        v.normalize();
        return v;
    }

    // v <- M v over all four components: a direction (w = 0) gets no
    // translation.
    inline void transform(const Matrix4& m);
    // v <- M v with w taken as 1, whatever it holds: always moved as a point.
    inline void transformBy(const Matrix4& m);
    static inline Vector4 transformed(const Matrix4& m, const Vector4& v);

    // A unit direction at right angles to this one (w = 0): the x axis when
    // x is 0, else the y axis when y is 0, else the z axis when z is 0;
    // otherwise (k, k, a k) with a = (-x - y) / z, normalised.
    Vector4 perpendicular() const {
        if (x == 0.0f)
            return {1.0f, 0.0f, 0.0f, 0.0f};
        if (y == 0.0f)
            return {0.0f, 1.0f, 0.0f, 0.0f};
        if (z == 0.0f)
            return {0.0f, 0.0f, 1.0f, 0.0f};
        const float a = (-x - y) / z;
        const float k = 1.0f / std::sqrt(a * a + 2.0f);
        return {k, k, a * k, 0.0f};
    }

    // Dot product of the xyz parts; w takes no part.
    static float dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Squared distance between the xyz parts of two points.
    static float distanceSquared(const Vector4& a, const Vector4& b) { return (a - b).lengthSquared(); }

    // Cross product of the xyz parts; the result is a direction (w = 0).
    static Vector4 cross(const Vector4& a, const Vector4& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
    }
};

inline Vector4 operator*(float s, const Vector4& v) {
    return v * s;
}

} // namespace zv

#include "core/Matrix.h"
