/*
 * Computes colour images, normal maps and a specular map from formulas over u and v, and writes
 * them as TGA files under base/texturelib. For concrete, tiles and panels one height function is
 * the shared source: the colour painter samples it to pick its shade, and writeNormalMap takes the
 * same function, so relief and colour line up. Changing a height function therefore changes every
 * image built on it. The result of each write goes to report together with its path.
 */
#include "tools/content/Textures.h"

#include <cmath>
#include <string>

#include "tools/content/ContentWriters.h"

namespace content {

namespace {

// ---------------------------------------------------------------------------
// Textures of the demo materials (data/base/texturelib/demo/*.mat)

float concreteHeight(float u, float v) {
    return fractalNoise(u, v, 8, 5, 11);
}

// Square floor tiles, four to the texture, with grout between them.
float tileHeight(float u, float v) {
    const float fu = std::fmod(u * 4.0f, 1.0f), fv = std::fmod(v * 4.0f, 1.0f);
    // Distance to the nearest tile border, in tile widths: 0 on the border, 0.5 at the centre. For
    // fu = 0.98 and fv = 0.5 it is 0.02.
    const float edge = std::fmin(std::fmin(fu, 1 - fu), std::fmin(fv, 1 - fv));
    // The ramp is full from 0.04 of a tile inwards. At 0.02 it gives 0.4, so the noise term
    // decides whether that point passes the painter's 0.5 test, which roughens the grout's edge.
    return clamp01(edge * 25.0f) * 0.8f + 0.2f * fractalNoise(u, v, 16, 3, 21);
}

// Riveted panels, two by two.
float panelHeight(float u, float v) {
    const float fu = std::fmod(u * 2.0f, 1.0f), fv = std::fmod(v * 2.0f, 1.0f);
    const float edge = std::fmin(std::fmin(fu, 1 - fu), std::fmin(fv, 1 - fv));
    float h = clamp01(edge * 40.0f);
    for (float cu : {0.06f, 0.94f})
        for (float cv : {0.06f, 0.94f}) {
            // Rivet centres lie 0.06 in from the panel's sides with radius 0.025, so they begin at
            // 0.035, clear of the seam ramp that ends at 0.025.
            const float d = std::hypot(fu - cu, fv - cv);
            if (d < 0.025f)
                h = 1.0f + (0.025f - d) * 20.0f;
        }
    return h;
}

} // namespace

void buildTextures() {
    const std::string lib = "base/texturelib/demo/";
    std::string path = lib + "concrete.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = concreteHeight(u, v);
                          const float speck = fractalNoise(u, v, 64, 1, 12) > 0.8f ? 0.9f : 1.0f;
                          const float g = (0.50f + 0.25f * n) * speck;
                          return Colour{g, g * 0.98f, g * 0.94f};
                      }),
           path);
    path = lib + "concrete_normal.tga";
    report(writeNormalMap(path, 128, 3.0f, concreteHeight), path);

    path = lib + "tiles.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float h = tileHeight(u, v);
                          // Numbers the tiles 0 to 15 for u and v below 1, giving each one shade:
                          // u = 0.6, v = 0.3 gives 2 + 4 * 1 = 6.
                          const int tile = static_cast<int>(u * 4) + 4 * static_cast<int>(v * 4);
                          const float shade = 0.85f + 0.15f * latticeValue(tile, 0, 1 << 20, 31);
                          if (h < 0.5f)
                              return Colour{0.22f, 0.21f, 0.2f};
                          return Colour{0.55f * shade, 0.53f * shade, 0.48f * shade};
                      }),
           path);
    path = lib + "tiles_normal.tga";
    report(writeNormalMap(path, 128, 2.0f, tileHeight), path);

    path = lib + "panel.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float h = panelHeight(u, v);
                          // Scaling u by 0.25 stretches the noise fourfold along u, turning spots
                          // into streaks.
                          const float streak = 0.9f + 0.1f * fractalNoise(u * 0.25f, v, 32, 2, 41);
                          if (h < 0.5f)
                              return Colour{0.12f, 0.13f, 0.14f};
                          return Colour{0.36f * streak, 0.42f * streak, 0.46f * streak};
                      }),
           path);
    path = lib + "panel_normal.tga";
    report(writeNormalMap(path, 128, 2.0f, panelHeight), path);
    path = lib + "panel_specular.tga";
    report(writeImage(path, 64, 64, false,
                      [](float u, float v) {
                          const float g =
                              panelHeight(u, v) < 0.5f ? 0.1f : 0.6f + 0.2f * fractalNoise(u, v, 8, 2, 51);
                          return Colour{g, g, g};
                      }),
           path);

    // The outdoor ground: grass, rock and the mask that mixes them over the
    // whole level (steep ground shows rock).
    path = lib + "grass.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 16, 4, 61);
                          const float blade = fractalNoise(u, v, 64, 1, 62);
                          return Colour{0.20f + 0.12f * n, 0.36f + 0.22f * blade, 0.12f + 0.06f * n};
                      }),
           path);
    path = lib + "rock.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const float n = fractalNoise(u, v, 8, 5, 71);
                          // Six bands along v, bent by the noise; a whole number of bands brings
                          // the sine back to the same phase at v = 1.
                          const float strata = 0.5f + 0.5f * std::sin((v + 0.1f * n) * 2 * pi * 6);
                          const float g = 0.35f + 0.2f * n + 0.08f * strata;
                          return Colour{g * 1.05f, g, g * 0.92f};
                      }),
           path);
    path = lib + "rock_normal.tga";
    // Repeats the noise arguments of the rock's colour; change both together or the relief no
    // longer matches the shading.
    report(writeNormalMap(path, 128, 4.0f, [](float u, float v) { return fractalNoise(u, v, 8, 5, 71); }),
           path);

    // The falling ash of an ash level: pale grey drifts whose alpha tells
    // how much of an upward surface they cover.
    path = "base/texturelib/ash.tga";
    report(writeImage(path, 128, 128, true,
                      [](float u, float v) {
                          const float drift = fractalNoise(u, v, 8, 4, 81);
                          const float flake = fractalNoise(u, v, 64, 1, 82);
                          const float g = 0.62f + 0.12f * flake;
                          // A drift of 0.5 gives an alpha of 0.65; the clamp holds strong drifts
                          // at 1.
                          return Colour{g, g * 0.98f, g * 0.95f, clamp01(0.35f + 0.6f * drift)};
                      }),
           path);
}

} // namespace content
