#pragma once
// Trees: three tree files of our tree kit (oak, pine, birch) with their bark
// and its normal map, the composite atlas of leaf pictures and billboard
// views with its normal map, and the stand of trees in the ridge's group.

#include <cstddef>
#include <functional>
#include <string>

#include "tools/content/LevelPlan.h"

namespace content {

inline constexpr const char* treeFolder = "base/tree/";

// The kinds of tree (oak, pine, birch) and the text of each one's tree file.
std::size_t treeKindCount();
std::string treeFileText(std::size_t kind);

// The files; before the levels that use them.
void buildTrees();

// Fills the level's tree group (the last group placed) with the ridge's
// stand, each tree standing on the ground the height function gives.
void plantRidgeTrees(LevelPlan& plan, const std::function<float(float, float)>& groundHeight);

} // namespace content
