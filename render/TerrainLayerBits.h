#pragma once
// The layer bits of a terrain program's flag word (the two highest): how many
// of the four ground layers the program reads, 1 to 3, which the shader
// source sees as "#define LAYERS n". Neither bit: all four.

#include <cstdint>

namespace zv {

constexpr std::uint32_t shaderTerrainLayers = 0xC0000000u;
constexpr std::uint32_t shaderTerrainLayersShift = 30;

} // namespace zv
