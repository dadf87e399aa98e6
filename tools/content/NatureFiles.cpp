/*
 * Turns wind, grass and water settings into the text of their files, and supplies the demo's own
 * values for them. The text functions build and return a string without touching the disk;
 * buildNature passes the values through them and writes the results. The same structs also tell it
 * which pictures to paint, so a path or count changed here changes both the file and the images.
 */
#include "tools/content/NatureFiles.h"

#include <sstream>

#include "core/TextTokens.h"
#include "tools/content/Units.h"

namespace content {

// Each setting is a keyword and its value on a line of its own; the floats go through exactText,
// while matrices is streamed as it is.
std::string windFileText(const WindSettings& w) {
    std::ostringstream out;
    out << "; The wind that moves the trees and the grass.\n"
        << "Strength " << zv::exactText(w.strength) << "\nGustStrength " << zv::exactText(w.gustStrength)
        << "\nGustFrequency " << zv::exactText(w.gustFrequency) << "\nResponse " << zv::exactText(w.response)
        << "\nSwayAngle " << zv::exactText(w.swayAngle) << "\nLeafRockAngle "
        << zv::exactText(w.leafRockAngle) << "\nLeafRockSpeed " << zv::exactText(w.leafRockSpeed)
        << "\nMatrices " << w.matrices << "\n";
    return out.str();
}

std::string grassFileText(const GrassSettings& g) {
    std::ostringstream out;
    out << "// Grass field\n";
    // Without a texture its image count is left out too, so no keyword stands without its value.
    if (!g.texture.empty())
        out << "Texture " << g.texture << "\nTextureImages " << g.textureImages << "\n";
    out << "MaxDensity " << zv::exactText(g.maxDensity) << "\nVisibleDistance "
        << zv::exactText(g.visibleDistance) << "\nBladeWidth " << zv::exactText(g.bladeWidth)
        << "\nBladeWidthDelta " << zv::exactText(g.bladeWidthDelta) << "\nBladeHeight "
        << zv::exactText(g.bladeHeight) << "\nMinBladeHeight " << zv::exactText(g.minBladeHeight)
        << "\nBladeHeightDelta " << zv::exactText(g.bladeHeightDelta) << "\nBladeStiffness "
        << zv::exactText(g.bladeStiffness) << "\n";
    // The two masks are optional independently of each other; an empty path drops just its own
    // line.
    if (!g.densityMask.empty())
        out << "DensityMask " << g.densityMask << "\n";
    if (!g.colorMask.empty())
        out << "ColorMask " << g.colorMask << "\n";
    return out.str();
}

std::string waterSettingsText(const WaterSettings& w) {
    std::ostringstream out;
    out << "/* Water settings */\n"
        << "MurkColor " << zv::exactText(w.murkColor[0]) << ' ' << zv::exactText(w.murkColor[1]) << ' '
        << zv::exactText(w.murkColor[2]) << "\n"
        << "MurkFalloff " << zv::exactText(w.murkFalloff) << "\n";
    // The flag decides, not the numbers: tanninValues set while tannin is false never reach the
    // file.
    if (w.tannin)
        out << "Tannin " << zv::exactText(w.tanninValues[0]) << ' ' << zv::exactText(w.tanninValues[1]) << ' '
            << zv::exactText(w.tanninValues[2]) << "\n";
    out << "ReflectionDisturbance " << zv::exactText(w.reflectionDisturbance) << "\nRefractionDisturbance "
        << zv::exactText(w.refractionDisturbance) << "\nTint " << zv::exactText(w.tint[0]) << ' '
        << zv::exactText(w.tint[1]) << ' ' << zv::exactText(w.tint[2]) << "\n";
    // The path is only the start of the frames' names; the frame count and the seconds follow it
    // on the same line.
    if (!w.surfaceAnimation.empty())
        out << "SurfaceAnimation " << w.surfaceAnimation << ' ' << w.surfaceFrames << ' '
            << zv::exactText(w.surfaceSeconds) << "\n";
    if (!w.rippleTexture.empty())
        out << "RippleTexture " << w.rippleTexture << "\n";
    // A bare keyword: being present is its whole meaning, so false writes nothing.
    if (w.simple)
        out << "Simple\n";
    return out.str();
}

WindSettings demoWind() {
    // The demo's wind is whatever WindSettings starts with, so changing those defaults changes the
    // wind file.
    return WindSettings();
}

GrassSettings ridgeGrass() {
    GrassSettings g;
    g.texture = "base/grass/ridge/blades.tga";
    // Must equal the number of pictures writeBlades draws side by side in the texture.
    g.textureImages = 4;
    // Cells of 12 m; blades a hand wide and half a metre tall.
    g.maxDensity = perSquareMetre(4.0f);
    // Lengths are converted by units; the stiffness further down is given as a plain number.
    g.visibleDistance = units(24.0f);
    g.bladeWidth = units(0.5f);
    g.bladeWidthDelta = units(0.1f);
    g.bladeHeight = units(0.55f);
    g.minBladeHeight = units(0.2f);
    g.bladeHeightDelta = units(0.2f);
    g.bladeStiffness = 0.6f;
    // buildNature paints both masks at these paths, so renaming one here moves the picture along
    // with the file's entry.
    g.densityMask = "base/grass/ridge/density.tga";
    g.colorMask = "base/grass/ridge/colour.tga";
    return g;
}

WaterSettings pondWater() {
    // Fields not set below, such as the murk's colour and falloff, keep the struct's defaults and
    // are still written to the file.
    WaterSettings w;
    // Needed for the three values that follow to be written at all.
    w.tannin = true;
    w.tanninValues[0] = 0.9f;
    w.tanninValues[1] = 1.6f;
    w.tanninValues[2] = 3.5f;
    w.reflectionDisturbance = 0.04f;
    w.refractionDisturbance = 0.03f;
    w.tint[0] = 0.85f;
    w.tint[1] = 0.95f;
    w.tint[2] = 0.9f;
    // buildNature adds the frame number and the extension, making normal_000.tga and so on.
    w.surfaceAnimation = "base/water/pond/normal_";
    // Sets how many normal maps are painted as well as the count in the file, and with it the size
    // of the step between frames.
    w.surfaceFrames = 8;
    w.surfaceSeconds = 4.0f;
    w.rippleTexture = "base/water/pond/ripple.tga";
    return w;
}

} // namespace content
