#pragma once
// Underbrush fields: ferns and bushes scattered as instanced plant meshes.
//
// A level places a field with an underbrush object (nature/UnderBrushObject.h):
// its matrix and its width and depth give a rectangle of ground, its record
// names an underbrush definition file. Underbrush::load reads the file's plant
// types (UnderbrushEntry) and placement settings, cuts the rectangle into
// cells and fills each cell's patch (UnderbrushPatch) with plants dropped onto
// the ground by a ray cast. A finite field keeps its patches; an infinite one
// keeps a 5 x 5 window of world-aligned cells around the viewer and re-places
// the patches that leave the window where the viewer goes, each cell seeded
// by its own coordinates so that a cell always shows the same plants.
//
//     Ref<Underbrush> ferns = Underbrush::load("base/underbrush/ferns.ub", matrix, 40, 30);
//     ...every frame (the object's updateVisible):
//     ferns->updateGrid(dt, cullingFrustum, renderOptions.reducedVegetation);
//     ...the renderer's main, shadow and static shadow passes:
//     ferns->draw(false, nullptr, false);
//
// Each frame a patch picks its detail from its distance to the eye: full
// meshes, drawn 32 plants to a draw call from meshes replicated 32 times;
// impostor cards (grid-placed fields only), vertical cards along every other
// row and column of the grid textured from a picture of the first plant type
// taken from two sides; or nothing. Fast characters bump plants and rustle
// them, shots and blasts bend them (hitByShot, flattenAt); the update lets
// them spring back.
//
// The definition file is text: blank-separated words, // and /* */ comments,
// "#include" lines expanded. Top-level keys: Mesh <file> { block }, Mask,
// ColorMask, ClumpSize, Scale, ScaleVariance, Density, BumpDistance, Grid,
// GridDx, GridDz, GridDDx, GridDDz, Infinite, ForWater, Near (NearDistance),
// Far. Block keys: Alternate (AlternateFile), DiffuseMap, NormalMap,
// SpecularMap, SpecularColor r g b, Scale, ScaleVariance, Density, Particle,
// ImpactSound, LeafWobble, BumpWobble, IdleWobble, Stiffness, NoCull,
// CollisionRadius, CollisionHeight; "}" ends the block. Other words are
// skipped one at a time.
//
// The files: Underbrush.cpp (reading and building), Underbrush_update.cpp
// (the per-frame update and what bends plants), Underbrush_draw.cpp (the
// programs, drawing, impostor pictures and cards). Main thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "anim/Mesh.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "effects/PEffect.h"
#include "render/ConvexHull.h"
#include "render/ImageResource.h"
#include "render/Texture.h"
#include "sound/SoundPool.h"

namespace zv {

class frustum;

// One plant type of a field.
struct UnderbrushEntry {
    std::vector<Ref<Mesh>> meshes;
    Ref<Texture> diffuseMap;
    Ref<Texture> normalMap;
    Ref<Texture> specularMap;
    float specularColor[3] = {1.0f, 1.0f, 1.0f};
    float scale = 1.0f;
    float scaleVariance = 0.0f;
    // Plants per square unit of ground.
    float density = 0.01f;
    float leafWobble = 0.7f;
    float bumpWobble = 0.1f;
    float idleWobble = 0.018f;
    float stiffness = 0.5f;
    float collisionRadius = 2.5f;
    float collisionHeight = 3.0f;
    Ref<PEffect> particle;
    bool cull = true;
    // Low plants cast no shadow.
    bool low = false;
    SoundPool impactSounds;
};

// The file-wide placement settings.
struct UnderbrushPlacement {
    bool border = false;
    float density = 0.15f;
    float scaleVariance = 0.2f;
    float scale = 1.0f;
    bool grid = false;
    float gridDx = 3.0f;
    float gridDz = 3.0f;
    float gridDDx = 0.5f;
    float gridDDz = 0.5f;
    Ref<ImageResource> mask;
    std::uint32_t entryCount = 0;
};

// One plant: its base in the world, scale, facing, turn and bend (0 at rest,
// positive when flattened or shot, negative while a bump swings).
struct UnderbrushInstance {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float scale = 1.0f;
    float dirX = 1.0f, dirZ = 0.0f;
    float sinA = 0.0f, cosA = 1.0f;
    float bend = 0.0f;
};

struct UnderbrushInstanceTag {
    std::int16_t entry = 0;
    std::uint8_t mesh = 0;
    std::uint8_t hidden = 0;
};

class Underbrush;

class UnderbrushPatch {
public:
    // Level of detail.
    static constexpr std::int32_t lodMeshes = 0, lodCards = 1, lodNothing = 2;

    UnderbrushPatch() = default;
    UnderbrushPatch(const UnderbrushPatch&) = delete;
    UnderbrushPatch& operator=(const UnderbrushPatch&) = delete;

    // Fills the cell min ... max (object space for a finite field) with the
    // field's plants, mask rectangle uv0 ... uv1.
    void construct(const Matrix4& world, const Matrix4& inverse, const Vector4& min, const Vector4& max,
                   const float uv0[2], const float uv1[2], const UnderbrushPlacement& placement,
                   const Underbrush& field, bool forWater);
    void applyMask(const Matrix4& inverse, const float uv0[2], const float uv1[2], const ImageResource& mask,
                   bool grid, std::uint32_t entryCount);
    void computeFillFactor();
    // Cards along every other row and column of a grid columns x rows.
    void buildCards(std::uint32_t columns, std::uint32_t rows);
    // An infinite field's patch moved to the cell min ... max (world space).
    void regenerate(const Vector4& min, const Vector4& max, const ImageResource* mask, bool forWater,
                    std::uint32_t seed);

    std::vector<UnderbrushInstance> instances;
    std::vector<UnderbrushInstanceTag> tags;
    std::vector<float> cardPositions;
    std::vector<float> cardTexcoords;
    std::uint32_t cardVertexCount = 0;
    std::uint32_t drawCount = 0;
    std::uint32_t count = 0;
    Vector4 boxMin{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 boxMax{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 center{0.0f, 0.0f, 0.0f, 1.0f};
    float radius = 0.0f;
    std::int32_t lod = lodNothing;
    float fillFactor = 1.0f;
    bool visible = false;
    bool border = false;
    bool dirty = false;
};

// The patch's sphere touches the planes' volume.
inline bool patchInside(const convexHull& planes, const UnderbrushPatch& patch) {
    return planes.intersectsSphere(patch.center, patch.radius);
}

class Underbrush {
public:
    static constexpr int window = 5;
    static constexpr std::int32_t madeCell = -100000;
    static constexpr std::int32_t resetCell = -10000;
    // Plants one draw call places.
    static constexpr std::uint32_t batchSize = 32;
    // Bounds that keep a damaged file or record from taking the machine's
    // memory.
    static constexpr std::uint32_t mostInstancesPerPatch = 65536;
    static constexpr std::uint32_t mostInstancesPerField = 1u << 20;

    Underbrush() = default;
    ~Underbrush();
    Underbrush(const Underbrush&) = delete;
    Underbrush& operator=(const Underbrush&) = delete;

    // The field of a definition file over the object's rectangle; empty
    // when the file cannot be read. The file's text is cached by name until
    // level unload.
    static Ref<Underbrush> load(const std::string& fileName, const Matrix4& world, float width, float depth);
    // The same from the text of a file named fileName (never opened).
    static Ref<Underbrush> fromText(const std::string& fileName, const std::string& text, const Matrix4& world,
                                    float width, float depth);

    // Per frame: streaming, bumps, detail, visibility and relaxation.
    void updateGrid(float seconds, const frustum& planes, bool reducedVegetation);
    // An infinite field re-places everything at the next update.
    void resetGrid();
    std::uint32_t entryCount() const { return static_cast<std::uint32_t>(entries.size()); }

    // Plants bent by a shot along the line that travelled the distance.
    void hitByShot(const Ray& line, float distance);
    // Plants within about 1.32 radii of a blast lie flat.
    void flattenAt(const Vector4& point, float radius);
    // Fast characters in full-detail patches bump the plants they touch:
    // every character of the current level, through bumpAt.
    void bumpTest();
    // A character at the position moving at the speed (per second) bumps
    // the plants within reach when it is faster than 4.
    void bumpAt(const Vector4& position, float speed);

    // Draws the field (Underbrush_draw.cpp): the shadow pass casts with
    // planes (or the patches' visibility without), force draws every
    // patch's meshes regardless of detail and visibility, and no cards.
    void draw(bool shadowPass, const convexHull* planes, bool force);
    // Makes or reuses the impostor pictures of the entry's first mesh.
    void buildImpostors(const UnderbrushEntry& entry);

    // Walks the plants that draw as mesh m of entry e in batches of at most
    // 32: flush(translate, scaleAndRotate, phase, n) with 3, 3 and 4 floats
    // per plant.
    template <class Flush>
    void forEachBatch(std::uint32_t e, std::uint32_t m, const convexHull* planes, bool force, Flush&& flush) const;
    // The index count that draws n of the 32 copies of a replicated chunk.
    static std::uint32_t batchIndexCount(std::uint32_t indexCount, std::uint32_t n) {
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(indexCount) * n / batchSize);
    }

    // The streaming steps of an infinite field.
    void releasePatches();
    void shiftPatches(int dx, int dz);
    // Every empty slot takes a patch of the pool, re-placed at its cell.
    void fillSlots();

    std::vector<UnderbrushEntry> entries;
    // Finite: nx x nz, index i x nz + j. Infinite: 25 slots, column + 5 x row.
    std::vector<Ref<UnderbrushPatch>> patches;
    Ref<Texture> impostorDiffuse;
    Ref<Texture> impostorNormal;
    Ref<ImageResource> densityMask;
    std::string densityMaskName;
    Ref<Texture> colorMask;
    float time = 0.0f;
    Matrix4 world;
    Matrix4 inverse;
    float width = 0.0f;
    float depth = 0.0f;
    float bumpDistance = 5.0f;
    float near = 50.0f;
    float far = 100.0f;
    Vector4 boundsCenter{0.0f, 0.0f, 0.0f, 1.0f};
    float boundsRadius = 1.0f;
    bool anyNearVisible = true;
    // Whether the cards' program has drawn: the field's first main-pass
    // drawing draws one card of no size, so that the driver has made the
    // cards' code before the first patch far enough away shows as cards.
    bool cardsDrawn = false;
    bool simpleShading = true;
    bool forWater = false;
    bool infinite = false;
    float cellSize = 25.0f;
    std::int32_t cellX = madeCell;
    std::int32_t cellZ = madeCell;
    std::vector<Ref<UnderbrushPatch>> pool;
    // The file's name.
    std::string name;
    // Plants one cell may hold: the field's bound shared by its cells.
    std::uint32_t mostInstancesPerCell = mostInstancesPerPatch;

private:
    void parse(const std::string& text, UnderbrushPlacement& placement, float& clumpSize);
    void build(UnderbrushPlacement& placement, float clumpSize, const Matrix4& matrix, float width, float depth);
    // Prepares and keeps a finished block's entry.
    void finishEntry(UnderbrushEntry& entry);
    // Bent plants of a full-detail patch spring back by the seconds.
    void relax(UnderbrushPatch& patch, float seconds);
    // Each drawn plant of the patch that is not hidden and has a plant type,
    // with its type: visit(entry, instance).
    template <class Visit> void forEachShownPlant(UnderbrushPatch& patch, Visit&& visit);
};

// The underbrush programs and the white texture; at every level load.
void loadUnderbrushShaders();
// Level unload: the file-text cache, the programs and the white texture (the
// impostor pictures stay until the program ends).
void clearUnderbrushCaches();

// The renderer's underbrush passes (installed by installNaturePasses).
void installUnderbrushPasses();

template <class Flush>
void Underbrush::forEachBatch(std::uint32_t e, std::uint32_t m, const convexHull* planes, bool force,
                              Flush&& flush) const {
    float translate[3 * batchSize];
    float scaleAndRotate[3 * batchSize];
    float phase[4 * batchSize];
    std::uint32_t k = 0;
    for (const Ref<UnderbrushPatch>& ref : patches) {
        const UnderbrushPatch* patch = ref.get();
        if (!patch)
            continue;
        if (!force) {
            if (patch->lod != UnderbrushPatch::lodMeshes)
                continue;
            if (!(planes ? patchInside(*planes, *patch) : patch->visible))
                continue;
        }
        const std::uint32_t n = std::min<std::uint32_t>(patch->drawCount, patch->count);
        for (std::uint32_t i = 0; i < n; ++i) {
            const UnderbrushInstanceTag& tag = patch->tags[i];
            if (tag.hidden || tag.entry != static_cast<std::int32_t>(e) || tag.mesh != m)
                continue;
            const UnderbrushInstance& p = patch->instances[i];
            const float bend = p.bend < 0.0f ? -p.bend : p.bend;
            float* t = translate + 3 * k;
            t[0] = p.x, t[1] = p.y, t[2] = p.z;
            float* s = scaleAndRotate + 3 * k;
            s[0] = p.dirX, s[1] = p.dirZ, s[2] = p.scale;
            float* f = phase + 4 * k;
            f[0] = p.sinA, f[1] = p.cosA, f[2] = bend * p.sinA, f[3] = bend * p.cosA;
            if (++k == batchSize) {
                flush(translate, scaleAndRotate, phase, k);
                k = 0;
            }
        }
    }
    if (k > 0)
        flush(translate, scaleAndRotate, phase, k);
}

} // namespace zv
