#pragma once
// Environment-lit surfaces (channel 2): the environment switches shared by
// every environment model and the matching direct-light model each one can
// make, so that a material naming only an environment model is lit by
// dynamic lights as well.
//
// An environment-lit surface takes its light from the level's environment
// (render/Environment.h, published through render/RenderGlobals.h): the
// diffuse irradiance maps of the sky, one for lit and one for shadowed
// surfaces, blended by the sun's shadow map; the specular irradiance map
// whose blur best matches the surface's glossiness; the falling-ash
// (sediment) overlay while ash falls; and, with UseRadiosity, baked
// per-vertex light.
//
// PhongEnvironmentIlluminationModel ("PhongEnvironment") is the full model
// (base/shaders/environment.vert and .frag), with the direct model's keys
// choosing its program variant as they do for PhongLight, and these on top:
//
//     ClampDiffuse   CLAMP_DIFFUSE    UseRadiosity          RADIOSITY
//     DetailNormalMap DETAIL          two maps of a layer   DOUBLELAYER
//     SaturationVariation x y z       SATVARIANCE (a per-instance tint)
//
// Its units: diffuse 0, normal 1, specular 2, ambient 3, lit and shadowed
// diffuse irradiance 4 and 5, lit and shadowed specular irradiance 6 and 7,
// sun shadow 8, detail normal 9, the second layer 10 to 12, ash 13.
//
// PhongSimpleEnvironmentIlluminationModel ("PhongSimpleEnvironment") is the
// cheap one (environment_simple.vert and .frag): a diffuse map lit by the
// diffuse irradiance maps, on units 0 (diffuse), 1 and 2 (irradiance),
// 3 (sun shadow) and 4 (ash).
//
// The skin variants ("SkinEnvironment", "SkinSimpleEnvironment") light by
// the environment's skin irradiance pair and otherwise choose the programs
// of their bases. BaboonAssEnv ("BaboonAssEnvironment") is a debugging aid:
// it draws its surfaces as magenta wireframe. Main thread only.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "render/Illumination.h"

namespace zv {

class EnvironmentIlluminationModel : public DirectIlluminationModel {
public:
    int getChannelIndex() const override { return 2; }
    const char* getName() const override { return "Generic"; }
    int getTypeID() const override { return 32; }
    // With a saturation variation: (1 + x, 1 + y, 1 + z, 1), each drawn
    // between -variation and +variation.
    bool pickVariation(float colour[4]) override;
    bool parseKey(const std::string& key, std::istream& in) override;
    bool writeKeys(std::ostream& out) const override;

    // Binds the environment's diffuse irradiance map on the active unit.
    virtual void bindIrradianceMap(bool shadowed);
    // A new direct-light model for the material's channel 1, or null; its
    // shader program is built unless buildProgram is false.
    virtual DirectIlluminationModel* createDirectModel(bool buildProgram = true) const {
        (void)buildProgram;
        return nullptr;
    }

    bool clampDiffuse = false;
    bool useRadiosity = false;
    bool hasSaturationVariation = false;
    float saturationVariation[4] = {0.0f, 0.0f, 0.0f, 0.0f};

protected:
    // The program word's ash bit: on while the level's ash falls, unless the
    // material refuses it. Fixed when the program is chosen.
    bool wantsSediment() const;
    // The lit diffuse irradiance map on the unit, the shadowed one on the
    // next.
    void bindIrradianceMaps(std::uint32_t unit);
};

class PhongEnvironmentIlluminationModel : public EnvironmentIlluminationModel {
public:
    void bind() override;
    void rebind() override;
    const char* getName() const override { return "PhongEnvironment"; }
    int getTypeID() const override { return 33; }
    void buildProgram() override;
    int getVertexFormat() const override;
    // A PhongLight model with this surface description (not the second
    // layer or the detail tiling); null for a blended surface, which gets no
    // dynamic light.
    DirectIlluminationModel* createDirectModel(bool buildProgram = true) const override;

    // Whether the environment pass can add count (1 ... maxLightGroup)
    // folded lights (render/LightGroup.h) to this surface in its own draw,
    // as the lights' own pass would: a plain, opaque PhongEnvironment
    // surface whose material's PhongLight (drawn in light groups) shares its
    // diffuse and normal maps, parallax and ambient map, with no alpha test,
    // translucency, object-space normals, skinning or hardware instancing.
    // The program for count is built on first asking; false when it does
    // not link. While folded lights are set, bind draws with that program.
    bool takesFoldedLights(int count);
    // The program for count folded lights once takesFoldedLights built it;
    // null before.
    const ShaderProgram* getFoldedProgram(int count) const {
        return count >= 1 && count <= maxLightGroup ? foldedPrograms[count - 1].program.get() : nullptr;
    }

    enum Uniform {
        uDiffuseMap,
        uNormalMap,
        uSpecularMap,
        uAmbientMap,
        uLightDIM,
        uShadowDIM,
        uLightSIM,
        uShadowSIM,
        uShadowMap,
        uDetailNormalMap,
        uDiffuseMap2,
        uNormalMap2,
        uSpecularMap2,
        uSedimentMap,
        uEyeToSky,
        uEyeToShadow,
        uParallax,
        uSpecularColor,
        uTranslucentColor,
        uShadowFade,
        uBones,
        uFresnel,
        uDetailTiling,
        uDetailWeight,
        uSaturation,
        uniformCount
    };
    Ref<ShaderUniform> uniforms[uniformCount];

protected:
    // Copies the surface description a direct model shares into it.
    void copyInto(PhongIlluminationModel& direct) const;

private:
    // An environment program with count folded lights and its uniforms.
    struct FoldedProgram {
        bool tried = false;
        Ref<ShaderProgram> program;
        Ref<ShaderUniform> uniforms[uniformCount];
        Ref<ShaderUniform> lightColors, lightRadii, lightSpecularExponent, lightSpecularColor, lightSpecularMap,
            lightFresnel;
    };
    FoldedProgram foldedPrograms[maxLightGroup];
    // The material's PhongLight when the surface can take folded lights.
    const PhongIlluminationModel* foldingPartner() const;
    void bindWith(ShaderProgram& shader, const Ref<ShaderUniform>* use);
    void bindFolded(FoldedProgram& folded);

    void sendSurfaceUniforms(const Ref<ShaderUniform>* use) const;
    void bindMaps(const Ref<ShaderUniform>* use);
};

class SkinEnvironmentIlluminationModel : public PhongEnvironmentIlluminationModel {
public:
    const char* getName() const override { return "SkinEnvironment"; }
    int getTypeID() const override { return 34; }
    // The environment's skin pair.
    void bindIrradianceMap(bool shadowed) override;
    // A PhongSkinLight model; null for a blended surface.
    DirectIlluminationModel* createDirectModel(bool buildProgram = true) const override;
};

class PhongSimpleEnvironmentIlluminationModel : public EnvironmentIlluminationModel {
public:
    void bind() override;
    void rebind() override;
    const char* getName() const override { return "PhongSimpleEnvironment"; }
    int getTypeID() const override { return 36; }
    void buildProgram() override;
    int getVertexFormat() const override;
    // A PhongSimpleLight model with the diffuse and ambient maps; null for a
    // blended surface.
    DirectIlluminationModel* createDirectModel(bool buildProgram = true) const override;

    enum Uniform {
        uDiffuseMap,
        uLightDIM,
        uShadowDIM,
        uShadowMap,
        uSedimentMap,
        uEyeToSky,
        uEyeToShadow,
        uShadowFade,
        uBones,
        uSaturation,
        uniformCount
    };
    Ref<ShaderUniform> uniforms[uniformCount];
};

class SkinSimpleEnvironmentIlluminationModel : public PhongSimpleEnvironmentIlluminationModel {
public:
    const char* getName() const override { return "SkinSimpleEnvironment"; }
    int getTypeID() const override { return 37; }
    void bindIrradianceMap(bool shadowed) override;
};

// Magenta wireframe, without a program: shows which surfaces a material
// reaches. Never opaque; makes no direct model.
class BaboonAssEnv : public EnvironmentIlluminationModel {
public:
    void bind() override;
    void unbind() override;
    const char* getName() const override { return "BaboonAssEnvironment"; }
    int getTypeID() const override { return 41; }
    bool isOpaque() const override { return false; }
    int getVertexFormat() const override { return 0x1; }
};

// The shader files of the environment models.
constexpr const char* environmentVertexShader = "base/shaders/environment.vert";
constexpr const char* environmentFragmentShader = "base/shaders/environment.frag";
constexpr const char* environmentSimpleVertexShader = "base/shaders/environment_simple.vert";
constexpr const char* environmentSimpleFragmentShader = "base/shaders/environment_simple.frag";

} // namespace zv
