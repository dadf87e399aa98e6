// Builds the generated part of the game's content folder base/ through the
// engine's own writers:
//
//     content_builder <folder that holds base/>
//
// The hand-written text files (shaders, materials, key bindings, the message
// table) come from data/base; everything drawn, sampled or modelled is made
// here: the demo textures, the sky boxes, the sounds, the interface images,
// the player's character, the demo levels with their rooms, message tables,
// briefing and map pictures, and the folders the game writes into.
//
// Paths inside the files are relative to the game's folder ("base/..."), so
// the builder works from the folder given and writes every file by the name
// the game will read it by.
//
// Units are metres, y is up.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/AppSettings.h"
#include "core/ArchiveStream.h"
#include "core/Matrix.h"
#include "core/Settings.h"
#include "core/Stream.h"
#include "core/Translation.h"
#include "states/Preferences.h"
#include "gui/ChapterList.h"
#include "physics/PhysicsWorld.h"
#include "platform/MovieDecoder.h"
#include "render/GLCaps.h"
#include "render/ImageResource.h"
#include "render/Material.h"
#include "render/PostEffectSettings.h"
#include "scene/Portal.h"
#include "scene/Room.h"
#include "sound/SoundDevice.h"
#include "sound/WavFile.h"
#include "platform/ApexEmitter.h"
#include "platform/ForceFieldKit.h"
#include "tools/CharacterSkeleton.h"
#include "tools/DestructibleSplit.h"
#include "tools/ChunkArrays.h"
#include "tools/NoWindow.h"
#include "tools/content/Ai.h"
#include "world/BuildingObject.h"
#include "world/ApexObject.h"
#include "world/DestructableObject.h"
#include "character/RagdollRecord.h"
#include "world/DoorObject.h"
#include "world/GlueObject.h"
#include "world/GroupObject.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/LightObject.h"
#include "world/LogicTrigger.h"
#include "world/MachineObject.h"
#include "world/MeshObject.h"
#include "world/PlatformObject.h"
#include "world/PlayerEvents.h"
#include "world/RoomObject.h"
#include "world/SoundObject.h"
#include "world/TimePortalObject.h"
#include "world/TriggerObject.h"
#include "world/VideoCameraObject.h"
#include "world/WallObject.h"

namespace {

constexpr float pi = 3.14159265f;

int failures = 0;

void report(bool ok, const std::string& path) {
    if (!ok) {
        std::fprintf(stderr, "content_builder: cannot write %s\n", path.c_str());
        ++failures;
    }
}

void makeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    report(!error, path);
}

void makeParent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        makeFolder(path.substr(0, slash));
}

// ---------------------------------------------------------------------------
// Patterns

float clamp01(float v) {
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

// Lattice value noise, tiling with the period given (in lattice cells).
float latticeValue(int x, int y, int period, std::uint32_t seed) {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float valueNoise(float x, float y, int period, std::uint32_t seed) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float a = latticeValue(x0, y0, period, seed), b = latticeValue(x0 + 1, y0, period, seed);
    const float c = latticeValue(x0, y0 + 1, period, seed), d = latticeValue(x0 + 1, y0 + 1, period, seed);
    return mix(mix(a, b, fx), mix(c, d, fx), fy);
}

// Octaves of value noise over the unit square (u, v in 0 ... 1), tiling.
float fractalNoise(float u, float v, int baseCells, int octaves, std::uint32_t seed) {
    float sum = 0, weight = 0, amplitude = 1;
    int cells = baseCells;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude *
               valueNoise(u * static_cast<float>(cells), v * static_cast<float>(cells), cells, seed + o);
        weight += amplitude;
        amplitude *= 0.5f;
        cells *= 2;
    }
    return sum / weight;
}

struct Colour {
    float r, g, b, a = 1.0f;
};

// Writes an 8-bit image; the pattern is asked for u, v in 0 ... 1 with v up.
bool writeImage(const std::string& path, int width, int height, bool alpha,
                const std::function<Colour(float u, float v)>& pattern) {
    makeParent(path);
    const int components = alpha ? 4 : 3;
    zv::Ref<zv::ImageResource> image =
        zv::ImageResource::create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                  components, zv::ImageResource::typeUnsignedByte, true);
    if (image.isNull())
        return false;
    std::uint8_t* p = image->getData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour c = pattern((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                     (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
            const float values[4] = {c.r, c.g, c.b, c.a};
            for (int k = 0; k < components; ++k)
                *p++ = static_cast<std::uint8_t>(std::lround(clamp01(values[k]) * 255.0f));
        }
    return image->write(path);
}

// A tangent-space normal map from a tiling height pattern.
bool writeNormalMap(const std::string& path, int size, float strength,
                    const std::function<float(float, float)>& height) {
    const float step = 1.0f / static_cast<float>(size);
    return writeImage(path, size, size, false, [&](float u, float v) {
        const float dx =
            (height(std::fmod(u + step, 1.0f), v) - height(std::fmod(u - step + 1.0f, 1.0f), v)) * strength;
        const float dy =
            (height(u, std::fmod(v + step, 1.0f)) - height(u, std::fmod(v - step + 1.0f, 1.0f))) * strength;
        const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
        return Colour{-dx / length * 0.5f + 0.5f, -dy / length * 0.5f + 0.5f, 1.0f / length * 0.5f + 0.5f};
    });
}

using tools::copyOut;

// ---------------------------------------------------------------------------
// Textures of the demo materials (data/base/texturelib/demo/*.mat)

float concreteHeight(float u, float v) {
    return fractalNoise(u, v, 8, 5, 11);
}

// Square floor tiles, four to the texture, with grout between them.
float tileHeight(float u, float v) {
    const float fu = std::fmod(u * 4.0f, 1.0f), fv = std::fmod(v * 4.0f, 1.0f);
    const float edge = std::fmin(std::fmin(fu, 1 - fu), std::fmin(fv, 1 - fv));
    return clamp01(edge * 25.0f) * 0.8f + 0.2f * fractalNoise(u, v, 16, 3, 21);
}

// Riveted panels, two by two.
float panelHeight(float u, float v) {
    const float fu = std::fmod(u * 2.0f, 1.0f), fv = std::fmod(v * 2.0f, 1.0f);
    const float edge = std::fmin(std::fmin(fu, 1 - fu), std::fmin(fv, 1 - fv));
    float h = clamp01(edge * 40.0f);
    for (float cu : {0.06f, 0.94f})
        for (float cv : {0.06f, 0.94f}) {
            const float d = std::hypot(fu - cu, fv - cv);
            if (d < 0.025f)
                h = 1.0f + (0.025f - d) * 20.0f;
        }
    return h;
}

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
                          const float strata = 0.5f + 0.5f * std::sin((v + 0.1f * n) * 2 * pi * 6);
                          const float g = 0.35f + 0.2f * n + 0.08f * strata;
                          return Colour{g * 1.05f, g, g * 0.92f};
                      }),
           path);
    path = lib + "rock_normal.tga";
    report(writeNormalMap(path, 128, 4.0f, [](float u, float v) { return fractalNoise(u, v, 8, 5, 71); }),
           path);
}

// ---------------------------------------------------------------------------
// Sky boxes: vertical crosses (three faces wide, four tall) under base/sky/

struct Sky {
    Colour zenith, horizon, ground;
    float sun[3]; // towards the sun
    Colour sunColour;
    float sunSize; // cosine of the sun's glow radius
};

Colour skyColour(const Sky& sky, float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    x /= length, y /= length, z /= length;
    Colour c;
    if (y >= 0) {
        const float t = std::pow(y, 0.5f);
        c = {mix(sky.horizon.r, sky.zenith.r, t), mix(sky.horizon.g, sky.zenith.g, t),
             mix(sky.horizon.b, sky.zenith.b, t)};
        // Soft bands of cloud above the horizon.
        const float cloud = fractalNoise(0.5f + 0.5f * std::atan2(z, x) / pi, y, 8, 4, 91);
        const float amount = clamp01((cloud - 0.55f) * 3.0f) * (1.0f - t) * 0.6f;
        c = {mix(c.r, 0.9f, amount), mix(c.g, 0.9f, amount), mix(c.b, 0.92f, amount)};
    } else {
        const float t = std::pow(-y, 0.35f);
        c = {mix(sky.horizon.r, sky.ground.r, t), mix(sky.horizon.g, sky.ground.g, t),
             mix(sky.horizon.b, sky.ground.b, t)};
    }
    const float facing = x * sky.sun[0] + y * sky.sun[1] + z * sky.sun[2];
    if (facing > sky.sunSize) {
        const float glow = std::pow((facing - sky.sunSize) / (1.0f - sky.sunSize), 3.0f);
        c = {mix(c.r, sky.sunColour.r, glow), mix(c.g, sky.sunColour.g, glow),
             mix(c.b, sky.sunColour.b, glow)};
    }
    return c;
}

// A direction's colour: sky boxes and irradiance maps are filled from one.
using Radiance = std::function<Colour(float x, float y, float z)>;

// Fills each cube face by direction, then lays the faces out as the cross
// the cube-map reader unfolds: which stacked pixel each cross pixel becomes is
// learnt by unfolding a cross of pixel numbers with the reader itself. An
// 8-bit picture (.tga) clamps the colours; a float map (.pfm) keeps their
// range, as the irradiance maps need. Given unfoldedPath, the six stacked
// faces the reader unfolds the cross into are written there too.
bool writeCubeCross(const std::string& path, std::uint32_t s, const Radiance& colourOf,
                    const std::string& unfoldedPath = {}) {
    makeParent(path);
    const bool floats = path.size() > 4 && path.compare(path.size() - 4, 4, ".pfm") == 0;
    zv::Ref<zv::ImageResource> numbers =
        zv::ImageResource::create(3 * s, 4 * s, 4, zv::ImageResource::typeUnsignedByte, true);
    zv::Ref<zv::ImageResource> cross = zv::ImageResource::create(
        3 * s, 4 * s, 3, floats ? zv::ImageResource::typeFloat : zv::ImageResource::typeUnsignedByte, true);
    if (numbers.isNull() || cross.isNull())
        return false;
    const std::uint32_t count = 12 * s * s;
    auto* id = reinterpret_cast<std::uint32_t*>(numbers->getData());
    for (std::uint32_t i = 0; i < count; ++i)
        id[i] = i + 1; // 0 marks the corners outside the cross
    if (!numbers->crossToCubeFaces())
        return false;
    std::memset(cross->getData(), 0, cross->getDataSize());
    const auto* stacked = reinterpret_cast<const std::uint32_t*>(numbers->getData());
    for (std::uint32_t face = 0; face < 6; ++face)
        for (std::uint32_t r = 0; r < s; ++r)
            for (std::uint32_t column = 0; column < s; ++column) {
                const std::uint32_t source = stacked[((5 - face) * s + r) * s + column];
                if (source == 0)
                    continue;
                // The direction of this stacked pixel (the reader's cube
                // lookup turned round).
                const float u = (static_cast<float>(column) + 0.5f) / static_cast<float>(s);
                const float v = (static_cast<float>(r) + 0.5f) / static_cast<float>(s);
                const float a = 2 * u - 1, b = 1 - 2 * v;
                float x = 0, y = 0, z = 0;
                switch (face) {
                case 0:
                    x = 1, z = -a, y = b;
                    break;
                case 1:
                    x = -1, z = a, y = b;
                    break;
                case 2:
                    y = 1, x = a, z = 2 * v - 1;
                    break;
                case 3:
                    y = -1, x = a, z = 1 - 2 * v;
                    break;
                case 4:
                    z = 1, x = a, y = b;
                    break;
                default:
                    z = -1, x = -a, y = b;
                    break;
                }
                const float length = std::sqrt(x * x + y * y + z * z);
                const Colour c = colourOf(x / length, y / length, z / length);
                if (floats) {
                    const float values[3] = {std::fmax(c.r, 0.0f), std::fmax(c.g, 0.0f), std::fmax(c.b, 0.0f)};
                    std::memcpy(cross->getData() + (source - 1) * 12, values, 12);
                } else {
                    std::uint8_t* out = cross->getData() + (source - 1) * 3;
                    out[0] = static_cast<std::uint8_t>(std::lround(clamp01(c.r) * 255));
                    out[1] = static_cast<std::uint8_t>(std::lround(clamp01(c.g) * 255));
                    out[2] = static_cast<std::uint8_t>(std::lround(clamp01(c.b) * 255));
                }
            }
    if (!cross->write(path))
        return false;
    return unfoldedPath.empty() || (cross->crossToCubeFaces() && cross->write(unfoldedPath));
}

// The skies of the demo levels and the neutral one levels without their own
// environment fall back to.
const Sky clearSky{{0.16f, 0.34f, 0.72f}, {0.70f, 0.80f, 0.92f}, {0.30f, 0.28f, 0.25f},
                   {0.48f, 0.6f, 0.64f},  {1.0f, 0.97f, 0.85f},  0.96f};
const Sky duskSky{{0.10f, 0.10f, 0.28f}, {0.92f, 0.52f, 0.30f}, {0.16f, 0.12f, 0.12f},
                  {0.0f, 0.08f, -0.99f}, {1.0f, 0.75f, 0.45f},  0.93f};
const Sky matrixSky{{0.42f, 0.45f, 0.50f}, {0.62f, 0.63f, 0.64f}, {0.30f, 0.30f, 0.30f},
                    {0.36f, 0.80f, 0.48f}, {1.0f, 1.0f, 1.0f},    0.97f};

struct SkyFolder {
    const char* name;
    const Sky* sky;
    std::uint32_t faceSize;
};
const SkyFolder skyFolders[] = {{"clear", &clearSky, 128}, {"dusk", &duskSky, 128}, {"matrix", &matrixSky, 32}};

void buildSkies() {
    for (const SkyFolder& folder : skyFolders) {
        const std::string path = std::string("base/sky/") + folder.name + "/sky.tga";
        const Sky& sky = *folder.sky;
        // The environment reader looks for the unfolded sky box beside the
        // cross first and unfolds the cross only when that is missing (which
        // it reports): both are written, so that the first start finds the
        // unfolded one and a rebuilt sky replaces a stale one.
        report(writeCubeCross(
                   path, folder.faceSize, [&sky](float x, float y, float z) { return skyColour(sky, x, y, z); },
                   std::string("base/sky/") + folder.name + "/sky_shuffled.tga"),
               path);
    }
}

// ---------------------------------------------------------------------------
// Environments: base/sky/<name>/environment.env with the irradiance maps
// made from its sky.
//
// The sky is sampled once over an even spread of directions; each map texel
// then averages the samples weighted by a lobe about its direction: the
// cosine for the diffuse maps, narrowing powers of it for the five specular
// maps (index 0 the sharpest). The lit maps see the sun as a bright disc; the
// shadowed ones lack it and are darker, as in the shade.

constexpr std::uint32_t irradianceFace = 8;  // pixels along a map's cube face
constexpr int irradianceSamples = 1536;      // sky directions summed per texel
constexpr float sunRadiance = 12.0f;         // the sun's disc against the sky
constexpr float shadowDarkening = 0.55f;
const float specularPowers[5] = {48.0f, 24.0f, 12.0f, 6.0f, 3.0f};

struct SkySample {
    float d[3];
    Colour lit, shaded;
};

std::vector<SkySample> sampleSky(const Sky& sky) {
    std::vector<SkySample> samples(irradianceSamples);
    // Points of a spiral over the sphere, one per equal area.
    const float golden = pi * (3.0f - std::sqrt(5.0f));
    for (int i = 0; i < irradianceSamples; ++i) {
        SkySample& s = samples[static_cast<std::size_t>(i)];
        const float y = 1.0f - (static_cast<float>(i) + 0.5f) * 2.0f / irradianceSamples;
        const float r = std::sqrt(std::fmax(0.0f, 1.0f - y * y));
        s.d[0] = r * std::cos(golden * static_cast<float>(i));
        s.d[1] = y;
        s.d[2] = r * std::sin(golden * static_cast<float>(i));
        // The sky without its sun glow, then the sun as a disc of light.
        Sky sunless = sky;
        sunless.sunSize = 2.0f;
        const Colour base = skyColour(sunless, s.d[0], s.d[1], s.d[2]);
        s.shaded = {base.r * shadowDarkening, base.g * shadowDarkening, base.b * shadowDarkening};
        s.lit = base;
        const float facing = s.d[0] * sky.sun[0] + s.d[1] * sky.sun[1] + s.d[2] * sky.sun[2];
        if (facing > sky.sunSize) {
            const float glow = std::pow((facing - sky.sunSize) / (1.0f - sky.sunSize), 2.0f) * sunRadiance;
            s.lit = {base.r + sky.sunColour.r * glow, base.g + sky.sunColour.g * glow,
                     base.b + sky.sunColour.b * glow};
        }
    }
    return samples;
}

// The lobe-weighted mean of the samples about a direction: power 1 is the
// diffuse (cosine) lobe; wrap > 0 widens it past the horizon, as light
// scattered under skin does.
Radiance irradiance(const std::vector<SkySample>& samples, bool lit, float power, float wrap = 0.0f) {
    return [&samples, lit, power, wrap](float x, float y, float z) {
        float r = 0, g = 0, b = 0, total = 0;
        for (const SkySample& s : samples) {
            const float facing = (x * s.d[0] + y * s.d[1] + z * s.d[2] + wrap) / (1.0f + wrap);
            if (facing <= 0.0f)
                continue;
            const float w = power == 1.0f ? facing : std::pow(facing, power);
            const Colour& c = lit ? s.lit : s.shaded;
            r += c.r * w, g += c.g * w, b += c.b * w;
            total += w;
        }
        return total > 0 ? Colour{r / total, g / total, b / total} : Colour{0, 0, 0};
    };
}

struct EnvironmentLook {
    float exposure, skyExposure, specularExposure;
    float fogDensity, fogLimit, fogSkyAngle;
    Colour fog;
    const char* comment;
};

void writeEnvironment(const SkyFolder& folder, const EnvironmentLook& look) {
    const std::string dir = std::string("base/sky/") + folder.name + "/";
    const std::vector<SkySample> samples = sampleSky(*folder.sky);
    std::string text = std::string("// ") + look.comment + "\nSkyBox " + dir + "sky.tga\n";
    auto map = [&](const std::string& key, const std::string& file, const Radiance& colourOf) {
        const std::string path = dir + file;
        report(writeCubeCross(path, irradianceFace, colourOf), path);
        text += key + " " + path + "\n";
    };
    map("LightDIM", "light_dim.pfm", irradiance(samples, true, 1.0f));
    map("ShadowDIM", "shadow_dim.pfm", irradiance(samples, false, 1.0f));
    map("SkinLightDIM", "skin_light_dim.pfm", irradiance(samples, true, 1.0f, 0.35f));
    map("SkinShadowDIM", "skin_shadow_dim.pfm", irradiance(samples, false, 1.0f, 0.35f));
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        map("LightSIM" + n, "light_sim" + n + ".pfm", irradiance(samples, true, specularPowers[i]));
        map("ShadowSIM" + n, "shadow_sim" + n + ".pfm", irradiance(samples, false, specularPowers[i]));
    }
    const float* sun = folder.sky->sun;
    char values[512];
    std::snprintf(values, sizeof values,
                  "LightDirection %.3f %.3f %.3f\n"
                  "Exposure %.2f SkinExposure %.2f SkyExposure %.2f SpecularExposure %.2f\n"
                  "FogDensity %.4f FogColor %.2f %.2f %.2f FogLimit %.2f FogSkyAngle %.0f\n",
                  0.0f - sun[0], 0.0f - sun[1], 0.0f - sun[2], look.exposure, look.exposure, look.skyExposure,
                  look.specularExposure, look.fogDensity, look.fog.r, look.fog.g, look.fog.b, look.fogLimit,
                  look.fogSkyAngle);
    text += values;
    const std::string path = dir + "environment.env";
    std::ofstream out(path);
    out << text;
    report(static_cast<bool>(out), path);
}

void buildEnvironments() {
    // The fog takes the colour of each sky's horizon.
    writeEnvironment(skyFolders[0], {1.0f, 1.0f, 1.0f, 0.0015f, 0.6f, 15.0f, clearSky.horizon,
                                     "A clear day: high sun, light haze"});
    writeEnvironment(skyFolders[1], {1.2f, 1.0f, 1.0f, 0.0030f, 0.7f, 10.0f, duskSky.horizon,
                                     "Dusk: a low sun in the south, warm haze"});
    writeEnvironment(skyFolders[2], {1.0f, 1.0f, 1.0f, 0.0005f, 0.5f, 20.0f, matrixSky.horizon,
                                     "The neutral light of levels that name no environment"});
}

// ---------------------------------------------------------------------------
// Sounds: 16-bit mono WAV files

bool writeSound(const std::string& path, float seconds, const std::function<float(float t)>& wave) {
    makeParent(path);
    constexpr std::uint32_t rate = 22050;
    const auto values = static_cast<std::uint32_t>(seconds * rate);
    zv::WavFile wav;
    wav.channels = 1;
    wav.sampleRate = rate;
    wav.bitsPerSample = 16;
    wav.blockAlign = 2;
    wav.dataSize = values * 2;
    wav.fileSize = 44 + wav.dataSize;
    wav.formatChunk = 16;
    wav.samples = 44;
    wav.image.assign(wav.fileSize, 0);
    std::uint8_t* h = wav.image.data();
    auto u32 = [](std::uint8_t* at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto u16 = [](std::uint8_t* at, std::uint32_t v) {
        at[0] = static_cast<std::uint8_t>(v);
        at[1] = static_cast<std::uint8_t>(v >> 8);
    };
    std::memcpy(h, "RIFF", 4);
    u32(h + 4, wav.fileSize - 8);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    u32(h + 16, 16);
    u16(h + 20, 1);
    u16(h + 22, 1);
    u32(h + 24, rate);
    u32(h + 28, rate * 2);
    u16(h + 32, 2);
    u16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    u32(h + 40, wav.dataSize);
    for (std::uint32_t i = 0; i < values; ++i) {
        const float value = clamp01(wave(static_cast<float>(i) / rate) * 0.5f + 0.5f) * 2.0f - 1.0f;
        u16(h + 44 + 2 * i,
            static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32000.0f))));
    }
    wav.write(path);
    return std::filesystem::file_size(path) == wav.fileSize;
}

float noiseAt(float t, float rate) {
    return 2.0f * valueNoise(t * rate, 0.5f, 1 << 24, 101) - 1.0f;
}

void buildSounds() {
    // A latch closing: a click and a short metal ring.
    std::string path = "base/sound/interaction/kachunk.wav";
    report(writeSound(path, 0.35f,
                      [](float t) {
                          const float click = noiseAt(t, 8000.0f) * std::exp(-t * 90.0f);
                          const float ring = std::sin(2 * pi * 620.0f * t) * std::exp(-t * 14.0f) * 0.4f;
                          const float thud = std::sin(2 * pi * 90.0f * t) * std::exp(-t * 25.0f) * 0.6f;
                          return click + ring + thud;
                      }),
           path);
    // A body meeting the ground: a low, damped thump.
    path = "base/sound/pain/bodyfall.wav";
    report(writeSound(path, 0.5f,
                      [](float t) {
                          return std::sin(2 * pi * (70.0f - 30.0f * t) * t) * std::exp(-t * 9.0f) +
                                 0.3f * noiseAt(t, 2000.0f) * std::exp(-t * 30.0f);
                      }),
           path);
    // Loops for the demo levels: a machine-room hum and wind.
    path = "base/sound/ambient/hum.wav";
    report(writeSound(path, 2.0f,
                      [](float t) {
                          return 0.5f * std::sin(2 * pi * 60.0f * t) + 0.25f * std::sin(2 * pi * 120.0f * t) +
                                 0.1f * std::sin(2 * pi * 180.0f * t + 0.3f);
                      }),
           path);
    path = "base/sound/ambient/wind.wav";
    report(writeSound(path, 4.0f,
                      [](float t) {
                          // Two noise speeds; the loop joins because both return to their
                          // start over the four seconds.
                          const float swell = 0.6f + 0.4f * std::sin(2 * pi * t / 4.0f);
                          return swell * (0.6f * noiseAt(t, 400.0f) + 0.3f * noiseAt(t + 7.0f, 1500.0f));
                      }),
           path);
    // The menu: a soft click when an entry takes the focus, a brighter one
    // when it is chosen, and a slow chord that loops under the pages.
    path = "base/interface/menu/onfocus.wav";
    report(writeSound(path, 0.08f,
                      [](float t) { return 0.5f * std::sin(2 * pi * 880.0f * t) * std::exp(-t * 60.0f); }),
           path);
    path = "base/interface/menu/onselect.wav";
    report(writeSound(path, 0.2f,
                      [](float t) {
                          return 0.5f * std::sin(2 * pi * 660.0f * t) * std::exp(-t * 20.0f) +
                                 0.3f * std::sin(2 * pi * 990.0f * t) * std::exp(-t * 30.0f);
                      }),
           path);
    path = "base/interface/menu/menu_music.wav";
    report(writeSound(path, 8.0f,
                      [](float t) {
                          // Whole cycles of every tone over the eight seconds, so the loop
                          // joins.
                          const float swell = 0.7f + 0.3f * std::sin(2 * pi * t / 8.0f);
                          return swell * (0.25f * std::sin(2 * pi * 110.0f * t) +
                                          0.15f * std::sin(2 * pi * 165.0f * t) +
                                          0.1f * std::sin(2 * pi * 220.0f * t + 0.5f * std::sin(2 * pi * t / 4.0f)));
                      }),
           path);
}

// The time portal's sounds: a rising whoosh when the player steps in, a
// falling one when he steps back out, the rush that carries him away and the
// low drone the portal hums while he is inside (played at half speed).
void buildPortalSounds() {
    const std::pair<const char*, std::function<float(float)>> sounds[] = {
        {"base/sound/portal/enter.wav",
         [](float t) {
             const float sweep = std::sin(2 * pi * (200.0f * t + 300.0f * t * t));
             return (0.5f * sweep + 0.3f * noiseAt(t, 3000.0f)) * std::sin(pi * t / 0.8f);
         }},
        {"base/sound/portal/exit.wav",
         [](float t) {
             const float sweep = std::sin(2 * pi * (500.0f * t - 300.0f * t * t));
             return (0.5f * sweep + 0.3f * noiseAt(t, 2000.0f)) * std::sin(pi * t / 0.8f);
         }},
        {"base/sound/portal/teleportout.wav",
         [](float t) {
             const float swell = std::min(1.0f, t / 3.0f) * std::exp(-std::max(0.0f, t - 4.0f) * 4.0f);
             return swell * (0.6f * noiseAt(t, 1500.0f + 1500.0f * t) + 0.3f * std::sin(2 * pi * 110.0f * t));
         }},
        {"base/sound/player/underwater.wav",
         [](float t) {
             // Whole cycles over the two seconds, so the loop joins.
             return 0.4f * std::sin(2 * pi * 60.0f * t) + 0.25f * noiseAt(t, 400.0f) * (0.6f + 0.4f * std::sin(pi * t));
         }},
        {"base/sound/weapons/time_stop/first_aura_kill.wav",
         [](float t) {
             return std::sin(2 * pi * 880.0f * t) * std::exp(-t * 3.0f) * 0.5f +
                    std::sin(2 * pi * 440.0f * t * (1.0f - 0.2f * t)) * std::exp(-t * 2.0f) * 0.4f;
         }},
    };
    const float lengths[] = {0.8f, 0.8f, 4.6f, 2.0f, 1.5f};
    int i = 0;
    for (const auto& [path, wave] : sounds)
        report(writeSound(path, lengths[i++], wave), path);
}

// The steps of a walker on each ground material, five variants each: a
// short thud with a scuff whose colour tells the material, and the rustle
// of clothing that runs under a moving body.
void buildFootstepSounds() {
    struct Ground {
        const char* name;
        float thud;  // Hz of the heel's thump
        float scuff; // noise rate of the sole's scrape
        float ring;  // Hz of a ringing surface, 0 for none
    };
    const Ground grounds[] = {{"wood", 140.0f, 2500.0f, 0.0f},
                              {"ground", 90.0f, 1200.0f, 0.0f},
                              {"metal", 180.0f, 5000.0f, 900.0f},
                              {"water", 60.0f, 800.0f, 0.0f},
                              {"concrete", 110.0f, 4000.0f, 0.0f}};
    for (const Ground& g : grounds)
        for (int variant = 0; variant < 5; ++variant) {
            const std::string path = std::string("base/sound/player/run_") + g.name + std::to_string(variant) + ".wav";
            const float shift = 1.0f + 0.06f * static_cast<float>(variant - 2);
            report(writeSound(path, 0.25f,
                              [&g, shift, variant](float t) {
                                  const float thud = std::sin(2 * pi * g.thud * shift * t) * std::exp(-t * 40.0f);
                                  const float scuff = noiseAt(t + 3.0f * static_cast<float>(variant), g.scuff) *
                                                      std::exp(-t * 25.0f) * 0.5f;
                                  const float ring =
                                      g.ring > 0.0f ? 0.2f * std::sin(2 * pi * g.ring * shift * t) * std::exp(-t * 18.0f)
                                                    : 0.0f;
                                  return 0.7f * thud + scuff + ring;
                              }),
                   path);
        }
    const std::string rustle = "base/sound/unsorted/clothingrustleloop.wav";
    report(writeSound(rustle, 2.0f,
                      [](float t) {
                          const float swell = 0.5f + 0.5f * std::sin(2 * pi * t);
                          return 0.3f * swell * noiseAt(t, 3000.0f);
                      }),
           rustle);
}

// ---------------------------------------------------------------------------
// Interface pictures the game names

// The movie of the video state: a short clip of moving bars at 4:3 with a
// steady tone, in a container FFmpeg recognises by content under the name
// the state plays.
// The player's screen and sound effects: the fixed colour grades of death,
// failure, warps, the time battle and cutscenes, the teleport and gas-mask
// sounds, and the underwater and gas-mask overlays.
void buildPlayerEffects() {
    struct Grade {
        const char* name;
        float saturation, brightness, bloomGamma;
        float tint[3];
    };
    const Grade grades[] = {
        {"death", 0.2f, 0.6f, 2.0f, {1.0f, 0.55f, 0.5f}},   {"failure", 0.0f, 0.8f, 2.0f, {1.0f, 1.0f, 1.0f}},
        {"warp", 1.4f, 1.3f, 1.2f, {0.8f, 0.9f, 1.0f}},     {"paradox", 0.5f, 1.1f, 1.5f, {0.7f, 1.0f, 0.8f}},
        {"overcast", 0.7f, 0.9f, 2.5f, {0.9f, 0.95f, 1.0f}}, {"agentfight2", 1.2f, 0.9f, 1.6f, {1.0f, 0.8f, 0.7f}},
        {"cutscene", 0.9f, 0.95f, 2.0f, {1.0f, 0.95f, 0.9f}},
    };
    for (const Grade& g : grades) {
        zv::PostEffectSettings settings;
        for (int i = 0; i < 3; ++i) {
            settings.saturation[i] = g.saturation;
            settings.brightness[i] = g.brightness * g.tint[i];
        }
        settings.bloomGamma = g.bloomGamma;
        const std::string path = std::string("base/post/") + g.name + ".post";
        makeParent(path);
        report(settings.save(path), path);
    }
    // A rising and a falling sweep for warping in and snapping back, and a
    // rubber squeeze with a hiss for the mask.
    std::string path = "base/sound/portal/teleportin.wav";
    report(writeSound(path, 0.8f,
                      [](float t) { return std::sin(2 * pi * (200.0f + 900.0f * t) * t) * std::exp(-t * 3.0f) * 0.6f; }),
           path);
    path = "base/sound/portal/snapback.wav";
    report(writeSound(path, 0.8f,
                      [](float t) { return std::sin(2 * pi * (1100.0f - 900.0f * t) * t) * std::exp(-t * 3.0f) * 0.6f; }),
           path);
    for (const char* name : {"gasmaskon", "gasmaskoff"}) {
        const bool on = name[7] == 'n';
        path = std::string("base/sound/player/") + name + ".wav";
        report(writeSound(path, 0.4f,
                          [on](float t) {
                              const float squeeze = std::sin(2 * pi * (on ? 140.0f : 180.0f) * t) * std::exp(-t * 12.0f);
                              return 0.5f * squeeze + 0.3f * noiseAt(t, 5000.0f) * std::exp(-t * 8.0f);
                          }),
               path);
    }
    // Blur overlays: white where the screen blurs. Under water all of it;
    // the mask blurs its rim and darkens beyond its two lenses.
    path = "base/interface/underwaterblur.tga";
    report(writeImage(path, 64, 64, true, [](float, float) { return Colour{1.0f, 1.0f, 1.0f, 1.0f}; }), path);
    const auto lensDistance = [](float u, float v) {
        const float dx = std::fabs(u - 0.5f) - 0.22f;
        const float dy = (v - 0.5f) * 1.3f;
        return std::sqrt(dx * dx + dy * dy);
    };
    path = "base/interface/gasmask/gasmask.tga";
    report(writeImage(path, 256, 256, true,
                      [&](float u, float v) {
                          const float a = clamp01((lensDistance(u, v) - 0.2f) * 12.0f);
                          return Colour{0.05f, 0.05f, 0.04f, a};
                      }),
           path);
    path = "base/interface/gasmask/gasmask_blur.tga";
    report(writeImage(path, 128, 128, true,
                      [&](float u, float v) {
                          const float a = clamp01((lensDistance(u, v) - 0.12f) * 8.0f);
                          return Colour{1.0f, 1.0f, 1.0f, a};
                      }),
           path);
}

void buildMovie() {
    const std::string path = "base/video/trailer1.bik";
    makeParent(path);
    std::string fault;
    bool ok = zv::writeSampleMovie(path, 320, 240, 48, 24, fault, 440);
    if (!ok)
        std::fprintf(stderr, "content_builder: %s: %s\n", path.c_str(), fault.c_str());
    report(ok, path);
}

void buildInterface() {
    // The small buttons of the key-binding list.
    std::string path = "base/interface/menu/smallbutton_idle.tga";
    auto button = [](float glow) {
        return [glow](float u, float v) {
            const float edge = std::fmin(std::fmin(u, 1 - u) * 4.0f, std::fmin(v, 1 - v));
            const float a = clamp01(edge * 8.0f);
            return Colour{0.18f + glow * 0.5f, 0.22f + glow * 0.4f, 0.28f + glow * 0.2f, 0.4f + 0.5f * a};
        };
    };
    report(writeImage(path, 128, 32, true, button(0.0f)), path);
    path = "base/interface/menu/smallbutton_mouseover.tga";
    report(writeImage(path, 128, 32, true, button(0.6f)), path);
    // The arrows of the scrolling lists.
    auto arrow = [](bool up, float glow) {
        return [up, glow](float u, float v) {
            const float y = up ? v : 1 - v;
            const bool inside = y > 0.2f && y < 0.8f && std::fabs(u - 0.5f) < (0.8f - y) * 0.6f;
            return inside ? Colour{0.8f + glow * 0.2f, 0.8f + glow * 0.2f, 0.7f + glow * 0.3f, 1.0f}
                          : Colour{0, 0, 0, 0};
        };
    };
    // The overlay that fades in when the player has failed: the edges of the
    // screen darken to red.
    path = "base/interface/omfg.tga";
    report(writeImage(path, 256, 128, true,
                      [](float u, float v) {
                          const float edge = std::hypot(u - 0.5f, v - 0.5f) * 1.6f;
                          return Colour{0.45f, 0.02f, 0.02f, clamp01(edge * edge)};
                      }),
           path);
    // The menu's entries, its logo with the glow behind it, the eight gun
    // pictures the main page picks from and the gamma test ramp.
    auto mainButton = [](float glow) {
        return [glow](float u, float v) {
            const float fade = clamp01(std::fmin(u * 6.0f, (1 - u) * 1.5f)) * clamp01(std::fmin(v, 1 - v) * 8.0f);
            return Colour{0.2f + glow * 0.6f, 0.15f + glow * 0.35f, 0.1f + glow * 0.1f, fade * (0.35f + glow * 0.4f)};
        };
    };
    path = "base/interface/menu/mainbutton_idle.tga";
    report(writeImage(path, 256, 32, true, mainButton(0.0f)), path);
    path = "base/interface/menu/mainbutton_mouseover.tga";
    report(writeImage(path, 256, 32, true, mainButton(1.0f)), path);
    path = "base/interface/menu/menu_logo.tga";
    report(writeImage(path, 512, 128, true,
                      [](float u, float v) {
                          // Embers along a bar: the name is drawn by the menu's font.
                          const float bar = clamp01(1.0f - std::fabs(v - 0.7f) * 12.0f) * clamp01(std::fmin(u, 1 - u) * 6.0f);
                          const float ember = fractalNoise(u * 4, v, 8, 3, 171);
                          return Colour{0.9f, 0.45f + 0.3f * ember, 0.1f, bar * (0.5f + 0.5f * ember)};
                      }),
           path);
    path = "base/interface/menu/glow.tga";
    report(writeImage(path, 128, 128, true,
                      [](float u, float v) {
                          const float r = std::hypot(u - 0.5f, v - 0.5f) * 2.0f;
                          const float a = clamp01(1.0f - r);
                          return Colour{1.0f, 0.6f, 0.25f, a * a};
                      }),
           path);
    for (int gun = 1; gun <= 8; ++gun) {
        path = "base/interface/menu/menu_gun" + std::to_string(gun) + ".tga";
        const float tilt = 0.05f * static_cast<float>(gun - 4);
        report(writeImage(path, 512, 256, true,
                          [tilt](float u, float v) {
                              // A long barrel over a stock, in silhouette.
                              const float y = v + tilt * (u - 0.5f);
                              const bool barrel = u > 0.25f && u < 0.95f && std::fabs(y - 0.45f) < 0.025f;
                              const bool stock = u > 0.08f && u < 0.4f && y > 0.45f && y < 0.45f + (0.4f - u) * 0.5f;
                              return (barrel || stock) ? Colour{0.5f, 0.35f, 0.2f, 0.45f} : Colour{0, 0, 0, 0};
                          }),
               path);
    }
    path = "base/interface/gammaramp.tga";
    report(writeImage(path, 192, 32, false,
                      [](float u, float) {
                          const float g = std::floor(u * 6.0f) / 5.0f * 0.25f;
                          return Colour{g, g, g};
                      }),
           path);
    for (bool up : {true, false})
        for (bool rollover : {false, true}) {
            path = std::string("base/interface/levelselect/scroll") + (up ? "up" : "down") +
                   (rollover ? "_rollover" : "") + ".tga";
            report(writeImage(path, 32, 32, true, arrow(up, rollover ? 1.0f : 0.0f)), path);
        }
}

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

constexpr float minX = -0.92f, minY = -0.04f, minZ = -0.22f;
constexpr float cell = 0.02f;
constexpr int nx = 92, ny = 97, nz = 26;

bool write(const std::string& meshPath) {
    const auto at = [](int i, int j, int k) {
        return V3{minX + static_cast<float>(i) * cell, minY + static_cast<float>(j) * cell,
                  minZ + static_cast<float>(k) * cell};
    };
    const auto pointIndex = [](int i, int j, int k) { return (k * (ny + 1) + j) * (nx + 1) + i; };
    const auto cellIndex = [](int i, int j, int k) { return (k * ny + j) * nx + i; };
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
        p.insert(p.end(), {x.x, x.y, x.z});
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
    report(body::write(mesh), mesh);
    const std::string rigPath = "base/character/character.rig";
    std::ofstream rig(rigPath);
    rig << "MChunk body base/texturelib/character/body.mat\n";
    report(static_cast<bool>(rig), rigPath);

    // The player's body: 1.8 m tall (the demo doorways are 2.6 m high), the
    // eye 0.7 m above the body's centre.
    const std::string playerPath = "base/character/player.guy";
    std::ofstream player(playerPath);
    player << "// The player's body.\n"
              "Bounds -0.4 0 -0.4 0.4 1.8 0.4\n"
              "Head 0 0.7 0\n"
              "StepOffset 0.4\n"
              "Health 100\n"
              "MaxHealth 100\n"
              "WalkSpeed 2\n"
              "RunSpeed 5\n"
              "SprintSpeed 8\n"
              "JumpSpeed 8\n"
              "Team Team1\n"
              "AiConfig base/ai/player.aiconf\n";
    report(static_cast<bool>(player), playerPath);

    // The first character upgrade the upgrade menu offers: its keys override
    // the player's values.
    const std::string upgradePath = "base/character/player1.guy";
    std::ofstream upgrade(upgradePath);
    upgrade << "// The first character upgrade: tougher and quicker.\n"
               "MaxHealth 125\n"
               "Health 125\n"
               "SprintSpeed 9\n";
    report(static_cast<bool>(upgrade), upgradePath);
}

// ---------------------------------------------------------------------------
// Level geometry

using Vertex = tools::MeshVertex;

struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;

    // A quad from corner o along edges u and v (counter-clockwise seen from
    // the side the normal u x v points to); texture coordinates are the
    // corner's distance along the edges divided by scale.
    void quad(const float o[3], const float u[3], const float v[3], float scale, float uOffset = 0,
              float vOffset = 0) {
        const float lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        const float lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (lu <= 0.0f || lv <= 0.0f)
            return;
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const auto first = static_cast<std::uint32_t>(vertices.size());
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            Vertex x{};
            for (int a = 0; a < 3; ++a) {
                x.p[a] = o[a] + c[0] * u[a] + c[1] * v[a];
                x.n[a] = n[a] / ln;
                x.t[a] = u[a] / lu;
                x.b[a] = v[a] / lv;
            }
            x.uv[0] = (uOffset + c[0] * lu) / scale;
            x.uv[1] = (vOffset + c[1] * lv) / scale;
            vertices.push_back(x);
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.push_back(first + i);
    }

    // An axis-aligned box seen from outside, standing on y0.
    void box(float x0, float y0, float z0, float x1, float y1, float z1, float scale) {
        const float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
        const float faces[6][3][3] = {
            {{x1, y0, z1}, {0, 0, -dz}, {0, dy, 0}}, {{x0, y0, z0}, {0, 0, dz}, {0, dy, 0}},
            {{x0, y0, z1}, {dx, 0, 0}, {0, dy, 0}},  {{x1, y0, z0}, {-dx, 0, 0}, {0, dy, 0}},
            {{x0, y1, z1}, {dx, 0, 0}, {0, 0, -dz}}, {{x0, y0, z0}, {dx, 0, 0}, {0, 0, dz}},
        };
        for (const auto& f : faces)
            quad(f[0], f[1], f[2], scale);
    }
};

// A wall seen from inside a room: from (x0, z0) to (x1, z1) on the floor, up
// to height, facing to the right of the walking direction seen from above
// (walking +x it faces +z). Openings are [from, to] along the wall (metres
// from its start) up to their top.
struct Opening {
    float from, to, top;
};

void wall(Geometry& g, float x0, float z0, float x1, float z1, float height, std::vector<Opening> openings,
          float scale) {
    const float length = std::hypot(x1 - x0, z1 - z0);
    const float dir[2] = {(x1 - x0) / length, (z1 - z0) / length};
    std::sort(openings.begin(), openings.end(),
              [](const Opening& a, const Opening& b) { return a.from < b.from; });
    auto piece = [&](float s0, float s1, float y0, float y1) {
        if (s1 - s0 <= 0.0f || y1 - y0 <= 0.0f)
            return;
        const float o[3] = {x0 + dir[0] * s0, y0, z0 + dir[1] * s0};
        const float u[3] = {dir[0] * (s1 - s0), 0, dir[1] * (s1 - s0)};
        const float v[3] = {0, y1 - y0, 0};
        g.quad(o, u, v, scale, s0, y0);
    };
    float at = 0;
    for (const Opening& opening : openings) {
        piece(at, opening.from, 0, height);
        piece(opening.from, opening.to, opening.top, height);
        at = opening.to;
    }
    piece(at, length, 0, height);
}

struct Part {
    std::string chunk;
    std::string material;
    Geometry geometry;
};

void fillChunk(zv::MeshChunk& c, const Part& part) {
    const Geometry& g = part.geometry;
    c.name = part.chunk;
    tools::fillChunkArrays(c, g.vertices, g.indices);
}

// Writes the mesh and its .rig sidecar naming each chunk's material; the
// mesh carries the name the level stores for it.
zv::Ref<zv::Mesh> writeMesh(const std::string& path, const std::vector<Part>& parts) {
    makeParent(path);
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    bool first = true;
    for (const Part& part : parts) {
        if (part.geometry.indices.empty())
            continue;
        const std::uint32_t index = first ? 0 : mesh->addChunk();
        first = false;
        fillChunk(mesh->chunk(index), part);
    }
    zv::FileWriteStream out(path);
    if (!out.isOpen() || !mesh->write(out) || out.close() != 0) {
        report(false, path);
        return {};
    }
    mesh->setName(path);
    const std::string rigPath = path.substr(0, path.size() - 5) + ".rig";
    std::ofstream rig(rigPath);
    for (const Part& part : parts)
        if (!part.geometry.indices.empty())
            rig << "MChunk " << part.chunk << " " << part.material << "\n";
    report(static_cast<bool>(rig), rigPath);
    return mesh;
}

// ---------------------------------------------------------------------------
// Levels
//
// A level is planned as rooms (equal cells of a rectangle, as the room grid
// expects) joined by portals, then the objects placed in it. Each object kind
// is one function taking the plan; a kind added to the game gets its function
// here and a call in the levels that show it.

struct LevelPlan {
    std::string folder; // base/level/demo/<name>
    std::string name;
    std::string title;
    std::string briefing;
    std::vector<std::string> texts; // the level's texts, for its message table
    zv::Ref<zv::Level> level = zv::createLevel();
    std::vector<zv::Ref<zv::Room>> rooms;
    // Objects with bodies in the physics world, ended before it shuts down.
    std::vector<zv::Ref<zv::Object>> bodies;
};

// Places a world object of any kind; the level writer stores it when its kind
// is one the level file keeps. A kind's placing function builds the object
// with its settings and hands it here.
void addObject(LevelPlan& plan, const zv::Ref<zv::Object>& object) {
    if (object.isNull())
        return;
    object->setHandle(object);
    plan.level->allObjects.append(object);
}

// A room from its mesh; ids count from 1 in the order of addition.
void addRoom(LevelPlan& plan, const std::string& roomName, const std::vector<Part>& parts) {
    zv::Ref<zv::Mesh> mesh = writeMesh(plan.folder + "/rooms/" + roomName + ".mesh", parts);
    if (mesh.isNull())
        return;
    zv::Ref<zv::Room> room(new zv::Room);
    room->id = static_cast<std::int32_t>(plan.rooms.size() + 1);
    room->meshInstance = zv::MeshInstance::create(mesh, zv::Ref<zv::Mesh>());
    zv::Ref<zv::RoomObject> object(new zv::RoomObject);
    object->setRoom(room);
    addObject(plan, object);
    plan.level->rooms.append(object);
    plan.rooms.push_back(room);
}

// A portal between two rooms (indices into plan.rooms) through the four
// corners, in drawing order; the normal points from the first room into the
// second.
void addPortal(LevelPlan& plan, std::size_t a, std::size_t b, const float corners[4][3],
               const float normal[3]) {
    if (a >= plan.rooms.size() || b >= plan.rooms.size())
        return;
    zv::Ref<zv::Portal> portal(new zv::Portal);
    portal->roomA = plan.rooms[a];
    portal->roomB = plan.rooms[b];
    portal->normal = zv::Vector4(normal[0], normal[1], normal[2], 0);
    for (int i = 0; i < 4; ++i)
        portal->corners[i] = zv::Vector4(corners[i][0], corners[i][1], corners[i][2], 1);
    plan.rooms[a]->addPortal(portal);
    plan.rooms[b]->addPortal(portal);
    plan.level->portals.push_back(portal);
}

// A vertical portal in the plane x = at, over z0 ... z1 and y0 ... y1, from
// the room on the lower x side into the one on the higher.
void portalAcrossX(LevelPlan& plan, std::size_t a, std::size_t b, float at, float z0, float z1, float y0,
                   float y1) {
    const float corners[4][3] = {{at, y0, z0}, {at, y0, z1}, {at, y1, z1}, {at, y1, z0}};
    const float normal[3] = {1, 0, 0};
    addPortal(plan, a, b, corners, normal);
}

void portalAcrossZ(LevelPlan& plan, std::size_t a, std::size_t b, float at, float x0, float x1, float y0,
                   float y1) {
    const float corners[4][3] = {{x0, y0, at}, {x1, y0, at}, {x1, y1, at}, {x0, y1, at}};
    const float normal[3] = {0, 0, 1};
    addPortal(plan, a, b, corners, normal);
}

// Writes the level file, its message table (through the level writer, which
// asks for the level's texts) and its pictures.
void writeLevel(LevelPlan& plan, const std::function<Colour(float, float)>& briefing,
                const std::function<Colour(float, float)>& map) {
    const std::string path = plan.folder + "/" + plan.name + ".hab";
    makeParent(path);
    plan.level->title = plan.title;
    plan.texts.insert(plan.texts.begin(), {plan.title, plan.briefing});
    zv::languageControlCenter.table(zv::levelMessageTable).clear();
    zv::levelMessageTexts = [&plan](std::vector<std::string>& texts) {
        texts = plan.texts;
        return true;
    };
    {
        zv::FileWriteStream out(path);
        report(out.isOpen() && plan.level->write(out, false) && out.close() == 0, path);
    }
    zv::levelMessageTexts = nullptr;
    const std::string table = zv::messageTranslationPath(path);
    report(std::filesystem::exists(table), table);
    std::string picture = plan.folder + "/briefing.tga";
    report(writeImage(picture, 512, 256, false, briefing), picture);
    picture = plan.folder + "/" + plan.name + "_map.tga";
    report(writeImage(picture, 256, 256, false, map), picture);
}

// The materials of the demo levels (data/base/texturelib/demo/).
const std::string floorMaterial = "base/texturelib/demo/tiles.mat";
const std::string wallMaterial = "base/texturelib/demo/concrete.mat";
const std::string panelMaterial = "base/texturelib/demo/panel.mat";
const std::string groundMaterial = "base/texturelib/demo/ground.mat";
const std::string rockMaterial = "base/texturelib/demo/rock.mat";
const std::string crateMaterial = "base/texturelib/samples/crate.mat";

// ---- Movable props: crates and barrels

// The props' meshes stand on their origin, the middle of their base.
const std::string crateMesh = "base/props/crate.mesh";
const std::string barrelMesh = "base/props/barrel.mesh";
// The meshes as written, which the props are made from.
zv::Ref<zv::Mesh> crateModel, barrelModel;
constexpr float crateSize = 1.0f;
constexpr float barrelRadius = 0.3f;
constexpr float barrelHeight = 0.9f;

void buildPropMeshes() {
    Part crate{"crate", crateMaterial, {}};
    const float h = crateSize * 0.5f;
    crate.geometry.box(-h, 0, -h, h, crateSize, h, crateSize);
    crateModel = writeMesh(crateMesh, {crate});
    if (crateModel.isValid())
        crateModel->computeBounds();

    // A steel drum: sixteen staves with smooth normals and a plate at each
    // end.
    constexpr int sides = 16;
    Part drum{"drum", "base/texturelib/samples/brushed_steel.mat", {}};
    Part ends{"ends", "base/texturelib/samples/metal_plate.mat", {}};
    const auto ring = [](int i, float& x, float& z) {
        const float a = 2 * pi * static_cast<float>(i) / sides;
        x = barrelRadius * std::cos(a);
        z = barrelRadius * std::sin(a);
    };
    for (int i = 0; i < sides; ++i) {
        float x0, z0, x1, z1;
        ring(i, x0, z0);
        ring(i + 1, x1, z1);
        // Walked backwards round the ring so that the faces look outwards.
        const float o[3] = {x1, 0, z1}, u[3] = {x0 - x1, 0, z0 - z1}, v[3] = {0, barrelHeight, 0};
        const float circumference = 2 * pi * barrelRadius;
        drum.geometry.quad(o, u, v, circumference / 2, circumference * static_cast<float>(sides - 1 - i) / sides);
        Vertex* quad = &drum.geometry.vertices[drum.geometry.vertices.size() - 4];
        const float corner[4][2] = {{x1, z1}, {x0, z0}, {x0, z0}, {x1, z1}};
        for (int k = 0; k < 4; ++k) {
            quad[k].n[0] = corner[k][0] / barrelRadius, quad[k].n[1] = 0, quad[k].n[2] = corner[k][1] / barrelRadius;
            quad[k].t[0] = corner[k][1] / barrelRadius, quad[k].t[1] = 0,
            quad[k].t[2] = -corner[k][0] / barrelRadius;
        }
    }
    for (const bool top : {true, false}) {
        Geometry& g = ends.geometry;
        const auto centre = static_cast<std::uint32_t>(g.vertices.size());
        const float y = top ? barrelHeight : 0.0f;
        for (int i = -1; i < sides; ++i) {
            Vertex v{};
            if (i >= 0)
                ring(i, v.p[0], v.p[2]);
            v.p[1] = y;
            v.n[1] = top ? 1.0f : -1.0f;
            v.t[0] = 1;
            v.b[2] = top ? -1.0f : 1.0f;
            v.uv[0] = 0.5f + v.p[0], v.uv[1] = 0.5f - v.p[2];
            g.vertices.push_back(v);
        }
        for (int i = 0; i < sides; ++i) {
            const std::uint32_t a = centre + 1 + static_cast<std::uint32_t>(i);
            const std::uint32_t b = centre + 1 + static_cast<std::uint32_t>((i + 1) % sides);
            g.indices.insert(g.indices.end(), {centre, top ? b : a, top ? a : b});
        }
    }
    barrelModel = writeMesh(barrelMesh, {drum, ends});
    if (barrelModel.isValid())
        barrelModel->computeBounds();
}

// A mesh object made as MeshObject::init makes it from its file, but from the
// mesh just written: reading the file back would read the materials of its
// .rig, and they load and upload their textures, which needs GL. The level
// record names the mesh's file, from which the game loads it.
class BuiltProp : public zv::MeshObject {
public:
    // The mesh as the level loader reads it back (with its rig's materials,
    // whose physical material sets the body's damping), so that the record
    // written holds what a level read back writes.
    bool build(const zv::Ref<zv::Mesh>& mesh, std::uint16_t shapeKind, zv::PhysicsNodeDesc& desc) {
        if (!mMeshes.load(mesh->getFileName(), true, true, true))
            return false;
        return initPhysics(shapeKind, desc) && initMeshHugger();
    }
};

// A movable prop standing on the point given, turned about the vertical by
// degrees: a dynamic body of the mesh's shape kind (its bounding box, or the
// hull of its points). It is placed asleep, resting until something touches
// it.
void placeProp(LevelPlan& plan, const zv::Ref<zv::Mesh>& mesh, std::uint16_t shapeKind, float density, float x, float y,
               float z, float turn = 0.0f) {
    zv::PhysicsNodeDesc desc(1);
    desc.setDensity(density);
    if (desc.body.isValid())
        desc.body->wakeUpCounter = 0.0f;
    zv::Matrix4 pose;
    pose.setRotationAboutAxis(turn, 1);
    pose.M[12] = x, pose.M[13] = y, pose.M[14] = z;
    desc.setGlobalPose(pose);
    zv::Ref<BuiltProp> prop(new BuiltProp);
    if (mesh.isNull() || !prop->build(mesh, shapeKind, desc)) {
        std::fprintf(stderr, "content_builder: cannot place %s in %s\n",
                     mesh.isValid() ? mesh->getFileName().c_str() : "a prop", plan.name.c_str());
        prop.deleteObject();
        ++failures;
        return;
    }
    addObject(plan, prop);
    plan.bodies.push_back(prop);
}

void placeCrate(LevelPlan& plan, float x, float y, float z, float turn = 0.0f) {
    placeProp(plan, crateModel, zv::meshShapeBox, 300.0f, x, y, z, turn);
}

void placeBarrel(LevelPlan& plan, float x, float y, float z) {
    placeProp(plan, barrelModel, zv::meshShapeConvex, 400.0f, x, y, z);
}

// Ends the level's bodies (the physics world goes after them).
void endBodies(LevelPlan& plan) {
    for (zv::Ref<zv::Object>& body : plan.bodies)
        body.deleteObject();
    plan.bodies.clear();
}

// ---- The first level: the depot, indoors

constexpr float depotCell = 12.0f;  // each room is a 12 m square
constexpr float depotHeight = 4.0f; // floor to ceiling
constexpr float doorFrom = 5.0f;    // doorways in the shared walls, along z
constexpr float doorTo = 7.0f;
constexpr float doorTop = 2.6f;

// One room of the row: x from x0, z from 0, doorways on the sides named.
std::vector<Part> depotRoom(float x0, bool doorWest, bool doorEast, const std::string& walls,
                            const std::function<void(Geometry& fixtures)>& furnish) {
    const float x1 = x0 + depotCell, z1 = depotCell;
    Part floor{"floor", floorMaterial, {}}, wallPart{"walls", walls, {}},
        ceiling{"ceiling", wallMaterial, {}};
    const float fo[3] = {x0, 0, z1}, fu[3] = {depotCell, 0, 0}, fv[3] = {0, 0, -depotCell};
    floor.geometry.quad(fo, fu, fv, 2.0f);
    const float co[3] = {x0, depotHeight, 0}, cu[3] = {depotCell, 0, 0}, cv[3] = {0, 0, depotCell};
    ceiling.geometry.quad(co, cu, cv, 3.0f);
    Geometry& g = wallPart.geometry;
    // Walking each wall with the room on the right.
    wall(g, x0, z1, x0, 0, depotHeight,
         doorWest ? std::vector<Opening>{{z1 - doorTo, z1 - doorFrom, doorTop}} : std::vector<Opening>{},
         3.0f);
    wall(g, x1, 0, x1, z1, depotHeight,
         doorEast ? std::vector<Opening>{{doorFrom, doorTo, doorTop}} : std::vector<Opening>{}, 3.0f);
    wall(g, x0, 0, x1, 0, depotHeight, {}, 3.0f);
    wall(g, x1, z1, x0, z1, depotHeight, {}, 3.0f);
    Part fixtures{"fixtures", crateMaterial, {}};
    furnish(fixtures.geometry);
    return {floor, wallPart, ceiling, fixtures};
}

void depotRooms(LevelPlan& plan) {
    // The entry hall: bare; its crates are movable (depotProps).
    addRoom(plan, "hall", depotRoom(0, false, true, wallMaterial, [](Geometry&) {}));
    // The store: two rows of pillars and a loading platform.
    addRoom(plan, "store", depotRoom(depotCell, true, true, wallMaterial, [](Geometry& g) {
                for (float x : {depotCell + 3.0f, depotCell + 8.4f})
                    for (float z : {2.5f, 9.0f})
                        g.box(x, 0, z, x + 0.6f, depotHeight, z + 0.6f, 1.0f);
                g.box(depotCell + 4.0f, 0, 10.0f, depotCell + 8.0f, 0.8f, 11.8f, 1.2f);
            }));
    // The control room: panelled walls and a console.
    addRoom(plan, "control", depotRoom(2 * depotCell, true, false, panelMaterial, [](Geometry& g) {
                g.box(2 * depotCell + 9.0f, 0, 3.0f, 2 * depotCell + 10.0f, 1.1f, 9.0f, 1.0f);
                g.box(2 * depotCell + 10.0f, 0, 3.0f, 2 * depotCell + 10.4f, 2.0f, 9.0f, 1.0f);
            }));
    portalAcrossX(plan, 0, 1, depotCell, doorFrom, doorTo, 0, doorTop);
    portalAcrossX(plan, 1, 2, 2 * depotCell, doorFrom, doorTo, 0, doorTop);
}

// Crates stacked by the hall's walls, drums in the store and one beside the
// control room's console.
void depotProps(LevelPlan& plan) {
    const float h = crateSize * 0.5f;
    placeCrate(plan, 1.0f + h, 0, 1.0f + h);
    placeCrate(plan, 2.2f + h, 0, 1.1f + h, 8.0f);
    placeCrate(plan, 1.6f + h, crateSize, 1.05f + h, -5.0f);
    placeCrate(plan, 10.0f, 0, 10.0f, 30.0f);
    for (const float z : {1.0f, 1.7f})
        placeBarrel(plan, depotCell + 1.0f, 0, z);
    placeBarrel(plan, depotCell + 1.7f, 0, 1.0f);
    placeCrate(plan, depotCell + 10.5f, 0, 10.5f, 15.0f);
    placeBarrel(plan, 2 * depotCell + 8.2f, 0, 9.6f);
}

// A box-shaped trigger volume (half extents hx, hy, hz) at a point; its
// trigger is set up by the caller.
zv::Ref<zv::TriggerObject> addTriggerVolume(LevelPlan& plan, const std::string& name, float x, float y, float z,
                                            float hx, float hy, float hz) {
    zv::PhysicsNodeDesc desc(0);
    desc.addBox(hx, hy, hz, zv::Matrix4(), 0, true);
    desc.setPosition(zv::Vector4(x, y, z, 1.0f));
    zv::Ref<zv::TriggerObject> volume(new zv::TriggerObject);
    if (!volume->setShapesFromDesc(desc))
        return {};
    volume->setName(name);
    volume->setTrigger(zv::Ref<zv::Trigger>(new zv::Trigger));
    addObject(plan, volume);
    return volume;
}

// The depot's lever: the player inside is offered a use prompt; pulling it
// switches the store's light on, swings the door to the store open a moment
// later (its body wakes, then turns about the hinge) and sends an activate
// event to the alarm two seconds later, and the alarm shows the player a
// message.
void depotTriggers(LevelPlan& plan) {
    zv::Ref<zv::TriggerObject> lever =
        addTriggerVolume(plan, "depot_lever", depotCell * 0.5f, 1.0f, depotCell * 0.5f, 1.5f, 1.0f, 1.5f);
    zv::Ref<zv::TriggerObject> alarm =
        addTriggerVolume(plan, "depot_alarm", depotCell * 1.5f, 1.0f, depotCell * 0.5f, 0.5f, 0.5f, 0.5f);
    if (lever.isNull() || alarm.isNull())
        return;
    zv::Trigger& pull = *lever->getTrigger();
    pull.activation = zv::triggerPromptOnce;
    pull.usePrompt = "Pull the lever";
    pull.useTime = 0.5f;
    pull.addConnection("depot_alarm", zv::EventFactory::create(zv::eventActivate), 2.0f);
    pull.addConnection("depot_store_light", zv::EventFactory::create(zv::eventActivate), 0.2f);
    pull.addConnection("depot_door", zv::EventFactory::create(zv::eventActivate), 0.5f);
    zv::Ref<zv::Event> swing = zv::EventFactory::create(zv::eventForce);
    auto& turn = static_cast<zv::ForceEvent&>(*swing);
    // A turn about the world's up axis, given as a change of spin: the
    // leaf swings into the store, away from the hall, and the body's damping
    // brings it to rest about a right angle open.
    turn.frame = 3;
    turn.mode = 2;
    turn.direction = zv::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    turn.magnitude = 8.0f;
    pull.addConnection("depot_door", swing, 0.6f);
    zv::Trigger& ring = *alarm->getTrigger();
    ring.activatorFilter = zv::activatorNobody;
    zv::Ref<zv::Event> message = zv::EventFactory::create(zv::eventPlayerMessage);
    static_cast<zv::PlayerMessageEvent&>(*message).text = "The alarm sounds.";
    ring.addConnection("player", message, 0.0f);

    // Once every character the alarm addresses is down, the lever is
    // offered again.
    zv::Ref<zv::LogicTrigger> watch(new zv::LogicTrigger);
    watch->setName("depot_watch");
    watch->setPosition(zv::Vector4(depotCell * 1.5f, 2.0f, depotCell * 0.5f, 1.0f));
    watch->mode = zv::logicDecidedShare;
    watch->threshold = 1.0f;
    watch->watchName("depot_alarm");
    watch->targetName = "depot_lever";
    addObject(plan, watch);
}

// ---- Objects loaded from their files (machines, items, platforms): their
// meshes are read from disk with plain materials and no GL driver, within the
// physics world main starts.

// The physics world itself is started by main for all the levels.
void startPhysics() {
    static tools::NoDriver driver;
    static tools::PlainMaterialFiles files;
    zv::setGLDriverInfo(&driver);
    zv::setStreamReadArchive(&files);
}

// The bodies go before the world that holds them.
void endPhysics(LevelPlan& plan) {
    for (std::uint32_t i = 0; i < plan.level->allObjects.size(); ++i) {
        zv::Ref<zv::Object> object = plan.level->allObjects[i];
        if (object.isValid() && (object->isPhysical() || object->getKind() == zv::MachineObject::kind))
            object.deleteObject();
    }
    zv::Mesh::clearCache();
    zv::clearMaterialCache();
    zv::setStreamReadArchive(nullptr);
    zv::setGLDriverInfo(nullptr);
}

// A closed box mesh of one chunk, centred on the origin.
void writeBoxMesh(const std::string& path, float hx, float hy, float hz) {
    Part part{"box", crateMaterial, {}};
    part.geometry.box(-hx, -hy, -hz, hx, hy, hz, 1.0f);
    writeMesh(path, {part});
}

// The sample machine: a cart body and a lid hinged to it along the back
// edge. Its joint file names the hinge "0".
const std::string cartMachine = "base/machine/demo/cart.mach";

void writeCartMachine() {
    writeBoxMesh("base/machine/demo/cart_body.mesh", 0.8f, 0.4f, 0.5f);
    writeBoxMesh("base/machine/demo/cart_lid.mesh", 0.8f, 0.05f, 0.5f);
    std::vector<zv::Ref<zv::MeshObject>> parts;
    for (auto [mesh, y] : {std::pair{"base/machine/demo/cart_body.mesh", 0.4f},
                           std::pair{"base/machine/demo/cart_lid.mesh", 0.85f}}) {
        zv::PhysicsNodeDesc desc(1);
        desc.setDensity(20.0f);
        desc.setPosition(zv::Vector4(0.0f, y, 0.0f, 1.0f));
        parts.push_back(zv::MeshObject::create(mesh, zv::meshShapeBox, desc));
    }
    bool ok = parts[0].isValid() && parts[1].isValid();
    if (ok) {
        zv::MachineJointRecord hinge;
        hinge.part0 = 1;
        hinge.part1 = 2;
        hinge.frame0.M[13] = 0.4f; // the body's top, back edge
        hinge.frame0.M[14] = -0.5f;
        hinge.frame1.M[13] = -0.05f;
        hinge.frame1.M[14] = -0.5f;
        zv::FileWriteStream out(cartMachine);
        ok = out.isOpen() &&
             zv::writeMachineFile(out, zv::levelFileVersion, {{1, parts[0].get()}, {2, parts[1].get()}}, {hinge}) &&
             out.close() == 0;
    }
    report(ok, cartMachine);
    for (zv::Ref<zv::MeshObject>& part : parts)
        part.deleteObject();
    const std::string joints = zv::machineJointFileName(cartMachine);
    std::ofstream text(joints);
    text << "RevoluteJoint 0 {\n    Limit -100 0\n}\n";
    report(static_cast<bool>(text), joints);
}

void placeMachine(LevelPlan& plan, const std::string& file, float x, float y, float z) {
    zv::Ref<zv::MachineObject> machine = zv::MachineObject::create(file);
    if (machine.isNull()) {
        report(false, file);
        return;
    }
    machine->setPosition(zv::Vector4(x, y, z, 1.0f));
    addObject(plan, machine);
}

// The item's mesh is made here when the content has none.
void placeItem(LevelPlan& plan, zv::ItemType type, const std::string& mesh, float x, float y, float z) {
    if (!std::filesystem::exists(mesh))
        writeBoxMesh(mesh, 0.3f, 0.08f, 0.05f);
    zv::Ref<zv::ItemObject> item = zv::ItemObject::create(type);
    if (item.isNull()) {
        report(false, mesh);
        return;
    }
    item->setPosition(zv::Vector4(x, y, z, 1.0f));
    addObject(plan, item);
}

// A platform stands until a move event sends it somewhere.
zv::Ref<zv::PlatformObject> placePlatform(LevelPlan& plan, const std::string& mesh, float x, float y, float z) {
    if (!std::filesystem::exists(mesh))
        writeBoxMesh(mesh, 1.5f, 0.2f, 1.5f);
    zv::Ref<zv::PlatformObject> platform(new zv::PlatformObject);
    if (!platform->initFromFile(mesh, zv::meshShapeBox)) {
        report(false, mesh);
        platform.deleteObject();
        return {};
    }
    platform->setPosition(zv::Vector4(x, y, z, 1.0f));
    addObject(plan, platform);
    return platform;
}

// Glue that makes the named child follow the named parent, keeping the
// offset the two have when the level starts.
void placeGlue(LevelPlan& plan, const std::string& child, const std::string& parent) {
    zv::Ref<zv::GlueObject> glue = zv::GlueObject::create(child, parent);
    if (glue.isNull())
        return;
    glue->setKeepOffset(true);
    addObject(plan, glue);
}

// A group of trees: it gathers the trees of a stand into one object. The
// level has no trees yet, so the group stands empty where they will grow.
void placeGroup(LevelPlan& plan, const zv::Vector4& at) {
    zv::Ref<zv::GroupObject> group = zv::GroupObject::create();
    group->setPosition(at);
    addObject(plan, group);
}

// Placed objects build their bodies in a physics world and sound objects
// load their effects: both are started while the levels are made.
bool soundStarted = false;


// A door's level record without its mesh loaded (that needs the GL context
// for the materials): exactly a door's record, the mesh object's head, shape
// kind, body description (shapes are built again from the mesh) and mesh
// file name. The game builds the door and its hinge when it loads the level.
// A placed object whose record carries a body description: where the
// object stands is the description's pose.
class DescribedPlacement : public zv::Object {
public:
    DescribedPlacement() { makeUniqueName(); }
    explicit DescribedPlacement(std::int32_t bodyKind) : mDesc(bodyKind) { makeUniqueName(); }
    zv::Vector4 getPosition() const override { return mDesc.getPosition(); }
    void setPosition(const zv::Vector4& at) override { mDesc.setPosition(at); }
    void setTransform(const zv::Matrix4& m) override { mDesc.setGlobalPose(m); }
    zv::Matrix4 getTransform() const override { return mDesc.getGlobalPose(); }

protected:
    zv::PhysicsNodeDesc mDesc;
};

class DoorPlacement final : public DescribedPlacement {
public:
    DoorPlacement(const std::string& mesh, const zv::Vector4& at) : DescribedPlacement(1), mMesh(mesh) {
        mDesc.setDensity(5.0f);
        mDesc.setPosition(at);
        // The damping the door's box takes from its mesh's (plain, wooden)
        // material when the level is read back.
        mDesc.body->linearDamping = zv::getMaterialLinearDamping(zv::madeOfWood);
        mDesc.body->angularDamping = zv::getMaterialAngularDamping(zv::madeOfWood);
    }
    zv::ObjectKind getKind() const override { return zv::DoorObject::kind; }
    const char* getTypeName() const override { return "Door"; }
    bool writeLevel(zv::FileWriteStream& out) override {
        const bool ok = Object::writeLevel(out);
        zv::writeValue(out, static_cast<std::uint16_t>(zv::meshShapeBox));
        mDesc.write(out);
        zv::writeString(out, mMesh);
        return ok;
    }

private:
    std::string mMesh;
};

// A door in a doorway, hinged at the edge that stands at the given point
// (the leaf reaches 1.9 m along +z from it) and named so triggers can swing
// it.
void placeDoor(LevelPlan& plan, const std::string& name, const zv::Vector4& at) {
    const std::string mesh = plan.folder + "/props/door.mesh";
    Part leaf{"door", crateMaterial, {}};
    leaf.geometry.box(-0.05f, -1.25f, 0.0f, 0.05f, 1.25f, 1.9f, 1.0f);
    if (writeMesh(mesh, {leaf}).isNull())
        return;
    zv::Ref<zv::Object> door(new DoorPlacement(mesh, at));
    door->setName(name);
    addObject(plan, door);
}

// A point light; one placed off waits for an activate event.
zv::Ref<zv::LightObject> placeLight(LevelPlan& plan, const zv::Vector4& at, float r, float g, float b,
                                    bool on = true) {
    zv::Ref<zv::LightObject> light = zv::LightObject::create();
    light->getLight()->setColor(r, g, b);
    light->getLight()->setRadius(10.0f);
    light->setPosition(at);
    if (!on)
        light->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
    addObject(plan, light);
    return light;
}

void placeSound(LevelPlan& plan, const std::string& file, const zv::Vector4& at) {
    if (!soundStarted) {
        std::fprintf(stderr, "content_builder: no sound device, %s is not placed\n", file.c_str());
        return;
    }
    zv::Ref<zv::SoundObject> sound = zv::SoundObject::createFromFile(file);
    if (sound.isNull()) {
        report(false, file);
        return;
    }
    sound->getSound()->setLoop(true);
    sound->setPlayOnAdd(true);
    sound->setPosition(at);
    addObject(plan, sound);
}

// ---- The player start

// Where the player starts and which way he looks: the player's level record
// (its position and the pitch and yaw of its view). The game makes the
// player from it and from base/character/player.guy.
class PlayerStart : public zv::Object {
public:
    PlayerStart(const zv::Vector4& at, float yawDegrees) : mAt(at), mYaw(yawDegrees) {}
    zv::ObjectKind getKind() const override { return 6; }
    zv::Vector4 getPosition() const override { return mAt; }
    void setPosition(const zv::Vector4& p) override { mAt = p; }
    void setTransform(const zv::Matrix4& m) override { mAt = m.column(3); }
    zv::Matrix4 getTransform() const override {
        zv::Matrix4 m;
        m.setTranslation(zv::Vector3(mAt.x, mAt.y, mAt.z));
        return m;
    }
    bool isSavable() const override { return true; }
    bool writeLevel(zv::FileWriteStream& out) override {
        bool ok = zv::Object::writeLevel(out);
        for (float v : {mAt.x, mAt.y, mAt.z, 0.0f, mYaw})
            ok = zv::writeValue(out, v) && ok;
        return ok;
    }

private:
    zv::Vector4 mAt;
    float mYaw;
};

// The yaw looks along -z at 0 and along +x at -90.
void placePlayerStart(LevelPlan& plan, const zv::Vector4& at, float yawDegrees) {
    addObject(plan, zv::Ref<zv::Object>(new PlayerStart(at, yawDegrees)));
}

// An invisible wall (player-blocking group 14) of the given half size.
void placeWall(LevelPlan& plan, const zv::Vector4& centre, const zv::Vector4& halfExtents) {
    zv::Ref<zv::WallObject> wall(new zv::WallObject);
    zv::Matrix4 pose;
    pose.setTranslation(zv::Vector3(centre.x, centre.y, centre.z));
    if (wall->initWall(halfExtents, pose, zv::WallObject::defaultGroup))
        addObject(plan, wall);
}

// The block a wall shows when it is drawn: a unit cube about its middle,
// which the wall stretches to its size.
const std::string wallBlockMesh = "base/prop/block/block.mesh";

void writeWallBlockMesh() {
    Part part{"block", wallMaterial, {}};
    part.geometry.box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 1.0f);
    writeMesh(wallBlockMesh, {part});
}

// A wall drawn as the stretched block: an ordinary collision box.
void placeBlockWall(LevelPlan& plan, const zv::Vector4& centre, const zv::Vector4& halfExtents) {
    zv::Ref<zv::WallObject> wall(new zv::WallObject);
    zv::Matrix4 pose;
    pose.setTranslation(zv::Vector3(centre.x, centre.y, centre.z));
    if (!wall->initWall(halfExtents, pose, zv::WallObject::defaultGroup))
        return;
    wall->showBlock();
    addObject(plan, wall);
}

// The building blocks: a grid cell's worth of room standing on its origin
// (the floor of its storey) with a wall of the demo concrete, and a flat
// roof slab of the panel material.
const std::string buildingBlockMesh = "base/prop/building/room.mesh";
const std::string buildingRoofMesh = "base/prop/building/roof.mesh";
constexpr float buildingGrid = 4.0f;

void writeBuildingBlocks() {
    const float h = 0.5f * buildingGrid;
    Part walls{"walls", wallMaterial, {}};
    walls.geometry.box(-h, 0.0f, -h, h, buildingGrid - 0.2f, h, 1.0f);
    writeMesh(buildingBlockMesh, {walls});
    Part roof{"roof", panelMaterial, {}};
    roof.geometry.box(-h, 0.0f, -h, h, 0.3f, h, 1.0f);
    writeMesh(buildingRoofMesh, {roof});
}

// A small two-storey house of blocks: two rooms side by side, one above,
// roof slabs on top. It is one static mesh and one collider in the game.
void placeBuilding(LevelPlan& plan, float x, float y, float z) {
    zv::Ref<zv::BuildingObject> house(new zv::BuildingObject);
    house->setGrid(buildingGrid, 1.0f);
    bool ok = house->addBlock(1, 0, 0, 0, buildingGrid, buildingBlockMesh) &&
              house->addBlock(1, 1, 0, 1, buildingGrid, buildingBlockMesh) &&
              house->addBlock(2, 0, 0, 2, buildingGrid, buildingBlockMesh) &&
              house->addBlock(3, 0, 0, 0, 0.3f, buildingRoofMesh) &&
              house->addBlock(3, 1, 0, 0, 0.3f, buildingRoofMesh);
    if (!ok) {
        report(false, buildingBlockMesh);
        house.deleteObject();
        return;
    }
    zv::Matrix4 at;
    at.setTranslation(zv::Vector3(x, y, z));
    house->finish(at);
    addObject(plan, house);
}

// A video camera looking along the hall. It starts switched off (the
// monitors show black) until an activate event turns it on: an active
// camera draws the scene a second time every frame.
void placeVideoCamera(LevelPlan& plan, const zv::Vector4& at, float turn) {
    zv::Ref<zv::VideoCameraObject> camera(new zv::VideoCameraObject);
    if (!camera->setup(256, 128, 60.0f, 0.1f)) {
        report(false, "video camera");
        camera.deleteObject();
        return;
    }
    zv::Matrix4 pose;
    pose.setRotationAboutAxis(turn, 1);
    pose.setTranslation(zv::Vector3(at.x, at.y, at.z));
    camera->setTransform(pose);
    addObject(plan, camera);
}

// The destruction layer's files: a crate cut into eight chunks, the two
// impact emitters and the footstep force field.
const std::string apexCrate = "base/apex/demo/crate.pda";

void writeBinary(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    report(out.good(), path);
}

void writeApexContent() {
    std::vector<float> box;
    for (int c = 0; c < 8; ++c)
        box.insert(box.end(), {c & 4 ? 0.5f : -0.5f, c & 2 ? 1.0f : 0.0f, c & 1 ? 0.5f : -0.5f});
    std::vector<std::uint8_t> bytes;
    NxWriteChunkedMesh("ZVDA", tools::splitIntoGrid(box, 2, 2, 2, 40.0f, crateMaterial), bytes);
    writeBinary(apexCrate, bytes);
    NxEmitterAssetData explosions;
    for (const char* name : {"none", "grenade", "artillery", "artilleryMuzzle", "gunMuzzle", "burn", "burnFlesh",
                             "horse", "tinyForce", "largeForce"})
        explosions.sets.push_back({name, 24, 6.0f, 1.5f, 0.0f});
    NxWriteEmitterAsset(explosions, bytes);
    writeBinary("base/apex/impact_emitters/explosivesEmitter.iea", bytes);
    NxEmitterAssetData bullets;
    for (int i = 0; i <= 12; ++i)
        bullets.sets.push_back({std::to_string(i), 6, 3.0f, 0.6f, 0.0f});
    NxWriteEmitterAsset(bullets, bytes);
    writeBinary("base/apex/impact_emitters/smallArmsEmitter.iea", bytes);
    NxForceFieldDesc field;
    field.kernelConstant = NxVec3(0.0f, 4.0f, 0.0f);
    field.extents = NxVec3(0.3f, 0.2f, 0.3f);
    NXU::writeCollection({field}, bytes);
    writeBinary("base/apex/footstep.pff", bytes);
}

// A crate that breaks into its chunks (only while "UseApex" is on).
void placeApexCrate(LevelPlan& plan, float x, float y, float z) {
    zv::Ref<zv::ApexObject> crate(new zv::ApexObject);
    zv::Matrix4 pose;
    pose.setTranslation(zv::Vector3(x, y, z));
    crate->setTransform(pose);
    crate->setAssetName(apexCrate);
    addObject(plan, crate);
}

// A destructable with its three conditions; a shot of 60 hurts it.
void placeDestructable(LevelPlan& plan, float x, float y, float z) {
    zv::Ref<zv::DestructableObject> target(new zv::DestructableObject);
    zv::Matrix4 pose;
    pose.setTranslation(zv::Vector3(x, y, z));
    target->setTransform(pose);
    target->setup("", "", "", 100.0f, 50.0f, 1.0f, 0.0f);
    addObject(plan, target);
}

// A body lying where it fell: a frozen corpse ragdoll of the generated
// character, its bones at their bind pose laid flat on the floor.
void placeRagdoll(LevelPlan& plan, const zv::Vector4& at) {
    namespace body = cindervale::character;
    zv::Ref<zv::Mesh> mesh = zv::Mesh::load("base/character/character.mesh", false);
    if (mesh.isNull()) {
        report(false, "base/character/character.mesh");
        return;
    }
    zv::Ref<zv::Pose> pose(new zv::Pose);
    pose->resize(static_cast<std::uint16_t>(body::boneCount));
    // Lying on its back: the model's up axis along the floor's +x, its face
    // turned up, its arms out along z.
    zv::Matrix4 lying;
    lying.setAxes(zv::Vector4(0, 0, 1, 0), zv::Vector4(1, 0, 0, 0), zv::Vector4(0, 1, 0, 0),
                  zv::Vector3(at.x, at.y + 0.15f, at.z));
    for (int b = 0; b < body::boneCount; ++b) {
        float p[3];
        body::bindPosition(b, p);
        zv::Matrix4 bone;
        bone.setTranslation(zv::Vector3(p[0], p[1], p[2]));
        zv::Matrix4::multiply(pose->bone(static_cast<std::uint32_t>(b)).world, lying, bone);
    }
    zv::Ref<zv::Object> ragdoll = zv::createPosedRagdoll(
        zv::MeshInstance::create(mesh, zv::Ref<zv::Mesh>()), pose, "base/character/anim/character.skel",
        zv::Vector4(at.x + 0.9f, at.y + 0.15f, at.z, 1.0f), 1.2f, true);
    addObject(plan, ragdoll);
}

// ---- Time portals

// The portal's sphere, radius 1.5 about its origin, in latitude bands; the
// portal scales it from nothing to this size as it opens.
const std::string portalSphereMesh = "base/prop/portal/portalsphere.mesh";
constexpr float portalSphereRadius = 1.5f;

void writePortalSphere() {
    Part sphere{"sphere", "base/prop/portal/timeportal.mat", {}};
    Geometry& g = sphere.geometry;
    constexpr int bands = 12, segments = 24;
    for (int i = 0; i <= bands; ++i) {
        const float lat = pi * static_cast<float>(i) / bands; // from the top
        for (int j = 0; j <= segments; ++j) {
            const float lon = 2 * pi * static_cast<float>(j) / segments;
            Vertex v{};
            const float n[3] = {std::sin(lat) * std::cos(lon), std::cos(lat), std::sin(lat) * std::sin(lon)};
            for (int a = 0; a < 3; ++a) {
                v.n[a] = n[a];
                v.p[a] = n[a] * portalSphereRadius;
            }
            v.t[0] = -std::sin(lon), v.t[2] = std::cos(lon);
            v.b[1] = 1;
            v.uv[0] = static_cast<float>(j) / segments;
            v.uv[1] = static_cast<float>(i) / bands;
            g.vertices.push_back(v);
        }
    }
    for (int i = 0; i < bands; ++i)
        for (int j = 0; j < segments; ++j) {
            const auto a = static_cast<std::uint32_t>(i * (segments + 1) + j);
            const auto b = a + segments + 1;
            g.indices.insert(g.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    writeMesh(portalSphereMesh, {sphere});
}

// A portal's level record without its sphere loaded (the materials want a
// GL context): the object head, a static body of one sphere shape, and the
// enemy flag. The game loads the sphere when it reads the record.
class PortalPlacement final : public DescribedPlacement {
public:
    explicit PortalPlacement(const zv::Vector4& at) {
        // As a read portal keeps its sphere: the portal's own material, and
        // answering rays without colliding, so the level writes back as read.
        const zv::Ref<NxShapeDesc> shape =
            mDesc.addSphere(portalSphereRadius, zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f), 11, false);
        if (shape.isValid())
            shape->shapeFlags |= NX_SF_DISABLE_COLLISION;
        mDesc.setPosition(at);
    }
    zv::ObjectKind getKind() const override { return zv::TimePortalObject::kind; }
    const char* getTypeName() const override { return "TimePortalObject"; }
    bool writeLevel(zv::FileWriteStream& out) override {
        const bool ok = Object::writeLevel(out);
        mDesc.write(out);
        zv::writeValue(out, std::uint8_t(0));
        return ok;
    }
};

// A time portal that a trigger opens as the level starts by sending it the
// next-level event with its destination.
void placeTimePortal(LevelPlan& plan, const std::string& name, const zv::Vector4& at, const std::string& destination) {
    zv::Ref<zv::Object> portal(new PortalPlacement(at));
    portal->setName(name);
    addObject(plan, portal);
    zv::Ref<zv::TriggerObject> opener = addTriggerVolume(plan, name + "_opener", at.x, at.y, at.z, 0.5f, 0.5f, 0.5f);
    if (opener.isNull())
        return;
    zv::Trigger& start = *opener->getTrigger();
    start.activation = zv::triggerAuto;
    start.activatorFilter = zv::activatorNobody;
    zv::Ref<zv::Event> next = zv::EventFactory::create(zv::eventNextLevel);
    static_cast<zv::NextLevelEvent&>(*next).text = destination;
    start.addConnection(name, next, 0.0f);
}

void buildDepot() {
    LevelPlan plan;
    plan.name = "depot";
    plan.folder = "base/level/demo/depot";
    plan.title = "The Depot";
    plan.briefing = "Find the way through the depot to the control room.";
    plan.level->environmentName = "base/sky/dusk/environment.env";
    depotRooms(plan);
    // Props read their meshes back as the loader does.
    startPhysics();
    depotProps(plan);
    depotTriggers(plan);
    placePlayerStart(plan, zv::Vector4(0.3f * depotCell, 1.0f, 0.7f * depotCell, 1.0f), -90.0f);
    writeCartMachine();
    placeMachine(plan, cartMachine, 6.0f, 0.0f, 5.0f);
    placeItem(plan, 1, "base/weapon/coltnavy/colt_npc.mesh", depotCell + 6.0f, 0.1f, 6.0f);
    if (zv::Ref<zv::PlatformObject> lift =
            placePlatform(plan, "base/level/demo/depot/lift.mesh", 2 * depotCell + 4.0f, 0.2f, 6.0f);
        lift.isValid()) {
        // A warning lamp rides the lift.
        lift->setName("depot_lift");
        placeLight(plan, zv::Vector4(2 * depotCell + 4.0f, 1.2f, 7.2f, 1.0f), 1.0f, 0.4f, 0.1f)
            ->setName("depot_lift_lamp");
        placeGlue(plan, "depot_lift_lamp", "depot_lift");
    }
    placeDoor(plan, "depot_door", zv::Vector4(depotCell, 1.25f, doorFrom + 0.05f, 1.0f));
    placeLight(plan, zv::Vector4(0.5f * depotCell, depotHeight - 0.5f, 0.5f * depotCell, 1.0f), 1.0f, 0.85f, 0.6f);
    placeLight(plan, zv::Vector4(1.5f * depotCell, depotHeight - 0.5f, 0.5f * depotCell, 1.0f), 0.7f, 0.85f, 1.0f, false)
        ->setName("depot_store_light");
    placeSound(plan, "base/sound/ambient/hum.wav",
               zv::Vector4(2.5f * depotCell, 1.0f, 0.5f * depotCell, 1.0f));
    placeVideoCamera(plan, zv::Vector4(0.5f, depotHeight - 0.5f, 0.5f, 1.0f), -135.0f);
    writeWallBlockMesh();
    placeBlockWall(plan, zv::Vector4(2.0f, 0.5f, depotCell - 1.0f, 1.0f), zv::Vector4(1.0f, 0.5f, 0.4f, 0.0f));
    writeApexContent();
    placeApexCrate(plan, 4.0f, 0.0f, 8.0f);
    placeDestructable(plan, 5.0f, 0.0f, 8.5f);
    placeRagdoll(plan, zv::Vector4(depotCell + 3.0f, 0.0f, 9.0f, 1.0f));
    // The way on to the ridge: the time portal "depot_portal" in the
    // control room's far corner, (29.5, 2.0, 9.8), open from the start with
    // the destination "base/level/demo/ridge/ridge.hab". The warp begins when
    // the eye is within 5 of the portal's centre and takes 4.6 s, so the
    // hall's lever, the store and the control room's doorway (x up to 24.5
    // along z 6) stay out of its reach: the player reaches the portal only by
    // making for it.
    writePortalSphere();
    placeTimePortal(plan, "depot_portal", zv::Vector4(2 * depotCell + 5.5f, 2.0f, 9.8f, 1.0f),
                    "base/level/demo/ridge/ridge.hab");
    // Rooms are the only object kind so far. Each kind that lands gets its
    // placing function beside depotRooms (crates and barrels, doors, lights,
    // sound objects, trigger volumes, the player start, the time portal to
    // the ridge ...), called here with its places in the rooms above.
    writeLevel(
        plan,
        [](float u, float v) {
            // A corridor drawn in perspective: lit floor, dark walls.
            const float depth = std::fabs(v - 0.45f) + std::fabs(u - 0.5f) * 0.5f;
            const float g = clamp01(0.15f + depth * 0.8f);
            const bool door = std::fabs(u - 0.5f) < 0.05f && v > 0.35f && v < 0.6f;
            return door ? Colour{0.95f, 0.8f, 0.45f} : Colour{g * 0.7f, g * 0.75f, g * 0.85f};
        },
        [](float u, float v) {
            // The plan from above: three rooms in a row with their doorways.
            const float x = u * 3 * depotCell, z = v * 3 * depotCell - depotCell;
            if (z < 0 || z > depotCell)
                return Colour{0.08f, 0.09f, 0.1f};
            const float cellX = std::fmod(x, depotCell);
            const bool wallLine =
                cellX < 0.25f || cellX > depotCell - 0.25f || z < 0.25f || z > depotCell - 0.25f;
            const bool doorway = z > doorFrom && z < doorTo && x > 1 && x < 3 * depotCell - 1;
            if (wallLine && !doorway)
                return Colour{0.85f, 0.85f, 0.8f};
            return Colour{0.25f, 0.3f, 0.35f};
        });
    endPhysics(plan);
    endBodies(plan);
}

// ---- The levels the menu starts

// New game starts the depot, kept a second time under the name the menu's
// new-game entry starts; the developer chapter list offers both demo levels.
void buildMenuLevels() {
    const std::string from = "base/level/demo/depot/";
    const std::string to = "base/level/zuv/";
    makeFolder(to);
    const std::pair<std::string, std::string> files[] = {
        {"depot.hab", "bighorn.hab"}, {"depot.csv", "bighorn.csv"}, {"briefing.tga", "briefing.tga"},
        {"depot_map.tga", "bighorn_map.tga"}};
    for (const auto& [source, target] : files) {
        std::error_code error;
        std::filesystem::copy_file(from + source, to + target, std::filesystem::copy_options::overwrite_existing,
                                   error);
        report(!error, to + target);
    }
    const std::string list = "base/level/chapterList.cfg";
    const std::string text = zv::formatChapterList(zv::demoChapterList());
    std::FILE* out = std::fopen(list.c_str(), "wb");
    bool written = out != nullptr;
    if (out) {
        written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        written = std::fclose(out) == 0 && written;
    }
    report(written, list);
}

// ---- The second level: the ridge, outdoors

constexpr float ridgeCell = 32.0f; // a 2 x 2 grid of 32 m squares
constexpr int ridgeSteps = 16;     // ground quads along each side of a room

// The ground height: one rolling function over the whole level, so that the
// rooms' edges meet.
float ridgeHeight(float x, float z) {
    const float u = x / (2 * ridgeCell), v = z / (2 * ridgeCell);
    const float ridge = 3.5f * std::exp(-std::pow((u - 0.7f) * 4.0f, 2.0f));
    return ridge + 1.5f * (fractalNoise(u, v, 3, 3, 121) - 0.5f);
}

// How much rock shows through the grass: the steepness of the ground.
float ridgeRock(float x, float z) {
    const float d = 0.5f;
    const float gx = (ridgeHeight(x + d, z) - ridgeHeight(x - d, z)) / (2 * d);
    const float gz = (ridgeHeight(x, z + d) - ridgeHeight(x, z - d)) / (2 * d);
    return clamp01((std::hypot(gx, gz) - 0.15f) * 3.0f);
}

std::vector<Part> ridgeRoom(int column, int row) {
    const float x0 = column * ridgeCell, z0 = row * ridgeCell;
    Part ground{"ground", groundMaterial, {}};
    Geometry& g = ground.geometry;
    const float step = ridgeCell / ridgeSteps;
    for (int j = 0; j <= ridgeSteps; ++j)
        for (int i = 0; i <= ridgeSteps; ++i) {
            const float x = x0 + i * step, z = z0 + j * step;
            Vertex v{};
            v.p[0] = x, v.p[1] = ridgeHeight(x, z), v.p[2] = z;
            const float d = 0.25f;
            const float gx = (ridgeHeight(x + d, z) - ridgeHeight(x - d, z)) / (2 * d);
            const float gz = (ridgeHeight(x, z + d) - ridgeHeight(x, z - d)) / (2 * d);
            const float length = std::sqrt(gx * gx + 1 + gz * gz);
            v.n[0] = -gx / length, v.n[1] = 1 / length, v.n[2] = -gz / length;
            const float tl = std::sqrt(1 + gx * gx), bl = std::sqrt(1 + gz * gz);
            v.t[0] = 1 / tl, v.t[1] = gx / tl, v.t[2] = 0;
            v.b[0] = 0, v.b[1] = -gz / bl, v.b[2] = -1 / bl;
            v.uv[0] = x / 4.0f, v.uv[1] = -z / 4.0f;
            g.vertices.push_back(v);
        }
    for (int j = 0; j < ridgeSteps; ++j)
        for (int i = 0; i < ridgeSteps; ++i) {
            const auto a = static_cast<std::uint32_t>(j * (ridgeSteps + 1) + i), b = a + ridgeSteps + 1;
            for (std::uint32_t k : {a, b, a + 1, a + 1, b, b + 1})
                g.indices.push_back(k);
        }
    // Rock walls on the outer edges keep the walk inside the level.
    Part rocks{"rocks", rockMaterial, {}};
    const float x1 = x0 + ridgeCell, z1 = z0 + ridgeCell;
    if (column == 0)
        wall(rocks.geometry, x0, z1, x0, z0, 6.0f, {}, 4.0f);
    if (column == 1)
        wall(rocks.geometry, x1, z0, x1, z1, 6.0f, {}, 4.0f);
    if (row == 0)
        wall(rocks.geometry, x0, z0, x1, z0, 6.0f, {}, 4.0f);
    if (row == 1)
        wall(rocks.geometry, x1, z1, x0, z1, 6.0f, {}, 4.0f);
    for (Vertex& v : rocks.geometry.vertices)
        v.p[1] += v.p[1] > 0.5f ? ridgeHeight(v.p[0], v.p[2]) : ridgeHeight(v.p[0], v.p[2]) - 1.0f;
    // A few boulders; the hut stands in the far corner.
    Part props{"props", crateMaterial, {}};
    for (int k = 0; k < 3; ++k) {
        const float bx = x0 + 6 + 20 * latticeValue(column * 7 + k, row, 1 << 20, 131);
        const float bz = z0 + 6 + 20 * latticeValue(column * 7 + k, row + 3, 1 << 20, 131);
        const float size = 0.8f + 1.2f * latticeValue(k, column + 2 * row, 1 << 20, 137);
        const float y = ridgeHeight(bx, bz) - 0.3f;
        rocks.geometry.box(bx, y, bz, bx + size, y + size, bz + size * 1.3f, 2.0f);
    }
    if (column == 1 && row == 1) {
        const float hx = x0 + 20, hz = z0 + 20, y = ridgeHeight(hx + 2, hz + 2) - 0.5f;
        props.geometry.box(hx, y, hz, hx + 4, y + 3, hz + 4, 1.5f);
    }
    return {ground, rocks, props};
}

void ridgeRooms(LevelPlan& plan) {
    // Column by column, as the room grid orders them.
    const char* names[2][2] = {{"southwest", "northwest"}, {"southeast", "northeast"}};
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
            addRoom(plan, names[column][row], ridgeRoom(column, row));
    // Rooms: 0 (0, 0), 1 (0, 1), 2 (1, 0), 3 (1, 1). The portals stand on the
    // shared edges from below the lowest ground to well above it.
    // The south-east slope collides as a height field sampled from its
    // ground.
    if (plan.rooms.size() > 2)
        plan.rooms[2]->flags |= zv::Room::flagHeightField;
    portalAcrossZ(plan, 0, 1, ridgeCell, 0, ridgeCell, -4, 20);
    portalAcrossZ(plan, 2, 3, ridgeCell, ridgeCell, 2 * ridgeCell, -4, 20);
    portalAcrossX(plan, 0, 2, ridgeCell, 0, ridgeCell, -4, 20);
    portalAcrossX(plan, 1, 3, ridgeCell, ridgeCell, 2 * ridgeCell, -4, 20);
}

// Crates where the walk starts and by the hut, drums beside its door; each
// stands on the ground below its middle.
void ridgeProps(LevelPlan& plan) {
    const auto crate = [&plan](float x, float z, float turn) { placeCrate(plan, x, ridgeHeight(x, z), z, turn); };
    const auto barrel = [&plan](float x, float z) { placeBarrel(plan, x, ridgeHeight(x, z), z); };
    crate(8.0f, 6.0f, 20.0f);
    crate(9.3f, 6.4f, -10.0f);
    crate(ridgeCell + 18.5f, ridgeCell + 19.0f, 5.0f);
    crate(ridgeCell + 18.5f, ridgeCell + 20.2f, -12.0f);
    barrel(ridgeCell + 25.0f, ridgeCell + 19.0f);
    barrel(ridgeCell + 25.7f, ridgeCell + 19.2f);
}

void buildRidge() {
    LevelPlan plan;
    plan.name = "ridge";
    plan.folder = "base/level/demo/ridge";
    plan.title = "The Ridge";
    plan.briefing = "Cross the ridge to the hut.";
    plan.level->environmentName = "base/sky/clear/environment.env";
    ridgeRooms(plan);
    startPhysics();
    ridgeProps(plan);
    // Keeps the player from walking off the south edge of the ridge.
    placeWall(plan, zv::Vector4(ridgeCell, 5.0f, -0.5f, 1.0f), zv::Vector4(ridgeCell, 10.0f, 0.5f, 0.0f));
    placePlayerStart(plan, zv::Vector4(4.0f, ridgeHeight(4.0f, 8.0f) + 1.5f, 8.0f, 1.0f), -90.0f);
    // The ridge's objects go here as their kinds land (see buildDepot).
    writeBuildingBlocks();
    placeBuilding(plan, ridgeCell + 22.0f, ridgeHeight(ridgeCell + 22.0f, 8.0f) - 0.2f, 8.0f);
    placeGroup(plan, zv::Vector4(ridgeCell * 0.5f, ridgeHeight(ridgeCell * 0.5f, ridgeCell * 1.5f),
                                 ridgeCell * 1.5f, 1.0f));
    writeLevel(
        plan,
        [](float u, float v) {
            const float hill = 0.35f + 0.12f * std::sin(u * 7.0f) + 0.06f * std::sin(u * 17.0f + 1.0f);
            if (v < hill)
                return Colour{0.16f, 0.26f + v * 0.3f, 0.12f};
            return Colour{mix(0.9f, 0.3f, v), mix(0.6f, 0.45f, v), mix(0.4f, 0.75f, v)};
        },
        [](float u, float v) {
            // Height shading of the ground seen from above.
            const float x = u * 2 * ridgeCell, z = v * 2 * ridgeCell;
            const float h = clamp01((ridgeHeight(x, z) + 1.0f) / 5.5f);
            const float rock = ridgeRock(x, z);
            const bool edge =
                std::fabs(std::fmod(x, ridgeCell)) < 0.3f || std::fabs(std::fmod(z, ridgeCell)) < 0.3f;
            const Colour c{mix(0.2f, 0.55f, rock) + 0.3f * h, mix(0.4f, 0.5f, rock) + 0.3f * h,
                           mix(0.15f, 0.45f, rock) + 0.2f * h};
            return edge ? Colour{c.r * 0.7f, c.g * 0.7f, c.b * 0.7f} : c;
        });
    endPhysics(plan);
    endBodies(plan);

    // The mask of the ground material over the whole level.
    const std::string mask = "base/texturelib/demo/ground_mask.tga";
    report(writeImage(mask, 128, 128, false,
                      [](float u, float v) {
                          const float r = ridgeRock(u * 2 * ridgeCell, v * 2 * ridgeCell);
                          return Colour{r, r, r};
                      }),
           mask);
}

// The pictures shown for levels without their own.
void buildLevelDefaults() {
    std::string path = "base/level/default_briefing.tga";
    report(writeImage(path, 256, 128, false,
                      [](float u, float v) {
                          const float g = 0.08f + 0.12f * v + 0.04f * fractalNoise(u, v, 8, 3, 141);
                          return Colour{g, g * 1.05f, g * 1.2f};
                      }),
           path);
    path = "base/level/default_map.tga";
    report(writeImage(path, 128, 128, false,
                      [](float u, float v) {
                          const bool line = std::fmod(u * 8, 1.0f) < 0.06f || std::fmod(v * 8, 1.0f) < 0.06f;
                          return line ? Colour{0.3f, 0.35f, 0.3f} : Colour{0.12f, 0.14f, 0.12f};
                      }),
           path);
}

// ---------------------------------------------------------------------------
// Settings, tables and folders

void buildSettings() {
    // The first start's settings: a window rather than the whole screen. A
    // file the player already has is kept.
    const std::string path = "base/interface/user.cfg";
    if (!std::filesystem::exists(path)) {
        zv::AppSettings settings;
        settings.fullscreen = false;
        settings.width = 1280;
        settings.height = 720;
        settings.windowX = 64;
        settings.windowY = 64;
        report(zv::savePreferences(settings, path), path);
    }
    // The caption table has no rows until there are voices.
    const std::string captions = "base/language/captions.csv";
    if (!std::filesystem::exists(captions)) {
        makeParent(captions);
        zv::languageControlCenter.table(zv::captionTable).clear();
        zv::languageControlCenter.writeTranslationTable(zv::captionTable, captions);
        report(std::filesystem::exists(captions), captions);
    }
    // The folders the game writes saved games and reports into.
    makeFolder("base/save");
    makeFolder("base/report");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: content_builder <folder that holds base/>\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    std::filesystem::current_path(argv[1], error);
    if (error) {
        std::fprintf(stderr, "content_builder: cannot enter %s\n", argv[1]);
        return 1;
    }
    buildTextures();
    buildSkies();
    buildEnvironments();
    buildSounds();
    buildPortalSounds();
    buildFootstepSounds();
    buildMovie();
    buildPlayerEffects();
    buildInterface();
    buildCharacter();
    failures += tools::buildAi() ? 0 : 1;
    buildLevelDefaults();
    // The levels' props are made as the game makes them, with bodies in a
    // physics world of their own.
    zv::physxOptions.threaded = false;
    const bool physics = zv::initPhysics();
    if (!physics) {
        std::fprintf(stderr, "content_builder: cannot start the physics world\n");
        ++failures;
    } else {
        // Sound objects only load their effects here: the silent device
        // serves, whatever sound hardware the machine has.
        setenv("ALSOFT_DRIVERS", "null", 1);
        soundStarted = zv::initSound();
        buildPropMeshes();
        buildDepot();
        buildRidge();
        buildMenuLevels();
        if (soundStarted)
            zv::shutdownSound();
        // The meshes keep the collision shapes cooked for the world.
        crateModel.release();
        barrelModel.release();
        zv::shutdownPhysics();
    }
    buildSettings();
    if (failures)
        std::fprintf(stderr, "content_builder: %d files could not be written\n", failures);
    return failures == 0 ? 0 : 1;
}
