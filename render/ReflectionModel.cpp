// The reflection models: their keys and lines, programs and binding.

#include "render/ReflectionModel.h"

#include "core/TextTokens.h"
#include "render/ChannelModel_local.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"

namespace zv {

using namespace model_detail;

// Returns true for a key it knows and false for a foreign one. The base class gets the first look,
// so a key it accepts never reaches the tests below. The simple and red-dot models inherit this
// unchanged.
bool ReflectionModel::parseKey(const std::string& key, std::istream& in) {
    if (ChannelModel::parseKey(key, in))
        return true;
    if (key == "ReflectionMap") {
        reflectionMap = readTexture(in);
        return true;
    }
    if (key == "NormalMap") {
        normalMap = readTexture(in);
        return true;
    }
    if (key == "Fresnel") {
        readFloat(in, fresnel);
        return true;
    }
    if (key == "Intensity") {
        readFloat3(in, intensity);
        return true;
    }
    return false;
}

// Base lines come first, then this class's own, under the same key names parseKey() accepts, so
// that a written material can be read again.
bool ReflectionModel::writeKeys(std::ostream& out) const {
    ChannelModel::writeKeys(out);
    writeTextureLine(out, "ReflectionMap", reflectionMap);
    writeTextureLine(out, "NormalMap", normalMap);
    out << "\tFresnel " << exactText(fresnel) << '\n';
    writeFloat3(out, "Intensity", intensity);
    return true;
}

// Simple ------------------------------------------------------------------------------

void SimpleReflectionModel::buildProgram() {
    program = getShaderProgram("base/shaders/reflection.vert", "base/shaders/reflection.frag", 0);
    eyeToSkyUniform = program->getUniform("L");
    reflectionTextureUniform = program->getUniform("reflection_texture");
}

void SimpleReflectionModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    // The widest cone: a soft, blurred mirror.
    setSampler(reflectionTextureUniform, 0);
    // The sampler was set to unit 0 just above, so the map has to be bound there.
    bindOnUnitZero(getSpecularIrradianceMap(120.0f, false));
    sendRotation(eyeToSkyUniform, getEyeToSkyMatrix());
}

// Red dot -----------------------------------------------------------------------------

void RedDotReflectionModel::buildProgram() {
    dotTexture = getTexture(redDotTexturePath, true);
    if (dotTexture.isValid()) {
        // Clamping in both directions keeps the dot from repeating across the glass when
        // coordinates leave 0..1.
        dotTexture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT);
        dotTexture->contextUpload(true);
    }
    program = getShaderProgram("base/shaders/reddot.vert", "base/shaders/reddot.frag",
                               owner ? owner->getFlags() : 0);
    eyeToSkyUniform = program->getUniform("L");
    aspectUniform = program->getUniform("aspect");
    reflectionTextureUniform = program->getUniform("reflection_texture");
    crosshairTextureUniform = program->getUniform("crosshair_texture");
    bonesUniform = program->getUniform("bones");
}

void RedDotReflectionModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    // Sampler numbers and units go in pairs: the dot on unit 1, the reflection on unit 0. Changing
    // one side alone makes the shader sample the wrong texture.
    setSampler(crosshairTextureUniform, 1);
    setActiveTextureUnit(GL_TEXTURE1);
    if (dotTexture.isValid())
        dotTexture->bind();
    setSampler(reflectionTextureUniform, 0);
    bindOnUnitZero(getSpecularIrradianceMap(40.0f, false));
    sendRotation(eyeToSkyUniform, getEyeToSkyMatrix());
    if (isSet(aspectUniform)) {
        const AppSettings& settings = getAppSettings();
        // A height of 0 gives an aspect of 1 instead of a division by zero.
        const float aspect = settings.height ? float(settings.width) / float(settings.height) : 1.0f;
        glUniform1fARB(aspectUniform->location, aspect);
    }
    // The sight's glass tints what lies behind it.
    glBlendColor(0.595f, 0.85f, 0.833f, 1.0f);
    // The result is the reflection plus the background times the constant colour: a white
    // background becomes 0.595, 0.85, 0.833 before the reflection is added.
    glBlendFunc(GL_ONE, GL_CONSTANT_COLOR);
    setSkinAttributes(bonesUniform);
}

void RedDotReflectionModel::rebind() {
    startRebind();
}

// The blend colour set by bind() stays behind, but these factors do not read it.
void RedDotReflectionModel::unbind() {
    glBlendFunc(GL_ONE, GL_ONE);
}

int RedDotReflectionModel::getVertexFormat() const {
    // Read from the built program and not from the owner, so before buildProgram() this reports
    // the unskinned 0x21. Either skinning flag adds 0x600, giving 0x621.
    const std::uint32_t flags = program.isValid() ? program->getFeatureFlags() : 0;
    return (flags & (shaderVertexSkin | shaderVertexSkinSimple)) ? 0x621 : 0x21;
}

} // namespace zv
