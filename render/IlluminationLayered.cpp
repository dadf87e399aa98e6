// The simple point-lit model and the two terrain models.

#include "render/IlluminationLayered.h"

#include "core/TextTokens.h"
#include "render/ChannelModel_local.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/TerrainLayerBits.h"

namespace zv {

using namespace model_detail;

// Simple ------------------------------------------------------------------------------------

void PhongSimpleIlluminationModel::buildProgram() {
    // A model without an owner builds with no material flags, only the bits added here.
    std::uint32_t flags = owner ? owner->getFlags() : 0;
    if (ambientMap.isValid())
        flags |= shaderAmbient;
    program = getShaderProgram("base/shaders/direct_simple.vert", "base/shaders/direct_simple.frag", flags);
    diffuseMapUniform = program->getUniform("diffuseMap");
    ambientMapUniform = program->getUniform("ambientMap");
    bonesUniform = program->getUniform("bones");
    lightColorUniform = program->getUniform("light_color");
    lightRadiusUniform = program->getUniform("light_radius");
}

// Binds everything the program needs. The light values and sampler units are program state in GL,
// so rebind leaves them alone and sends just the bones and textures, which can differ from surface
// to surface.
void PhongSimpleIlluminationModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    sendLight(lightRadiusUniform, lightColorUniform);
    setSkinAttributes(bonesUniform);
    setSampler(ambientMapUniform, 1);
    bindOnUnit(1, ambientMap);
    setSampler(diffuseMapUniform, 0);
    bindOnUnitZero(diffuseMap);
}

void PhongSimpleIlluminationModel::rebind() {
    if (!startRebind())
        return;
    setSkinAttributes(bonesUniform);
    bindOnUnit(1, ambientMap);
    bindOnUnitZero(diffuseMap);
}

// Takes the answer from the built program, so the vertices match the shader even if ambientMap
// changes afterwards. With bones and the ambient feature the result is 0x623 | 0x4 = 0x627; before
// buildProgram has run it is plain 0x23.
int PhongSimpleIlluminationModel::getVertexFormat() const {
    if (program.isNull())
        return 0x23;
    int format = isSet(bonesUniform) ? 0x623 : 0x23;
    if (program->getFeatureFlags() & shaderAmbient)
        format |= 0x4;
    return format;
}

// Layer keys ---------------------------------------------------------------------------------

bool TerrainLayers::parseKey(const std::string& key, std::istream& in) {
    // Returning true means the key was consumed, not that the texture loaded: a failed read still
    // returns true and leaves a null map, which programFlags then counts as a missing layer. If a
    // key is repeated, the last one wins.
    if (key == "DiffuseMap3" || key == "DiffuseMap4") {
        Ref<Texture> texture = readTexture(in);
        if (texture.isValid()) {
            texture->applyLowResolution(false);
            texture->setSRGB(true);
            texture->setMipmapFilter(GL_LINEAR);
            texture->setCompressed(true, false, true);
            texture->contextUpload(true);
        }
        (key == "DiffuseMap3" ? diffuseMap3 : diffuseMap4) = texture;
        return true;
    }
    if (key == "Gradient") {
        // Unlike the diffuse layers, the gradient is not marked sRGB here. Its values are mixing
        // weights rather than colours, and an sRGB decode would bend them.
        gradientMap = readTexture(in);
        if (gradientMap.isValid()) {
            gradientMap->applyLowResolution(false);
            gradientMap->setMipmapFilter(GL_LINEAR);
            gradientMap->setCompressed(true, false, true);
            gradientMap->contextUpload(true);
        }
        return true;
    }
    // A bare word without a value. It has to match what writeKeys puts out, which is the word
    // alone when the flag is set and nothing otherwise.
    if (key == "Distant") {
        distant = true;
        return true;
    }
    return false;
}

void TerrainLayers::writeKeys(std::ostream& out) const {
    writeTextureLine(out, "DiffuseMap3", diffuseMap3);
    writeTextureLine(out, "DiffuseMap4", diffuseMap4);
    writeTextureLine(out, "Gradient", gradientMap);
    if (distant)
        out << "\tDistant\n";
}

const float* TerrainLayers::mapTransform() const {
    return distant ? getDistantMapTransform() : getLevelMapTransform();
}

// Looks the transform up at the time of sending, so a changed level transform takes effect at the
// next bind or rebind. A uniform the program lacks is skipped.
void TerrainLayers::sendMapTransform(const Ref<ShaderUniform>& uniform) const {
    if (isSet(uniform))
        glUniform4fvARB(uniform->location, 1, mapTransform());
}

// These unit numbers must agree with the sampler values both terrain models set in their bind.
// Unit 0, the first diffuse layer, is left to the caller.
void TerrainLayers::bind(const Ref<Texture>& diffuseMap2) const {
    bindOnUnit(1, diffuseMap2);
    bindOnUnit(2, diffuseMap3);
    bindOnUnit(3, diffuseMap4);
    bindOnUnit(4, gradientMap);
}

// The answer depends on the maps present at the moment of the call, so adding or removing a map
// later needs another buildProgram.
std::uint32_t TerrainLayers::programFlags(const Ref<Texture>& diffuseMap2) const {
    std::uint32_t layers = 1;
    // The count stops at the first gap. With a gradient, DiffuseMap2 and DiffuseMap4 but no
    // DiffuseMap3, layers stays 2 and the result is 2 << shaderTerrainLayersShift; with all the
    // diffuse maps but no gradient it stays 1.
    if (gradientMap.isValid() && diffuseMap2.isValid()) {
        layers = 2;
        if (diffuseMap3.isValid())
            layers = diffuseMap4.isValid() ? 4 : 3;
    }
    // Four layers read are the programs' default: no bits.
    return layers == 4 ? 0u : layers << shaderTerrainLayersShift;
}

// Point-lit terrain ---------------------------------------------------------------------------

bool PhongLayeredIlluminationModel::parseKey(const std::string& key, std::istream& in) {
    // The base gets the key first, and a key it accepts never reaches the layers. The same order
    // holds in the environment terrain.
    return DirectIlluminationModel::parseKey(key, in) || layers.parseKey(key, in);
}

bool PhongLayeredIlluminationModel::writeKeys(std::ostream& out) const {
    DirectIlluminationModel::writeKeys(out);
    layers.writeKeys(out);
    return true;
}

void PhongLayeredIlluminationModel::buildProgram() {
    // Distant terrain never reads its gradient on the CPU.
    if (layers.distant && layers.gradientMap.isValid())
        layers.gradientMap->releaseImage();
    // The layer bits come from the maps, but the distant flag adds none, so level and distant
    // terrain with the same maps and material flags ask for the same program.
    program = getShaderProgram("base/shaders/direct_simple.vert", "base/shaders/direct_terrain.frag",
                               (owner ? owner->getFlags() : 0) | layers.programFlags(diffuseMap2));
    // The shader counts layers from 0 and the material keys count from 1: DiffuseMap2 is read as
    // diffuseMap1 on unit 1, and DiffuseMap4 as diffuseMap3 on unit 3.
    for (int i = 0; i < 4; ++i)
        diffuseMapUniforms[i] = program->getUniform("diffuseMap" + std::to_string(i));
    gradientMapUniform = program->getUniform("gradientMap");
    terrainScaleUniform = program->getUniform("terrainscale");
    lightColorUniform = program->getUniform("light_color");
    lightRadiusUniform = program->getUniform("light_radius");
}

void PhongLayeredIlluminationModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    layers.sendMapTransform(terrainScaleUniform);
    sendLight(lightRadiusUniform, lightColorUniform);
    for (int i = 1; i < 4; ++i)
        setSampler(diffuseMapUniforms[i], i);
    setSampler(gradientMapUniform, 4);
    setSampler(diffuseMapUniforms[0], 0);
    layers.bind(diffuseMap2);
    bindOnUnitZero(diffuseMap);
}

void PhongLayeredIlluminationModel::rebind() {
    if (!startRebind())
        return;
    // Resent because the previous surface may have used the same program with the other transform,
    // level instead of distant or the reverse.
    layers.sendMapTransform(terrainScaleUniform);
    layers.bind(diffuseMap2);
    bindOnUnitZero(diffuseMap);
}

// Environment-lit terrain ------------------------------------------------------------------------

bool PhongLayeredEnvironmentIlluminationModel::parseKey(const std::string& key, std::istream& in) {
    return EnvironmentIlluminationModel::parseKey(key, in) || layers.parseKey(key, in);
}

bool PhongLayeredEnvironmentIlluminationModel::writeKeys(std::ostream& out) const {
    EnvironmentIlluminationModel::writeKeys(out);
    layers.writeKeys(out);
    return true;
}

void PhongLayeredEnvironmentIlluminationModel::buildProgram() {
    // The gradient may be shared with a point-lit twin, whose own buildProgram makes the same call
    // on the same texture.
    if (layers.distant && layers.gradientMap.isValid())
        layers.gradientMap->releaseImage();
    std::uint32_t flags = owner ? owner->getFlags() : 0;
    // A model without an owner counts as not refusing sediment. The state is sampled here and
    // fixed in the program, so a later change shows only after a rebuild.
    if (isSedimentOn() && !(owner && owner->getNoSediment()))
        flags |= shaderSediment;
    if (normalMap.isValid())
        flags |= shaderGeneric0;
    if (normalMap2.isValid())
        flags |= shaderGeneric1;
    if (specularMap.isValid())
        flags |= shaderGeneric2;
    flags |= layers.programFlags(diffuseMap2);
    program = getShaderProgram("base/shaders/environment_terrain.vert",
                               "base/shaders/environment_terrain.frag", flags);
    // Entry i names the uniform for value i of the Uniform enum, so the two lists must stay in
    // step. Values 1 to 13 also serve as texture units in bind. A new uniform needs a place in the
    // enum, in names and in order; if left out of order, the array's last element would be 0 and
    // the new uniform would stay unset.
    static const char* const names[uniformCount] = {
        "diffuseMap0",    "diffuseMap1",  "diffuseMap2",   "diffuseMap3", "gradientMap", "shadowMap",
        "bakedShadowMap", "normalMap0",   "normalMap1",    "lightDIM",    "shadowDIM",   "specularMap",
        "lightSIM",       "shadowSIM",    "sedimentMap",   "L",           "S",           "BS",
        "shadowfade",     "terrainscale", "specularColor",
    };
    // The order the program's records are made in ("BS" before "L").
    static const int order[uniformCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                            11, 12, 13, 14, 17, 15, 16, 18, 19, 20};
    for (int index : order)
        uniforms[index] = program->getUniform(names[index]);
}

// Holds the uniforms that vary between terrains sharing a program, which is why both bind and
// rebind call it.
void PhongLayeredEnvironmentIlluminationModel::setScaleAndColour() {
    layers.sendMapTransform(uniforms[uTerrainScale]);
    if (isSet(uniforms[uSpecularColor]))
        glUniform3fARB(uniforms[uSpecularColor]->location, specularColor[0], specularColor[1],
                       specularColor[2]);
}

void PhongLayeredEnvironmentIlluminationModel::bindLighting() {
    bindOnUnit(7, normalMap);
    bindOnUnit(8, normalMap2);
    bindIrradianceMaps(9);
}

// The specular maps belong to this model whether or not it has normal maps:
// a terrain without them would otherwise draw with the previous terrain's
// specular map and cone.
void PhongLayeredEnvironmentIlluminationModel::bindSpecular() {
    // Without a specular map the program is built without GENERIC2, so units 11 to 13 can keep
    // what they hold.
    if (specularMap.isNull())
        return;
    bindOnUnit(11, specularMap);
    // Both lookups use the material's exponent. The false map goes to the lightSIM sampler on unit
    // 12, the true one to shadowSIM on unit 13.
    bindOnUnit(12, getSpecularIrradianceMap(specularExponent, false));
    bindOnUnit(13, getSpecularIrradianceMap(specularExponent, true));
}

void PhongLayeredEnvironmentIlluminationModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    // The sky and shadow matrices, the fade, both shadow maps and the sediment are sent in bind
    // alone; rebind counts on them still being in place.
    sendEnvironmentFrame(uniforms[uEyeToSky], uniforms[uEyeToShadow], uniforms[uShadowFade]);
    sendMatrix(uniforms[uBakedShadow], getBakedShadowMatrix());
    setScaleAndColour();

    // Samplers 1 ... 13 (the layers, sun and baked shadow, normal maps,
    // irradiance and specular) each on the unit of its number.
    for (int unit = uDiffuseMap1; unit <= uShadowSIM; ++unit)
        setSampler(uniforms[unit], unit);
    layers.bind(diffuseMap2);
    bindOnUnit(5, getShadowMap());
    bindOnUnit(6, getBakedShadowMap());
    bindLighting();
    bindSpecular();
    // Takes its uniform and unit together, which is why the sampler loop above stops at 13.
    bindSediment(uniforms[uSedimentMap], 14);
    setSampler(uniforms[uDiffuseMap0], 0);
    bindOnUnitZero(diffuseMap);
}

void PhongLayeredEnvironmentIlluminationModel::rebind() {
    if (!startRebind())
        return;
    setScaleAndColour();
    layers.bind(diffuseMap2);
    // With neither normal map this is skipped, and units 7 to 10 stay as they are.
    if (normalMap.isValid() || normalMap2.isValid())
        bindLighting();
    bindSpecular();
    bindOnUnitZero(diffuseMap);
}

// The caller takes over the new object; no pointer to it is kept here. The textures are shared
// through their references, not loaded again.
DirectIlluminationModel* PhongLayeredEnvironmentIlluminationModel::createDirectModel(bool buildProgram) const {
    auto* direct = new PhongLayeredIlluminationModel;
    direct->owner = owner;
    direct->diffuseMap = diffuseMap;
    direct->diffuseMap2 = diffuseMap2;
    direct->normalMap = normalMap;
    direct->layers.diffuseMap3 = layers.diffuseMap3;
    direct->layers.diffuseMap4 = layers.diffuseMap4;
    direct->layers.gradientMap = layers.gradientMap;
    direct->layers.distant = layers.distant;
    direct->alphaReference = alphaReference;
    // Must come after the maps and the distant flag are copied, since buildProgram derives the
    // layer bits from them. When skipped, the twin's bind returns at once until its program is
    // built.
    if (buildProgram)
        direct->buildProgram();
    return direct;
}

} // namespace zv
