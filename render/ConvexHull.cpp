// Plane sets: hulls, view frustums and the plane helpers.

#include "render/ConvexHull.h"

#include <cmath>
#include <limits>

namespace zv {

namespace {

// Planes grow four at a time: the per-frame hulls hold up to four.
constexpr std::int32_t planeGrowth = 4;

const Vector4 zeroPlane{};

inline float signedDistance(const Vector4& plane, const Vector4& p) {
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

inline int sign(float v) {
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

constexpr float infinity = std::numeric_limits<float>::infinity();

} // namespace

// ---- Plane helpers ----

void transformPlane(Vector4& plane, const Matrix4& m) {
    Vector4 n(plane.x, plane.y, plane.z, 0.0f);
    // The point of the plane nearest the origin (for a unit normal).
    Vector4 q(-plane.w * plane.x, -plane.w * plane.y, -plane.w * plane.z, 1.0f);
    n.transform(m);
    q.transform(m);
    plane = Vector4(n.x, n.y, n.z, -(n.x * q.x + n.y * q.y + n.z * q.z));
}

Vector4 planeFromPoints(const Vector4& p1, const Vector4& p2, const Vector4& p3) {
    const Vector4 a(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z, 0.0f);
    const Vector4 b(p3.x - p2.x, p3.y - p2.y, p3.z - p2.z, 0.0f);
    Vector4 n = Vector4::cross(a, b);
    n.normalize();
    n.w = -Vector4::dot(n, p1);
    return n;
}

void normalizePlane(Vector4& plane) {
    const float length = std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
    if (length == 0.0f)
        return;
    plane.x /= length;
    plane.y /= length;
    plane.z /= length;
    plane.w /= length;
}

// ---- convexHull ----

convexHull::convexHull(const convexHull& other) {
    *this = other;
}

convexHull& convexHull::operator=(const convexHull& other) {
    if (this == &other)
        return *this;
    mCount = 0;
    for (std::int32_t i = 0; i < other.mCount; ++i)
        addPlane(other.mPlanes[i]);
    return *this;
}

convexHull::~convexHull() = default;

const Vector4& convexHull::addPlane(const Vector4& plane) {
    if (mCount == mCapacity) {
        const std::int32_t capacity = mCapacity + planeGrowth;
        std::unique_ptr<Vector4[]> planes(new Vector4[static_cast<std::size_t>(capacity)]);
        for (std::int32_t i = 0; i < mCount; ++i)
            planes[i] = mPlanes[i];
        mPlanes = std::move(planes);
        mCapacity = capacity;
    }
    mPlanes[mCount] = plane;
    return mPlanes[mCount++];
}

const Vector4& convexHull::setPlane(int index, const Vector4& plane) {
    if (index < 0 || index >= mCount)
        return plane;
    mPlanes[index] = plane;
    return mPlanes[index];
}

const Vector4& convexHull::getPlane(int index) const {
    if (index < 0 || index >= mCount)
        return zeroPlane;
    return mPlanes[index];
}

void convexHull::transform(const Matrix4& m) {
    for (std::int32_t i = 0; i < mCount; ++i)
        transformPlane(mPlanes[i], m);
}

bool convexHull::containsPoint(const Vector4& point) const {
    for (std::int32_t i = 0; i < mCount; ++i)
        if (signedDistance(mPlanes[i], point) < 0.0f)
            return false;
    return true;
}

bool convexHull::intersectsSphere(const Vector4& centre, float radius) const {
    if (radius == infinity)
        return true;
    for (std::int32_t i = 0; i < mCount; ++i)
        if (signedDistance(mPlanes[i], centre) < -radius)
            return false;
    return true;
}

int convexHull::classifySphere(const Vector4& centre, float radius) const {
    if (radius == infinity)
        return sphereInside;
    int result = sphereInside;
    for (std::int32_t i = 0; i < mCount; ++i) {
        const float s = signedDistance(mPlanes[i], centre);
        if (s < -radius)
            return sphereOutside;
        if (result != sphereCrossing && radius > std::fabs(s))
            result = sphereCrossing;
    }
    return result;
}

// ---- frustum ----

frustum::frustum() {
    for (int i = 0; i < 4; ++i)
        addPlane(Vector4(0.0f, 0.0f, 1.0f, 0.0f));
}

void frustum::setFromMatrix(const Matrix4& m) {
    // Plane component k combines the elements m[4k + 3] and m[4k + j]: in
    // the GL layout, rows 3 and j of the clip transform.
    const float* e = m.M;
    auto row = [e](int j) { return Vector4(e[j], e[4 + j], e[8 + j], e[12 + j]); };
    const Vector4 x = row(0), y = row(1), w = row(3);
    Vector4 planes[4];
    planes[leftPlane] = w + x;
    planes[rightPlane] = w - x;
    planes[topPlane] = w - y;
    planes[bottomPlane] = w + y;
    for (int i = 0; i < 4; ++i) {
        normalizePlane(planes[i]);
        setPlane(i, planes[i]);
    }
    const Vector4& left = planes[leftPlane];
    const Vector4& right = planes[rightPlane];
    const Vector4& top = planes[topPlane];
    const Vector4& bottom = planes[bottomPlane];
    mEdges[topLeftCorner] = Vector4::cross(left, top);
    mEdges[bottomLeftCorner] = Vector4::cross(bottom, left);
    mEdges[topRightCorner] = Vector4::cross(top, right);
    mEdges[bottomRightCorner] = Vector4::cross(right, bottom);
}

void frustum::setFromView(const Matrix4& projection, const Matrix4& view, const Matrix4* cameraWorld) {
    Matrix4 m;
    Matrix4::multiply(m, projection, view);
    if (cameraWorld)
        mEye = Vector4(cameraWorld->M[12], cameraWorld->M[13], cameraWorld->M[14], 1.0f);
    setFromMatrix(m);
}

void frustum::transform(const Matrix4& m) {
    convexHull::transform(m);
    mEye.transform(m);
    for (Vector4& edge : mEdges)
        edge.transform(m);
}

int frustum::classifySphere(const Vector4& centre, float radius) const {
    if (radius == infinity)
        return sphereInside;
    const Vector4* p = mPlanes.get();
    const float s0 = signedDistance(p[0], centre);
    if (s0 < -radius)
        return sphereOutside;
    const float s1 = signedDistance(p[1], centre);
    if (s1 < -radius)
        return sphereOutside;
    const float s2 = signedDistance(p[2], centre);
    if (s2 < -radius)
        return sphereOutside;
    const float s3 = signedDistance(p[3], centre);
    if (s3 < -radius)
        return sphereOutside;
    const bool crossing =
        radius > std::fabs(s0) || radius > std::fabs(s1) || radius > std::fabs(s2) || radius > std::fabs(s3);
    return crossing ? sphereCrossing : sphereInside;
}

bool frustum::isSilhouetteCorner(int corner, const Vector4& direction) const {
    // Each edge lies between two side planes, going round the pyramid.
    static constexpr int neighbours[4][2] = {
        {leftPlane, topPlane},     // top-left
        {bottomPlane, leftPlane},  // bottom-left
        {topPlane, rightPlane},    // top-right
        {rightPlane, bottomPlane}, // bottom-right
    };
    const int* n = neighbours[corner & 3];
    return sign(Vector4::dot(mPlanes[n[0]], direction)) != sign(Vector4::dot(mPlanes[n[1]], direction));
}

// Which way the pair of planes must face is read from the side plane whose
// group (the two planes facing the direction alike, against the other two)
// lies on the inner side. When that plane is seen exactly edge-on its dot
// product is 0 and tells nothing; its neighbour across the split, which then
// cannot be edge-on as well, answers with the opposite sign. Without this
// a direction square across an axis-aligned view (such as (-1, 0, 0) for a
// camera looking down -z) gave both planes facing away from the view.
float frustum::facing(int plane, int across, const Vector4& direction) const {
    const float f = Vector4::dot(mPlanes[plane], direction);
    return f != 0.0f ? f : -Vector4::dot(mPlanes[across], direction);
}

bool frustum::getSilhouettePlanes(const Vector4& direction, Vector4& first, Vector4& second) const {
    const Vector4& e = mEye;
    const Vector4 ed = e + direction;
    // Two opposite corners on the silhouette give the two planes through the
    // eye along the direction; which way each faces follows the split.
    auto fromCorners = [&](int cornerA, int cornerB, int plane, int across) {
        if (!isSilhouetteCorner(cornerA, direction) || !isSilhouetteCorner(cornerB, direction))
            return false;
        const Vector4 a = e + mEdges[cornerA];
        const Vector4 b = e + mEdges[cornerB];
        if (facing(plane, across, direction) > 0.0f) {
            first = planeFromPoints(e, ed, a);
            second = planeFromPoints(e, b, ed);
        } else {
            first = planeFromPoints(e, a, ed);
            second = planeFromPoints(e, ed, b);
        }
        return true;
    };
    return fromCorners(topLeftCorner, bottomRightCorner, topPlane, leftPlane) ||
           fromCorners(bottomLeftCorner, topRightCorner, leftPlane, bottomPlane);
}

} // namespace zv
