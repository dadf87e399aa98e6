#include "render/Screenshot.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/Stream.h"
#include "core/TextTokens.h"
#include "render/FrameBuffer.h"
#include "render/GLCaps.h"
#include "render/GL.h"
#include "render/RenderGlobals.h"
#include "render/Texture.h"

namespace zv {

std::uint32_t screenshotCounter = 0;

std::string screenshotFileName(std::uint32_t number) {
    return "screenshot" + toString(static_cast<unsigned int>(number)) + ".tga";
}

std::uint32_t screenshotHeight(int viewportWidth, int viewportHeight, std::uint32_t width) {
    if (viewportWidth <= 0 || viewportHeight <= 0)
        return 0;
    const float height = static_cast<float>(viewportHeight) / static_cast<float>(viewportWidth) *
                         static_cast<float>(width);
    return static_cast<std::uint32_t>(height);
}

std::uint32_t clampScreenshotWidth(std::uint32_t width, int viewportWidth, int viewportHeight, int maxSide) {
    width = std::min(width, screenshotWidthLimit);
    if (maxSide <= 0)
        return width;
    const auto side = static_cast<std::uint32_t>(maxSide);
    width = std::min(width, side);
    if (viewportWidth > 0 && viewportHeight > viewportWidth &&
        screenshotHeight(viewportWidth, viewportHeight, width) > side)
        width = static_cast<std::uint32_t>(static_cast<double>(side) * viewportWidth / viewportHeight);
    return width;
}

namespace {

// The TGA header's image descriptor byte and its top-left origin bit.
constexpr std::streamoff tgaDescriptorOffset = 17;
constexpr unsigned char tgaTopLeftOrigin = 0x20;

// Draws the frame into an off-screen target and writes it; false on any
// failure on the way.
bool drawAndWrite(const std::string& name, std::uint32_t width, const std::function<void()>& drawFrame) {
    int viewportWidth = 0, viewportHeight = 0;
    getViewportSize(viewportWidth, viewportHeight);
    width = clampScreenshotWidth(width, viewportWidth, viewportHeight, getMaxTextureSize());
    const std::uint32_t height = screenshotHeight(viewportWidth, viewportHeight, width);
    if (width == 0 || height == 0)
        return false;

    Ref<FrameBuffer> target = createFrameBuffer(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    Ref<Texture> picture = createTexture(width, height, GL_RGB, false, 2);
    if (picture.isNull())
        return false;
    picture->contextUpload(true);
    target->attachTexture(picture, GL_COLOR_ATTACHMENT0_EXT);
    target->attachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, GL_DEPTH_COMPONENT);
    target->bind();

    setViewportSize(static_cast<int>(width), static_cast<int>(height));
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    if (drawFrame)
        drawFrame();
    setViewportSize(viewportWidth, viewportHeight);
    glViewport(0, 0, viewportWidth, viewportHeight);
    target->unbind();

    Ref<ImageResource> image = picture->contextDownload(GL_RGB, 2, 0);
    if (image.isNull())
        return false;
    // The picture goes out top row first, its header's origin moved to the
    // top left to say so: a viewer that keeps the rows in the order they
    // come (some leave the bottom-left origin to an orientation tag) shows
    // it upright as well as one that follows the origin.
    image->flip(image->getData(), image->getWidth(), image->getHeight(), true, false);
    if (!image->write(name))
        return false;
    std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
    char descriptor = 0;
    if (!file.seekg(tgaDescriptorOffset) || !file.read(&descriptor, 1) || descriptor != 0)
        return false;
    descriptor = static_cast<char>(tgaTopLeftOrigin);
    return file.seekp(tgaDescriptorOffset) && file.write(&descriptor, 1) && file.flush();
}

} // namespace

bool takeScreenshot(std::uint32_t width, const std::function<void()>& drawFrame) {
    std::string name = screenshotFileName(screenshotCounter);
    for (;;) {
        FileReadStream existing;
        if (!existing.open(name))
            break;
        existing.close();
        ++screenshotCounter;
        if (screenshotCounter > screenshotCounterLimit)
            return false;
        name = screenshotFileName(screenshotCounter);
    }

    // The name is claimed before drawing, so that a failure shows as a
    // missing file rather than a later screenshot taking the same number.
    {
        FileWriteStream claim;
        if (!claim.open(name))
            return false;
        claim.close();
    }
    if (drawAndWrite(name, width, drawFrame))
        return true;
    // An empty or half-written picture would only take the number.
    std::remove(name.c_str());
    return false;
}

} // namespace zv
