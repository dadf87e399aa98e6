// The refraction models: their keys and lines, programs and binding.

#include "render/RefractionModel.h"

#include <cmath>

#include "core/TextTokens.h"
#include "render/ChannelModel_local.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"

namespace zv {

using namespace model_detail;

namespace {

// Maps read by the refraction models: each prepared for its use, uploaded,
// and its CPU copy dropped.
enum class MapUse { plain, mask, diffuse, specular, normal };

// Reads the texture from the key's line and sets it up for the given use. A null texture is
// returned as it is, before any setting touches it.
Ref<Texture> readRefractionMap(std::istream& in, MapUse use) {
    Ref<Texture> texture = readTexture(in);
    if (texture.isNull())
        return texture;
    switch (use) {
    case MapUse::plain:
        texture->applyLowResolution(false);
        break;
    case MapUse::mask:
        // A mask must not wrap: with clamping, coordinates outside 0..1 take the border texels
        // instead of the opposite side.
        texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
        texture->applyLowResolution(false);
        break;
    case MapUse::diffuse:
        texture->applyLowResolution(false);
        // Of these maps the diffuse one alone is marked sRGB, as it holds colour; the specular and
        // normal cases leave that setting untouched.
        texture->setSRGB(true);
        texture->setCompressed(true, false, true);
        texture->setMipmapFilter(GL_LINEAR);
        break;
    case MapUse::specular:
        texture->applyLowResolution(false);
        texture->setCompressed(true, false, true);
        texture->setMipmapFilter(GL_LINEAR);
        break;
    case MapUse::normal:
        texture->applyLowResolution(false);
        texture->setNormalMap(true);
        texture->setMipmapFilter(GL_LINEAR);
        break;
    }
    // Comes after the switch so that the settings are in place when the image goes to GL.
    texture->contextUpload(true);
    return texture;
}

} // namespace

// Each level asks its base first and then tries its own keys, so for the portal model a key passes
// through ChannelModel, this class and PortalRefractionModel in that order. False means that no
// level so far knew the key.
bool RefractionModel::parseKey(const std::string& key, std::istream& in) {
    if (ChannelModel::parseKey(key, in))
        return true;
    if (key == "RefractionMap") {
        refractionMap = readRefractionMap(in, MapUse::plain);
        return true;
    }
    return false;
}

bool RefractionModel::writeKeys(std::ostream& out) const {
    ChannelModel::writeKeys(out);
    writeTextureLine(out, "RefractionMap", refractionMap);
    return true;
}

// Portal ----------------------------------------------------------------------------------

bool PortalRefractionModel::parseKey(const std::string& key, std::istream& in) {
    if (RefractionModel::parseKey(key, in))
        return true;
    if (key == "Mask") {
        mask = readRefractionMap(in, MapUse::mask);
        return true;
    }
    if (key == "InnerColor") {
        readFloat3(in, innerColor);
        return true;
    }
    if (key == "OuterColor") {
        readFloat3(in, outerColor);
        return true;
    }
    return false;
}

bool PortalRefractionModel::writeKeys(std::ostream& out) const {
    RefractionModel::writeKeys(out);
    writeTextureLine(out, "Mask", mask);
    writeFloat3(out, "InnerColor", innerColor);
    writeFloat3(out, "OuterColor", outerColor);
    return true;
}

void PortalRefractionModel::buildProgram() {
    // Always built for flag word 0, whatever the owner's flags are. The uniforms are looked up
    // once here and kept for bind(), which tests each with isSet() before sending a value.
    program = getShaderProgram("base/shaders/portal.vert", "base/shaders/portal.frag", 0);
    dirMapUniform = program->getUniform("dirMap");
    backgroundUniform = program->getUniform("background");
    offsetUniforms[0] = program->getUniform("offset0");
    offsetUniforms[1] = program->getUniform("offset1");
    offsetUniforms[2] = program->getUniform("offset2");
    amplitudeUniform = program->getUniform("amplitude");
    frequencyUniform = program->getUniform("freq");
    innerColorUniform = program->getUniform("innerColor");
    outerColorUniform = program->getUniform("outerColor");
}

void PortalRefractionModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    // Three swirl layers turning at different rates around the same phase.
    const float angles[3] = {5.0f * speed + phase, 2.0f * speed + phase, phase};
    // Each offset lies on a circle of radius 0.2. With speed 1 and phase 0 the angles are 5, 2 and
    // 0 radians, so the third offset is (0, 0.2). That third angle does not depend on speed at
    // all.
    for (int i = 0; i < 3; ++i)
        if (isSet(offsetUniforms[i]))
            glUniform2fARB(offsetUniforms[i]->location, 0.2f * std::sin(angles[i]),
                           0.2f * std::cos(angles[i]));
    if (isSet(innerColorUniform))
        glUniform3fARB(innerColorUniform->location, innerColor[0], innerColor[1], innerColor[2]);
    if (isSet(outerColorUniform))
        glUniform3fARB(outerColorUniform->location, outerColor[0], outerColor[1], outerColor[2]);
    if (isSet(amplitudeUniform))
        glUniform1fARB(amplitudeUniform->location, amplitude);
    if (isSet(frequencyUniform))
        glUniform1fARB(frequencyUniform->location, frequency);
    // The refraction texture goes on unit 1 as the background, and the material's own map on unit
    // 0 as dirMap.
    setSampler(backgroundUniform, 1);
    setActiveTextureUnit(GL_TEXTURE1);
    if (Ref<Texture> background = getRefractionTexture(); background.isValid())
        background->bind();
    setSampler(dirMapUniform, 0);
    bindOnUnitZero(refractionMap);
}

// Resets the texture matrix of the active unit and ends in modelview mode, so that matrix calls
// made afterwards do not land on the texture matrix.
void PortalRefractionModel::unbind() {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// Complex ---------------------------------------------------------------------------------

bool ComplexRefractionModel::parseKey(const std::string& key, std::istream& in) {
    if (RefractionModel::parseKey(key, in))
        return true;
    if (key == "DiffuseMap") {
        diffuseMap = readRefractionMap(in, MapUse::diffuse);
        return true;
    }
    if (key == "SpecularMap") {
        specularMap = readRefractionMap(in, MapUse::specular);
        return true;
    }
    if (key == "NormalMap") {
        normalMap = readRefractionMap(in, MapUse::normal);
        return true;
    }
    if (key == "Refraction") {
        // The file holds hundredths: "Refraction 5" stores 0.05. The value starts from the current
        // amount, and the amount is replaced only when a number was read.
        float value = refractionAmount * 100.0f;
        if (readFloat(in, value))
            refractionAmount = value * 0.01f;
        return true;
    }
    if (key == "Fresnel") {
        readFloat(in, fresnel);
        return true;
    }
    if (key == "SpecularColor") {
        readFloat3(in, specularColor);
        return true;
    }
    if (key == "SpecularExponent") {
        readFloat(in, specularExponent);
        return true;
    }
    // A bare key without a value: its presence switches the fade on, and no key switches it off.
    if (key == "UseVertexFade") {
        useVertexFade = true;
        return true;
    }
    return false;
}

bool ComplexRefractionModel::writeKeys(std::ostream& out) const {
    RefractionModel::writeKeys(out);
    writeTextureLine(out, "DiffuseMap", diffuseMap);
    writeTextureLine(out, "NormalMap", normalMap);
    writeTextureLine(out, "SpecularMap", specularMap);
    writeFloat3(out, "SpecularColor", specularColor);
    out << "\tFresnel " << exactText(fresnel) << '\n';
    out << "\tSpecularExponent " << exactText(specularExponent) << '\n';
    // The key is in hundredths; without this line a re-written material
    // would fall back to the default amount.
    out << "\tRefraction " << refractionAmount * 100.0f << '\n';
    // Written only when set, since reading the line back in would turn the fade on.
    if (useVertexFade)
        out << "\tUseVertexFade\n";
    return true;
}

void ComplexRefractionModel::buildProgram() {
    // The flag word picks the shader variant. It starts from the owner's flags, or 0 without an
    // owner, and adds what this model needs. Changing the fade or the maps later has no effect on
    // the program until this runs again.
    std::uint32_t flags = owner ? owner->getFlags() : 0;
    if (useVertexFade)
        flags |= shaderGeneric0;
    // One missing map is enough: a model with a diffuse map but no specular map gets the same
    // variant as one with neither.
    if (diffuseMap.isNull() || specularMap.isNull())
        flags |= shaderGeneric1;
    program =
        getShaderProgram("base/shaders/refract_complex.vert", "base/shaders/refract_complex.frag", flags);
    // A name's position is its slot in uniforms, and the slots 0 to 8 are also the texture units
    // bind() uses. A name inserted among the samplers shifts both.
    static const char* const names[uniformCount] = {
        "diffuseMap", "normalMap", "specularMap", "shadowMap", "refractionMap",     "lightDIM",
        "shadowDIM",  "lightSIM",  "shadowSIM",   "fresnel",   "refraction_amount", "specular_color",
        "L",          "S",         "shadowFade",  "bones",
    };
    // The order the program's records are made in.
    static const int order[uniformCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 9, 10, 12, 13, 14, 15};
    // Only the lookup order differs from the slot order: specular_color (11) is asked for before
    // fresnel (9) and refraction_amount (10), yet each result still lands in its own slot.
    for (int index : order)
        uniforms[index] = program->getUniform(names[index]);
}

void ComplexRefractionModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    // The index is the texture unit, so this list must stay in step with the sampler names in
    // buildProgram(). Entry 0 is an empty placeholder, because the diffuse map is bound after the
    // loop. The two specular maps are chosen by the exponent at each bind, so a changed exponent
    // needs no rebuild.
    const Ref<Texture> maps[] = {
        Ref<Texture>(),
        normalMap,
        specularMap,
        getShadowMap(),
        getRefractionTexture(),
        getIrradianceMap(false),
        getIrradianceMap(true),
        getSpecularIrradianceMap(specularExponent, false),
        getSpecularIrradianceMap(specularExponent, true),
    };
    // Covers units 1 to 8, pointing each sampler at the unit of the same number.
    for (int unit = 1; unit <= uShadowSIM; ++unit) {
        setSampler(uniforms[unit], unit);
        bindOnUnit(static_cast<std::uint32_t>(unit), maps[unit]);
    }
    // Last, so that unit 0 is left active when the diffuse map is present.
    setSampler(uniforms[uDiffuseMap], 0);
    bindOnUnit(0, diffuseMap);
    if (isSet(uniforms[uRefractionAmount]))
        glUniform1fARB(uniforms[uRefractionAmount]->location, refractionAmount);
    if (isSet(uniforms[uFresnel]))
        glUniform1fARB(uniforms[uFresnel]->location, fresnel);
    if (isSet(uniforms[uSpecularColor]))
        glUniform3fARB(uniforms[uSpecularColor]->location, specularColor[0], specularColor[1],
                       specularColor[2]);
    sendEnvironmentFrame(uniforms[uEyeToSky], uniforms[uEyeToShadow], uniforms[uShadowFade]);
    setSkinAttributes(uniforms[uBones]);
}

int ComplexRefractionModel::getVertexFormat() const {
    // The fade adds 0x100 to the base 0xE3, and skinning adds 0x600; a skinned model with fade
    // gives 0x7E3. The fade bit has to agree with the flag buildProgram() sets, since both follow
    // useVertexFade.
    int format = useVertexFade ? 0x1E3 : 0xE3;
    // Without an owner the format is the unskinned one, matching the flag word 0 that
    // buildProgram() starts from in that case.
    if (owner && (owner->getFlags() & shaderVertexSkin))
        format |= 0x600;
    return format;
}

} // namespace zv
