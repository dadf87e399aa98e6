#pragma once
// Environments: the sky and light of a level.
//
// A level names a text file, base/sky/<name>/environment.env, that sets its
// sky box and cloud box (cube maps), the diffuse irradiance maps that light
// its surfaces (lit and in shadow, and a pair for skin), five lit and five
// shadowed specular irradiance maps of increasing blur, the sky and sun
// rotation, the exposures of those maps, the sun's direction, the fog, the
// god rays and the trees' light scattering:
//
//     // dusk over the harbour
//     SkyBox base/sky/dusk/sky.tga        CloudBox base/sky/dusk/clouds.tga
//     LightDIM base/sky/dusk/light.pfm    ShadowDIM base/sky/dusk/shadow.pfm
//     LightSIM0 base/sky/dusk/light_sim0.pfm   ...   ShadowSIM4 ...
//     SkyRotation 35  SunRotation 10      LightDirection 0.3 -0.8 0.5
//     FogDensity 0.0005  FogColor 0.8 0.7 0.6  FogLimit 0.6  FogSkyAngle 20
//
// Words are separated by blanks and line ends, comments are skipped, keys
// come in any order and the last of a repeated key wins; words that are no
// key are skipped silently. A sky box given as a vertical cross (.tga) is
// unfolded into six stacked faces once and written beside the original as
// <name>_shuffled.tga, which later loads use directly.
//
// The level loader loads the environment (zv::loadEnvironment) and publishes
// it to the render globals (Environment::apply), from which the environment
// channel models and the renderer read the maps, sky matrix, sun and fog.
// Every frame the world advances it (cloud drift, timed fog blends) and the
// renderer draws the sky. Main thread only, with the GL context current for
// loading and drawing.

#include <map>
#include <string>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "render/Shader.h"
#include "render/Texture.h"

namespace zv {

// The fog of a fog event, as Environment::blendTo takes it.
struct FogRecord {
    float density = 0.0f;
    float limit = 0.0f;
    float unused = 0.0f;
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The fog values a blend runs between.
struct FogState {
    float density = 0.0003f;
    float limit = 0.7f;
    float skyAngle = 30.0f;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class Environment {
public:
    // The maps' exposures and everything else at their defaults; no maps.
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // Applies the keys of an .env text. Without loadMaps the map keys are
    // read past and no image is touched (for checking a text alone).
    void readKeys(const std::string& text, bool loadMaps);
    // Adjusts, encodes and uploads the maps and takes the average light
    // and shadow colours from the diffuse irradiance maps.
    void computeAverageColors(bool releaseImages);
    // Publishes maps, sky matrix, sun direction, fog and colours to the
    // render globals.
    void apply();
    // Cloud drift and the running fog blend; once a frame.
    void update(float frameSeconds);
    // The sky box and the clouds; closed also draws the bottom face.
    void drawSky(bool closed);
    // Starts a timed blend of the published fog from where it is now to the
    // record's values (those asked for); the sky angle stays.
    void blendTo(float duration, bool useDensity, bool useLimit, bool useColour, const FogRecord& record);
    // The sky turned by matrix, then the sun tilted by the sun rotation.
    void setSkyRotation(const Matrix4& matrix);
    float getTreeScatterMagnitude() const { return treeScatterMagnitude; }
    float getTreeScatterExponent() const { return treeScatterExponent; }
    // The mean colour of a texture's image of three float or half-float
    // components; false (and zeros) for any other image or none.
    static bool averageImageColor(float out[4], const Ref<Texture>& texture);

    static void drawOpenBox();
    static void drawClosedBox();

    Ref<Texture> skyBox;
    Ref<Texture> lightDIM;
    Ref<Texture> shadowDIM;
    Ref<Texture> skinLightDIM;
    Ref<Texture> skinShadowDIM;
    // Index 0 is the sharpest.
    Ref<Texture> lightSIMs[5];
    Ref<Texture> shadowSIMs[5];
    Ref<Texture> cloudBox;
    Ref<ShaderProgram> skyProgram;
    Ref<ShaderUniform> skyBoxUniform;
    Ref<ShaderUniform> fogAngleUniform;
    float fogDensity = 0.0003f;
    float fogLimit = 0.7f;
    // Degrees above the horizon where the sky comes clear of the fog.
    float fogSkyAngle = 30.0f;
    float fogColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    FogState blendStart;
    FogState blendTarget;
    // Below 0 while no blend runs.
    float blendTimer = -1.0f;
    float blendDuration = 5.0f;
    float currentFogSkyAngle = 6.0f;
    float exposure = 1.0f;
    float skinExposure = 1.0f;
    float skyExposure = 1.0f;
    float specularExposure = 1.0f;
    // The sky's rotation, then the sun's tilt.
    Matrix4 skyMatrix;
    // The sky's rotation alone.
    Matrix4 skyBoxMatrix;
    float sunRotation = 0.0f;
    // Towards where the sun's light goes; unit length.
    Vector4 lightDirection{0.57f, -0.57f, 0.57f, 0.0f};
    float environmentColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float averageLightColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float averageShadowColor[4] = {0.1f, 0.1f, 0.1f, 0.0f};
    float godRaysBrightness = 0.75f;
    float godRaysLength = 0.5f;
    bool shadows = true;
    float treeScatterMagnitude = 1.3f;
    float treeScatterExponent = 45.0f;
    // Degrees the cloud box has drifted.
    float cloudAngle = 0.0f;
    std::string name;

private:
    void loadSkyBox(const std::string& path);
};

// A new environment from the file; empty when it cannot be opened. Texts
// are cached by path, the environment is made afresh on every call.
Ref<Environment> loadEnvironment(const std::string& path, bool keepImages);
void clearEnvironmentCache();

// The default direction of the sun's light, for a missing or degenerate one.
constexpr float defaultLightDirection[3] = {0.57f, -0.57f, 0.57f};

} // namespace zv
