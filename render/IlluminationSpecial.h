#pragma once
// Environment-channel models (channel 2) that draw special surfaces.
//
// SparkEnvironmentIlluminationModel ("SparkEnvironment") and
// SpriteEnvironmentIlluminationModel ("SpriteEnvironment") draw particle
// systems: the particle buffers arrive as points, and a geometry shader
// expands each point into a rectangle showing one cell of a grid of
// sub-textures ("SubTextureCount" cells across). Their blocks may hand the
// program extra uniforms ("Uniform1" ... "Uniform4", render/MaterialUniform.h).
// Sparks are drawn without face culling.
//
// VideoEnvironmentIlluminationModel ("VideoEnvironment") draws a screen under
// a scan-line texture: an animated image ("AnimatedImage base frames
// seconds"), else a still image ("StaticImage"), else the live video-camera
// picture, else black. All video screens share one clock.
//
// FlatEnvironmentIlluminationModel ("FlatEnvironment") draws the diffuse map
// unlit. AnisotropicEnvironmentIlluminationModel ("AnisotropicEnvironment")
// is the Phong environment model under ANISO, with the direction map as the
// tangent map on unit 3; it chooses and binds its program through the Phong
// environment model, so it has one exactly when that model does.
//
// None but the anisotropic model makes a direct-light partner. Main thread
// only.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/AnimatedTexture.h"
#include "render/IlluminationEnvironment.h"
#include "render/MaterialUniform.h"

namespace zv {

// What the spark and sprite models share.
class ParticleEnvironmentIlluminationModel : public EnvironmentIlluminationModel {
public:
    void bind() override;
    void rebind() override;
    // Particle keys, then the environment keys.
    bool parseKey(const std::string& key, std::istream& in) override;
    int getVertexFormat() const override { return 0x119; }
    bool writeKeys(std::ostream& out) const override;

    // Cleared by "NoMipMap"; only a DiffuseMap read after it is affected.
    bool mipmapped = true;
    Ref<ShaderUniform> diffuseMapUniform;
    Ref<ShaderUniform> subTextureSizeUniform;
    // Never 0.
    std::uint32_t subTextureCount = 1;
    std::vector<MaterialUniform> extraUniforms;

protected:
    // The program of the files, with "diffuseMap" as its first uniform
    // record; the caller looks its own uniforms up next.
    void chooseProgram(const char* vertexFile, const char* geometryFile);
    // After the caller's own uniforms.
    void attachExtraUniforms();
    // Sprite: the average light; spark: culling off.
    virtual void bindOwn() {}
};

class SparkEnvironmentIlluminationModel : public ParticleEnvironmentIlluminationModel {
public:
    // Face culling back on.
    void unbind() override;
    const char* getName() const override { return "SparkEnvironment"; }
    int getTypeID() const override { return 43; }
    void buildProgram() override;

protected:
    void bindOwn() override;
};

class SpriteEnvironmentIlluminationModel : public ParticleEnvironmentIlluminationModel {
public:
    const char* getName() const override { return "SpriteEnvironment"; }
    int getTypeID() const override { return 42; }
    void buildProgram() override;

    Ref<ShaderUniform> averageLightUniform;

protected:
    void bindOwn() override;
};

class VideoEnvironmentIlluminationModel : public EnvironmentIlluminationModel {
public:
    void bind() override;
    const char* getName() const override { return "VideoEnvironment"; }
    int getTypeID() const override { return 40; }
    // The environment keys, then ScanLines, StaticImage and AnimatedImage.
    bool parseKey(const std::string& key, std::istream& in) override;
    void buildProgram() override;
    int getVertexFormat() const override;
    // The environment lines and ScanLines; the images are not written.
    bool writeKeys(std::ostream& out) const override;

    // The scan-line texture is the diffuse map.
    Ref<ShaderUniform> imageUniform;
    Ref<ShaderUniform> scanlinesUniform;
    Ref<ShaderUniform> bonesUniform;
    Ref<AnimatedTexture> animatedImage;
    Ref<Texture> staticImage;
    Ref<Texture> blackImage;
    // Seconds of the shared video clock at this model's previous bind.
    float lastTime = 0.0f;
};

// The video screens' shared clock starts at the first bind of any screen;
// tests stop it so that the next bind starts it again.
void resetVideoClock();

class FlatEnvironmentIlluminationModel : public EnvironmentIlluminationModel {
public:
    void bind() override;
    void rebind() override;
    const char* getName() const override { return "FlatEnvironment"; }
    int getTypeID() const override { return 39; }
    void buildProgram() override;
    int getVertexFormat() const override;

    Ref<ShaderUniform> diffuseMapUniform;
    Ref<ShaderUniform> bonesUniform;
};

class AnisotropicEnvironmentIlluminationModel : public PhongEnvironmentIlluminationModel {
public:
    void bind() override;
    void rebind() override;
    const char* getName() const override { return "AnisotropicEnvironment"; }
    int getTypeID() const override { return 35; }
    // The Phong environment program with ANISO; the material's own word is
    // left without it.
    void buildProgram() override;

    Ref<ShaderUniform> tangentMapUniform;

private:
    void bindTangentMap();
};

constexpr const char* blackTexturePath = "base/texturelib/black.tga";

} // namespace zv
