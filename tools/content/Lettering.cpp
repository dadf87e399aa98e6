/*
 * Lays out text as rectangles in picture space, each paired with a cell of a glyph sheet, and
 * answers how much ink covers a point. The constructor loads the sheet's pixels and measures its
 * kerning; addText breaks text into lines for addLine, which appends glyphs to one shared list.
 * Coverage then searches that list and samples the sheet, so text has to be added before the
 * picture is drawn. Lines accumulate, as nothing here empties the list.
 */
#include "tools/content/Lettering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Stream.h"
#include "render/ImageResource.h"

namespace content {

namespace {
// The gap the fonts leave between inked cells, in cell widths.
constexpr float glyphSpacing = 0.08f;
} // namespace

Lettering::Lettering(const std::string& sheetPath) {
    zv::buildGlyphTables();
    zv::FileReadStream in(sheetPath);
    zv::ImageResource image;
    // One byte per component is required because sampleAlpha divides by 255. On failure mWidth
    // stays 0, which is what isValid tests, so addLine adds no glyphs.
    if (!in.isOpen() || !image.readTGA(in) || image.getBytesPerComponent() != 1 || image.getComponentCount() < 1) {
        std::fprintf(stderr, "content_builder: cannot read the glyph sheet %s, pictures go without text\n",
                     sheetPath.c_str());
        return;
    }
    mWidth = static_cast<int>(image.getWidth());
    mHeight = static_cast<int>(image.getHeight());
    mComponents = image.getComponentCount();
    // The pixels are copied because the image is local and ends with the constructor.
    mPixels.assign(image.getData(), image.getData() + static_cast<std::size_t>(mWidth) * mHeight * mComponents);
    mKerning.compute(mPixels.data(), static_cast<std::uint32_t>(mWidth), static_cast<std::uint32_t>(mHeight),
                     static_cast<std::uint32_t>(mComponents));
}

float Lettering::addLine(const std::string& text, float u, float v, float height, float aspect) {
    if (!isValid() || height <= 0.0f || aspect <= 0.0f)
        return 0.0f;
    const float cellWidth = static_cast<float>(mWidth) / zv::mainSheetColumns;
    const float cellHeight = static_cast<float>(mHeight) / zv::mainSheetRows;
    // Dividing by aspect turns a height fraction into a width fraction: a square cell 0.1 high in
    // a picture twice as wide as high is 0.05 wide.
    const float w = height * (cellWidth / cellHeight) / aspect;
    const std::size_t first = mGlyphs.size();
    float pen = 0.0f;
    for (const char byte : text) {
        // Going through unsigned char keeps bytes above 127 from being sign-extended into the
        // wrong character.
        const auto c = static_cast<char16_t>(static_cast<unsigned char>(byte));
        unsigned short cell = 0;
        // Characters the sheet lacks leave a half-cell gap, just as a blank does.
        if (c == u' ' || !zv::findMainCell(c, cell)) {
            pen += w * 0.5f;
            continue;
        }
        float offset = 0.0f, width = 1.0f;
        if (cell < mKerning.entries.size()) {
            offset = mKerning.entries[cell].offset;
            width = mKerning.entries[cell].width;
        }
        // The cell is moved left so its inked part starts at the pen. With offset 0.2 and width
        // 0.5, the pen then advances 0.58 of a cell.
        const float x0 = pen - w * offset;
        mGlyphs.push_back({x0, v - height * 0.5f, x0 + w, v + height * 0.5f,
                           zv::mainCellRect(cell, static_cast<float>(mWidth), static_cast<float>(mHeight))});
        pen += (glyphSpacing + width) * w;
    }
    // Glyphs were laid from 0, since the width is known only now. A width of 0.4 at u 0.5 shifts
    // them by 0.3; starting from first leaves earlier lines in place.
    const float shift = u - pen * 0.5f;
    for (std::size_t i = first; i < mGlyphs.size(); ++i) {
        mGlyphs[i].x0 += shift;
        mGlyphs[i].x1 += shift;
    }
    return pen;
}

void Lettering::addText(const std::string& text, std::size_t columns, float u, float v, float height,
                        float aspect) {
    std::string line;
    std::size_t at = 0;
    const auto flush = [&] {
        addLine(line, u, v, height, aspect);
        v -= height * 1.25f;
        line.clear();
    };
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        // The 1 counts the joining blank. A word longer than columns is not split and gets a line
        // of its own.
        if (!line.empty() && line.size() + 1 + word.size() > columns)
            flush();
        if (!line.empty())
            line += ' ';
        line += word;
        at = end + 1;
    }
    if (!line.empty())
        flush();
}

float Lettering::sampleAlpha(float x, float y) const {
    // Bilinear between the four texels around the point; the ink is white
    // premultiplied by its coverage, so the last component is the coverage.
    x -= 0.5f;
    y -= 0.5f;
    // Floor, unlike a plain cast, rounds down below zero too, keeping the fractions within 0 to 1.
    // An x of 10.25 becomes 9.75: texel 9, fraction 0.75.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    const auto at = [this](int px, int py) {
        px = std::clamp(px, 0, mWidth - 1);
        py = std::clamp(py, 0, mHeight - 1);
        const std::size_t i = (static_cast<std::size_t>(py) * mWidth + px) * mComponents + (mComponents - 1);
        return static_cast<float>(mPixels[i]) / 255.0f;
    };
    const float bottom = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const float top = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return bottom + (top - bottom) * fy;
}

float Lettering::coverage(float u, float v) const {
    float ink = 0.0f;
    for (const Glyph& g : mGlyphs) {
        if (u < g.x0 || u >= g.x1 || v < g.y0 || v >= g.y1)
            continue;
        const float s = (u - g.x0) / (g.x1 - g.x0), t = (v - g.y0) / (g.y1 - g.y0);
        // Keep to the cell's own texels, half a texel in from its edges.
        const float x = std::clamp(g.cell.u0 + s * (g.cell.u1 - g.cell.u0), g.cell.u0 + 0.5f, g.cell.u1 - 0.5f);
        const float y = std::clamp(g.cell.v0 + t * (g.cell.v1 - g.cell.v0), g.cell.v0 + 0.5f, g.cell.v1 - 0.5f);
        // Cells may overlap after kerning; taking the maximum keeps the result within 1 where a
        // sum could exceed it.
        ink = std::max(ink, sampleAlpha(x, y));
    }
    return ink;
}

} // namespace content
