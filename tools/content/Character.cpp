#include "tools/content/Character.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "core/Stream.h"
#include "tools/CharacterSkeleton.h"
#include "tools/ChunkArrays.h"
#include "tools/content/CharacterRagdoll.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Units.h"

namespace content {

namespace {

using tools::copyOut;

// ---------------------------------------------------------------------------
// The player's character: one closed, welded body over the skeleton of
// tools/CharacterSkeleton.h, bound to its bones with smooth weights.
//
// The body is the surface of a distance field (rounded limbs blended into
// the torso), cut out of a grid as a surface net: one vertex in each grid
// cell the surface crosses, one quad across each crossed grid edge. Each
// vertex takes up to four bones by its distance to their segments.

namespace body {

using cindervale::character::bindPosition;
using cindervale::character::boneCount;
using cindervale::character::bones;

struct V3 {
    float x, y, z;
};

V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float length(V3 a) {
    return std::sqrt(dot(a, a));
}

// The distance from p to the segment a-b, and where along it (0 ... 1) the
// nearest point lies.
float segmentDistance(V3 p, V3 a, V3 b, float* along = nullptr) {
    const V3 ab = b - a;
    const float t = std::fmin(std::fmax(dot(p - a, ab) / std::fmax(dot(ab, ab), 1e-9f), 0.0f), 1.0f);
    if (along)
        *along = t;
    return length(p - (a + ab * t));
}

// A limb piece whose radius runs from ra to rb; squash scales x and z about
// the segment (a wide torso, a flat hand).
float roundCone(V3 p, V3 a, V3 b, float ra, float rb, float squashX = 1.0f, float squashZ = 1.0f) {
    const V3 q{a.x + (p.x - a.x) / squashX, p.y, a.z + (p.z - a.z) / squashZ};
    float t = 0;
    const float d = segmentDistance(q, a, b, &t);
    return d - mix(ra, rb, t);
}

float ellipsoid(V3 p, V3 c, V3 r) {
    const V3 q{(p.x - c.x) / r.x, (p.y - c.y) / r.y, (p.z - c.z) / r.z};
    const float k = length(q);
    return (k - 1.0f) * std::fmin(r.x, std::fmin(r.y, r.z));
}

// Blends two shapes over a seam about k wide.
float smoothUnion(float a, float b, float k) {
    const float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return mix(b, a, h) - k * h * (1.0f - h);
}

V3 bone(const char* name) {
    for (int i = 0; i < boneCount; ++i)
        if (std::strcmp(bones[i].name, name) == 0) {
            float p[3];
            bindPosition(i, p);
            return {p[0], p[1], p[2]};
        }
    return {0, 0, 0};
}

// Negative inside the body.
float field(V3 p) {
    const V3 pelvis = bone("pelvis"), chest = bone("chest"), neck = bone("neck"), head = bone("head");
    float trunk = roundCone(p, pelvis + V3{0, -0.02f, 0}, chest + V3{0, 0.04f, 0}, 0.13f, 0.15f, 1.3f, 0.75f);
    trunk = smoothUnion(trunk, ellipsoid(p, pelvis + V3{0, -0.02f, 0}, {0.17f, 0.12f, 0.12f}), 0.05f);
    trunk = smoothUnion(trunk, roundCone(p, chest + V3{0, 0.08f, 0}, neck + V3{0, 0.08f, 0}, 0.055f, 0.05f),
                        0.04f);
    float skull = ellipsoid(p, head + V3{0, 0.08f, 0}, {0.095f, 0.12f, 0.11f});
    // The nose and the brow show which way the figure faces.
    skull = smoothUnion(skull, ellipsoid(p, head + V3{0, 0.06f, 0.1f}, {0.018f, 0.03f, 0.03f}), 0.015f);
    skull = smoothUnion(skull, ellipsoid(p, head + V3{0, 0.11f, 0.075f}, {0.07f, 0.02f, 0.03f}), 0.02f);
    trunk = smoothUnion(trunk, skull, 0.03f);
    for (const char* side : {"l_", "r_"}) {
        const std::string s = side;
        const V3 clavicle = bone((s + "clavicle").c_str()), upper = bone((s + "upperarm").c_str());
        const V3 fore = bone((s + "forearm").c_str()), hand = bone((s + "hand").c_str());
        const float out = upper.x > 0 ? 1.0f : -1.0f;
        float arm = roundCone(p, clavicle + V3{0, -0.02f, 0}, upper, 0.07f, 0.055f);
        arm = smoothUnion(arm, roundCone(p, upper, fore, 0.055f, 0.045f), 0.02f);
        arm = smoothUnion(arm, roundCone(p, fore, hand, 0.045f, 0.035f), 0.02f);
        arm = smoothUnion(arm,
                          roundCone(p, hand + V3{0.02f * out, 0, 0}, hand + V3{0.1f * out, 0, 0}, 0.035f,
                                    0.03f, 1.0f, 0.55f),
                          0.02f);
        trunk = smoothUnion(trunk, arm, 0.04f);
    }
    // The legs join the hips but not each other.
    float legs = 1e9f;
    for (const char* side : {"l_", "r_"}) {
        const std::string s = side;
        const V3 thigh = bone((s + "thigh").c_str()), calf = bone((s + "calf").c_str());
        const V3 foot = bone((s + "foot").c_str()), toe = bone((s + "toe").c_str());
        float leg = roundCone(p, thigh + V3{0, 0.02f, 0}, calf, 0.08f, 0.058f);
        leg = smoothUnion(leg, roundCone(p, calf, foot + V3{0, 0.03f, 0}, 0.058f, 0.042f), 0.02f);
        leg = smoothUnion(leg,
                          roundCone(p, foot + V3{0, -0.02f, -0.05f}, toe + V3{0, 0.025f, 0.04f}, 0.045f,
                                    0.038f, 1.15f, 1.0f),
                          0.03f);
        legs = std::fmin(legs, smoothUnion(trunk, leg, 0.04f));
    }
    return legs;
}

V3 gradient(V3 p) {
    const float e = 0.002f;
    V3 g{field(p + V3{e, 0, 0}) - field(p - V3{e, 0, 0}), field(p + V3{0, e, 0}) - field(p - V3{0, e, 0}),
         field(p + V3{0, 0, e}) - field(p - V3{0, 0, e})};
    const float l = length(g);
    return l > 0 ? g * (1.0f / l) : V3{0, 1, 0};
}

// Each bone's segment for the weights: to its first child, or a short way on
// for the bones at the ends of the chains.
void boneSegment(int b, V3& start, V3& end) {
    float p[3];
    bindPosition(b, p);
    start = {p[0], p[1], p[2]};
    for (int c = 0; c < boneCount; ++c)
        if (bones[c].parent == b) {
            float q[3];
            bindPosition(c, q);
            end = {q[0], q[1], q[2]};
            return;
        }
    const std::string name = bones[b].name;
    if (name == "head")
        end = start + V3{0, 0.2f, 0};
    else if (name.find("hand") != std::string::npos)
        end = start + V3{p[0] > 0 ? 0.12f : -0.12f, 0, 0};
    else
        end = start + V3{0, 0, 0.06f};
}

// The colours of the body by where the point lies seen from the front: boots,
// trousers, belt, jacket, hands, face and hair.
Colour clothes(float x, float y) {
    const float ax = std::fabs(x);
    if (ax > 0.7f && y > 1.3f)
        return {0.88f, 0.68f, 0.54f};
    if (ax > 0.62f && y > 1.3f)
        return {0.16f, 0.22f, 0.36f}; // cuffs
    if (y > 1.79f)
        return {0.30f, 0.19f, 0.10f};
    if (y > 1.57f && ax < 0.16f)
        return {0.88f, 0.68f, 0.54f};
    if (y > 1.02f)
        return {0.26f, 0.40f, 0.66f};
    if (y > 0.95f)
        return {0.28f, 0.18f, 0.10f};
    if (y > 0.13f)
        return {0.46f, 0.47f, 0.30f};
    return {0.16f, 0.14f, 0.12f};
}

// The box the body is cut out of, in metres.
constexpr float minX = -0.92f, minY = -0.04f, minZ = -0.22f;
constexpr float maxX = 0.92f, maxY = 1.90f, maxZ = 0.30f;

// The body cut out of a grid of the given cell (metres) over the box.
bool write(const std::string& meshPath, float cell) {
    const auto cells = [cell](float from, float to) {
        return static_cast<int>(std::ceil((to - from) / cell - 1e-3f));
    };
    const int nx = cells(minX, maxX), ny = cells(minY, maxY), nz = cells(minZ, maxZ);
    const auto at = [cell](int i, int j, int k) {
        return V3{minX + static_cast<float>(i) * cell, minY + static_cast<float>(j) * cell,
                  minZ + static_cast<float>(k) * cell};
    };
    const auto pointIndex = [nx, ny](int i, int j, int k) { return (k * (ny + 1) + j) * (nx + 1) + i; };
    const auto cellIndex = [nx, ny](int i, int j, int k) { return (k * ny + j) * nx + i; };
    std::vector<float> values(static_cast<std::size_t>((nx + 1) * (ny + 1) * (nz + 1)));
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i)
                values[pointIndex(i, j, k)] = field(at(i, j, k));

    // One vertex per crossed cell: the mean of its edges' crossings, pulled
    // onto the surface.
    std::vector<int> cellVertex(static_cast<std::size_t>(nx * ny * nz), -1);
    std::vector<V3> positions;
    static const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                float v[8];
                int inside = 0;
                for (int c = 0; c < 8; ++c) {
                    v[c] = values[pointIndex(i + corner[c][0], j + corner[c][1], k + corner[c][2])];
                    inside += v[c] < 0;
                }
                if (inside == 0 || inside == 8)
                    continue;
                V3 sum{0, 0, 0};
                int count = 0;
                for (const auto& e : edges) {
                    const float a = v[e[0]], b = v[e[1]];
                    if ((a < 0) == (b < 0))
                        continue;
                    const float t = a / (a - b);
                    const V3 pa = at(i + corner[e[0]][0], j + corner[e[0]][1], k + corner[e[0]][2]);
                    const V3 pb = at(i + corner[e[1]][0], j + corner[e[1]][1], k + corner[e[1]][2]);
                    sum = sum + pa + (pb - pa) * t;
                    ++count;
                }
                V3 p = sum * (1.0f / static_cast<float>(count));
                for (int step = 0; step < 2; ++step)
                    p = p - gradient(p) * field(p);
                cellVertex[cellIndex(i, j, k)] = static_cast<int>(positions.size());
                positions.push_back(p);
            }

    // A quad across every crossed grid edge, from the four cells around it;
    // each triangle faces the way the field grows.
    std::vector<std::uint32_t> indices;
    auto addTriangle = [&](int a, int b, int c) {
        if (a < 0 || b < 0 || c < 0)
            return;
        const V3 pa = positions[a], pb = positions[b], pc = positions[c];
        const V3 u = pb - pa, w = pc - pa;
        const V3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        if (dot(n, gradient((pa + pb + pc) * (1.0f / 3.0f))) < 0)
            std::swap(b, c);
        indices.insert(indices.end(), {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                       static_cast<std::uint32_t>(c)});
    };
    auto quad = [&](int c0, int c1, int c2, int c3) {
        addTriangle(c0, c1, c2);
        addTriangle(c0, c2, c3);
    };
    for (int k = 1; k < nz; ++k)
        for (int j = 1; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                if ((values[pointIndex(i, j, k)] < 0) != (values[pointIndex(i + 1, j, k)] < 0))
                    quad(cellVertex[cellIndex(i, j - 1, k - 1)], cellVertex[cellIndex(i, j, k - 1)],
                         cellVertex[cellIndex(i, j, k)], cellVertex[cellIndex(i, j - 1, k)]);
    for (int k = 1; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 1; i < nx; ++i)
                if ((values[pointIndex(i, j, k)] < 0) != (values[pointIndex(i, j + 1, k)] < 0))
                    quad(cellVertex[cellIndex(i - 1, j, k - 1)], cellVertex[cellIndex(i, j, k - 1)],
                         cellVertex[cellIndex(i, j, k)], cellVertex[cellIndex(i - 1, j, k)]);
    for (int k = 0; k < nz; ++k)
        for (int j = 1; j < ny; ++j)
            for (int i = 1; i < nx; ++i)
                if ((values[pointIndex(i, j, k)] < 0) != (values[pointIndex(i, j, k + 1)] < 0))
                    quad(cellVertex[cellIndex(i - 1, j - 1, k)], cellVertex[cellIndex(i, j - 1, k)],
                         cellVertex[cellIndex(i, j, k)], cellVertex[cellIndex(i - 1, j, k)]);

    // Normals from the field; texture coordinates from the front view; four
    // bones per vertex, nearer bones weighing far more.
    std::vector<V3> segmentStart(boneCount), segmentEnd(boneCount);
    for (int b = 0; b < boneCount; ++b)
        boneSegment(b, segmentStart[b], segmentEnd[b]);
    std::vector<float> p, n, uv, weights;
    std::vector<std::int32_t> boneIndices;
    for (const V3& x : positions) {
        const V3 g = gradient(x);
        p.insert(p.end(), {units(x.x), units(x.y), units(x.z)});
        n.insert(n.end(), {g.x, g.y, g.z});
        uv.insert(uv.end(), {0.5f + x.x / 1.9f, x.y / 1.9f});
        std::vector<std::pair<float, int>> influence;
        for (int b = 0; b < boneCount; ++b) {
            const float d = segmentDistance(x, segmentStart[b], segmentEnd[b]) + 0.02f;
            influence.push_back({std::pow(d, -8.0f), b});
        }
        std::sort(influence.begin(), influence.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        float total = 0;
        for (int k = 0; k < 4; ++k)
            total += influence[k].second >= 0 ? influence[k].first : 0;
        float kept = 0;
        for (int k = 0; k < 4; ++k) {
            if (influence[k].first / total < 0.05f)
                influence[k] = {0.0f, -1};
            kept += influence[k].first;
        }
        for (int k = 0; k < 4; ++k) {
            weights.push_back(influence[k].first / kept);
            boneIndices.push_back(influence[k].second);
        }
    }

    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    zv::MeshChunk& c = mesh->chunk(0);
    c.name = "body";
    c.vertexCount = static_cast<std::uint32_t>(positions.size());
    c.positions = copyOut(p);
    c.normals = copyOut(n);
    c.texCoordSetCount = 1;
    c.texCoordSets = new zv::TexCoordSet[1];
    c.texCoordSets[0] = {copyOut(uv), 2};
    c.boneInfluences = 4;
    c.boneIndices = copyOut(boneIndices);
    c.boneWeights = copyOut(weights);
    c.indexCount = static_cast<std::uint32_t>(indices.size());
    c.indices = copyOut(indices);
    makeParent(meshPath);
    zv::FileWriteStream out(meshPath);
    if (!out.isOpen() || !mesh->write(out) || out.close() != 0)
        return false;
    std::printf("%s: %u vertices, %u triangles\n", meshPath.c_str(), c.vertexCount, c.indexCount / 3);
    return true;
}

} // namespace body

} // namespace

void buildCharacter() {
    const std::string texture = "base/texturelib/character/body.tga";
    report(writeImage(texture, 128, 256, false,
                      [](float u, float v) {
                          const Colour c = body::clothes((u - 0.5f) * 1.9f, v * 1.9f);
                          const float grain = 0.93f + 0.07f * fractalNoise(u, v, 32, 2, 151);
                          return Colour{c.r * grain, c.g * grain, c.b * grain};
                      }),
           texture);
    const std::string mesh = "base/character/character.mesh";
    report(body::write(mesh, 0.02f), mesh);
    // The far body: the same surface cut from a grid twice as coarse, a
    // quarter of the triangles. Soldiers beyond the level of detail's
    // distance draw it, and cast their shadows with it.
    const std::string farMesh = "base/character/characterLOW.mesh";
    report(body::write(farMesh, 0.04f), farMesh);
    // The body's ragdoll, which the soldiers' and villagers' descriptions
    // name: a box per bone and the joints between them.
    zv::Ref<zv::Mesh> ragdoll = characterRagdoll();
    makeParent(characterRagdollMesh);
    zv::FileWriteStream ragdollOut(characterRagdollMesh);
    report(ragdoll.isValid() && ragdollOut.isOpen() && ragdoll->write(ragdollOut) && ragdollOut.close() == 0,
           characterRagdollMesh);
    writeText(characterJoints, characterJointText());
    for (const char* rigPath : {"base/character/character.rig", "base/character/characterLOW.rig"}) {
        std::ofstream rig(rigPath);
        rig << "MChunk body base/texturelib/character/body.mat\n";
        report(static_cast<bool>(rig), rigPath);
    }

    // The player's body: 1.8 m tall (the demo doorways are 2.6 m high), the
    // eye 0.7 m above the body's centre; his jump clears a metre under the
    // world's gravity.
    const std::string playerPath = "base/character/player.guy";
    std::ofstream player(playerPath);
    player << guyInUnits("// The player's body.\n"
                         "Bounds -0.4 0 -0.4 0.4 1.8 0.4\n"
                         "Head 0 0.7 0\n"
                         "StepOffset 0.4\n"
                         "Health 100\n"
                         "MaxHealth 100\n"
                         "WalkSpeed 2\n"
                         "RunSpeed 5\n"
                         "SprintSpeed 8\n"
                         "JumpSpeed 4.43\n"
                         "Team Team1\n"
                         "AiConfig base/ai/player.aiconf\n");
    report(static_cast<bool>(player), playerPath);

    // The first character upgrade the upgrade menu offers: its keys override
    // the player's values.
    const std::string upgradePath = "base/character/player1.guy";
    std::ofstream upgrade(upgradePath);
    upgrade << guyInUnits("// The first character upgrade: tougher and quicker.\n"
                          "MaxHealth 125\n"
                          "Health 125\n"
                          "SprintSpeed 9\n");
    report(static_cast<bool>(upgrade), upgradePath);
}

} // namespace content
