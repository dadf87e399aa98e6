#pragma once
// Refraction models (channel 4): the renderer's refraction pass draws glass,
// water-like and portal surfaces after it has copied the scene behind them
// into the refraction texture (render/RenderGlobals.h); the model's program
// bends that copy through the surface.
//
// RefractionModel ("Refraction") owns the "RefractionMap" key and draws
// nothing. PortalRefractionModel ("PortalRefraction") is the swirling disc of
// a time portal: the portal object hands it phase, speed, amplitude and
// frequency every frame through the setters, and nothing in the model
// advances them. ComplexRefractionModel ("ComplexRefraction") is a lit,
// shadowed, refracting surface with its own diffuse, normal and specular
// maps; its "Refraction" key is in hundredths (5 refracts by 0.05).
//
// Refracting surfaces are never opaque, so their materials are never sorted
// with the opaque ones. Main thread only.

#include <istream>
#include <ostream>
#include <string>

#include "core/Ref.h"
#include "render/ChannelModel.h"
#include "render/Texture.h"

namespace zv {

class RefractionModel : public ChannelModel {
public:
    int getChannelIndex() const override { return 4; }
    const char* getName() const override { return "Refraction"; }
    int getTypeID() const override { return 80; }
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    Ref<Texture> refractionMap;
};

class PortalRefractionModel : public RefractionModel {
public:
    // The texture matrix back to identity.
    void unbind() override;
    void bind() override;
    const char* getName() const override { return "PortalRefraction"; }
    int getTypeID() const override { return 81; }
    bool isOpaque() const override { return false; }
    bool parseKey(const std::string& key, std::istream& in) override;
    void buildProgram() override;
    int getVertexFormat() const override { return 0x23; }
    bool writeKeys(std::ostream& out) const override;

    // Radians.
    void setPhase(float value) { phase = value; }
    void setSpeed(float value) { speed = value; }
    void setAmplitude(float value) { amplitude = value; }
    void setFrequency(float value) { frequency = value; }

    float phase = 0.0f;
    float speed = 1.0f;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    Ref<ShaderUniform> dirMapUniform;
    Ref<ShaderUniform> backgroundUniform;
    Ref<ShaderUniform> offsetUniforms[3];
    Ref<ShaderUniform> amplitudeUniform;
    Ref<ShaderUniform> frequencyUniform;
    Ref<ShaderUniform> innerColorUniform;
    Ref<ShaderUniform> outerColorUniform;
    float innerColor[3] = {0.0f, 0.0f, 0.0f};
    float outerColor[3] = {1.0f, 1.0f, 1.0f};
    // Read, kept and written back; not drawn with.
    Ref<Texture> mask;
};

class ComplexRefractionModel : public RefractionModel {
public:
    void bind() override;
    const char* getName() const override { return "ComplexRefraction"; }
    int getTypeID() const override { return 82; }
    bool isOpaque() const override { return false; }
    bool parseKey(const std::string& key, std::istream& in) override;
    // GENERIC0 with vertex fade, GENERIC1 when the diffuse or specular map
    // is missing.
    void buildProgram() override;
    int getVertexFormat() const override;
    bool writeKeys(std::ostream& out) const override;

    // Uniform indices; a sampler's index is its texture unit.
    enum Uniform {
        uDiffuseMap,
        uNormalMap,
        uSpecularMap,
        uShadowMap,
        uRefractionMap,
        uLightDIM,
        uShadowDIM,
        uLightSIM,
        uShadowSIM,
        uFresnel,
        uRefractionAmount,
        uSpecularColor,
        uEyeToSky,
        uEyeToShadow,
        uShadowFade,
        uBones,
        uniformCount
    };

    Ref<Texture> diffuseMap;
    Ref<Texture> normalMap;
    Ref<Texture> specularMap;
    Ref<ShaderUniform> uniforms[uniformCount];
    float specularColor[3] = {1.0f, 1.0f, 1.0f};
    float specularExponent = 5.0f;
    float fresnel = 1.0f;
    float refractionAmount = 0.01f;
    bool useVertexFade = false;
};

} // namespace zv
