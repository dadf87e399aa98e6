// Materials against the GL driver: model blocks that choose programs and load
// textures, the Phong models' program variants, vertex formats, key lines and
// uniforms, and the bind cache, whose GL calls are recorded.

#include "render/Material.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "GLRecorder.h"
#include "core/Startup.h"
#include "render/GL.h"
#include "render/Illumination.h"
#include "render/IlluminationEnvironment.h"
#include "render/MaterialUniform.h"
#include "render/RenderGlobals.h"
#include "render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/SuiteGLContext.h"
#include "tests/support/TestFolder.h"
#include "TestMaterials.h"

namespace {

using testing::ElementsAre;
using zv::Material;
using zv::Ref;
using zv::test::GLRecorder;
using zv::test::LogCapture;
using zv::test::TestFolder;

using zv::test::flatNormal;
using zv::test::grey;
using zv::test::halves;
using zv::test::materials;
using zv::test::orange;

// A model that counts what the bind cache asks of it.
class CountingModel : public zv::ChannelModel {
public:
    // Type and channel are free to choose, so a test can set up two models of the same type, which
    // the cache rebinds, or of different types, where it unbinds one and binds the other.
    CountingModel(int type, int channel) : mType(type), mChannel(channel) {}
    int getChannelIndex() const override { return mChannel; }
    int getTypeID() const override { return mType; }
    // The three hooks make no GL calls, so what a GLRecorder sees while such a model is bound
    // comes from the cache's own handling of culling, blending and alpha test.
    void bind() override { ++binds; }
    void rebind() override { ++rebinds; }
    void unbind() override { ++unbinds; }
    int binds = 0, rebinds = 0, unbinds = 0;

private:
    int mType, mChannel;
};

// The tests run against a real driver and touch process-wide state: the bind cache, the material,
// texture and shader caches, the active texture unit and the working directory. TearDown puts
// these back so that one test does not depend on another.
class MaterialContextTest : public zv::test::SuiteGLContext<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(context->ok()) << context->error();
        // Shaders are found under base/ of the game's data; nothing is
        // written there (no compressed copies of the test images).
        previous = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CINDERVALE_TEST_DATA) + "/../../data");
        zv::textureCacheEnabled = false;
        // The bind cache takes culling to be on when drawing starts.
        glEnable(GL_CULL_FACE);
        // Blending and alpha test have to start off too: several tests compare exact lists of GL
        // calls, and the cache makes a call only where the wanted state differs from the state it
        // remembers.
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
    }
    void TearDown() override {
        // End with a current model so that the cached state goes back too.
        Material ender;
        ender.setChannel(5, new CountingModel(99, 5));
        ender.bind(5);
        // This has to run while ender still exists, so that the cache lets go of its model before
        // the local material is destroyed.
        Material::unbindAll();
        zv::clearMaterialCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        // GL may give a deleted texture's name to a new one. A remembered name would then make a
        // needed bind look redundant, so the record goes after the textures do.
        zv::forgetBoundTextures();
        zv::setActiveTextureUnit(GL_TEXTURE0);
        std::filesystem::current_path(previous);
        zv::textureCacheEnabled = true;
    }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. The material
    // therefore comes back even when the parse result is not the expected one.
    static Ref<Material> parsed(const std::string& text, bool expectOk = true) {
        Ref<Material> material(new Material);
        EXPECT_EQ(material->parse(text, "test.mat"), expectOk) << text;
        return material;
    }
    // Gives null both for an empty channel 1 and for a model of another kind. The skin model
    // passes the cast as well, so tests tell the two apart by getName or getTypeID.
    static zv::PhongIlluminationModel* phong(const Ref<Material>& material) {
        return dynamic_cast<zv::PhongIlluminationModel*>(material->getChannel(1));
    }

    std::filesystem::path previous;
};

// Reading blocks ---------------------------------------------------------------------

TEST_F(MaterialContextTest, LoneEnvironmentBlockMakesItsDirectModel) {
    // The block mixes keys that the derived direct model takes over with two that it does not,
    // DiffuseMap2 and DetailScale, so both outcomes show.
    Ref<Material> m = parsed(
        "PhongEnvironment {\n DiffuseMap " + orange + "\n NormalMap " + flatNormal + "\n DiffuseMap2 " +
        grey + "\n UseSpecular SpecularExponent 30 AlphaTest 0.5 Fresnel 0.2 DetailScale 3\n}\n");
    auto* environment = dynamic_cast<zv::PhongEnvironmentIlluminationModel*>(m->getChannel(2));
    ASSERT_NE(environment, nullptr);
    zv::PhongIlluminationModel* direct = phong(m);
    ASSERT_NE(direct, nullptr);
    EXPECT_STREQ(direct->getName(), "PhongLight");
    EXPECT_EQ(direct->owner, m.get());
    EXPECT_TRUE(direct->diffuseMap == environment->diffuseMap);
    EXPECT_TRUE(direct->normalMap == environment->normalMap);
    EXPECT_TRUE(direct->diffuseMap2.isNull()); // the second layer stays with the environment
    // The environment's 3 is not handed on; 8 is what the direct model has without it.
    EXPECT_EQ(direct->detailScale, 8.0f);
    EXPECT_TRUE(direct->useSpecular);
    EXPECT_EQ(direct->specularExponent, 30.0f);
    EXPECT_EQ(direct->alphaReference, 0.5f);
    EXPECT_EQ(direct->fresnel, 0.2f);
    EXPECT_TRUE(direct->program.isValid());
    // A PhongLight read from its own block has at least 17 << 48 in its key, so 0 shows that the
    // derived model was not given one.
    EXPECT_EQ(direct->sortKey, 0u);
    EXPECT_NE(environment->sortKey, 0u);
    for (int i : {0, 3, 4, 5})
        EXPECT_EQ(m->getChannel(i), nullptr);
    EXPECT_TRUE(m->getDiffuseMap() == environment->diffuseMap);
    EXPECT_TRUE(m->isAlphaTested());
}

TEST_F(MaterialContextTest, EnvironmentSwitchesAndVariation) {
    Ref<Material> m = parsed("PhongEnvironment { SaturationVariation 0.1 0.1 0.1 ClampDiffuse }");
    auto* environment = dynamic_cast<zv::EnvironmentIlluminationModel*>(m->getChannel(2));
    ASSERT_NE(environment, nullptr);
    // Picks may differ from call to call, so fifty are checked against 1 - 0.1 and 1 + 0.1. The
    // array starts at zero each time, which would fail the lower bound if a component were left
    // unwritten.
    for (int i = 0; i < 50; ++i) {
        float colour[4] = {0, 0, 0, 0};
        ASSERT_TRUE(m->pickVariation(colour));
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(colour[c], 0.9f);
            EXPECT_LE(colour[c], 1.1f);
        }
        EXPECT_EQ(colour[3], 1.0f);
    }
    // The switch is set on the material and has to arrive in its environment model, from where
    // writeKeys puts it out like a parsed key.
    m->setUseRadiosity(true);
    EXPECT_TRUE(environment->useRadiosity);
    std::ostringstream out;
    environment->writeKeys(out);
    EXPECT_EQ(out.str(), "\tClampDiffuse\n\tUseRadiosity\n"); // the variation is not written

    Ref<Material> zero = parsed("PhongEnvironment { SaturationVariation 0 0 0 }");
    float colour[4] = {5, 5, 5, 5};
    // A variation of all zeros counts as none: the answer is false and the caller's colour is left
    // alone, as the 5 still in it shows.
    EXPECT_FALSE(zero->pickVariation(colour));
    EXPECT_EQ(colour[0], 5.0f);
}

TEST_F(MaterialContextTest, ExplicitDirectModelIsKeptAndBlendedEnvironmentsGetNone) {
    // Channel 1 is already filled when the environment is read, so no PhongLight is derived to
    // replace the skin model.
    Ref<Material> m = parsed("PhongSkinLight { } PhongEnvironment { DiffuseMap " + orange + " }");
    EXPECT_STREQ(m->getChannel(1)->getName(), "PhongSkinLight");
    // The same lone environment block as in the first test would get a direct model; alpha
    // blending is what leaves channel 1 empty here.
    Ref<Material> blended = parsed("PhongEnvironment { BlendMode Alpha }");
    EXPECT_EQ(blended->getChannel(1), nullptr);
    EXPECT_NE(blended->getChannel(2), nullptr);
}

TEST_F(MaterialContextTest, SecondBlockOfAChannelReplacesTheFirst) {
    // The second block starts with a model of its own and does not add to the first: UseSpecular
    // is gone afterwards, and only Translucent is set.
    Ref<Material> m = parsed("PhongLight { UseSpecular } PhongSkinLight { Translucent }");
    ASSERT_NE(phong(m), nullptr);
    EXPECT_STREQ(phong(m)->getName(), "PhongSkinLight");
    EXPECT_FALSE(phong(m)->useSpecular);
    EXPECT_TRUE(phong(m)->translucent);
}

TEST_F(MaterialContextTest, OpeningBraceIsOptional) {
    // The leading space keeps the block name and the first key apart as two words when the brace
    // is left out.
    const std::string keys = " DiffuseMap " + orange + " UseSpecular SpecularColor 0.5 0.25 1 }";
    Ref<Material> with = parsed("PhongLight {" + keys);
    Ref<Material> without = parsed("PhongLight" + keys);
    std::ostringstream a, b;
    phong(with)->writeKeys(a);
    phong(without)->writeKeys(b);
    EXPECT_EQ(a.str(), b.str());
    // Equal keys give equal feature flags, and equal flags share one program object, so the two
    // materials have to agree here as well as in their text.
    EXPECT_TRUE(phong(with)->program == phong(without)->program);
}

TEST_F(MaterialContextTest, UnhandledWordsInABlockAreReported) {
    LogCapture warnings(zv::warningLog);
    // "many" cannot be read as a number, so SpecularExponent keeps its 10 and the word stays in
    // the stream, where it is taken for the next key. That is the second warning. Neither stray
    // word stops the parse, which still succeeds.
    Ref<Material> m = parsed("PhongLight { Shiny UseSpecular SpecularExponent many }");
    EXPECT_EQ(warnings.text(), "Material: unhandled token \"Shiny\" found in \"PhongLight\" block\n"
                               "Material: unhandled token \"many\" found in \"PhongLight\" block\n");
    EXPECT_TRUE(phong(m)->useSpecular);
    EXPECT_EQ(phong(m)->specularExponent, 10.0f);
}

TEST_F(MaterialContextTest, UnclosedBlockFailsAndIsNotCached) {
    TestFolder folder("material-eof");
    const std::string path = folder.write("open.mat", "MadeOf Metal\nPhongLight {\n  UseSpecular\n");
    LogCapture errors(zv::errorLog);
    EXPECT_TRUE(zv::loadMaterial(path, true).isNull());
    EXPECT_EQ(errors.text(), "Material: found end of file before \"PhongLight\" block ended with a '}'\n");
    // A failed load must leave no entry behind, or the next request for this path would be
    // answered from the cache without looking at the mended file.
    EXPECT_FALSE(zv::isMaterialCached(path));
    // Mended, the next request reads the file again.
    folder.write("open.mat", "MadeOf Metal\nPhongLight {\n  UseSpecular\n}\n");
    Ref<Material> mended = zv::loadMaterial(path, true);
    ASSERT_TRUE(mended.isValid());
    EXPECT_TRUE(zv::isMaterialCached(path));
    EXPECT_EQ(mended->getMadeOf(), 2);
}

TEST_F(MaterialContextTest, SortKeysGroupTypeAndVariantThenLoadOrder) {
    // Starting two below 0x10000 makes the three blocks cross the 16-bit limit: a takes 0xFFFE, b
    // 0xFFFF and c 0x10000, which leaves the counter at 0x10001.
    zv::setMaterialBlockCounter(0xFFFE);
    Ref<Material> a = parsed("PhongLight { }");
    Ref<Material> b = parsed("PhongLight { UseSpecular }");
    Ref<Material> c = parsed("PhongLight { }");
    EXPECT_EQ(phong(a)->sortKey, (17ull << 48) | 0xFFFE);
    // The key holds the model type from bit 48, the program's feature flags from bit 16 and the
    // block number below. Here these are 17, 0x100 for UseSpecular, and 0xFFFF.
    EXPECT_EQ(phong(b)->sortKey, (17ull << 48) | (0x100ull << 16) | 0xFFFF);
    EXPECT_EQ(phong(c)->sortKey, 17ull << 48); // only the counter's low 16 bits enter the key
    EXPECT_EQ(zv::getMaterialBlockCounter(), 0x10001u);
    Material::setSortChannel(1);
    // c was read last, yet its low bits wrapped to 0, so it sorts before a. b follows both because
    // its flags outweigh any block number.
    EXPECT_TRUE(Material::comesBefore(*c, *a));
    EXPECT_TRUE(Material::comesBefore(*a, *b));
    // The sort channel is static and TearDown does not touch it, so the test sets it back itself.
    Material::setSortChannel(0);
}

// The Phong models ------------------------------------------------------------------------

TEST_F(MaterialContextTest, PhongKeysChooseTheProgramVariant) {
    // One row: words placed before the block, keys inside it, then the feature flags of the chosen
    // program and the vertex format the material asks for.
    struct Case {
        std::string material;
        std::string keys;
        std::uint32_t flags;
        int format;
    };
    // A key need not change the variant: SpecularMap counts only together with UseSpecular (0x100
    // becomes 0x300), and Fresnel 0 is the same as no Fresnel. In the formats, AmbientMap adds 0x4
    // to 0xE3, ObjectSpaceNormalMaps takes 0xE0 away and VertexSkin adds 0x600.
    const Case cases[] = {
        {"", "DiffuseMap " + orange, 0, 0xE3},
        {"", "SpecularMap " + grey, 0, 0xE3},
        {"", "UseSpecular SpecularMap " + grey, 0x300, 0xE3},
        {"", "UseSpecular", 0x100, 0xE3},
        {"", "Fresnel 0", 0, 0xE3},
        {"", "Fresnel 0.25", 0x20000, 0xE3},
        {"", "UseParallax", 0x400, 0xE3},
        {"", "Translucent", 0x4000000, 0xE3},
        {"", "AmbientMap " + grey, 0x800, 0xE7},
        {"ObjectSpaceNormalMaps", "DiffuseMap " + orange, 0x10000, 0x3},
        {"VertexSkin", "", 0x1000, 0x6E3},
    };
    for (const Case& c : cases) {
        Ref<Material> m = parsed(c.material + " PhongLight { " + c.keys + " }");
        ASSERT_NE(phong(m), nullptr);
        ASSERT_TRUE(phong(m)->program.isValid());
        EXPECT_TRUE(phong(m)->program->isLinked()) << c.keys;
        EXPECT_EQ(phong(m)->program->getFeatureFlags(), c.flags) << c.material << " " << c.keys;
        // Its program that sums a group of lights links for every variant.
        EXPECT_TRUE(phong(m)->takesLightGroups()) << c.material << " " << c.keys;
        EXPECT_EQ(m->getVertexFormat(1), c.format) << c.material << " " << c.keys;
        // Channel 1 is the only one filled, so the format of the whole material has to equal that
        // channel's.
        EXPECT_EQ(m->getVertexFormat(), c.format);
    }
}

TEST_F(MaterialContextTest, SkinModelMarksItsMaterial) {
    Ref<Material> m = parsed("VertexSkin PhongSkinLight { } PhongEnvironment { }");
    // VertexSkin alone gives 0x1000, as in the table above; the skin model adds 0x800000 to its
    // material. The program is chosen with the sum, so both report 0x801000.
    EXPECT_EQ(m->getFlags(), 0x801000u);
    EXPECT_EQ(phong(m)->program->getFeatureFlags(), 0x801000u);
    EXPECT_EQ(phong(m)->getTypeID(), 20);
}

TEST_F(MaterialContextTest, MapsAreLoadedPreparedAndShared) {
    Ref<Material> m = parsed("PhongLight { DiffuseMap " + orange + " NormalMap " + flatNormal +
                             " SpecularMap " + grey + " DiffuseMap " + halves + " }");
    zv::PhongIlluminationModel* model = phong(m);
    ASSERT_TRUE(model->diffuseMap.isValid());
    EXPECT_EQ(model->diffuseMap->getName(), halves); // a repeated key overwrites
    EXPECT_NE(model->diffuseMap->getTextureID(), 0u);
    EXPECT_TRUE(model->diffuseMap->getImage().isNull()); // the CPU copy is dropped after upload
    EXPECT_EQ(model->diffuseMap->getMinFilter(), static_cast<std::uint32_t>(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_TRUE(model->normalMap->isCompressed());
    // A second material gets the same cached texture.
    Ref<Material> other = parsed("PhongLight { NormalMap " + flatNormal + " }");
    // Both materials name the same path, so the texture cache answers the second request with the
    // object the first one loaded.
    EXPECT_TRUE(phong(other)->normalMap == model->normalMap);
    // A missing image leaves its map empty.
    Ref<Material> missing = parsed("PhongLight { DiffuseMap " + materials + "nothing.tga }");
    EXPECT_TRUE(phong(missing)->diffuseMap.isNull());

    // The level is set once on the material, which passes it on to the maps of its models.
    m->setAnisotropy(4.0f);
    EXPECT_EQ(model->diffuseMap->getMaxAnisotropy(), 4.0f);
    EXPECT_EQ(model->specularMap->getMaxAnisotropy(), 4.0f);
    m->setAnisotropy(64.0f);
    // A request above the limit is cut, not refused: 64 ends up as 16.
    EXPECT_EQ(model->normalMap->getMaxAnisotropy(), 16.0f);
}

TEST_F(MaterialContextTest, KeyLinesFollowTheirOrderAndSwitches) {
    Ref<Material> m = parsed("PhongLight { BlendMode Add DiffuseMap " + orange +
                             " SpecularColor 0.5 0.5 0.5 Translucency 0.9 UseSpecular SpecularExponent 20 }");
    std::ostringstream out;
    EXPECT_TRUE(phong(m)->writeKeys(out));
    // Line ends are part of the comparison: BlendMode closes with a bare newline, the following
    // keys with carriage return and newline. Translucency 0.9 is missing because Translucent was
    // not set, while SpecularIntensity appears with its default 1 because UseSpecular was.
    EXPECT_EQ(out.str(), "\tBlendMode Add\n"
                         "\tDiffuseMap " +
                             orange +
                             "\r\n"
                             "\tUseSpecular\r\n"
                             "\tSpecularExponent 20\r\n"
                             "\tSpecularColor 0.5 0.5 0.5\r\n"
                             "\tSpecularIntensity 1\r\n");

    Ref<Material> all =
        parsed("PhongLight { NormalMap " + flatNormal + " DetailNormalMap " + flatNormal +
               " DetailScale 4 Translucent TranslucentColor 1 0 0 UseParallax ParallaxScale 0.05 "
               "Fresnel 0.5 AlphaTest 0.5 BlendMode Nothing }");
    std::ostringstream full;
    phong(all)->writeKeys(full);
    // A group that is switched on is written whole, so DetailWeight 1 and Translucency 0.4 appear
    // although the text never set them. BlendMode Nothing leaves no line.
    EXPECT_EQ(full.str(),
              "\tNormalMap " + flatNormal + "\r\n\tDetailNormalMap " + flatNormal +
                  "\r\n\tDetailScale 4\r\n\tDetailWeight 1\r\n"
                  "\tTranslucent\r\n\tTranslucency 0.4\r\n\tTranslucentColor 1 0 0\r\n"
                  "\tUseParallax\r\n\tParallaxScale 0.05\r\n\tFresnel 0.5\r\n\tAlphaTest 0.5\r\n");

    // The lines read back into the same model.
    Ref<Material> back = parsed("PhongLight {\n" + full.str() + "}");
    std::ostringstream again;
    phong(back)->writeKeys(again);
    // On the second pass the defaults have become explicit keys, and the carriage returns must be
    // skipped as white space; the text has to come out unchanged all the same.
    EXPECT_EQ(again.str(), full.str());
}

TEST_F(MaterialContextTest, PhongBindSetsUniformsAndUnits) {
    Ref<Material> m =
        parsed("PhongLight { DiffuseMap " + orange + " NormalMap " + flatNormal + " SpecularMap " + grey +
               " UseSpecular SpecularColor 1 0.5 0.25 SpecularIntensity 2 SpecularExponent 12 }");
    zv::PhongIlluminationModel* model = phong(m);
    // A radius of 4 makes the three parts of the light radius uniform easy to tell apart: 4, 1/4
    // and 1/16.
    zv::setCurrentLightRadius(4.0f);
    zv::setCurrentLightColor(1.0f, 0.5f, 0.25f, 0.0f);
    // Without this, a texture still remembered as bound to its unit could be left out of the
    // recorded glBindTexture calls, and the full list below would not match.
    zv::forgetBoundTextures();
    // Recording starts after the parse, so texture uploads and program links stay out of the
    // lists.
    GLRecorder gl;
    ASSERT_TRUE(m->bind(1));
    const auto loc = [](const Ref<zv::ShaderUniform>& u) { return std::to_string(u->location); };
    // GL gives location -1 to a uniform that is not active in the linked program. The expected
    // calls below are built from these locations, so they must be real ones.
    ASSERT_GE(model->specularColorUniform->location, 0);
    ASSERT_GE(model->lightRadiusUniform->location, 0);
    EXPECT_EQ(gl.callsTo("glUseProgramObjectARB").size(), 1u);
    // The specular colour is multiplied by its intensity before it is sent: (1, 0.5, 0.25) x 2 =
    // (2, 1, 0.5). The radius goes with its reciprocal and the square of that, 4, 0.25 and 0.0625.
    EXPECT_THAT(gl.callsTo("glUniform3fARB"),
                ElementsAre("glUniform3fARB(" + loc(model->specularColorUniform) + ",2,1,0.5)",
                            "glUniform3fARB(" + loc(model->lightRadiusUniform) + ",4,0.25,0.0625)"));
    // The light's colour was published with alpha 0, yet the uniform gets 1.
    EXPECT_THAT(gl.callsTo("glUniform4fvARB"),
                ElementsAre("glUniform4fvARB(" + loc(model->lightColorUniform) + ",1,1,0.5,0.25,1)"));
    EXPECT_THAT(gl.callsTo("glUniform1fARB"),
                ElementsAre("glUniform1fARB(" + loc(model->lightSpecularExponentUniform) + ",12)"));
    EXPECT_THAT(gl.callsTo("glUniform1iARB"),
                ElementsAre("glUniform1iARB(" + loc(model->normalMapUniform) + ",1)",
                            "glUniform1iARB(" + loc(model->specularMapUniform) + ",2)",
                            "glUniform1iARB(" + loc(model->diffuseMapUniform) + ",0)"));
    // 3553 is GL_TEXTURE_2D. The diffuse map comes last because it belongs on unit 0, and that
    // leaves unit 0 active for code that follows.
    EXPECT_THAT(gl.callsTo("glBindTexture"),
                ElementsAre("glBindTexture(3553," + std::to_string(model->normalMap->getTextureID()) + ")",
                            "glBindTexture(3553," + std::to_string(model->specularMap->getTextureID()) + ")",
                            "glBindTexture(3553," + std::to_string(model->diffuseMap->getTextureID()) + ")"));
    EXPECT_EQ(gl.callsTo("glActiveTexture").back(), "glActiveTexture(" + std::to_string(GL_TEXTURE0) + ")");
    // Binding also publishes the model's bones uniform as the current skin attributes, even for a
    // material without VertexSkin.
    EXPECT_TRUE(zv::getSkinAttributes() == model->bonesUniform);
    // The light's globals are not part of TearDown, so they go back to their usual values here.
    zv::setCurrentLightRadius(80.0f);
    zv::setCurrentLightColor(1.0f, 1.0f, 1.0f, 1.0f);
}

// The bind cache ---------------------------------------------------------------------------

TEST_F(MaterialContextTest, SameChannelTwiceMakesNoGLCalls) {
    // The material sets culling, blending, alpha test, a texture and a program, so a repeated call
    // for any of them would show up in the record.
    Ref<Material> m = parsed("PhongLight { DiffuseMap " + orange + " BlendMode Alpha AlphaTest 0.5 } NoCull");
    GLRecorder gl;
    EXPECT_TRUE(m->bind(1));
    EXPECT_FALSE(gl.calls().empty());
    gl.clear();
    // activate answers 0 when the model is already current. The tests below show 1 when it
    // replaces a model of the same type and 2 when no model was current.
    EXPECT_EQ(phong(m)->activate(), 0);
    EXPECT_TRUE(m->bind(1));
    // gtest evaluates the streamed part only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(gl.calls().empty()) << gl.calls().front();
    EXPECT_EQ(zv::getCurrentChannelModel(), m->getChannel(1));
}

TEST_F(MaterialContextTest, EqualFlagsRebindWithoutChangingTheProgram) {
    Ref<Material> a = parsed("PhongLight { DiffuseMap " + orange + " UseSpecular }");
    Ref<Material> b = parsed("PhongLight { DiffuseMap " + halves + " UseSpecular SpecularExponent 3 }");
    ASSERT_TRUE(phong(a)->program == phong(b)->program);
    ASSERT_TRUE(a->bind(1));
    GLRecorder gl;
    ASSERT_TRUE(b->bind(1));
    // Uniform values belong to the program object and outlive a change of material. With the
    // program shared, only what differs between the materials has to be sent: here the exponent 3
    // and the other diffuse map.
    EXPECT_TRUE(gl.callsTo("glUseProgramObjectARB").empty());
    EXPECT_TRUE(gl.callsTo("glUniform1iARB").empty());  // sampler units stay
    EXPECT_TRUE(gl.callsTo("glUniform4fvARB").empty()); // the light's colour stays
    EXPECT_THAT(gl.callsTo("glUniform1fARB"),
                ElementsAre("glUniform1fARB(" +
                            std::to_string(phong(b)->lightSpecularExponentUniform->location) + ",3)"));
    EXPECT_THAT(
        gl.callsTo("glBindTexture"),
        ElementsAre("glBindTexture(3553," + std::to_string(phong(b)->diffuseMap->getTextureID()) + ")"));
    EXPECT_TRUE(gl.callsTo("glEnable").empty());
    EXPECT_TRUE(gl.callsTo("glDisable").empty());
    gl.clear();
    // Going back to a replaces b, a model of the same type, so the answer is 1 and not the 0 of a
    // model that is already current.
    EXPECT_EQ(phong(a)->activate(), 1);
}

TEST_F(MaterialContextTest, DifferingFlagsBindFully) {
    Ref<Material> a = parsed("PhongLight { DiffuseMap " + orange + " }");
    Ref<Material> b = parsed("PhongLight { DiffuseMap " + orange + " UseSpecular }");
    ASSERT_FALSE(phong(a)->program == phong(b)->program);
    ASSERT_TRUE(a->bind(1));
    GLRecorder gl;
    // Both are PhongLight models, hence the 1 of a same-type change. The programs differ, though,
    // and each keeps its own uniform values, so samplers and light colour have to be sent again.
    EXPECT_EQ(phong(b)->activate(), 1);
    EXPECT_EQ(gl.callsTo("glUseProgramObjectARB").size(), 1u);
    EXPECT_EQ(gl.callsTo("glUniform1iARB").size(), 2u); // the diffuse and normal samplers
    EXPECT_EQ(gl.callsTo("glUniform4fvARB").size(), 1u);
}

TEST_F(MaterialContextTest, ModelsOfAnotherTypeUnbindThePrevious) {
    Material glow, lit;
    auto* glowModel = new CountingModel(48, 5);
    auto* litModel = new CountingModel(17, 1);
    auto* litTwin = new CountingModel(17, 1);
    glow.setChannel(5, glowModel);
    lit.setChannel(1, litModel);
    // The twin sits in slot 0 but has the type of litModel. bind(0) thus finds a different model
    // of the current type, which is the case for a rebind.
    lit.setChannel(0, litTwin);
    EXPECT_TRUE(glow.bind(5));
    EXPECT_TRUE(lit.bind(1));
    EXPECT_EQ(glowModel->unbinds, 1);
    EXPECT_EQ(litModel->binds, 1);
    EXPECT_TRUE(lit.bind(1));
    EXPECT_EQ(litModel->binds, 1);
    EXPECT_TRUE(lit.bind(0));
    // Between models of one type the newcomer gets rebind alone: no bind for it and no unbind for
    // the one it replaces.
    EXPECT_EQ(litTwin->rebinds, 1);
    EXPECT_EQ(litTwin->binds, 0);
    EXPECT_EQ(litModel->unbinds, 0);
    // Empty slots: channel 0 answers true, any other false.
    EXPECT_TRUE(glow.bind(0));
    EXPECT_FALSE(glow.bind(1));
    EXPECT_FALSE(glow.bind(7));
    // The three binds of empty slots changed nothing, whatever they answered: the last model bound
    // is still current.
    EXPECT_EQ(zv::getCurrentChannelModel(), litTwin);
}

TEST_F(MaterialContextTest, FixedFunctionStateChangesOnlyWhenItDiffers) {
    struct Step {
        const char* material;
        std::vector<std::string> calls;
    };
    const std::string cull = std::to_string(GL_CULL_FACE), blend = std::to_string(GL_BLEND),
                      alpha = std::to_string(GL_ALPHA_TEST), greater = std::to_string(GL_GREATER);
    // The rows form one sequence, each listing only the calls that lead from the state the row
    // before left, so they cannot be reordered. A new blend mode repeats glEnable along with the
    // blend function, while a new alpha reference sends only glAlphaFunc. An unknown mode or a
    // negative reference switches the feature off.
    const Step steps[] = {
        {"NoCull", {"glDisable(" + cull + ")"}},
        {"NoCull", {}},
        {"BlendMode Alpha", {"glEnable(" + cull + ")", "glEnable(" + blend + ")", "glBlendFunc(770,771)"}},
        {"BlendMode Add", {"glEnable(" + blend + ")", "glBlendFunc(1,1)"}},
        {"BlendMode Unknown", {"glDisable(" + blend + ")"}},
        {"AlphaTest 0.5", {"glEnable(" + alpha + ")", "glAlphaFunc(" + greater + ",0.5)"}},
        {"AlphaTest 0.25", {"glAlphaFunc(" + greater + ",0.25)"}},
        {"AlphaTest 0.25", {}},
        {"AlphaTest -3", {"glDisable(" + alpha + ")"}},
        {"", {}},
    };
    // Holds the materials for the whole sequence. A model destroyed while current drops out of the
    // cache, and the next step would no longer be a change from one model to another.
    std::vector<Ref<Material>> keep;
    for (const Step& step : steps) {
        const std::string text = step.material;
        // NoCull is a word of the material, the other texts are keys of a channel model, so the
        // two go through different parsers.
        const bool surface = text == "NoCull";
        Ref<Material> m(new Material);
        m->parse(surface ? text : "", "state.mat");
        // Each step gets a new model of one type, so bind cannot stop early at a model that is
        // already current, and the state comparison really runs.
        auto* model = new CountingModel(16, 1);
        std::istringstream keys(text);
        std::string key;
        // parseKey takes the values that belong to a key from the same stream, so this loop reads
        // key names only.
        while (!surface && keys >> key)
            model->parseKey(key, keys);
        m->setChannel(1, model);
        keep.push_back(m);
        GLRecorder gl;
        ASSERT_TRUE(m->bind(1));
        EXPECT_EQ(gl.calls(), step.calls) << text;
    }
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(MaterialContextTest, UnbindAllRestoresTheDefaultState) {
    Ref<Material> m =
        parsed("NoCull PhongLight { DiffuseMap " + orange + " BlendMode AddAlpha AlphaTest 0.1 }");
    ASSERT_TRUE(m->bind(1));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    {
        GLRecorder gl;
        Material::unbindAll();
        // The list fixes the order as well: culling on, blending off, alpha test off, and the
        // program released last.
        EXPECT_EQ(gl.calls(), (std::vector<std::string>{"glEnable(" + std::to_string(GL_CULL_FACE) + ")",
                                                        "glDisable(" + std::to_string(GL_BLEND) + ")",
                                                        "glDisable(" + std::to_string(GL_ALPHA_TEST) + ")",
                                                        "glUseProgramObjectARB(0)"}));
    }
    EXPECT_EQ(zv::getCurrentChannelModel(), nullptr);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    // Starts at -1, so a query that wrote nothing could not pass for program 0.
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    // Without a current model only the program goes (and it already has).
    GLRecorder gl;
    // Binds the program directly, past the bind cache, so that there is a program in use but no
    // current model.
    m->getChannel(1)->program->bind();
    gl.clear();
    Material::unbindAll();
    EXPECT_EQ(gl.calls(), std::vector<std::string>{"glUseProgramObjectARB(0)"});
}

// A level unloaded in mid-frame destroys the current model: the cache must
// not keep pointing at it.
TEST_F(MaterialContextTest, DestroyedCurrentModelLeavesTheCache) {
    // Made with new so that the test decides when the material, and with it the current model, is
    // destroyed.
    auto* doomed = new Material;
    doomed->setChannel(1, new CountingModel(17, 1));
    ASSERT_TRUE(doomed->bind(1));
    delete doomed;
    EXPECT_EQ(zv::getCurrentChannelModel(), nullptr);
    Material next;
    auto* model = new CountingModel(17, 1);
    next.setChannel(1, model);
    EXPECT_EQ(model->activate(), 2); // bound afresh, not rebound after freed memory
    EXPECT_EQ(model->binds, 1);

    // A blended model destroyed while current: ending model drawing still
    // turns its blending off.
    auto* blended = new Material;
    auto* blending = new CountingModel(33, 2);
    // Blending is set on the field directly. Type 33 differs from the 17 of the model bound
    // before, which is why that one receives its unbind below.
    blending->blend = zv::blendAlpha;
    blended->setChannel(2, blending);
    ASSERT_TRUE(blended->bind(2));
    EXPECT_EQ(model->unbinds, 1);
    delete blended;
    GLRecorder gl;
    Material::unbindAll();
    // The cache has to remember the blending it switched on apart from the model, since the model
    // is gone by now. Alpha test was never on, so exactly one glDisable is expected.
    EXPECT_EQ(gl.callsTo("glDisable"),
              std::vector<std::string>{"glDisable(" + std::to_string(GL_BLEND) + ")"});
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// Material uniforms on a real program ---------------------------------------------------------

TEST_F(MaterialContextTest, MaterialUniformsAttachAndApply) {
    // UseSpecular picks a variant in which specular_color is an active uniform; the empty error
    // log after attach confirms that it was found.
    Ref<Material> m = parsed("PhongLight { UseSpecular }");
    Ref<zv::ShaderProgram> program = phong(m)->program;
    zv::MaterialUniform colour;
    // The keyword that gives the number of components is passed to parse separately, so the stream
    // starts with the uniform's name.
    std::istringstream in("specular_color 0.5 0.25 1");
    ASSERT_TRUE(colour.parse("Uniform3", in));
    LogCapture errors(zv::errorLog);
    colour.attach(program);
    EXPECT_EQ(errors.text(), "");
    zv::MaterialUniform missing;
    std::istringstream none("nothing_here 1 2");
    ASSERT_TRUE(missing.parse("Uniform2", none));
    missing.attach(program);
    EXPECT_EQ(errors.text(), "failed to find uniform2 nothing_here shader!\n");

    // glUniform calls act on the program in use, so it is bound before apply, and before the
    // recorder starts so that the bind itself is not listed.
    program->bind();
    GLRecorder gl;
    colour.apply();
    missing.apply();
    // One call only: a uniform whose name was not found at attach is passed over by apply without
    // touching GL.
    EXPECT_EQ(gl.calls(),
              std::vector<std::string>{"glUniform3fvARB(" + std::to_string(colour.uniform->location) +
                                       ",1,0.5,0.25,1)"});
}

// The shipped defaults and samples load and choose linked programs.
TEST_F(MaterialContextTest, ShippedMaterialsLoad) {
    LogCapture errors(zv::errorLog), warnings(zv::warningLog);
    for (const char* path :
         {zv::defaultMaterialPath, zv::defaultSkinnedMaterialPath, zv::defaultInstancedMaterialPath,
          "base/texturelib/samples/crate.mat", "base/texturelib/samples/metal_plate.mat",
          "base/texturelib/samples/glass.mat"}) {
        Ref<Material> m = zv::loadMaterial(path, true);
        ASSERT_TRUE(m.isValid()) << path;
        // An environment model is enough, and a material without one must at least have a direct
        // model.
        EXPECT_NE(m->getChannel(2) ? m->getChannel(2) : m->getChannel(1), nullptr) << path;
        if (auto* direct = phong(m)) {
            EXPECT_TRUE(direct->program->isLinked()) << path;
            EXPECT_TRUE(direct->diffuseMap.isValid()) << path;
        }
    }
    EXPECT_TRUE(zv::loadMaterial(zv::defaultSkinnedMaterialPath, true)->getFlags() & zv::shaderVertexSkin);
    // The glass sample has no direct model, which is why the loop looks at one only where it
    // exists.
    EXPECT_EQ(zv::loadMaterial("base/texturelib/samples/glass.mat", true)->getChannel(1), nullptr);
    EXPECT_EQ(errors.text(), "");
    // Only warnings that begin with the material parser's prefix count here; others may be in the
    // log and are printed if the check fails.
    EXPECT_EQ(warnings.text().find("Material:"), std::string::npos) << warnings.text();
}

} // namespace
