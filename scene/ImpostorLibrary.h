#pragma once
// Character impostor libraries: a pre-rendered sprite sheet of a character
// model, drawn far away instead of the skinned mesh.
//
// Every animation state whose AnimLogic entry asks for impostor frames
// (ImpostorFPS) is sampled at that rate over its animation, and every sample
// is drawn from 8 directions around the model, 45 degrees apart: colour
// into one texture, surface normals into a second one. Frame f seen from
// direction d is cell n = f * 8 + d of a grid of 32 x 64 pixel cells, row
// by row. At run time the cell matching the character's animation time and
// the camera's direction is drawn.
//
// A library is built once per model and shared by every character of it:
// in memory through a cache by model name (until level unload), on disk
// through the texture system's compressed-image cache:
//
//     base/character/impostorcache/<guy name>_impostor.tgac           colour
//     base/character/impostorcache/<guy name>_impostor_normals.tgac   normals
//
// so later runs read the two textures instead of rendering them. With
// texture compression off (a driver that draws on the CPU) the two sheets
// are kept as they are, as <guy name>_impostor.tga and
// <guy name>_impostor_normals.tga, and read back from there. A cached
// texture whose size does not match the sheet the model needs (the
// animations changed) is rendered again.
//
// The sheet is at most 4096 x 4096 (1024 frames); a model asking for more
// has each state's frame count scaled down to fit.
//
// Main thread only; building and drawing need the GL context.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "anim/AnimLogic.h"
#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "anim/SkinnedModel.h"
#include "core/Matrix.h"
#include "core/Ref.h"
#include "render/Texture.h"

namespace zv {

// An item a character carries on a bone.
struct ImpostorAttachment {
    // The bone's transform record in the model's pose; null when the bone
    // is not in the skeleton (the item is then not drawn).
    PoseBone* bone = nullptr;
    Ref<MeshInstance> instance;
    // Relative to the bone.
    Matrix4 local;
};

// What a character description gives the library; the game fills it from
// its description file.
struct ImpostorDescription {
    // The description's path (names the cache files).
    std::string name;
    // Mesh files, the body first.
    std::vector<std::string> meshes;
    std::string skeleton;
    std::string animationLogic;
    // Another model whose library this one uses.
    std::string impostorSubstitute;
    // Makes the held items of the description for a model made without a
    // character; each with its bone name (bone left null). May be empty.
    std::function<void(std::vector<std::pair<std::string, ImpostorAttachment>>& items)> makeHeldItems;
};

// A character's own parts, when a character makes its impostor.
struct ImpostorCharacter {
    Ref<MeshInstance> body;
    Ref<SkinnedModel> model;
    Ref<AnimLogic> animLogic;
    std::vector<ImpostorAttachment> heldItems;
};

struct ImpostorFrameRange {
    std::int32_t first = -1;
    std::int32_t last = -1;
};

class ImpostorLibrary {
public:
    Ref<Texture> colorTexture;
    Ref<Texture> normalTexture;
    // By AnimLogic state index; (-1, -1) for a state without frames.
    std::vector<ImpostorFrameRange> frameRanges;
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    float vStep = 0.0f;
    float uStep = 0.0f;
    std::int32_t defaultState = 0;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;

    // The texture rectangle of cell n.
    void getCellRect(std::uint32_t n, float& uMin, float& vMin, float& uMax, float& vMax) const;
};

class CharacterImpostor {
public:
    Ref<ImpostorLibrary> library;
    Ref<AnimLogic> animLogic;
    Ref<SkinnedModel> model;
    Ref<MeshInstance> body;

    // The cell for the current animation frame seen from the eye; false when
    // no frame can be chosen.
    bool getFrameRect(const Vector4& eye, float rect[4]) const;
    float getHalfWidth() const { return library.isValid() ? library->halfWidth : 0.0f; }
    float getHalfHeight() const { return library.isValid() ? library->halfHeight : 0.0f; }
    Ref<Texture> getColorTexture() const { return library.isValid() ? library->colorTexture : Ref<Texture>(); }
    Ref<Texture> getNormalTexture() const { return library.isValid() ? library->normalTexture : Ref<Texture>(); }
};

// One animation state as the sheet sees it.
struct ImpostorStateFrames {
    std::string name;
    std::int16_t index = 0;
    float duration = 0.0f;
    std::uint32_t fps = 0;
    bool isDefault = false;
};

// The sheet's layout, worked out from the states before anything is drawn.
struct ImpostorLayout {
    std::vector<ImpostorFrameRange> frameRanges;
    std::int32_t defaultState = 0;
    std::uint32_t total = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The frame counts were scaled down to fit the largest sheet.
    bool scaled = false;
};

constexpr std::uint32_t impostorCellWidth = 32;
constexpr std::uint32_t impostorCellHeight = 64;
constexpr std::uint32_t impostorDirections = 8;
constexpr std::uint32_t impostorMaxFrames = 1024;

// Frames of one state: duration x fps truncated, at least 1.
std::uint32_t impostorFrameCount(float duration, std::uint32_t fps);
// The smallest power-of-two sheet (never wider than tall) that holds the
// frames' cells; 4096 x 4096 at most.
void impostorTextureSize(std::uint32_t totalFrames, std::uint32_t& width, std::uint32_t& height);
// States laid out in the order given (the logic's name order), those
// without fps or duration left out; slots for stateCount + 1 indices. Over
// 1024 frames every state's count is scaled down, and states that would
// still not fit get none; the sheet's name is logged then.
ImpostorLayout layoutImpostorFrames(const std::vector<ImpostorStateFrames>& states, std::size_t stateCount,
                                    const std::string& name);
// The states of a logic with impostor frames, in ascending name order.
std::vector<ImpostorStateFrames> impostorStatesOf(AnimLogic& logic);
// The direction (0 ... 7) whose vector is nearest the eye offset (lx, lz)
// on the body's own x and z axes; the lower index wins a tie.
std::uint32_t impostorDirection(float lx, float lz);

// A description's name into the cache files' base path:
// "base/character/impostorcache/" + file name without folder or extension +
// "_impostor".
void getImpostorCachePath(std::string& path);

Ref<CharacterImpostor> setupCharacterImpostor(const ImpostorDescription& description,
                                              const ImpostorCharacter* character);
Ref<ImpostorLibrary> createImpostorLibrary(const ImpostorDescription& description,
                                           const Ref<CharacterImpostor>& impostor,
                                           const std::vector<ImpostorAttachment>& attachments);
bool renderImpostorLibrary(const Ref<CharacterImpostor>& impostor, const Ref<ImpostorLibrary>& library,
                           const std::vector<ImpostorAttachment>& attachments, const std::string& basePath);
// Takes the two cached textures of a base path when both are there and of
// the sheet's size (not uploaded); false otherwise, with the library's
// textures left empty. A cached texture of the wrong size is logged.
bool loadImpostorCache(ImpostorLibrary& library, const std::string& basePath, std::uint32_t width,
                       std::uint32_t height);

void initImpostorShaders();
void releaseImpostorLibraries();
// The libraries made since the last release, by model name.
std::vector<Ref<ImpostorLibrary>> getImpostorLibraries();
// Libraries rendered (not read from the cache) since the start.
std::uint32_t getImpostorLibraryRenderCount();

} // namespace zv
