/*
 * Cuts projected decal triangles down to the unit texture square, gives their vertices tangent
 * frames, and computes the overlap of two triangles seen from above. Clipping runs as four passes
 * over one shared buffer; each rewrites or appends indices and adds vertices, but leaves replaced
 * vertices in the lists. The tangent step fills one frame per vertex, so it has to follow the last
 * clip. clipTriangleXZ builds its polygon from the point, segment and plane tests defined before
 * it.
 */
#include "effects/DecalGeometry.h"

#include "effects/ProjectionDecalObject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace zv {

namespace {

// One clip pass: keep the side of the bound on coordinate axis (0 u, 1 v)
// that keepAbove names.
struct ClipPass {
    // Also the offset within a vertex's (u, v) pair, so it must be 0 or 1.
    int axis;
    float bound;
    bool keepAbove;

    // Both tests are strict, so a coordinate exactly on the bound is neither outside nor inside:
    // such a vertex is not cut, and no edge is cut towards it.
    bool outside(float c) const { return keepAbove ? c < bound : c > bound; }
    bool inside(float c) const { return keepAbove ? c > bound : c < bound; }
};

// A new vertex b of the way from vertex k to vertex n (b x k + (1 - b) x n),
// set exactly onto the bound.
std::uint32_t cutEdge(DecalGeometry& g, const ClipPass& pass, std::uint32_t k, std::uint32_t n) {
    const float ck = g.texCoords[2 * k + pass.axis], cn = g.texCoords[2 * n + pass.axis];
    // k lies outside and n inside, strictly on opposite sides, so the divisor is not 0. With ck =
    // -1, cn = 3 and bound 0, b = 3 / 4, and 0.75 x -1 + 0.25 x 3 lands on 0.
    const float b = (cn - pass.bound) / (cn - ck);
    const auto mix = [b](float a, float c) { return b * a + (1.0f - b) * c; };
    const Vector4 pk = g.position(k), pn = g.position(n), nk = g.normal(k), nn = g.normal(n);
    const std::uint32_t made =
        g.addVertex({mix(pk.x, pn.x), mix(pk.y, pn.y), mix(pk.z, pn.z), 1.0f},
                    {mix(nk.x, nn.x), mix(nk.y, nn.y), mix(nk.z, nn.z), 0.0f},
                    mix(g.texCoords[2 * k], g.texCoords[2 * n]), mix(g.texCoords[2 * k + 1], g.texCoords[2 * n + 1]));
    // Rounding could leave the mixed value just beyond the bound, and this or a later visit would
    // then cut the vertex again.
    g.texCoords[2 * made + pass.axis] = pass.bound;
    return made;
}

void clipPass(DecalGeometry& g, const ClipPass& pass) {
    // Triangles appended during the pass are cut in the same pass.
    for (std::size_t t = 0; t < g.triangleCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = 3 * t;
            // Read again for each corner, because an earlier turn of this loop may have replaced
            // an index of the same triangle.
            const std::uint32_t ik = g.indices[at + k];
            const int n = (k + 1) % 3, r = (k + 2) % 3;
            const std::uint32_t in = g.indices[at + n], ir = g.indices[at + r];
            if (!pass.outside(g.texCoords[2 * ik + pass.axis]))
                continue;
            const bool keepsN = pass.inside(g.texCoords[2 * in + pass.axis]);
            const bool keepsR = pass.inside(g.texCoords[2 * ir + pass.axis]);
            const std::uint32_t towardN = keepsN ? cutEdge(g, pass, ik, in) : 0;
            const std::uint32_t towardR = keepsR ? cutEdge(g, pass, ik, ir) : 0;
            // With neither neighbour inside, no area is left on the kept side. The zeroed triangle
            // stays removed in later passes: its corners are one vertex, so it is either left
            // alone or zeroed again.
            if (!keepsN && !keepsR) {
                g.indices[at] = g.indices[at + 1] = g.indices[at + 2] = 0;
                break;
            }
            // One neighbour inside: the corner slides along that edge to the bound. If the other
            // neighbour is outside, it is moved on its own turn, or already was, and the triangle
            // stays a single one.
            if (keepsN != keepsR) {
                g.indices[at + k] = keepsN ? towardN : towardR;
                continue;
            }
            // Both neighbours inside: cutting off the corner leaves a quad. This triangle becomes
            // (towardN, n, r) and the appended one (towardR, towardN, r), each corner in its
            // matching slot so that the winding is kept.
            g.indices[at + k] = towardN;
            std::uint32_t added[3];
            added[k] = towardR;
            added[n] = towardN;
            added[r] = ir;
            g.indices.insert(g.indices.end(), added, added + 3);
        }
    }
}

} // namespace

std::uint32_t DecalGeometry::addVertex(const Vector4& p, const Vector4& n, float u, float v) {
    // Taken before the insertions, since vertexCount is derived from the positions list.
    const std::uint32_t index = vertexCount();
    positions.insert(positions.end(), {p.x, p.y, p.z});
    normals.insert(normals.end(), {n.x, n.y, n.z});
    texCoords.insert(texCoords.end(), {u, v});
    return index;
}

void DecalGeometry::clear() {
    texCoords.clear();
    positions.clear();
    normals.clear();
    indices.clear();
    tangents.clear();
    binormals.clear();
}

void ProjectionDecalObject::clipToTextureSquare(DecalGeometry& buffer) {
    // Each pass works on what the one before left: u >= 0, u <= 1, v >= 0, then v <= 1.
    for (const ClipPass& pass : {ClipPass{0, 0.0f, true}, ClipPass{0, 1.0f, false}, ClipPass{1, 0.0f, true},
                                 ClipPass{1, 1.0f, false}})
        clipPass(buffer, pass);
}

void ProjectionDecalObject::computeTangents(DecalGeometry& g) {
    const std::uint32_t n = g.vertexCount();
    // Vertices at exactly the same place share the frame of the first.
    std::vector<std::uint32_t> rep(n);
    // try_emplace keeps the first index stored for a position, so rep[i] <= i and a group's first
    // vertex represents itself. Two triangles forming a quad have 6 vertices but only 4 groups,
    // and the tangents sum across their shared edge.
    std::map<std::array<float, 3>, std::uint32_t> firstAt;
    for (std::uint32_t i = 0; i < n; ++i)
        rep[i] = firstAt.try_emplace({g.positions[3 * i], g.positions[3 * i + 1], g.positions[3 * i + 2]}, i)
                     .first->second;
    g.tangents.assign(n, Vector4());
    g.binormals.assign(n, Vector4());
    for (std::size_t t = 0; t + 2 < g.indices.size(); t += 3) {
        const std::uint32_t i0 = g.indices[t], i1 = g.indices[t + 1], i2 = g.indices[t + 2];
        const Vector4 e1 = g.position(i1) - g.position(i0), e2 = g.position(i2) - g.position(i0);
        const float du1 = g.texCoords[2 * i1] - g.texCoords[2 * i0], dv1 = g.texCoords[2 * i1 + 1] - g.texCoords[2 * i0 + 1];
        const float du2 = g.texCoords[2 * i2] - g.texCoords[2 * i0], dv2 = g.texCoords[2 * i2 + 1] - g.texCoords[2 * i0 + 1];
        // Solves e1 = du1 T + dv1 B and e2 = du2 T + dv2 B for T. With e1 = (2, 0, 0) for a u step
        // of 1 and e2 = (0, 0, 2) for a v step of 1, det is 1 and T is (2, 0, 0).
        const float det = du1 * dv2 - dv1 * du2;
        // A zero determinant gets a fixed factor instead of a division by zero. A removed triangle
        // ends up here with zero edges and so adds nothing to vertex 0.
        const float s = det == 0.0f ? 1000.0f : 1.0f / det;
        Vector4 tangent = (e1 * dv2 - e2 * dv1) * s;
        tangent.w = 0.0f;
        for (std::uint32_t i : {i0, i1, i2})
            g.tangents[rep[i]] += tangent;
    }
    for (std::uint32_t j = 0; j < n; ++j) {
        if (rep[j] != j)
            continue;
        const Vector4 normal = g.normal(j);
        const Vector4 summed = g.tangents[j];
        // Takes out the part along the normal: normal (0, 1, 0) and sum (3, 4, 0) leave (3, 0, 0),
        // which normalises to (1, 0, 0) and gives the binormal (0, 0, -1). The first vertex's
        // normal decides for its whole group.
        Vector4 t = summed - normal * Vector4::dot(normal, summed);
        const float length = t.length();
        // A vertex no triangle uses, or a tangent along the normal, leaves
        // nothing to normalise: any direction across the normal will do.
        if (length > 0.0f && std::isfinite(length))
            t = t / length;
        else
            t = normal.perpendicular();
        t.w = summed.w;
        g.tangents[j] = t;
        g.binormals[j] = Vector4::cross(normal, t);
    }
    // Runs after the frames are finished, as the other members of a group hold only zero vectors
    // until now.
    for (std::uint32_t k = 0; k < n; ++k) {
        g.tangents[k] = g.tangents[rep[k]];
        g.binormals[k] = g.binormals[rep[k]];
    }
}

bool segmentsIntersectXZ(const Vector4& a0, const Vector4& a1, const Vector4& b0, const Vector4& b1, Vector4& out) {
    // Solves a0 + t (a1 - a0) = b0 + s (b1 - b0) in x and z. For a from (0, 0) to (4, 0) and b
    // from (1, -1) to (1, 1), f = 8, t = 2 / 8 = 0.25 and s = 0.5, so they cross at x = 1.
    const double f = double(b1.z - b0.z) * (a1.x - a0.x) - double(b1.x - b0.x) * (a1.z - a0.z);
    // Parallel (or overlapping) segments have no single crossing point.
    if (std::fabs(f) < 1e-12)
        return false;
    const double t = (double(a0.z - b0.z) * (b1.x - b0.x) - double(b1.z - b0.z) * (a0.x - b0.x)) / f;
    const double s = (double(a0.z - b0.z) * (a1.x - a0.x) - double(a0.x - b0.x) * (a1.z - a0.z)) / f;
    if (t < 0.0 || t > 1.0 || s < 0.0 || s > 1.0)
        return false;
    const float tf = static_cast<float>(t);
    out = Vector4(a0.x + tf * (a1.x - a0.x), a0.y + tf * (a1.y - a0.y), a0.z + tf * (a1.z - a0.z), 0.0f);
    return true;
}

bool pointInTriangle(const Vector4& p, const Vector4& a, const Vector4& b, const Vector4& c) {
    // The centroid m is a point known to be inside. p must lie on the same side of each edge as m,
    // which makes the test independent of the winding; p's own height is replaced by m's.
    const Vector4 m((a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f, 0.0f);
    const Vector4 q(p.x, m.y, p.z, 0.0f);
    const Vector4* corners[3] = {&a, &b, &c};
    for (int e = 0; e < 3; ++e) {
        const Vector4& from = *corners[e];
        const Vector4& to = *corners[(e + 1) % 3];
        const Vector4 edge = to - from;
        if (Vector4::dot(Vector4::cross(edge, q - from), Vector4::cross(edge, m - from)) < 0.0f)
            return false;
    }
    return true;
}

bool segmentHitsTriangle(const Vector4& p0, const Vector4& p1, const Vector4& a, const Vector4& b, const Vector4& c,
                         Vector4& out) {
    const Vector4 n = Vector4::cross(b - a, c - a).normalized();
    const Vector4 d = p1 - p0;
    const float r = Vector4::dot(d, n);
    if (std::fabs(r) < 1e-7f)
        return false;
    // The share of the segment travelled to the plane; the normal's sign cancels out. From height
    // 10 to 0 against a level plane at 2, h = (2 - 10) / -10 = 0.8.
    const float h = (Vector4::dot(n, a) - Vector4::dot(n, p0)) / r;
    if (h < 0.0f || h > 1.0f)
        return false;
    // Written before the inside test, so a false result can still have changed out.
    out = Vector4(p0.x + h * d.x, p0.y + h * d.y, p0.z + h * d.z, 0.0f);
    return pointInTriangle(out, a, b, c);
}

Vector4 barycentric(const Vector4& p, const Vector4& a, const Vector4& b, const Vector4& c) {
    const Vector4 n = Vector4::cross(b - a, c - a).normalized();
    // The axis with the largest normal component is dropped, since the triangle keeps the most
    // area when seen along it. A floor triangle with normal (0, 1, 0) is solved in x and z.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The two axes kept, in x, y, z order.
    int f = 0, g = 1;
    if (az >= ax && az >= ay)
        f = 0, g = 1;
    else if (ay >= ax)
        f = 0, g = 2;
    else
        f = 1, g = 2;
    const auto component = [](const Vector4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; };
    const Vector4 db = b - a, dc = c - a, dp = p - a;
    const float dbf = component(db, f), dbg = component(db, g), dcf = component(dc, f), dcg = component(dc, g);
    const float dpf = component(dp, f), dpg = component(dp, g);
    float wb = 0.0f, wc = 0.0f;
    // Solves dp = wb db + wc dc on the two kept axes. When db has almost no extent along the
    // first, that row gives wc directly, which avoids dividing by dbf. For a = (0, 0, 0), b = (4,
    // 0, 0), c = (0, 0, 4) and p = (1, 0, 2), the other branch gives wc = 0.5, wb = 0.25 and wa =
    // 0.25.
    if (std::fabs(dbf) < 0.00001f) {
        wc = dpf / dcf;
        wb = (dpg - dcg * wc) / dbg;
    } else {
        wc = (dbf * dpg - dbg * dpf) / (dbf * dcg - dbg * dcf);
        wb = (dpf - dcf * wc) / dbf;
    }
    return {1.0f - wb - wc, wb, wc, 0.0f};
}

void clipTriangleXZ(const Vector4 r[3], const Vector4 l[3], std::vector<Vector4>& polygon) {
    polygon.clear();
    for (int j = 0; j < 3; ++j) {
        if (pointInTriangle(r[j], l[0], l[1], l[2])) {
            // Lifted onto the room triangle's plane; a plane the vertical
            // line does not meet leaves the height at 0.
            Vector4 lifted(r[j].x, 0.0f, r[j].z, 0.0f);
            segmentHitsTriangle(Vector4(r[j].x, 100000.0f, r[j].z, 1.0f), Vector4(r[j].x, -100000.0f, r[j].z, 1.0f),
                                l[0], l[1], l[2], lifted);
            polygon.push_back(lifted);
        }
        if (pointInTriangle(l[j], r[0], r[1], r[2]))
            polygon.push_back(l[j]);
        for (int e = 0; e < 3; ++e) {
            Vector4 crossing;
            // The room triangle's edge goes first because the crossing takes its height from the
            // first segment.
            if (segmentsIntersectXZ(l[e], l[(e + 1) % 3], r[j], r[(j + 1) % 3], crossing))
                polygon.push_back(crossing);
        }
    }
    // Leaves before the mean is divided by a point count of 0.
    if (polygon.empty())
        return;
    float mx = 0.0f, mz = 0.0f;
    for (const Vector4& p : polygon)
        mx += p.x, mz += p.z;
    mx /= static_cast<float>(polygon.size());
    mz /= static_cast<float>(polygon.size());
    // Largest angle first; a point without a usable angle goes last, so the
    // order stays a strict one.
    std::vector<std::pair<float, Vector4>> byAngle;
    byAngle.reserve(polygon.size());
    for (const Vector4& p : polygon) {
        // The overlap of two triangles is convex, so sorting by angle about the mean walks round
        // its outline. atan2 stays within -pi to pi, which puts -4 behind any real angle.
        const float angle = std::atan2(p.z - mz, p.x - mx);
        byAngle.emplace_back(std::isnan(angle) ? -4.0f : angle, p);
    }
    std::sort(byAngle.begin(), byAngle.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < byAngle.size(); ++i)
        polygon[i] = byAngle[i].second;
}

} // namespace zv
