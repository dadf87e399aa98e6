/*
 * Keeps the HUD's choices as plain indices and a switch, and derives from them what the drawing
 * code uses. setHudColor turns an index into the current colour through a table rebuilt from
 * console-bound components, and setReticle turns one into a reticle image. The indices can also be
 * written through their addresses or the console; such a write changes the number alone, and the
 * colour or image follows at the next setHudColor or setReticle.
 */
#include "gui/HudSettings.h"

#include <array>
#include <string>
#include <vector>

#include "core/ConsoleVariable.h"
#include "gui/HudResources.h"
#include "render/GL.h"

namespace zv {

namespace {

constexpr std::uint32_t reticleImageCount = 4;
constexpr char reticleDotPath[] = "base/interface/hud/reticle/reticle_dot.tga";
constexpr float colourAlpha = 0.9f;

std::uint32_t hudColorSetting = 0;
std::uint32_t reticleSetting = 0;
bool subtitlesSetting = true;

// The same values that loadHudResources puts back, so the colours are usable before the first
// load.
Vector4 hudColour(0.8157f, 0.3333f, 0.1216f, 0.9f);
Vector4 hudRed(1.0f, 0.0f, 0.0f, 0.999f);
Vector4 hudGreen(0.0f, 1.0f, 0.0f, 0.98f);

std::vector<Vector4> colourTable;
std::vector<std::string> reticlePaths;
Ref<Texture> reticleTexture;
Ref<Texture> reticleDotTexture;

// One selectable colour: its console name and its bound components.
struct NamedColour {
    const char* name;
    float rgb[3];
};

// In declaration order; the table's order (the HudColor values) differs.
std::array<NamedColour, 5>& namedColours() {
    // Static because the console variables hold the addresses of these components, which therefore
    // must not move.
    static std::array<NamedColour, 5> colours = {{
        {"hud.orange", {221.0f / 255.0f, 109.0f / 255.0f, 11.0f / 255.0f}},
        {"hud.blue", {0.2f, 0.34f, 0.7f}},
        {"hud.violet", {0.3f, 0.0f, 1.0f}},
        {"hud.grey", {0.6f, 0.6f, 0.6f}},
        {"hud.green", {71.0f / 255.0f, 101.0f / 255.0f, 14.0f / 255.0f}},
    }};
    static std::vector<Ref<ConsoleVariable<float>>> handles;
    // The initialiser of a static runs once, so the fifteen variables are bound on the first call
    // and later calls just return the array.
    static const bool bound = [] {
        for (NamedColour& c : colours) {
            const std::string name = c.name;
            handles.push_back(bindConsoleVariable(name + ".r", &c.rgb[0]));
            handles.push_back(bindConsoleVariable(name + ".g", &c.rgb[1]));
            handles.push_back(bindConsoleVariable(name + ".b", &c.rgb[2]));
        }
        return true;
    }();
    (void)bound;
    return colours;
}

// Bound on first use, so "hud.addAlpha" does not exist until a draw colour has been computed.
float& addAlpha() {
    static float value = 0.5f;
    static auto variable = bindConsoleVariable("hud.addAlpha", &value);
    return value;
}

} // namespace

// Rebuilds the table on each call to pick up console changes to the components. Index 3 takes the
// fourth entry of the order below, k = 4, which is "hud.green"; index 7 is past the five entries
// and becomes 0, orange.
void setHudColor(std::uint32_t index) {
    const std::array<NamedColour, 5>& named = namedColours();
    colourTable.clear();
    // Orange, blue, grey, green, violet: the order of the HudColor values.
    for (const int k : {0, 1, 3, 4, 2}) {
        const NamedColour& c = named[static_cast<std::size_t>(k)];
        colourTable.emplace_back(c.rgb[0], c.rgb[1], c.rgb[2], colourAlpha);
    }
    if (index >= colourTable.size())
        index = 0;
    hudColorSetting = index;
    hudColour = colourTable[index];
}

std::uint32_t getHudColorSetting() {
    return hudColorSetting;
}

std::uint32_t* hudColorSettingRef() {
    return &hudColorSetting;
}

// Two indices share an image: 4 and 5 both give 5 / 2 = 2, reticle_3.tga, and 4 adds the dot.
// Index 8 gives 4, past the last path, and becomes 0.
void setReticle(std::uint32_t index, bool reload) {
    // Empty on first use and after releaseHudSettingTables; the range check below needs the list
    // filled.
    if (reticlePaths.empty())
        for (std::uint32_t i = 1; i <= reticleImageCount; ++i)
            reticlePaths.push_back("base/interface/hud/reticle/reticle_" + std::to_string(i) + ".tga");
    if (index / 2 >= reticlePaths.size())
        index = 0;
    reticleSetting = index;
    if (!reload)
        return;
    // The dot is the same for all reticles, so it is loaded once and kept until the release.
    if (reticleDotTexture.isNull())
        reticleDotTexture = loadHudTexture(reticleDotPath, hudTextureAnisotropic);
    reticleTexture = loadHudTexture(reticlePaths[index / 2], hudTextureAnisotropic | hudTextureClamped);
}

std::uint32_t getReticleSetting() {
    return reticleSetting;
}

std::uint32_t* reticleSettingRef() {
    return &reticleSetting;
}

bool reticleHasDot() {
    return reticleSetting % 2 == 0;
}

Ref<Texture>& hudReticleTexture() {
    return reticleTexture;
}

Ref<Texture>& hudReticleDotTexture() {
    return reticleDotTexture;
}

void setSubtitlesEnabled(bool enabled) {
    subtitlesSetting = enabled;
}

bool areSubtitlesEnabled() {
    return subtitlesSetting;
}

bool* subtitlesSettingRef() {
    return &subtitlesSetting;
}

Vector4& getHudColor() {
    return hudColour;
}

Vector4& getHudRed() {
    return hudRed;
}

Vector4& getHudGreen() {
    return hudGreen;
}

// With "hud.addAlpha" at 0.5, (1, 0, 0, 0.5) becomes (0.5, 0, 0, 0.25): half the red is added and
// the background keeps 0.75 of itself.
Vector4 hudDrawColor(float r, float g, float b, float a) {
    return Vector4(r * a, g * a, b * a, a * addAlpha());
}

void setHudDrawColor(float r, float g, float b, float a) {
    const Vector4 c = hudDrawColor(r, g, b, a);
    glColor4f(c.x, c.y, c.z, c.w);
}

void bindHudSettingVariables() {
    static auto reticle = bindConsoleVariable("player.reticle", &reticleSetting);
    static auto colour = bindConsoleVariable("player.hudcolor", &hudColorSetting);
    static auto subtitles = bindConsoleVariable("player.subtitles", &subtitlesSetting);
}

// The indices and the current colour stay, so a later load can restore the same look.
void releaseHudSettingTables() {
    reticleTexture = Ref<Texture>();
    reticleDotTexture = Ref<Texture>();
    colourTable.clear();
    reticlePaths.clear();
}

} // namespace zv
