#include "tools/content/Skies.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/TextTokens.h"
#include "render/ImageResource.h"
#include "tools/content/ContentWriters.h"
#include "tools/content/Units.h"

namespace content {

namespace {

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

} // namespace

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

namespace {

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
    float fogDensity, fogLimit, fogSkyAngle; // the density per metre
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
    // Every value as the sky was made with it, bit for bit.
    const auto number = [](float value) { return zv::exactText(value); };
    text += "LightDirection " + number(0.0f - sun[0]) + " " + number(0.0f - sun[1]) + " " +
            number(0.0f - sun[2]) + "\nExposure " + number(look.exposure) + " SkinExposure " +
            number(look.exposure) + " SkyExposure " + number(look.skyExposure) + " SpecularExposure " +
            number(look.specularExposure) + "\nFogDensity " + number(perMetre(look.fogDensity)) + " FogColor " +
            number(look.fog.r) + " " + number(look.fog.g) + " " + number(look.fog.b) + " FogLimit " +
            number(look.fogLimit) + " FogSkyAngle " + number(look.fogSkyAngle) + "\n";
    const std::string path = dir + "environment.env";
    std::ofstream out(path);
    out << text;
    report(static_cast<bool>(out), path);
}

} // namespace

void buildEnvironments() {
    // The fog takes the colour of each sky's horizon.
    writeEnvironment(skyFolders[0], {1.0f, 1.0f, 1.0f, 0.0015f, 0.6f, 15.0f, clearSky.horizon,
                                     "A clear day: high sun, light haze"});
    writeEnvironment(skyFolders[1], {1.2f, 1.0f, 1.0f, 0.0030f, 0.7f, 10.0f, duskSky.horizon,
                                     "Dusk: a low sun in the south, warm haze"});
    writeEnvironment(skyFolders[2], {1.0f, 1.0f, 1.0f, 0.0005f, 0.5f, 20.0f, matrixSky.horizon,
                                     "The neutral light of levels that name no environment"});
}

} // namespace content
