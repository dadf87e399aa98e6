#pragma once
// The images the material tests load, in the tests' own data folder.

#include <string>

namespace zv::test {

inline const std::string materials = std::string(CINDERVALE_TEST_DATA) + "/materials/";
inline const std::string orange = materials + "orange.tga";
inline const std::string halves = materials + "halves.tga";
inline const std::string grey = materials + "grey.tga";
inline const std::string flatNormal = materials + "flat_normal.tga";

} // namespace zv::test
