// Chain ribbons: the head of a chain of projected decals builds one textured
// ribbon through the chain's nodes, with the width of each node's box,
// five-step joints at the bends and the texture running along the length,
// then drapes it over the rooms below and above it.

#include <algorithm>
#include <cmath>
#include <set>

#include "core/LogChannel.h"
#include "effects/ProjectionDecalObject.h"
#include "world/Level.h"
#include "world/RoomObject.h"

namespace zv {

namespace {

// Stands in only while the ribbon is laid flat: drapeTriangle gives its output vertices normals
// taken from the room triangles, so this one does not reach the tangent step.
const Vector4 ribbonNormal(0.0f, 1.0f, 0.0f, 0.0f);

// Height is dropped, so bends and widths are worked out as seen from above even when the nodes lie
// at different heights.
Vector4 flatDirection(const Vector4& from, const Vector4& to) {
    return Vector4(to.x - from.x, 0.0f, to.z - from.z, 0.0f).normalized();
}

// One stop of the ribbon, its width taken from the decal's mScale.x. The builder divides by the
// width, so it must not be zero.
struct Node {
    Vector4 position;
    float width;
};

// The ribbon as it is laid, segment by segment.
class RibbonBuilder {
public:
    // Holds the buffer by reference, so the buffer must outlive the builder. The aspect scales how
    // far v runs per unit of length and, like the widths, is a divisor.
    RibbonBuilder(DecalGeometry& buffer, float aspect, bool flip) : g(buffer), aspect(aspect), flip(flip) {}

    // Lays the stretch from node i to node i + 1, preceded by the joint at node i when i > 0. Must
    // be called with i rising from 0 and no gaps: v, the end corners a0 and b0 and the joint's
    // last indices carry over from one call to the next.
    void segment(const std::vector<Node>& nodes, std::size_t i) {
        Vector4 h = nodes[i].position, end = nodes[i + 1].position;
        const float w = nodes[i].width, w2 = nodes[i + 1].width;
        const Vector4 d = flatDirection(h, end);
        // Half the width, at right angles to the direction in the ground plane. Heading along +z
        // this points to +x; the minus side is the a edge with u = 0, the plus side the b edge
        // with u = 1.
        const Vector4 hs = Vector4(d.z, 0.0f, -d.x, 0.0f) * (w / 2.0f);
        if (i + 2 < nodes.size()) {
            // Pull the end back to leave room for the joint ahead.
            const Vector4 d2 = flatDirection(end, nodes[i + 2].position);
            // The sharper the bend, the more room the joint gets. With a width of 4, a straight
            // run gives 0.2 * 4 / 2 = 0.4 and a right angle 1.2 * 4 / 2 = 2.4.
            const float k1 = (1.2f - Vector4::dot(d, d2)) * w2 / 2.0f;
            end = end - d * k1;
            v += k1 / w;
        }
        float c = 0.0f;
        if (i > 0) {
            const Vector4 d0 = flatDirection(nodes[i - 1].position, h);
            // The same formula with the same node's width and the same two directions as k1 in the
            // previous call, so the joint's gap reaches equally far to both sides of the node.
            // Change both together.
            const float k0 = (1.2f - Vector4::dot(d0, d)) * w / 2.0f;
            h = h + d * k0;
            // The sign tells which way the ribbon turns. Coming along +z and leaving along +x with
            // width 4, hs is (0, 0, -2) and c is -2: the b edge is the inner one. A positive c
            // makes a the inner edge; a straight run gives 0 and is handled like a negative c.
            c = Vector4::dot(d0, hs);
            joint(h - hs, h + hs, c, w);
            // The joint stops at five sixths of the way, so v still has to advance over the last
            // piece, measured on the outer edge.
            const Vector4 gap = c > 0.0f ? (h + hs) - b5 : (h - hs) - a5;
            v += gap.length() / (w * aspect);
        }
        // Taken after the joint, whose vertices have already been flipped; counting from earlier
        // would turn their texture coordinates twice.
        const std::uint32_t firstOwn = g.vertexCount();
        const std::uint32_t t = firstOwn;
        if (i == 0) {
            g.addVertex(h - hs, ribbonNormal, 0.0f, v);
            g.addVertex(h + hs, ribbonNormal, 1.0f, v);
        } else if (c > 0.0f) {
            // Only the outer start corner is new. On the inner side the segment continues from the
            // joint's last corner, which the triangles below reach through a5Index or b5Index.
            g.addVertex(h + hs, ribbonNormal, 1.0f, v);
        } else {
            g.addVertex(h - hs, ribbonNormal, 0.0f, v);
        }
        // One repeat of the texture covers width times aspect: with width 4 and aspect 2, a
        // stretch of 8 units adds 1 to v.
        v += (end - h).length() / (w * aspect);
        // Rescales the half width to the next node's, so the ribbon tapers evenly between boxes of
        // different widths.
        const Vector4 hs2 = hs * (w2 / w);
        const std::uint32_t endLeft = g.addVertex(end - hs2, ribbonNormal, 0.0f, v);
        g.addVertex(end + hs2, ribbonNormal, 1.0f, v);
        // The next call's joint starts from these corners. It also expects the two end vertices to
        // be the last in the buffer, so nothing may be added after them.
        a0 = end - hs2;
        b0 = end + hs2;
        if (i == 0)
            triangles({t + 3, t + 1, t, t, t + 2, t + 3});
        else if (c > 0.0f)
            triangles({x5, a5Index, t, endLeft + 1, t, a5Index, a5Index, endLeft, endLeft + 1});
        else
            triangles({b5Index, x5, t, endLeft, b5Index, t, b5Index, endLeft, endLeft + 1});
        flipFrom(firstOwn);
    }

private:
    // Five steps from the last segment's end (a0, b0) to the next one's
    // start (a6, b6), the inner side kept and the outer one swung round at
    // the full width.
    void joint(const Vector4& a6, const Vector4& b6, float c, float w) {
        Vector4 prevA = a0, prevB = b0;
        for (int s = 1; s <= 5; ++s) {
            // Sixths, not fifths: the steps stand at 1/6 to 5/6 of the way, and the segment that
            // follows closes the last sixth.
            const float f = static_cast<float>(s) / 6.0f;
            Vector4 as = a0 + (a6 - a0) * f, bs = b0 + (b6 - b0) * f;
            as.w = bs.w = 1.0f;
            const Vector4 e = (bs - as).normalized();
            // Measured before the outer corner is moved out to the full width below, so both
            // lengths run from the previous step's final corners to the interpolated points.
            Vector4 dA = as - prevA, dB = bs - prevB;
            const float la = dA.length(), lb = dB.length();
            dA.normalize();
            dB.normalize();
            Vector4 x;
            float xu = 0.0f, xv = 0.0f, advance = 0.0f;
            if (c > 0.0f) {
                bs = as + e * w;
                advance = lb / (w * aspect);
                // An extra point beyond the outer corner, carried on along the outer edge's
                // direction by the inner edge's step length; it fills out the outside of the bend.
                x = bs + dB * la;
                xu = 1.0f;
                // Counts from v as it was before this step, so it has to be worked out before the
                // advance is added.
                xv = v + (lb - la) / (w * aspect);
            } else {
                as = bs - e * w;
                advance = la / (w * aspect);
                x = as + dA * lb;
                xu = 0.0f;
                xv = v + (la - lb) / (w * aspect);
            }
            v += advance;
            // Each step adds three vertices in the fixed order x, a, b. The index arithmetic below
            // and x5, a5Index and b5Index depend on it: n - 2 and n - 1 are the previous a and b
            // corners.
            const std::uint32_t n = g.addVertex(x, ribbonNormal, xu, xv);
            g.addVertex(as, ribbonNormal, 0.0f, v);
            g.addVertex(bs, ribbonNormal, 1.0f, v);
            if (c > 0.0f) {
                triangles({n - 2, n, n + 2, n - 2, n + 1, n});
                // From the second step on, n - 3 is the previous step's extra point. The first
                // step follows a segment's end, which has none, so the previous outer or inner
                // corner takes its place.
                if (s == 1)
                    triangles({n - 1, n - 2, n + 2});
                else
                    triangles({n - 2, n + 2, n - 3});
            } else {
                triangles({n - 1, n + 1, n, n - 1, n, n + 2});
                if (s == 1)
                    triangles({n - 1, n - 2, n + 1});
                else
                    triangles({n - 1, n + 1, n - 3});
            }
            // Covers just this step's three vertices, so each is turned once.
            flipFrom(n);
            prevA = as;
            prevB = bs;
            x5 = n;
            a5Index = n + 1;
            b5Index = n + 2;
        }
        a5 = prevA;
        b5 = prevB;
    }

    void triangles(std::initializer_list<std::uint32_t> corners) { g.indices.insert(g.indices.end(), corners); }

    // With the flip the texture lies a quarter turn round: (u, v) -> (-v, u).
    void flipFrom(std::uint32_t first) {
        if (!flip)
            return;
        // For example (1, 3) becomes (-3, 1). Applying it twice would give (-u, -v), so callers
        // pass the first vertex not yet turned.
        for (std::uint32_t i = first; i < g.vertexCount(); ++i) {
            const float u = g.texCoords[2 * i], tv = g.texCoords[2 * i + 1];
            g.texCoords[2 * i] = -tv;
            g.texCoords[2 * i + 1] = u;
        }
    }

    DecalGeometry& g;
    float aspect;
    bool flip;
    // Running texture position along the ribbon, kept unflipped; the flip is applied only to
    // coordinates already stored in the buffer.
    float v = 0.0f;
    Vector4 a0, b0, a5, b5;
    std::uint32_t x5 = 0, a5Index = 0, b5Index = 0;
};

// An empty name is no link and gives false. An object of any kind under the name counts as found,
// so such a link is kept even though findChainDecal may not follow it.
bool namesNothing(const Level& level, const std::string& name) {
    return !name.empty() && level.findObject(name).isNull();
}

} // namespace

// When no ribbon is laid the buffer stays as it came, and the build goes on with an empty mesh.
void ProjectionDecalObject::buildChain(DecalGeometry& buffer) {
    if (layRibbon(buffer))
        drapeChain(buffer);
}

void ProjectionDecalObject::dropLinksToNothing() {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    if (namesNothing(*level, mPrevName))
        setPrev(std::string());
    if (namesNothing(*level, mNextName))
        setNext(std::string());
}

// Besides laying the ribbon, this tidies dead links on this decal and on the chain decals it
// visits, so it can change other objects.
bool ProjectionDecalObject::layRibbon(DecalGeometry& buffer) {
    Level* level = currentLevelPointer();
    if (!level)
        return false;
    dropLinksToNothing();
    // A previous name that leads to no chain decal does not stop this one from being the head.
    if (ProjectionDecalObject* previous = findChainDecal(mPrevName)) {
        // A node, not the head: the head builds the ribbon.
        if (namesNothing(*level, previous->mPrevName))
            previous->setPrev(std::string());
        return false;
    }
    if (!findChainDecal(mNextName))
        return false;

    std::vector<Node> nodes{{getPosition(), mScale.x}};
    std::set<const ProjectionDecalObject*> seen{this};
    // Follows the next names only; the nodes' previous links are not checked against them.
    for (ProjectionDecalObject* node = this; ProjectionDecalObject* next = findChainDecal(node->mNextName);) {
        // Without this a ring would never end. If A leads to B, B to C and C back to B, the nodes
        // are A, B and C, and the second visit to B ends the walk.
        if (!seen.insert(next).second) {
            errorLog.write("ProjectionDecal: the chain of \"", getName(), "\" comes back to \"", next->getName(),
                           "\"; it ends there\n");
            break;
        }
        nodes.push_back({next->getPosition(), next->mScale.x});
        if (namesNothing(*level, next->mNextName))
            next->setNext(std::string());
        node = next;
    }
    RibbonBuilder ribbon(buffer, mTextureAspect, mTexFlip);
    // Three nodes give two segments. Writing the test as i + 1 keeps a single node from laying
    // anything.
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
        ribbon.segment(nodes, i);
    return true;
}

// Replaces the flat ribbon with the pieces cut against the rooms. Output goes to a separate buffer
// because the input is still being read; tangents are not carried over, as buildGeometry computes
// them afterwards.
void ProjectionDecalObject::drapeChain(DecalGeometry& buffer) {
    DecalGeometry draped;
    for (std::size_t t = 0; t + 2 < buffer.indices.size(); t += 3) {
        Vector4 corners[3];
        float texCoords[6];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = buffer.indices[t + k];
            corners[k] = buffer.position(i);
            texCoords[2 * k] = buffer.texCoords[2 * i];
            texCoords[2 * k + 1] = buffer.texCoords[2 * i + 1];
        }
        drapeTriangle(corners, texCoords, draped);
    }
    buffer.positions.swap(draped.positions);
    buffer.normals.swap(draped.normals);
    buffer.texCoords.swap(draped.texCoords);
    buffer.indices.swap(draped.indices);
}

// Appends one polygon for every room triangle that the cut leaves something of, so surfaces lying
// above one another can each receive a piece.
void ProjectionDecalObject::drapeTriangle(const Vector4 corners[3], const float texCoords[6], DecalGeometry& out) {
    Level* level = currentLevelPointer();
    if (!level)
        return;
    const Vector4 c = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f);
    // The distance from the centroid to the farthest corner; a room whose bounds lie farther off
    // along x or z cannot touch the triangle. Height is not compared, so rooms far below or above
    // still count.
    float reach = 0.0f;
    for (int k = 0; k < 3; ++k)
        reach = std::max(reach, (corners[k] - c).length());
    // Room triangles whose extent seen from above misses the ribbon
    // triangle's cannot overlap it: they are passed over before the exact
    // test.
    float lowX = corners[0].x, highX = corners[0].x, lowZ = corners[0].z, highZ = corners[0].z;
    for (int k = 1; k < 3; ++k) {
        lowX = std::min(lowX, corners[k].x), highX = std::max(highX, corners[k].x);
        lowZ = std::min(lowZ, corners[k].z), highZ = std::max(highZ, corners[k].z);
    }
    std::vector<Vector4> polygon;
    for (const Ref<RoomObject>& room : level->rooms) {
        if (room.isNull() || c.x < room->boundsMin.x - reach || c.z < room->boundsMin.z - reach ||
            c.x > room->boundsMax.x + reach || c.z > room->boundsMax.z + reach)
            continue;
        const Ref<Room> record = room->getRoom();
        const Mesh* mesh = record.isValid() && record->meshInstance.isValid()
                               ? decalSourceMesh(record->meshInstance->getHighMesh())
                               : nullptr;
        for (std::uint32_t ch = 0; mesh && ch < mesh->getChunkCount(); ++ch) {
            const MeshChunk& chunk = mesh->chunk(ch);
            if (!chunk.positions || !chunk.indices)
                continue;
            for (std::uint32_t t = 0; t + 2 < chunk.indexCount; t += 3) {
                Vector4 l[3], ln[3];
                bool whole = true;
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t i = chunk.indices[t + k];
                    whole = whole && i < chunk.vertexCount;
                    if (!whole)
                        break;
                    l[k] = Vector4(chunk.positions[3 * i], chunk.positions[3 * i + 1], chunk.positions[3 * i + 2], 1.0f);
                    ln[k] = chunk.normals ? Vector4(chunk.normals[3 * i], chunk.normals[3 * i + 1],
                                                    chunk.normals[3 * i + 2], 0.0f)
                                          : Vector4();
                }
                // An index outside the chunk ends the corner loop early and leaves l partly
                // filled, so the whole test must come first. Extents that merely touch go on to
                // the cut.
                if (!whole || std::max({l[0].x, l[1].x, l[2].x}) < lowX || std::min({l[0].x, l[1].x, l[2].x}) > highX ||
                    std::max({l[0].z, l[1].z, l[2].z}) < lowZ || std::min({l[0].z, l[1].z, l[2].z}) > highZ)
                    continue;
                clipTriangleXZ(corners, l, polygon);
                if (polygon.empty())
                    continue;
                const std::uint32_t first = out.vertexCount();
                for (const Vector4& p : polygon) {
                    // Two sets of weights for the same point: those in the ribbon triangle blend
                    // the texture coordinates, those in the room triangle blend the normals.
                    // Weights (0.5, 0.5, 0) between corners with u 0 and 1 give u = 0.5.
                    const Vector4 wr = barycentric(p, corners[0], corners[1], corners[2]);
                    const Vector4 wl = barycentric(p, l[0], l[1], l[2]);
                    const Vector4 normal = ln[0] * wl.x + ln[1] * wl.y + ln[2] * wl.z;
                    out.addVertex(p, normal, wr.x * texCoords[0] + wr.y * texCoords[2] + wr.z * texCoords[4],
                                  wr.x * texCoords[1] + wr.y * texCoords[3] + wr.z * texCoords[5]);
                }
                // A fan round the first point, which suits the convex overlap of two triangles:
                // five points give three triangles. The sum on the left keeps the unsigned size
                // from wrapping when there are fewer than three.
                for (std::uint32_t k = 0; k + 3 <= polygon.size(); ++k)
                    out.indices.insert(out.indices.end(), {first, first + k + 1, first + k + 2});
            }
        }
    }
}

} // namespace zv
