#pragma once
// The texts of the vegetation and water files, as the game reads them: the
// tree kit's wind settings, grass files and water settings. The content
// builder writes the demo's files from these; the fuzzing seeds are made
// from the same writers.

#include <string>

namespace content {

struct WindSettings {
    float strength = 0.35f;
    float gustStrength = 0.4f;
    float gustFrequency = 0.12f;
    float response = 0.8f;
    float swayAngle = 5.0f;
    float leafRockAngle = 18.0f;
    float leafRockSpeed = 2.5f;
    int matrices = 6;
};
std::string windFileText(const WindSettings& wind);

// Units are the level's (metres).
struct GrassSettings {
    std::string texture;
    int textureImages = 1;
    float maxDensity = 0.3f;
    float visibleDistance = 100.0f;
    float bladeWidth = 4.0f;
    float bladeWidthDelta = 0.8f;
    float bladeHeight = 3.0f;
    float minBladeHeight = 0.2f;
    float bladeHeightDelta = 0.45f;
    float bladeStiffness = 1.0f;
    std::string densityMask;
    std::string colorMask;
};
std::string grassFileText(const GrassSettings& grass);

struct WaterSettings {
    float murkColor[3] = {0.4f, 0.25f, 0.13f};
    float murkFalloff = 0.04f;
    bool tannin = false;
    float tanninValues[3] = {0.5f, 1.0f, 5.0f};
    float reflectionDisturbance = 0.8f;
    float refractionDisturbance = 0.5f;
    float tint[3] = {1.0f, 1.0f, 1.0f};
    // Frames base + 000 ... + the extension; empty for none.
    std::string surfaceAnimation;
    int surfaceFrames = 0;
    float surfaceSeconds = 1.0f;
    std::string rippleTexture;
    bool simple = false;
};
std::string waterSettingsText(const WaterSettings& water);

// The demo's files.
WindSettings demoWind();
GrassSettings ridgeGrass();
WaterSettings pondWater();

} // namespace content
