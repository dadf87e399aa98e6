#pragma once
// Reflection models (channel 3): the renderer's reflection pass draws a
// material's chunks a second time with this channel, blended over the lit
// surface, to add a mirror-like layer taken from the environment's specular
// irradiance maps.
//
// ReflectionModel ("Reflection") owns the reflection keys and draws nothing:
//
//     ReflectionMap <image>   NormalMap <image>   Fresnel <f>   Intensity <r g b>
//
// Every reflection model reads, keeps and writes them back; none draws with
// them yet. SimpleReflectionModel ("SimpleReflection") reflects the widest
// specular irradiance map with base/shaders/reflection.vert and .frag;
// RedDotReflectionModel ("RedDotReflection") is the glass of a red-dot sight:
// a narrower reflection, a fixed dot texture and its own blend colour. Main
// thread only.

#include <istream>
#include <ostream>
#include <string>

#include "core/Ref.h"
#include "render/ChannelModel.h"
#include "render/Texture.h"

namespace zv {

class ReflectionModel : public ChannelModel {
public:
    int getChannelIndex() const override { return 3; }
    const char* getName() const override { return "Reflection"; }
    int getTypeID() const override { return 64; }
    bool parseKey(const std::string& key, std::istream& in) override;
    // Fresnel and Intensity are always written.
    bool writeKeys(std::ostream& out) const override;

    Ref<Texture> reflectionMap;
    Ref<Texture> normalMap;
    float fresnel = 1.0f;
    float intensity[3] = {1.0f, 1.0f, 1.0f};
};

class SimpleReflectionModel : public ReflectionModel {
public:
    void bind() override;
    // A model of this class always uses the same program, and everything
    // it sets is shared.
    void rebind() override {}
    const char* getName() const override { return "SimpleReflection"; }
    int getTypeID() const override { return 65; }
    // Built for flag word 0, whatever the material's flags.
    void buildProgram() override;
    int getVertexFormat() const override { return 0x21; }

    Ref<ShaderUniform> reflectionTextureUniform;
    Ref<ShaderUniform> eyeToSkyUniform;
};

class RedDotReflectionModel : public ReflectionModel {
public:
    // Back to additive blending for the rest of the pass.
    void unbind() override;
    void bind() override;
    // The full bind when another program is current; otherwise nothing.
    void rebind() override;
    const char* getName() const override { return "RedDotReflection"; }
    int getTypeID() const override { return 66; }
    void buildProgram() override;
    int getVertexFormat() const override;

    Ref<ShaderUniform> reflectionTextureUniform;
    Ref<ShaderUniform> crosshairTextureUniform;
    Ref<ShaderUniform> bonesUniform;
    Ref<ShaderUniform> eyeToSkyUniform;
    Ref<ShaderUniform> aspectUniform;
    Ref<Texture> dotTexture;
};

constexpr const char* redDotTexturePath = "base/weapon/shared/reddot.tga";

} // namespace zv
