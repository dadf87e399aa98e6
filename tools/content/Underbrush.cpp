/*
 * Computes two plants from formulas and noise and writes them to disk as meshes, cut-out pictures,
 * a normal map, a density mask and rustle sounds, then writes the text files for four underbrush
 * fields. The mesh builders lay out texture coordinates from 0 to 1, so each picture function
 * covers a whole frond or leaf card. Placement is a separate step that only records a field file's
 * name, size and transform in a level plan; it neither reads nor creates the file.
 */
#include "tools/content/Underbrush.h"

#include <cmath>
#include <fstream>

#include "nature/UnderBrushObject.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Geometry.h"
#include "tools/content/UnderbrushFiles.h"
#include "tools/content/Units.h"

namespace content {

namespace {

const std::string underbrushFolder = "base/underbrush/ridge/";
// The plants draw with their own pictures; the rig names a material all the
// same.
const std::string plantMaterial = "base/texturelib/default_mtl.mat";

// Seven fronds arching out from the middle, each a tapering strip of five
// quads; u runs across a frond, v along it.
Geometry fernGeometry() {
    Geometry g;
    constexpr int fronds = 7, segments = 5;
    for (int f = 0; f < fronds; ++f) {
        const float a = 2.0f * pi * static_cast<float>(f) / fronds + 0.3f * latticeValue(f, 0, 1 << 20, 211);
        const float dx = std::cos(a), dz = std::sin(a);
        const float reach = 0.8f + 0.3f * latticeValue(f, 1, 1 << 20, 213);
        // Taken before this frond adds its vertices, since the indices below count from it.
        const auto first = static_cast<std::uint32_t>(g.vertices.size());
        for (int s = 0; s <= segments; ++s) {
            const float t = static_cast<float>(s) / segments;
            const float r = reach * t;
            // The frond starts at 0.05, arches to about 0.65 near two thirds of its length and
            // droops to about 0.42 at the tip.
            const float y = 0.05f + 0.75f * std::sin(pi * t * 0.75f) * (1.0f - 0.3f * t);
            // Half the width: about 0.09 at the root, 0.18 at its widest near t = 0.41. The added
            // 0.02 keeps the tip from closing to a point, where the two edge vertices would
            // coincide.
            const float half = 0.16f * std::sin(pi * (0.15f + 0.85f * t)) + 0.02f;
            for (int side = 0; side < 2; ++side) {
                Vertex v{};
                const float across = side ? half : -half;
                // (dx, dz) points outward and (-dz, dx) is square to it, so across moves the
                // vertex sideways without changing its reach.
                v.p[0] = dx * r - dz * across;
                v.p[1] = y;
                v.p[2] = dz * r + dx * across;
                // Leaning back towards the middle and up.
                const float ny = 0.8f, nr = -0.6f * std::cos(pi * t * 0.75f) + 0.3f;
                // nr runs from -0.3 at the root through zero near t = 0.44 to about 0.72 at the
                // tip. The constant ny keeps the length above zero.
                const float length = std::sqrt(ny * ny + nr * nr);
                v.n[0] = dx * nr / length, v.n[1] = ny / length, v.n[2] = dz * nr / length;
                // Tangent and binormal follow u and v, but both stay level and ignore the frond's
                // slope.
                v.t[0] = -dz, v.t[1] = 0.0f, v.t[2] = dx;
                v.b[0] = dx, v.b[1] = 0.0f, v.b[2] = dz;
                v.uv[0] = side ? 1.0f : 0.0f;
                v.uv[1] = t;
                g.vertices.push_back(v);
            }
        }
        // Each cross-section holds two vertices, so a0 and b0 start neighbouring sections. Six
        // sections give a frond 12 vertices and five quads.
        for (std::uint32_t s = 0; s < segments; ++s) {
            const std::uint32_t a0 = first + 2 * s, b0 = a0 + 2;
            for (std::uint32_t k : {a0, a0 + 1, b0 + 1, a0, b0 + 1, b0})
                g.indices.push_back(k);
        }
    }
    return g;
}

// Three upright leaf cards crossed at 60 degrees, 1.2 wide and 1.1 tall.
Geometry bushGeometry() {
    Geometry g;
    for (int c = 0; c < 3; ++c) {
        // Steps of 60 degrees over half a turn are enough: a card at 180 degrees would lie on the
        // first.
        const float a = pi * static_cast<float>(c) / 3.0f;
        const float ux = 1.2f * std::cos(a), uz = 1.2f * std::sin(a);
        // Starting half a width back centres the card on the plant's origin, with its foot at y =
        // 0.
        const float o[3] = {-ux / 2, 0.0f, -uz / 2}, u[3] = {ux, 0.0f, uz}, v[3] = {0.0f, 1.1f, 0.0f};
        g.quad(o, u, v, 1.0f);
        // The pictures stretch over the whole card.
        for (std::size_t i = g.vertices.size() - 4; i < g.vertices.size(); ++i) {
            // Only the four vertices just added are rescaled; going over earlier cards again would
            // shrink their coordinates twice. The divisors must match the card's width and height.
            g.vertices[i].uv[0] = g.vertices[i].uv[0] / 1.2f;
            g.vertices[i].uv[1] = g.vertices[i].uv[1] / 1.1f;
        }
    }
    return g;
}

// Leaflets either side of the frond's rib, shorter towards its tip.
Colour fernPicture(float u, float v) {
    const float leaflet = v * 14.0f;
    // t restarts at 0 for each of the 14 leaflets, giving a sawtooth edge. At v = 0.5, leaflet is
    // 7, t is 0 and the width is 0.7.
    const float t = leaflet - std::floor(leaflet);
    const float across = std::fabs(u - 0.5f) * 2.0f;
    const float width = (1.0f - 0.55f * t) * (1.0f - 0.6f * v);
    const bool leaf = across < width || across < 0.08f;
    const float shade = 0.75f + 0.25f * (1.0f - across);
    return {0.18f * shade, (0.42f + 0.15f * t) * shade, 0.12f * shade, leaf ? 1.0f : 0.0f};
}

// A round crown of leafy blobs.
Colour bushPicture(float u, float v) {
    const float du = (u - 0.5f) * 2.0f, dv = (v - 0.45f) * 2.0f;
    // 1 at the crown's centre, falling outward; the 0.8 stretches the crown upright. With the
    // noise at 0.5 the edge lies where round is 0.15, about 0.43 either side of the centre in u.
    const float round = 1.0f - std::sqrt(du * du + dv * dv * 0.8f);
    const float leaves = fractalNoise(u, v, 8, 3, 223);
    const bool leaf = round + 0.5f * (leaves - 0.5f) > 0.15f;
    return {0.15f + 0.1f * leaves, 0.3f + 0.25f * leaves, 0.1f, leaf ? 1.0f : 0.0f};
}

} // namespace

void buildUnderbrush() {
    writeMesh(underbrushFolder + "fern.mesh", {Part{"fern", plantMaterial, fernGeometry()}});
    writeMesh(underbrushFolder + "bush.mesh", {Part{"bush", plantMaterial, bushGeometry()}});
    report(writeImage(underbrushFolder + "fern.tga", 64, 128, true, fernPicture), underbrushFolder + "fern.tga");
    report(writeImage(underbrushFolder + "bush.tga", 128, 128, true, bushPicture), underbrushFolder + "bush.tga");
    // The same noise arguments as in bushPicture, so the relief follows the light and dark of the
    // leaves. Change both together.
    report(writeNormalMap(underbrushFolder + "bush_normal.tga", 64, 2.0f,
                          [](float u, float v) { return fractalNoise(u, v, 8, 3, 223); }),
           underbrushFolder + "bush_normal.tga");
    // The ferns thin out away from the middle of their rectangle.
    report(writeImage(underbrushFolder + "mask.tga", 64, 64, false,
                      [](float u, float v) {
                          // Square distance from the middle: 0 at the centre, 1 along the whole
                          // border.
                          const float edge = std::max(std::fabs(u - 0.5f), std::fabs(v - 0.5f)) * 2.0f;
                          // With the noise at 0.5 the mask is full out to an edge of about 0.35
                          // and still 0.3 at the border, so the field thins without ending bare.
                          const float m = clamp01(1.1f - edge * edge * 0.8f + 0.2f * (fractalNoise(u, v, 4, 2, 227) - 0.5f));
                          return Colour{m, m, m};
                      }),
           underbrushFolder + "mask.tga");
    for (int k = 0; k < 2; ++k) {
        const std::string sound = underbrushFolder + "rustle" + std::to_string(k + 1) + ".wav";
        const float rate = k ? 3000.0f : 4500.0f;
        report(writeSound(sound, 0.35f,
                          [rate](float t) {
                              // The half sine starts and ends at zero, so the sound has no click.
                              // Its 0.35 must stay equal to the length given to writeSound.
                              return noiseAt(t, rate) * std::sin(pi * t / 0.35f) * (0.5f + 0.5f * noiseAt(t, 40.0f)) *
                                     0.5f;
                          }),
               sound);
    }
    report(writeImage("base/texturelib/white.tga", 4, 4, false, [](float, float) { return Colour{1, 1, 1}; }),
           "base/texturelib/white.tga");
    writeText(ridgeFernsFile, underbrushFileText(ridgeFerns()));
    writeText(ridgeGridFile, underbrushFileText(ridgeGrid()));
    writeText(ridgeMeadowFile, underbrushFileText(ridgeMeadow()));
    writeText(villageReedsFile, underbrushFileText(villageReeds()));
}

// Sizes and position are converted by units() in here, so callers pass them unconverted; the
// position's w is not used.
void placeUnderbrush(LevelPlan& plan, const std::string& name, const std::string& file, const zv::Vector4& position,
                     float yaw, float width, float depth) {
    zv::Ref<zv::UnderBrushObject> field(new zv::UnderBrushObject);
    field->fileName = file;
    field->width = units(width);
    field->depth = units(depth);
    const float a = yaw * pi / 180.0f;
    zv::Matrix4 placement;
    // At a yaw of 90 degrees the field's x axis points along -z and its z axis along +x.
    placement.setAxes(zv::Vector4(std::cos(a), 0.0f, -std::sin(a), 0.0f), zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f),
                      zv::Vector4(std::sin(a), 0.0f, std::cos(a), 0.0f), zv::Vector3(units(position.x), units(position.y), units(position.z)));
    field->setTransform(placement);
    field->setName(name);
    field->setHandle(field);
    addObject(plan, field);
}

} // namespace content
