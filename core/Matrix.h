#pragma once
// 4x4 float matrices, quaternions, rays and the small geometric tests shared
// by the renderer, physics glue, weapons and AI.
//
// zv::Matrix4 is laid out for OpenGL and handed to it unchanged: element
// (row r, column c) is M[4c + r]. M[0..2] is the x axis, M[4..6] the y axis,
// M[8..10] the z axis and M[12..14] the translation; an affine transform has
// M[3] = M[7] = M[11] = 0 and M[15] = 1. A vector is a column: p' = M p.
// Products compose right to left: multiply(out, A, B) applies B first, and
// the in-place translate/scale/rotate append in the matrix's local space
// (M <- M T), the way the fixed-function GL stack does.
//
// Nothing here allocates, locks or reports errors (Matrix4::inverse answers
// false for a singular matrix). Angles are degrees.

#include <cstdint>
#include <cstring>

#include "core/Vector.h"

namespace zv {

namespace detail {
// Four floats in one SIMD register; loads and stores need no alignment.
using Float4 = float __attribute__((vector_size(16)));
inline Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, Float4 v) {
    std::memcpy(p, &v, sizeof v);
}
// Lane i copied into all four lanes.
template <int i> inline Float4 lane(Float4 v) {
    return __builtin_shufflevector(v, v, i, i, i, i);
}
using Int4 = std::int32_t __attribute__((vector_size(16)));
} // namespace detail

class Matrix4 {
public:
    float M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    void setIdentity() {
        for (int i = 0; i < 16; ++i)
            M[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }

    // Axis i (0 x, 1 y, 2 z) or, for i = 3, the translation with M[15] as w.
    Vector4 column(int i) const { return {M[4 * i], M[4 * i + 1], M[4 * i + 2], M[4 * i + 3]}; }

    void setTranslation(const Vector3& t) {
        M[12] = t.x;
        M[13] = t.y;
        M[14] = t.z;
    }

    // An affine frame from three axes (their w ignored) and a position.
    void setAxes(const Vector4& xAxis, const Vector4& yAxis, const Vector4& zAxis, const Vector3& t) {
        M[0] = xAxis.x, M[1] = xAxis.y, M[2] = xAxis.z, M[3] = 0.0f;
        M[4] = yAxis.x, M[5] = yAxis.y, M[6] = yAxis.z, M[7] = 0.0f;
        M[8] = zAxis.x, M[9] = zAxis.y, M[10] = zAxis.z, M[11] = 0.0f;
        M[12] = t.x, M[13] = t.y, M[14] = t.z, M[15] = 1.0f;
    }

    // out = a b (b applied first). out may be a or b.
    static void multiply(Matrix4& out, const Matrix4& a, const Matrix4& b) {
        float r[16];
        for (int c = 0; c < 4; ++c) {
            const float* bc = &b.M[4 * c];
            for (int row = 0; row < 4; ++row)
                r[4 * c + row] =
                    a.M[row] * bc[0] + a.M[4 + row] * bc[1] + a.M[8 + row] * bc[2] + a.M[12 + row] * bc[3];
        }
        for (int i = 0; i < 16; ++i)
            out.M[i] = r[i];
    }

    // out = a b for affine matrices: the bottom rows of a and b are taken as
    // (0, 0, 0, 1) and out's is written so. out may be a or b.
    static void multiplyAffine(const Matrix4& a, const Matrix4& b, Matrix4& out) {
        // Whole columns in registers: the bottom row is set in the register
        // before the one wide store. Writing it with narrow stores into a
        // column just stored wide stalls the next wide load of that column,
        // and this runs per bone per frame. The sums keep the order of the
        // scalar form (x, then y, then z, then the translation).
        using detail::Float4;
        using detail::lane;
        const Float4 x = detail::load4(a.M), y = detail::load4(a.M + 4), z = detail::load4(a.M + 8),
                     t = detail::load4(a.M + 12);
        const Float4 b0 = detail::load4(b.M), b1 = detail::load4(b.M + 4), b2 = detail::load4(b.M + 8),
                     b3 = detail::load4(b.M + 12);
        // The bottom row by bit masks: exactly 0 and 1 whatever the inputs
        // hold (a stray infinity times 0 would give NaN).
        using Bits = detail::Int4;
        const Bits keepXYZ = {-1, -1, -1, 0};
        const Bits oneInW = {0, 0, 0, 0x3f800000};
        const Float4 c0 = Float4(Bits(x * lane<0>(b0) + y * lane<1>(b0) + z * lane<2>(b0)) & keepXYZ);
        const Float4 c1 = Float4(Bits(x * lane<0>(b1) + y * lane<1>(b1) + z * lane<2>(b1)) & keepXYZ);
        const Float4 c2 = Float4(Bits(x * lane<0>(b2) + y * lane<1>(b2) + z * lane<2>(b2)) & keepXYZ);
        const Float4 c3 =
            Float4((Bits(x * lane<0>(b3) + y * lane<1>(b3) + z * lane<2>(b3) + t) & keepXYZ) | oneInW);
        detail::store4(out.M, c0);
        detail::store4(out.M + 4, c1);
        detail::store4(out.M + 8, c2);
        detail::store4(out.M + 12, c3);
    }

    // M <- M T(x, y, z): the offset is in the matrix's own (scaled, rotated)
    // space.
    void translate(float x, float y, float z) {
        for (int r = 0; r < 4; ++r)
            M[12 + r] += M[r] * x + M[4 + r] * y + M[8 + r] * z;
    }
    void translate(const Vector4& v) { translate(v.x, v.y, v.z); }

    // M <- M S(x, y, z).
    void scale(float x, float y, float z) {
        for (int r = 0; r < 4; ++r) {
            M[r] *= x;
            M[4 + r] *= y;
            M[8 + r] *= z;
        }
    }
    void scale(const Vector3& v) { scale(v.x, v.y, v.z); }

    // M <- M R(degrees, axis); the axis need not be unit length (a zero axis
    // leaves only the cosine on the diagonal).
    void rotate(float degrees, float x, float y, float z);
    void rotate(float degrees, const Vector4& axis) { rotate(degrees, axis.x, axis.y, axis.z); }

    // Overwrites the rotation part with a rotation about axis 0 (x), 1 (y) or
    // 2 (z); the translation and the bottom row stay. Other indices do
    // nothing.
    void setRotationAboutAxis(float degrees, int axis);
    // Overwrites the rotation part (elements 0-2, 4-6, 8-10) with that of an
    // identity matrix rotated about the axis; the other seven stay.
    void setRotation3x3(float degrees, float x, float y, float z);
    // M <- M R about axis 0, 1 or 2; other indices leave M unchanged.
    void rotateAboutAxis(float degrees, int axis);

    void transpose();

    // General inverse. A singular matrix answers false and is left unchanged.
    bool inverse();
    // Inverse of a rotation-scale-translation matrix with mutually orthogonal
    // axes (scales may differ per axis); much cheaper than inverse().
    void invertAffine();
    // Gram-Schmidt on the axes, keeping the y axis's direction (the "up" of
    // a frame is the one to trust); the translation is not touched.
    void orthonormalize();
};

// ---- Stored poses ----
//
// Level files and saved games store poses as 16 floats. A writer settles a
// pose's rotation (orthonormalised twice) so that drift from repeated
// editing does not build up; a pose that already is orthonormal to within
// rounding is kept bit for bit instead (its negative zeros and tiny values
// included), or every save would move its last bits again.

// True for a pose that places nothing sensibly: an entry that is not
// finite, an axis of (nearly) zero length, two (nearly) parallel axes, or a
// bottom row other than (0, 0, 0, 1). Orthonormalising such a pose gives
// zero or not-a-number axes and flips signs from one save to the next.
bool isDegeneratePose(const Matrix4& m);
// The pose made orthonormal once and for good: the y axis kept where it is
// usable, the x axis made perpendicular to it, the z axis their cross product
// turned towards the stored z; unusable axes are replaced from the others or
// by the world's. Entries that are not finite become 0 and the bottom row
// (0, 0, 0, 1). The result is its own settled pose.
Matrix4 repairedPose(const Matrix4& m);
// The pose as it is stored: unchanged when its rotation is orthonormal to
// within rounding, else orthonormalised twice.
Matrix4 settledPose(const Matrix4& m);

// The factor by which a value with that half-life shrinks over the time:
// 2^(-time / halfLife), with the exponent rounded to single precision first.
float halfLifeFactor(float halfLife, float time);

// ---- Vector operations that need the matrix ----

inline void Vector3::rotateBy(const Matrix4& m) {
    const float* M = m.M;
    float nx = x * M[0] + y * M[4] + z * M[8];
    float ny = x * M[1] + y * M[5] + z * M[9];
    float nz = x * M[2] + y * M[6] + z * M[10];
    x = nx, y = ny, z = nz;
}

inline void Vector4::transform(const Matrix4& m) {
    const float* M = m.M;
    float nx = x * M[0] + y * M[4] + z * M[8] + w * M[12];
    float ny = x * M[1] + y * M[5] + z * M[9] + w * M[13];
    float nz = x * M[2] + y * M[6] + z * M[10] + w * M[14];
    float nw = x * M[3] + y * M[7] + z * M[11] + w * M[15];
    x = nx, y = ny, z = nz, w = nw;
}

inline void Vector4::transformBy(const Matrix4& m) {
    const float* M = m.M;
    float nx = x * M[0] + y * M[4] + z * M[8] + M[12];
    float ny = x * M[1] + y * M[5] + z * M[9] + M[13];
    float nz = x * M[2] + y * M[6] + z * M[10] + M[14];
    float nw = x * M[3] + y * M[7] + z * M[11] + M[15];
    x = nx, y = ny, z = nz, w = nw;
}

inline Vector4 Vector4::transformed(const Matrix4& m, const Vector4& v) {
    Vector4 r(v);
    r.transform(m);
    return r;
}

// ---- Quaternions and rays ----

// Stored w first.
struct Quaternion {
    float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;

    // out = a b (Hamilton product: b's rotation applied first). out may be a
    // or b.
    static void multiply(Quaternion& out, const Quaternion& a, const Quaternion& b) {
        float nw = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
        float nx = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
        float ny = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
        float nz = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
        out.w = nw, out.x = nx, out.y = ny, out.z = nz;
    }

    // this = q this: q's rotation applied after this one.
    void premultiply(const Quaternion& q) { multiply(*this, q, *this); }

    // A rotation of angle radians about the axis, which is taken as it is
    // (a non-unit axis gives a non-unit quaternion).
    void setAxisAngle(float angle, const Vector4& axis) {
        float s = std::sin(angle * 0.5f);
        w = std::cos(angle * 0.5f);
        x = axis.x * s, y = axis.y * s, z = axis.z * s;
    }

    // Spherical interpolation from a (t = 0) to b (t = 1) along the shorter
    // arc, with polynomial sine and arctangent; the result is not
    // renormalised. out may be a or b.
    static void slerp(const Quaternion& a, const Quaternion& b, float t, Quaternion& out);
};

// A half line; the direction is expected to be of unit length.
struct Ray {
    Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4 direction{0.0f, 0.0f, 1.0f, 0.0f};

    Ray() = default;
    Ray(const Vector4& o, const Vector4& d) : origin(o), direction(d) {}

    // Squared distance from the point to the ray's infinite line (points
    // behind the origin are measured to the line too).
    float squaredDistance(const Vector4& point) const {
        float vx = origin.x - point.x, vy = origin.y - point.y, vz = origin.z - point.z;
        float vd = vx * direction.x + vy * direction.y + vz * direction.z;
        return vx * vx + vy * vy + vz * vz - vd * vd * direction.lengthSquared();
    }

    // The point of the line closest to the point seen from above (x and z
    // only): false when it lies behind the origin, or the line is vertical.
    // The closest point's w is the origin's plus the direction's.
    bool closestPointHorizontal(const Vector4& point, Vector4& closest) const {
        const float t = ((point.x - origin.x) * direction.x + (point.z - origin.z) * direction.z) /
                        (direction.x * direction.x + direction.z * direction.z);
        if (!(t >= 0.0f) || !std::isfinite(t))
            return false;
        closest = Vector4(origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z,
                          origin.w + direction.w);
        return true;
    }
};

// ---- Geometric tests ----

// True when the ray meets the axis-aligned box. An origin inside the box (or
// on its surface) answers true at once without writing the outputs; otherwise
// a hit writes the entry point and its distance along the ray when asked for.
bool rayBoxIntersect(const Ray& ray, const Vector4& boxMax, const Vector4& boxMin,
                     Vector4* hitPoint = nullptr, float* distance = nullptr);

// True when the triangle and the axis-aligned box overlap; touching counts.
// A box flat on two axes acts as a segment along the third.
bool triangleBoxOverlap(const Vector3& boxMin, const Vector3& boxMax, const Vector3& v0, const Vector3& v1,
                        const Vector3& v2);

// True when the plane normal.p + d = 0 passes through the box centred on the
// origin with the given half extents.
bool planeBoxOverlap(const Vector3& normal, float d, const Vector3& halfExtents);

// ---- Projections ----

// The perspective frustum of the given planes. A far value below near puts
// the far plane at infinity.
// Degenerate bounds (left = right, ...) are not guarded.
void buildFrustumMatrix(Matrix4& out, double left, double right, double bottom, double top, double nearZ,
                        double farZ);
// Vertical field of view in degrees; aspect = width / height.
void buildPerspectiveMatrix(Matrix4& out, double fovDegrees, double aspect, double nearZ, double farZ);

// Core knows nothing of GL: the renderer installs the loader of the current
// GL matrix here (glLoadMatrixf). While it is null the loading step is
// skipped.
using LoadMatrixFunction = void (*)(const float* m);
extern LoadMatrixFunction loadGlMatrixHook;

// Build as above, load the result into the current GL matrix and return it.
Matrix4& frustumMatrix(Matrix4& out, double left, double right, double bottom, double top, double nearZ,
                       double farZ);
Matrix4& perspectiveMatrix(Matrix4& out, double fovDegrees, double aspect, double nearZ, double farZ);

// The fractional part with the sign of x: fract(-1.25) = -0.25.
inline float fract(float x) {
    float a = std::floor(std::fabs(x));
    return x > 0.0f ? x - a : (x < 0.0f ? x + a : x);
}

} // namespace zv
