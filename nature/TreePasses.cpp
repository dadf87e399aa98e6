// The trees' hooks in the renderer, the visible sets and the level-of-detail
// settings.

#include "nature/TreeModel.h"
#include "nature/TreeObject.h"
#include "render/LevelOfDetail.h"
#include "scene/TreeInstance.h"
#include "scene/VisibleSet.h"

namespace zv {

void installTreePasses() {
    treePassHooks.beginBranches = beginTreeBranches;
    treePassHooks.endBranches = endTreeBranches;
    treePassHooks.beginLeaves = beginTreeLeaves;
    treePassHooks.endLeaves = endTreeLeaves;
    setTreeBillboardDrawer(drawKitTreeBillboards);
    setLodRescaleHook(setTreeLodScale);
    VisibleSetQueries queries = getVisibleSetQueries();
    // Every tree in a set is a kit tree: the tree objects add only their own
    // instances.
    queries.treePosition = [](const TreeInstance& tree) {
        return Vector4(tree.matrix.M[12], tree.matrix.M[13], tree.matrix.M[14], 1.0f);
    };
    queries.treeModelNumber = [](const TreeInstance& tree) {
        const auto& model = static_cast<const KitTreeInstance&>(tree).getTreeModel();
        return static_cast<std::uint16_t>(model.isValid() ? model->getId() : 0);
    };
    setVisibleSetQueries(queries);
}

} // namespace zv
