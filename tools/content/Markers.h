#pragma once

namespace content {

// The held map's model and icons, the opening's title card and music, the
// credits file and its picture, the instant-action page's pictures, and the
// caption flag of the new game's level.
void buildMarkers();

} // namespace content
