/*
 * Keeps one wind simulation and a running clock, and turns their state into the matrix tables that
 * sway the trees. loadTreeWind creates the simulation; before that, updateTreeWind still advances
 * the clock and hands it to the kit but leaves the tables and the strength alone. Afterwards each
 * update with a positive frame time advances the wind to the summed time, copies the matrices and
 * stores the final strength for the getter.
 */
#include "nature/TreeWind.h"

#include <algorithm>
#include <vector>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "nature/Nature_local.h"
#include "nature/TreeKit.h"
#include "scene/TreeInstance.h"

namespace zv {

namespace {

constexpr std::uint32_t tableSize = 12;

// Never destroyed: the wind runs across level changes to the end.
CSpeedWind* treeWind = nullptr;
float treeWindTime = 0.0f;
float treeWindStrength = 0.0f;

// Source and target must not overlap, since nothing is buffered: element 1 of row 0 lands at index
// 4.
void transposeInto(const float* rows, float* columns) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columns[4 * c + r] = rows[4 * r + c];
}

bool loadInto(CSpeedWind& wind, const std::string& path) {
    std::string bytes;
    return readWholeText(path, bytes) && wind.Load(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

} // namespace

std::uint32_t copyTreeWindMatrices(const CSpeedWind& wind, float* windTable, float* leafTable) {
    const std::uint32_t n = std::min(wind.GetNumWindMatrices(), tableSize);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (const float* m = wind.GetWindMatrix(i))
            transposeInto(m, windTable + 16 * i);
        if (const float* m = wind.GetLeafAngleMatrix(i))
            transposeInto(m, leafTable + 16 * i);
    }
    return n;
}

void updateTreeWind(float dt) {
    // The negated test also turns away a NaN, which would stay in the summed clock for good.
    if (!(dt > 0.0f))
        return;
    treeWindTime += dt;
    CSpeedTreeRT::SetTime(treeWindTime);
    if (!treeWind)
        return;
    treeWind->Advance(treeWindTime, true, true, 1.0f, 0.0f, 0.0f);
    copyTreeWindMatrices(*treeWind, editTreeWindMatrices(), editTreeLeafAngles());
    treeWindStrength = treeWind->GetFinalStrength();
}

float getTreeWindStrength() {
    return treeWindStrength;
}

float getTreeWindTime() {
    return treeWindTime;
}

const CSpeedWind* getTreeWind() {
    return treeWind;
}

void loadTreeWind(const std::string& path) {
    if (treeWind) {
        // Read and dropped: the running wind keeps its settings.
        CSpeedWind scratch;
        loadInto(scratch, path);
        return;
    }
    treeWind = new CSpeedWind;
    // The pointer is set before the file is read, so after a failed load the object stays in use
    // and later calls take the branch above.
    if (!loadInto(*treeWind, path))
        errorLog.write("can't load speed wind! bad pie!\n");
}

float treeCameraPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};

void setTreeCameraPosition(const Matrix4& matrix) {
    treeCameraPosition[0] = matrix.M[12];
    treeCameraPosition[1] = matrix.M[13];
    treeCameraPosition[2] = matrix.M[14];
    treeCameraPosition[3] = 1.0f;
}

} // namespace zv
