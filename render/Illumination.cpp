// The direct-light surface description and the Phong models.

#include "render/Illumination.h"

#include "core/TextTokens.h"
#include "render/ChannelModel_local.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"

namespace zv {

using namespace model_detail;

namespace {

// Chooses the texture settings that readMap applies; the table in parseKey gives each map key its
// kind.
enum class MapKind { diffuse, plain, direction, normal };

// Loads an image named by the next word and prepares it for its use: colour
// maps in sRGB, normal maps marked as such, every map mipmapped and
// compressed (with the compressed copy written beside the image). The CPU
// copy is dropped after the upload; a texture another material already
// uploaded has no image left and is taken as it is.
Ref<Texture> readMap(std::istream& in, MapKind kind) {
    std::string path;
    readToken(in, path);
    Ref<Texture> texture = getTexture(path, true);
    // The null handle still goes into the model, replacing any map set before, and parseKey
    // reports the key as handled.
    if (texture.isNull())
        return texture;
    texture->applyLowResolution(false);
    switch (kind) {
    // The only kind that asks for sRGB; the other kinds leave that setting alone.
    case MapKind::diffuse:
        texture->setSRGB(true);
        texture->setMipmapFilter(GL_LINEAR);
        texture->setCompressed(true, false, true);
        break;
    case MapKind::plain:
        texture->setMipmapFilter(GL_LINEAR);
        texture->setCompressed(true, false, true);
        break;
    case MapKind::direction:
        texture->setCompressed(true, false, true);
        texture->setMipmapFilter(GL_LINEAR);
        break;
    // Marked as a normal map instead of getting the setCompressed call that the other kinds make.
    case MapKind::normal:
        texture->setNormalMap(true);
        texture->setMipmapFilter(GL_LINEAR);
        break;
    }
    // The upload comes last because it drops the CPU copy: whatever needs the image has to be set
    // before it.
    texture->contextUpload(true);
    return texture;
}

// A missing map writes no line at all, so reading the text back leaves that map unset.
void writeMap(std::ostream& out, const char* key, const Ref<Texture>& map) {
    if (map.isValid())
        out << '\t' << key << ' ' << map->getName() << "\r\n";
}

} // namespace

// Direct keys ------------------------------------------------------------------

bool DirectIlluminationModel::parseKey(const std::string& key, std::istream& in) {
    if (ChannelModel::parseKey(key, in))
        return true;
    struct MapKey {
        const char* key;
        // A pointer to member names the field without an object, so one static table serves every
        // model and is applied through this.
        Ref<Texture> DirectIlluminationModel::*map;
        MapKind kind;
    };
    static const MapKey maps[] = {
        {"DiffuseMap", &DirectIlluminationModel::diffuseMap, MapKind::diffuse},
        {"DiffuseMap2", &DirectIlluminationModel::diffuseMap2, MapKind::diffuse},
        {"AmbientMap", &DirectIlluminationModel::ambientMap, MapKind::plain},
        {"SpecularMap", &DirectIlluminationModel::specularMap, MapKind::plain},
        {"SpecularMap2", &DirectIlluminationModel::specularMap2, MapKind::plain},
        {"DirectionMap", &DirectIlluminationModel::directionMap, MapKind::direction},
        {"NormalMap", &DirectIlluminationModel::normalMap, MapKind::normal},
        {"NormalMap2", &DirectIlluminationModel::normalMap2, MapKind::normal},
        {"DetailNormalMap", &DirectIlluminationModel::detailNormalMap, MapKind::normal},
    };
    // Keys are compared whole, so DiffuseMap does not catch DiffuseMap2 and the order of the
    // entries is free.
    for (const MapKey& entry : maps)
        if (key == entry.key) {
            this->*entry.map = readMap(in, entry.kind);
            return true;
        }
    struct FloatKey {
        const char* key;
        float DirectIlluminationModel::*value;
    };
    static const FloatKey floats[] = {
        {"SpecularExponent", &DirectIlluminationModel::specularExponent},
        {"Translucency", &DirectIlluminationModel::translucency},
        {"SpecularIntensity", &DirectIlluminationModel::specularIntensity},
        {"ParallaxScale", &DirectIlluminationModel::parallaxScale},
        {"Fresnel", &DirectIlluminationModel::fresnel},
        {"DetailScale", &DirectIlluminationModel::detailScale},
        {"DetailWeight", &DirectIlluminationModel::detailWeight},
    };
    for (const FloatKey& entry : floats)
        if (key == entry.key) {
            readFloat(in, this->*entry.value);
            return true;
        }
    if (key == "SpecularColor") {
        readFloat3(in, specularColor);
        return true;
    }
    if (key == "TranslucentColor") {
        readFloat3(in, translucentColor);
        return true;
    }
    // The bare switches take no value and can only turn a feature on. Giving SpecularExponent or
    // SpecularColor does not turn specular on by itself; the same holds for the translucent and
    // parallax values.
    if (key == "UseSpecular") {
        useSpecular = true;
        return true;
    }
    if (key == "Translucent") {
        translucent = true;
        return true;
    }
    if (key == "UseParallax") {
        useParallax = true;
        return true;
    }
    return false;
}

// The ambient, direction and detail normal maps are left out. The setting lands on the texture
// itself, so another material that shares the texture gets it too.
void DirectIlluminationModel::setAnisotropy(float anisotropy) {
    for (Ref<Texture>* map :
         {&diffuseMap, &diffuseMap2, &normalMap, &normalMap2, &specularMap, &specularMap2})
        if (map->isValid())
            (*map)->setMaxAnisotropy(anisotropy);
}

// Writes the keys that parseKey reads, each with a tab before it and a CR LF after it. Values that
// hang on a switch are written only while the switch is on, so a specular exponent set without
// UseSpecular does not survive a save and reload.
bool DirectIlluminationModel::writeKeys(std::ostream& out) const {
    ChannelModel::writeKeys(out);
    writeMap(out, "DiffuseMap", diffuseMap);
    writeMap(out, "DiffuseMap2", diffuseMap2);
    writeMap(out, "AmbientMap", ambientMap);
    writeMap(out, "DirectionMap", directionMap);
    writeMap(out, "NormalMap", normalMap);
    writeMap(out, "NormalMap2", normalMap2);
    // The detail scale and weight are written only beside the map they apply to.
    if (detailNormalMap.isValid()) {
        writeMap(out, "DetailNormalMap", detailNormalMap);
        out << "\tDetailScale " << exactText(detailScale) << "\r\n";
        out << "\tDetailWeight " << exactText(detailWeight) << "\r\n";
    }
    writeMap(out, "SpecularMap", specularMap);
    writeMap(out, "SpecularMap2", specularMap2);
    if (useSpecular) {
        out << "\tUseSpecular\r\n";
        out << "\tSpecularExponent " << exactText(specularExponent) << "\r\n";
        out << "\tSpecularColor " << exactText(specularColor[0]) << ' ' << exactText(specularColor[1]) << ' '
            << exactText(specularColor[2]) << "\r\n";
        out << "\tSpecularIntensity " << exactText(specularIntensity) << "\r\n";
    }
    if (translucent) {
        out << "\tTranslucent\r\n";
        out << "\tTranslucency " << exactText(translucency) << "\r\n";
        out << "\tTranslucentColor " << exactText(translucentColor[0]) << ' '
            << exactText(translucentColor[1]) << ' ' << exactText(translucentColor[2]) << "\r\n";
    }
    if (useParallax) {
        out << "\tUseParallax\r\n";
        out << "\tParallaxScale " << exactText(parallaxScale) << "\r\n";
    }
    // Zero means no Fresnel term, the same test that surfaceFlags and sendSurface use.
    if (fresnel > 0.0f)
        out << "\tFresnel " << exactText(fresnel) << "\r\n";
    // A negative reference means no alpha test; 0 is a real reference value and is written.
    if (alphaReference >= 0.0f)
        out << "\tAlphaTest " << exactText(alphaReference) << "\r\n";
    return true;
}

// Turns the surface settings into the feature flags that select the shader variant. The conditions
// have to agree with those in sendSurface, or a program would be built for a feature whose values
// are never sent.
std::uint32_t DirectIlluminationModel::surfaceFlags() const {
    std::uint32_t flags = 0;
    if (useParallax)
        flags |= shaderParallax;
    if (useSpecular)
        flags |= shaderSpecular;
    if (translucent)
        flags |= shaderTranslucent;
    // The mask needs both the map and the switch: a specular map without UseSpecular adds no flag,
    // while both together give shaderSpecular and shaderSpecularMask.
    if (specularMap.isValid() && useSpecular)
        flags |= shaderSpecularMask;
    if (fresnel > 0.0f)
        flags |= shaderFresnel;
    if (ambientMap.isValid())
        flags |= shaderAmbient;
    return flags;
}

// Sends the values of the features that are on to the program now bound. The uniforms are
// parameters because the single-light program and each group program have their own locations. A
// uniform that is not set is passed over.
void DirectIlluminationModel::sendSurface(const Ref<ShaderUniform>& specularColour,
                                          const Ref<ShaderUniform>& translucentColour,
                                          const Ref<ShaderUniform>& parallax,
                                          const Ref<ShaderUniform>& fresnelFactor) const {
    // The intensity is multiplied in here and has no uniform of its own: colour 1 0.5 0 with
    // intensity 2 is sent as 2 1 0.
    if (useSpecular && isSet(specularColour))
        glUniform3fARB(specularColour->location, specularColor[0] * specularIntensity,
                       specularColor[1] * specularIntensity, specularColor[2] * specularIntensity);
    if (translucent && isSet(translucentColour))
        glUniform4fARB(translucentColour->location, translucentColor[0], translucentColor[1],
                       translucentColor[2], translucency);
    // The second value is minus half the first. A scale of 0.04 sends 0.04 and -0.02, which would
    // take a height from 0 to 1 into the range -0.02 to 0.02, centred on zero.
    if (useParallax && isSet(parallax))
        glUniform2fARB(parallax->location, parallaxScale, -0.5f * parallaxScale);
    if (fresnel > 0.0f && isSet(fresnelFactor))
        glUniform1fARB(fresnelFactor->location, fresnel);
}

// The unit numbers 1, 2 and 3 have to match the setSampler calls in bind and bindGroup. Unit 0 is
// left for the diffuse map, which the callers bind themselves.
void DirectIlluminationModel::bindSurfaceMaps() const {
    bindOnUnitOrNone(1, normalMap);
    bindOnUnit(2, specularMap);
    bindOnUnit(3, ambientMap);
}

// Phong --------------------------------------------------------------------------

void PhongIlluminationModel::buildProgram() {
    // The flags are read once, here. Switching a feature on or off later does not change the
    // program until buildProgram runs again. A model without an owner uses its surface flags
    // alone.
    const std::uint32_t flags = (owner ? owner->getFlags() : 0) | surfaceFlags();
    program = getShaderProgram(directVertexShader, directFragmentShader, flags);
    diffuseMapUniform = program->getUniform("diffuseMap");
    normalMapUniform = program->getUniform("normalMap");
    specularMapUniform = program->getUniform("specularMap");
    ambientMapUniform = program->getUniform("ambientMap");
    parallaxUniform = program->getUniform("parallax");
    specularColorUniform = program->getUniform("specular_color");
    translucentColorUniform = program->getUniform("translucent_color");
    bonesUniform = program->getUniform("bones");
    fresnelUniform = program->getUniform("fresnel");
    lightColorUniform = program->getUniform("light_color");
    lightSpecularExponentUniform = program->getUniform("light_specular_exponent");
    lightRadiusUniform = program->getUniform("light_radius");
    // There is one program for each group size from 2 up, because the size is part of the shader
    // flags. Size 2 goes to slot 0 and size 3 to slot 1, the same count - 2 that bind uses to find
    // it.
    for (int count = 2; count <= maxLightGroup; ++count) {
        GroupProgram& group = groupPrograms[count - 2];
        // A null program leaves its slot unusable, and takesLightGroups then turns down groups of
        // every size.
        group.program = getShaderProgram(directVertexShader, directFragmentShader, flags | lightGroupFlags(count));
        if (group.program.isNull())
            continue;
        ShaderProgram& p = *group.program;
        group.diffuseMap = p.getUniform("diffuseMap");
        group.normalMap = p.getUniform("normalMap");
        group.specularMap = p.getUniform("specularMap");
        group.ambientMap = p.getUniform("ambientMap");
        group.parallax = p.getUniform("parallax");
        group.specularColor = p.getUniform("specular_color");
        group.translucentColor = p.getUniform("translucent_color");
        group.bones = p.getUniform("bones");
        group.fresnel = p.getUniform("fresnel");
        // The group programs name their light colours and radii in the plural, unlike the
        // single-light program, so these lookups cannot be shared with the ones above.
        group.lightColors = p.getUniform("light_colors");
        group.lightSpecularExponent = p.getUniform("light_specular_exponent");
        group.lightRadii = p.getUniform("light_radii");
    }
}

void PhongSkinIlluminationModel::buildProgram() {
    // The flag has to be on the owner before the base method runs, since that is where the base
    // reads it. It stays set there, so whatever else reads the owner's flags sees it too. Without
    // an owner no skin flag is added.
    if (owner)
        owner->setFlags(owner->getFlags() | shaderSkin);
    PhongIlluminationModel::buildProgram();
}

void PhongIlluminationModel::sendSurfaceUniforms() const {
    DirectIlluminationModel::sendSurface(specularColorUniform, translucentColorUniform, parallaxUniform,
                                         fresnelUniform);
}

// The caller must have checked takesLightGroups, because the program handle is used here without a
// test.
void PhongIlluminationModel::bindGroup(GroupProgram& group) {
    // Comes first because glUniform calls write to the program that is current.
    group.program->bind();
    DirectIlluminationModel::sendSurface(group.specularColor, group.translucentColor, group.parallax, group.fresnel);
    sendLightGroup(group.lightRadii, group.lightColors);
    if (isSet(group.lightSpecularExponent))
        glUniform1fARB(group.lightSpecularExponent->location, specularExponent);
    setSkinAttributes(group.bones);
    setSampler(group.normalMap, 1);
    setSampler(group.specularMap, 2);
    setSampler(group.ambientMap, 3);
    setSampler(group.diffuseMap, 0);
    bindSurfaceMaps();
    bindOnUnitZero(diffuseMap);
}

// Binds the program with its light, skin, surface values and maps. It takes the group path only
// when the renderer has set 2 to maxLightGroup lights and every group program is usable; in all
// other cases it draws with the single-light program. Before buildProgram has run it does nothing.
void PhongIlluminationModel::bind() {
    if (program.isNull())
        return;
    // A group of lights set by the renderer draws in one pass.
    const int group = getCurrentLightGroupSize();
    if (group >= 2 && group <= maxLightGroup && takesLightGroups()) {
        // A group of 3 uses slot 1.
        bindGroup(groupPrograms[group - 2]);
        return;
    }
    program->bind();
    sendSurfaceUniforms();
    sendLight(lightRadiusUniform, lightColorUniform);
    if (isSet(lightSpecularExponentUniform))
        glUniform1fARB(lightSpecularExponentUniform->location, specularExponent);
    setSkinAttributes(bonesUniform);
    // These tell each sampler which unit to read; bindSurfaceMaps and bindOnUnitZero then put the
    // textures on those units.
    setSampler(normalMapUniform, 1);
    setSampler(specularMapUniform, 2);
    setSampler(ambientMapUniform, 3);
    setSampler(diffuseMapUniform, 0);
    bindSurfaceMaps();
    bindOnUnitZero(diffuseMap);
}

// All or nothing: one size whose program is missing or not linked turns down groups of every size,
// so the answer does not depend on the current group.
bool PhongIlluminationModel::takesLightGroups() const {
    for (const GroupProgram& group : groupPrograms)
        if (group.program.isNull() || !group.program->isLinked())
            return false;
    return true;
}

// The shorter form of bind for a following draw with the same program.
void PhongIlluminationModel::rebind() {
    // The group's uniforms are the renderer's to change between draws.
    if (getCurrentLightGroupSize() >= 2) {
        bind();
        return;
    }
    // When startRebind returns false nothing is sent.
    if (!startRebind())
        return;
    // Only the material's own values and maps are sent. The light, the bones and the sampler units
    // are not, so they must still be in place from an earlier bind of this program.
    sendSurfaceUniforms();
    if (useSpecular && isSet(lightSpecularExponentUniform))
        glUniform1fARB(lightSpecularExponentUniform->location, specularExponent);
    bindSurfaceMaps();
    bindOnUnitZero(diffuseMap);
}

// Builds the mask of vertex data the program needs, 0 while there is no program. It reads the
// flags the program was built with, not the model's present switches, so the mask fits the shader
// in use. Without shaderObjectNormal but with bones and an ambient map, 0xE3, 0x600 and 0x4
// combine to 0x6E7.
int PhongIlluminationModel::getVertexFormat() const {
    if (program.isNull())
        return 0;
    const std::uint32_t flags = program->getFeatureFlags();
    int format = (flags & shaderObjectNormal) ? 0x3 : 0xE3;
    // Goes by the uniform and not by shaderSkin, so the extra data is asked for only when the
    // program really has bones to set.
    if (isSet(bonesUniform))
        format |= 0x600;
    if (flags & shaderAmbient)
        format |= 0x4;
    return format;
}

} // namespace zv
