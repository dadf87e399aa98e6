#pragma once
// Materials and the .mat format.
//
// A Material describes how one surface is drawn in each pass of the
// renderer: up to five channel models (render/ChannelModel.h), one per pass,
// plus a few surface-wide settings: shadow casting, back-face culling, the
// falling-ash overlay, the physical material bullets and physics see, and the
// vertex-level shader features (skinning, hardware instancing, object-space
// normal maps) every model adds to its program variant.
//
// Materials are text files, cached by path; meshes, particles, decals and
// weapons ask for them by path:
//
//     zv::Ref<zv::Material> crate = zv::loadMaterial("base/texturelib/crate.mat", true);
//     ...
//     if (crate->bind(1))        // channel 1: the current dynamic light
//         drawChunk(...);
//     ...
//     zv::Material::unbindAll(); // before drawing with GL state of its own
//
// A .mat file is a list of words separated by blanks; comments are "//" to
// the line end and "/* ... */". At the top level a model name starts a block
// of that model's keys ending with "}"; the other words are surface
// settings:
//
//     // a lit crate
//     MadeOf Wood
//     PhongLight {
//         DiffuseMap base/texturelib/crate.tga
//         NormalMap base/texturelib/crate_normal.tga
//         UseSpecular
//         SpecularExponent 24
//     }
//     NoCull
//
// Words are compared exactly (case-sensitive). A material that names only an
// environment model gets the matching direct-light model made for it, so
// that every surface lit by the environment is lit by dynamic lights too.
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Ref.h"
#include "render/ChannelModel.h"
#include "render/Texture.h"

namespace zv {

// Channel numbers.
constexpr int channelDirect = 1;
constexpr int channelEnvironment = 2;
constexpr int channelReflection = 3;
constexpr int channelRefraction = 4;
constexpr int channelGlow = 5;
constexpr int channelSlots = 6;

// Physical materials, by their "MadeOf" names.
enum PhysicalMaterial : std::int32_t {
    madeOfNone = 0,
    madeOfDirt = 1,
    madeOfMetal = 2,
    madeOfWood = 3,
    madeOfFlesh = 4,
    madeOfWater = 5,
    madeOfConcrete = 6,
    madeOfGlass = 7,
    madeOfCloth = 8,
    madeOfSilent = 9,
    madeOfWin = 10,
    madeOfFuture = 11,
    madeOfHead = 12,
};
// The index of an exact name; madeOfSilent for any other name.
std::int32_t physicalMaterialFromName(const std::string& name);

class Material {
public:
    Material();
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Reads a .mat body into this material, replacing its models; path only
    // names the file in messages. False when a block is not closed. Without
    // buildPrograms the models get no shader program, so a text can be
    // checked where there is no GL.
    bool parse(const std::string& text, const std::string& path, bool buildPrograms = true);

    // Takes ownership of the model (null empties the slot) and makes this
    // material its owner; a model already there is deleted. An index outside
    // 0 ... 5 deletes the model.
    void setChannel(int index, ChannelModel* model);
    void clearChannels();
    ChannelModel* getChannel(int index) const {
        return index >= 0 && index < channelSlots ? mChannels[static_cast<std::size_t>(index)].get()
                                                  : nullptr;
    }

    bool castsShadows() const { return mCastsShadows; }
    bool getCull() const { return mCull; }
    bool getNoSediment() const { return mNoSediment; }
    std::int32_t getMadeOf() const { return mMadeOf; }
    const std::string& getName() const { return mName; }
    void setName(const std::string& name) { mName = name; }
    // The shader feature bits of the whole material; models OR their own
    // bits into a copy when they choose their program (a skinned model sets
    // SKIN here for the models chosen after it).
    std::uint32_t getFlags() const { return mFlags; }
    void setFlags(std::uint32_t flags) { mFlags = flags; }

    // The vertex arrays of one channel's model (positions only, 1, for an
    // empty slot), or of all models together.
    int getVertexFormat(int index) const;
    int getVertexFormat() const;
    void setAnisotropy(float anisotropy);
    bool hasOpaqueChannel() const;
    // The environment model tests alpha (the shadow pass draws it so).
    bool isAlphaTested() const;
    // The environment model's diffuse map; null without one.
    Ref<Texture> getDiffuseMap() const;
    // A placed mesh got or lost baked vertex colours: the environment model
    // chooses its program again when its setting changes.
    void setUseRadiosity(bool useRadiosity);
    bool pickVariation(float colour[4]);

    // Prepares drawing with that channel. False only for an empty slot other
    // than 0: the caller skips the chunk.
    bool bind(int index);
    // Ends model drawing: the current model unbinds, culling goes back on,
    // blending and alpha test off, and no program is current.
    static void unbindAll();

    // The channel the material order compares (the visible-set sorter uses
    // the environment channel).
    static void setSortChannel(int index);
    static int getSortChannel();
    // The material order for sorting chunks: empty slots first, then blend
    // word, then sort key (type, program variant, load order).
    static bool comesBefore(const Material& a, const Material& b);

private:
    std::string mName;
    std::array<std::unique_ptr<ChannelModel>, channelSlots> mChannels;
    bool mCastsShadows = true;
    bool mCull = true;
    bool mNoSediment = false;
    std::int32_t mMadeOf = madeOfWood;
    std::uint32_t mFlags = 0;
};

// The material of a .mat file, from the cache when asked and cached there;
// null when the file is missing or a block is not closed (not cached then).
Ref<Material> loadMaterial(const std::string& path, bool useCache);
// Level unload.
void clearMaterialCache();
// Whether the path is cached.
bool isMaterialCached(const std::string& path);

// The default materials: meshes without a material and particle fallbacks;
// skinned and instanced meshes of the physics effects.
constexpr const char* defaultMaterialPath = "base/texturelib/default_mtl.mat";
constexpr const char* defaultSkinnedMaterialPath = "base/texturelib/default_mtl_skinned.mat";
constexpr const char* defaultInstancedMaterialPath = "base/texturelib/default_mtl_instanced.mat";

// The sort-key counter of model blocks (starts at 0, each block read takes
// the next value); tests set it to show the wrap of its low 16 bits.
std::uint64_t getMaterialBlockCounter();
void setMaterialBlockCounter(std::uint64_t counter);

} // namespace zv
