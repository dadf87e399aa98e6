/*
 * Works out rotations, inverses, pose repair, intersection tests, projections and quaternion
 * conversions on column-major float arrays. The rotation methods take their sine and cosine from
 * one helper, and those that append a rotation share one multiply step. The pose checks and
 * repairs rest on a few axis helpers, while settledPose compares a pose with its own
 * orthonormalised copy. triangleBoxOverlap ends in planeBoxOverlap, and the projection functions
 * that return a matrix build it first, then pass it to the hook if one is set. That hook is the
 * only shared state.
 */
#include "core/Matrix.h"
#include "core/QuaternionMatrix.h"

#include <cmath>
#include <initializer_list>

namespace zv {

LoadMatrixFunction loadGlMatrixHook = nullptr;

namespace {

// Degrees to radians in single precision; sine and cosine are then taken in
// double precision and rounded, so every caller gets the same rotation.
constexpr float degreesToRadians = 0.017453292f;

void sinCos(float degrees, float& s, float& c) {
    // The product is rounded to float before it is widened, so 90 degrees gives a cosine of about
    // -4e-8 and not exactly 0.
    double a = static_cast<double>(degrees * degreesToRadians);
    s = static_cast<float>(std::sin(a));
    c = static_cast<float>(std::cos(a));
}

// M <- M R, where R holds only a 3x3 rotation part (given column-major as
// r[3c + row]): the translation column and the bottom row of M stay.
void postMultiplyRotation(float* M, const float r[9]) {
    // Each new column mixes all three old ones, so the results wait here until the last is
    // computed. Row 3 is combined too: zeros in M[3], M[7] and M[11] stay zero.
    float out[12];
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 4; ++row)
            out[4 * c + row] = M[row] * r[3 * c] + M[4 + row] * r[3 * c + 1] + M[8 + row] * r[3 * c + 2];
    for (int i = 0; i < 12; ++i)
        M[i] = out[i];
}

// Rotation part about a single coordinate axis, column-major r[3c + row];
// false for an index other than 0, 1 or 2.
bool axisRotation(float degrees, int axis, float r[9]) {
    if (axis < 0 || axis > 2)
        return false;
    float s, c;
    sinCos(degrees, s, c);
    // The three indices run cyclically, which gives each axis the same turning sense. For axis 1,
    // j is 2 and k is 0, so 90 degrees turns z onto x (r[6] = 1) and x onto -z (r[2] = -1).
    const int i = axis, j = (axis + 1) % 3, k = (axis + 2) % 3;
    for (int n = 0; n < 9; ++n)
        r[n] = 0.0f;
    r[3 * i + i] = 1.0f;
    r[3 * j + j] = c;
    r[3 * k + k] = c;
    r[3 * j + k] = s;  // column j, row k
    r[3 * k + j] = -s; // column k, row j
    return true;
}

float dot3(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

void Matrix4::rotate(float degrees, float x, float y, float z) {
    Vector4 u(x, y, z, 0.0f);
    u.normalize();
    float s, c;
    sinCos(degrees, s, c);
    // The nine entries are c I + t u u^T plus s times the cross-product matrix of u. For 90
    // degrees about z, with c = 0 and s = t = 1, the columns are (0, 1, 0), (-1, 0, 0) and (0, 0,
    // 1).
    float t = 1.0f - c;
    // Column-major r[3c + row].
    const float r[9] = {
        c + t * u.x * u.x,       t * u.x * u.y + s * u.z, t * u.x * u.z - s * u.y, // column 0
        t * u.x * u.y - s * u.z, c + t * u.y * u.y,       t * u.y * u.z + s * u.x, // column 1
        t * u.x * u.z + s * u.y, t * u.y * u.z - s * u.x, c + t * u.z * u.z,       // column 2
    };
    postMultiplyRotation(M, r);
}

void Matrix4::setRotationAboutAxis(float degrees, int axis) {
    float r[9];
    if (!axisRotation(degrees, axis, r))
        return;
    // All nine entries are assigned, so a scale held in the old axes is lost.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            M[4 * c + row] = r[3 * c + row];
}

void Matrix4::setRotation3x3(float degrees, float x, float y, float z) {
    // rotate multiplies onto what the matrix holds, so the rotation is built in a fresh identity
    // and only its 3x3 part is copied over.
    Matrix4 r;
    r.rotate(degrees, x, y, z);
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            M[4 * c + row] = r.M[4 * c + row];
}

float halfLifeFactor(float halfLife, float time) {
    // The constant is -ln 2. A half-life of 2 and a time of 4 give an exponent of about -1.386 and
    // a factor of 0.25.
    const float exponent = -0.6931472f / halfLife * time;
    return std::exp(exponent);
}

void Matrix4::rotateAboutAxis(float degrees, int axis) {
    float r[9];
    if (axisRotation(degrees, axis, r))
        postMultiplyRotation(M, r);
}

void Matrix4::transpose() {
    auto swap = [this](int a, int b) {
        float t = M[a];
        M[a] = M[b];
        M[b] = t;
    };
    // Each pair above and below the diagonal is swapped once; a second swap would undo it.
    // Swapping 3, 7 and 11 with 12, 13 and 14 moves the translation into the bottom row.
    swap(1, 4);
    swap(2, 8);
    swap(3, 12);
    swap(6, 9);
    swap(7, 13);
    swap(11, 14);
}

bool Matrix4::inverse() {
    // Cramer's rule on the transpose, in double precision: the sixteen
    // cofactors from products of element pairs, the determinant from the
    // first row of them.
    double src[16];
    // src holds M row by row. The inverse of a transpose is the transpose of the inverse, so the
    // cofactors land in dst already in M's own layout and need no second transpose.
    for (int i = 0; i < 4; ++i) {
        src[i] = M[i * 4];
        src[i + 4] = M[i * 4 + 1];
        src[i + 8] = M[i * 4 + 2];
        src[i + 12] = M[i * 4 + 3];
    }
    double tmp[12], dst[16];

    // Products from rows 2 and 3 of M. They pair up into the 2x2 minors, for example tmp[0] -
    // tmp[1], that the cofactors of rows 0 and 1 need.
    tmp[0] = src[10] * src[15];
    tmp[1] = src[11] * src[14];
    tmp[2] = src[9] * src[15];
    tmp[3] = src[11] * src[13];
    tmp[4] = src[9] * src[14];
    tmp[5] = src[10] * src[13];
    tmp[6] = src[8] * src[15];
    tmp[7] = src[11] * src[12];
    tmp[8] = src[8] * src[14];
    tmp[9] = src[10] * src[12];
    tmp[10] = src[8] * src[13];
    tmp[11] = src[9] * src[12];

    dst[0] = tmp[0] * src[5] + tmp[3] * src[6] + tmp[4] * src[7];
    dst[0] -= tmp[1] * src[5] + tmp[2] * src[6] + tmp[5] * src[7];
    dst[1] = tmp[1] * src[4] + tmp[6] * src[6] + tmp[9] * src[7];
    dst[1] -= tmp[0] * src[4] + tmp[7] * src[6] + tmp[8] * src[7];
    dst[2] = tmp[2] * src[4] + tmp[7] * src[5] + tmp[10] * src[7];
    dst[2] -= tmp[3] * src[4] + tmp[6] * src[5] + tmp[11] * src[7];
    dst[3] = tmp[5] * src[4] + tmp[8] * src[5] + tmp[11] * src[6];
    dst[3] -= tmp[4] * src[4] + tmp[9] * src[5] + tmp[10] * src[6];
    dst[4] = tmp[1] * src[1] + tmp[2] * src[2] + tmp[5] * src[3];
    dst[4] -= tmp[0] * src[1] + tmp[3] * src[2] + tmp[4] * src[3];
    dst[5] = tmp[0] * src[0] + tmp[7] * src[2] + tmp[8] * src[3];
    dst[5] -= tmp[1] * src[0] + tmp[6] * src[2] + tmp[9] * src[3];
    dst[6] = tmp[3] * src[0] + tmp[6] * src[1] + tmp[11] * src[3];
    dst[6] -= tmp[2] * src[0] + tmp[7] * src[1] + tmp[10] * src[3];
    dst[7] = tmp[4] * src[0] + tmp[9] * src[1] + tmp[10] * src[2];
    dst[7] -= tmp[5] * src[0] + tmp[8] * src[1] + tmp[11] * src[2];

    // tmp is reused for products from rows 0 and 1, so dst[0] to dst[7] must be finished before
    // this point. The remaining eight cofactors draw on these.
    tmp[0] = src[2] * src[7];
    tmp[1] = src[3] * src[6];
    tmp[2] = src[1] * src[7];
    tmp[3] = src[3] * src[5];
    tmp[4] = src[1] * src[6];
    tmp[5] = src[2] * src[5];
    tmp[6] = src[0] * src[7];
    tmp[7] = src[3] * src[4];
    tmp[8] = src[0] * src[6];
    tmp[9] = src[2] * src[4];
    tmp[10] = src[0] * src[5];
    tmp[11] = src[1] * src[4];

    dst[8] = tmp[0] * src[13] + tmp[3] * src[14] + tmp[4] * src[15];
    dst[8] -= tmp[1] * src[13] + tmp[2] * src[14] + tmp[5] * src[15];
    dst[9] = tmp[1] * src[12] + tmp[6] * src[14] + tmp[9] * src[15];
    dst[9] -= tmp[0] * src[12] + tmp[7] * src[14] + tmp[8] * src[15];
    dst[10] = tmp[2] * src[12] + tmp[7] * src[13] + tmp[10] * src[15];
    dst[10] -= tmp[3] * src[12] + tmp[6] * src[13] + tmp[11] * src[15];
    dst[11] = tmp[5] * src[12] + tmp[8] * src[13] + tmp[11] * src[14];
    dst[11] -= tmp[4] * src[12] + tmp[9] * src[13] + tmp[10] * src[14];
    dst[12] = tmp[2] * src[10] + tmp[5] * src[11] + tmp[1] * src[9];
    dst[12] -= tmp[4] * src[11] + tmp[0] * src[9] + tmp[3] * src[10];
    dst[13] = tmp[8] * src[11] + tmp[0] * src[8] + tmp[7] * src[10];
    dst[13] -= tmp[6] * src[10] + tmp[9] * src[11] + tmp[1] * src[8];
    dst[14] = tmp[6] * src[9] + tmp[11] * src[11] + tmp[3] * src[8];
    dst[14] -= tmp[10] * src[11] + tmp[2] * src[8] + tmp[7] * src[9];
    dst[15] = tmp[10] * src[10] + tmp[4] * src[8] + tmp[9] * src[9];
    dst[15] -= tmp[8] * src[9] + tmp[11] * src[10] + tmp[5] * src[8];

    // Expansion along row 0 of M. For a matrix that scales x, y and z by 2, dst[0] is 4 and det is
    // 8, so M[0] becomes 4 / 8 = 0.5.
    double det = src[0] * dst[0] + src[1] * dst[1] + src[2] * dst[2] + src[3] * dst[3];
    // M has not been written yet, which is what leaves a singular matrix unchanged. The comparison
    // is exact: a nearly singular matrix is still inverted and gets very large entries.
    if (det == 0.0)
        return false;
    double invDet = 1.0 / det;
    for (int i = 0; i < 16; ++i)
        M[i] = static_cast<float>(dst[i] * invDet);
    return true;
}

void Matrix4::invertAffine() {
    // The axes and the translation are copied out first because the loops below overwrite M in
    // place.
    const Vector4 X = column(0), Y = column(1), Z = column(2);
    const float tx = M[12], ty = M[13], tz = M[14];
    // The inverse of R S is S^-1 R^T; with orthogonal axes that is the
    // transpose with row i divided by |axis i|^2.
    auto inverseScale = [](const Vector4& axis) {
        float len2 = axis.lengthSquared();
        // An axis of zero length gives a row of zeros in place of infinities.
        return len2 != 0.0f ? 1.0f / len2 : 0.0f;
    };
    const float sx = inverseScale(X), sy = inverseScale(Y), sz = inverseScale(Z);
    const float xs[3] = {X.x, X.y, X.z}, ys[3] = {Y.x, Y.y, Y.z}, zs[3] = {Z.x, Z.y, Z.z};
    // Row 0 of the result is the old x axis times sx, row 1 the y axis times sy, row 2 the z axis
    // times sz. An x axis of (2, 0, 0) has sx = 0.25 and leaves M[0] = 0.5.
    for (int j = 0; j < 3; ++j) {
        M[4 * j + 0] = xs[j] * sx;
        M[4 * j + 1] = ys[j] * sy;
        M[4 * j + 2] = zs[j] * sz;
        M[4 * j + 3] = 0.0f;
    }
    const float w = M[15] != 0.0f ? 1.0f / M[15] : 0.0f;
    // Must follow the loop above, since it multiplies the old translation by the already inverted
    // 3x3 part. With scale 2 and translation (6, 0, 0), M[12] becomes -(0.5 * 6) = -3.
    for (int r = 0; r < 3; ++r)
        M[12 + r] = -w * (M[r] * tx + M[4 + r] * ty + M[8 + r] * tz);
    M[15] = w;
}

void Matrix4::orthonormalize() {
    Vector4 X = column(0), Y = column(1), Z = column(2);
    // Clears what column() read from M[3], M[7] and M[11], so the bottom row cannot enter the
    // arithmetic on the axes.
    X.w = Y.w = Z.w = 0.0f;
    Y.normalize();
    // Y has to be of unit length by now, or the projection would remove the wrong amount. With Y =
    // (0, 1, 0), an X of (1, 1, 0) loses its y part and becomes (1, 0, 0).
    X = X - Y * Vector4::dot(X, Y);
    X.normalize();
    // Z is corrected against the other two and not rebuilt as their cross product, so a mirrored
    // frame stays mirrored.
    Z = Z - X * Vector4::dot(Z, X) - Y * Vector4::dot(Z, Y);
    Z.normalize();
    M[0] = X.x, M[1] = X.y, M[2] = X.z;
    M[4] = Y.x, M[5] = Y.y, M[6] = Y.z;
    M[8] = Z.x, M[9] = Z.y, M[10] = Z.z;
}

namespace {

// Per entry: what settling may change in a pose that was orthonormal to
// begin with, and below which an axis or a cross product counts as zero.
constexpr float poseRounding = 1e-5f;
constexpr float poseParallel = 1e-3f;

Vector4 axisOf(const Matrix4& m, int axis) {
    return Vector4(m.M[4 * axis], m.M[4 * axis + 1], m.M[4 * axis + 2], 0.0f);
}

// Finite, not (nearly) zero, and short enough that its length is finite.
bool usableAxis(const Vector4& v) {
    const float length = v.length();
    return std::isfinite(length) && length > poseRounding;
}

// The part of a perpendicular to the unit vector n, unit length, or zero when
// v is (nearly) parallel to n.
Vector4 perpendicularPart(const Vector4& v, const Vector4& n) {
    if (!usableAxis(v))
        return Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    // Removes the part along n; this is right only while n is of unit length. For v = (3, 4, 0)
    // and n = (0, 1, 0) the dot product is 4, p is (3, 0, 0) and the result (1, 0, 0). Callers
    // recognise the zero result by testing it with usableAxis.
    Vector4 p = v - n * Vector4::dot(v, n);
    if (p.length() <= poseParallel * v.length())
        return Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    p.normalize();
    return p;
}

} // namespace

bool isDegeneratePose(const Matrix4& m) {
    // Covers all sixteen entries because the later tests do not read the translation.
    for (float value : m.M)
        if (!std::isfinite(value))
            return true;
    if (m.M[3] != 0.0f || m.M[7] != 0.0f || m.M[11] != 0.0f || m.M[15] != 1.0f)
        return true;
    const Vector4 axes[3] = {axisOf(m, 0), axisOf(m, 1), axisOf(m, 2)};
    for (const Vector4& axis : axes)
        if (!usableAxis(axis))
            return true;
    // Checks the pairs x-y, y-z and z-x. The cross product's length is |u| |v| times the sine of
    // the angle between them, so the axis scales cancel out of the comparison.
    for (int a = 0; a < 3; ++a) {
        const Vector4& u = axes[a];
        const Vector4& v = axes[(a + 1) % 3];
        if (Vector4::cross(u, v).length() <= poseParallel * u.length() * v.length())
            return true;
    }
    return false;
}

Matrix4 repairedPose(const Matrix4& m) {
    const Vector4 x = axisOf(m, 0), y = axisOf(m, 1), z = axisOf(m, 2);
    const Vector4 worldAxes[3] = {Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f),
                                  Vector4(0.0f, 0.0f, 1.0f, 0.0f)};
    // Up first, as orthonormalising trusts it: the stored y, else what the
    // other two axes say, else the world's.
    Vector4 up = usableAxis(y) ? y : Vector4::cross(z, x);
    if (!usableAxis(up))
        up = worldAxes[1];
    up.normalize();
    Vector4 side = perpendicularPart(x, up);
    if (!usableAxis(side))
        side = perpendicularPart(Vector4::cross(up, z), up);
    // Up can be nearly parallel to one world axis at most, so the second try succeeds at the
    // latest. With up = (1, 0, 0), world x gives zero and world y gives (0, 1, 0).
    for (int i = 0; i < 3 && !usableAxis(side); ++i)
        side = perpendicularPart(worldAxes[i], up);
    Vector4 forward = Vector4::cross(side, up);
    forward.normalize();
    // The stored z decides the handedness, as orthonormalising keeps it.
    if (usableAxis(z) && Vector4::dot(forward, z) < 0.0f)
        forward = forward * -1.0f;
    Matrix4 out;
    const Vector4 axes[3] = {side, up, forward};
    for (int a = 0; a < 3; ++a) {
        out.M[4 * a] = axes[a].x;
        out.M[4 * a + 1] = axes[a].y;
        out.M[4 * a + 2] = axes[a].z;
        out.M[4 * a + 3] = 0.0f;
    }
    for (int i : {12, 13, 14})
        out.M[i] = std::isfinite(m.M[i]) ? m.M[i] : 0.0f;
    out.M[15] = 1.0f;
    return out;
}

Matrix4 settledPose(const Matrix4& m) {
    Matrix4 settled = m;
    settled.orthonormalize();
    settled.orthonormalize();
    // Compares just the nine rotation entries, as orthonormalising leaves the others alone. The
    // negated test also treats not-a-number as a difference. An x axis of length 1.001 is off by
    // 0.001 and is replaced; one of length 1.000001 is kept.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        if (!(std::fabs(settled.M[i] - m.M[i]) <= poseRounding))
            return settled;
    return m;
}

// ---- Geometric tests ----

bool rayBoxIntersect(const Ray& ray, const Vector4& boxMax, const Vector4& boxMin, Vector4* hitPoint,
                     float* distance) {
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
    const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};

    if (o[0] >= lo[0] && o[0] <= hi[0] && o[1] >= lo[1] && o[1] <= hi[1] && o[2] >= lo[2] && o[2] <= hi[2])
        return true;

    // The ray is clipped against the three pairs of box planes: tNear is the latest entry and tFar
    // the earliest exit. From (0, 0, -5) along +z, a box from -1 to 1 gives t1 = 6 and t2 = 4, so
    // the hit is at (0, 0, -1) with distance 4.
    float tNear = -INFINITY, tFar = INFINITY;
    for (int i = 0; i < 3; ++i) {
        // A ray almost parallel to this pair of planes would divide by nearly zero. It either
        // misses for good or puts no limit on the interval.
        if (std::fabs(d[i]) < 0.00001f) {
            if (o[i] < lo[i] || o[i] > hi[i])
                return false;
            continue;
        }
        float t1 = (hi[i] - o[i]) / d[i];
        float t2 = (lo[i] - o[i]) / d[i];
        tNear = std::fmax(tNear, std::fmin(t1, t2));
        tFar = std::fmin(tFar, std::fmax(t1, t2));
    }
    // A negative tNear means the box is behind the origin. Equality counts as a miss, so a ray
    // that only grazes an edge does not hit.
    if (tNear < 0.0f || tNear >= tFar)
        return false;
    if (hitPoint)
        *hitPoint = ray.origin + ray.direction * tNear;
    if (distance)
        *distance = tNear;
    return true;
}

bool planeBoxOverlap(const Vector3& normal, float d, const Vector3& halfExtents) {
    const float n[3] = {normal.x, normal.y, normal.z};
    const float h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    float nearDot = 0.0f, farDot = 0.0f;
    // Picks the box corners lying farthest against and along the normal; the plane crosses the box
    // when they are not both on one side. With normal (0, 1, 0), half extents (1, 2, 3) and d = -1
    // the sums are -3 and 1, so it overlaps; with d = -3 the far sum is -1 and it does not.
    for (int q = 0; q < 3; ++q) {
        if (n[q] > 0.0f) {
            nearDot += n[q] * -h[q];
            farDot += n[q] * h[q];
        } else {
            nearDot += n[q] * h[q];
            farDot += n[q] * -h[q];
        }
    }
    if (nearDot + d > 0.0f)
        return false;
    return farDot + d >= 0.0f;
}

bool triangleBoxOverlap(const Vector3& boxMin, const Vector3& boxMax, const Vector3& v0, const Vector3& v1,
                        const Vector3& v2) {
    // Separating-axis test: the box and the triangle are disjoint exactly
    // when their projections are disjoint on one of 13 axes: the 9 edge x
    // coordinate-axis crosses, the 3 coordinate axes and the triangle normal.
    const float c[3] = {(boxMin.x + boxMax.x) * 0.5f, (boxMin.y + boxMax.y) * 0.5f,
                        (boxMin.z + boxMax.z) * 0.5f};
    const float h[3] = {(boxMax.x - boxMin.x) * 0.5f, (boxMax.y - boxMin.y) * 0.5f,
                        (boxMax.z - boxMin.z) * 0.5f};
    // Measured from the box centre, the box covers -rad to rad on every axis, so one radius
    // describes its projection.
    const float v[3][3] = {{v0.x - c[0], v0.y - c[1], v0.z - c[2]},
                           {v1.x - c[0], v1.y - c[1], v1.z - c[2]},
                           {v2.x - c[0], v2.y - c[1], v2.z - c[2]}};
    float e[3][3];
    for (int k = 0; k < 3; ++k) {
        e[0][k] = v[1][k] - v[0][k];
        e[1][k] = v[2][k] - v[1][k];
        e[2][k] = v[0][k] - v[2][k];
    }

    // Edge x coordinate axis: the cross of unit axis a with edge f has
    // component a+1 = -f[a+2], a+2 = f[a+1] and 0 on a.
    for (int edge = 0; edge < 3; ++edge) {
        const float* f = e[edge];
        for (int a = 0; a < 3; ++a) {
            float axis[3] = {0.0f, 0.0f, 0.0f};
            const int a1 = (a + 1) % 3, a2 = (a + 2) % 3;
            axis[a1] = -f[a2];
            axis[a2] = f[a1];
            float p0 = axis[a1] * v[0][a1] + axis[a2] * v[0][a2];
            float p1 = axis[a1] * v[1][a1] + axis[a2] * v[1][a2];
            float p2 = axis[a1] * v[2][a1] + axis[a2] * v[2][a2];
            float lo = std::fmin(p0, std::fmin(p1, p2));
            float hi = std::fmax(p0, std::fmax(p1, p2));
            // An edge parallel to the coordinate axis gives a zero cross product. All projections
            // and rad are then 0 and the strict comparisons below find no separation, as they also
            // do when the shapes just touch.
            float rad = h[a1] * std::fabs(axis[a1]) + h[a2] * std::fabs(axis[a2]);
            if (lo > rad || hi < -rad)
                return false;
        }
    }

    for (int k = 0; k < 3; ++k) {
        float lo = std::fmin(v[0][k], std::fmin(v[1][k], v[2][k]));
        float hi = std::fmax(v[0][k], std::fmax(v[1][k], v[2][k]));
        if (lo > h[k] || hi < -h[k])
            return false;
    }

    const Vector3 edge0(e[0][0], e[0][1], e[0][2]), edge1(e[1][0], e[1][1], e[1][2]);
    const Vector3 normal(edge0.y * edge1.z - edge0.z * edge1.y, edge0.z * edge1.x - edge0.x * edge1.z,
                         edge0.x * edge1.y - edge0.y * edge1.x);
    // The plane passes through the first vertex. A triangle without area has a zero normal and
    // passes this last test, so the twelve axes before it decide.
    const float d = -dot3(normal, Vector3(v[0][0], v[0][1], v[0][2]));
    return planeBoxOverlap(normal, d, Vector3(h[0], h[1], h[2]));
}

// ---- Projections ----

void buildFrustumMatrix(Matrix4& out, double left, double right, double bottom, double top, double nearZ,
                        double farZ) {
    // Only seven entries are set below, so whatever out held must be cleared first.
    for (float& m : out.M)
        m = 0.0f;
    out.M[0] = static_cast<float>(2.0 * nearZ / (right - left));
    out.M[5] = static_cast<float>(2.0 * nearZ / (top - bottom));
    out.M[8] = static_cast<float>((right + left) / (right - left));
    out.M[9] = static_cast<float>((top + bottom) / (top - bottom));
    // Makes the clip-space w equal to -z, which gives the perspective divide for a view looking
    // down -z.
    out.M[11] = -1.0f;
    if (farZ < nearZ) {
        // The limit of the finite form as far goes to infinity.
        out.M[10] = -1.0f;
        out.M[14] = static_cast<float>(-2.0 * nearZ);
    } else {
        // Maps the near plane to -1 and the far plane to 1 after the divide. For near 1 and far 3
        // the entries are -2 and -3: z = -1 gives -1 / 1 and z = -3 gives 3 / 3.
        out.M[10] = static_cast<float>(-(farZ + nearZ) / (farZ - nearZ));
        out.M[14] = static_cast<float>(-2.0 * farZ * nearZ / (farZ - nearZ));
    }
}

void buildPerspectiveMatrix(Matrix4& out, double fovDegrees, double aspect, double nearZ, double farZ) {
    // Dividing by 360 and not 180 takes half the angle. A 90 degree field gives tan 45 = 1, so h
    // equals nearZ.
    double h = std::tan(fovDegrees * 3.1415927 / 360.0) * nearZ;
    buildFrustumMatrix(out, -h * aspect, h * aspect, -h, h, nearZ, farZ);
}

Matrix4& frustumMatrix(Matrix4& out, double left, double right, double bottom, double top, double nearZ,
                       double farZ) {
    buildFrustumMatrix(out, left, right, bottom, top, nearZ, farZ);
    if (loadGlMatrixHook)
        loadGlMatrixHook(out.M);
    return out;
}

Matrix4& perspectiveMatrix(Matrix4& out, double fovDegrees, double aspect, double nearZ, double farZ) {
    buildPerspectiveMatrix(out, fovDegrees, aspect, nearZ, farZ);
    if (loadGlMatrixHook)
        loadGlMatrixHook(out.M);
    return out;
}

// ---- Quaternion interpolation ----

namespace {

// Abramowitz and Stegun 4.3.97; good to about 2e-9 on [0, pi/2].
float polySin(float x) {
    float x2 = x * x;
    return x * (1.0f + x2 * (-0.1666666664f +
                             x2 * (0.0083333315f +
                                   x2 * (-0.0001984090f + x2 * (0.0000027526f - 0.0000000239f * x2)))));
}

// Abramowitz and Stegun 4.4.49 on r in [0, 1].
float polyAtanFactor(float r) {
    float u = r * r;
    return 1.0f +
           u * (-0.3333314528f +
                u * (0.1999355085f +
                     u * (-0.1420889944f +
                          u * (0.1065626393f +
                               u * (-0.0752896400f +
                                    u * (0.0429096138f + u * (-0.0161657367f + u * 0.0028662257f)))))));
}

// The angle in [0, pi/2] whose sine is y and cosine x (both >= 0).
float polyAtan2(float y, float x) {
    if (x >= y) {
        float r = y / x;
        return r * polyAtanFactor(r);
    }
    // Uses atan(y / x) = pi/2 - atan(x / y) to keep the ratio within the polynomial's range. The
    // factor depends on r squared only, so the minus sign in r makes the sum a subtraction: y =
    // 0.8 and x = 0.6 give 1.5708 - 0.6435 = 0.9273.
    float r = -x / y;
    return 1.5707963f + r * polyAtanFactor(r);
}

} // namespace

void Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t, Quaternion& out) {
    float cosine = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    float c = std::fabs(cosine);
    float wa, wb;
    // Close to 1 the sine nears zero and the divisions lose precision, so plain linear weights
    // take over. The limit is an angle of about 2.6 degrees between the quaternions.
    if (c < 0.999f) {
        float sq = 1.0f - c * c;
        float invS = 1.0f / std::sqrt(sq);
        float s = sq * invS;
        float theta = polyAtan2(s, c);
        wa = polySin((1.0f - t) * theta) / s;
        wb = polySin(t * theta) / s;
    } else {
        wa = 1.0f - t;
        wb = t;
    }
    // A quaternion and its negative stand for the same rotation. The weights were computed from
    // the absolute cosine, so flipping b here follows the shorter arc.
    if (cosine < 0.0f)
        wb = -wb;
    float nw = wa * a.w + wb * b.w;
    float nx = wa * a.x + wb * b.x;
    float ny = wa * a.y + wb * b.y;
    float nz = wa * a.z + wb * b.z;
    out.w = nw, out.x = nx, out.y = ny, out.z = nz;
}

void quaternionToMatrix(const Quaternion& q, Matrix4& m) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // Writes the nine rotation entries only, and these form a pure rotation only for a unit
    // quaternion. For w = z = 0.7071, zz and wz are 0.5, so M[0] is 0, M[1] is 1 and M[4] is -1.
    m.M[0] = 1.0f - 2.0f * (yy + zz);
    m.M[1] = 2.0f * (xy + wz);
    m.M[2] = 2.0f * (xz - wy);
    m.M[4] = 2.0f * (xy - wz);
    m.M[5] = 1.0f - 2.0f * (xx + zz);
    m.M[6] = 2.0f * (yz + wx);
    m.M[8] = 2.0f * (xz + wy);
    m.M[9] = 2.0f * (yz - wx);
    m.M[10] = 1.0f - 2.0f * (xx + yy);
}

Quaternion matrixToQuaternion(const Matrix4& matrix) {
    const float* m = matrix.M;
    Quaternion q;
    // For a pure rotation this is 4 w^2. A quarter turn about z gives 2, hence w = 0.7071, f =
    // 0.3536 and z = (1 + 1) * f = 0.7071.
    const float trace = m[0] + m[5] + m[10] + 1.0f;
    if (trace > 0.0f) {
        q.w = 0.5f * std::sqrt(trace);
        const float f = 1.0f / (4.0f * q.w);
        q.x = (m[6] - m[9]) * f;
        q.y = (m[8] - m[2]) * f;
        q.z = (m[1] - m[4]) * f;
        return q;
    }
    // With w at or near zero, the largest of x, y and z is found from the diagonal and the others
    // are divided by it, which keeps the divisor large. A half turn about y has the diagonal (-1,
    // 1, -1): i is 1, s is 2 and y is 1.
    const float d[3] = {m[0], m[5], m[10]};
    int i = 0;
    if (d[1] > d[0])
        i = 1;
    if (d[2] > d[i])
        i = 2;
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    const float s = std::sqrt(d[i] - d[j] - d[k] + 1.0f);
    const float t = s != 0.0f ? 0.5f / s : 0.0f;
    float c[3];
    c[i] = s * 0.5f;
    c[j] = t * (m[i + 4 * j] + m[j + 4 * i]);
    c[k] = t * (m[i + 4 * k] + m[k + 4 * i]);
    q.w = t * (m[k + 4 * j] - m[j + 4 * k]);
    q.x = c[0], q.y = c[1], q.z = c[2];
    return q;
}

} // namespace zv
