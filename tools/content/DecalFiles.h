#pragma once
// The texts of the decals' files, apart from the level builders so that the
// fuzz corpus can start from them: the decal files (".dcl") of mud, a stain
// and a road, their materials, and the bullet holes' decal set (".part").

#include <string>
#include <utility>
#include <vector>

namespace content {

inline const std::string decalFolder = "base/decals/";
inline const std::string mudDecal = decalFolder + "mud.dcl";
inline const std::string stainDecal = decalFolder + "stain.dcl";
inline const std::string roadDecal = decalFolder + "road.dcl";
inline const std::string bulletHoleSet = decalFolder + "wallholes.part";

// Every decal file and material, as (path, text).
std::vector<std::pair<std::string, std::string>> decalFileTexts();
// The bullet holes' decal set: it shows all its decals at once and keeps
// them.
std::string bulletHoleSetText();

} // namespace content
