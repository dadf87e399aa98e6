#pragma once
// Trees: three tree files of our tree kit (oak, pine, birch) with their bark
// and its normal map, the composite atlas of leaf pictures and billboard
// views with its normal map, and the stand of trees in the ridge's group.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "nature/TreeKit.h"
#include "tools/content/LevelPlan.h"

namespace content {

inline constexpr const char* treeFolder = "base/tree/";

// What a tree file says, as our tree kit reads it (lengths in world units):
// written with every setting, the maps named and the collision objects.
struct TreeFile {
    // A comment line first; none when empty.
    std::string comment;
    CSpeedTreeRT::Settings settings;
    CSpeedTreeRT::SMapBank maps;
    struct Collision {
        int type = 0;
        float position[3] = {};
        float dimensions[3] = {};
    };
    std::vector<Collision> collisions;
};
std::string treeFileText(const TreeFile& tree);

// The kinds of tree (oak, pine, birch) and the text of each one's tree file.
std::size_t treeKindCount();
std::string treeFileText(std::size_t kind);

// The files; before the levels that use them.
void buildTrees();

// A tree of the kit standing at (x, z) on the ground, turned by degrees
// about the vertical; kind 0 oak, 1 pine, 2 birch.
struct TreePlanting {
    float x, z, turn;
    int kind;
};

// Fills the level's tree group (the last group placed) with the trees, each
// standing on the ground the height function gives.
void plantTrees(LevelPlan& plan, const std::vector<TreePlanting>& plantings,
                const std::function<float(float, float)>& groundHeight);

// Fills the level's tree group (the last group placed) with the ridge's
// stand, each tree standing on the ground the height function gives.
void plantRidgeTrees(LevelPlan& plan, const std::function<float(float, float)>& groundHeight);

} // namespace content
