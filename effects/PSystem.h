#pragma once
// Particle systems: the unit in which the game simulates and draws
// particles.
//
// A system is a pool of Count particle slots. What a particle carries is not
// fixed: the system keeps one array per attribute, and only the arrays its
// attribute flag word names exist. The word is the default (positions,
// texture coordinates, sizes) OR-ed with what its habits (effects/PHabit.h)
// and keys ask for. All arrays live in one block that layout() carves.
//
// A system is described by a ".part" text file. The file is parsed once into
// a prototype that stays in a cache keyed by its path; every user gets a
// clone, which shares the prototype's texture, material, mesh and habits
// (PhysicsMove excepted) and owns its particle arrays:
//
//     zv::Ref<zv::PSystem> smoke = zv::PSystem::load("base/particle/demo/smoke.part", true);
//     if (smoke) {
//         smoke->setTransform(emitter);
//         smoke->reset();
//         smoke->activate();
//     }
//     ... every frame:
//     smoke->setTransform(emitter);
//     smoke->update(frameSeconds, true);
//     zv::visibleSet.addParticleSystem(smoke.get());   // the renderer draws it
//
// An update emits (at GenerationRate particles per second, or every slot at
// once when the rate is 0), ages, runs the habits, kills particles beyond
// MaxDistance, carries the child systems along with their particles, bounds
// the live particles and, for BlendAlpha systems, sorts them back to front.
// A one-shot system runs out once it has emitted Count particles; the update
// that finds it finished makes it inactive. stopEmitting lets any system run
// out; activate undoes that for a system that was continuous.
//
// The system's files: PSystem.cpp (layout, emission, update, cloning),
// PSystem_load.cpp (".part" files and the prototype cache), PSystem_state.cpp
// (the state record decal groups keep in level streams), PSystem_draw.cpp
// (depth sort, drawing, the particle shaders and the renderer's particle
// passes).
//
// Main thread only. The prototype cache, the shader table and the sort's
// scratch array are plain globals; habits shared between clones keep state
// that all clones of a prototype see.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "render/ChannelModel.h"

namespace zv {

class AnimatedTexture;
class FileReadStream;
class FileWriteStream;
class Material;
class Mesh;
class PHabit;
class Texture;

// One bit per per-particle array.
enum ParticleAttribute : std::uint32_t {
    AttrPosition = 0x0001,
    AttrTexCoord = 0x0002,
    AttrVelocity = 0x0004,
    AttrSize = 0x0008,
    AttrColor = 0x0010,
    AttrAge = 0x0020,
    AttrRotation = 0x0040,
    AttrSpin = 0x0100,
    AttrOcclusion = 0x0200,
    AttrNormal = 0x0400,
    AttrTangent = 0x0800,
    AttrBinormal = 0x1000,
    AttrOrientation = 0x2000,
};
// Positions, texture coordinates and sizes.
constexpr std::uint32_t defaultParticleAttributes = 0x0B;

// The per-slot flag byte.
enum ParticleFlag : std::uint8_t {
    ParticleFree = 0x01,
    ParticleNew = 0x02,
    ParticleStuck = 0x04,
};

enum ParticleDrawMode : std::int32_t {
    DrawBillboard = 0,
    DrawCrossSprite = 1,
    DrawFlatSprite = 2,
    DrawMesh = 3,
};

// The depth sort keeps its distances in one shared array of this many.
constexpr std::uint32_t maxSortedParticles = 1536;

struct ParticleTexCoord {
    float uLeft, uRight, vTop, vBottom;
};
// Extents of a billboard around its position; spawning writes (-s, s, s, -s).
struct ParticleExtents {
    float left, right, top, bottom;
};
struct ParticleColor {
    std::uint8_t r, g, b, a;
};
// Light occlusion factors in [0, 1].
struct ParticleOcclusion {
    float ambient, direct;
};
// The four corners of a flat sprite's face.
struct ParticleCorners {
    Vector3 corner[4];
};

// One per-particle array: a view into the system's block.
template <class T> struct ParticleArray {
    T* data = nullptr;
    std::uint32_t count = 0;

    bool exists() const { return data != nullptr; }
    T& operator[](std::uint32_t i) { return data[i]; }
    const T& operator[](std::uint32_t i) const { return data[i]; }
};

class PSystem {
public:
    PSystem();
    ~PSystem();
    PSystem(const PSystem&) = delete;
    PSystem& operator=(const PSystem&) = delete;

    // ---- Files and the prototype cache (PSystem_load.cpp) ----

    // A clone of the prototype of the file: from the cache when caching and
    // it is there, else parsed from the file (and cached when caching).
    // Empty, with an error line, when the file does not open, when the path
    // leaves the game's folder, or when the file names itself as a child
    // system (directly or through others).
    static Ref<PSystem> load(const std::string& path, bool caching);
    // The prototype built from the text of a ".part" file; the result is a
    // clone of it. Problems are logged and the system is built anyway.
    static Ref<PSystem> parse(const std::string& text, const std::string& path, bool caching);

    // ---- Slots, emission and the update (PSystem.cpp) ----

    // n slots of the arrays of word f (plus rotations when RotationVariation
    // is above 0), all free, with fresh child systems.
    void layout(std::uint32_t n, std::uint32_t f);
    // A new inactive system with this one's description and fresh arrays.
    Ref<PSystem> clone() const;
    void spawn(std::uint32_t slot, float age, float fraction);
    void killParticle(std::uint32_t slot);
    // The first free slot, -1 when every slot is live.
    std::int32_t findFreeSlot() const;
    // Lays the slot's flat face as the rectangle centre +- u +- v (u and v
    // are half its sides), corners from +u+v round through -u+v; nothing
    // for a system without corners.
    void setFlatFace(std::uint32_t slot, const Vector4& centre, const Vector4& u, const Vector4& v);
    void update(float dt, bool withBounds);
    void computeBounds();
    bool isFinished() const;
    void reset();
    void activate();
    void deactivate() { active = false; }
    void stopEmitting();
    bool hasSpawned() const { return spawnedThisUpdate; }
    // Places the emitter: the next update emits from the new place only (no
    // trail from the old one); the bounds follow at once.
    void setTransform(const Matrix4& matrix) {
        emitterMatrix = matrix;
        previousPosition = getEmitterPosition();
        computeBounds();
    }
    // Moves the emitter: the next update's emission is spread along the way
    // from the old place; the bounds follow at once.
    void moveTo(const Matrix4& matrix) {
        previousPosition = getEmitterPosition();
        emitterMatrix = matrix;
        computeBounds();
    }
    // The matrix a local-space system is drawn under (its particles live in
    // that frame).
    void setLocalTransform(const Matrix4& matrix) { localMatrix = matrix; }
    // Particles beyond this distance from the emitter die; below 0, none.
    void setMaxDistance(float distance) { MaxDistance = distance; }
    bool isOneShot() const { return oneShot; }
    void sortHabits();

    bool isLive(std::uint32_t slot) const { return (flags[slot] & ParticleFree) == 0; }
    bool isNewborn(std::uint32_t slot) const { return (flags[slot] & (ParticleFree | ParticleNew)) == ParticleNew; }
    // The age of a slot; 0 for a system without ages.
    float ageOf(std::uint32_t slot) const { return ages.exists() ? ages[slot] : 0.0f; }
    Vector4 getEmitterPosition() const {
        return {emitterMatrix.M[12], emitterMatrix.M[13], emitterMatrix.M[14], emitterMatrix.M[15]};
    }
    const Ref<Mesh>& getMesh() const { return mesh; }

    // ---- The state record (PSystem_state.cpp) ----

    bool write(FileWriteStream& stream) const;
    // False on a record cut short or one whose count the bytes left cannot
    // hold; the system then has the stored count of slots, partly filled.
    bool read(FileReadStream& stream);

    // ---- Drawing (PSystem_draw.cpp) ----

    void depthSort();
    // Draws the live particles, then every child system; nothing at all
    // without live particles.
    void draw();
    // out must come in as the identity.
    void getParticleMatrix(Matrix4& out, std::uint32_t slot) const;
    void drawDebug(std::int32_t highlighted);

    // Per-particle data.
    ParticleArray<Vector3> positions;
    ParticleArray<ParticleCorners> corners;
    ParticleArray<ParticleTexCoord> texCoords;
    ParticleArray<Vector3> normals;
    ParticleArray<Vector3> tangents;
    ParticleArray<Vector3> binormals;
    ParticleArray<Vector3> velocities;
    ParticleArray<ParticleExtents> sizes;
    ParticleArray<ParticleColor> colors;
    ParticleArray<ParticleOcclusion> occlusion;
    ParticleArray<float> ages;
    ParticleArray<float> rotations;
    ParticleArray<Quaternion> orientations;
    ParticleArray<float> spins;
    ParticleArray<std::uint16_t> sortOrder;
    ParticleArray<std::uint8_t> flags;
    // Per child description, the child system that follows each slot.
    std::vector<std::vector<Ref<PSystem>>> children;
    std::uint8_t* arrayBlock = nullptr;
    std::uint32_t arrayBlockBytes = 0;

    Matrix4 localMatrix;
    Matrix4 emitterMatrix;
    std::uint32_t attributeFlags = defaultParticleAttributes;
    std::uint32_t Count = 0;
    std::uint32_t emitted = 0;
    std::uint32_t alive = 0;
    bool localSpace = false;
    bool active = false;
    bool oneShot = false;
    bool restoreEmission = false;
    float emitTime = 0.0f;
    float GenerationRate = 0.0f;
    float Size = 1.0f;
    float SizeVariation = 0.0f;
    // Already multiplied by pi.
    float RotationVariation = 0.0f;
    float CrossLength = 1.0f;
    std::uint32_t blend = 0;
    std::int32_t drawMode = DrawBillboard;
    Ref<Material> material;
    std::uint32_t SubTextureCount = 1;
    Ref<Texture> texture;
    Ref<AnimatedTexture> animatedTexture;
    std::vector<Ref<PHabit>> habits;
    Vector4 boundsCentre{0.0f, 0.0f, 0.0f, 1.0f};
    float boundsRadius = 1.0f;
    float CullFactor = 1.0f;
    bool spawnedThisUpdate = false;
    bool fog = true;
    bool everywhere = false;
    float MaxDistance = -1.0f;
    Vector4 previousPosition{0.0f, 0.0f, 0.0f, 0.0f};
    bool lit = false;
    bool depthSorted = false;
    bool visible = true;
    bool blur = false;
    Ref<Mesh> mesh;
    std::vector<Ref<PSystem>> childSystems;
    std::string name;
    float StartDelay = 0.0f;
    float startDelayLeft = 0.0f;

private:
    void releaseArrays();
    // One of the keys of a ".part" file with its values; false when the
    // token is no key.
    bool parseKey(const std::string& key, std::istream& in, const std::string& path, bool caching);
    void drawBillboard(std::uint32_t slot, bool withOcclusion);
    void drawCrossSprite(std::uint32_t slot);
    void drawFlatSprite(std::uint32_t slot);
    void sendParticleColor(std::uint32_t slot);
};

// Builds the four particle programs ("base/shaders/particle.vert" and
// ".frag" with feature flags 0 to 3: 1 not a billboard, 2 alpha-blended with
// fog) and installs the renderer's particle passes and the visible set's
// particle queries. The world's start-up calls it at every level load.
void initParticleShaders();
// Empties the prototype cache and releases the particle programs (level
// unload).
void clearParticleCache();
// How many prototypes the cache holds.
std::size_t particleCacheSize();
// For a level's unseen start frames (Renderer::warmShadowSwitch): a clone of
// every prototype the cache holds, each with one live particle on the line
// of sight (ahead, a unit direction), at least 6 units from the eye and far
// enough that its largest sprite spans a thirty-second of its distance (a
// flat sprite's square lies across the line). So the frames draw each at
// full size, and the first unseen frame, which draws every soft system
// through the reduced particle target, at reduced size too. The clones are
// kept until the next call or until the cache is cleared. The driver makes
// a program's code for the state of its first draw: drawn there, no kind
// of system waits for it when its first one is spawned mid-game (a tracer,
// a bullet's dust, a bullet hole).
const std::vector<Ref<PSystem>>& cloneEveryParticleKind(const Vector4& eye, const Vector4& ahead);

} // namespace zv
