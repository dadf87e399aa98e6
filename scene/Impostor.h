#pragma once
// Impostors: camera-facing textured squares drawn in place of things far
// away.
//
// A mesh impostor stands for a group of placed meshes. Its picture is
// rendered at run time, lit like the meshes, into one 128 x 128 cell of a
// shared 1024 x 1024 atlas (an 8 x 8 grid), and rendered again only when the
// eye has moved enough for the old picture to be wrong: 5 % in distance or
// about 3 degrees in direction. A character impostor stands for an animated
// character; its picture is a cell of the character's pre-rendered impostor
// library (scene/ImpostorLibrary.h), picked by animation frame and
// viewing direction.
//
//     zv::Ref<zv::Impostor> far = zv::createImpostor(parts, zv::Impostor::meshKind);
//     far->setBoundingSphere(centre, radius);   // every frame it may show
//     far->setActive(distant);                  // owner skips its meshes while isActive()
//     far->setVisible(seenThisFrame);
//     ...
//     far.deleteObject();                       // the owner goes: frees the cell
//
// The renderer sets the module up per level (initImpostors), the world's
// frame runs the refresh test (updateImpostors), the main view draws all
// impostors in one pass (drawImpostors(true)), the reflection pass without
// refreshing the atlas; level unload releases everything.
//
// Only 64 mesh impostors can hold a cell. One made while all are taken gets
// none: it never shows (setActive leaves it inactive), so its owner keeps
// drawing the meshes.
//
// Main thread only, GL context current for the drawing calls.

#include <cstdint>
#include <functional>
#include <vector>

#include "anim/MeshInstance.h"
#include "core/Array.h"
#include "core/Ref.h"
#include "core/Vector.h"
#include "render/Light.h"

namespace zv {

class CharacterImpostor;
struct ImpostorDescription;
struct ImpostorCharacter;

class Impostor {
public:
    static constexpr std::uint32_t characterKind = 0;
    static constexpr std::uint32_t meshKind = 1;

    Impostor() = default;
    // Leaves its kind's list and frees its cell.
    ~Impostor();
    Impostor(const Impostor&) = delete;
    Impostor& operator=(const Impostor&) = delete;

    // A mesh impostor without a cell never becomes active.
    void setActive(bool active);
    bool isActive() const { return active; }
    void setVisible(bool visible) { this->visible = visible; }
    void setBoundingSphere(const Vector4& centre, float radius);
    // Makes the character state once (null when the description gives no
    // impostor; the character then stays a mesh).
    void setCharacterImpostor(const ImpostorDescription& description, const ImpostorCharacter* character);

    std::uint32_t kind = meshKind;
    std::int32_t cell = -1;
    float uMin = 0.0f, vMin = 0.0f, uMax = 0.0f, vMax = 0.0f;
    std::uint32_t cellX = 0, cellY = 0;
    bool active = false;
    bool visible = false;
    bool lightsGathered = false;
    Vector4 centre;
    float radius = 3.3f;
    float halfSize = 3.3f;
    Vector4 renderedDirection;
    float renderedDistance = 0.0f;
    std::vector<Ref<MeshInstance>> parts;
    // The lights that reach the bounding sphere, gathered at the first atlas
    // render; a light gone since is skipped.
    std::vector<WeakRef<Light>> lights;
    Ref<CharacterImpostor> character;

private:
    friend Ref<Impostor> createImpostor(const std::vector<Ref<MeshInstance>>&, std::uint32_t);
    friend void releaseImpostors();
    // The count block of the handle the module made, by which the lists
    // find this impostor while it is being deleted.
    RefCount* mBlock = nullptr;
};

// The rectangle and pixel origin of an atlas cell: column cell mod 8, row
// cell div 8, both by signed division. Kind 0 has none (false).
bool getImpostorCellRect(std::uint32_t kind, std::int32_t cell, float& uMin, float& vMin, float& uMax,
                         float& vMax, std::uint32_t& cellX, std::uint32_t& cellY);

// Null when a part is empty or has no mesh. A mesh impostor takes the lowest
// free cell (-1 when all 64 are taken).
Ref<Impostor> createImpostor(const std::vector<Ref<MeshInstance>>& parts, std::uint32_t kind);

void initImpostors();
// Whether the module is set up for the current level (the renderer exists
// and has a GL context): descriptions build their libraries only then.
bool impostorsInitialised();
void updateImpostors();
void renderImpostorAtlas();
// warmHidden: the start frames' warm-up (Renderer::warmShadowSwitch). The
// programs of both kinds draw once even while no impostor exists, the
// characters' with the first picture of each library made so far; all of
// it as squares of no size, so that no pixel changes.
void drawImpostors(bool refreshAtlas, bool warmHidden = false);
void releaseImpostors();

// The lights of the level that are on and reach a sphere; the game installs
// it (the level's light objects are above this layer). Without it mesh
// impostors are drawn with their base pass only.
using ImpostorLightGatherer =
    std::function<void(const Vector4& centre, float radius, std::vector<WeakRef<Light>>& lights)>;
void setImpostorLightGatherer(ImpostorLightGatherer gatherer);

// Module state, for the tools and tests.
const Array<Ref<Impostor>>& getCharacterImpostors();
const Array<Ref<Impostor>>& getMeshImpostors();
const Array<Ref<Impostor>>& getPendingImpostors();
bool isImpostorCellTaken(std::int32_t cell);
Ref<Texture> getImpostorAtlas();
// Cells rendered into the atlas since the start (each render of one cell).
std::uint64_t getImpostorCellRenderCount();

} // namespace zv
