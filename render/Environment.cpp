// Environments: reading the .env text, preparing the maps, publishing them
// and the timed fog blends.

#include "render/Environment.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/RenderGlobals.h"
#include "render/RenderOptions.h"
#include "render/TextureCache.h"

namespace zv {

namespace {

// Path to whole text of every .env file read since the last clear.
std::map<std::string, std::string> environmentTexts;

// The length test comes first because a text shorter than the tail would make the subtraction wrap
// round. The match is case-sensitive, so loadSkyBox has to ask for .tga and .TGA separately.
bool endsWith(const std::string& text, const char* tail) {
    const std::string end(tail);
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An irradiance map: a cube map filtered linearly, without mipmaps.
Ref<Texture> loadIrradianceMap(const std::string& path) {
    // A path that yields no texture comes back as an empty reference; the preparation helpers
    // below accept one, so callers need not test for it.
    Ref<Texture> map = getCubeTexture(path);
    if (map.isValid())
        map->setFilters(GL_LINEAR, GL_LINEAR);
    return map;
}

// Linear mix of two fog states: t = 0 gives start, t = 1 gives target. For example, a density
// going from 0.0003 to 0.0007 is 0.25 x 0.0007 + 0.75 x 0.0003 = 0.0004 at t = 0.25. The fourth
// colour component is not mixed but taken from the target at once.
FogState blendedFog(const FogState& start, const FogState& target, float t) {
    FogState fog;
    fog.density = t * target.density + (1.0f - t) * start.density;
    fog.limit = t * target.limit + (1.0f - t) * start.limit;
    for (int i = 0; i < 3; ++i)
        fog.colour[i] = (1.0f - t) * start.colour[i] + t * target.colour[i];
    fog.colour[3] = target.colour[3];
    fog.skyAngle = t * target.skyAngle + (1.0f - t) * start.skyAngle;
    return fog;
}

// How far the blend has come; a blend of no duration is over at once.
float blendFraction(float timer, float duration) {
    // Written as a negated comparison so that a NaN duration ends the blend as well, and zero
    // never reaches the division. With a duration of 5, a timer of 2 gives 0.4 and a timer of 6 is
    // held at 1.
    if (!(duration > 0.0f))
        return 1.0f;
    return std::min(timer / duration, 1.0f);
}

// The diffuse irradiance map's preparation, shared by the lit and the
// shadowed map: exposure, the average colour (the render global's when the
// image cannot give one), the 8-bit encoding and the upload that keeps the
// CPU image.
void prepareDIM(const Ref<Texture>& map, float exposure, float average[4], const float* fallback) {
    if (map.isNull())
        return;
    Ref<ImageResource> image = map->getImage();
    if (image.isValid())
        image->setScale(exposure);
    // The average must be taken before encodeHighRange below, because averageImageColor accepts
    // only float and half-float components. On failure it leaves zeros behind, which the
    // fallback's four values then replace.
    if (!Environment::averageImageColor(average, map))
        std::copy(fallback, fallback + 4, average);
    image = map->getImage();
    if (image.isValid())
        image->encodeHighRange();
    if (getGLVendor() == glVendorNvidia)
        map->setMipmapFilter(GL_NEAREST);
    map->contextUpload(false);
}

// Exposure and encoding of a map another preparation does not own, and its
// upload unless it is on the card already.
void prepareEncodedMap(const Ref<Texture>& map, float exposure, bool releaseImages) {
    // Empty references are let through, so the loop over the specular maps can pass all of its
    // slots whether or not the text named a map for them.
    if (map.isNull())
        return;
    if (Ref<ImageResource> image = map->getImage(); image.isValid()) {
        image->setScale(exposure);
        image->encodeHighRange();
    }
    if (map->getTextureID() == 0)
        map->contextUpload(releaseImages);
}

} // namespace

// Reading ---------------------------------------------------------------------------------------

void Environment::loadSkyBox(const std::string& path) {
    // A shuffled file is only ever found through its original's name.
    if (path.find("shuffled") != std::string::npos || !(endsWith(path, ".tga") || endsWith(path, ".TGA")))
        return;
    // The ending check above guarantees at least four characters to cut off: sky.tga becomes
    // sky_shuffled.tga. When that file yields a texture the original is not opened; otherwise the
    // original is loaded and its image written under this name for the next load.
    const std::string cacheName = path.substr(0, path.size() - 4) + "_shuffled.tga";
    skyBox = getCubeTexture(cacheName);
    if (skyBox.isValid())
        return;
    skyBox = getCubeTexture(path);
    if (skyBox.isValid())
        if (Ref<ImageResource> image = skyBox->getImage(); image.isValid())
            image->write(cacheName);
}

// Takes the text word by word: a known key reads its own values from the same stream, and any
// other word falls through every test and is dropped. Values go straight into the fields, so a key
// that is absent leaves the field as it was. Nothing derived is worked out here, since keys come
// in any order; computeAverageColors does that once the whole text has been read.
void Environment::readKeys(const std::string& text, bool loadMaps) {
    std::istringstream in(text);
    std::string word;
    // The path is taken from the stream even when maps are not loaded; left there, it would be
    // read as the next key.
    const auto readPath = [&in]() {
        std::string path;
        readToken(in, path);
        return path;
    };
    struct MapKey {
        const char* key;
        Ref<Texture> Environment::*map;
    };
    // Tables of member pointers let one loop serve all keys of a kind; a new key of that kind
    // needs only a new row.
    static const MapKey diffuseMaps[] = {
        {"LightDIM", &Environment::lightDIM},
        {"ShadowDIM", &Environment::shadowDIM},
        {"SkinLightDIM", &Environment::skinLightDIM},
        {"SkinShadowDIM", &Environment::skinShadowDIM},
    };
    struct FloatKey {
        const char* key;
        float Environment::*value;
    };
    static const FloatKey exposures[] = {
        {"Exposure", &Environment::exposure},
        {"SkinExposure", &Environment::skinExposure},
        {"SkyExposure", &Environment::skyExposure},
        {"SpecularExposure", &Environment::specularExposure},
    };
    static const FloatKey tail[] = {
        {"GodRaysBrightness", &Environment::godRaysBrightness},
        {"GodRaysLength", &Environment::godRaysLength},
        {"TreeScatterMagnitude", &Environment::treeScatterMagnitude},
        {"TreeScatterExponent", &Environment::treeScatterExponent},
    };
    const auto readFloatKey = [&](const FloatKey* keys, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            if (word == keys[i].key) {
                // The result is true even if the number could not be read: it says that the key
                // was recognised, not that its value was good.
                readFloat(in, this->*keys[i].value);
                return true;
            }
        return false;
    };

    for (;;) {
        // A value that was no number failed the stream without taking the
        // word; it is read as the next word.
        if (in.fail() && !in.eof())
            in.clear();
        word.clear();
        if (!readToken(in, word))
            break;
        if (word == "SkyBox") {
            const std::string path = readPath();
            if (loadMaps)
                loadSkyBox(path);
            continue;
        }
        if (word == "CloudBox") {
            const std::string path = readPath();
            if (loadMaps)
                cloudBox = getCubeTexture(path);
            continue;
        }
        bool done = false;
        for (const MapKey& entry : diffuseMaps)
            if (word == entry.key) {
                const std::string path = readPath();
                if (loadMaps)
                    this->*entry.map = loadIrradianceMap(path);
                done = true;
                break;
            }
        if (done)
            continue;
        if (word == "SkyRotation") {
            float degrees = 0.0f;
            // The matrix is replaced only when a number was read; otherwise the earlier rotation
            // stays. The sun's tilt is added later, in setSkyRotation.
            if (readFloat(in, degrees))
                skyBoxMatrix.setRotationAboutAxis(degrees, 1);
            continue;
        }
        if (word == "SunRotation") {
            readFloat(in, sunRotation);
            continue;
        }
        if (readFloatKey(exposures, std::size(exposures)))
            continue;
        if (word == "LightDirection") {
            float v[3] = {0.0f, 0.0f, 0.0f};
            // Reading stops at the first component that fails, and those not reached stay 0. The
            // limit of 0.01 below is on the squared length, so it rejects directions shorter than
            // 0.1. A value of 0.3 -0.8 0.5 has squared length 0.98 and is merely normalized.
            for (int i = 0; i < 3 && in; ++i)
                readFloat(in, v[i]);
            Vector4 direction(v[0], v[1], v[2], 0.0f);
            // Too short to give a direction: the default sun.
            if (direction.lengthSquared() < 0.01f)
                direction = Vector4(defaultLightDirection[0], defaultLightDirection[1],
                                    defaultLightDirection[2], 0.0f);
            else
                direction.normalize();
            lightDirection = direction;
            continue;
        }
        if (word == "FogDensity") {
            readFloat(in, fogDensity);
            continue;
        }
        if (word == "FogColor") {
            for (int i = 0; i < 3 && in; ++i)
                readFloat(in, fogColor[i]);
            continue;
        }
        if (word == "FogLimit") {
            readFloat(in, fogLimit);
            continue;
        }
        if (word == "FogSkyAngle") {
            readFloat(in, fogSkyAngle);
            continue;
        }
        if (word == "NoShadows") {
            shadows = false;
            continue;
        }
        if (readFloatKey(tail, std::size(tail)))
            continue;
        // The names are built from the index: i = 3 with lit false gives ShadowSIM3 and fills
        // shadowSIMs[3]. The break leaves only the inner loop, and done ends the outer one. An
        // index of 5 or more matches nothing and is skipped like any unknown word.
        for (int i = 0; i < 5 && !done; ++i)
            for (bool lit : {true, false})
                if (word == (lit ? "LightSIM" : "ShadowSIM") + std::to_string(i)) {
                    const std::string path = readPath();
                    if (loadMaps)
                        (lit ? lightSIMs : shadowSIMs)[i] = loadIrradianceMap(path);
                    done = true;
                    break;
                }
    }
}

// Gets the text from the cache or the file, applies its keys to a new environment, fills in what
// the text left out and prepares the maps. The result is not yet published; that takes a call to
// apply. A changed file is not noticed until clearEnvironmentCache is called, while a file that
// failed to open is not remembered and is tried again next time.
Ref<Environment> loadEnvironment(const std::string& path, bool keepImages) {
    auto cached = environmentTexts.find(path);
    if (cached == environmentTexts.end()) {
        FileReadStream file(path);
        if (!file.isOpen())
            return Ref<Environment>();
        loadLog.write("Environment: loading \"", path, "\"...\n");
        std::string text;
        readStringInto(file, text, 0);
        file.close();
        cached = environmentTexts.emplace(path, std::move(text)).first;
    }

    Ref<Environment> environment(new Environment);
    Environment& e = *environment;
    e.name = path;
    e.readKeys(cached->second, true);

    // Both ends of the blend start as the loaded fog, because blendTo takes blendTarget as the
    // present fog when no blend is running.
    FogState fog;
    fog.density = e.fogDensity;
    fog.limit = e.fogLimit;
    fog.skyAngle = e.fogSkyAngle;
    std::copy(e.fogColor, e.fogColor + 4, fog.colour);
    e.blendStart = fog;
    e.blendTarget = fog;

    // The skin slots must be filled before computeAverageColors, which compares them with the
    // ordinary maps to see whether they need preparing of their own.
    if (e.skinLightDIM.isNull()) {
        e.skinLightDIM = e.lightDIM;
        warningLog.write("no skin light DIM defined in environment, using normal DIM instead\n");
    }
    if (e.skinShadowDIM.isNull()) {
        e.skinShadowDIM = e.shadowDIM;
        warningLog.write("no skin shadow DIM defined in environment, using normal DIM instead\n");
    }

    e.skyProgram = getShaderProgram("base/shaders/fog_sky.vert", "base/shaders/fog_sky.frag", 0);
    e.skyBoxUniform = e.skyProgram->getUniform("skyBox");
    e.fogAngleUniform = e.skyProgram->getUniform("fogangle");

    e.computeAverageColors(!keepImages);
    return environment;
}

void clearEnvironmentCache() {
    environmentTexts.clear();
}

// Preparing and publishing -------------------------------------------------------------------------

void Environment::computeAverageColors(bool releaseImages) {
    if (cloudBox.isValid()) {
        cloudBox->applyLowResolution(false);
        cloudBox->contextUpload(releaseImages);
    }
    prepareDIM(lightDIM, exposure, averageLightColor, getAverageLightColor());
    // Done here because the tilt depends on SkyRotation, SunRotation and LightDirection together,
    // and all three are known only after the text has been read.
    setSkyRotation(skyBoxMatrix);
    prepareDIM(shadowDIM, exposure, averageShadowColor, getAverageShadowColor());

    if (skyBox.isValid()) {
        // Scale, format and resolution are all set ahead of the upload; a sky box that already has
        // a texture id is not uploaded again.
        if (Ref<ImageResource> image = skyBox->getImage(); image.isValid())
            image->setScale(skyExposure);
        if (renderOptions.getQuality() >= 1)
            skyBox->setContextFormat(GL_RGB);
        else
            skyBox->setCompressed(true, false, false);
        skyBox->applyLowResolution(false);
        if (skyBox->getTextureID() == 0)
            skyBox->contextUpload(releaseImages);
    }
    // A skin slot that fell back to the ordinary map shares its texture, which prepareDIM has
    // already scaled and encoded. Preparing it again would put the skin exposure on the shared
    // image and encode it a second time.
    if (skinLightDIM.isValid() && skinLightDIM != lightDIM)
        prepareEncodedMap(skinLightDIM, skinExposure, releaseImages);
    if (skinShadowDIM.isValid() && skinShadowDIM != shadowDIM)
        prepareEncodedMap(skinShadowDIM, skinExposure, releaseImages);
    for (int i = 0; i < 5; ++i) {
        prepareEncodedMap(lightSIMs[i], specularExposure, releaseImages);
        prepareEncodedMap(shadowSIMs[i], specularExposure, releaseImages);
    }
}

// Sums each component over the image's whole data and divides by the pixel count. The fourth
// output stays 0 even on success.
bool Environment::averageImageColor(float out[4], const Ref<Texture>& texture) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (texture.isNull())
        return false;
    Ref<ImageResource> image = texture->getImage();
    if (image.isNull() || !image->getData() || image->getComponentCount() != 3)
        return false;
    const std::uint8_t* data = image->getData();
    const std::uint32_t bytes = image->getDataSize();
    // Doubles keep small values from being lost when a large number of pixels is summed.
    double sum[3] = {0.0, 0.0, 0.0};
    std::uint32_t pixels = 0;
    if (image->getType() == ImageResource::typeFloat && image->getBytesPerComponent() == 4) {
        // Three 4-byte floats make 12 bytes a pixel; the division drops an incomplete pixel at the
        // end. The copy through memcpy avoids reading a float from an address that may not be
        // aligned for one.
        pixels = bytes / 12;
        for (std::uint32_t p = 0; p < pixels; ++p)
            for (int c = 0; c < 3; ++c) {
                float v;
                std::memcpy(&v, data + p * 12 + c * 4, 4);
                sum[c] += v;
            }
    } else if (image->getType() == ImageResource::typeHalfFloat && image->getBytesPerComponent() == 2) {
        pixels = bytes / 6;
        for (std::uint32_t p = 0; p < pixels; ++p)
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t* v = data + p * 6 + c * 2;
                // The half is put together low byte first: bytes 0x00 and 0x3C give 0x3C00, which
                // is 1.0.
                sum[c] += halfToFloat(static_cast<std::uint16_t>(v[0] | (v[1] << 8)));
            }
    } else {
        return false;
    }
    if (pixels == 0)
        return false;
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<float>(sum[c] / pixels);
    return true;
}

// Starts afresh from the given matrix, so repeated calls do not pile up tilts. It reads
// lightDirection and sunRotation, so it must be called again after either changes.
void Environment::setSkyRotation(const Matrix4& matrix) {
    skyMatrix = matrix;
    skyBoxMatrix = matrix;
    Vector4 n = Vector4::transformed(skyMatrix, lightDirection);
    n.w = 0.0f;
    n.normalize();
    // The sun tilts about the horizontal axis at right angles to its light.
    skyMatrix.rotate(sunRotation, -n.z, 0.0f, n.x);
}

// Copies the fields as they stand, so the average colours and sky matrix must have been worked out
// first, as loadEnvironment does. The fog sent is the environment's own, not a blend's; while a
// blend runs, the next update replaces it.
void Environment::apply() {
    setSpecularIrradianceMaps(true, shadowSIMs[0], shadowSIMs[1], shadowSIMs[2], shadowSIMs[3], shadowSIMs[4]);
    setSpecularIrradianceMaps(false, lightSIMs[0], lightSIMs[1], lightSIMs[2], lightSIMs[3], lightSIMs[4]);
    setShadowIrradianceMap(shadowDIM);
    setLightIrradianceMap(lightDIM);
    setSkinLightIrradianceMap(skinLightDIM);
    setSkinShadowIrradianceMap(skinShadowDIM);
    setSkyBox(skyBox);
    setSkyMatrix(skyMatrix);
    // Normalized again because the field's default, 0.57 in each component, is only about 0.987
    // long.
    setLightDirection(lightDirection.normalized());
    setFogLimit(fogLimit);
    setFogDensity(fogDensity);
    setFogColor(fogColor[0], fogColor[1], fogColor[2]);
    setEnvironmentLightColor(environmentColor[0], environmentColor[1], environmentColor[2], environmentColor[3]);
    setAverageLightColor(averageLightColor[0], averageLightColor[1], averageLightColor[2], averageLightColor[3]);
    setAverageShadowColor(averageShadowColor[0], averageShadowColor[1], averageShadowColor[2],
                          averageShadowColor[3]);
    setGodRayBrightness(godRaysBrightness);
    setGodRayLength(godRaysLength);
}

// Per frame -------------------------------------------------------------------------------------------

void Environment::update(float frameSeconds) {
    // The clouds drift 0.7 degrees a second, a full turn in about 514 seconds.
    cloudAngle += 0.7f * frameSeconds;
    // Reset every frame, so that a blend's angle counts only in the frames where the blend runs.
    currentFogSkyAngle = fogSkyAngle;
    if (blendTimer < 0.0f)
        return;
    blendTimer += frameSeconds;
    const float t = blendFraction(blendTimer, blendDuration);
    const FogState fog = blendedFog(blendStart, blendTarget, t);
    setFogDensity(fog.density);
    setFogLimit(fog.limit);
    setFogColor(fog.colour[0], fog.colour[1], fog.colour[2]);
    currentFogSkyAngle = fog.skyAngle;
    // The timer is cleared only after the values for t = 1 have been published, so the globals are
    // left holding the target.
    if (t >= 1.0f)
        blendTimer = -1.0f;
}

// Only records the blend; the globals change at the next update. A duration of zero therefore
// reaches the target in that one update.
void Environment::blendTo(float duration, bool useDensity, bool useLimit, bool useColour,
                          const FogRecord& record) {
    FogState current = blendTarget;
    if (blendTimer > 0.0f) {
        current = blendedFog(blendStart, blendTarget, blendFraction(blendTimer, blendDuration));
        current.skyAngle = 30.0f;
    }
    // The target begins as the present fog, so values not asked for hold still. If a blend from
    // density 0.0003 to 0.0007 is halfway, a new one for the limit alone keeps the density at
    // 0.0005.
    FogState target = current;
    if (useDensity)
        target.density = record.density;
    if (useLimit)
        target.limit = record.limit;
    if (useColour)
        std::copy(record.colour, record.colour + 4, target.colour);
    blendStart = current;
    blendTarget = target;
    blendTimer = 0.0f;
    blendDuration = duration;
}

} // namespace zv
