/*
 * Builds a triangulated convex hull around a point cloud. buildConvexHull checks the input, merges
 * near-duplicate points in a space scaled to unit extents, has hullFromPoints make the hull, then
 * renumbers the vertices and writes the index list. With zero skin width the hull grows from a
 * tetrahedron by pulling triangles out to far points; otherwise that hull's planes are pushed
 * outward and cut down a box. The working triangles sit in one file-wide list that growHull fills
 * and its callers empty, so two builds must not run at the same time.
 */
#include "physics/ConvexHull.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace zv {

namespace {

struct V3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
// A zero vector stays zero.
V3 normalise(V3 a) {
    float m = length(a);
    return a * (1.0f / (m == 0.0f ? 0.1f : m));
}
bool isZero(V3 a) { return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f; }

// An extent below this counts as flat. It is applied to the raw coordinates first and to the
// scaled ones after merging.
constexpr float cleanupEpsilon = 0.000001f;
constexpr float floatMax = 3.4028235e38f;
constexpr float hullDegreesToRadians = 3.1415927f / 180.0f;

// ---- Incremental hull ----

struct HullTriangle {
    // Point numbers, counter-clockwise seen from outside; triangleNormal needs this order to point
    // outward.
    int v[3] = {0, 0, 0};
    // Neighbour k lies across the edge that does not contain v[k].
    int n[3] = {-1, -1, -1};
    // The triangle's own slot in TriangleList, which is also the number its neighbours store in n.
    int id = 0;
    // The cloud point found farthest out along the normal, with its height over the triangle in
    // farHeight. At -1 there is no such point and farHeight means nothing.
    int farPoint = -1;
    float farHeight = 0.0f;

    bool has(int p) const { return v[0] == p || v[1] == p || v[2] == p; }
    // The neighbour slot across the edge (a, b), in either direction.
    int& neighbour(int a, int b) {
        for (int i = 0; i < 3; ++i) {
            // Edge i runs from v[i] to v[i1] and leaves out corner (i + 2) % 3, whose slot is
            // returned: the edge (v[0], v[1]) gives n[2].
            int i1 = (i + 1) % 3;
            if ((v[i] == a && v[i1] == b) || (v[i] == b && v[i1] == a))
                return n[(i + 2) % 3];
        }
        // Callers write through the returned reference, so a miss needs somewhere to point. The
        // reset keeps an earlier write from being read back as a neighbour.
        static int none = -1;
        none = -1;
        return none;
    }
};

// The working triangles of the hull being built; a removed triangle leaves
// a null slot so the neighbour numbers stay valid.
struct TriangleList {
    std::vector<HullTriangle*> slots;
    ~TriangleList() { clear(); }
    void clear() {
        for (HullTriangle* t : slots)
            delete t;
        slots.clear();
        slots.shrink_to_fit();
    }
    // Null for -1, for a number past the end and for a removed slot, so links can be followed
    // without testing them first.
    HullTriangle* at(int i) { return i >= 0 && i < static_cast<int>(slots.size()) ? slots[i] : nullptr; }
    HullTriangle* add(int a, int b, int c) {
        if (slots.size() == slots.capacity())
            slots.reserve(slots.empty() ? 16 : slots.size() * 2);
        auto* t = new HullTriangle;
        t->v[0] = a;
        t->v[1] = b;
        t->v[2] = c;
        t->id = static_cast<int>(slots.size());
        slots.push_back(t);
        return t;
    }
    // Links to this id stay as they are, so the caller must have pointed the neighbours elsewhere.
    void remove(HullTriangle* t) {
        slots[t->id] = nullptr;
        delete t;
    }
};

// Shared by all hull builds. growHull clears it on entry and leaves its result here; the caller
// reads it and clears it again.
TriangleList triangles;

// Follows the right-hand rule. A triangle without area gets the x axis, which avoids a division by
// zero.
V3 triangleNormal(V3 a, V3 b, V3 c) {
    V3 n = cross(b - a, c - b);
    float m = length(n);
    if (m == 0.0f)
        return {1.0f, 0.0f, 0.0f};
    return n * (1.0f / m);
}

struct Cloud {
    const V3* p;
    int count;
    // The marks last for the whole build: a point refused or found stable in one direction stays
    // so in later searches.
    std::vector<int> allow;     // 0 refused, 1 allowed, 3 stable
    // Set for points already chosen as hull vertices, so growHull does not choose them a second
    // time.
    std::vector<char> extreme;

    V3 normalOf(const HullTriangle& t) const { return triangleNormal(p[t.v[0]], p[t.v[1]], p[t.v[2]]); }
    bool above(const HullTriangle& t, V3 q, float epsilon) const {
        return dot(normalOf(t), q - p[t.v[0]]) > epsilon;
    }

    int maxAlong(V3 dir) const {
        int best = -1;
        float bestDot = 0.0f;
        for (int i = 0; i < count; ++i) {
            if (!allow[i])
                continue;
            float d = dot(p[i], dir);
            // The comparison is strict, so the lowest-numbered point wins a tie.
            if (best < 0 || d > bestDot) {
                best = i;
                bestDot = d;
            }
        }
        return best;
    }

    // The extreme point along dir, taken only when slightly tilted
    // directions agree on it: a point that wins by a rounding error on a
    // flat or curved patch is refused, so the hull does not chase noise.
    int stableMaxAlong(V3 dir) {
        // Each round that does not return refuses one more point, so the loop ends at the latest
        // when maxAlong finds none left.
        for (;;) {
            int m = maxAlong(dir);
            if (m < 0)
                return -1;
            if (allow[m] == 3)
                return m;
            // When dir is parallel to one of the two axes, that product is zero, so the longer one
            // is taken. For dir (0, 0, 1), a is zero and b is (-1, 0, 0). u and v then span the
            // plane across dir.
            V3 a = cross(dir, {0.0f, 0.0f, 1.0f});
            V3 b = cross(dir, {0.0f, 1.0f, 0.0f});
            V3 u = normalise(length(a) > length(b) ? a : b);
            V3 v = cross(u, dir);
            auto tilted = [&](float degrees) {
                float s = std::sin(degrees * hullDegreesToRadians);
                float c = std::cos(degrees * hullDegreesToRadians);
                // For a unit dir this sideways step of 0.025 is a tilt of about 1.4 degrees.
                return maxAlong(dir + (u * s + v * c) * 0.025f);
            };
            int previous = -1;
            // Goes round a circle of tilts in steps of 45 degrees. Two neighbouring steps that
            // both give m make it stable. Where neighbours disagree, the gap between them is
            // searched in 5 degree steps: at angle 90 it tries 50, 55 and so on up to 90, starting
            // from the result at 45.
            for (int angle = 0; angle <= 360; angle += 45) {
                int current = tilted(static_cast<float>(angle));
                if (previous == m && current == m) {
                    allow[m] = 3;
                    return m;
                }
                if (previous != -1 && previous != current) {
                    int before = previous;
                    for (int fine = angle - 40; fine <= angle; fine += 5) {
                        int at = tilted(static_cast<float>(fine));
                        if (before == m && at == m) {
                            allow[m] = 3;
                            return m;
                        }
                        before = at;
                    }
                }
                previous = current;
            }
            allow[m] = 0;
        }
    }

    void setFarPoint(HullTriangle& t) {
        V3 n = normalOf(t);
        t.farPoint = stableMaxAlong(n);
        if (t.farPoint >= 0)
            t.farHeight = dot(n, p[t.farPoint] - p[t.v[0]]);
    }
};

// Two new triangles that face each other across the same three points:
// both go, and their outer neighbours are joined.
void removeBackToBack(HullTriangle* s, HullTriangle* t) {
    // Along each edge the neighbour beyond s and the one beyond t are linked to each other, which
    // closes the surface where the pair was before both slots are emptied.
    for (int i = 0; i < 3; ++i) {
        int a = s->v[(i + 1) % 3];
        int b = s->v[(i + 2) % 3];
        int sOuter = s->neighbour(a, b);
        int tOuter = t->neighbour(b, a);
        if (HullTriangle* so = triangles.at(sOuter))
            so->neighbour(b, a) = tOuter;
        if (HullTriangle* to = triangles.at(tOuter))
            to->neighbour(a, b) = sOuter;
    }
    triangles.remove(s);
    triangles.remove(t);
}

// Replaces t0 by three triangles that join v to its edges. For t0 (1, 2, 3) and v 9 they are (9,
// 2, 3), (9, 3, 1) and (9, 1, 2), in slots n, n + 1 and n + 2. v is corner 0 of each, so n[0] is
// the old neighbour across the old edge, and n[1] and n[2] are the two siblings.
void extrude(HullTriangle* t0, int v) {
    HullTriangle t = *t0;
    int n = static_cast<int>(triangles.slots.size());
    HullTriangle* ta = triangles.add(v, t.v[1], t.v[2]);
    ta->n[0] = t.n[0];
    ta->n[1] = n + 1;
    ta->n[2] = n + 2;
    HullTriangle* tb = triangles.add(v, t.v[2], t.v[0]);
    tb->n[0] = t.n[1];
    tb->n[1] = n + 2;
    tb->n[2] = n + 0;
    HullTriangle* tc = triangles.add(v, t.v[0], t.v[1]);
    tc->n[0] = t.n[2];
    tc->n[1] = n + 0;
    tc->n[2] = n + 1;
    // The old neighbours still point at t0's slot and must be turned to the new triangles before
    // t0 is removed.
    if (HullTriangle* o = triangles.at(t.n[0]))
        o->neighbour(t.v[1], t.v[2]) = n + 0;
    if (HullTriangle* o = triangles.at(t.n[1]))
        o->neighbour(t.v[2], t.v[0]) = n + 1;
    if (HullTriangle* o = triangles.at(t.n[2]))
        o->neighbour(t.v[0], t.v[1]) = n + 2;
    // An outer neighbour that already contains v has the same three corners as the new triangle,
    // since both hold v and the old edge. Such a pair is a wall inside the hull. A slot that an
    // earlier round emptied is skipped.
    for (int i = 0; i < 3; ++i) {
        HullTriangle* created = triangles.at(n + i);
        if (!created)
            continue;
        HullTriangle* outer = triangles.at(created->n[0]);
        if (outer && outer->has(v))
            removeBackToBack(created, outer);
    }
    triangles.remove(t0);
}

// The highest far point goes first, so a vertex limit is spent on the largest gains. Null ends the
// growth: no far point stands out by more than epsilon.
HullTriangle* mostExtrudable(float epsilon) {
    HullTriangle* best = nullptr;
    for (HullTriangle* t : triangles.slots)
        if (t && t->farPoint >= 0 && (!best || t->farHeight > best->farHeight))
            best = t;
    return best && best->farHeight > epsilon ? best : nullptr;
}

// The four starting points, or false when the cloud spans no volume.
bool findSimplex(Cloud& cloud, int out[4]) {
    const V3* p = cloud.p;
    // Slightly off the z axis, so that corners of an upright box do not tie: on a unit cube the
    // corner (1, 1, 1) alone is highest.
    V3 b0{0.01f, 0.02f, 1.0f};
    int p0 = cloud.stableMaxAlong(b0);
    int p1 = cloud.stableMaxAlong(-b0);
    if (p0 < 0 || p1 < 0 || p0 == p1)
        return false;
    b0 = p[p0] - p[p1];
    if (isZero(b0))
        return false;
    // Both products are at right angles to the line from p1 to p0; the longer has the better
    // defined direction. p2 is sought to one side of the line and, if that finds p0 or p1 again,
    // to the other.
    V3 c1 = cross({1.0f, 0.02f, 0.0f}, b0);
    V3 c2 = cross({-0.02f, 1.0f, 0.0f}, b0);
    V3 b1 = normalise(length(c1) > length(c2) ? c1 : c2);
    int p2 = cloud.stableMaxAlong(b1);
    if (p2 == p0 || p2 == p1)
        p2 = cloud.stableMaxAlong(-b1);
    if (p2 < 0 || p2 == p0 || p2 == p1)
        return false;
    // The normal of the plane through p0, p1 and p2; p3 is sought on one side of it, then on the
    // other.
    V3 b2 = normalise(cross(p[p2] - p[p0], b0));
    int p3 = cloud.stableMaxAlong(b2);
    if (p3 == p0 || p3 == p1 || p3 == p2)
        p3 = cloud.stableMaxAlong(-b2);
    if (p3 < 0 || p3 == p0 || p3 == p1 || p3 == p2)
        return false;
    // growHull's four starting faces turn outward only when this product is positive. With p0 at
    // the origin and p1, p2, p3 one step along x, y and z it is 1 and nothing changes; with p2 and
    // p3 exchanged it is -1, and the swap restores the order.
    if (dot(p[p3] - p[p0], cross(p[p1] - p[p0], p[p2] - p[p0])) < 0.0f)
        std::swap(p2, p3);
    out[0] = p0;
    out[1] = p1;
    out[2] = p2;
    out[3] = p3;
    return true;
}

// Leaves the hull's triangles in the working list; false when there is none.
bool growHull(const V3* points, int count, std::uint32_t vertexLimit) {
    triangles.clear();
    if (count < 4)
        return false;
    // A limit of 0 stands for a number too large to matter. The count is signed because it may
    // drop below zero: a limit of 3 becomes -1 after the four starting points, so the loop does
    // not run and the tetrahedron is the result.
    std::int64_t limit = vertexLimit == 0 ? 1000000000 : vertexLimit;
    Cloud cloud{points, count, std::vector<int>(count, 1), std::vector<char>(count, 0)};
    V3 lo = points[0], hi = points[0];
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], points[i][k]);
            hi[k] = std::max(hi[k], points[i][k]);
        }
    // The tolerance follows the cloud's size: a thousandth of the box diagonal, about 0.0017 for a
    // unit cube.
    float epsilon = length(hi - lo) * 0.001f;

    int s[4];
    if (!findSimplex(cloud, s))
        return false;
    // This point lies inside the tetrahedron and so inside the hull that grows from it. A later
    // triangle with this point in front of it must be turned inward.
    V3 centre = (points[s[0]] + points[s[1]] + points[s[2]] + points[s[3]]) * 0.25f;
    auto start = [&](int a, int b, int c, int n0, int n1, int n2) {
        HullTriangle* t = triangles.add(a, b, c);
        t->n[0] = n0;
        t->n[1] = n1;
        t->n[2] = n2;
    };
    // The last three numbers are neighbour slots, which hold because the list was cleared above.
    // In the first triangle, the edge (s[3], s[1]) opposite corner 0 leads to slot 2, whose
    // triangle (s[0], s[1], s[3]) has the same edge.
    start(s[2], s[3], s[1], 2, 3, 1);
    start(s[3], s[2], s[0], 3, 2, 0);
    start(s[0], s[1], s[3], 0, 1, 3);
    start(s[1], s[0], s[2], 1, 0, 2);
    for (int i : s)
        cloud.extreme[i] = 1;
    for (HullTriangle* t : triangles.slots)
        cloud.setFarPoint(*t);

    limit -= 4;
    while (limit > 0) {
        HullTriangle* te = mostExtrudable(epsilon);
        if (!te)
            break;
        int v = te->farPoint;
        cloud.extreme[v] = 1;
        // Walks backwards from the size at the start, so triangles that extrude appends are not
        // visited in this pass.
        for (int j = static_cast<int>(triangles.slots.size()); j--;) {
            HullTriangle* t = triangles.at(j);
            if (t && cloud.above(*t, points[v], 0.01f * epsilon))
                extrude(t, v);
        }
        // A new triangle that faces the inside, or is too thin to have a
        // sound normal, is folded away by extruding its outer neighbour.
        for (int j = static_cast<int>(triangles.slots.size()); j--;) {
            HullTriangle* t = triangles.at(j);
            if (!t)
                continue;
            // Triangles made for v are at the end of the list, so the first one without v is where
            // the older ones begin.
            if (!t->has(v))
                break;
            V3 a = points[t->v[0]], b = points[t->v[1]], c = points[t->v[2]];
            if (cloud.above(*t, centre, 0.01f * epsilon) ||
                length(cross(b - a, c - b)) < epsilon * epsilon * 0.1f) {
                // k is v's own corner, so n[k] is the triangle across the edge that faces away
                // from v.
                int k = t->v[0] == v ? 0 : t->v[1] == v ? 1 : 2;
                HullTriangle* nb = triangles.at(t->n[k]);
                if (!nb || nb->has(v) || nb->id >= j)
                    continue;
                extrude(nb, v);
                // extrude has appended triangles beyond j, so the check starts again from the new
                // end.
                j = static_cast<int>(triangles.slots.size());
            }
        }
        // Fresh triangles have farPoint -1 and lie at the end, so the walk back can stop at the
        // first triangle that has a far point.
        for (int j = static_cast<int>(triangles.slots.size()); j--;) {
            HullTriangle* t = triangles.at(j);
            if (!t)
                continue;
            if (t->farPoint >= 0)
                break;
            cloud.setFarPoint(*t);
            // A point that is already a hull vertex adds nothing, so the triangle is left without
            // one and mostExtrudable passes over it.
            if (t->farPoint >= 0 && cloud.extreme[t->farPoint])
                t->farPoint = -1;
        }
        --limit;
    }
    return true;
}

// The indices refer to the input points as they are numbered there. The working list is emptied on
// success and on failure.
bool incrementalHull(const V3* points, int count, std::uint32_t vertexLimit, std::vector<std::uint32_t>& indices) {
    indices.clear();
    bool ok = growHull(points, count, vertexLimit);
    if (ok)
        for (HullTriangle* t : triangles.slots)
            if (t)
                for (int k = 0; k < 3; ++k)
                    indices.push_back(static_cast<std::uint32_t>(t->v[k]));
    triangles.clear();
    return ok && !indices.empty();
}

// ---- Skin-width hull: a box cut down by the hull's planes ----

struct Plane {
    V3 n;
    float d = 0.0f;
    // For a unit normal this is the signed distance: positive outside, negative inside.
    float distance(V3 p) const { return dot(n, p) + d; }
};

struct Face {
    Plane plane;
    std::vector<int> loop;   // counter-clockwise seen from outside
};

struct Polyhedron {
    std::vector<V3> vertices;
    std::vector<Face> faces;
};

// Vertex and plane numbers of the cut polyhedron stay below 256.
constexpr std::size_t maxPolyhedronParts = 255;

// Bits 0, 1 and 2 of a corner's number choose hi for x, y and z, so corner 5 is (hi.x, lo.y,
// hi.z). On the low x face the distance works out as lo.x - x, which is zero on the face and
// negative inside.
Polyhedron boxPolyhedron(V3 lo, V3 hi) {
    Polyhedron box;
    for (int i = 0; i < 8; ++i)
        box.vertices.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    auto face = [&](V3 n, float d, std::vector<int> loop) { box.faces.push_back({{n, d}, std::move(loop)}); };
    face({-1, 0, 0}, lo.x, {0, 4, 6, 2});
    face({1, 0, 0}, -hi.x, {1, 3, 7, 5});
    face({0, -1, 0}, lo.y, {0, 1, 5, 4});
    face({0, 1, 0}, -hi.y, {2, 6, 7, 3});
    face({0, 0, -1}, lo.z, {0, 2, 3, 1});
    face({0, 0, 1}, -hi.z, {4, 5, 7, 6});
    return box;
}

// Every edge has a partner running the other way, every face vertex lies on
// its plane, and every face turns the same way at each corner.
bool isIntact(const Polyhedron& poly, float epsilon) {
    // Counts edges by direction. On a closed surface (a, b) occurs once and (b, a) once, in the
    // face on the other side.
    std::map<std::pair<int, int>, int> edges;
    for (const Face& f : poly.faces) {
        std::size_t k = f.loop.size();
        if (k < 3)
            return false;
        for (std::size_t i = 0; i < k; ++i) {
            int a = f.loop[i], b = f.loop[(i + 1) % k], c = f.loop[(i + 2) % k];
            if (a < 0 || a >= static_cast<int>(poly.vertices.size()))
                return false;
            ++edges[{a, b}];
            if (std::fabs(f.plane.distance(poly.vertices[a])) > epsilon)
                return false;
            // The turn at b must agree with the face normal; a tiny backward turn is let through
            // as rounding.
            V3 turn = cross(poly.vertices[b] - poly.vertices[a], poly.vertices[c] - poly.vertices[b]);
            if (dot(turn, f.plane.n) < -epsilon * epsilon)
                return false;
        }
    }
    for (const auto& [edge, uses] : edges)
        if (uses != 1 || edges.find({edge.second, edge.first}) == edges.end())
            return false;
    return true;
}

// Keeps the part of poly under the plane; false when nothing would be left
// or the result grows past the part limits.
bool cutPolyhedron(const Polyhedron& poly, const Plane& plane, float epsilon, Polyhedron& out) {
    enum { under, on, over };
    std::vector<int> side(poly.vertices.size());
    bool anyUnder = false, anyOver = false;
    for (std::size_t i = 0; i < poly.vertices.size(); ++i) {
        float d = plane.distance(poly.vertices[i]);
        // Vertices within epsilon of the plane count as on it and are kept, which avoids a second
        // vertex a hair's breadth away.
        side[i] = d > epsilon ? over : d < -epsilon ? under : on;
        anyUnder |= side[i] == under;
        anyOver |= side[i] == over;
    }
    if (!anyUnder)
        return false;
    if (!anyOver) {
        out = poly;
        return true;
    }
    std::vector<V3> vertices = poly.vertices;
    std::map<std::pair<int, int>, int> crossings;
    // A cut edge belongs to two faces that run along it in opposite directions. The key puts its
    // ends in order, so both faces get the same new vertex and their edges still pair up in
    // isIntact.
    auto crossing = [&](int a, int b) {
        auto key = std::minmax(a, b);
        auto it = crossings.find(key);
        if (it != crossings.end())
            return it->second;
        V3 pa = poly.vertices[key.first], pb = poly.vertices[key.second];
        float da = plane.distance(pa), db = plane.distance(pb);
        // With da = 2 and db = -1 the new vertex lies two thirds of the way from pa to pb.
        vertices.push_back(pa + (pb - pa) * (da / (da - db)));
        // Keeps side in step with vertices, since the search for cap points looks up new vertices
        // in it too.
        side.push_back(on);
        int index = static_cast<int>(vertices.size()) - 1;
        crossings[key] = index;
        return index;
    };
    std::vector<Face> faces;
    std::vector<int> capPoints;
    for (const Face& f : poly.faces) {
        Face clipped{f.plane, {}};
        std::size_t k = f.loop.size();
        // Corners over the plane are dropped. A crossing is added only between a corner over and
        // one under, because an edge that ends on the plane already has its vertex there.
        for (std::size_t i = 0; i < k; ++i) {
            int a = f.loop[i], b = f.loop[(i + 1) % k];
            if (side[a] != over)
                clipped.loop.push_back(a);
            if ((side[a] == over && side[b] == under) || (side[a] == under && side[b] == over))
                clipped.loop.push_back(crossing(a, b));
        }
        for (int v : clipped.loop)
            if (side[v] == on && std::find(capPoints.begin(), capPoints.end(), v) == capPoints.end())
                capPoints.push_back(v);
        if (clipped.loop.size() >= 3)
            faces.push_back(std::move(clipped));
    }
    if (capPoints.size() < 3)
        return false;
    // The cap's corners in order around the cutting plane's normal.
    V3 centre;
    for (int v : capPoints)
        centre = centre + vertices[v];
    centre = centre * (1.0f / static_cast<float>(capPoints.size()));
    // u, w and the plane's normal form a right-handed frame, so sorting by angle makes the cap
    // turn counter-clockwise seen from outside, like the other faces.
    V3 u = normalise(vertices[capPoints[0]] - centre);
    V3 w = cross(plane.n, u);
    std::vector<std::pair<float, int>> around;
    for (int v : capPoints) {
        V3 r = vertices[v] - centre;
        around.push_back({std::atan2(dot(r, w), dot(r, u)), v});
    }
    std::sort(around.begin(), around.end());
    Face cap{plane, {}};
    for (const auto& entry : around)
        cap.loop.push_back(entry.second);
    faces.push_back(std::move(cap));

    // Only the vertices the faces still use, renumbered in order.
    std::vector<int> remap(vertices.size(), -1);
    out = Polyhedron();
    for (Face& f : faces)
        for (int& v : f.loop) {
            if (remap[v] < 0) {
                remap[v] = static_cast<int>(out.vertices.size());
                out.vertices.push_back(vertices[v]);
            }
            v = remap[v];
        }
    out.faces = std::move(faces);
    return out.vertices.size() <= maxPolyhedronParts && out.faces.size() <= maxPolyhedronParts;
}

// The result has vertices of its own and not the input points. vertexLimit bounds only the inner
// hull that supplies the planes.
bool skinnedHull(const V3* points, int count, std::uint32_t vertexLimit, float skin, std::vector<float>& outVertices,
                 std::vector<std::uint32_t>& outTriangles) {
    if (!growHull(points, count, vertexLimit)) {
        triangles.clear();
        return false;
    }
    // The hull's face planes, plus a bevel between faces that meet at a
    // sharp edge so that growing the hull does not make long spikes.
    std::vector<Plane> planes;
    // The cosine is -0.5, so a bevel is added only where normals are more than 120 degrees apart,
    // which means an edge sharper than 60 degrees.
    const float bevelCos = std::cos(120.0f * hullDegreesToRadians);
    for (HullTriangle* t : triangles.slots) {
        if (!t)
            continue;
        V3 n = triangleNormal(points[t->v[0]], points[t->v[1]], points[t->v[2]]);
        planes.push_back({n, -dot(n, points[t->v[0]])});
        for (int k = 0; k < 3; ++k) {
            HullTriangle* nb = triangles.at(t->n[k]);
            // Both triangles at an edge list each other; skipping the lower number handles the
            // edge once.
            if (!nb || t->n[k] < t->id)
                continue;
            V3 nn = triangleNormal(points[nb->v[0]], points[nb->v[1]], points[nb->v[2]]);
            if (dot(n, nn) >= bevelCos)
                continue;
            V3 bevel = normalise(n + nn);
            // The bevel plane is placed at the farthest cloud point along its normal, so it cuts
            // off none of the cloud.
            float far = dot(bevel, points[0]);
            for (int i = 1; i < count; ++i)
                far = std::max(far, dot(bevel, points[i]));
            planes.push_back({bevel, -far});
        }
    }
    triangles.clear();
    if (count < 4)
        return false;

    V3 lo = points[0], hi = points[0];
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], points[i][k]);
            hi[k] = std::max(hi[k], points[i][k]);
        }
    V3 grow{skin, skin, skin};
    lo = lo - grow;
    hi = hi + grow;
    // Lowering d moves a plane outward along its unit normal: a point that was on it now has
    // distance -skin. The box above grew by the same amount on each side.
    for (Plane& p : planes)
        p.d -= skin;
    float diameter = length(hi - lo);
    float epsilon = diameter * 0.001f;

    Polyhedron poly = boxPolyhedron(lo, hi);
    std::size_t cuts = std::min<std::size_t>(35, planes.size());
    for (std::size_t c = 0; c < cuts; ++c) {
        int best = -1;
        float bestDistance = 0.0f;
        // Takes the plane that the polyhedron sticks out past the farthest, so that the limited
        // number of cuts goes to the largest overhangs. Planes not exceeded score 0.
        for (std::size_t i = 0; i < planes.size(); ++i) {
            float d = 0.0f;
            for (V3 v : poly.vertices)
                d = std::max(d, planes[i].distance(v));
            if (best < 0 || d > bestDistance) {
                best = static_cast<int>(i);
                bestDistance = d;
            }
        }
        // An overhang of up to 2.5 percent of the diameter is left, 0.1 for a diameter of 4, so
        // the result can be a little larger than the grown hull.
        if (best < 0 || bestDistance <= diameter * 0.025f)
            break;
        Polyhedron cut;
        // A failed or damaged cut is thrown away, and the polyhedron from before it becomes the
        // result.
        if (!cutPolyhedron(poly, planes[best], epsilon, cut) || !isIntact(cut, epsilon))
            break;
        poly = std::move(cut);
    }

    outVertices.clear();
    for (V3 v : poly.vertices) {
        outVertices.push_back(v.x);
        outVertices.push_back(v.y);
        outVertices.push_back(v.z);
    }
    outTriangles.clear();
    // Each face is split as a fan from its first corner: a loop of five gives (0, 1, 2), (0, 2, 3)
    // and (0, 3, 4) by loop position.
    for (const Face& f : poly.faces)
        for (std::size_t i = 1; i + 1 < f.loop.size(); ++i) {
            outTriangles.push_back(static_cast<std::uint32_t>(f.loop[0]));
            outTriangles.push_back(static_cast<std::uint32_t>(f.loop[i]));
            outTriangles.push_back(static_cast<std::uint32_t>(f.loop[i + 1]));
        }
    return !outTriangles.empty();
}

// ---- Point clean-up ----

void boxCorners(V3 c, V3 d, std::vector<V3>& out) {
    float x1 = c.x - d.x, x2 = c.x + d.x;
    float y1 = c.y - d.y, y2 = c.y + d.y;
    float z1 = c.z - d.z, z2 = c.z + d.z;
    out = {{x1, y1, z1}, {x2, y1, z1}, {x2, y2, z1}, {x1, y2, z1},
           {x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x1, y2, z2}};
}

// Extents too small to span a volume are widened from the smallest sound
// one (or to 0.01 when none is).
V3 widenFlatExtents(V3 d, bool smallestAtLeastEpsilon) {
    // Extents (2, 4, 0) become (2, 4, 0.1), since the smallest sound one is 2 and a flat axis gets
    // a twentieth of it. The flag matters only for an extent exactly equal to cleanupEpsilon.
    float smallest = floatMax;
    for (int k = 0; k < 3; ++k) {
        bool sound = smallestAtLeastEpsilon ? d[k] >= cleanupEpsilon : d[k] > cleanupEpsilon;
        if (sound && d[k] < smallest)
            smallest = d[k];
    }
    if (smallest == floatMax)
        return {0.01f, 0.01f, 0.01f};
    for (int k = 0; k < 3; ++k)
        if (d[k] < cleanupEpsilon)
            d[k] = smallest * 0.05f;
    return d;
}

void bounds(const std::vector<V3>& points, V3& lo, V3& hi) {
    // Reads the first point, so points must not be empty.
    lo = hi = points[0];
    for (V3 p : points)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
}

bool isFlat(V3 d) { return d.x < cleanupEpsilon || d.y < cleanupEpsilon || d.z < cleanupEpsilon; }

// Normally kept is in scaled units, each axis divided by its extent, and scale holds the factors
// to multiply back. If the raw cloud is flat or has fewer than three points, kept is a box in the
// original units and scale stays 1.
bool cleanupPoints(const std::vector<V3>& input, float mergeEpsilon, std::vector<V3>& kept, V3& scale) {
    kept.clear();
    scale = {1.0f, 1.0f, 1.0f};
    if (input.empty())
        return false;
    V3 lo, hi;
    bounds(input, lo, hi);
    V3 d = hi - lo;
    V3 centre = lo + d * 0.5f;
    if (isFlat(d) || input.size() < 3) {
        boxCorners(centre, widenFlatExtents(d, false), kept);
        return true;
    }
    scale = d;
    V3 recip{1.0f / d.x, 1.0f / d.y, 1.0f / d.z};
    auto normalised = [&](V3 p) { return V3{p.x * recip.x, p.y * recip.y, p.z * recip.z}; };
    centre = normalised(centre);
    for (V3 raw : input) {
        V3 p = normalised(raw);
        bool merged = false;
        for (V3& k : kept) {
            // After scaling, the tolerance is a fraction of each axis: 0.01 on an axis 200 long
            // merges points less than 2 apart.
            if (std::fabs(p.x - k.x) < mergeEpsilon && std::fabs(p.y - k.y) < mergeEpsilon &&
                std::fabs(p.z - k.z) < mergeEpsilon) {
                // The point farther from the centre replaces the other, so that merging does not
                // pull the outline inward.
                V3 dp = p - centre, dk = k - centre;
                if (dot(dp, dp) > dot(dk, dk))
                    k = p;
                merged = true;
                break;
            }
        }
        if (!merged)
            kept.push_back(p);
    }
    // Merging can leave too few points, so the test is repeated in scaled units; a box made here
    // is scaled back like the points.
    bounds(kept, lo, hi);
    d = hi - lo;
    if (isFlat(d) || kept.size() < 3)
        boxCorners(lo + d * 0.5f, widenFlatExtents(d, true), kept);
    return true;
}

} // namespace

// vertices is emptied before points is read, so points must not lie inside it. On failure both
// vectors are empty and both counts are 0. With zero skin width vertices is a full copy of the
// input, including points that no triangle uses.
bool hullFromPoints(const float* points, std::uint32_t count, std::uint32_t vertexLimit, float skinWidth,
                    std::vector<float>& vertices, std::uint32_t& vertexCount,
                    std::vector<std::uint32_t>& triangleIndices, std::uint32_t& triangleCount) {
    vertices.clear();
    triangleIndices.clear();
    vertexCount = triangleCount = 0;
    // A volume needs at least four points, and the hull code counts them in int.
    if (!points || count < 4 || count > 0x7fffffffu)
        return false;
    std::vector<V3> cloud(count);
    for (std::uint32_t i = 0; i < count; ++i)
        cloud[i] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
    bool ok;
    if (skinWidth == 0.0f) {
        ok = incrementalHull(cloud.data(), static_cast<int>(count), vertexLimit, triangleIndices);
        if (ok)
            vertices.assign(points, points + 3 * static_cast<std::size_t>(count));
    } else {
        ok = skinnedHull(cloud.data(), static_cast<int>(count), vertexLimit, skinWidth, vertices, triangleIndices);
    }
    if (!ok) {
        vertices.clear();
        triangleIndices.clear();
        return false;
    }
    vertexCount = static_cast<std::uint32_t>(vertices.size() / 3);
    triangleCount = static_cast<std::uint32_t>(triangleIndices.size() / 3);
    return true;
}

std::uint32_t buildConvexHull(const HullRequest& request, HullOutput& out) {
    out = HullOutput();
    // The stride is in bytes and must cover three floats, or neighbouring vertices would overlap.
    if (request.vertexCount == 0 || !request.vertices || request.vertexStride < sizeof(float) * 3)
        return hullFail;
    std::vector<V3> input(request.vertexCount);
    const auto* bytes = reinterpret_cast<const unsigned char*>(request.vertices);
    for (std::uint32_t i = 0; i < request.vertexCount; ++i) {
        float xyz[3];
        // Copying bytes works for a stride that leaves the floats unaligned.
        std::memcpy(xyz, bytes + static_cast<std::size_t>(i) * request.vertexStride, sizeof xyz);
        input[i] = {xyz[0], xyz[1], xyz[2]};
        // One infinite or NaN coordinate fails the whole request, as it would spoil the extents
        // that the scaling divides by.
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
            return hullFail;
    }
    std::vector<V3> kept;
    // Room for 8 at least, because the clean-up may replace a small cloud with the corners of a
    // box.
    kept.reserve(std::max<std::size_t>(request.vertexCount, 8));
    V3 scale;
    if (!cleanupPoints(input, request.mergeEpsilon, kept, scale))
        return hullFail;
    std::vector<float> points;
    points.reserve(kept.size() * 3);
    for (V3 p : kept) {
        points.push_back(p.x * scale.x);
        points.push_back(p.y * scale.y);
        points.push_back(p.z * scale.z);
    }

    // Without the flag the skin is exactly 0, the value hullFromPoints tests for to build the
    // plain hull.
    float skin = (request.flags & hullUseSkinWidth) ? request.skinWidth : 0.0f;
    std::vector<float> vertices;
    std::vector<std::uint32_t> tris;
    std::uint32_t vertexCount = 0, triangleCount = 0;
    if (!hullFromPoints(points.data(), static_cast<std::uint32_t>(kept.size()), request.maxVertices, skin, vertices,
                        vertexCount, tris, triangleCount))
        return hullFail;

    // Only the vertices the triangles use, numbered by first use.
    std::vector<std::int64_t> number(vertexCount, -1);
    std::uint32_t used = 0;
    // If the first triangle is (7, 2, 5), vertex 7 becomes 0, 2 becomes 1 and 5 becomes 2. When 7
    // turns up again it is given 0 without a second copy.
    for (std::uint32_t& index : tris) {
        if (number[index] < 0) {
            number[index] = used++;
            out.outputVertices.push_back(vertices[3 * index]);
            out.outputVertices.push_back(vertices[3 * index + 1]);
            out.outputVertices.push_back(vertices[3 * index + 2]);
        }
        index = static_cast<std::uint32_t>(number[index]);
    }
    out.outputVertexCount = used;

    bool reverse = (request.flags & hullReverseOrder) != 0;
    out.faceCount = triangleCount;
    out.polygonOutput = (request.flags & hullTriangles) == 0;
    // In polygon form a corner count of 3 precedes each triangle, so 12 triangles take 48 entries;
    // as plain triangles they take 36.
    out.indexCount = out.polygonOutput ? triangleCount * 4 : triangleCount * 3;
    out.indices.reserve(out.indexCount);
    for (std::uint32_t t = 0; t < triangleCount; ++t) {
        if (out.polygonOutput)
            out.indices.push_back(3);
        std::uint32_t a = tris[3 * t], b = tris[3 * t + 1], c = tris[3 * t + 2];
        // Swapping the first and last corner reverses the winding, to clockwise seen from outside.
        if (reverse)
            std::swap(a, c);
        out.indices.insert(out.indices.end(), {a, b, c});
    }
    return hullOk;
}

} // namespace zv
