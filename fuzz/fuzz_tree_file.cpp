// Tree files: the text read by our tree kit and the tree grown from it; the
// geometry is then laid out as the tree models lay out their buffers, and
// the billboard views and collision objects read.
#include "FuzzSupport.h"
#include "nature/TreeKit.h"
#include "nature/TreeModel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CSpeedTreeRT tree;
    if (!tree.LoadTree(data, static_cast<std::uint32_t>(size)) || !tree.Compute(nullptr, 1, true))
        return 0;
    CSpeedTreeRT::SGeometry geometry;
    tree.GetGeometry(geometry, CSpeedTreeRT::GeometryAll);
    volatile std::size_t bytes = zv::packIndexedVertices(geometry.branches, false).size();
    bytes = bytes + zv::packIndexedVertices(geometry.fronds, true).size();
    std::vector<zv::LeafLodArrays> lods;
    std::uint32_t meshTotal = 0;
    bytes = bytes + zv::packLeafCards(geometry, lods, meshTotal).size();
    bytes = bytes + zv::packLeafMeshes(geometry, lods).size();
    for (int view = 0; view < 8; ++view) {
        const float from[3] = {0.0f, 0.0f, -10000.0f};
        const float along[3] = {static_cast<float>(view % 3) - 1.0f, 0.0f, static_cast<float>(view % 2)};
        tree.SetCamera(from, along);
        tree.UpdateBillboardGeometry(geometry);
    }
    for (std::uint32_t i = 0; i < tree.GetCollisionObjectCount(); ++i) {
        int type = 0;
        float position[3], dimensions[3], angles[3];
        if (!tree.GetCollisionObject(i, type, position, dimensions, angles))
            std::abort();
    }
    tree.DeleteLeafGeometry();
    CSpeedTreeRT::SGeometry again;
    tree.GetGeometry(again, CSpeedTreeRT::GeometryLeaves);
    if (again.leafLods.size() != geometry.leafLods.size())
        std::abort();
    return 0;
}
