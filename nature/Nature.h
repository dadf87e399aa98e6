#pragma once
// Vegetation and water: the grass fields (nature/Grass.h), the wind that
// moves trees and grass (nature/TreeWind.h, over our tree kit in
// nature/TreeKit.h), the water surfaces (nature/WaterSurface.h) and the
// water objects levels place (nature/WaterObject.h).
//
// The renderer draws grass and water through hooks; the world's start-up
// installs them once with installNaturePasses. The world's frame advances
// the winds and the grass; the level load reads the wind and the grass
// fields; water objects come from the level's kind-5 records.

namespace zv {

// Fills the renderer's grass and water hooks and the visible sets' water
// queries.
void installNaturePasses();

} // namespace zv
