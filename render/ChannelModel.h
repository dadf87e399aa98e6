#pragma once
// Channel models and the bind cache.
//
// A material (render/Material.h) draws a surface in up to five passes of the
// renderer; for each it holds one channel model, which reads its own keys
// from the .mat file, chooses a GLSL program variant and binds the program,
// its textures and uniforms before the pass draws the chunks using it:
//
//     channel 1  direct light of the current dynamic point light
//     channel 2  the environment's light (irradiance maps, sun, shadows)
//     channel 3  reflection        channel 4  refraction        channel 5  glow
//
// Passes draw their chunks sorted by material, so consecutive chunks often
// share a model, or a model of the same class. The bind cache remembers the
// model last activated and the culling, blending and alpha-test state last
// set: a chunk of the same model binds nothing, a model of the same class
// (same type id) only rebinds its own values, and GL_CULL_FACE, GL_BLEND and
// GL_ALPHA_TEST are touched only when they change. Drawing code that sets GL
// state of its own first ends model drawing with Material::unbindAll.
//
// Main thread only, with the GL context current for binding.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Ref.h"
#include "render/Shader.h"

namespace zv {

class Material;

// Blend words: source factor << 16 | destination factor (GL enums).
constexpr std::uint32_t blendAdd = 0x10001;
constexpr std::uint32_t blendMultiply = 0x300;
constexpr std::uint32_t blendMultiplyInv = 0x301;
constexpr std::uint32_t blendAlpha = 0x3020303;
constexpr std::uint32_t blendAddAlpha = 0x3020001;
constexpr std::uint32_t blendAlphaPreMult = 0x10303;

// The blend word of a BlendMode word; 0 (blending off) for any other word.
std::uint32_t blendWordFromName(const std::string& word);
// The BlendMode word of a blend word; null for 0 and unknown words.
const char* blendNameFromWord(std::uint32_t blend);

// Three floats, each after skipping blanks and comments. On failure the
// stream is failed and the values read so far are kept.
std::istream& readFloat3(std::istream& in, float values[3]);

class ChannelModel {
public:
    ChannelModel() = default;
    // A model destroyed while it is the bind cache's current model (a level
    // unloaded or reloaded in mid-frame) leaves the cache without a current
    // model, so that the next activation binds afresh.
    virtual ~ChannelModel();
    ChannelModel(const ChannelModel&) = delete;
    ChannelModel& operator=(const ChannelModel&) = delete;

    virtual int getChannelIndex() const = 0;
    // Undoes GL state that bind changed beyond program, textures and
    // uniforms.
    virtual void unbind() {}
    virtual void bind() {}
    // Called instead of bind when the previous model had the same type id:
    // sets only what belongs to this model.
    virtual void rebind() { bind(); }
    // The .mat word that creates the model.
    virtual const char* getName() const { return "Generic"; }
    virtual int getTypeID() const { return 0; }
    virtual bool isOpaque() const { return blend == 0 && alphaReference < 0.0f; }
    virtual bool pickVariation(float colour[4]);
    // Reads the key's values from the stream; false for a key the model
    // does not know.
    virtual bool parseKey(const std::string& key, std::istream& in);
    // Chooses the program variant and looks its uniforms up.
    virtual void buildProgram() {}
    // Vertex arrays the chosen program reads (mesh vertex-format bits).
    virtual int getVertexFormat() const { return 0; }
    virtual void setAnisotropy(float anisotropy);
    // One line per key: a tab, the key, its values; the base writes only
    // BlendMode, and only when blending is on.
    virtual bool writeKeys(std::ostream& out) const;

    // Makes this model current: 0 when it already was, 1 when it was
    // rebound after a model of the same type, 2 when it was bound afresh.
    int activate();

    std::uint64_t sortKey = 0;
    std::uint32_t blend = 0;
    // Below 0: alpha test off (-1); otherwise 0 ... 1, drawn with GL_GREATER.
    float alphaReference = -1.0f;
    Material* owner = nullptr;
    Ref<ShaderProgram> program;

protected:
    // A rebind's first step: false when nothing is left to set, because the
    // model has no program or because another program was bound since its
    // own (then the model has just been bound afresh).
    bool startRebind();
};

// The bind cache's current model; null at start and after unbindAll.
ChannelModel* getCurrentChannelModel();

} // namespace zv
