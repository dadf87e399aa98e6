#pragma once
// Grass fields: small textured blades around the viewer.
//
// A level lists its grass files; the level load reads each (Grass::load),
// builds it over the level's horizontal extent (Grass::build) and keeps the
// field in the level's grass list. Around the viewer a field keeps a 5 x 5
// window of square cells, each drawn from a reusable vertex block
// (GrassPatch) of a fixed number of blades. When the viewer crosses a cell
// border the blocks that leave the window are recycled at the cells that
// enter it, a few per frame; each blade is dropped onto the ground by a ray
// cast against the room under it, coloured from the environment's
// irradiance maps and thinned by an optional density mask. The blades sway
// with the grass wind, which follows the tree wind's strength.
//
//     Ref<Grass> field = Grass::load("base/grass/ridge.grass");
//     field->build(minX, maxX, minZ, maxZ);
//     ...every frame:
//     setGrassWindDirection(direction);
//     updateGrassWind(dt);
//     field->update(viewPlanes);
//     ...the renderer's grass pass:
//     beginGrassDraw(2, shadowed);
//     field->draw(2, lowDetail, shadowed, nullptr);
//     endGrassDraw();
//
// The grass file is text: whitespace-separated keys and values, // and /*
// */ comments between tokens, keys case-sensitive, later values win, other
// words skipped one at a time. Keys: Texture, TextureImages, MaxDensity,
// VisibleDistance, BladeWidth, BladeWidthDelta, BladeHeight,
// MinBladeHeight, BladeHeightDelta, BladeStiffness, DensityMask, ColorMask.
//
// Units: blade heights are stored as bytes of 1/25.5 unit (255 = 10 units),
// half-widths as bytes mapping -10 ... +10 units onto 0 ... 255.
//
// All grass work runs on the main thread; the file-text cache and the shared
// scratch block are not locked.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Vector.h"
#include "render/ImageResource.h"
#include "render/Texture.h"

namespace zv {

class convexHull;

// The part of a blade picture that can show, as fractions of the picture's
// width from its left edge: a pixel of a blade passes the alpha test (0.49)
// only where its texture sample reads a texel above it, at one of the
// levels the blades sample (bladeMostLevel and finer). A blade's quad is cut
// to that part, so the pixels on either side, which the test throws away
// whatever they cost, are not shaded at all. Only the width is cut: a blade
// turns to face the eye, so its picture is never seen foreshortened across
// and a filter that reads further along the foreshortened axis reads up and
// down the blade, not across it.
struct BladeSpan {
    float from = 0.0f;
    float to = 1.0f;
};
// The coarsest mip level the blade pictures are sampled at.
constexpr int bladeMostLevel = 2;
// The span of each of the pictures side by side across an uncompressed
// 8-bit RGBA picture with its mip chain: the columns whose texels (or, at a
// lower level, their bilinear neighbours) hold alpha that could pass the
// test, allowing for the error compression may add. A picture in which no
// texel could pass, or an image of another kind, keeps its whole width.
std::vector<BladeSpan> measureBladeSpans(const ImageResource& image, std::uint32_t pictures);

class GrassPatch {
public:
    GrassPatch() = default;
    ~GrassPatch();
    GrassPatch(const GrassPatch&) = delete;
    GrassPatch& operator=(const GrassPatch&) = delete;

    // vertexCount = 4 x blades, byteSize = 96 x blades; a streamed buffer
    // object of that size when buffer objects are available.
    void allocate(std::uint32_t blades);
    // Points the four arrays into the block the patch is generated in: the
    // shared scratch block with a buffer object, else its own block.
    void mapVertexData();
    // Hands the block to the buffer object (with one); the scratch block is
    // let go.
    void upload();

    std::uint32_t bladeCount() const { return vertexCount / 4; }
    // The quads (four vertex numbers a blade) of the standing blades that
    // can show a pixel, nearest the eye first, into `quads`: a blade whose
    // ground point lies within `reach` of the eye (farther, it has faded
    // out) and whose bounds, a sphere of `bound` about the point `lift`
    // above its ground point, meet the view. Drawn so, the depth test
    // spares the blades behind the near ones their shading.
    void bladesInView(const Vector4& eye, float reach, float lift, float bound, const convexHull& view,
                      std::vector<std::uint32_t>& quads) const;

    std::uint8_t* clientBlock = nullptr;
    float* positions = nullptr;
    std::int16_t* texcoords = nullptr;
    std::uint8_t* colors = nullptr;
    std::uint8_t* secondColors = nullptr;
    std::uint32_t vertexCount = 0;
    std::uint32_t byteSize = 0;
    std::uint32_t bufferObject = 0;
    Vector4 center{0.0f, 0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    bool visible = true;
    bool empty = false;
    // The blades the last fill stood up (a blade the mask hid has no
    // height and is left out) with their ground points, in blade order.
    struct StandingBlade {
        float x, y, z;
        std::uint32_t blade;
    };
    std::vector<StandingBlade> standing;
    // This frame's blades in view, as bladesInView gives them.
    std::vector<std::uint32_t> inView;
};

class Grass {
public:
    static constexpr int window = 5;
    static constexpr int slotCount = window * window;
    static constexpr std::int32_t noCell = -10000;
    // Vertex data above this many bytes per field is reported.
    static constexpr std::uint32_t advisableBytes = 8u * 1024u * 1024u;

    Grass() = default;
    ~Grass();
    Grass(const Grass&) = delete;
    Grass& operator=(const Grass&) = delete;

    // A new field with its file read (through the file-text cache); empty
    // when the file does not open.
    static Ref<Grass> load(const std::string& fileName);
    // A new field from the text of a grass file named fileName.
    static Ref<Grass> fromText(const std::string& fileName, const std::string& text);

    // Makes the 25 patches for the level's extent; all start in the pool.
    void build(float minX, float maxX, float minZ, float maxZ);
    // Per frame with the view's planes: recycles and fills, then culls the
    // patches and their blades and orders them nearest the eye first.
    void update(const convexHull& viewPlanes);
    // Every patch back to the pool: the next update refills everything.
    void reset();
    // Between beginGrassDraw and endGrassDraw of the same pass type.
    void draw(int passType, bool lowDetail, bool shadowed, const convexHull* lightPlanes);

    // The pieces of update, in order.
    void releasePatches();
    void shiftPatches(int dx, int dz);
    void fillPatch(GrassPatch& patch, const Vector4& center);
    void cullPatches(const convexHull& viewPlanes);
    void generateBlade(GrassPatch& patch, std::uint32_t blade, float halfX, float halfZ);
    // How many patches this update may fill with n in the pool.
    std::uint32_t fillBudget(std::uint32_t poolSize) const;
    // The distance from the eye beyond which a blade's ground point has
    // faded it below the alpha test: it shows no pixel.
    float bladeReach() const;
    // The tallest blade of the field, and the radius about the middle of
    // its height that holds any blade of the field bent by this frame's
    // wind.
    float tallestBlade() const;
    float bladeBound() const;

    std::uint32_t bladesPerPatch() const;
    std::uint32_t poolSize() const { return static_cast<std::uint32_t>(pool.size()); }
    std::uint32_t placedCount() const;
    // Sum of the byte sizes of the field's patches.
    std::uint32_t totalBytes() const;

    GrassPatch* slots[slotCount] = {};
    std::vector<GrassPatch*> pool;
    // The patches with blades in view, nearest the eye first: the order
    // they are drawn in.
    std::vector<GrassPatch*> drawOrder;
    std::uint8_t frameCounter = 0;
    Vector4 levelMin{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 levelMax{0.0f, 0.0f, 0.0f, 0.0f};
    float patchSize = 50.0f;
    float maxDensity = 0.3f;
    float minBladeHeight = 0.2f;
    float bladeWidth = 4.0f;
    float bladeWidthDelta = 0.8f;
    float bladeHeight = 3.0f;
    float bladeHeightDelta = 0.45f;
    std::uint8_t heightLow = 0, heightHigh = 0, heightMin = 0, widthLow = 0, widthHigh = 0;
    float bladeStiffness = 1.0f;
    float fadeStart = 20.0f;
    float visibleDistance = 100.0f;
    std::uint32_t textureImages = 1;
    // Per picture, where its blades can show (empty: every blade's quad is
    // the picture's whole width).
    std::vector<BladeSpan> bladeSpans;
    std::int32_t cellX = noCell;
    std::int32_t cellZ = noCell;
    Ref<Texture> texture;
    std::string name;
    std::string densityMaskName;
    Ref<ImageResource> densityMask;
    Ref<Texture> colorMask;

private:
    // One white texel: what the blades' shader reads in place of a colour
    // mask the field has none of (made on the first draw without one).
    Ref<Texture> plainMask;

    void parse(const std::string& text);
    void destroyPatches();
    void drawPatch(const GrassPatch* patch, bool lowDetail, const convexHull* lightPlanes);
};

// The four RGBM bytes of a colour: c / M' x 255.9 with M' the largest
// component rounded up to eighths, and 8 M' (at most 255) in the fourth.
void encodeRGBM(float r, float g, float b, std::uint8_t out[4]);

// The three grass programs (plain, shadowed, direct), built at every level
// load by the renderer's set-up.
void loadGrassShaders();
// Level unload: the file-text cache, the scratch block and the programs.
void clearGrassCaches();
void beginGrassDraw(int passType, bool shadowed);
void endGrassDraw();

// The grass wind: a direction turned by the world's clock, a strength from
// the tree wind, a bob circling with the grass's own time and a gust that
// the player's running raises and that dies away.
struct GrassWind {
    Vector4 direction{1.0f, 0.0f, 0.0f, 0.0f};
    Vector4 wind{0.0f, 0.0f, 0.0f, 0.0f};
    float bob[2] = {0.0f, 0.0f};
    float gust = 0.0f;
    float time = 0.0f;
};
const GrassWind& getGrassWind();
void setGrassWindDirection(const Vector4& direction);
void updateGrassWind(float seconds);
void setGrassGust(float value);

// The console variable "grass.interleave.skipframes": frames between
// single-patch fills when ten or fewer patches wait.
extern std::uint32_t grassInterleaveSkipFrames;

} // namespace zv
