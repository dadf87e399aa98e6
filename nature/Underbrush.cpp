// Underbrush fields: reading the definition file and building the cells.
// The per-frame update is in Underbrush_update.cpp, drawing in
// Underbrush_draw.cpp.

#include "nature/Underbrush.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "anim/Mesh.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/TextTokens.h"
#include "effects/PEffect.h"
#include "nature/Nature_local.h"
#include "physics/Raycast.h"
#include "platform/SdlWindow.h"
#include "render/ConvexHull.h"
#include "render/GL.h"
#include "render/TextureCache.h"

namespace zv {

void clearUnderbrushFileTexts();

namespace {

// The definition files' texts after include expansion, by file name.
std::map<std::string, std::string> underbrushFileTexts;

// Entry indices are 16-bit and mesh indices 8-bit in the instance tags; an
// index one past the last names nothing.
constexpr std::size_t mostEntries = 32767;
constexpr std::size_t mostMeshes = 255;
// Cells along one side of a finite field.
constexpr std::uint32_t mostCellsPerSide = 64;

// Without a current GL context the textures are not uploaded here and the meshes keep their vertex
// arrays.
bool uploadsPossible() {
    return sdlHasCurrentGLContext();
}

// The comparison is exact, so a matrix that is off by mere rounding counts as moved.
bool isIdentity(const Matrix4& m) {
    const Matrix4 identity;
    for (int i = 0; i < 16; ++i)
        if (m.M[i] != identity.M[i])
            return false;
    return true;
}

// Cells of a side: ceil(length / cell), none for an empty or damaged side.
std::uint32_t cellsAlong(float length, float cell) {
    const double n = std::ceil(static_cast<double>(length) / cell);
    // The negated test also catches NaN, and the limit is applied before the cast because
    // converting a double beyond the integer's range is undefined.
    if (!(n >= 1.0))
        return 0;
    return n > mostCellsPerSide ? mostCellsPerSide : static_cast<std::uint32_t>(n);
}

// Grid lines a cell holds: floor(|extent| / spacing), none for a spacing
// that is not above 0.
std::uint32_t gridLines(float extent, float spacing) {
    // A spacing of 0 makes this infinite or NaN, which is harmless in floating point; the test on
    // the spacing below then returns 0 before anything is cast.
    const double n = std::floor(std::fabs(static_cast<double>(extent)) / spacing);
    if (!(spacing > 0.0f) || !(n >= 1.0))
        return 0;
    return n > Underbrush::mostInstancesPerPatch ? Underbrush::mostInstancesPerPatch : static_cast<std::uint32_t>(n);
}

// s = u^2, negated half the time: a scale variation that favours the
// middle.
float signedSquare(RandomGenerator& random) {
    // The callers multiply the result by a variance and add 1: u = 0.5 gives 0.25 or -0.25, which
    // with a variance of 0.4 makes a scale factor of 1.1 or 0.9.
    const float u = random.nextFloat();
    float s = u * u;
    if (random.rangeInt(0, 1) == 0)
        s = -s;
    return s;
}

// The ground below (x, y, z) of the world: static shapes of the ground's
// group (or of the water's). False when nothing is below.
bool groundBelow(const Vector4& top, bool forWater, Vector4& ground) {
    // The ground is written only on a hit, so a caller has to check the result before using it.
    NxRaycastHit hit;
    const Ray ray(top, Vector4(0.0f, -1.0f, 0.0f, 0.0f));
    if (!raycastClosestShape(hit, ray, forWater ? 64u : 8u, NX_RAYCAST_IMPACT, NX_STATIC_SHAPES))
        return false;
    ground = Vector4(hit.worldImpact.x, hit.worldImpact.y + (forWater ? 0.05f : 0.0f), hit.worldImpact.z, 1.0f);
    return true;
}

} // namespace

// Until this is called, load takes a file it has read before from memory, even if the file on disk
// has changed since.
void clearUnderbrushFileTexts() {
    underbrushFileTexts.clear();
}

// ---------------------------------------------------------------------------
// Reading

Underbrush::~Underbrush() = default;

// Fields that name the same file share one read and one include expansion, but each is parsed and
// built anew. A failed read returns an empty reference and is not remembered, so the next call
// tries the file again.
Ref<Underbrush> Underbrush::load(const std::string& fileName, const Matrix4& matrix, float w, float d) {
    auto cached = underbrushFileTexts.find(fileName);
    if (cached == underbrushFileTexts.end()) {
        std::string text;
        if (!readWholeText(fileName, text)) {
            errorLog.write("cannot load underbrush file ", fileName, "!\n");
            return {};
        }
        IncludePreprocessor(text, "#include");
        cached = underbrushFileTexts.emplace(fileName, std::move(text)).first;
    }
    return fromText(fileName, cached->second, matrix, w, d);
}

Ref<Underbrush> Underbrush::fromText(const std::string& fileName, const std::string& text, const Matrix4& matrix,
                                     float w, float d) {
    Ref<Underbrush> field(new Underbrush);
    field->name = fileName;
    UnderbrushPlacement placement;
    float clumpSize = 17.0f;
    // Parsing has to come first: build takes the clump size, the infinite flag, the mask and the
    // plant types from what it leaves behind.
    field->parse(text, placement, clumpSize);
    field->build(placement, clumpSize, matrix, w, d);
    return field;
}

// Reads the text key by key, with an inner loop for the block of a Mesh. Values go to three
// places: the plant type being read, the placement that build hands to the cells, and the field's
// own members. A key whose word is missing ends its loop, and what was read up to then is kept; a
// plant block cut off that way is still finished below.
void Underbrush::parse(const std::string& text, UnderbrushPlacement& placement, float& clumpSize) {
    std::istringstream in(text);
    // A number that can't be read leaves the value as it was. The error state is cleared so that
    // the loop can go on to the next key instead of ending there.
    const auto number = [&](float& value) {
        float read = value;
        if (readFloat(in, read))
            value = read;
        in.clear();
    };
    const auto word = [&](std::string& value) { return static_cast<bool>(readToken(in, value)); };
    // A map that writes the compressed-texture cache beside itself: only
    // paths inside the game's folder are taken, and the cache is written
    // only under base/.
    const auto cachedMap = [&](const std::string& key, const std::string& path) -> Ref<Texture> {
        if (!isInsideGameRoot(path)) {
            errorLog.write("Underbrush file ", name, ": ", key, " \"", path, "\" lies outside the game's folder\n");
            return {};
        }
        Ref<Texture> texture = getTexture(path, true);
        if (texture.isNull())
            return texture;
        texture->applyLowResolution(true);
        texture->setCompressed(true, false, path.size() > 5 && pathEquals(path.substr(0, 5), "base/"));
        texture->setMipmapFilter(GL_LINEAR);
        if (uploadsPossible())
            texture->contextUpload(true);
        return texture;
    };

    std::string key;
    // A key that no branch knows does nothing, and the word after it is then read as a key in its
    // turn.
    while (skipWhitespaceAndComments(in) && in.peek() != std::char_traits<char>::eof()) {
        if (!word(key))
            break;
        if (key == "Mesh") {
            std::string meshFile;
            if (!word(meshFile))
                break;
            UnderbrushEntry entry;
            // The block is read on even when this mesh fails, so that the stream stays in step; an
            // alternate that loads can still save the plant type, and finishEntry turns it away if
            // there is none.
            if (Ref<Mesh> mesh = Mesh::load(meshFile, false); mesh.isValid())
                entry.meshes.push_back(mesh);
            else
                errorLog.write("Underbrush file ", name, ": the mesh \"", meshFile, "\" does not load\n");
            std::string inner;
            // The opening brace is read here as an ordinary word that matches no branch; the
            // closing one ends the block.
            while (word(inner) && inner != "}") {
                if (inner == "Alternate" || inner == "AlternateFile") {
                    std::string alternate;
                    if (!word(alternate))
                        break;
                    Ref<Mesh> mesh = Mesh::load(alternate, false);
                    // The limit keeps the mesh count itself, at most 255, within the 8-bit index
                    // of an instance tag.
                    if (mesh.isValid() && entry.meshes.size() < mostMeshes)
                        entry.meshes.push_back(mesh);
                } else if (inner == "DiffuseMap" || inner == "SpecularMap") {
                    std::string path;
                    if (!word(path))
                        break;
                    (inner == "DiffuseMap" ? entry.diffuseMap : entry.specularMap) = cachedMap(inner, path);
                    // The flag belongs to the field, not to the plant type: one specular or normal
                    // map in the file turns simple shading off for all its plants, even if that
                    // map does not load.
                    if (inner == "SpecularMap")
                        simpleShading = false;
                } else if (inner == "NormalMap") {
                    std::string path;
                    if (!word(path))
                        break;
                    simpleShading = false;
                    entry.normalMap = getTexture(path, true);
                    if (entry.normalMap.isValid()) {
                        entry.normalMap->applyLowResolution(true);
                        entry.normalMap->setNormalMap(false);
                        entry.normalMap->setMipmapFilter(GL_LINEAR);
                        if (uploadsPossible())
                            entry.normalMap->contextUpload(true);
                    }
                } else if (inner == "SpecularColor") {
                    number(entry.specularColor[0]);
                    number(entry.specularColor[1]);
                    number(entry.specularColor[2]);
                } else if (inner == "Scale") {
                    number(entry.scale);
                } else if (inner == "ScaleVariance") {
                    number(entry.scaleVariance);
                } else if (inner == "Density") {
                    number(entry.density);
                } else if (inner == "Particle") {
                    std::string effect;
                    if (!word(effect))
                        break;
                    entry.particle = PEffect::get(effect, true);
                } else if (inner == "ImpactSound") {
                    std::string sound;
                    if (!word(sound))
                        break;
                    entry.impactSounds.addFileWith(sound, 420.0f, 1.0f);
                } else if (inner == "LeafWobble") {
                    number(entry.leafWobble);
                } else if (inner == "BumpWobble") {
                    number(entry.bumpWobble);
                } else if (inner == "IdleWobble") {
                    number(entry.idleWobble);
                } else if (inner == "Stiffness") {
                    number(entry.stiffness);
                } else if (inner == "NoCull") {
                    entry.cull = false;
                } else if (inner == "CollisionRadius") {
                    number(entry.collisionRadius);
                } else if (inner == "CollisionHeight") {
                    number(entry.collisionHeight);
                }
            }
            // This is worked out after the block because CollisionHeight may stand anywhere in it:
            // a height of 2.4 is low, 2.5 is not. A plant type whose density is not above 0 is
            // dropped without a message.
            entry.low = entry.collisionHeight < 2.5f;
            if (entry.density > 0.0f)
                finishEntry(entry);
        } else if (key == "Mask") {
            std::string path;
            if (!word(path))
                break;
            densityMaskName = path;
            // This mask is loaded as an image because applyMask samples it on the CPU; the colour
            // mask below becomes a texture.
            densityMask = loadImage(path, true);
        } else if (key == "ColorMask") {
            std::string path;
            if (!word(path))
                break;
            colorMask = getTexture(path, true);
            if (colorMask.isValid()) {
                colorMask->applyLowResolution(false);
                colorMask->setMipmapFilter(GL_LINEAR);
                colorMask->setCompressed(true, false, false);
                if (uploadsPossible())
                    colorMask->contextUpload(true);
            }
        } else if (key == "ClumpSize") {
            // The number is read into a copy so that a bad value can't replace the good one: after
            // "ClumpSize 0" the cells are still cut by the earlier size.
            float size = clumpSize;
            number(size);
            if (size > 0.0f && std::isfinite(size))
                clumpSize = size;
            else
                warningLog.write("Underbrush file ", name, ": ClumpSize ", size, " is not above 0; it stays ",
                                 clumpSize, "\n");
        } else if (key == "Scale") {
            number(placement.scale);
        } else if (key == "ScaleVariance") {
            number(placement.scaleVariance);
        } else if (key == "Density") {
            number(placement.density);
        } else if (key == "BumpDistance") {
            number(bumpDistance);
        } else if (key == "Grid") {
            placement.grid = true;
        } else if (key == "GridDx") {
            number(placement.gridDx);
        } else if (key == "GridDz") {
            number(placement.gridDz);
        } else if (key == "GridDDx") {
            number(placement.gridDDx);
        } else if (key == "GridDDz") {
            number(placement.gridDDz);
        } else if (key == "Infinite") {
            infinite = true;
        } else if (key == "ForWater") {
            forWater = true;
        } else if (key == "Near" || key == "NearDistance") {
            number(near);
        } else if (key == "Far") {
            number(far);
        }
    }
}

// Checks a plant type, prepares its meshes for batched drawing and appends a copy to the field.
// The checks all come before the first replicate call, so a type that is turned away leaves its
// meshes, which may be shared through the cache, unchanged. The order of the entries matters,
// since the instance tags refer to them by index.
void Underbrush::finishEntry(UnderbrushEntry& entry) {
    if (entry.meshes.empty()) {
        errorLog.write("Underbrush file ", name, ": a plant type without a mesh that loads is left out\n");
        return;
    }
    if (entries.size() >= mostEntries) {
        errorLog.write("Underbrush file ", name, ": more than ", mostEntries, " plant types; the rest are left out\n");
        return;
    }
    // Every copy of a replicated chunk is numbered through the 32-bit
    // indices: a mesh too big for 32 copies cannot be batched.
    for (const Ref<Mesh>& mesh : entry.meshes)
        for (std::uint32_t c = 0; c < mesh->getChunkCount(); ++c) {
            const MeshChunk& chunk = mesh->chunk(c);
            const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
            // The products are taken in 64 bits because they would wrap in 32. With 32 copies a
            // chunk of 134,217,727 vertices still fits and one more does not. A chunk whose
            // replica count is no longer 1 is not measured again.
            if (chunk.replicaCount == 1 && (std::uint64_t{chunk.vertexCount} * batchSize > limit ||
                                            std::uint64_t{chunk.indexCount} * batchSize > limit)) {
                errorLog.write("Underbrush file ", name, ": the mesh \"", mesh->getName(),
                               "\" is too big to draw 32 at once; its plant type is left out\n");
                return;
            }
        }
    for (const Ref<Mesh>& mesh : entry.meshes) {
        // A cached mesh an earlier field prepared keeps its buffers: its
        // vertex arrays are gone.
        const bool onCpu = mesh->getChunkCount() > 0 && mesh->chunk(0).positions != nullptr;
        mesh->replicate(batchSize);
        // The vertex arrays are freed only when the buffers were really made; without a context,
        // or when their creation fails, the mesh keeps its data on the CPU.
        if (onCpu && uploadsPossible() && mesh->createBuffers(true))
            mesh->freeVertexArrays(false);
    }
    entries.push_back(entry);
}

// ---------------------------------------------------------------------------
// Building

void Underbrush::build(UnderbrushPlacement& placement, float clumpSize, const Matrix4& matrix, float w, float d) {
    // Sets up the cell grid, then constructs the cells one by one. The placement is filled in on
    // the way with the mask, the number of plant types and each cell's border flag, so it has to
    // be the field's own copy.
    world = matrix;
    inverse = matrix;
    // A matrix that can't be inverted leaves the identity here, so applyMask then reads world
    // positions as if they were the field's own.
    if (!inverse.inverse())
        inverse.setIdentity();
    width = w;
    depth = d;
    std::uint32_t nx = 0, nz = 0;
    float cellW = 0.0f, cellD = 0.0f;
    if (infinite) {
        // Both distances are tested for being finite because std::min can pass over a NaN in one
        // of them and return the other.
        if (!(std::min(near, far) > 0.0f) || !std::isfinite(near) || !std::isfinite(far)) {
            // The cells are half the shorter distance wide.
            warningLog.write("Underbrush file ", name, ": Near ", near, " and Far ", far,
                             " leave no cells; 50 and 100 are used\n");
            near = 50.0f;
            far = 100.0f;
        }
        // Near 50 and Far 100 give cells 25 wide, in a square of window by window cells. The
        // density mask is left out for such a field.
        cellSize = std::min(near, far) * 0.5f;
        nx = nz = window;
        cellW = cellD = cellSize;
        placement.mask = Ref<ImageResource>();
    } else {
        // The clump size is only a target: the sides are divided again so that whole cells fill
        // them exactly. A side of 50 with clumps of 17 gets 3 cells of 16.67; a side of 2000 would
        // need 118, is held to 64, and its cells grow to 31.25.
        nx = cellsAlong(width, clumpSize);
        nz = cellsAlong(depth, clumpSize);
        if (nx && nz) {
            cellW = width / static_cast<float>(nx);
            cellD = depth / static_cast<float>(nz);
        }
        placement.mask = densityMask;
    }
    placement.entryCount = entryCount();
    // The field's plant limit is shared out evenly among its cells, and a single cell's own limit
    // still applies. This must be set before the cells are constructed, which read it; the test
    // avoids a division by zero when a side has no cells.
    if (nx && nz)
        mostInstancesPerCell = std::min(mostInstancesPerPatch, mostInstancesPerField / (nx * nz));
    // Cells are stored with z running fastest: cell (i, j) is at i * nz + j.
    patches.assign(static_cast<std::size_t>(nx) * nz, Ref<UnderbrushPatch>());
    for (std::uint32_t i = 0; i < nx; ++i)
        for (std::uint32_t j = 0; j < nz; ++j) {
            const Vector4 min(-width / 2 + static_cast<float>(i) * cellW, 0.0f,
                              -depth / 2 + static_cast<float>(j) * cellD, 0.0f);
            const Vector4 max(min.x + cellW, 0.0f, min.z + cellD, 0.0f);
            // Each cell gets its part of the mask's 0 to 1 range: with three cells along x, the
            // middle one spans 0.333 to 0.667.
            const float uv0[2] = {static_cast<float>(i) / static_cast<float>(nx),
                                  static_cast<float>(j) / static_cast<float>(nz)};
            const float uv1[2] = {uv0[0] + 1.0f / static_cast<float>(nx), uv0[1] + 1.0f / static_cast<float>(nz)};
            placement.border = !infinite && (i == 0 || j == 0 || i == nx - 1 || j == nz - 1);
            Ref<UnderbrushPatch> patch(new UnderbrushPatch);
            patch->construct(world, inverse, min, max, uv0, uv1, placement, *this, forWater);
            patches[static_cast<std::size_t>(i) * nz + j] = patch;
        }
    if (placement.grid && !entries.empty())
        buildImpostors(entries.front());
    if (!patches.empty()) {
        Vector4 sum(0.0f, 0.0f, 0.0f, 0.0f);
        // The average is taken after construction because each cell has by then moved its centre
        // to the mean height of its plants. A field without cells keeps its earlier centre.
        for (const Ref<UnderbrushPatch>& patch : patches)
            sum += patch->center;
        const float n = static_cast<float>(patches.size());
        boundsCenter = Vector4(sum.x / n, sum.y / n, sum.z / n, 1.0f);
    }
    // Half the diagonal of the rectangle: 50 by 50 gives about 35.4.
    boundsRadius = std::sqrt(width * width + depth * depth) * 0.5f;
}

// ---------------------------------------------------------------------------
// Patches

void UnderbrushPatch::construct(const Matrix4& world, const Matrix4& inverse, const Vector4& min,
                                const Vector4& max, const float uv0[2], const float uv1[2],
                                const UnderbrushPlacement& placement, const Underbrush& field, bool forWater) {
    // Scatters the plants of one cell: it fixes their number, drops each one onto the ground,
    // shares them out among the plant types, and then lets the mask thin or retype them. The box
    // is in the field's own space, while the centre and the plants that found ground are in world
    // space.
    boxMin = min;
    boxMax = max;
    // Both corners arrive with y 0, so this makes the box 7 high. A cell 16.67 square then has a
    // radius of about 12.3.
    boxMax.y += 7.0f;
    Vector4 middle((boxMin.x + boxMax.x) * 0.5f, (boxMin.y + boxMax.y) * 0.5f, (boxMin.z + boxMax.z) * 0.5f, 1.0f);
    middle.transform(world);
    center = Vector4(middle.x, middle.y, middle.z, 1.0f);
    radius = (boxMax - boxMin).length() * 0.5f;
    lod = lodNothing;
    fillFactor = 1.0f;
    border = placement.border;
    visible = dirty = false;

    const float dx = boxMax.x - boxMin.x, dz = boxMax.z - boxMin.z;
    const float area = std::fabs(dx) * std::fabs(dz);
    std::uint32_t columns = 0, rows = 0;
    float stepX = 0.0f, stepZ = 0.0f;
    double wanted = 0.0;
    float densities = 0.0f;
    for (const UnderbrushEntry& entry : field.entries)
        densities += entry.density;
    if (placement.grid) {
        // The spacing is stretched so that the lines fill the cell: 16.67 across with a spacing of
        // 3 gives 5 columns, 3.33 apart.
        columns = gridLines(dx, placement.gridDx);
        rows = gridLines(dz, placement.gridDz);
        wanted = static_cast<double>(columns) * rows;
        if (columns && rows) {
            stepX = dx / static_cast<float>(columns);
            stepZ = dz / static_cast<float>(rows);
        }
    } else {
        // The densities of all plant types are added up as plants per unit of area: 277.8 square
        // units at a total of 0.5 give 138 plants.
        wanted = std::floor(area * densities);
    }
    // This turns a NaN or a negative number into 0, which the cast to an unsigned count below
    // needs.
    if (!(wanted >= 0.0))
        wanted = 0.0;
    if (wanted > field.mostInstancesPerCell) {
        warningLog.write("Underbrush file ", field.name, ": a cell asks for ", wanted, " plants; ",
                         field.mostInstancesPerCell, " are placed\n");
        // In a grid the cut falls on the last rows, since plants are numbered along x first.
        wanted = field.mostInstancesPerCell;
    }
    count = static_cast<std::uint32_t>(wanted);
    instances.assign(count, UnderbrushInstance());
    tags.assign(count, UnderbrushInstanceTag());
    drawCount = count;

    // A field placed by a moved or turned matrix has its plants in the world
    // only where the ground was found.
    const bool objectSpaceIsWorld = isIdentity(world);
    // The generator is shared and the draws follow a fixed order for each plant; adding, dropping
    // or moving one changes the layout of everything placed after it.
    RandomGenerator& random = globalRandom;
    double sumY = 0.0;
    for (std::uint32_t k = 0; k < count; ++k) {
        UnderbrushInstance& p = instances[k];
        if (placement.grid) {
            // The plant's number gives its place in the grid: with 5 columns, plant 7 stands in
            // column 2 of row 1. The random part shifts it by up to GridDDx to either side. The
            // columns can't be 0 here, because the count would then be 0 as well.
            p.x = -placement.gridDDx + 2.0f * placement.gridDDx * random.nextFloat() +
                  static_cast<float>(k % columns) * stepX + boxMin.x;
            p.z = -placement.gridDDz + 2.0f * placement.gridDDz * random.nextFloat() +
                  static_cast<float>(k / columns) * stepZ + boxMin.z;
        } else {
            p.x = boxMin.x + (boxMax.x - boxMin.x) * random.nextFloat();
            p.z = boxMin.z + (boxMax.z - boxMin.z) * random.nextFloat();
        }
        // This height within the box remains only when no ground is found below.
        p.y = boxMin.y + (boxMax.y - boxMin.y) * random.nextFloat();
        // The start is lifted by 10000 in the field's own space and then brought into the world,
        // where the ray runs straight down.
        Vector4 top(p.x, p.y + 10000.0f, p.z, 1.0f);
        top.transform(world);
        Vector4 ground;
        const bool found = groundBelow(top, forWater, ground);
        if (found) {
            p.x = ground.x;
            p.y = ground.y;
            p.z = ground.z;
        }
        sumY += p.y;
        const float ua = random.nextFloat(), ub = random.nextFloat();
        Vector4 dir(2.0f * ub - 1.0f, 0.0f, 2.0f * ua - 1.0f, 0.0f);
        dir.normalize();
        p.dirX = dir.x;
        p.dirZ = dir.z;
        // A plant that is given a type further down has this scale replaced by that of its type,
        // so it lasts for grid plants and for those left over by the rounding.
        p.scale = (placement.scaleVariance * signedSquare(random) + 1.0f) * placement.scale;
        const float angle = random.nextFloat() * 6.2831855f;
        p.sinA = std::sin(angle);
        p.cosA = std::cos(angle);
        p.bend = 0.0f;
        tags[k] = UnderbrushInstanceTag();
        // A plant that missed the ground still has coordinates in the field's own space. They are
        // valid world coordinates only under an identity matrix; otherwise the plant is hidden.
        tags[k].hidden = !found && !objectSpaceIsWorld ? 1 : 0;
    }

    if (!placement.grid) {
        std::uint32_t i = 0;
        for (std::size_t j = 0; j < field.entries.size() && densities > 0.0f; ++j) {
            const UnderbrushEntry& entry = field.entries[j];
            // Each type gets a run of plants in proportion to its density, rounded down. With 100
            // plants and densities of 2 and 1, the runs are 66 and 33, and the one plant left over
            // keeps its default tag. The clamps keep rounding in the float arithmetic from running
            // past the last plant.
            const float share = std::trunc(entry.density / densities * static_cast<float>(count));
            const std::uint32_t n =
                share > 0.0f ? static_cast<std::uint32_t>(std::min<double>(share, count)) : 0u;
            const std::uint32_t end = std::min(i + n, count);
            for (std::uint32_t k = i; k < end; ++k) {
                tags[k].entry = static_cast<std::int16_t>(j);
                // The upper bound is the number of meshes, not one less; an index equal to it
                // names no mesh.
                tags[k].mesh = static_cast<std::uint8_t>(
                    random.rangeInt(0, static_cast<std::int32_t>(entry.meshes.size())));
                instances[k].scale = (entry.scaleVariance * signedSquare(random) + 1.0f) * entry.scale;
            }
            i = end;
        }
    }
    // Plants that found no ground count in this mean too, with their height in the box.
    if (count > 0)
        center.y = static_cast<float>(sumY / count);
    if (placement.mask.isValid())
        applyMask(inverse, uv0, uv1, *placement.mask, placement.grid, placement.entryCount);
    if (placement.grid) {
        // The fill factor reads the hidden flags and entries, so it has to follow the mask, which
        // sets the entries in a grid.
        computeFillFactor();
        buildCards(columns, rows);
    }
}

void UnderbrushPatch::applyMask(const Matrix4& inverse, const float uv0[2], const float uv1[2],
                                const ImageResource& mask, bool grid, std::uint32_t entryCount) {
    // These turn a distance from the box's corner into a distance on the mask. In the middle one
    // of three cells, a plant halfway across samples at 0.333 + 0.167 = 0.5.
    const float scaleU = (uv1[0] - uv0[0]) / (boxMax.x - boxMin.x);
    const float scaleV = (uv1[1] - uv0[1]) / (boxMax.z - boxMin.z);
    for (std::uint32_t k = 0; k < count; ++k) {
        const UnderbrushInstance& p = instances[k];
        Vector4 local(p.x, p.y, p.z, 1.0f);
        // The plants are stored where they stand in the world, so they are brought back into the
        // field's rectangle before the mask is read.
        local.transform(inverse);
        const std::int32_t m = mask.sampleByte((local.x - boxMin.x) * scaleU + uv0[0],
                                               (local.z - boxMin.z) * scaleV + uv0[1]);
        if (grid) {
            // In a grid the mask picks the plant type instead of thinning: bright gives the first,
            // darker gives later ones, and black gives the index one past the last, which names
            // nothing. With 3 types, 255 gives 0, 128 gives floor(4 * 0.498 * 0.99) = 1, and 0
            // gives floor(3.96) = 3. The factor 0.99 keeps a full t from reaching 4, and the
            // random shift of up to 15 blurs the edges between types.
            const std::int32_t h = std::clamp(globalRandom.rangeInt(0, 30) + m - 15, 0, 255);
            const float t = std::max(0.0f, 1.0f - static_cast<float>(h) / 255.0f);
            const auto entry = static_cast<std::int32_t>(
                std::floor(static_cast<float>(entryCount + 1) * t * 0.99f));
            tags[k].entry = static_cast<std::int16_t>(std::min<std::int32_t>(entry, 32767));
        } else {
            // A plant already hidden (no ground under a moved field) stays
            // hidden whatever the mask says.
            const bool thinned = globalRandom.rangeInt(0, 255) > m;
            tags[k].hidden = tags[k].hidden || thinned ? 1 : 0;
        }
    }
}

void UnderbrushPatch::computeFillFactor() {
    // Weighs the average entry index against the highest one in the cell and maps it to a factor
    // from 1 (every entry 0) down to 1/3 (every entry the highest). Entries 0, 0, 1, 1 average
    // 0.5, so c is 0.25 and the factor 0.25 + 0.75 / 3 = 0.5. Hidden plants add nothing to the sum
    // but still count in the divisor.
    double sum = 0.0;
    // Starting at 1 keeps the divisor above 0 when no plant has a higher entry.
    std::int32_t top = 1;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (tags[k].hidden)
            continue;
        sum += std::max<std::int32_t>(tags[k].entry, 0);
        top = std::max<std::int32_t>(top, tags[k].entry);
    }
    if (count == 0) {
        fillFactor = 1.0f;
        return;
    }
    const double average = sum / (static_cast<double>(count) * top);
    const double c = (1.0 - average) * (1.0 - average);
    fillFactor = static_cast<float>(c + (1.0 - c) / 3.0);
}

} // namespace zv
