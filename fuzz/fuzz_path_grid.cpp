// The path grid record of a level file, and the searches that walk a grid
// as read: a path between two of its cells, the nearest free cell, the
// danger flood and the cover search; then the grid written back.
#include "FuzzSupport.h"
#include "ai/PathFinder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    const zv::Ref<zv::PathFinder> grid = zv::createPathFinder(in);
    if (grid.isNull())
        return 0;
    const float w = static_cast<float>(grid->widthBlocks) * 32.0f, h = static_cast<float>(grid->heightBlocks) * 32.0f;
    const zv::Vector4 a(grid->originX + 3.0f, 0.0f, grid->originZ + 3.0f, 1.0f);
    const zv::Vector4 b(grid->originX + w - 3.0f, 0.0f, grid->originZ + h - 3.0f, 1.0f);
    zv::Array<zv::PathCoord> path;
    std::int32_t cost = 0;
    const std::uint16_t team = 1;
    grid->floodDanger(a, 60.0f, 2);
    grid->findPathWorld(a, b, &path, &team, nullptr, &cost);
    zv::Vector4 snapped = b;
    grid->snapToFreeCell(snapped, true, nullptr);
    zv::Vector4 cover;
    grid->findCoverPoint(cover, a, b, a, 30.0f, true, 4.0f, 70000.0f, 1, false, true);
    zv::ByteArray again;
    zv::MemWriteStream out(&again);
    grid->writeGrid(out);
    return 0;
}
