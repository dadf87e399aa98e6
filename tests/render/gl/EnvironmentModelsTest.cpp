// The Phong, simple, skin and wireframe environment models and the glow
// models against the GL driver: program words and vertex arrays for the key
// combinations, what bind and rebind leave on each texture unit, the direct
// partners they make, and the key lines they write.

#include "render/IlluminationEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/LogChannel.h"
#include "core/Startup.h"
#include "render/GL.h"
#include "render/GlowModel.h"
#include "render/IlluminationLayered.h"
#include "render/IlluminationSpecial.h"
#include "render/Material.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/SuiteGLContext.h"
#include "tests/support/TestFolder.h"
#include "TestMaterials.h"

namespace {

using zv::Material;
using zv::Ref;
using zv::test::LogCapture;

using zv::test::flatNormal;
using zv::test::grey;
using zv::test::halves;
using zv::test::materials;
using zv::test::orange;

// A small uploaded texture, separate for each call, so that the binding tests can tell by GL name
// which map sits on a unit.
Ref<zv::Texture> renderTarget() {
    Ref<zv::Texture> t = zv::createTexture(4, 4, GL_RGBA, true, 2);
    t->contextUpload(false);
    return t;
}

// The 2D texture bound on a unit.
GLuint boundOn(int unit) {
    // The binding query answers for the active unit, so the unit is selected first. Unit 0 is
    // active afterwards, whichever was active before.
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    glActiveTexture(GL_TEXTURE0);
    return static_cast<GLuint>(name);
}

GLint samplerUnit(const Ref<zv::ShaderProgram>& program, const Ref<zv::ShaderUniform>& uniform) {
    // A failed query leaves the value alone, and -1 matches no unit.
    GLint unit = -1;
    // The value is read from the program object itself, which need not be the current program.
    glGetUniformivARB(program->getProgramObject(), uniform->location, &unit);
    return unit;
}

// Parses material texts from memory and looks at the channel models they produce. Since programs,
// textures and the irradiance maps live in caches and globals outside the material, TearDown
// empties them, so that a test starts without what the one before it loaded or published.
class EnvironmentModelsTest : public zv::test::SuiteGLContext<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(context->ok()) << context->error();
        previous = std::filesystem::current_path();
        // Shader paths such as base/shaders/fog_sky.vert are relative, so the tests have to run
        // from the data folder.
        std::filesystem::current_path(std::string(CINDERVALE_TEST_DATA) + "/../../data");
        zv::textureCacheEnabled = false;
    }
    void TearDown() override {
        // Unbinding comes first, while the bound material and its program are still there.
        Material::unbindAll();
        zv::clearMaterialCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        // GL may give a deleted texture's name to a new one. A remembered binding would then look
        // current and the new texture would not be bound.
        zv::forgetBoundTextures();
        zv::setActiveTextureUnit(GL_TEXTURE0);
        zv::releaseRenderGlobals();
        // Pops whatever a test pushed, also when a failed assertion ended it before its own pop. A
        // level left over would put the ash bit into the programs of later tests.
        while (zv::popSediment()) {
        }
        std::filesystem::current_path(previous);
        zv::textureCacheEnabled = true;
    }
    // Gives back the material even when parsing fails, as a fatal assertion cannot be used in a
    // function that returns a value. Callers therefore check the channel before they use it.
    static Ref<Material> parsed(const std::string& text) {
        Ref<Material> material(new Material);
        EXPECT_TRUE(material->parse(text, "test.mat")) << text;
        return material;
    }
    // The key lines a model writes for itself, without the model name and braces around them; a
    // caller that wants to parse them again has to add those.
    static std::string lines(const zv::ChannelModel* m) {
        std::ostringstream out;
        m->writeKeys(out);
        return out.str();
    }

    // The working directory found by SetUp, put back by TearDown.
    std::filesystem::path previous;
};

// Every program variant the key combinations choose compiles and links
// under the driver (no "GLSL:" line on the error channel), with the word
// and the vertex arrays the shaders read.
TEST_F(EnvironmentModelsTest, KeyCombinationsChooseTheirWordsAndArrays) {
    // A material text with the exact feature word and vertex format it must lead to. Both are
    // compared whole, so an extra bit fails as surely as a missing one.
    struct Case {
        std::string text;
        std::uint32_t flags;
        int format;
    };
    const std::uint32_t ash = zv::shaderSediment;
    // Pushed before anything is parsed, as the ash bit is decided at parse time. The texts with
    // NoSediment show that a material can decline it.
    zv::pushSediment(1);
    // Neighbouring rows often differ in one key, which shows what that key adds. AmbientMap on the
    // anisotropic model turns the word 0x8100 into 0x8900 and the format 0xE3 into 0xE7, so it
    // adds 0x800 to the one and 0x4 to the other. UseSpecular on PhongSimpleEnvironment adds
    // nothing to the word: with UseRadiosity and a variation beside it, the word is 0x100000
    // alone.
    const Case cases[] = {
        {"PhongEnvironment { }", ash, 0xE3},
        {"NoSediment PhongEnvironment { }", 0, 0xE3},
        {"NoSediment PhongEnvironment { UseSpecular SpecularMap " + grey + " Fresnel 0.5 AmbientMap " + grey +
             " ClampDiffuse UseRadiosity SaturationVariation 0.1 0.1 0.1 }",
         0x100 | 0x200 | 0x20000 | 0x800 | 0x400000 | 0x100000 | 0x200000, 0xB | 0xE0 | 0x4 | 0x1000},
        // A specular map without UseSpecular is no mask.
        {"NoSediment PhongEnvironment { SpecularMap " + grey + " }", 0, 0xE3},
        {"PhongEnvironment { DiffuseMap " + orange + " DiffuseMap2 " + halves + " }", ash | 0x80000, 0x1E3},
        {"NoSediment PhongEnvironment { NormalMap " + flatNormal + " NormalMap2 " + flatNormal + " }", 0x80000,
         0x1E3},
        {"NoSediment PhongEnvironment { UseSpecular SpecularMap " + grey + " SpecularMap2 " + grey + " }",
         0x100 | 0x200 | 0x80000, 0x1E3},
        {"NoSediment ObjectSpaceNormalMaps PhongEnvironment { UseParallax Translucent DetailNormalMap " +
             flatNormal + " }",
         0x10000 | 0x400 | 0x4000000 | 0x40000, 0x3},
        // Three zeros are no variation.
        {"NoSediment PhongEnvironment { SaturationVariation 0 0 0 }", 0, 0xE3},
        {"VertexSkin SkinEnvironment { }", ash | 0x1000, 0x6E3},
        {"VertexSkin VertexSkinSimple SkinEnvironment { UseSpecular }", ash | 0x3100, 0x6E3},
        {"HardwareInstance PhongEnvironment { SaturationVariation 0.1 0 0 }", ash | 0x2000000 | 0x200000,
         0x16E3},
        {"NoSediment AnisotropicEnvironment { DirectionMap " + grey + " UseSpecular }", 0x8100, 0xE3},
        {"NoSediment AnisotropicEnvironment { DirectionMap " + grey + " UseSpecular AmbientMap " + grey + " }",
         0x8900, 0xE7},
        {"PhongSimpleEnvironment { DiffuseMap " + orange + " }", ash, 0x23},
        {"NoSediment PhongSimpleEnvironment { UseRadiosity UseSpecular SaturationVariation 0.1 0 0 }", 0x100000,
         0x102B},
        {"VertexSkin SkinSimpleEnvironment { }", ash | 0x1000, 0x623},
        {"HardwareInstance NoSediment SkinSimpleEnvironment { UseRadiosity }", 0x2100000, 0x62B},
    };
    // Opened before the first parse, because the programs are built while the texts are parsed.
    LogCapture errors(zv::errorLog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<Material> m = parsed(c.text);
        zv::ChannelModel* found = m->getChannel(zv::channelEnvironment);
        // Fatal, since the following lines use the model; the trace names the text that failed.
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(found->program.isValid());
        EXPECT_TRUE(found->program->isLinked());
        EXPECT_EQ(found->program->getFeatureFlags(), c.flags);
        EXPECT_EQ(found->getVertexFormat(), c.format);
    }
    // Checked once after the loop, so this covers the programs of the whole table.
    EXPECT_EQ(errors.text(), "");
    // The ash bit was fixed when the program was chosen.
    zv::popSediment();
    Ref<Material> m = parsed("PhongEnvironment { }");
    EXPECT_EQ(m->getChannel(2)->program->getFeatureFlags(), 0u);
}

// Each feature alone and all of them together build both environment
// programs; the sky program builds too.
TEST_F(EnvironmentModelsTest, EveryFeatureBitBuildsBothPrograms) {
    // Holds the plain word, the single bits and the combinations. They go straight to
    // getShaderProgram, so words that no material text leads to are compiled as well.
    std::vector<std::uint32_t> words = {0};
    std::uint32_t all = 0;
    // The loop takes shaderTranslucent as the highest feature bit. A bit added above it would not
    // be tried until this bound is moved.
    for (std::uint32_t bit = 1; bit <= zv::shaderTranslucent; bit <<= 1) {
        // This bit is not tried alone: it goes in below together with shaderVertexSkin, once with
        // nothing else and once with the other features.
        if (bit == zv::shaderVertexSkinSimple)
            continue;
        words.push_back(bit);
        all |= bit;
    }
    words.push_back(all);
    words.push_back(all | zv::shaderVertexSkinSimple);
    words.push_back(zv::shaderVertexSkin | zv::shaderVertexSkinSimple);
    // Opened before the programs are requested, so that compile messages land in it.
    LogCapture errors(zv::errorLog);
    for (std::uint32_t word : words) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(zv::getShaderProgram(zv::environmentVertexShader, zv::environmentFragmentShader, word)
                        ->isLinked());
        EXPECT_TRUE(
            zv::getShaderProgram(zv::environmentSimpleVertexShader, zv::environmentSimpleFragmentShader, word)
                ->isLinked());
    }
    EXPECT_TRUE(zv::getShaderProgram("base/shaders/fog_sky.vert", "base/shaders/fog_sky.frag", 0)->isLinked());
    EXPECT_EQ(errors.text(), "");
}

TEST_F(EnvironmentModelsTest, NamesTypesAndKeyLinesReadBack) {
    // The keys are the text between the braces; channel and type are the numbers the model must
    // report for itself.
    struct Case {
        const char* name;
        int channel, type;
        std::string keys;
    };
    const Case cases[] = {
        {"PhongEnvironment", 2, 33, "DiffuseMap " + orange + " UseSpecular ClampDiffuse UseRadiosity"},
        {"SkinEnvironment", 2, 34, "NormalMap " + flatNormal + " Translucent"},
        {"PhongSimpleEnvironment", 2, 36, "DiffuseMap " + orange + " UseRadiosity"},
        {"SkinSimpleEnvironment", 2, 37, "ClampDiffuse BlendMode Add"},
        {"BaboonAssEnvironment", 2, 41, "DiffuseMap " + orange},
        {"Glow", 5, 48, "GlowMap " + orange + " Color 1 0.5 0.25 1 BlendMode Add"},
        {"SimpleGlow", 5, 49, "Color 0 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each row, so a warning is reported under the name of the model that
        // caused it.
        LogCapture warnings(zv::warningLog);
        Ref<Material> m = parsed(std::string(c.name) + " {\n" + c.keys + "\n}\n");
        zv::ChannelModel* first = m->getChannel(c.channel);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->getName(), c.name);
        EXPECT_EQ(first->getTypeID(), c.type);
        EXPECT_EQ(first->getChannelIndex(), c.channel);
        // The round trip compares what is written with what is written after reading it back, not
        // with the keys of the table. A model may leave keys out, as Glow does with its map and
        // colour, and still pass here.
        const std::string written = lines(first);
        Ref<Material> back = parsed(std::string(c.name) + " {\n" + written + "}\n");
        ASSERT_NE(back->getChannel(c.channel), nullptr);
        EXPECT_EQ(lines(back->getChannel(c.channel)), written);
        EXPECT_FALSE(warnings.contains("Material:")) << warnings.text();
    }
    // The glow models write only the blend line; the map and colour stay.
    Ref<Material> glow = parsed("Glow { GlowMap " + orange + " Color 1 0.5 0.25 1 BlendMode Add }");
    // The map and colour are members of the glow model, so the base pointer has to be cast before
    // they can be read.
    auto* model = dynamic_cast<zv::GlowModel*>(glow->getChannel(5));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(lines(model), "\tBlendMode Add\n");
    ASSERT_TRUE(model->glowMap.isValid());
    EXPECT_EQ(model->glowMap->getName(), orange);
    EXPECT_EQ(model->color[2], 0.25f);
    // Glow has no shader program, so code that draws with a channel model must allow for an empty
    // program handle.
    EXPECT_TRUE(model->program.isNull());
    EXPECT_EQ(model->getVertexFormat(), 0x3);
    // Clamp and radiosity lines end with a line feed alone.
    EXPECT_NE(lines(parsed("PhongEnvironment { ClampDiffuse UseRadiosity }")->getChannel(2))
                  .find("\tClampDiffuse\n\tUseRadiosity\n"),
              std::string::npos);
}

TEST_F(EnvironmentModelsTest, DirectPartnersFollowTheEnvironmentModel) {
    // A blended surface gets no dynamic light.
    for (const char* name : {"PhongEnvironment", "SkinEnvironment", "PhongSimpleEnvironment", "SkinSimpleEnvironment"}) {
        // Parsing an environment model also fills channel 1 with a model for the lights, unless
        // the blend mode rules that out.
        Ref<Material> m = parsed(std::string(name) + " { BlendMode Alpha }");
        EXPECT_EQ(m->getChannel(1), nullptr) << name;
    }
    EXPECT_EQ(parsed("BaboonAssEnvironment { }")->getChannel(1), nullptr);

    // The partner takes over the specular switch and the exponent, but not the second diffuse map:
    // that handle stays empty although the text names one.
    Ref<Material> skin = parsed("SkinEnvironment { UseSpecular SpecularExponent 30 DiffuseMap2 " + halves + " }");
    auto* phongSkin = dynamic_cast<zv::PhongSkinIlluminationModel*>(skin->getChannel(1));
    ASSERT_NE(phongSkin, nullptr);
    EXPECT_TRUE(phongSkin->useSpecular);
    EXPECT_EQ(phongSkin->specularExponent, 30.0f);
    EXPECT_TRUE(phongSkin->diffuseMap2.isNull());
    EXPECT_TRUE(phongSkin->program.isValid());
    EXPECT_EQ(phongSkin->sortKey, 0u);

    Ref<Material> simple =
        parsed("SkinSimpleEnvironment { DiffuseMap " + orange + " AmbientMap " + grey + " AlphaTest 0.5 UseSpecular }");
    auto* direct = dynamic_cast<zv::PhongSimpleIlluminationModel*>(simple->getChannel(1));
    ASSERT_NE(direct, nullptr);
    auto* env = dynamic_cast<zv::EnvironmentIlluminationModel*>(simple->getChannel(2));
    // The handles themselves are compared: the partner shares the environment's texture and does
    // not hold a second copy of the picture.
    EXPECT_TRUE(direct->diffuseMap == env->diffuseMap);
    EXPECT_TRUE(direct->ambientMap == env->ambientMap);
    // The alpha limit is carried over, so the lights' draw can cut out the same texels as the
    // environment's draw.
    EXPECT_EQ(direct->alphaReference, 0.5f);
    // The text sets UseSpecular, yet the simple partner is made without it.
    EXPECT_FALSE(direct->useSpecular);
    EXPECT_TRUE(direct->program.isValid());
}

// Binding -----------------------------------------------------------------------------------------

TEST_F(EnvironmentModelsTest, PhongEnvironmentBindsEveryUnitAndItsSamplers) {
    // Has to come before the parse: without the ash bit in the program, the sediment sampler on
    // unit 13 would have no location to check.
    zv::pushSediment(1);
    Ref<zv::Texture> light = renderTarget(), shade = renderTarget(), shadow = renderTarget(), ash = renderTarget();
    // Five separate textures for the lit side and five for the shadowed side, so a model that
    // picks the wrong index, or swaps the two sets, shows a different GL name.
    Ref<zv::Texture> sims[5], shadowSims[5];
    for (int i = 0; i < 5; ++i) {
        sims[i] = renderTarget();
        shadowSims[i] = renderTarget();
    }
    // Bind takes these maps from the globals, so they have to be published before it. They are no
    // part of the material and may change between two binds.
    zv::setLightIrradianceMap(light);
    zv::setShadowIrradianceMap(shade);
    zv::setSpecularIrradianceMaps(false, sims[0], sims[1], sims[2], sims[3], sims[4]);
    zv::setSpecularIrradianceMaps(true, shadowSims[0], shadowSims[1], shadowSims[2], shadowSims[3], shadowSims[4]);
    zv::setShadowMap(shadow);
    zv::setSedimentTexture(ash);
    // Names a picture for each map key the table below expects, so that no unit of the fourteen is
    // left empty.
    Ref<Material> m = parsed("PhongEnvironment { DiffuseMap " + orange + " NormalMap " + flatNormal +
                             " SpecularMap " + grey + " AmbientMap " + grey + " DetailNormalMap " + flatNormal +
                             " DetailScale 4 DiffuseMap2 " + halves + " NormalMap2 " + flatNormal +
                             " SpecularMap2 " + grey + " UseSpecular SpecularExponent 60 }");
    auto* model = dynamic_cast<zv::PhongEnvironmentIlluminationModel*>(m->getChannel(2));
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->program->isLinked());
    // Without this, a texture believed to be bound already could be passed over, and the test
    // would see an older binding.
    zv::forgetBoundTextures();
    ASSERT_TRUE(m->bind(2));
    // The exponent chooses one of the five maps, and the same index serves the lit and the
    // shadowed set.
    const int cone = zv::specularIrradianceIndex(60.0f);
    struct Unit {
        int unit;
        Ref<zv::Texture> texture;
        int uniform;
    };
    using P = zv::PhongEnvironmentIlluminationModel;
    // Pairs a texture unit with the texture expected there and the index of its sampler in the
    // model's uniform list.
    const Unit units[] = {
        {0, model->diffuseMap, P::uDiffuseMap},       {1, model->normalMap, P::uNormalMap},
        {2, model->specularMap, P::uSpecularMap},     {3, model->ambientMap, P::uAmbientMap},
        {4, light, P::uLightDIM},                     {5, shade, P::uShadowDIM},
        {6, sims[cone], P::uLightSIM},                {7, shadowSims[cone], P::uShadowSIM},
        {8, shadow, P::uShadowMap},                   {9, model->detailNormalMap, P::uDetailNormalMap},
        {10, model->diffuseMap2, P::uDiffuseMap2},    {11, model->normalMap2, P::uNormalMap2},
        {12, model->specularMap2, P::uSpecularMap2},  {13, ash, P::uSedimentMap},
    };
    for (const Unit& u : units) {
        SCOPED_TRACE(u.unit);
        ASSERT_TRUE(u.texture.isValid());
        EXPECT_EQ(boundOn(u.unit), u.texture->getTextureID());
        // A location of -1 means that the linked program has no such uniform, and the query after
        // it would tell nothing.
        ASSERT_GE(model->uniforms[u.uniform]->location, 0);
        // Binding works when both halves agree: the texture sits on the unit and the sampler reads
        // from that same unit. A slip in either one would sample another map.
        EXPECT_EQ(samplerUnit(model->program, model->uniforms[u.uniform]), u.unit);
    }
    float tiling = 0.0f;
    glGetUniformfvARB(model->program->getProgramObject(), model->uniforms[P::uDetailTiling]->location, &tiling);
    // DetailScale 4 arrives in the program unchanged.
    EXPECT_EQ(tiling, 4.0f);
    // Bind also publishes the uniforms for bones and saturation, through which code outside the
    // model reaches the bound program.
    EXPECT_TRUE(zv::getSkinAttributes() == model->uniforms[P::uBones]);
    EXPECT_TRUE(zv::getInstanceAttributes() == model->uniforms[P::uSaturation]);

    // A second model of the class on the same program rebinds its own maps
    // and the irradiance maps that may have changed since.
    Ref<Material> other = parsed("PhongEnvironment { DiffuseMap " + halves + " NormalMap " + flatNormal +
                                 " SpecularMap " + grey + " AmbientMap " + grey + " DetailNormalMap " +
                                 flatNormal + " DiffuseMap2 " + orange + " NormalMap2 " + flatNormal +
                                 " SpecularMap2 " + grey + " UseSpecular SpecularExponent 10 }");
    auto* second = dynamic_cast<zv::PhongEnvironmentIlluminationModel*>(other->getChannel(2));
    // The program follows from which keys are present, not from the pictures or the exponent. The
    // test needs this equality, since it is about changing models without changing the program.
    ASSERT_TRUE(second->program == model->program);
    Ref<zv::Texture> newLight = renderTarget();
    // Replaced after the first bind: a second bind that saw the same program and skipped the
    // shared maps would leave the old one on unit 4.
    zv::setLightIrradianceMap(newLight);
    ASSERT_TRUE(other->bind(2));
    EXPECT_EQ(boundOn(0), second->diffuseMap->getTextureID());
    EXPECT_EQ(boundOn(4), newLight->getTextureID());
    // Exponent 10 is looked up for this model; the map chosen for 60 must not simply stay.
    EXPECT_EQ(boundOn(6), sims[zv::specularIrradianceIndex(10.0f)]->getTextureID());
    EXPECT_EQ(boundOn(10), second->diffuseMap2->getTextureID());
}

// A surface without a normal map is drawn with no texture on the normal
// map's unit, whatever a surface drawn before it bound there: its programs
// take the black they then read for a flat surface, and a picture left
// there would bend its light (and make the driver build the program's code
// anew for that picture's format), in the environment's draw and the
// lights' alike.
TEST_F(EnvironmentModelsTest, ASurfaceWithoutANormalMapBindsNoneOnItsUnit) {
    Ref<Material> bumpy = parsed("PhongEnvironment { DiffuseMap " + orange + " NormalMap " + flatNormal + " }");
    Ref<Material> smooth = parsed("PhongEnvironment { DiffuseMap " + halves + " }");
    for (const int channel : {zv::channelEnvironment, zv::channelDirect}) {
        SCOPED_TRACE(channel);
        ASSERT_TRUE(bumpy->bind(channel));
        // Makes sure that a picture really is on the unit before the smooth surface is bound.
        // Otherwise the 0 expected next would prove nothing.
        ASSERT_NE(boundOn(1), 0u);
        ASSERT_TRUE(smooth->bind(channel));
        EXPECT_EQ(boundOn(1), 0u);
        // The bind cache knows it: the normal map binds again after it.
        ASSERT_TRUE(bumpy->bind(channel));
        EXPECT_NE(boundOn(1), 0u);
        // Ends the round with nothing bound, so the second channel does not start on the bindings
        // of the first.
        Material::unbindAll();
    }
}

TEST_F(EnvironmentModelsTest, SkinSimpleRebindBindsTheSkinPair) {
    // The plain and the skin pair are four separate textures, so it shows which pair a model has
    // taken.
    Ref<zv::Texture> light = renderTarget(), shade = renderTarget(), skinLight = renderTarget(), skinShade = renderTarget();
    zv::setLightIrradianceMap(light);
    zv::setShadowIrradianceMap(shade);
    zv::setSkinLightIrradianceMap(skinLight);
    zv::setSkinShadowIrradianceMap(skinShade);
    Ref<zv::Texture> shadow = renderTarget();
    zv::setShadowMap(shadow);
    Ref<Material> a = parsed("SkinSimpleEnvironment { DiffuseMap " + orange + " }");
    Ref<Material> b = parsed("SkinSimpleEnvironment { DiffuseMap " + halves + " }");
    Ref<Material> plain = parsed("PhongSimpleEnvironment { DiffuseMap " + grey + " }");
    auto* model = dynamic_cast<zv::SkinSimpleEnvironmentIlluminationModel*>(a->getChannel(2));
    ASSERT_NE(model, nullptr);
    zv::forgetBoundTextures();
    ASSERT_TRUE(a->bind(2));
    EXPECT_EQ(boundOn(1), skinLight->getTextureID());
    EXPECT_EQ(boundOn(2), skinShade->getTextureID());
    EXPECT_EQ(boundOn(3), shadow->getTextureID());
    using P = zv::PhongSimpleEnvironmentIlluminationModel;
    // The skin model is read with the uniform indices of the plain simple model, so the order of
    // that list has to hold for both.
    EXPECT_EQ(samplerUnit(model->program, model->uniforms[P::uLightDIM]), 1);
    EXPECT_EQ(samplerUnit(model->program, model->uniforms[P::uShadowDIM]), 2);
    EXPECT_EQ(samplerUnit(model->program, model->uniforms[P::uShadowMap]), 3);

    Ref<zv::Texture> otherSkin = renderTarget();
    // Changed between the two models, so the old texture on unit 1 would show that the rebind had
    // skipped the skin maps.
    zv::setSkinLightIrradianceMap(otherSkin);
    // Calls activate on the model directly instead of binding its material. It has to renew the
    // skin pair as well as the model's own diffuse map.
    EXPECT_EQ(b->getChannel(2)->activate(), 1);
    EXPECT_EQ(boundOn(1), otherSkin->getTextureID());
    EXPECT_EQ(boundOn(2), skinShade->getTextureID());
    EXPECT_EQ(boundOn(0), dynamic_cast<zv::EnvironmentIlluminationModel*>(b->getChannel(2))->diffuseMap->getTextureID());

    // The plain simple model lights by the environment's own pair.
    ASSERT_TRUE(plain->bind(2));
    EXPECT_EQ(boundOn(1), light->getTextureID());
    EXPECT_EQ(boundOn(2), shade->getTextureID());
}

TEST_F(EnvironmentModelsTest, WireframeDrawsMagentaLinesAndTheNextModelStartsFilledAndWhite) {
    Ref<Material> wire = parsed("BaboonAssEnvironment { }");
    Ref<Material> next = parsed("PhongSimpleEnvironment { DiffuseMap " + orange + " }");
    zv::ChannelModel* model = wire->getChannel(2);
    EXPECT_FALSE(model->isOpaque());
    EXPECT_TRUE(model->program.isNull());
    EXPECT_EQ(model->getVertexFormat(), 0x1);
    // An ordinary model goes first, so that the wireframe model has a program to switch off and
    // filled polygons to change.
    ASSERT_TRUE(next->bind(2));
    ASSERT_TRUE(wire->bind(2));
    GLint modes[2] = {0, 0};
    // The query writes two values, for front and back faces, so it needs an array of two.
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_LINE);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // With no program current, the fixed pipeline draws in the current colour, which is why the
    // colour is checked next.
    EXPECT_EQ(current, 0);
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 0.0f);
    EXPECT_EQ(colour[2], 1.0f);
    // Line mode and colour are GL state that outlasts the wireframe model, so the next bind has to
    // put both back.
    ASSERT_TRUE(next->bind(2));
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // Green tells the two colours apart: magenta and white both have full red and blue.
    EXPECT_EQ(colour[1], 1.0f);
}

TEST_F(EnvironmentModelsTest, SaturationVariationStaysInItsBox) {
    Ref<Material> m = parsed("PhongEnvironment { SaturationVariation 0.1 0.1 0.1 }");
    auto* model = dynamic_cast<zv::EnvironmentIlluminationModel*>(m->getChannel(2));
    // The picks vary, so one draw would say little. Two hundred draws with a variation of 0.1 must
    // all stay between 1 - 0.1 and 1 + 0.1.
    for (int i = 0; i < 200; ++i) {
        float colour[4] = {0, 0, 0, 0};
        ASSERT_TRUE(model->pickVariation(colour));
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(colour[c], 0.9f);
            EXPECT_LE(colour[c], 1.1f);
        }
        EXPECT_EQ(colour[3], 1.0f);
    }
    // Filled with a value no pick would give. Without the key, pickVariation returns false and
    // must not write to the array, so callers keep the colour they had.
    float untouched[4] = {5, 5, 5, 5};
    EXPECT_FALSE(dynamic_cast<zv::EnvironmentIlluminationModel*>(parsed("PhongEnvironment { }")->getChannel(2))
                     ->pickVariation(untouched));
    EXPECT_EQ(untouched[0], 5.0f);
}

} // namespace
