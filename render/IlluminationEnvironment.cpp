// The environment switches, the Phong, simple, skin and wireframe
// environment models and their direct-light partners.

#include "render/IlluminationEnvironment.h"

#include "core/Random.h"
#include "core/Vector.h"
#include "render/ChannelModel_local.h"
#include "render/GL.h"
#include "render/IlluminationLayered.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"

namespace zv {

using namespace model_detail;

bool EnvironmentIlluminationModel::pickVariation(float colour[4]) {
    if (!hasSaturationVariation)
        return false;
    const Vector4 high(saturationVariation[0], saturationVariation[1], saturationVariation[2], 0.0f);
    const Vector4 low(-high.x, -high.y, -high.z, 0.0f);
    const Vector4 v = Random::pointInBox(low, high);
    colour[0] = 1.0f + v.x;
    colour[1] = 1.0f + v.y;
    colour[2] = 1.0f + v.z;
    colour[3] = 1.0f;
    return true;
}

bool EnvironmentIlluminationModel::parseKey(const std::string& key, std::istream& in) {
    if (DirectIlluminationModel::parseKey(key, in))
        return true;
    if (key == "UseRadiosity") {
        useRadiosity = true;
        return true;
    }
    if (key == "ClampDiffuse") {
        clampDiffuse = true;
        return true;
    }
    if (key == "SaturationVariation") {
        readFloat3(in, saturationVariation);
        const float* v = saturationVariation;
        hasSaturationVariation = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 0.0f;
        return true;
    }
    return false;
}

bool EnvironmentIlluminationModel::writeKeys(std::ostream& out) const {
    DirectIlluminationModel::writeKeys(out);
    if (clampDiffuse)
        out << "\tClampDiffuse\n";
    if (useRadiosity)
        out << "\tUseRadiosity\n";
    return true;
}

void EnvironmentIlluminationModel::bindIrradianceMap(bool shadowed) {
    Ref<Texture> map = getIrradianceMap(shadowed);
    if (map.isValid())
        map->bind();
}

bool EnvironmentIlluminationModel::wantsSediment() const {
    return isSedimentOn() && !(owner && owner->getNoSediment());
}

// Phong environment ------------------------------------------------------------------------------

void PhongEnvironmentIlluminationModel::buildProgram() {
    std::uint32_t flags = owner ? owner->getFlags() : 0;
    if (wantsSediment())
        flags |= shaderSediment;
    if (useParallax)
        flags |= shaderParallax;
    if (useSpecular)
        flags |= shaderSpecular;
    if (translucent)
        flags |= shaderTranslucent;
    if (specularMap.isValid() && useSpecular)
        flags |= shaderSpecularMask;
    if (fresnel > 0.0f)
        flags |= shaderFresnel;
    if (ambientMap.isValid())
        flags |= shaderAmbient;
    if (detailNormalMap.isValid())
        flags |= shaderDetail;
    if (clampDiffuse)
        flags |= shaderClampDiffuse;
    if ((diffuseMap.isValid() && diffuseMap2.isValid()) || (normalMap.isValid() && normalMap2.isValid()) ||
        (specularMap.isValid() && specularMap2.isValid()))
        flags |= shaderDoubleLayer;
    if (useRadiosity)
        flags |= shaderRadiosity;
    if (hasSaturationVariation)
        flags |= shaderSatVariance;
    program = getShaderProgram(environmentVertexShader, environmentFragmentShader, flags);
    static const char* const names[uniformCount] = {
        "diffuseMap",  "normalMap",   "specularMap",    "ambientMap",        "lightDIM",
        "shadowDIM",   "lightSIM",    "shadowSIM",      "shadowMap",         "detailNormalMap",
        "diffuseMap2", "normalMap2",  "specularMap2",   "sedimentMap",       "L",
        "S",           "parallax",    "specular_color", "translucent_color", "shadowfade",
        "bones",       "fresnel",     "detail_tiling",  "detail_weight",     "saturation",
    };
    for (int i = 0; i < uniformCount; ++i)
        uniforms[i] = program->getUniform(names[i]);
}

int PhongEnvironmentIlluminationModel::getVertexFormat() const {
    if (program.isNull())
        return 0;
    const std::uint32_t flags = program->getFeatureFlags();
    // Baked radiosity arrives as named channel 0 on unit 2.
    int format = (flags & shaderRadiosity) ? 0xB : 0x3;
    // The second layer's weights are the vertex colours.
    if (flags & shaderDoubleLayer)
        format |= 0x100;
    if (!(flags & shaderObjectNormal))
        format |= 0xE0;
    if (isSet(uniforms[uBones]))
        format |= 0x600;
    if (ambientMap.isValid())
        format |= 0x4;
    if (hasSaturationVariation)
        format |= 0x1000;
    return format;
}

void PhongEnvironmentIlluminationModel::setSurfaceUniforms() {
    if (useSpecular && isSet(uniforms[uSpecularColor]))
        glUniform3fARB(uniforms[uSpecularColor]->location, specularColor[0] * specularIntensity,
                       specularColor[1] * specularIntensity, specularColor[2] * specularIntensity);
    if (translucent && isSet(uniforms[uTranslucentColor]))
        glUniform4fARB(uniforms[uTranslucentColor]->location, translucentColor[0], translucentColor[1],
                       translucentColor[2], translucency);
    if (useParallax && isSet(uniforms[uParallax]))
        glUniform2fARB(uniforms[uParallax]->location, parallaxScale, -0.5f * parallaxScale);
    if (fresnel > 0.0f && isSet(uniforms[uFresnel]))
        glUniform1fARB(uniforms[uFresnel]->location, fresnel);
}

void PhongEnvironmentIlluminationModel::bindDetail() {
    if (detailNormalMap.isNull())
        return;
    if (isSet(uniforms[uDetailTiling]))
        glUniform1fARB(uniforms[uDetailTiling]->location, detailScale);
    if (isSet(uniforms[uDetailWeight]))
        glUniform1fARB(uniforms[uDetailWeight]->location, detailWeight);
    bindOnUnit(9, detailNormalMap);
}

// The maps both bind and rebind set; the shadow map, the ash and the
// sampler numbers are bind's alone.
void PhongEnvironmentIlluminationModel::bindMaps() {
    bindOnUnit(1, normalMap);
    bindOnUnit(2, specularMap);
    bindOnUnit(3, ambientMap);
    setActiveTextureUnit(GL_TEXTURE4);
    bindIrradianceMap(false);
    setActiveTextureUnit(GL_TEXTURE5);
    bindIrradianceMap(true);
    bindOnUnit(6, getSpecularIrradianceMap(specularExponent, false));
    bindOnUnit(7, getSpecularIrradianceMap(specularExponent, true));
}

void PhongEnvironmentIlluminationModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    setSurfaceUniforms();
    sendRotation(uniforms[uEyeToSky], getEyeToSkyMatrix());
    sendMatrix(uniforms[uEyeToShadow], getEyeToShadowMatrix());
    if (isSet(uniforms[uShadowFade])) {
        float scale = 0.0f, bias = 0.0f;
        getShadowFade(scale, bias);
        glUniform2fARB(uniforms[uShadowFade]->location, scale, bias);
    }
    setSkinAttributes(uniforms[uBones]);
    setInstanceAttributes(uniforms[uSaturation]);

    for (int unit = uNormalMap; unit <= uShadowMap; ++unit)
        setSampler(uniforms[unit], unit);
    bindMaps();
    bindOnUnit(8, getShadowMap());
    setSampler(uniforms[uDetailNormalMap], 9);
    bindDetail();
    setSampler(uniforms[uDiffuseMap2], 10);
    setSampler(uniforms[uNormalMap2], 11);
    setSampler(uniforms[uSpecularMap2], 12);
    bindOnUnit(10, diffuseMap2);
    bindOnUnit(11, normalMap2);
    bindOnUnit(12, specularMap2);
    if (isSet(uniforms[uSedimentMap])) {
        glUniform1iARB(uniforms[uSedimentMap]->location, 13);
        bindOnUnit(13, getSedimentTexture());
    }
    setSampler(uniforms[uDiffuseMap], 0);
    setActiveTextureUnit(GL_TEXTURE0);
    if (diffuseMap.isValid())
        diffuseMap->bind();
}

void PhongEnvironmentIlluminationModel::rebind() {
    if (program.isNull())
        return;
    if (program->needsBind()) {
        bind();
        return;
    }
    setSurfaceUniforms();
    bindMaps();
    bindDetail();
    bindOnUnit(10, diffuseMap2);
    bindOnUnit(11, normalMap2);
    bindOnUnit(12, specularMap2);
    setActiveTextureUnit(GL_TEXTURE0);
    if (diffuseMap.isValid())
        diffuseMap->bind();
}

void PhongEnvironmentIlluminationModel::copyInto(PhongIlluminationModel& direct) const {
    direct.owner = owner;
    direct.diffuseMap = diffuseMap;
    direct.normalMap = normalMap;
    direct.detailNormalMap = detailNormalMap;
    direct.specularMap = specularMap;
    direct.directionMap = directionMap;
    direct.ambientMap = ambientMap;
    direct.specularExponent = specularExponent;
    for (int i = 0; i < 3; ++i) {
        direct.specularColor[i] = specularColor[i];
        direct.translucentColor[i] = translucentColor[i];
    }
    direct.specularIntensity = specularIntensity;
    direct.useSpecular = useSpecular;
    direct.useParallax = useParallax;
    direct.parallaxScale = parallaxScale;
    direct.alphaReference = alphaReference;
    direct.translucent = translucent;
    direct.translucency = translucency;
    direct.fresnel = fresnel;
}

DirectIlluminationModel* PhongEnvironmentIlluminationModel::createDirectModel(bool buildProgram) const {
    if (blend != 0)
        return nullptr;
    auto* direct = new PhongIlluminationModel;
    copyInto(*direct);
    if (buildProgram)
        direct->buildProgram();
    return direct;
}

// Skin ------------------------------------------------------------------------------------------

void SkinEnvironmentIlluminationModel::bindIrradianceMap(bool shadowed) {
    Ref<Texture> map = getSkinIrradianceMap(shadowed);
    if (map.isValid())
        map->bind();
}

DirectIlluminationModel* SkinEnvironmentIlluminationModel::createDirectModel(bool buildProgram) const {
    if (blend != 0)
        return nullptr;
    auto* direct = new PhongSkinIlluminationModel;
    copyInto(*direct);
    if (buildProgram)
        direct->buildProgram();
    return direct;
}

// Simple environment ------------------------------------------------------------------------------

void PhongSimpleEnvironmentIlluminationModel::buildProgram() {
    std::uint32_t flags = owner ? owner->getFlags() : 0;
    if (useRadiosity)
        flags |= shaderRadiosity;
    if (wantsSediment())
        flags |= shaderSediment;
    program = getShaderProgram(environmentSimpleVertexShader, environmentSimpleFragmentShader, flags);
    static const char* const names[uniformCount] = {
        "diffuseMap", "lightDIM", "shadowDIM", "shadowMap", "sedimentMap",
        "L",          "S",        "shadowfade", "bones",    "saturation",
    };
    for (int i = 0; i < uniformCount; ++i)
        uniforms[i] = program->getUniform(names[i]);
}

int PhongSimpleEnvironmentIlluminationModel::getVertexFormat() const {
    if (program.isNull())
        return 0;
    int format = (program->getFeatureFlags() & shaderRadiosity) ? 0x2B : 0x23;
    if (isSet(uniforms[uBones]))
        format |= 0x600;
    if (hasSaturationVariation)
        format |= 0x1000;
    return format;
}

void PhongSimpleEnvironmentIlluminationModel::bindIrradiance() {
    setActiveTextureUnit(GL_TEXTURE1);
    bindIrradianceMap(false);
    setActiveTextureUnit(GL_TEXTURE2);
    bindIrradianceMap(true);
}

void PhongSimpleEnvironmentIlluminationModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    sendRotation(uniforms[uEyeToSky], getEyeToSkyMatrix());
    sendMatrix(uniforms[uEyeToShadow], getEyeToShadowMatrix());
    if (isSet(uniforms[uShadowFade])) {
        float scale = 0.0f, bias = 0.0f;
        getShadowFade(scale, bias);
        glUniform2fARB(uniforms[uShadowFade]->location, scale, bias);
    }
    setSkinAttributes(uniforms[uBones]);
    setInstanceAttributes(uniforms[uSaturation]);
    setSampler(uniforms[uLightDIM], 1);
    setSampler(uniforms[uShadowDIM], 2);
    bindIrradiance();
    setSampler(uniforms[uShadowMap], 3);
    bindOnUnit(3, getShadowMap());
    if (isSet(uniforms[uSedimentMap])) {
        glUniform1iARB(uniforms[uSedimentMap]->location, 4);
        bindOnUnit(4, getSedimentTexture());
    }
    setSampler(uniforms[uDiffuseMap], 0);
    setActiveTextureUnit(GL_TEXTURE0);
    if (diffuseMap.isValid())
        diffuseMap->bind();
}

void PhongSimpleEnvironmentIlluminationModel::rebind() {
    if (program.isNull())
        return;
    if (program->needsBind()) {
        bind();
        return;
    }
    bindIrradiance();
    setActiveTextureUnit(GL_TEXTURE0);
    if (diffuseMap.isValid())
        diffuseMap->bind();
}

DirectIlluminationModel* PhongSimpleEnvironmentIlluminationModel::createDirectModel(bool buildProgram) const {
    if (blend != 0)
        return nullptr;
    auto* direct = new PhongSimpleIlluminationModel;
    direct->owner = owner;
    direct->diffuseMap = diffuseMap;
    direct->ambientMap = ambientMap;
    direct->alphaReference = alphaReference;
    if (buildProgram)
        direct->buildProgram();
    return direct;
}

void SkinSimpleEnvironmentIlluminationModel::bindIrradianceMap(bool shadowed) {
    Ref<Texture> map = getSkinIrradianceMap(shadowed);
    if (map.isValid())
        map->bind();
}

// Wireframe -----------------------------------------------------------------------------------------

void BaboonAssEnv::bind() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    ShaderProgram::unbind();
    glColor4f(1.0f, 0.0f, 1.0f, 1.0f);
}

void BaboonAssEnv::unbind() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace zv
