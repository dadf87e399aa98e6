#pragma once
// Lit surfaces: the direct-light surface description and the Phong models.
//
// DirectIlluminationModel holds what every lit model shares: the texture
// maps (diffuse, normal, specular, ambient occlusion, the second layer and
// the detail normal map), specular, translucency, parallax and Fresnel
// settings, their .mat keys and their key lines. It draws nothing itself.
//
// PhongIlluminationModel ("PhongLight", channel 1) draws a surface lit by
// the current dynamic point light (colour, position and radius published by
// the light being drawn, render/RenderGlobals.h) with base/shaders/direct.vert
// and .frag; which keys are given decides the program variant:
//
//     UseSpecular     SPECULAR, and SPECULARMASK with a SpecularMap
//     UseParallax     PARALLAX        Translucent    TRANSLUCENT
//     Fresnel > 0     FRESNEL         AmbientMap     AMBIENT
//
// Its texture units are fixed: diffuse 0, normal 1, specular 2, ambient 3.
// PhongSkinIlluminationModel ("PhongSkinLight") is the same for characters'
// skin; it marks its material SKIN. Main thread only.

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "render/ChannelModel.h"
#include "render/LightGroup.h"
#include "render/Texture.h"

namespace zv {

class DirectIlluminationModel : public ChannelModel {
public:
    int getChannelIndex() const override { return 1; }
    const char* getName() const override { return "Generic"; }
    int getTypeID() const override { return 16; }
    bool parseKey(const std::string& key, std::istream& in) override;
    // The diffuse, normal and specular maps of both layers.
    void setAnisotropy(float anisotropy) override;
    bool writeKeys(std::ostream& out) const override;

    Ref<Texture> diffuseMap;
    Ref<Texture> diffuseMap2;
    Ref<Texture> normalMap;
    Ref<Texture> normalMap2;
    Ref<Texture> detailNormalMap;
    Ref<Texture> specularMap;
    Ref<Texture> specularMap2;
    Ref<Texture> directionMap;
    Ref<Texture> ambientMap;
    float detailScale = 8.0f;
    float detailWeight = 1.0f;
    float specularExponent = 10.0f;
    float specularColor[3] = {1.0f, 1.0f, 1.0f};
    float specularIntensity = 1.0f;
    bool translucent = false;
    float translucentColor[3] = {1.0f, 1.0f, 1.0f};
    float translucency = 0.4f;
    bool useSpecular = false;
    bool useParallax = false;
    float parallaxScale = 0.03f;
    float fresnel = 0.0f;

protected:
    // The program word's bits the direct keys choose: PARALLAX, SPECULAR,
    // TRANSLUCENT, SPECULARMASK, FRESNEL and AMBIENT.
    std::uint32_t surfaceFlags() const;
    // The surface's own values: specular colour (times its intensity),
    // translucency, parallax and Fresnel, each where its key is given.
    void sendSurface(const Ref<ShaderUniform>& specularColour, const Ref<ShaderUniform>& translucentColour,
                     const Ref<ShaderUniform>& parallax, const Ref<ShaderUniform>& fresnelFactor) const;
    // The normal, specular and ambient maps on units 1, 2 and 3.
    void bindSurfaceMaps() const;
};

class PhongIlluminationModel : public DirectIlluminationModel {
public:
    void bind() override;
    void rebind() override;
    const char* getName() const override { return "PhongLight"; }
    int getTypeID() const override { return 17; }
    void buildProgram() override;
    int getVertexFormat() const override;

    Ref<ShaderUniform> diffuseMapUniform;
    Ref<ShaderUniform> normalMapUniform;
    Ref<ShaderUniform> specularMapUniform;
    Ref<ShaderUniform> ambientMapUniform;
    Ref<ShaderUniform> parallaxUniform;
    Ref<ShaderUniform> specularColorUniform;
    Ref<ShaderUniform> translucentColorUniform;
    Ref<ShaderUniform> bonesUniform;
    Ref<ShaderUniform> fresnelUniform;
    Ref<ShaderUniform> lightColorUniform;
    Ref<ShaderUniform> lightSpecularExponentUniform;
    Ref<ShaderUniform> lightRadiusUniform;

    // Whether bind draws the current light group (render/LightGroup.h) in
    // one pass while a group is set: its group programs all linked.
    bool takesLightGroups() const;

private:
    // The program that sums a group of 2 ... maxLightGroup lights, and its
    // uniforms; one for each size, so that no pixel pays for lights that
    // are not there.
    struct GroupProgram {
        Ref<ShaderProgram> program;
        Ref<ShaderUniform> diffuseMap, normalMap, specularMap, ambientMap, parallax, specularColor,
            translucentColor, bones, fresnel, lightColors, lightSpecularExponent, lightRadii;
    };
    GroupProgram groupPrograms[maxLightGroup - 1];

    void sendSurfaceUniforms() const;
    void bindGroup(GroupProgram& group);
};

class PhongSkinIlluminationModel : public PhongIlluminationModel {
public:
    const char* getName() const override { return "PhongSkinLight"; }
    int getTypeID() const override { return 20; }
    void buildProgram() override;
};

// The shader files of the Phong models.
constexpr const char* directVertexShader = "base/shaders/direct.vert";
constexpr const char* directFragmentShader = "base/shaders/direct.frag";

} // namespace zv
