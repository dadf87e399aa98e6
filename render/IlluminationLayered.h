#pragma once
// The cheap and the terrain surfaces.
//
// PhongSimpleIlluminationModel ("PhongSimpleLight", channel 1) lights a
// surface by the current dynamic point light with only a diffuse and an
// optional ambient map (base/shaders/direct_simple.vert and .frag).
//
// PhongLayeredIlluminationModel ("PhongLayeredLight", channel 1) is the
// point-lit terrain: four diffuse layers (DiffuseMap, DiffuseMap2,
// DiffuseMap3, DiffuseMap4) mixed by a gradient map that is looked up through
// a world-to-map transform, the level's or, with "Distant", the distant
// terrain's. PhongLayeredEnvironmentIlluminationModel
// ("PhongLayeredEnvironment", channel 2) is the same terrain lit by the
// environment: irradiance maps, sun shadow map, baked level shadows, two
// normal maps, specular and the level's ash. It makes its own point-lit twin
// for a material without a direct model.
//
// Texture units of the terrain: layers 0 ... 3 on 0 ... 3 (only the layers
// the material has are read), gradient 4, sun shadow 5, baked shadow 6,
// normal maps 7 and 8, diffuse irradiance 9 and 10, specular map 11,
// specular irradiance 12 and 13, ash 14. Main thread only.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Ref.h"
#include "render/IlluminationEnvironment.h"

namespace zv {

class PhongSimpleIlluminationModel : public DirectIlluminationModel {
public:
    void bind() override;
    void rebind() override;
    const char* getName() const override { return "PhongSimpleLight"; }
    int getTypeID() const override { return 18; }
    void buildProgram() override;
    int getVertexFormat() const override;

    Ref<ShaderUniform> diffuseMapUniform;
    Ref<ShaderUniform> ambientMapUniform;
    Ref<ShaderUniform> bonesUniform;
    Ref<ShaderUniform> lightColorUniform;
    Ref<ShaderUniform> lightRadiusUniform;
};

// The keys both layered models add to their base's.
struct TerrainLayers {
    Ref<Texture> diffuseMap3;
    Ref<Texture> diffuseMap4;
    Ref<Texture> gradientMap;
    bool distant = false;

    bool parseKey(const std::string& key, std::istream& in);
    void writeKeys(std::ostream& out) const;
    // The four values mapping world x and z onto the gradient map.
    const float* mapTransform() const;
    void sendMapTransform(const Ref<ShaderUniform>& uniform) const;
    // The second diffuse layer (the model's DiffuseMap2), the third, the
    // fourth and the gradient on units 1 to 4.
    void bind(const Ref<Texture>& diffuseMap2) const;
    // The program's layer bits: the first layer and each following one up to
    // the first missing map, none but the first without a gradient. A layer
    // the surface lacks is never read, so that no map another surface left
    // on its unit shows through.
    std::uint32_t programFlags(const Ref<Texture>& diffuseMap2) const;
};

class PhongLayeredIlluminationModel : public DirectIlluminationModel {
public:
    void bind() override;
    void rebind() override;
    const char* getName() const override { return "PhongLayeredLight"; }
    int getTypeID() const override { return 19; }
    bool parseKey(const std::string& key, std::istream& in) override;
    void buildProgram() override;
    int getVertexFormat() const override { return 0x23; }
    bool writeKeys(std::ostream& out) const override;

    Ref<ShaderUniform> diffuseMapUniforms[4];
    Ref<ShaderUniform> gradientMapUniform;
    Ref<ShaderUniform> terrainScaleUniform;
    Ref<ShaderUniform> lightColorUniform;
    Ref<ShaderUniform> lightRadiusUniform;
    TerrainLayers layers;
};

class PhongLayeredEnvironmentIlluminationModel : public EnvironmentIlluminationModel {
public:
    void bind() override;
    void rebind() override;
    const char* getName() const override { return "PhongLayeredEnvironment"; }
    int getTypeID() const override { return 38; }
    bool parseKey(const std::string& key, std::istream& in) override;
    // SEDIMENT while ash falls (unless the material says NoSediment),
    // GENERIC0 with a normal map, GENERIC1 with a second normal map, GENERIC2
    // with a specular map.
    void buildProgram() override;
    int getVertexFormat() const override { return 0x23; }
    bool writeKeys(std::ostream& out) const override;
    // A PhongLayeredLight twin sharing the maps and the distant flag,
    // whatever the blend word.
    DirectIlluminationModel* createDirectModel(bool buildProgram = true) const override;

    enum Uniform {
        uDiffuseMap0,
        uDiffuseMap1,
        uDiffuseMap2,
        uDiffuseMap3,
        uGradientMap,
        uShadowMap,
        uBakedShadowMap,
        uNormalMap0,
        uNormalMap1,
        uLightDIM,
        uShadowDIM,
        uSpecularMap,
        uLightSIM,
        uShadowSIM,
        uSedimentMap,
        uEyeToSky,
        uEyeToShadow,
        uBakedShadow,
        uShadowFade,
        uTerrainScale,
        uSpecularColor,
        uniformCount
    };
    Ref<ShaderUniform> uniforms[uniformCount];
    TerrainLayers layers;

private:
    void setScaleAndColour();
    // The normal maps (7, 8) and the diffuse irradiance pair (9, 10).
    void bindLighting();
    void bindSpecular();
};

} // namespace zv
