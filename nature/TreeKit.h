#pragma once
// Our tree kit: the small layer that stands where a
// third-party tree kit would. Trees share one kit-wide clock
// (CSpeedTreeRT::SetTime); a wind object (CSpeedWind) turns that clock and
// its settings into a strength and a set of sway and leaf-rock matrices,
// which the game copies into the renderer's tables every frame:
//
//     CSpeedWind wind;
//     wind.Load(bytes, count);              // the whole wind file
//     CSpeedTreeRT::SetTime(t);
//     wind.Advance(t, true, true, 1.0f, 0.0f, 0.0f);
//     for (unsigned i = 0; i < wind.GetNumWindMatrices(); ++i)
//         use(wind.GetWindMatrix(i));    // 16 floats, row order
//
// The wind file is text: one "Key value..." per line, ';' or '#' starts a
// comment. Keys (defaults in brackets):
//
//     Strength f          steady strength, 0 ... 1 (0.3)
//     GustStrength f      strength a gust adds at its peak (0.3)
//     GustFrequency f     gusts per second (0.15)
//     Response f          seconds the strength takes to follow (0.6)
//     SwayAngle f         degrees trunks bend at strength 1 (6)
//     LeafRockAngle f     degrees leaves rock at strength 1 (20)
//     LeafRockSpeed f     leaf rocking in radians per second (3)
//     Matrices n          sway and leaf matrices made, 1 ... 64 (6)
//
// The wind blows along the direction given to Advance, kept horizontal.
// Main thread only.

#include <cstdint>
#include <vector>

// ---- The tree half ----
//
// A CSpeedTreeRT is one tree: LoadTree takes the whole text of a tree file,
// Compute grows the tree from it, and the game copies what it needs out of
// the geometry records and then frees the kit's leaf, frond and transient
// data, keeping the branches for the trunk's collision mesh:
//
//     CSpeedTreeRT tree;
//     if (tree.LoadTree(bytes, count) && tree.Compute(nullptr, 1, true)) {
//         CSpeedTreeRT::SGeometry geometry;
//         tree.GetGeometry(geometry, CSpeedTreeRT::GeometryAll);
//         ...
//     }
//
// The tree file is text like the wind file: one "Key value..." per line,
// ';' or '#' starts a comment. Keys (defaults in brackets):
//
//     Seed n                  grows the same tree for the same seed (1)
//     TrunkHeight f           bark tube height (20)
//     TrunkRadius f           bark tube radius at the ground (1)
//     Sides n                 sides of the tube, 3 ... 32 (8)
//     Rings n                 rings above the ground ring, 1 ... 64 (6)
//     Branches n              limbs off the crown part of the trunk, 0 ... 64 (6)
//     BranchLength f          (6)
//     CrownBase f             height the crown starts at (10)
//     CrownRadius f           half width of the crown (7)
//     Leaves n                leaves of the finest leaf level, 0 ... 4096 (160)
//     LeafSize w h            full size of a finest-level leaf card (3 3)
//     Clusters n              leaf pictures, the first n cells of atlas row 0, 1 ... 8 (4)
//     MeshClusters n          of those, the last n are small leaf meshes (0)
//     Fronds n                frond cards at the limb ends, 0 ... 64 (0)
//     FrondSize f             (4)
//     BranchLods n, FrondLods n, LeafLods n    1 ... 8 (3, 2, 3)
//     WindMatrices n          wind and leaf-rock matrices the tree uses, 1 ... 64 (4)
//     AtlasGrid c r           cells of the composite atlas (8 4)
//     BillboardRow r          atlas row holding the eight views, 1 ... rows - 1 (1)
//     Billboards 0|1          whether the tree has billboard views (1)
//     BranchMap name, BranchNormalMap name, CompositeMap name, CompositeNormalMap name
//     Collision type x y z a b c   one collision object (a the radius, b the height)
//
// A level's vertex count stays under 65,536 per part (Compute fails beyond).
// Every run grows the same tree from the same file. Main thread only.

#include <cstddef>
#include <string>

// All of the kit's allocations go through the allocator handed over with
// CSpeedTreeRT::SetAllocator; without one they use the program's own.
class CSpeedTreeAllocator {
public:
    virtual ~CSpeedTreeAllocator() = default;
    virtual void* Alloc(std::size_t size) = 0;
    virtual void Free(void* block) = 0;
};

class CSpeedTreeRT {
public:
    // The clock every tree of the kit shares, in seconds.
    static void SetTime(float seconds);
    static float GetTime();

    static void SetAllocator(CSpeedTreeAllocator* allocator);
    static CSpeedTreeAllocator* GetAllocator();
    // The text of the last failure of any tree.
    static const char* GetCurrentError();

    CSpeedTreeRT();
    ~CSpeedTreeRT();
    CSpeedTreeRT(const CSpeedTreeRT&) = delete;
    CSpeedTreeRT& operator=(const CSpeedTreeRT&) = delete;
    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    // Reads the settings; false (with the error text) when a known key has
    // no usable value or no key is known.
    bool LoadTree(const unsigned char* bytes, std::uint32_t count);
    // Options of the original kit kept for its callers; nothing reads them.
    void SetOptionWord(std::uint32_t word) { mOptionWord = word; }
    void SetBranchWindMethod(int method) { mWindMethods[0] = method; }
    void SetFrondWindMethod(int method) { mWindMethods[1] = method; }
    void SetLeafWindMethod(int method) { mWindMethods[2] = method; }
    // Grows the tree. transform may be null; the seed offset is added to the
    // file's seed minus 1; compositeStrips joins each level into one strip
    // (the only form grown). False with the error text when the tree cannot
    // be grown.
    bool Compute(const float* transform, std::uint32_t seedOffset, bool compositeStrips);

    struct SMapBank {
        // [0] diffuse, [2] normal map; [1] unused. Empty when not named.
        std::string branchMaps[3];
        std::string compositeMaps[3];
    };
    void GetMapBank(SMapBank& bank) const;

    // The viewer the billboard record is made for.
    void SetCamera(const float position[3], const float direction[3]);
    // Kept for its callers: every level is always returned.
    static void SetDropToBillboard(bool drop) { sDropToBillboard = drop; }
    void SetLodLevel(float level) { mLodLevel = level < 0.0f ? 0.0f : level > 1.0f ? 1.0f : level; }

    std::uint32_t GetNumBranchLodLevels() const { return mComputed ? mSettings.branchLods : 0; }
    std::uint32_t GetNumFrondLodLevels() const { return mComputed ? mSettings.frondLods : 0; }
    std::uint32_t GetNumLeafLodLevels() const { return mComputed && mHasLeaves ? mSettings.leafLods : 0; }

    enum GeometryMask : std::uint32_t {
        GeometryBranches = 1,
        GeometryFronds = 2,
        GeometryLeaves = 4,
        GeometryBillboards = 8,
        GeometryAll = 15,
    };

    // Branches or fronds: per vertex 3 floats of position, normal, binormal
    // and tangent, 2 texture coordinates, two wind weights and two wind
    // matrix indices; per level its strips of 32-bit indices.
    struct SIndexed {
        std::uint32_t vertexCount = 0;
        std::vector<float> coords, normals, binormals, tangents, texCoords;
        std::vector<float> windWeights1, windWeights2;
        std::vector<std::uint8_t> windIndices1, windIndices2;
        std::vector<std::vector<std::vector<std::int32_t>>> strips;
    };
    struct SLeafCluster {
        float width = 0.0f, height = 0.0f;
        float texCoords[8] = {};
        // A leaf mesh: positions (3 floats) and texture coordinates (2 floats)
        // per vertex, triangles by index; empty for a plain card.
        std::vector<float> meshCoords, meshTexCoords;
        std::vector<std::int32_t> meshIndices;
    };
    struct SLeaf {
        std::uint32_t cluster = 0;
        float centre[3] = {};
        // Per corner three orientation vectors of 3 floats.
        float orientation[4][3][3] = {};
        float values[2] = {};
        std::uint8_t bytes[2] = {};
    };
    struct SLeafLod {
        float scalars[2] = {1.0f, 1.0f};
        std::vector<SLeaf> leaves;
    };
    struct SBillboard {
        // Empty when the tree has no views.
        std::vector<float> texCoords; // 4 corners x (s, t)
        std::vector<float> coords;    // 4 corners x (x, y, z)
    };
    struct SGeometry {
        SIndexed branches, fronds;
        std::vector<SLeafLod> leafLods;
        std::vector<SLeafCluster> clusters;
        SBillboard billboard;
    };
    // Copies the masked parts; parts deleted or never grown come back empty.
    void GetGeometry(SGeometry& geometry, std::uint32_t mask) const;
    // The view for the camera direction, into geometry.billboard.
    void UpdateBillboardGeometry(SGeometry& geometry) const;

    void DeleteFrondGeometry();
    void DeleteLeafGeometry();
    void DeleteTransientData();

    std::uint32_t GetCollisionObjectCount() const { return static_cast<std::uint32_t>(mCollision.size()); }
    // False for an index outside the objects.
    bool GetCollisionObject(std::uint32_t index, int& type, float position[3], float dimensions[3],
                            float angles[3]) const;

    struct Settings {
        std::uint32_t seed = 1;
        float trunkHeight = 20.0f, trunkRadius = 1.0f;
        std::uint32_t sides = 8, rings = 6, branches = 6;
        float branchLength = 6.0f, crownBase = 10.0f, crownRadius = 7.0f;
        std::uint32_t leaves = 160;
        float leafWidth = 3.0f, leafHeight = 3.0f;
        std::uint32_t clusters = 4, meshClusters = 0, fronds = 0;
        float frondSize = 4.0f;
        std::uint32_t branchLods = 3, frondLods = 2, leafLods = 3, windMatrices = 4;
        std::uint32_t atlasColumns = 8, atlasRows = 4, billboardRow = 1;
        bool billboards = true;
    };
    const Settings& GetSettings() const { return mSettings; }

private:
    struct Collision {
        int type;
        float position[3];
        float dimensions[3];
    };
    Settings mSettings;
    SMapBank mBank;
    std::vector<Collision> mCollision;
    SGeometry mGrown;
    bool mLoaded = false;
    bool mComputed = false;
    bool mHasLeaves = false;
    float mCameraDirection[3] = {1.0f, 0.0f, 0.0f};
    float mLodLevel = 0.0f;
    std::uint32_t mOptionWord = 0;
    int mWindMethods[3] = {};
    static bool sDropToBillboard;
};

class CSpeedWind {
public:
    CSpeedWind();

    // Reads the settings from the whole text of a wind file; false (and the
    // settings unchanged) when a known key has no usable value or the text
    // has no known key at all.
    bool Load(const char* bytes, std::uint32_t count);

    // Moves the wind to the time: the strength follows its target by the
    // response, and the matrices are made for the strength and the time
    // when their flags are set. (x, y, z) is the direction the wind blows.
    void Advance(float time, bool updateMatrices, bool updateLeafMatrices, float x, float y, float z);

    std::uint32_t GetNumWindMatrices() const { return static_cast<std::uint32_t>(mWind.size()); }
    // Row order, 16 floats; null for an index outside the matrices.
    const float* GetWindMatrix(std::uint32_t index) const;
    const float* GetLeafAngleMatrix(std::uint32_t index) const;
    float GetFinalStrength() const { return mStrength; }

    struct Settings {
        float strength = 0.3f;
        float gustStrength = 0.3f;
        float gustFrequency = 0.15f;
        float response = 0.6f;
        float swayAngle = 6.0f;
        float leafRockAngle = 20.0f;
        float leafRockSpeed = 3.0f;
        std::uint32_t matrices = 6;
    };
    const Settings& GetSettings() const { return mSettings; }

private:
    struct Matrix {
        float m[16];
    };
    Settings mSettings;
    std::vector<Matrix> mWind;
    std::vector<Matrix> mLeaf;
    float mStrength = 0.0f;
    float mLastTime = 0.0f;
    bool mStarted = false;
};
