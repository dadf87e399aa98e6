#pragma once
// Convex hulls and view frustums: every visibility decision of the renderer
// is a test of points and bounding spheres against a set of planes.
//
// A plane is a zv::Vector4 (a, b, c, d). A point p lies on its inner side
// when a p.x + b p.y + c p.z + d >= 0; with (a, b, c) of unit length, as for
// every plane the frustum and zv::planeFromPoints build, that sum is the
// signed distance. A zv::convexHull is the intersection of the inner sides
// of its planes; a hull with no planes contains everything.
//
// zv::frustum is the hull of one perspective view: four side planes taken
// from a combined view-projection matrix (no near and no far plane, so it is
// an infinite pyramid with its apex at the eye), the eye point, and the four
// edge directions of the pyramid, from which the shadow pass derives two
// planes along the light direction. Cameras own one each; the world copies
// the camera's into the global view frustum every frame.
//
// Comparisons are exact (no tolerance): a point on a plane is inside. Tests
// return at the first plane that rejects. Per-frame code builds hulls on the
// stack; the plane array grows four planes at a time, so appending up to four
// allocates once. Main thread only.

#include <cstdint>
#include <memory>

#include "core/Matrix.h"

namespace zv {

// Sphere classification results.
constexpr int sphereOutside = 0;
constexpr int sphereCrossing = 1;
constexpr int sphereInside = 2;

// Moves a plane by a rigid transform (rotation, mirror, translation), in
// place; the result is not renormalised.
void transformPlane(Vector4& plane, const Matrix4& m);
// The plane through three points with normal (p2 - p1) x (p3 - p2) made unit
// length (coincident or collinear points give a zero normal). Only x, y, z of
// the points are used.
Vector4 planeFromPoints(const Vector4& p1, const Vector4& p2, const Vector4& p3);
// Divides all four components by the length of (a, b, c); a plane with a
// zero normal is left as it is.
void normalizePlane(Vector4& plane);

class convexHull {
public:
    convexHull() = default;
    convexHull(const convexHull& other);
    // Empties this hull and appends copies of the other's planes (keeping the
    // array when it is large enough).
    convexHull& operator=(const convexHull& other);
    virtual ~convexHull();

    // Appends a copy and returns the stored plane.
    const Vector4& addPlane(const Vector4& plane);
    // Overwrites the plane at index; an index outside 0 .. count - 1 changes
    // nothing and returns the given plane.
    const Vector4& setPlane(int index, const Vector4& plane);
    // The plane at index; outside 0 .. count - 1 a zero plane, which
    // contains everything.
    const Vector4& getPlane(int index) const;
    int planeCount() const { return mCount; }

    // Applies zv::transformPlane to every plane.
    virtual void transform(const Matrix4& m);

    bool containsPoint(const Vector4& point) const;
    // False only when the sphere lies wholly outside a plane; a sphere that
    // touches a plane from outside still intersects. An infinite radius
    // always intersects.
    bool intersectsSphere(const Vector4& centre, float radius) const;
    // sphereOutside, sphereCrossing or sphereInside. A sphere whose centre
    // lies exactly its radius inside a plane counts as inside; an infinite
    // radius is inside.
    int classifySphere(const Vector4& centre, float radius) const;

protected:
    std::unique_ptr<Vector4[]> mPlanes;
    std::int32_t mCapacity = 0;
    std::int32_t mCount = 0;
};

class frustum : public convexHull {
public:
    // Plane order.
    static constexpr int leftPlane = 0;
    static constexpr int rightPlane = 1;
    static constexpr int topPlane = 2;
    static constexpr int bottomPlane = 3;
    // Edge (corner) order.
    static constexpr int topLeftCorner = 0;
    static constexpr int bottomLeftCorner = 1;
    static constexpr int topRightCorner = 2;
    static constexpr int bottomRightCorner = 3;

    // Four initial planes (0, 0, 1, 0): until it is set, the frustum
    // holds exactly the points with z >= 0. Edges and eye are zero.
    frustum();
    frustum(const frustum& other) = default;
    frustum& operator=(const frustum& other) = default;

    // The four side planes (normalised) and edges from a combined
    // view-projection matrix (the view applied first); the eye stays.
    void setFromMatrix(const Matrix4& m);
    // From a projection and a view matrix; cameraWorld (camera to world, may
    // be null) moves the eye to its translation first.
    void setFromView(const Matrix4& projection, const Matrix4& view, const Matrix4* cameraWorld);

    // The planes as for any hull, then the eye moved as a point and the
    // edges turned as directions: a mirror matrix gives the mirrored view.
    void transform(const Matrix4& m) override;

    const Vector4& getEye() const { return mEye; }
    // Edge direction of a corner (w = 0), pointing from the eye into the
    // viewed space; not unit length.
    const Vector4& getEdge(int corner) const { return mEdges[corner & 3]; }

    // The same answers as convexHull::classifySphere over the four side
    // planes, unrolled for the per-object culling.
    int classifySphere(const Vector4& centre, float radius) const;

    // True when the corner's two neighbouring side planes face the direction
    // differently (a zero dot product is a sign of its own).
    bool isSilhouetteCorner(int corner, const Vector4& direction) const;
    // Two planes through the eye that contain the direction and the two
    // corner edges bounding the frustum as seen along it, both facing the
    // frustum's inner side: the volume from which shadow casters can reach
    // the view. False (planes untouched) when the direction lies within the
    // pyramid's cone or its opposite, or splits one side plane off from the
    // other three.
    bool getSilhouettePlanes(const Vector4& direction, Vector4& first, Vector4& second) const;

private:
    float facing(int plane, int across, const Vector4& direction) const;

    Vector4 mEdges[4];
    Vector4 mEye;
};

} // namespace zv
