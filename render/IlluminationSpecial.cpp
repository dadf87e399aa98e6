// Particle, video, flat and anisotropic environment models.

#include "render/IlluminationSpecial.h"

#include "core/Clock.h"
#include "core/TextTokens.h"
#include "render/ChannelModel_local.h"
#include "render/GL.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"

namespace zv {

using namespace model_detail;

// Particles -----------------------------------------------------------------------------------

bool ParticleEnvironmentIlluminationModel::parseKey(const std::string& key, std::istream& in) {
    // Takes effect only on a DiffuseMap key that comes later, because the filter is chosen while
    // that key is read.
    if (key == "NoMipMap") {
        mipmapped = false;
        return true;
    }
    if (key == "DiffuseMap") {
        diffuseMap = readTexture(in);
        if (diffuseMap.isValid()) {
            diffuseMap->applyLowResolution(false);
            diffuseMap->setSRGB(true);
            // Sub-texture cells must not bleed into their neighbours.
            diffuseMap->setWrap(GL_CLAMP, GL_CLAMP, GL_REPEAT);
            // The filter, like the sRGB, wrap and compression settings, is given before
            // contextUpload so that the upload can use it.
            if (mipmapped)
                diffuseMap->setMipmapFilter(GL_LINEAR);
            diffuseMap->setCompressed(true, false, true);
            diffuseMap->contextUpload(true);
        }
        return true;
    }
    // Zero is raised to 1 because bind and rebind divide by this count. An unreadable number keeps
    // the earlier count, yet the key still counts as consumed.
    if (key == "SubTextureCount") {
        std::uint32_t count = 1;
        if (readUnsigned(in, count))
            subTextureCount = count == 0 ? 1 : count;
        return true;
    }
    // A key not handled above is tried as a shader uniform before the base sees it, so a uniform
    // wins over a base key of the same name. Repeats are not merged: both are kept and applied in
    // reading order, so the later value stands.
    MaterialUniform uniform;
    if (uniform.parse(key, in)) {
        extraUniforms.push_back(uniform);
        return true;
    }
    return EnvironmentIlluminationModel::parseKey(key, in);
}

bool ParticleEnvironmentIlluminationModel::writeKeys(std::ostream& out) const {
    EnvironmentIlluminationModel::writeKeys(out);
    out << "\tSubTextureCount " << subTextureCount << '\n';
    for (const MaterialUniform& uniform : extraUniforms)
        uniform.write(out);
    return true;
}

// Shared by sparks and sprites, which differ in their vertex and geometry shaders but use one
// fragment shader. Particles enter as points, and the geometry shader may emit a strip of up to
// four vertices, enough for one quad.
void ParticleEnvironmentIlluminationModel::chooseProgram(const char* vertexFile, const char* geometryFile) {
    program = getShaderProgramWithGeometry(vertexFile, "base/shaders/apexParticle.frag", geometryFile,
                                           owner ? owner->getFlags() : 0, GL_POINTS, GL_TRIANGLE_STRIP, 4);
    diffuseMapUniform = program->getUniform("diffuseMap");
}

// Needs the program from chooseProgram, so buildProgram calls it afterwards. The uniforms are tied
// to that program and must be attached again whenever it is replaced.
void ParticleEnvironmentIlluminationModel::attachExtraUniforms() {
    subTextureSizeUniform = program->getUniform("subTextureSize");
    for (MaterialUniform& uniform : extraUniforms)
        uniform.attach(program);
}

void ParticleEnvironmentIlluminationModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    setSampler(diffuseMapUniform, 0);
    bindOnUnitZero(diffuseMap);
    // The derived model's step comes after program->bind because glUniform calls write to the
    // current program. rebind does not repeat it, so the culling state or average light set here
    // carries over to the following surfaces.
    bindOwn();
    // The size of one cell as a fraction of the texture: a count of 4 gives 0.25.
    if (isSet(subTextureSizeUniform))
        glUniform1fARB(subTextureSizeUniform->location, 1.0f / static_cast<float>(subTextureCount));
    for (const MaterialUniform& uniform : extraUniforms)
        uniform.apply();
}

void ParticleEnvironmentIlluminationModel::rebind() {
    if (!startRebind())
        return;
    // Binds on whichever unit is active, so it relies on unit 0 having been left active.
    if (diffuseMap.isValid())
        diffuseMap->bind();
    if (isSet(subTextureSizeUniform))
        glUniform1fARB(subTextureSizeUniform->location, 1.0f / static_cast<float>(subTextureCount));
    for (const MaterialUniform& uniform : extraUniforms)
        uniform.apply();
}

void SparkEnvironmentIlluminationModel::buildProgram() {
    chooseProgram("base/shaders/apexSpark.vert", "base/shaders/apexSpark.geo");
    attachExtraUniforms();
}

void SparkEnvironmentIlluminationModel::bindOwn() {
    // Spark strips face either way as they turn.
    glDisable(GL_CULL_FACE);
}

// Undoes bindOwn. It turns culling on outright instead of restoring an earlier state, so culling
// is taken to be on outside spark drawing.
void SparkEnvironmentIlluminationModel::unbind() {
    glEnable(GL_CULL_FACE);
}

void SpriteEnvironmentIlluminationModel::buildProgram() {
    chooseProgram("base/shaders/apexParticle.vert", "base/shaders/apexParticle.geo");
    averageLightUniform = program->getUniform("averageLight");
    attachExtraUniforms();
}

void SpriteEnvironmentIlluminationModel::bindOwn() {
    if (isSet(averageLightUniform))
        glUniform4fvARB(averageLightUniform->location, 1, getAverageLightColor());
}

// Video screens ---------------------------------------------------------------------------------

namespace {

// One clock serves all video screens. The first animated screen bound after a reset starts it, and
// each screen keeps its own lastTime against it.
bool videoClockRunning = false;
double videoClockStart = 0.0;

} // namespace

// Just drops the flag; the new start time is taken at the next bind of an animated screen.
void resetVideoClock() {
    videoClockRunning = false;
}

bool VideoEnvironmentIlluminationModel::parseKey(const std::string& key, std::istream& in) {
    if (EnvironmentIlluminationModel::parseKey(key, in))
        return true;
    // The scan lines are kept in diffuseMap, so on a video screen that member is the overlay on
    // unit 1 and not the picture, which goes on unit 0.
    if (key == "ScanLines") {
        diffuseMap = readTexture(in);
        if (diffuseMap.isValid()) {
            diffuseMap->setMipmapFilter(GL_LINEAR);
            diffuseMap->contextUpload(true);
        }
        return true;
    }
    if (key == "StaticImage") {
        staticImage = readTexture(in);
        if (staticImage.isValid()) {
            staticImage->setMaxAnisotropy(8.0f);
            staticImage->contextUpload(true);
        }
        return true;
    }
    // The values follow in a fixed order: base name, frame count, length. A count of -1 becomes
    // 4294967295 in the cast below.
    if (key == "AnimatedImage") {
        std::string base;
        std::int32_t frames = 0;
        float length = 1.0f;
        readToken(in, base);
        readInt(in, frames);
        readFloat(in, length);
        // A negative count is refused as too big.
        animatedImage = AnimatedTexture::load(base, static_cast<std::uint32_t>(frames));
        // If loading failed, the key is still consumed and bind falls back to the next picture
        // source. Single frames may be missing and are skipped; the others get their compression
        // setting before the upload.
        if (animatedImage.isValid()) {
            for (std::uint32_t i = 0; i < animatedImage->getFrameCount(); ++i)
                if (Ref<Texture> frame = animatedImage->getFrame(i); frame.isValid())
                    frame->setCompressed(true, false, true);
            animatedImage->contextUpload(true);
            animatedImage->setLength(length);
        }
        return true;
    }
    return false;
}

bool VideoEnvironmentIlluminationModel::writeKeys(std::ostream& out) const {
    EnvironmentIlluminationModel::writeKeys(out);
    writeTextureLine(out, "ScanLines", diffuseMap);
    return true;
}

void VideoEnvironmentIlluminationModel::buildProgram() {
    program = getShaderProgram("base/shaders/videoscreen.vert", "base/shaders/videoscreen.frag",
                               owner ? owner->getFlags() : 0);
    imageUniform = program->getUniform("image");
    scanlinesUniform = program->getUniform("scanlines");
    bonesUniform = program->getUniform("bones");
    // The last resort when a screen has no picture at all, so that unit 0 does not go on showing
    // the texture of an earlier surface.
    blackImage = getTexture(blackTexturePath, true);
    if (blackImage.isValid())
        blackImage->contextUpload(true);
}

void VideoEnvironmentIlluminationModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    setActiveTextureUnit(GL_TEXTURE1);
    setSampler(scanlinesUniform, 1);
    if (diffuseMap.isValid())
        diffuseMap->bind();
    // The picture binds below do not choose a unit themselves, so unit 0 must be made active after
    // the scan lines have been bound on unit 1.
    setActiveTextureUnit(GL_TEXTURE0);
    setSampler(imageUniform, 0);
    // The first valid source wins: animation, still image, video texture, then black. The video
    // texture is asked for only when the screen has no image of its own.
    if (animatedImage.isValid()) {
        if (!videoClockRunning) {
            videoClockRunning = true;
            videoClockStart = getGameTime();
        }
        // Each screen advances by the time since its own previous bind.
        const float elapsed = static_cast<float>(getGameTime() - videoClockStart);
        // With the clock started at 50.0, a bind at 50.5 after one at 50.0 steps by 0.5. If the
        // screen is next bound at 53.0, it catches up with a single step of 2.5. The subtraction
        // of the start is done in double before narrowing, which keeps small steps exact enough
        // late in a long game.
        const float step = elapsed - lastTime;
        lastTime = elapsed;
        animatedImage->update(step);
        animatedImage->bind();
    } else if (staticImage.isValid()) {
        staticImage->bind();
    } else if (Ref<Texture> camera = getVideoTexture(); camera.isValid()) {
        camera->bind();
    } else if (blackImage.isValid()) {
        blackImage->bind();
    }
    setSkinAttributes(bonesUniform);
}

// Before buildProgram the bones uniform is unset, so the answer is 0x3.
int VideoEnvironmentIlluminationModel::getVertexFormat() const {
    return isSet(bonesUniform) ? 0x603 : 0x3;
}

// Flat ---------------------------------------------------------------------------------------------

void FlatEnvironmentIlluminationModel::buildProgram() {
    program = getShaderProgram("base/shaders/passthrough.vert", "base/shaders/passthrough.frag",
                               owner ? owner->getFlags() : 0);
    diffuseMapUniform = program->getUniform("diffuseMap");
    bonesUniform = program->getUniform("bones");
}

void FlatEnvironmentIlluminationModel::bind() {
    if (program.isNull())
        return;
    program->bind();
    setSampler(diffuseMapUniform, 0);
    setSkinAttributes(bonesUniform);
    bindOnUnitZero(diffuseMap);
}

void FlatEnvironmentIlluminationModel::rebind() {
    if (!startRebind())
        return;
    if (diffuseMap.isValid())
        diffuseMap->bind();
}

// Asks the program's feature flags instead of the bones uniform, and either skinning bit is
// enough. Without a program the flags count as 0 and the format is 0x3.
int FlatEnvironmentIlluminationModel::getVertexFormat() const {
    const std::uint32_t flags = program.isValid() ? program->getFeatureFlags() : 0;
    return (flags & (shaderVertexSkin | shaderVertexSkinSimple)) ? 0x603 : 0x3;
}

// Anisotropic ----------------------------------------------------------------------------------------

void AnisotropicEnvironmentIlluminationModel::buildProgram() {
    // The base takes its flags from the owner, so the anisotropic bit is lent to the owner for the
    // length of that call. The saved value is put back afterwards so that other programs built for
    // the material do not pick the bit up. Without an owner there is nowhere to put the bit, and
    // the base builds without it.
    if (owner) {
        const std::uint32_t flags = owner->getFlags();
        owner->setFlags(flags | shaderAniso);
        PhongEnvironmentIlluminationModel::buildProgram();
        owner->setFlags(flags);
    } else {
        PhongEnvironmentIlluminationModel::buildProgram();
    }
    // Cleared when there is no program, so that no uniform of an earlier one is kept.
    tangentMapUniform = program.isValid() ? program->getUniform("tangentMap") : Ref<ShaderUniform>();
}

// Runs after the base has bound its own textures, so it replaces whatever was on unit 3. Without a
// direction map nothing is touched.
void AnisotropicEnvironmentIlluminationModel::bindTangentMap() {
    if (directionMap.isNull())
        return;
    setSampler(tangentMapUniform, 3);
    bindOnUnit(3, directionMap);
    // Later binds that do not choose a unit expect unit 0 to be active.
    setActiveTextureUnit(GL_TEXTURE0);
}

void AnisotropicEnvironmentIlluminationModel::bind() {
    PhongEnvironmentIlluminationModel::bind();
    bindTangentMap();
}

// The direction map belongs to the surface, so it is bound again here as well; otherwise the
// previous surface's map would stay on unit 3.
void AnisotropicEnvironmentIlluminationModel::rebind() {
    PhongEnvironmentIlluminationModel::rebind();
    bindTangentMap();
}

} // namespace zv
