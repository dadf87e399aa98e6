#pragma once
// Projected decals: a material laid over the level's own surfaces inside an
// oriented box.
//
// A decal is placed by its matrix (the box's centre and orientation, never
// scaled) and its box size mScale (full edge lengths along local x, y, z).
// It projects along its local y; texture u runs along local x and v along
// local z, 0 to 1 across the box. Its geometry is built once after the level
// has loaded (resolveReferences): the room triangles (and, with the switch,
// the static mesh objects' triangles facing the projector) inside the box are
// copied, given texture coordinates, cut to the texture square and made one
// world-space mesh (ProjectionDecalObject_build.cpp). Decals of a chain
// (mChain) instead drape one ribbon through the chain's nodes over the rooms
// (ProjectionDecalObject_chain.cpp). Moving a decal later does not rebuild
// it; the next level write stores the new placement without geometry, and
// the next load builds it there.
//
// The renderer's decal pass draws the mesh with a depth offset. Decals do no
// per-frame work but the level-of-detail decision: drawn only while the
// camera is nearer than 20 times the mesh's bounding radius.
//
// A decal names a decal file (".dcl") or a material file (".mat"). Decal
// files are text, read word by word with comments skipped:
//
//     material base/decals/mud.mat   // the material the mesh gets
//     defscale 4 6 4                 // the default box size
//     texflip                        // chains: the texture a quarter turn
//
// Their texts are cached by path until the level is unloaded. Paths from
// level records and decal files must lie under "base/": others are refused
// (logged).
//
// Level record (kind 44): the matrix object's record, the decal path, the
// next and previous chain names, the scale (3 x f32), bytes for aspect
// correction, on objects, on rooms (version 86 on), chain, a reserved switch
// and align to ground, then (version 91 on) a has-geometry byte and, when it
// is 1, the decal mesh in the mesh file layout. Decals are never written into
// saved games.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "core/Ref.h"
#include "effects/DecalGeometry.h"
#include "world/MatrixObject.h"

namespace zv {

class ProjectionDecalObject : public MatrixObject {
public:
    static constexpr ObjectKind kind = 44;

    ProjectionDecalObject();
    ~ProjectionDecalObject() override;

    // Reads a decal; empty when its record fails. A decal whose stored
    // geometry's material is named "vines2" lives only to the end of the
    // first frame.
    static Ref<ProjectionDecalObject> createFromLevel(FileReadStream& in);

    ObjectKind getKind() const override { return kind; }
    std::uint16_t getListFlags() const override { return 0x8E; }
    // Axis taken modulo 3; one step shrinks the box to a hundredth at most.
    void scaleAlongAxis(int axis, float amount) override;
    void setVelocity(const Vector4&) override {}
    bool isPhysical() const override { return false; }
    void updateLod() override;
    bool hasLevelOfDetail() const override { return true; }
    void update(float) override {}
    void lateUpdate() override {}
    void updateVisible(float) override {}
    void updateFromPhysics() override {}
    void addToVisibleSet(VisibleSet& set) override;
    void drawDebug() override { drawGizmo(); }
    bool writeLevel(FileWriteStream& out) override;
    // Keeps the chain neighbours' links pointing at the new name.
    void setName(const std::string& name) override;
    const char* getTypeName() const override { return "ProjectionDecal"; }
    void pushTransformToAgent() override {}
    void pullTransformFromAgent() override {}
    bool isSavable() const override { return false; }
    // Builds the geometry when the decal has none yet.
    void resolveReferences() override;
    bool init(FileReadStream& in) override;

    // Sets the defaults and reads the decal file (or the material's texture
    // shape); always true.
    virtual bool load(const std::string& path);
    virtual void drawGizmo();

    // Chain links; the old neighbour forgets this decal when it pointed back.
    void setNext(const std::string& name);
    void setPrev(const std::string& name);
    // Logged on the error channel, as editors expect.
    std::string getNext() const;
    std::string getPrev() const;

    // ---- The build (ProjectionDecalObject_build.cpp)
    // The geometry, the mesh made of it (on the graphics card, its CPU
    // copies freed) and the bounding sphere taken from it.
    void rebuild();
    // The buffer's geometry as the build makes it, up to the tangent frames.
    void buildGeometry(DecalGeometry& buffer);
    // False when the stored mesh does not read.
    bool readStoredGeometry(FileReadStream& in);
    void alignToGround();
    void gatherRoomTriangles(DecalGeometry& buffer);
    void gatherObjectTriangles(DecalGeometry& buffer);
    // Cuts the buffer's triangles to the texture square: four passes keeping
    // u >= 0, u <= 1, v >= 0 and v <= 1. A triangle with one corner beyond
    // the bound becomes two, with two beyond one smaller one, with three
    // beyond it is removed (its indices zeroed). (DecalGeometry.cpp)
    static void clipToTextureSquare(DecalGeometry& buffer);
    // One tangent frame per distinct position, built from the normal of the
    // first vertex there; a tangent that vanishes takes a direction at right
    // angles to the normal. (DecalGeometry.cpp)
    static void computeTangents(DecalGeometry& buffer);
    void buildMesh(DecalGeometry& buffer);

    // ---- Chains (ProjectionDecalObject_chain.cpp)
    // The head's draped ribbon; nodes and lone heads build nothing.
    void buildChain(DecalGeometry& buffer);
    // The flat ribbon through the nodes (before draping); false when this
    // decal is no head of a chain.
    bool layRibbon(DecalGeometry& buffer);
    // Links naming objects that are gone are dropped.
    void dropLinksToNothing();
    void drapeChain(DecalGeometry& buffer);
    void drapeTriangle(const Vector4 corners[3], const float texCoords[6], DecalGeometry& out);

    const std::string& nextName() const { return mNextName; }
    const std::string& prevName() const { return mPrevName; }
    const Ref<Mesh>& getMesh() const { return mMesh; }
    const Ref<MeshInstance>& getMeshInstance() const { return mMeshInstance; }
    const Vector3& getScale() const { return mScale; }
    void setScale(const Vector3& scale) { mScale = scale; }
    const std::string& getDecalPath() const { return mDecalPath; }
    const std::string& getMaterialPath() const { return mMaterialPath; }
    float getTextureAspect() const { return mTextureAspect; }
    bool isInRange() const { return mInRange; }

    bool mAlignToGround = false;
    bool mReserved = false;
    bool mChain = false;
    bool mOnObjects = false;
    bool mOnRooms = true;
    bool mAspectCorrect = false;
    bool mTexFlip = false;

protected:
    void readDecalFile(const std::string& path);
    // setNext (next set) or setPrev.
    void setLink(bool next, const std::string& name);
    // The decal in the level that bears the name, or null (another kind of
    // object counts as none).
    static ProjectionDecalObject* findDecal(const std::string& name);
    // A chain decal the name leads to, or null.
    static ProjectionDecalObject* findChainDecal(const std::string& name);
    void releaseGeometry();
    // Uploads the mesh and frees its CPU copies (vertex and index counts
    // become 0): a level written later stores the decal without geometry.
    static void uploadMesh(Mesh& mesh);

    Ref<MeshInstance> mMeshInstance;
    Ref<Mesh> mMesh;
    std::string mPrevName;
    std::string mNextName;
    bool mInRange = false;
    float mTextureAspect = 1.0f;
    std::string mDecalPath;
    std::string mMaterialPath;
    Vector3 mScale{5.0f, 10.0f, 5.0f};
};

// Paths named by levels and decal files must stay under "base/"; false
// (logged, naming the file the path came from) for any other.
bool acceptDecalPath(const std::string& path, const std::string& from);
// The parsed keywords of a decal file's text.
struct DecalFileSettings {
    std::string material;
    bool hasMaterial = false;
    bool hasScale = false;
    Vector3 scale;
    bool texFlip = false;
};
// Reads the keywords of a decal file's text; an unreadable value ends the
// text (logged against the path).
DecalFileSettings parseDecalFile(const std::string& text, const std::string& path);
// The cached text of a decal file (read from disk on first request; empty,
// logged, when it does not open).
const std::string& decalFileText(const std::string& path);
// Level unload: the decal file texts and the build's copies of source
// meshes.
void clearDecalCaches();
// A mesh with the CPU arrays the build reads: itself while it has them,
// else a copy read again from its file and kept until
// releaseDecalBuildSources; null for none.
const Mesh* decalSourceMesh(const Ref<Mesh>& mesh);
// After the level's decals are built: the source mesh copies go.
void releaseDecalBuildSources();

} // namespace zv
