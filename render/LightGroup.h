#pragma once
// Groups of dynamic lights summed in one pass.
//
// The renderer draws a mesh reached by several dynamic lights once for a
// group of up to maxLightGroup of them, with a direct-light program built
// for that many lights (the light-group bits of its feature flags, "LIGHTS"
// in the shader), so that the surface's textures are read once for all.
// While a group is set the direct models that can (PhongIlluminationModel)
// bind their program for it; otherwise they draw the one current light of
// render/RenderGlobals.h.
//
// The environment pass can take the first group of a surface's lights as
// well (folded lights): a PhongEnvironment surface whose PhongLight shares
// its diffuse and normal maps adds the light of up to maxLightGroup lights
// to its sky light in the same draw, so that its pixels are shaded once for
// the sky and those lights. Its environment program is then built with the
// folded-light bits: "LIGHTS" for the count (1 ... maxLightGroup) and the
// light's own specular settings ("LIGHT_SPECULAR", "LIGHT_SPECULARMASK",
// "LIGHT_FRESNEL").
//
// Main thread only, with the GL context current for setting a group.

#include <cstdint>

namespace zv {

// Two feature-flag bits (render/Shader.h): 1 ... 3 for the programs of
// groups of 2 ... 4 lights, 0 for the one current light.
constexpr std::uint32_t shaderLightGroup = 0x18000000;
constexpr std::uint32_t shaderLightGroupShift = 27;
// Groups of at most this many lights are summed in one pass.
constexpr int maxLightGroup = 4;

// The flag bits of a group of count lights (2 ... maxLightGroup; 0 for any
// other count).
constexpr std::uint32_t lightGroupFlags(int count) {
    return count >= 2 && count <= maxLightGroup ? static_cast<std::uint32_t>(count - 1) << shaderLightGroupShift
                                                : 0u;
}

// The folded-light bits of an environment program. Under shaderFoldedLights
// the light-group bits hold count - 1, so that one light is a group too.
constexpr std::uint32_t shaderFoldedLights = 0x20000000;
constexpr std::uint32_t shaderFoldedSpecular = 0x10;
constexpr std::uint32_t shaderFoldedSpecularMask = 0x20;
constexpr std::uint32_t shaderFoldedFresnel = 0x40;

// The flag bits of count folded lights (1 ... maxLightGroup; 0 for any
// other count).
constexpr std::uint32_t foldedLightFlags(int count) {
    return count >= 1 && count <= maxLightGroup
               ? shaderFoldedLights | static_cast<std::uint32_t>(count - 1) << shaderLightGroupShift
               : 0u;
}

// Sets the group: count lights (2 ... maxLightGroup) with world positions
// (x, y, z, w each), colours (r, g, b, a each, alpha forced to 1) and radii
// (stored as absolute values); light i's position is given to GL light i
// under the current model-view matrix. A count below 2 ends the group: the
// programs then draw the one current light.
void setCurrentLightGroup(int count, const float* positions, const float* colours, const float* radii);
int getCurrentLightGroupSize();
// The group's colours (4 floats a light) and radius triples (r, 1 / r,
// 1 / r^2 a light), as the programs take them.
const float* getCurrentLightGroupColors();
const float* getCurrentLightGroupRadii();

// Sets the lights the environment pass folds into the surfaces that take
// them: count lights (1 ... maxLightGroup) given as to setCurrentLightGroup,
// light i's position to GL light i under the current model-view matrix. Any
// other count ends the folding: the environment programs then draw the sky
// light alone.
void setFoldedLights(int count, const float* positions, const float* colours, const float* radii);
int getFoldedLightCount();
// The folded lights' colours and radius triples, as for a group.
const float* getFoldedLightColors();
const float* getFoldedLightRadii();

} // namespace zv
