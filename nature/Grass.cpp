// Grass fields: reading, building, the window of patches and the grass wind.
// Drawing is in Grass_draw.cpp.

#include "nature/Grass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Startup.h"
#include "core/Stream.h"
#include "core/TextTokens.h"
#include "nature/Nature_local.h"
#include "nature/TreeWind.h"
#include "physics/PhysicsNode.h"
#include "platform/SdlWindow.h"
#include "render/ConvexHull.h"
#include "render/GL.h"
#include "render/GLCaps.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"
#include "world/Level.h"

namespace zv {

std::uint32_t grassInterleaveSkipFrames = 2;

namespace {

// A field's blocks are made once and recycled; a density or view distance
// that would ask for more than this many blades a patch is cut down to it,
// so a mistyped file cannot take the machine's memory.
constexpr std::uint32_t mostBladesPerPatch = 100000;

// File texts by name. An edited file is not read again until clearGrassCachedData() empties this.
std::map<std::string, std::string> grassFileTexts;
// The blade pictures as read, by path: a second field with the same picture
// gets the texture already uploaded, without its image.
std::map<std::string, Ref<ImageResource>> bladePictures;
// The block every patch with a buffer object is generated in.
std::vector<std::uint8_t> scratchBlock;
// One wind for all fields: updateGrassWind() advances it and bladeBound() reads it when culling.
GrassWind grassWind;

void bindGrassVariables() {
    // The static local makes the binding happen once, however many fields are created.
    static const bool bound = [] {
        bindConsoleVariable("grass.interleave.skipframes", &grassInterleaveSkipFrames);
        return true;
    }();
    (void)bound;
}

// When this is false, a patch keeps its vertices in a memory block of its own instead of a buffer
// object.
bool useBufferObjects() {
    return sdlHasCurrentGLContext() && hasVertexBufferObjects();
}

std::uint8_t byteOf(float value) {
    // Written as a negation so that NaN also gives 0; converting it to an integer would be
    // undefined. Fractions are cut off, so 30.6 gives 30.
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : static_cast<std::uint8_t>(value);
}

// (the draw >> 16) mod the span low ... high; a span upside down gives low.
std::uint32_t pickInRange(std::uint8_t low, std::uint8_t high) {
    // Drawn before the span is checked, so each call uses exactly one random step. With low 10,
    // high 12 and a draw of 7, 7 % 3 = 1 gives 11.
    const std::uint32_t draw = globalRandom.step() >> 16;
    return high < low ? low : low + draw % (static_cast<std::uint32_t>(high - low) + 1u);
}

bool uploadsPossible() {
    return sdlHasCurrentGLContext();
}

// The four bytes of the cube-map texel the normal points at: as stored when
// the image is RGBM-encoded, else its colour encoded.
bool irradianceTexel(const ImageResource& image, bool encoded, const Vector4& normal, std::uint8_t out[4]) {
    std::uint32_t column = 0, row = 0;
    image.lookupCube(normal.x, normal.y, normal.z, column, row);
    if (encoded && image.getComponentCount() == 4 && image.getBytesPerComponent() == 1 && image.getData()) {
        const std::size_t at = (static_cast<std::size_t>(row) * image.getWidth() + column) * 4u;
        // An image with less data than its dimensions promise yields false and leaves the output
        // unset, so callers write a colour only on true.
        if (at + 4 > image.getDataSize())
            return false;
        std::copy(image.getData() + at, image.getData() + at + 4, out);
        return true;
    }
    float r = 0.0f, g = 0.0f, b = 0.0f;
    image.samplePixel(column, row, r, g, b);
    encodeRGBM(r, g, b, out);
    return true;
}

// Decodes an RGBM texel to a quarter of its brightness, so that values up to about 4 fit a byte:
// 1.0 is stored as 255 with multiplier 8, and 255 * 8 / 32 = 63. The four corners get the same
// colour. The fourth byte of each corner is left alone because generateBlade() keeps the blade's
// height or side there.
void writeColour(std::uint8_t* colours, std::uint32_t blade, const std::uint8_t texel[4]) {
    for (int v = 0; v < 4; ++v)
        for (int c = 0; c < 3; ++c)
            colours[16 * blade + 4 * v + c] =
                static_cast<std::uint8_t>(std::min(255u, static_cast<std::uint32_t>(texel[c]) * texel[3] / 32u));
}

} // namespace

// ---------------------------------------------------------------------------
// Patches

GrassPatch::~GrassPatch() {
    // Deleting a buffer object needs a current context; without one only the memory block is
    // released.
    if (bufferObject && sdlHasCurrentGLContext())
        glDeleteBuffersARB(1, &bufferObject);
    delete[] clientBlock;
}

// A blade takes 96 bytes: four corners of 24, made of 12 for the position, 4 for the picture
// coordinates and 4 for each of two colours. Call it once per patch, as a second call would
// overwrite the buffer's name. The buffer gets its storage here and its contents in upload().
void GrassPatch::allocate(std::uint32_t blades) {
    vertexCount = 4 * blades;
    byteSize = 96 * blades;
    if (useBufferObjects()) {
        glGenBuffersARB(1, &bufferObject);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, bufferObject);
        glBufferDataARB(GL_ARRAY_BUFFER_ARB, byteSize, nullptr, GL_STREAM_DRAW_ARB);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    }
}

// Points the four arrays into one block, each array following the last: for n vertices they start
// at bytes 0, 12n, 16n and 20n. Patches with a buffer object share the scratch block, so one must
// be uploaded before the next is mapped, and every byte has to be written again because the block
// still holds the previous patch.
void GrassPatch::mapVertexData() {
    std::uint8_t* block = nullptr;
    if (bufferObject) {
        if (scratchBlock.size() < byteSize) {
            // Clearing first spares the copy of old contents when the block grows.
            scratchBlock.clear();
            scratchBlock.resize(byteSize, 0);
        }
        block = scratchBlock.data();
    } else {
        if (!clientBlock)
            clientBlock = new std::uint8_t[std::max<std::uint32_t>(byteSize, 1)]();
        block = clientBlock;
    }
    positions = reinterpret_cast<float*>(block);
    texcoords = reinterpret_cast<std::int16_t*>(block + 12u * vertexCount);
    colors = block + 16u * vertexCount;
    secondColors = block + 20u * vertexCount;
}

void GrassPatch::bladesInView(const Vector4& eye, float reach, float lift, float bound,
                              const convexHull& view, std::vector<std::uint32_t>& quads) const {
    // Kept between calls for its memory (all grass work is on one thread).
    static std::vector<std::pair<float, std::uint32_t>> order;
    // Works from the standing list, since a buffered patch has no readable vertices after
    // upload().
    order.clear();
    const float reachSquared = reach * reach;
    for (const StandingBlade& blade : standing) {
        const float dx = blade.x - eye.x, dy = blade.y - eye.y, dz = blade.z - eye.z;
        const float distance = dx * dx + dy * dy + dz * dz;
        if (distance <= reachSquared &&
            view.intersectsSphere(Vector4(blade.x, blade.y + lift, blade.z, 1.0f), bound))
            order.emplace_back(distance, blade.blade);
    }
    // Pairs sort by distance and then by blade number, so the nearest blades come first and equal
    // distances keep a fixed order.
    std::sort(order.begin(), order.end());
    quads.clear();
    quads.reserve(4 * order.size());
    for (const auto& [distance, blade] : order)
        for (std::uint32_t corner = 0; corner < 4; ++corner)
            quads.push_back(4 * blade + corner);
}

void GrassPatch::upload() {
    // Without a buffer object the vertices stay in the patch's own block and the pointers remain
    // valid.
    if (!bufferObject)
        return;
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, bufferObject);
    // positions is the start of the block, so this sends all four arrays at once.
    glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, byteSize, positions);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    // The scratch block belongs to the next patch from here on; null pointers keep this one from
    // writing into it.
    positions = nullptr;
    texcoords = nullptr;
    colors = nullptr;
    secondColors = nullptr;
}

// ---------------------------------------------------------------------------
// Reading

Grass::~Grass() {
    destroyPatches();
}

// Only the text is cached: each call parses it into a new field. A file that cannot be read gives
// a null reference and is not remembered, so the next call tries again.
Ref<Grass> Grass::load(const std::string& fileName) {
    auto cached = grassFileTexts.find(fileName);
    if (cached == grassFileTexts.end()) {
        std::string text;
        if (!readWholeText(fileName, text))
            return {};
        cached = grassFileTexts.emplace(fileName, std::move(text)).first;
    }
    return fromText(fileName, cached->second);
}

Ref<Grass> Grass::fromText(const std::string& fileName, const std::string& text) {
    bindGrassVariables();
    Ref<Grass> grass(new Grass);
    // Set before parsing, because the warnings name the file.
    grass->name = fileName;
    grass->parse(text);
    return grass;
}

// Reads key and value pairs until the text ends. A bad number keeps the earlier value and parsing
// goes on, while a missing path ends the loop. Unknown keys are passed over one token at a time,
// so their values are read as keys in turn.
void Grass::parse(const std::string& text) {
    std::istringstream in(text);
    // The pictures' spans are measured once the number of pictures is known.
    Ref<ImageResource> bladePicture;
    const auto readNumber = [&](const std::string& key, float& value) {
        // Read into a copy so that a failure cannot disturb the setting. The stream's error state
        // is cleared afterwards, or every later read would fail as well.
        float read = value;
        if (readFloat(in, read))
            value = read;
        else
            warningLog.write("Grass file \"", name, "\": ", key, " has no number\n");
        in.clear();
    };
    std::string key;
    while (skipWhitespaceAndComments(in) && in.peek() != std::char_traits<char>::eof()) {
        if (!readToken(in, key))
            break;
        if (key == "Texture") {
            std::string path;
            if (!readToken(in, path))
                break;
            texture = getTexture(path, true);
            // Dropped first, so that a second Texture line cannot end up with the spans of the
            // earlier picture.
            bladePicture = Ref<ImageResource>();
            if (texture.isValid()) {
                texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
                texture->setSRGB(true);
                texture->generateMipmaps(GL_NEAREST, false);
                if (lowResTextures)
                    texture->setCompressed(true, false, false);
                // The picture is kept before the upload, since an uploaded texture may come back
                // from the cache without its image.
                if (texture->getImage().isValid())
                    bladePictures[path] = texture->getImage();
                if (const auto kept = bladePictures.find(path); kept != bladePictures.end())
                    bladePicture = kept->second;
                if (uploadsPossible()) {
                    texture->contextUpload(true);
                    texture->setLodRange(static_cast<float>(bladeMostLevel), -1000.0f);
                }
            }
        } else if (key == "TextureImages") {
            std::uint32_t images = textureImages;
            if (!readUnsigned(in, images)) {
                in.clear();
                warningLog.write("Grass file \"", name, "\": TextureImages has no number\n");
            } else if (images < 1) {
                // The blade pictures are the texture's width divided by this.
                warningLog.write("Grass file \"", name, "\": TextureImages ", images, " is below 1; 1 is used\n");
                textureImages = 1;
            } else {
                textureImages = images;
            }
        } else if (key == "MaxDensity") {
            readNumber(key, maxDensity);
        } else if (key == "VisibleDistance") {
            float distance = visibleDistance;
            readNumber(key, distance);
            // The negated comparison also rejects NaN.
            if (!(distance > 0.0f) || !std::isfinite(distance)) {
                // Cells of size 0 would put every position in no cell at all.
                warningLog.write("Grass file \"", name, "\": VisibleDistance ", distance,
                                 " is not above 0; it stays ", visibleDistance, "\n");
            } else {
                // Patch size and fade start follow from the distance: 100 gives patches of 50 and
                // a fade that starts at 20.
                visibleDistance = distance;
                patchSize = distance * 0.5f;
                fadeStart = distance * 0.2f;
            }
        } else if (key == "BladeWidth") {
            readNumber(key, bladeWidth);
        } else if (key == "BladeWidthDelta") {
            readNumber(key, bladeWidthDelta);
        } else if (key == "BladeHeight") {
            readNumber(key, bladeHeight);
        } else if (key == "MinBladeHeight") {
            readNumber(key, minBladeHeight);
        } else if (key == "BladeHeightDelta") {
            readNumber(key, bladeHeightDelta);
        } else if (key == "BladeStiffness") {
            readNumber(key, bladeStiffness);
        } else if (key == "DensityMask") {
            std::string path;
            if (!readToken(in, path))
                break;
            densityMaskName = path;
            densityMask = loadImage(path, true);
            // This is only reported; the mask stays in use.
            if (densityMask.isValid() && densityMask->getComponentCount() > 1) {
                errorLog.write("\n--- Grass mask file ", path, " is not grayscale!!! ---\n\n");
                // Character 7 rings the terminal's bell, and the flush makes it sound at once.
                std::fputc(7, stdout);
                std::fflush(stdout);
            }
        } else if (key == "ColorMask") {
            std::string path;
            if (!readToken(in, path))
                break;
            colorMask = getTexture(path, true);
            if (colorMask.isValid()) {
                colorMask->applyLowResolution(false);
                colorMask->setMipmapFilter(GL_LINEAR);
                colorMask->setCompressed(true, false, true);
                if (uploadsPossible())
                    colorMask->contextUpload(true);
            }
        }
    }
    // With no spans, generateBlade() uses each picture at its full width.
    bladeSpans.clear();
    if (bladePicture.isValid())
        bladeSpans = measureBladeSpans(*bladePicture, textureImages);
}

// Finds, for each of the pictures side by side in the texture, the part of its width that can show
// anything, as fractions from 0 to 1 of that picture. The result covers every mipmap level
// examined. An image in another format, or with too little data, gives an empty list, which means
// that no blade is cut.
std::vector<BladeSpan> measureBladeSpans(const ImageResource& image, std::uint32_t pictures) {
    std::vector<BladeSpan> spans;
    if (pictures == 0 || image.isCompressed() || image.getComponentCount() != 4 || image.getBytesPerComponent() != 1 ||
        !image.getData() || image.getWidth() == 0 || image.getHeight() == 0)
        return spans;
    // The test passes alpha above 0.49 (125 of 255); compressed alpha may
    // move by up to a fourteenth of the range, so texels from 106 up count.
    constexpr std::uint8_t couldPass = 106;
    // The pictures' edges as the blades' coordinates place them.
    const std::uint32_t step = 32767u / pictures;
    // The step is a whole number and must match the one in generateBlade(): three pictures give
    // 10922, so the last edge is 32766 / 32767, just short of 1.
    const auto edge = [&](std::uint32_t p) { return static_cast<float>(p * step) / 32767.0f; };
    // Starting with low above high marks a picture without a visible texel, which fails the low <=
    // high test at the end.
    std::vector<float> low(pictures, std::numeric_limits<float>::infinity());
    std::vector<float> high(pictures, -std::numeric_limits<float>::infinity());
    // Coarser levels spread a blade's alpha over wider texels, so the spans must cover them too.
    const std::uint32_t levels = std::min<std::uint32_t>(image.getMipmapCount(), bladeMostLevel) + 1u;
    for (std::uint32_t level = 0; level < levels; ++level) {
        // Level 0 is the image itself; the mipmap arrays start at level 1, hence the index one
        // lower.
        const std::uint8_t* texels = level == 0 ? image.getData() : image.getMipmapData()[level - 1].get();
        const std::uint32_t bytes = level == 0 ? image.getDataSize() : image.getMipmapSizes()[level - 1];
        const std::uint32_t width = std::max(image.getWidth() >> level, 1u);
        const std::uint32_t height = std::max(image.getHeight() >> level, 1u);
        // Computed in 64 bits so that the product cannot wrap. A short level discards the whole
        // result, because spans from only some levels could cut away visible texels.
        if (!texels || static_cast<std::uint64_t>(width) * height * 4u > bytes)
            return {};
        for (std::uint32_t x = 0; x < width; ++x) {
            bool passes = false;
            // One texel that could pass is enough for the column, so the search down it stops
            // there.
            for (std::uint32_t y = 0; y < height && !passes; ++y)
                passes = texels[(static_cast<std::size_t>(y) * width + x) * 4u + 3u] >= couldPass;
            if (!passes)
                continue;
            // A bilinear sample reads this texel from half a texel before its
            // left edge to half a texel past its right one.
            const float from = (static_cast<float>(x) - 0.5f) / static_cast<float>(width);
            const float to = (static_cast<float>(x) + 1.5f) / static_cast<float>(width);
            // The sampled range can cross an edge and then counts for both neighbours. With two
            // pictures in 64 texels, column 31 covers 30.5 to 32.5 and reaches into the second.
            for (std::uint32_t p = 0; p < pictures; ++p) {
                const float left = edge(p), right = edge(p + 1);
                if (from < right && to > left) {
                    low[p] = std::min(low[p], std::max(from, left));
                    high[p] = std::max(high[p], std::min(to, right));
                }
            }
        }
    }
    spans.resize(pictures);
    for (std::uint32_t p = 0; p < pictures; ++p) {
        const float left = edge(p), right = edge(p + 1);
        // From texture coordinates to fractions of the picture: for a picture from 0.5 to 1.0, a
        // low of 0.6 becomes 0.2.
        if (low[p] <= high[p] && right > left)
            spans[p] = {std::clamp((low[p] - left) / (right - left), 0.0f, 1.0f),
                        std::clamp((high[p] - left) / (right - left), 0.0f, 1.0f)};
    }
    return spans;
}

// ---------------------------------------------------------------------------
// Building

std::uint32_t Grass::bladesPerPatch() const {
    // Density counts blades per unit of area: 10 with a patch size of 20 gives 4000. The
    // arithmetic is in double, and conversion to an integer waits until NaN, values below 1 and
    // values past the limit are dealt with.
    const double blades = static_cast<double>(maxDensity) * patchSize * patchSize;
    if (!(blades >= 1.0))
        return 0;
    return blades >= mostBladesPerPatch ? mostBladesPerPatch : static_cast<std::uint32_t>(blades);
}

std::uint32_t Grass::placedCount() const {
    return static_cast<std::uint32_t>(std::count_if(std::begin(slots), std::end(slots),
                                                    [](const GrassPatch* p) { return p != nullptr; }));
}

// A patch is either in a slot or in the pool, so adding both counts each one once.
std::uint32_t Grass::totalBytes() const {
    std::uint32_t sum = 0;
    for (const GrassPatch* patch : slots)
        if (patch)
            sum += patch->byteSize;
    for (const GrassPatch* patch : pool)
        sum += patch->byteSize;
    return sum;
}

void Grass::destroyPatches() {
    for (GrassPatch*& patch : slots) {
        delete patch;
        patch = nullptr;
    }
    for (GrassPatch* patch : pool)
        delete patch;
    pool.clear();
}

// Turns the blade sizes into the byte ranges generateBlade() draws from, records the level's
// rectangle and makes all patches anew. They start in the pool; update() gives them their places.
void Grass::build(float minX, float maxX, float minZ, float maxZ) {
    destroyPatches();
    // Heights are stored at 25.5 per unit, so a byte reaches 10 units: 1.2 becomes 30.
    heightLow = byteOf((bladeHeight - bladeHeightDelta) * 25.5f);
    heightHigh = byteOf((bladeHeight + bladeHeightDelta) * 25.5f);
    heightMin = byteOf(minBladeHeight * 25.5f);
    // Side offsets from -10 to 10 map onto 0 to 255 with zero in the middle: a half-width of 0.5
    // gives 0.525 * 255, stored as 133.
    widthLow = byteOf(((bladeWidth * 0.5f - bladeWidthDelta) / 20.0f + 0.5f) * 255.0f);
    widthHigh = byteOf(((bladeWidth * 0.5f + bladeWidthDelta) / 20.0f + 0.5f) * 255.0f);
    levelMin = Vector4(minX, 0.0f, minZ, 0.0f);
    levelMax = Vector4(maxX, 0.0f, maxZ, 0.0f);
    // The uncut number, kept for the warning; bladesPerPatch() returns the limited one.
    const double wanted = static_cast<double>(maxDensity) * patchSize * patchSize;
    const std::uint32_t blades = bladesPerPatch();
    if (wanted > mostBladesPerPatch)
        warningLog.write("Grass file \"", name, "\" asks for ", wanted, " blades a patch; ", mostBladesPerPatch,
                         " are made\n");
    pool.reserve(slotCount);
    for (int i = 0; i < slotCount; ++i) {
        auto* patch = new GrassPatch;
        patch->allocate(blades);
        patch->radius = patchSize * 0.7071f;
        // Gives every block defined contents from the start. These blades lie around the origin,
        // and fillPatch() replaces them when the patch is placed.
        patch->mapVertexData();
        for (std::uint32_t b = 0; b < blades; ++b)
            generateBlade(*patch, b, patchSize * 0.5f, patchSize * 0.5f);
        patch->upload();
        pool.push_back(patch);
    }
    const std::uint32_t bytes = totalBytes();
    if (bytes > advisableBytes) {
        warningLog.write("----------------\n");
        warningLog.write("Grass file \"", name, "\"\n");
        std::ostringstream megabytes;
        megabytes << static_cast<float>(bytes) / 1048576.0f;
        warningLog.write("is using ", megabytes.str(), "MB!\n");
        warningLog.write("Advisable limit is ", 8, " MB.\n");
        warningLog.write("Please consider a shorter view distance, or a lower density.\n");
        warningLog.write("----------------\n");
    }
}

// Writes the four corners of one blade into a mapped patch. All corners share one ground point;
// the blade's shape is in the fourth bytes of the two colours, height in the first and side in the
// second. The random draws come in a fixed order, so reordering them changes the field grown from
// a given random state.
void Grass::generateBlade(GrassPatch& patch, std::uint32_t blade, float halfX, float halfZ) {
    const float z = -halfZ + globalRandom.nextFloat() * 2.0f * halfZ;
    const float x = -halfX + globalRandom.nextFloat() * 2.0f * halfX;
    for (std::uint32_t v = 4 * blade; v < 4 * blade + 4; ++v) {
        patch.positions[3 * v] = x;
        patch.positions[3 * v + 1] = 0.0f;
        patch.positions[3 * v + 2] = z;
        // Zero colours remain in place when fillPatch() finds no light image.
        for (int c = 0; c < 3; ++c)
            patch.colors[4 * v + c] = patch.secondColors[4 * v + c] = 0;
    }
    // The mask keeps the count between 1 and 65536, so the remainder below never divides by zero.
    const std::uint32_t pictures = ((textureImages - 1u) & 0xFFFFu) + 1u;
    const std::uint32_t picture = (globalRandom.step() >> 16) % pictures;
    const auto step = static_cast<std::uint16_t>(32767u / std::max<std::uint32_t>(textureImages, 1u));
    // 32767 stands for the texture's right edge. With four pictures the step is 8191, and picture
    // 2 runs from 16382 to 24573.
    auto uA = static_cast<std::int16_t>(picture * step), uB = static_cast<std::int16_t>((picture + 1) * step);
    // One random bit mirrors about half of the blades.
    if ((globalRandom.step() >> 16) & 0x100u)
        std::swap(uA, uB);
    const auto h = static_cast<std::uint8_t>(std::max<std::uint32_t>(pickInRange(heightLow, heightHigh), heightMin));
    const auto w = static_cast<std::uint8_t>(pickInRange(widthLow, widthHigh));
    // The quad runs from its first corner (side byte 255 - w, picture
    // coordinate uA) to its second (w, uB). Cut to the picture's span, its
    // sides are rounded outwards to whole side bytes and the picture
    // coordinates follow the sides, so what shows stays where it was.
    std::uint8_t first = static_cast<std::uint8_t>(255 - w), second = w;
    std::int16_t uFirst = uA, uSecond = uB;
    // Above 127 the second side lies to the right of the first, so the width 2 * w - 255 used
    // below is at least 1.
    if (picture < bladeSpans.size() && w > 127) {
        const BladeSpan& span = bladeSpans[picture];
        // A mirrored blade shows the picture from right to left, so the span is reflected too: 0.2
        // to 0.7 becomes 0.3 to 0.8.
        const bool mirrored = uA > uB;
        const float from = mirrored ? 1.0f - span.to : span.from;
        const float to = mirrored ? 1.0f - span.from : span.to;
        const int left = 255 - w, width = 2 * w - 255;
        // With w = 200 the blade runs from 55 to 200, 145 wide. A span from 0.25 to 0.75 gives
        // 91.25 and 163.75, rounded outwards to 91 and 164.
        const int cutFirst = std::clamp(static_cast<int>(std::floor(static_cast<float>(left) + from * width)), left,
                                        static_cast<int>(w));
        const int cutSecond = std::clamp(static_cast<int>(std::ceil(static_cast<float>(left) + to * width)), left,
                                         static_cast<int>(w));
        const auto pictureAt = [&](int side) {
            const float along = static_cast<float>(side - left) / static_cast<float>(width);
            return static_cast<std::int16_t>(std::lround(uA + (uB - uA) * along));
        };
        // A span that collapses to nothing leaves the full quad in place.
        if (cutFirst < cutSecond) {
            first = static_cast<std::uint8_t>(cutFirst);
            second = static_cast<std::uint8_t>(cutSecond);
            uFirst = pictureAt(cutFirst);
            uSecond = pictureAt(cutSecond);
        }
    }
    const std::int16_t corners[4][2] = {{uFirst, 0}, {uSecond, 0}, {uSecond, 32767}, {uFirst, 32767}};
    for (int v = 0; v < 4; ++v) {
        patch.texcoords[2 * (4 * blade + v)] = corners[v][0];
        patch.texcoords[2 * (4 * blade + v) + 1] = corners[v][1];
    }
    // The corner order is shared with the picture coordinates: two at the ground, then two at the
    // top. fillPatch() relies on it when it changes the height of the last two.
    const std::uint8_t heights[4] = {0, 0, h, h};
    const std::uint8_t widths[4] = {first, second, second, first};
    for (int v = 0; v < 4; ++v) {
        patch.colors[4 * (4 * blade + v) + 3] = heights[v];
        patch.secondColors[4 * (4 * blade + v) + 3] = widths[v];
    }
}

// ---------------------------------------------------------------------------
// The window of patches

void Grass::releasePatches() {
    // Nothing is freed: the patches wait in the pool with their old contents until fillPatch()
    // rewrites them.
    for (GrassPatch*& patch : slots)
        if (patch) {
            pool.push_back(patch);
            patch = nullptr;
        }
}

void Grass::reset() {
    releasePatches();
    // No real cell matches this, so the next update() takes the camera's cell as new and fills the
    // window again.
    cellX = cellZ = noCell;
}

void Grass::shiftPatches(int dx, int dz) {
    // The callback returns a patch to the pool and leaves its slot null, which is how update()
    // recognises a place to fill.
    shiftWindow(slots, dx, dz, [this](GrassPatch*& patch) {
        if (patch)
            pool.push_back(patch);
        patch = nullptr;
    });
}

std::uint32_t Grass::fillBudget(std::uint32_t n) const {
    if (n == 0)
        return 0;
    // A large pool, as after reset() or a jump, is placed within one frame. Up to 10 patches are
    // spread out, at most one a frame: with the variable at 2, counters 4 and 5 each allow one and
    // 6 allows none.
    if (n > 10)
        return n;
    return frameCounter % (grassInterleaveSkipFrames + 1u) != 0 ? 1 : 0;
}

// Moves the window of patches with the camera, fills empty slots within the budget and then culls.
// Culling comes last and on every call, so that it sees the new patches and a camera that has only
// turned.
void Grass::update(const convexHull& viewPlanes) {
    const Vector4& eye = *getCameraPosition();
    // A camera beyond any sensible level (or not a number) keeps the cell.
    const auto cellOf = [this](float position, float origin, std::int32_t kept) {
        // With an origin of -100 and patches of 50, position 30 is in cell 2. The limit also keeps
        // the conversion to an integer defined.
        const double cell = std::floor((static_cast<double>(position) - origin) / patchSize);
        return std::isfinite(cell) && std::fabs(cell) < 1.0e6 ? static_cast<std::int32_t>(cell) : kept;
    };
    const std::int32_t cx = cellOf(eye.x, levelMin.x, cellX), cz = cellOf(eye.z, levelMin.z, cellZ);
    ++frameCounter;
    if (cx != cellX || cz != cellZ) {
        const std::int32_t dx = cx - cellX, dz = cz - cellZ;
        cellX = cx;
        cellZ = cz;
        // A step of one cell, diagonal included, keeps the patches that still overlap; a longer
        // one gives them all up.
        if (std::abs(dx) >= 2 || std::abs(dz) >= 2)
            releasePatches();
        else
            shiftPatches(dx, dz);
    }
    std::uint32_t budget = fillBudget(poolSize());
    for (int row = 0; row < window && budget > 0; ++row)
        for (int column = 0; column < window && budget > 0 && !pool.empty(); ++column) {
            GrassPatch*& slot = slots[column + window * row];
            if (slot)
                continue;
            GrassPatch* patch = pool.back();
            pool.pop_back();
            // Rows run along x and columns against z, with the camera's cell at row 2, column 2.
            // Continuing the example of cell 2, row 2 is centred at x = 25 and covers 0 to 50. The
            // height is provisional until fillPatch() has found the ground.
            const Vector4 centre(levelMin.x + static_cast<float>(cx + row - 2) * patchSize + patchSize * 0.5f,
                                 levelMin.y,
                                 levelMin.z + static_cast<float>(cz + 2 - column) * patchSize + patchSize * 0.5f,
                                 levelMin.w);
            fillPatch(*patch, centre);
            slot = patch;
            --budget;
        }
    cullPatches(viewPlanes);
}

float Grass::bladeReach() const {
    // The programs hide a blade whose fade, (visible distance - distance) /
    // fade span, is below 0.489; the reach keeps a little beyond that.
    const float fadeSpan = visibleDistance - fadeStart;
    // A distance of 100 has a fade span of 80 and a reach of 61.6, a little past the 60.9 where
    // blades vanish.
    return fadeSpan > 0.0f ? visibleDistance - 0.48f * fadeSpan : visibleDistance;
}

float Grass::tallestBlade() const {
    // Uses the stored bytes, since they decide what is drawn: 51 stands for 2.0.
    return static_cast<float>(std::max(heightHigh, heightMin)) / 25.5f;
}

float Grass::bladeBound() const {
    // The widest half-width a blade's side bytes give (see generateBlade),
    // and how far the wind and the bob push a corner per unit of height, as
    // the programs bend it (Grass::draw's wind uniform).
    const auto side = [](std::uint8_t byte) {
        return std::fabs((static_cast<float>(byte) / 255.0f - 0.5f) * 20.0f);
    };
    const float widest = std::max(side(widthLow), side(widthHigh));
    const GrassWind& w = getGrassWind();
    const float push = bladeStiffness / 3.0f * std::hypot(w.wind.x, w.wind.z) * (1.0f + std::fabs(w.gust)) +
                       std::hypot(w.bob[0], w.bob[1]);
    // Radius of a sphere centred halfway up the blade: half the height, the sideways push at full
    // height and the widest side. Height 2, side 0.5 and push 0.1 give 1.7. The push changes with
    // wind and gust, so the result holds for the current frame only.
    return widest + tallestBlade() * (0.5f + std::fabs(push));
}

void Grass::cullPatches(const convexHull& viewPlanes) {
    // A patch, and a blade of a patch, that is out of view or whose ground
    // lies wholly beyond the blades' reach shows nothing and is not sent.
    const Vector4& eye = *getCameraPosition();
    const float reach = bladeReach(), lift = tallestBlade() * 0.5f, bound = bladeBound();
    drawOrder.clear();
    for (GrassPatch* patch : slots)
        if (patch) {
            const float dx = patch->center.x - eye.x, dy = patch->center.y - eye.y, dz = patch->center.z - eye.z;
            // Widened by the radius, because a patch centred beyond the reach can still have
            // blades within it.
            const float patchReach = reach + patch->radius;
            patch->visible = dx * dx + dy * dy + dz * dz < patchReach * patchReach &&
                             viewPlanes.intersectsSphere(patch->center, patch->radius + lift + bound);
            // Cleared for hidden patches as well, so that no indices from an earlier frame are
            // left over.
            patch->inView.clear();
            if (patch->visible && !patch->empty)
                patch->bladesInView(eye, reach, lift, bound, viewPlanes, patch->inView);
            if (!patch->inView.empty())
                drawOrder.push_back(patch);
        }
    // Whole patches nearest first by the nearest their ground may come.
    const auto nearest = [&eye](const GrassPatch* patch) {
        const float dx = patch->center.x - eye.x, dy = patch->center.y - eye.y, dz = patch->center.z - eye.z;
        // The root is needed because radii differ from patch to patch, so squared distances would
        // not give this order. The value is negative when the camera is inside the sphere, which
        // still sorts first.
        return std::sqrt(dx * dx + dy * dy + dz * dz) - patch->radius;
    };
    std::stable_sort(drawOrder.begin(), drawOrder.end(),
                     [&](const GrassPatch* a, const GrassPatch* b) { return nearest(a) < nearest(b); });
}

// Grows a patch around its centre: new random blades are moved to world positions, thinned by the
// mask, dropped onto the ground and tinted by the irradiance there. The result is uploaded at the
// end. Blades with a height are also listed in standing, from which bladesInView() picks.
void Grass::fillPatch(GrassPatch& patch, const Vector4& center) {
    patch.mapVertexData();
    patch.center = center;
    float minY = std::numeric_limits<float>::infinity(), maxY = -minY;
    const float sizeX = levelMax.x - levelMin.x, sizeZ = levelMax.z - levelMin.z;
    // With a mask the patch counts as empty until one blade gets past it.
    patch.empty = densityMask.isValid();

    const Ref<Texture> lightMap = getIrradianceMap(false);
    const Ref<Texture> shadowMap = getIrradianceMap(true);
    const Ref<ImageResource> lightImage = lightMap.isValid() ? lightMap->getImage() : Ref<ImageResource>();
    Ref<ImageResource> shadowImage = shadowMap.isValid() ? shadowMap->getImage() : Ref<ImageResource>();
    // After this the shadow image is valid whenever the light image is, so the one null check in
    // the loop covers both.
    if (shadowImage.isNull())
        shadowImage = lightImage;
    const bool encoded = lightImage.isValid() && lightImage->isEncoded();
    Level* level = currentLevelPointer();

    const std::uint32_t blades = patch.bladeCount();
    patch.standing.clear();
    for (std::uint32_t b = 0; b < blades; ++b) {
        generateBlade(patch, b, patchSize * 0.5f, patchSize * 0.5f);
        float* p = patch.positions + 12u * b;
        const float x = center.x + p[0], z = center.z + p[2];
        // Start of the downward ray; only ground below 1000 can be hit.
        float y = p[1] + 1000.0f;
        for (int v = 0; v < 4; ++v) {
            p[3 * v] = x;
            p[3 * v + 2] = z;
        }
        if (densityMask.isValid()) {
            // The mask covers the level's whole rectangle, so the position is passed as a fraction
            // of its size.
            const std::uint8_t m = densityMask->sampleByte((x - levelMin.x) / sizeX, (z - levelMin.z) / sizeZ);
            std::uint8_t* alpha = patch.colors + 16u * b + 3u;
            // Masked blades lose their height and skip the ray and the colours. They are not in
            // standing, so they are never picked for drawing.
            if (m <= 35) {
                alpha[8] = alpha[12] = 0;
                continue;
            }
            // The height is drawn afresh and scaled by the mask: 30 under a mask value of 128
            // gives 15, raised to the minimum if below it. Offsets 8 and 12 reach the two top
            // corners.
            const std::uint32_t h = pickInRange(heightLow, heightHigh) * m / 255u;
            alpha[8] = alpha[12] = static_cast<std::uint8_t>(std::max<std::uint32_t>(h, heightMin));
            patch.empty = false;
        }
        Vector4 normal(0.0f, 1.0f, 0.0f, 0.0f);
        if (PhysicsNode* node = level ? level->physicsNodeAt(x, z) : nullptr) {
            NxActor* actor = node->getActor();
            if (actor && actor->getNbShapes() > 0) {
                NxRay ray{{x, y, z}, {0.0f, -1.0f, 0.0f}};
                NxRaycastHit hit;
                // The range is the largest float, so distance does not limit the ray. Only the
                // actor's first shape is tested.
                if (actor->getShapes()[0]->raycast(ray, 3.4028235e38f, NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL, hit,
                                                   true)) {
                    y = hit.worldImpact.y;
                    normal = Vector4(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f);
                }
            }
        }
        // Masked blades never get here, so they cannot distort the height range.
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        for (int v = 0; v < 4; ++v)
            p[3 * v + 1] = y;
        // Byte 11 is the third corner's fourth byte, a top corner's height; blades of height 0 are
        // left out.
        if (patch.colors[16u * b + 11u] != 0)
            patch.standing.push_back({x, y, z, b});
        if (lightImage.isNull())
            continue;
        std::uint8_t texel[4];
        if (irradianceTexel(*lightImage, encoded, normal, texel))
            writeColour(patch.colors, b, texel);
        if (irradianceTexel(*shadowImage, encoded, normal, texel))
            writeColour(patch.secondColors, b, texel);
    }
    // A patch whose blades the mask hid has no heights to centre on.
    if (minY <= maxY) {
        // Ground from 10 to 16 puts the centre at 13. With patches of 50 the radius is the root of
        // 36 + 1250, about 35.9.
        patch.center.y = (minY + maxY) * 0.5f;
        patch.radius = std::sqrt((maxY - minY) * (maxY - minY) + (patchSize * 0.7071f) * (patchSize * 0.7071f));
    }
    patch.upload();
}

// Stores a colour as three bytes relative to a shared multiplier m, with 8 * m in the fourth.
// Rounding m up to eighths makes that byte a whole number: grey 0.3 takes m = 0.375 and is stored
// as 204, 204, 204, 3.
void encodeRGBM(float r, float g, float b, std::uint8_t out[4]) {
    const float top = std::max({r, g, b});
    // Black, or a colour with no positive part, would divide by zero below.
    if (!(top > 0.0f)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    const float m = std::ceil(8.0f * top) / 8.0f;
    const float rgb[3] = {r, g, b};
    for (int c = 0; c < 3; ++c)
        out[c] = byteOf(rgb[c] / m * 255.9f);
    out[3] = byteOf(8.0f * m);
}

// ---------------------------------------------------------------------------
// Caches and wind

void clearGrassCachedData() {
    grassFileTexts.clear();
    bladePictures.clear();
    // Swapping with an empty vector releases the memory, which clear() would keep. No patch may be
    // mapped into the block at this point.
    std::vector<std::uint8_t>().swap(scratchBlock);
}

const GrassWind& getGrassWind() {
    return grassWind;
}

void setGrassWindDirection(const Vector4& direction) {
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // A zero vector has no direction and is stored as it is, which makes the wind zero. The fourth
    // component is passed through unscaled.
    grassWind.direction = length > 0.0f ? Vector4(direction.x / length, direction.y / length, direction.z / length,
                                                  direction.w)
                                        : direction;
}

// Advances the shared wind by one time step. A new direction takes effect here, when the wind
// vector is rebuilt from it.
void updateGrassWind(float seconds) {
    GrassWind& w = grassWind;
    w.time += seconds;
    // The constant keeps some wind at tree strength 0: s is then 0.2 and the amplitude (0.1 + 0.5)
    // * 0.15 = 0.09.
    const float s = getTreeWindStrength() * 1.1f + 0.2f;
    const float amplitude = (s * 0.5f + 0.5f) * 0.15f;
    // Four radians a second, so the bob completes its circle in about 1.57 seconds.
    const float angle = w.time * 4.0f;
    w.bob[0] = std::cos(angle) * amplitude;
    w.bob[1] = std::sin(angle) * amplitude;
    w.wind = Vector4(s * w.direction.x, s * w.direction.y, s * w.direction.z, w.direction.w);
    // Exponential decay does not depend on how time is divided into frames; a gust halves in about
    // 1.4 seconds.
    w.gust *= std::exp(-0.5f * seconds);
}

// Replaces the current gust rather than adding to it; updateGrassWind() then lets it fade.
void setGrassGust(float value) {
    grassWind.gust = value;
}

} // namespace zv
