#pragma once
// The one wind that moves every tree, the grass and the wind-driven sounds.
//
// The first level read loads the wind file (loadTreeWind with
// "base/wind/basicwind.ini") into the tree kit's wind object, which lives
// for the rest of the run; later levels read the file again but keep the
// running wind. Each world frame advances it (updateTreeWind) and copies up
// to twelve sway matrices and twelve leaf-rock matrices into the renderer's
// tables (scene/TreeInstance.h), turned from the kit's row order into ours.
// Grass, sounds that follow the wind and the rifle's sway read its strength.
//
// The clock is the sum of all positive frame times since start-up; frames of
// no time change nothing. Main thread only.

#include <cstdint>
#include <string>

#include "core/Matrix.h"

class CSpeedWind;

namespace zv {

// The wind file every level loads.
inline constexpr const char* treeWindFile = "base/wind/basicwind.ini";
inline std::string treeWindFileName() {
    return treeWindFile;
}

void updateTreeWind(float dt);
float getTreeWindStrength();
// The wind's seconds so far.
float getTreeWindTime();
// The kit's wind object; null until the first wind file was read.
const CSpeedWind* getTreeWind();
// Reads the wind file; only the first call changes the running wind.
void loadTreeWind(const std::string& path);

// The camera position the trees choose their detail by: the matrix's
// translation, w 1.
void setTreeCameraPosition(const Matrix4& matrix);
// Read by every tree every frame, hence inline.
extern float treeCameraPosition[4];
inline const float* getTreeCameraPosition() {
    return treeCameraPosition;
}

// Copies min(the kit's matrix count, 12) sway and leaf matrices, transposed,
// into the two 12 x 16 tables; entries beyond stay. Returns the number
// copied.
std::uint32_t copyTreeWindMatrices(const CSpeedWind& wind, float* windTable, float* leafTable);

} // namespace zv
