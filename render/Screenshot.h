#pragma once
// Screenshots.
//
// takeScreenshot draws one frame into an off-screen target of the asked
// width (the height keeps the window's aspect ratio), reads it back and
// writes it as the next free numbered picture in the working directory:
// screenshot0.tga, screenshot1.tga, ... The game state calls it when the
// screenshot action fired, with the width of "screenshotres" and its own
// world drawing as the frame:
//
//     if (!zv::takeScreenshot(width, [&] { drawWorld(); }))
//         ... tell the player ...
//
// While the frame is drawn the viewport size is the picture's, so every pass
// that sizes its targets from the viewport follows it for that frame.
// A screenshot that fails leaves no file behind. Nothing is logged; the
// caller decides what to tell the player. Main thread, GL context current.

#include <cstdint>
#include <functional>
#include <string>

namespace zv {

// The widest picture taken, whatever "screenshotres" asks: a huge value
// would ask for a frame buffer of gigabytes.
constexpr std::uint32_t screenshotWidthLimit = 4096;

// The number the next screenshot tries first; it only grows during the run.
extern std::uint32_t screenshotCounter;
// Numbers above this are never used: with all taken a screenshot fails.
constexpr std::uint32_t screenshotCounterLimit = 1000;

// "screenshot" + number + ".tga".
std::string screenshotFileName(std::uint32_t number);
// The picture height for a viewport and a picture width: the viewport's
// aspect ratio, truncated; 0 for an empty viewport.
std::uint32_t screenshotHeight(int viewportWidth, int viewportHeight, std::uint32_t width);
// The width a picture of the asked width is drawn at: at most
// screenshotWidthLimit, and narrow enough that neither side exceeds the
// driver's largest texture (maxSide; 0 when unknown).
std::uint32_t clampScreenshotWidth(std::uint32_t width, int viewportWidth, int viewportHeight, int maxSide);
// True when the file was written. The width is clamped as above.
bool takeScreenshot(std::uint32_t width, const std::function<void()>& drawFrame);

} // namespace zv
