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

// Leaves colour untouched and returns false when the surface has no variation, so the caller needs
// a neutral tint of its own. With SaturationVariation 0.1 0 0 the box runs from -0.1 to 0.1 in x
// alone: red lands between 0.9 and 1.1, while green and blue stay 1.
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
    // The shared surface keys are tried first; a key the base takes is not looked at again here.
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
        // The squared length is above zero as soon as one component is not zero. A later
        // "SaturationVariation 0 0 0" therefore switches the variation off again.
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

namespace {

// Indexed by the Uniform enum, so both lists must keep the same order, or a value goes to the
// wrong uniform. The first fourteen positions, diffuseMap (0) to sedimentMap (13), are also the
// texture unit numbers, which the sampler loop in bindWith relies on.
const char* const environmentUniformNames[PhongEnvironmentIlluminationModel::uniformCount] = {
    "diffuseMap",  "normalMap",   "specularMap",    "ambientMap",        "lightDIM",
    "shadowDIM",   "lightSIM",    "shadowSIM",      "shadowMap",         "detailNormalMap",
    "diffuseMap2", "normalMap2",  "specularMap2",   "sedimentMap",       "L",
    "S",           "parallax",    "specular_color", "translucent_color", "shadowfade",
    "bones",       "fresnel",     "detail_tiling",  "detail_weight",     "saturation",
};

// The folded light's specular mask: after the environment's own units.
constexpr std::uint32_t foldedSpecularUnit = 14;

// Binds the map on the active unit.
void bindHere(const Ref<Texture>& map) {
    // Without a map nothing is bound, and the unit keeps the texture it had.
    if (map.isValid())
        map->bind();
}

} // namespace

void EnvironmentIlluminationModel::bindIrradianceMap(bool shadowed) {
    bindHere(getIrradianceMap(shadowed));
}

// Each unit has to be made active before its map, because bindIrradianceMap binds on whichever
// unit is current. That method is virtual: the skin models replace the textures there and inherit
// this unit layout. Called with 4, it fills units 4 and 5 and leaves 5 active.
void EnvironmentIlluminationModel::bindIrradianceMaps(std::uint32_t unit) {
    setActiveTextureUnit(GL_TEXTURE0 + unit);
    bindIrradianceMap(false);
    setActiveTextureUnit(GL_TEXTURE0 + unit + 1);
    bindIrradianceMap(true);
}

bool EnvironmentIlluminationModel::wantsSediment() const {
    // A model without an owner counts as not refusing the ash.
    return isSedimentOn() && !(owner && owner->getNoSediment());
}

// Phong environment ------------------------------------------------------------------------------

void PhongEnvironmentIlluminationModel::buildProgram() {
    // The flags are gathered from the fields as they are now, so keys and maps must be set before
    // this runs; a later change to them does not reach the program until it is built again.
    std::uint32_t flags = (owner ? owner->getFlags() : 0) | surfaceFlags();
    if (wantsSediment())
        flags |= shaderSediment;
    if (detailNormalMap.isValid())
        flags |= shaderDetail;
    if (clampDiffuse)
        flags |= shaderClampDiffuse;
    // Two maps of the same kind are needed. A second diffuse map beside a lone first normal map
    // does not make a double layer, but one complete pair is enough.
    if ((diffuseMap.isValid() && diffuseMap2.isValid()) || (normalMap.isValid() && normalMap2.isValid()) ||
        (specularMap.isValid() && specularMap2.isValid()))
        flags |= shaderDoubleLayer;
    if (useRadiosity)
        flags |= shaderRadiosity;
    if (hasSaturationVariation)
        flags |= shaderSatVariance;
    program = getShaderProgram(environmentVertexShader, environmentFragmentShader, flags);
    // Uniforms belong to one program, so the whole table is looked up again whenever the program
    // is chosen.
    for (int i = 0; i < uniformCount; ++i)
        uniforms[i] = program->getUniform(environmentUniformNames[i]);
    // The folded programs follow the new flags when next asked for.
    for (FoldedProgram& folded : foldedPrograms)
        folded = FoldedProgram();
}

int PhongEnvironmentIlluminationModel::getVertexFormat() const {
    if (program.isNull())
        return 0;
    // Read from the built program rather than from the keys, so that the vertex data asked for
    // agrees with what the program was built to take. A double-layer radiosity surface without
    // object-space normals gets 0xB | 0x100 | 0xE0 = 0x1EB; a plain one gets 0x3 | 0xE0 = 0xE3.
    const std::uint32_t flags = program->getFeatureFlags();
    // Baked radiosity arrives as named channel 0 on unit 2.
    int format = (flags & shaderRadiosity) ? 0xB : 0x3;
    // The second layer's weights are the vertex colours.
    if (flags & shaderDoubleLayer)
        format |= 0x100;
    if (!(flags & shaderObjectNormal))
        format |= 0xE0;
    // Decided by whether the program has the bones uniform, not by a flag.
    if (isSet(uniforms[uBones]))
        format |= 0x600;
    if (ambientMap.isValid())
        format |= 0x4;
    if (hasSaturationVariation)
        format |= 0x1000;
    return format;
}

// The uniform table is passed in because the model's own program and each folded program have
// their own locations for the same names.
void PhongEnvironmentIlluminationModel::sendSurfaceUniforms(const Ref<ShaderUniform>* use) const {
    sendSurface(use[uSpecularColor], use[uTranslucentColor], use[uParallax], use[uFresnel]);
}

// The maps both bind and rebind set (with the detail tiling and weight), the
// diffuse map last; the shadow map, the ash and the sampler numbers are
// bind's alone.
void PhongEnvironmentIlluminationModel::bindMaps(const Ref<ShaderUniform>* use) {
    bindSurfaceMaps();
    bindIrradianceMaps(4);
    // The exponent picks the blur level, and the lit and shadowed maps must be asked for with the
    // same one, since the shader blends between the two.
    bindOnUnit(6, getSpecularIrradianceMap(specularExponent, false));
    bindOnUnit(7, getSpecularIrradianceMap(specularExponent, true));
    if (detailNormalMap.isValid()) {
        if (isSet(use[uDetailTiling]))
            glUniform1fARB(use[uDetailTiling]->location, detailScale);
        if (isSet(use[uDetailWeight]))
            glUniform1fARB(use[uDetailWeight]->location, detailWeight);
        bindOnUnit(9, detailNormalMap);
    }
    bindOnUnit(10, diffuseMap2);
    bindOnUnit(11, normalMap2);
    bindOnUnit(12, specularMap2);
    bindOnUnitZero(diffuseMap);
}

void PhongEnvironmentIlluminationModel::bindWith(ShaderProgram& shader, const Ref<ShaderUniform>* use) {
    // The program must be current before anything else here, as the uniform calls write to the
    // bound program.
    shader.bind();
    sendSurfaceUniforms(use);
    sendEnvironmentFrame(use[uEyeToSky], use[uEyeToShadow], use[uShadowFade]);
    setSkinAttributes(use[uBones]);
    setInstanceAttributes(use[uSaturation]);

    // Works because the enum values from uNormalMap (1) to uSpecularMap2 (12) equal their units.
    // An entry inserted among them would shift the samplers away from the units that bindMaps
    // fills.
    for (int unit = uNormalMap; unit <= uSpecularMap2; ++unit)
        setSampler(use[unit], unit);
    bindOnUnit(8, getShadowMap());
    bindSediment(use[uSedimentMap], 13);
    setSampler(use[uDiffuseMap], 0);
    bindMaps(use);
}

void PhongEnvironmentIlluminationModel::bind() {
    if (program.isNull())
        return;
    const int count = getFoldedLightCount();
    // takesFoldedLights must succeed before bindFolded is called: it builds the program for this
    // count and makes sure of the partner, which bindFolded dereferences unchecked. Two lights use
    // entry 1.
    if (count >= 1 && count <= maxLightGroup && takesFoldedLights(count)) {
        bindFolded(foldedPrograms[count - 1]);
        return;
    }
    bindWith(*program, uniforms);
}

void PhongEnvironmentIlluminationModel::rebind() {
    // The folded lights' values are sent with the whole binding.
    if (getFoldedLightCount() >= 1) {
        // Also right for a surface that cannot take the folded lights: bind then falls back to its
        // own program.
        bind();
        return;
    }
    if (!startRebind())
        return;
    // Sampler numbers, the sun shadow map, the ash and the environment frame are left as an
    // earlier bind of this program set them.
    sendSurfaceUniforms(uniforms);
    bindMaps(uniforms);
}

// Folded lights ------------------------------------------------------------------------------------

const PhongIlluminationModel* PhongEnvironmentIlluminationModel::foldingPartner() const {
    // The plain model only: the skin and anisotropic ones light otherwise.
    if (!owner || program.isNull() || getTypeID() != 33 || blend != 0 || alphaReference >= 0.0f || !isOpaque())
        return nullptr;
    if (owner->getFlags() & (shaderObjectNormal | shaderVertexSkin | shaderInstanceHW | shaderSkin))
        return nullptr;
    // The cast gives null for a channel of another class, but it accepts classes derived from
    // PhongIlluminationModel, such as the skin model. The type test below turns those away.
    const auto* direct = dynamic_cast<const PhongIlluminationModel*>(owner->getChannel(channelDirect));
    if (!direct || direct->getTypeID() != 17 || direct->blend != 0 || direct->alphaReference >= 0.0f ||
        direct->translucent || !direct->takesLightGroups())
        return nullptr;
    // Compares the texture objects themselves, since the folded program samples each of these maps
    // once for both kinds of light. Two missing ambient maps count as equal. The specular maps may
    // differ, because the light's own one gets a separate unit.
    if (diffuseMap.isNull() || normalMap.isNull() || direct->diffuseMap.get() != diffuseMap.get() ||
        direct->normalMap.get() != normalMap.get() || direct->ambientMap.get() != ambientMap.get())
        return nullptr;
    // One parallax value serves the whole folded draw. Scales of 0.03 and 0.04 rule folding out
    // when parallax is on, and do not matter when it is off.
    if (direct->useParallax != useParallax || (useParallax && direct->parallaxScale != parallaxScale))
        return nullptr;
    return direct;
}

bool PhongEnvironmentIlluminationModel::takesFoldedLights(int count) {
    if (count < 1 || count > maxLightGroup)
        return false;
    // Asked on every call, even once the program exists, because the material's channels and maps
    // can change in between.
    const PhongIlluminationModel* direct = foldingPartner();
    if (!direct)
        return false;
    FoldedProgram& folded = foldedPrograms[count - 1];
    // Set before the build, so a program that fails to link is not built again on every draw.
    // buildProgram clears the mark.
    if (!folded.tried) {
        folded.tried = true;
        std::uint32_t flags = program->getFeatureFlags() | foldedLightFlags(count);
        // The mask and Fresnel bits depend on UseSpecular: a light model with Fresnel 0.5 but no
        // specular adds none of the three. These settings are read on the first try for each count
        // and then stay in that program.
        if (direct->useSpecular) {
            flags |= shaderFoldedSpecular;
            if (direct->specularMap.isValid())
                flags |= shaderFoldedSpecularMask;
            if (direct->fresnel > 0.0f)
                flags |= shaderFoldedFresnel;
        }
        folded.program = getShaderProgram(environmentVertexShader, environmentFragmentShader, flags);
        if (folded.program.isValid()) {
            ShaderProgram& p = *folded.program;
            for (int i = 0; i < uniformCount; ++i)
                folded.uniforms[i] = p.getUniform(environmentUniformNames[i]);
            folded.lightColors = p.getUniform("light_colors");
            folded.lightRadii = p.getUniform("light_radii");
            folded.lightSpecularExponent = p.getUniform("light_specular_exponent");
            folded.lightSpecularColor = p.getUniform("light_specular_color");
            folded.lightSpecularMap = p.getUniform("lightSpecularMap");
            folded.lightFresnel = p.getUniform("light_fresnel");
            // Made after the level's warm-up, perhaps: a shadow switch then
            // finds this program ready too.
            warmShaderProgram(p);
        }
    }
    return folded.program.isValid() && folded.program->isLinked();
}

void PhongEnvironmentIlluminationModel::bindFolded(FoldedProgram& folded) {
    const PhongIlluminationModel& direct = *foldingPartner();
    ShaderProgram& shader = *folded.program;
    // Comes first because it makes the folded program current, which the light uniforms below
    // need.
    bindWith(shader, folded.uniforms);
    const int count = getFoldedLightCount();
    // The array length is the light count, with three floats a light here and four for the
    // colours: two lights read 6 and 8 floats.
    if (isSet(folded.lightRadii))
        glUniform3fvARB(folded.lightRadii->location, count, getFoldedLightRadii());
    if (isSet(folded.lightColors))
        glUniform4fvARB(folded.lightColors->location, count, getFoldedLightColors());
    if (isSet(folded.lightSpecularExponent))
        glUniform1fARB(folded.lightSpecularExponent->location, direct.specularExponent);
    // The partner's colour and intensity, kept apart from the environment's own specular colour
    // that bindWith has already sent. A component of 0.5 at intensity 2 is sent as 1.
    if (isSet(folded.lightSpecularColor))
        glUniform3fARB(folded.lightSpecularColor->location, direct.specularColor[0] * direct.specularIntensity,
                       direct.specularColor[1] * direct.specularIntensity,
                       direct.specularColor[2] * direct.specularIntensity);
    if (isSet(folded.lightFresnel))
        glUniform1fARB(folded.lightFresnel->location, direct.fresnel);
    if (isSet(folded.lightSpecularMap)) {
        // Unit 2 already holds the environment's specular map, so the light's mask needs a unit of
        // its own.
        setSampler(folded.lightSpecularMap, foldedSpecularUnit);
        bindOnUnit(foldedSpecularUnit, direct.specularMap);
        // Bound again so that this path also ends on unit zero, as bindMaps does.
        bindOnUnitZero(diffuseMap);
    }
}

void PhongEnvironmentIlluminationModel::copyInto(PhongIlluminationModel& direct) const {
    // The maps are shared with the direct model, not duplicated, so a partner made here passes the
    // map and parallax comparisons in foldingPartner until one side is edited. The blend mode is
    // not copied: createDirectModel has already turned blended surfaces away.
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
    // Must come before buildProgram, since the copied maps and switches decide the program
    // variant.
    copyInto(*direct);
    // The parameter hides the method of the same name in here; the call through the pointer still
    // reaches the method. With false, the new model has no program until the caller builds it.
    if (buildProgram)
        direct->buildProgram();
    return direct;
}

// Skin ------------------------------------------------------------------------------------------

void SkinEnvironmentIlluminationModel::bindIrradianceMap(bool shadowed) {
    // Replaces the textures alone; bindIrradianceMaps still chooses the units and calls this once
    // for each map of the pair.
    bindHere(getSkinIrradianceMap(shadowed));
}

DirectIlluminationModel* SkinEnvironmentIlluminationModel::createDirectModel(bool buildProgram) const {
    if (blend != 0)
        return nullptr;
    // The skin model derives from the Phong one, so copyInto fills it unchanged.
    auto* direct = new PhongSkinIlluminationModel;
    copyInto(*direct);
    if (buildProgram)
        direct->buildProgram();
    return direct;
}

// Simple environment ------------------------------------------------------------------------------

void PhongSimpleEnvironmentIlluminationModel::buildProgram() {
    // surfaceFlags is left out on purpose of cost: the specular, parallax, translucency and
    // Fresnel keys still parse, but do not change this program.
    std::uint32_t flags = owner ? owner->getFlags() : 0;
    if (useRadiosity)
        flags |= shaderRadiosity;
    if (wantsSediment())
        flags |= shaderSediment;
    program = getShaderProgram(environmentSimpleVertexShader, environmentSimpleFragmentShader, flags);
    // Follows this class's own Uniform enum, which is shorter than the full model's and numbered
    // differently.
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
    // Radiosity adds 0x8 here too. With bones and a saturation variation, and no radiosity, the
    // result is 0x23 | 0x600 | 0x1000 = 0x1623.
    int format = (program->getFeatureFlags() & shaderRadiosity) ? 0x2B : 0x23;
    if (isSet(uniforms[uBones]))
        format |= 0x600;
    if (hasSaturationVariation)
        format |= 0x1000;
    return format;
}

void PhongSimpleEnvironmentIlluminationModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    sendEnvironmentFrame(uniforms[uEyeToSky], uniforms[uEyeToShadow], uniforms[uShadowFade]);
    setSkinAttributes(uniforms[uBones]);
    setInstanceAttributes(uniforms[uSaturation]);
    setSampler(uniforms[uLightDIM], 1);
    setSampler(uniforms[uShadowDIM], 2);
    // Fills units 1 and 2, matching the two sampler numbers just sent; change them together.
    bindIrradianceMaps(1);
    setSampler(uniforms[uShadowMap], 3);
    bindOnUnit(3, getShadowMap());
    bindSediment(uniforms[uSedimentMap], 4);
    setSampler(uniforms[uDiffuseMap], 0);
    bindOnUnitZero(diffuseMap);
}

void PhongSimpleEnvironmentIlluminationModel::rebind() {
    if (!startRebind())
        return;
    // Relies on an earlier bind for the sampler numbers, the shadow map, the ash and the
    // environment frame.
    bindIrradianceMaps(1);
    bindOnUnitZero(diffuseMap);
}

DirectIlluminationModel* PhongSimpleEnvironmentIlluminationModel::createDirectModel(bool buildProgram) const {
    if (blend != 0)
        return nullptr;
    auto* direct = new PhongSimpleIlluminationModel;
    direct->owner = owner;
    direct->diffuseMap = diffuseMap;
    // Handed on for the direct light's sake: the simple environment program has no ambient map
    // among its uniforms.
    direct->ambientMap = ambientMap;
    direct->alphaReference = alphaReference;
    if (buildProgram)
        direct->buildProgram();
    return direct;
}

void SkinSimpleEnvironmentIlluminationModel::bindIrradianceMap(bool shadowed) {
    bindHere(getSkinIrradianceMap(shadowed));
}

// Wireframe -----------------------------------------------------------------------------------------

void BaboonAssEnv::bind() {
    // Polygon mode is state of the whole context, so unbind must follow the draw, or later
    // surfaces come out as wireframe too.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // With no program bound, fixed-function drawing takes the current colour set below.
    ShaderProgram::unbind();
    glColor4f(1.0f, 0.0f, 1.0f, 1.0f);
}

void BaboonAssEnv::unbind() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // White again, so that later fixed-function draws are not tinted magenta.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace zv
