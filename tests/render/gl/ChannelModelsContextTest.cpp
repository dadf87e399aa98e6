// The reflection, refraction, terrain, particle, video, flat and anisotropic
// channel models against the GL driver: each block reads, writes back and
// reads again to the same lines, chooses a linked program, and binds what
// its pass needs (GL calls recorded).

#include "render/Material.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "GLRecorder.h"
#include "core/Clock.h"
#include "core/Startup.h"
#include "render/GL.h"
#include "render/IlluminationLayered.h"
#include "render/IlluminationSpecial.h"
#include "render/ReflectionModel.h"
#include "render/RefractionModel.h"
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

using zv::test::flatNormal;
using zv::test::grey;
using zv::test::halves;
using zv::test::materials;
using zv::test::orange;

// The recorder writes each call as text with its arguments, so expected calls are put together
// from strings. Uniform locations are chosen by the driver at link time and have to be looked up,
// not written down.
std::string loc(const Ref<zv::ShaderUniform>& uniform) {
    return std::to_string(uniform->location);
}

// 3553 is GL_TEXTURE_2D in decimal, the way the recorder prints enum values.
std::string texture(const Ref<zv::Texture>& t) {
    return "glBindTexture(3553," + std::to_string(t->getTextureID()) + ")";
}

// A small texture with its GL object, standing for the shared maps.
Ref<zv::Texture> target() {
    Ref<zv::Texture> t = zv::createTexture(4, 4, GL_RGBA, true, 2);
    // Creation alone leaves the texture ID at 0. The upload gives each target an ID of its own,
    // without which the expected bind calls could not tell one map from another.
    t->contextUpload(false);
    return t;
}

// Gives the expected text for selecting unit n, counted from GL_TEXTURE0. Many tests check that a
// bind ends on unit 0, so that later texture calls work on the unit they expect.
std::string unit(int n) {
    return "glActiveTexture(" + std::to_string(GL_TEXTURE0 + n) + ")";
}

class ChannelModelsTest : public zv::test::SuiteGLContext<> {
protected:
    // Material, shader and texture paths are relative to the data folder, so the working directory
    // moves there for the test. Culling on and blending and alpha test off give every test the
    // same GL state to start from, which the spark test relies on.
    void SetUp() override {
        ASSERT_TRUE(context->ok()) << context->error();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CINDERVALE_TEST_DATA) + "/../../data");
        zv::textureCacheEnabled = false;
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
    }
    // The models are unbound first, while the materials' programs and textures are still there to
    // be released. The caches and the shared render globals follow, and then the working
    // directory, which is process-wide, goes back.
    void TearDown() override {
        Material::unbindAll();
        zv::clearMaterialCache();
        zv::clearTextureCache();
        zv::clearShaderCaches();
        zv::forgetBoundTextures();
        zv::setActiveTextureUnit(GL_TEXTURE0);
        zv::releaseRenderGlobals();
        std::filesystem::current_path(previous);
        zv::textureCacheEnabled = true;
    }
    // A failed parse is recorded but does not stop the test, and the material is returned all the
    // same. The tests here often hold several materials side by side, each with models of its own.
    static Ref<Material> parsed(const std::string& text) {
        Ref<Material> material(new Material);
        EXPECT_TRUE(material->parse(text, "test.mat")) << text;
        return material;
    }
    // Looks the model up by its channel and checks its real class as well. A channel that is empty
    // or holds another class gives a recorded failure and a null pointer.
    template <class T> static T* model(const Ref<Material>& material, int channel) {
        auto* found = dynamic_cast<T*>(material->getChannel(channel));
        EXPECT_NE(found, nullptr) << "channel " << channel;
        return found;
    }
    // Returns just the key lines, without the block's name and braces, so callers wrap them again
    // before parsing them back.
    static std::string lines(const zv::ChannelModel* m) {
        std::ostringstream out;
        m->writeKeys(out);
        return out.str();
    }

    // The working directory before the test, kept so that TearDown can return to it.
    std::filesystem::path previous;
};

// Reading and writing ---------------------------------------------------------------------------

// Every model a .mat file can name: the block reads without a warning, gets
// its channel, name and type, and its lines read back into the same model
// and the same lines.
TEST_F(ChannelModelsTest, EveryBlockWritesLinesThatReadBackTheSame) {
    // An empty expected text means that the exact lines are not compared for that case. The round
    // trip through a second material is still checked.
    struct Case {
        const char* name;
        int channel, type;
        std::string keys;
        std::string expected; // the lines written, when given
    };
    // Some written lines differ from what was read. Defaults such as Fresnel 1 are written out, a
    // map that could not be loaded gets no line, and SubTextureCount 0 comes back as 1. Line ends
    // are part of the comparison, including the mixed \n and \r\n.
    const Case cases[] = {
        {"Reflection", 3, 64, "", "\tFresnel 1\n\tIntensity 1 1 1\n"},
        {"Reflection", 3, 64,
         "ReflectionMap " + orange + " NormalMap " + flatNormal +
             " Fresnel 0.5 Intensity 1 0.5 0.25 BlendMode Add",
         "\tBlendMode Add\n\tReflectionMap " + orange + "\n\tNormalMap " + flatNormal +
             "\n\tFresnel 0.5\n\tIntensity 1 0.5 0.25\n"},
        {"Reflection", 3, 64, "ReflectionMap " + materials + "nothing.tga",
         "\tFresnel 1\n\tIntensity 1 1 1\n"},
        {"SimpleReflection", 3, 65, "Fresnel 2", "\tFresnel 2\n\tIntensity 1 1 1\n"},
        {"RedDotReflection", 3, 66, "Intensity 0.5 0.5 0.5", ""},
        {"Refraction", 4, 80, "RefractionMap " + grey, "\tRefractionMap " + grey + "\n"},
        {"PortalRefraction", 4, 81,
         "InnerColor 1 0 0 OuterColor 0 0 1 Mask " + halves + " RefractionMap " + grey,
         "\tRefractionMap " + grey + "\n\tMask " + halves + "\n\tInnerColor 1 0 0\n\tOuterColor 0 0 1\n"},
        {"ComplexRefraction", 4, 82,
         "Refraction 5 DiffuseMap " + orange + " SpecularColor 0.5 0.5 1 UseVertexFade",
         "\tDiffuseMap " + orange +
             "\n\tSpecularColor 0.5 0.5 1\n\tFresnel 1\n\tSpecularExponent 5\n\tRefraction "
             "5\n\tUseVertexFade\n"},
        {"ComplexRefraction", 4, 82,
         "NormalMap " + flatNormal + " SpecularMap " + grey + " Fresnel 0.3 SpecularExponent 40", ""},
        {"PhongSimpleLight", 1, 18, "DiffuseMap " + orange + " AmbientMap " + grey, ""},
        {"PhongLayeredLight", 1, 19,
         "DiffuseMap " + orange + " DiffuseMap2 " + halves + " DiffuseMap3 " + grey + " DiffuseMap4 " +
             orange + " Gradient " + halves + " Distant",
         "\tDiffuseMap " + orange + "\r\n\tDiffuseMap2 " + halves + "\r\n\tDiffuseMap3 " + grey +
             "\n\tDiffuseMap4 " + orange + "\n\tGradient " + halves + "\n\tDistant\n"},
        {"PhongLayeredEnvironment", 2, 38,
         "DiffuseMap " + orange + " DiffuseMap3 " + grey + " NormalMap " + flatNormal + " SpecularMap " +
             grey + " ClampDiffuse Gradient " + halves,
         ""},
        {"AnisotropicEnvironment", 2, 35, "DirectionMap " + grey + " UseSpecular", ""},
        {"FlatEnvironment", 2, 39, "DiffuseMap " + orange + " AlphaTest 0.5", ""},
        // The scan lines are kept as the diffuse map, which the environment
        // lines write too.
        {"VideoEnvironment", 2, 40, "ScanLines " + halves + " StaticImage " + orange,
         "\tDiffuseMap " + halves + "\r\n\tScanLines " + halves + "\n"},
        {"SpriteEnvironment", 2, 42, "DiffuseMap " + orange + " SubTextureCount 4 Uniform2 tint 0.5 0.25",
         "\tDiffuseMap " + orange + "\r\n\tSubTextureCount 4\n\tUniform2 tint\t0.5 0.25 \n\r"},
        {"SparkEnvironment", 2, 43, "NoMipMap SubTextureCount 0 BlendMode Add",
         "\tBlendMode Add\n\tSubTextureCount 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " { " + c.keys + " }");
        // New captures for each case keep one block's warnings from counting against the next.
        LogCapture warnings(zv::warningLog), errors(zv::errorLog);
        Ref<Material> m = parsed(std::string(c.name) + " {\n" + c.keys + "\n}\n");
        // Returns true when no warning carries the Material: prefix, that is, when every key was
        // understood. Warnings from elsewhere are let through, so the case with a missing map can
        // still pass.
        const auto unhandled = [&] { return warnings.text().find("Material:") == std::string::npos; };
        zv::ChannelModel* first = m->getChannel(c.channel);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->getName(), c.name);
        EXPECT_EQ(first->getTypeID(), c.type);
        EXPECT_EQ(first->getChannelIndex(), c.channel);
        EXPECT_TRUE(unhandled()) << warnings.text();
        const std::string written = lines(first);
        if (!c.expected.empty()) {
            EXPECT_EQ(written, c.expected);
        }
        // What was written becomes the body of a second material. Comparing the second writing
        // with the first catches a key that is written but not read, or read into a different
        // value.
        Ref<Material> back = parsed(std::string(c.name) + " {\n" + written + "}\n");
        ASSERT_NE(back->getChannel(c.channel), nullptr);
        EXPECT_STREQ(back->getChannel(c.channel)->getName(), c.name);
        EXPECT_EQ(lines(back->getChannel(c.channel)), written);
        EXPECT_TRUE(unhandled()) << warnings.text();
    }
}

// Every program variant the models choose compiles and links under the
// driver, and asks for the vertex arrays its shaders read.
TEST_F(ChannelModelsTest, ProgramsLinkAndAskForTheirArrays) {
    // The flags name the program variant a block must choose, and the format is the set of vertex
    // arrays it asks for. Both are compared as whole words, so one extra bit fails the case.
    struct Case {
        std::string text;
        int channel;
        std::uint32_t flags;
        int format;
    };
    // The program is chosen while the block is parsed, so sediment has to be on before then. It
    // accounts for the 0x1000000 bit in the terrain cases, which NoSediment removes: 0x41000000
    // becomes 0x40000000.
    zv::pushSediment(1);
    const Case cases[] = {
        {"VertexSkin SimpleReflection { }", 3, 0, 0x21},
        {"RedDotReflection { }", 3, 0, 0x21},
        {"VertexSkin RedDotReflection { }", 3, 0x1000, 0x621},
        {"PortalRefraction { }", 4, 0, 0x23},
        {"ComplexRefraction { DiffuseMap " + orange + " SpecularMap " + grey + " }", 4, 0, 0xE3},
        {"ComplexRefraction { DiffuseMap " + orange + " }", 4, 0x2, 0xE3},
        {"ComplexRefraction { UseVertexFade }", 4, 0x3, 0x1E3},
        {"VertexSkin ComplexRefraction { }", 4, 0x1002, 0x6E3},
        {"PhongSimpleLight { DiffuseMap " + orange + " }", 1, 0, 0x23},
        {"PhongSimpleLight { AmbientMap " + grey + " }", 1, 0x800, 0x27},
        {"VertexSkin PhongSimpleLight { AmbientMap " + grey + " }", 1, 0x1800, 0x627},
        // A ground reads as many layers as it has: one without a gradient,
        // then up to the first map missing (the top two bits; none for four).
        {"PhongLayeredLight { }", 1, 0x40000000, 0x23},
        {"PhongLayeredLight { DiffuseMap2 " + orange + " Gradient " + grey + " }", 1, 0x80000000, 0x23},
        {"PhongLayeredLight { DiffuseMap2 " + orange + " DiffuseMap3 " + grey + " Gradient " + grey + " }", 1,
         0xC0000000, 0x23},
        {"PhongLayeredLight { DiffuseMap2 " + orange + " DiffuseMap3 " + grey + " DiffuseMap4 " + grey +
             " Gradient " + grey + " }",
         1, 0, 0x23},
        {"PhongLayeredLight { DiffuseMap2 " + orange + " DiffuseMap4 " + grey + " Gradient " + grey + " }", 1,
         0x80000000, 0x23},
        {"PhongLayeredLight { DiffuseMap2 " + orange + " }", 1, 0x40000000, 0x23},
        {"PhongLayeredEnvironment { }", 2, 0x41000000, 0x23},
        {"NoSediment PhongLayeredEnvironment { }", 2, 0x40000000, 0x23},
        {"NoSediment PhongLayeredEnvironment { NormalMap " + flatNormal + " NormalMap2 " + flatNormal +
             " SpecularMap " + grey + " }",
         2, 0x40000007, 0x23},
        {"PhongLayeredEnvironment { SpecularMap " + grey + " }", 2, 0x41000004, 0x23},
        {"PhongLayeredEnvironment { DiffuseMap2 " + orange + " Gradient " + grey + " NormalMap " + flatNormal +
             " NormalMap2 " + flatNormal + " }",
         2, 0x81000003, 0x23},
        {"PhongLayeredEnvironment { DiffuseMap2 " + orange + " DiffuseMap3 " + grey + " Gradient " + grey +
             " NormalMap " + flatNormal + " NormalMap2 " + flatNormal + " }",
         2, 0xC1000003, 0x23},
        {"PhongLayeredEnvironment { DiffuseMap2 " + orange + " DiffuseMap3 " + grey + " DiffuseMap4 " + grey +
             " Gradient " + grey + " NormalMap " + flatNormal + " NormalMap2 " + flatNormal + " }",
         2, 0x1000003, 0x23},
        {"FlatEnvironment { }", 2, 0, 0x3},
        {"VertexSkin FlatEnvironment { }", 2, 0x1000, 0x603},
        {"VideoEnvironment { }", 2, 0, 0x3},
        {"VertexSkin VideoEnvironment { }", 2, 0x1000, 0x603},
        {"SpriteEnvironment { }", 2, 0, 0x119},
        {"SparkEnvironment { }", 2, 0, 0x119},
    };
    // One capture spans the whole loop, so a compile or link error from any variant shows up in
    // the check after it.
    LogCapture errors(zv::errorLog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<Material> m = parsed(c.text);
        zv::ChannelModel* found = m->getChannel(c.channel);
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(found->program.isValid());
        EXPECT_TRUE(found->program->isLinked());
        // Flags add up from the block's words. For terrain, NormalMap gives 0x1, NormalMap2 0x2
        // and SpecularMap 0x4, so all three on one layer without sediment make 0x40000007.
        // VertexSkin adds 0x1000 here and 0x600 to the vertex format, as in 0x21 becoming 0x621.
        EXPECT_EQ(found->program->getFeatureFlags(), c.flags);
        EXPECT_EQ(found->getVertexFormat(), c.format);
    }
    EXPECT_EQ(errors.text(), "");
    zv::popSediment();
}

// These two models must count as see-through even with an empty block, where no blend mode or map
// hints at it. The material's own answer has to agree with its channel. Plain Refraction and
// SimpleReflection stay opaque as the contrast.
TEST_F(ChannelModelsTest, RefractingSurfacesAreNeverOpaque) {
    for (const char* text : {"PortalRefraction { }", "ComplexRefraction { }"}) {
        Ref<Material> m = parsed(text);
        EXPECT_FALSE(m->getChannel(4)->isOpaque()) << text;
        EXPECT_FALSE(m->hasOpaqueChannel()) << text;
    }
    EXPECT_TRUE(parsed("Refraction { }")->getChannel(4)->isOpaque());
    EXPECT_TRUE(parsed("SimpleReflection { }")->getChannel(3)->isOpaque());
}

// Reflection ---------------------------------------------------------------------------------------

TEST_F(ChannelModelsTest, SimpleReflectionBindsTheWidestMapAndTheSkyRotation) {
    Ref<Material> m = parsed("SimpleReflection { }");
    auto* reflection = model<zv::SimpleReflectionModel>(m, 3);
    // A linker may drop a uniform that the shader does not use and then reports -1. Checking this
    // first makes sure that the calls expected below go to real uniforms.
    ASSERT_GE(reflection->reflectionTextureUniform->location, 0);
    ASSERT_GE(reflection->eyeToSkyUniform->location, 0);
    Ref<zv::Texture> narrow = target();
    Ref<zv::Texture> wide = target();
    // The same texture fills the first four places and another the last, so the ID that gets bound
    // shows whether the model took the last map.
    zv::setSpecularIrradianceMaps(false, narrow, narrow, narrow, narrow, wide);
    zv::Matrix4 sky;
    sky.M[1] = 2.0f; // lands at the second place of the first axis
    zv::setSkyMatrix(sky);
    // Textures already bound are not bound again. Forgetting them makes sure that the bind below
    // really issues its calls and that the recorder sees them.
    zv::forgetBoundTextures();
    // The recorder starts after the targets are uploaded and the globals set, so the exact lists
    // below hold calls from the bind alone.
    GLRecorder gl;
    ASSERT_TRUE(m->bind(3));
    EXPECT_THAT(gl.callsTo("glUniform1iARB"),
                ElementsAre("glUniform1iARB(" + loc(reflection->reflectionTextureUniform) + ",0)"));
    EXPECT_THAT(gl.callsTo("glBindTexture"), ElementsAre(texture(wide)));
    // The rotation is the upper 3x3 part of a 4x4 matrix, so places 3, 7 and 11 are skipped. It is
    // sent untransposed, and the off-diagonal 2 set above would reveal a swap of rows and columns.
    const float* L = zv::getEyeToSkyMatrix()->M;
    std::ostringstream expected;
    expected << "glUniformMatrix3fvARB(" << loc(reflection->eyeToSkyUniform) << ",1,0," << L[0] << ',' << L[1]
             << ',' << L[2] << ',' << L[4] << ',' << L[5] << ',' << L[6] << ',' << L[8] << ',' << L[9] << ','
             << L[10] << ")";
    EXPECT_THAT(gl.callsTo("glUniformMatrix3fvARB"), ElementsAre(expected.str()));
    // A second simple reflection sets nothing: everything is shared.
    Ref<Material> other = parsed("SimpleReflection { Fresnel 3 }");
    // The other material has its own Fresnel value, yet not a single GL call is expected: program,
    // map and sky rotation are what the first bind already left in place.
    gl.clear();
    ASSERT_TRUE(other->bind(3));
    EXPECT_TRUE(gl.calls().empty());
}

TEST_F(ChannelModelsTest, RedDotRebindsOnlyForAnotherProgram) {
    Ref<Material> a = parsed("RedDotReflection { }");
    Ref<Material> b = parsed("RedDotReflection { }");
    Ref<Material> skinned = parsed("VertexSkin RedDotReflection { }");
    auto* sight = model<zv::RedDotReflectionModel>(a, 3);
    ASSERT_TRUE(sight->dotTexture.isValid());
    // Two separately parsed sights must hold the very same dot texture, which is what lets the
    // second bind below go without any call.
    EXPECT_TRUE(sight->dotTexture == model<zv::RedDotReflectionModel>(b, 3)->dotTexture);
    zv::AppSettings settings;
    // 1600 by 900 gives an aspect of about 1.778, different enough from common defaults to show
    // that the value comes from these settings.
    settings.width = 1600;
    settings.height = 900;
    zv::setAppSettings(settings);
    zv::forgetBoundTextures();
    {
        GLRecorder gl;
        ASSERT_TRUE(a->bind(3));
        EXPECT_THAT(gl.callsTo("glUniform1iARB"),
                    ElementsAre("glUniform1iARB(" + loc(sight->crosshairTextureUniform) + ",1)",
                                "glUniform1iARB(" + loc(sight->reflectionTextureUniform) + ",0)"));
        EXPECT_THAT(gl.callsTo("glBindTexture"), ElementsAre(texture(sight->dotTexture)));
        ASSERT_GE(sight->aspectUniform->location, 0);
        EXPECT_EQ(gl.callsTo("glUniform1fARB").size(), 1u);
        // The text before the number is "glUniform1fARB(" with 15 characters, then the location,
        // then a comma, hence 16 plus the location's length. Parsing stops at the closing bracket,
        // and comparing numbers avoids depending on how many digits were printed.
        EXPECT_NEAR(std::stod(gl.callsTo("glUniform1fARB")[0].substr(16 + loc(sight->aspectUniform).size())),
                    1600.0 / 900.0, 1e-5);
        EXPECT_THAT(gl.callsTo("glBlendColor"), ElementsAre(testing::StartsWith("glBlendColor(0.595")));
        // 32769 is GL_CONSTANT_COLOR. The sight is added at full strength while the picture behind
        // it is scaled by the blend colour set just before.
        EXPECT_EQ(gl.callsTo("glBlendFunc").back(), "glBlendFunc(1,32769)");
    }
    {
        GLRecorder gl;
        ASSERT_TRUE(b->bind(3));
        EXPECT_TRUE(gl.calls().empty()) << gl.calls().front();
    }
    {
        GLRecorder gl;
        // Skinning selects another program, so nothing from the first sight can be kept: the
        // program, the blend colour and the bones uniform are all set again.
        ASSERT_TRUE(skinned->bind(3));
        EXPECT_EQ(gl.callsTo("glUseProgramObjectARB").size(), 1u);
        EXPECT_EQ(gl.callsTo("glBlendColor").size(), 1u);
        EXPECT_TRUE(zv::getSkinAttributes() == model<zv::RedDotReflectionModel>(skinned, 3)->bonesUniform);
        gl.clear();
        Material::unbindAll();
        // The constant-colour blend must not reach whatever is drawn next. Releasing the model
        // first sets the blend function back to one and one.
        EXPECT_EQ(gl.callsTo("glBlendFunc").front(), "glBlendFunc(1,1)");
    }
    // The settings are shared by the whole process, so the 1600 by 900 size is replaced by the
    // defaults before the next test.
    zv::setAppSettings(zv::AppSettings());
}

// Refraction ---------------------------------------------------------------------------------------

TEST_F(ChannelModelsTest, PortalOffsetsTurnWithPhaseAndSpeed) {
    Ref<Material> m =
        parsed("PortalRefraction { InnerColor 1 0 0 OuterColor 0 0 1 RefractionMap " + grey + " }");
    auto* portal = model<zv::PortalRefractionModel>(m, 4);
    Ref<zv::Texture> scene = target();
    zv::setRefractionTexture(scene);
    // With speed 0 all three layers stand at angle 0, so each offset is 0.2 * sin 0 = 0 and 0.2 *
    // cos 0 = 0.2. That gives exact text to compare, whatever the clock says.
    portal->setSpeed(0.0f);
    portal->setAmplitude(0.5f);
    portal->setFrequency(3.0f);
    zv::forgetBoundTextures();
    GLRecorder gl;
    ASSERT_TRUE(m->bind(4));
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(portal->offsetUniforms[i]->location, 0) << i;
    EXPECT_THAT(gl.callsTo("glUniform2fARB"),
                ElementsAre("glUniform2fARB(" + loc(portal->offsetUniforms[0]) + ",0,0.2)",
                            "glUniform2fARB(" + loc(portal->offsetUniforms[1]) + ",0,0.2)",
                            "glUniform2fARB(" + loc(portal->offsetUniforms[2]) + ",0,0.2)"));
    EXPECT_THAT(gl.callsTo("glUniform3fARB"),
                ElementsAre("glUniform3fARB(" + loc(portal->innerColorUniform) + ",1,0,0)",
                            "glUniform3fARB(" + loc(portal->outerColorUniform) + ",0,0,1)"));
    EXPECT_THAT(gl.callsTo("glUniform1fARB"),
                ElementsAre("glUniform1fARB(" + loc(portal->amplitudeUniform) + ",0.5)",
                            "glUniform1fARB(" + loc(portal->frequencyUniform) + ",3)"));
    // The scene goes to its unit first and the material's own refraction map last, which leaves
    // unit 0 active at the end.
    EXPECT_THAT(gl.callsTo("glBindTexture"), ElementsAre(texture(scene), texture(portal->refractionMap)));
    EXPECT_EQ(gl.callsTo("glActiveTexture").back(), unit(0));

    // Speed 1 and phase 0.5: the layers stand at 5.5, 2.5 and 0.5 radians.
    portal->setSpeed(1.0f);
    portal->setPhase(0.5f);
    gl.clear();
    // Calling the model directly sends its uniforms again even though this material is already the
    // bound one.
    portal->bind();
    // The offset is the sine and cosine of the layer's angle, scaled by 0.2. At 5.5 radians this
    // is about -0.141 and 0.142, at 0.5 about 0.096 and 0.176. The product is formed in float
    // before it is printed, so its digits match what the model sends.
    const auto offset = [](float a) {
        std::ostringstream s;
        s << double(0.2f * std::sin(a)) << ',' << double(0.2f * std::cos(a));
        return s.str();
    };
    EXPECT_EQ(gl.callsTo("glUniform2fARB")[0],
              "glUniform2fARB(" + loc(portal->offsetUniforms[0]) + "," + offset(5.5f) + ")");
    EXPECT_EQ(gl.callsTo("glUniform2fARB")[2],
              "glUniform2fARB(" + loc(portal->offsetUniforms[2]) + "," + offset(0.5f) + ")");
    gl.clear();
    Material::unbindAll();
    // Releasing the portal clears the texture matrix and returns to the modelview matrix. Without
    // the second switch, later matrix calls would change the texture matrix instead.
    EXPECT_THAT(gl.callsTo("glMatrixMode"),
                ElementsAre("glMatrixMode(" + std::to_string(GL_TEXTURE) + ")",
                            "glMatrixMode(" + std::to_string(GL_MODELVIEW) + ")"));
    EXPECT_EQ(gl.callsTo("glLoadIdentity").size(), 1u);
}

// The written amount reads back: without its line a re-written material
// fell back to the default 0.01.
TEST_F(ChannelModelsTest, ComplexRefractionKeepsItsAmountThroughWriting) {
    Ref<Material> m =
        parsed("ComplexRefraction { Refraction 5 DiffuseMap " + orange + " NormalMap " + flatNormal + " }");
    auto* glass = model<zv::ComplexRefractionModel>(m, 4);
    // The key is read as hundredths: Refraction 5 is stored as 0.05. Writing has to turn it back
    // into 5, or each save and load would shrink the amount by a hundred.
    EXPECT_FLOAT_EQ(glass->refractionAmount, 0.05f);
    Ref<Material> back = parsed("ComplexRefraction {\n" + lines(glass) + "}");
    EXPECT_FLOAT_EQ(model<zv::ComplexRefractionModel>(back, 4)->refractionAmount, 0.05f);

    Ref<zv::Texture> scene = target();
    zv::setRefractionTexture(scene);
    zv::setShadowFadeDistance(100.0f);
    zv::forgetBoundTextures();
    GLRecorder gl;
    ASSERT_TRUE(m->bind(4));
    using U = zv::ComplexRefractionModel;
    ASSERT_GE(glass->uniforms[U::uRefractionAmount]->location, 0);
    EXPECT_THAT(gl.callsTo("glUniform1fARB"),
                ElementsAre("glUniform1fARB(" + loc(glass->uniforms[U::uRefractionAmount]) + ",0.05)",
                            "glUniform1fARB(" + loc(glass->uniforms[U::uFresnel]) + ",1)"));
    // Units: normal map on 1, the scene on 4, the diffuse map last on 0.
    EXPECT_THAT(gl.callsTo("glBindTexture"),
                ElementsAre(texture(glass->normalMap), texture(scene), texture(glass->diffuseMap)));
    EXPECT_EQ(gl.callsTo("glActiveTexture").back(), unit(0));
    // The expected pair is asked from the same global that the bind reads, after the fade distance
    // was set to 100. The test therefore checks that the values are passed on, not the formula
    // behind them.
    float scale = 0, bias = 0;
    zv::getShadowFade(scale, bias);
    std::ostringstream fade;
    fade << "glUniform2fARB(" << loc(glass->uniforms[U::uShadowFade]) << ',' << scale << ',' << bias << ')';
    EXPECT_THAT(gl.callsTo("glUniform2fARB"), ElementsAre(fade.str()));
    EXPECT_EQ(gl.callsTo("glUniformMatrix4fvARB").size(), 1u);
    EXPECT_EQ(gl.callsTo("glUniformMatrix3fvARB").size(), 1u);
}

// Simple and terrain models ---------------------------------------------------------------------------

TEST_F(ChannelModelsTest, PhongSimpleSendsTheLightAndItsMaps) {
    Ref<Material> m = parsed("PhongSimpleLight { DiffuseMap " + orange + " AmbientMap " + grey + " }");
    auto* simple = model<zv::PhongSimpleIlluminationModel>(m, 1);
    Ref<Material> other = parsed("PhongSimpleLight { DiffuseMap " + halves + " AmbientMap " + grey + " }");
    // A radius of 2 is sent as 2, 0.5 and 0.25, which matches the radius, its inverse and its
    // inverse square. The colour goes in with a fourth value of 0 and is expected to arrive with
    // 1.
    zv::setCurrentLightRadius(2.0f);
    zv::setCurrentLightColor(0.5f, 0.25f, 1.0f, 0.0f);
    zv::forgetBoundTextures();
    GLRecorder gl;
    ASSERT_TRUE(m->bind(1));
    EXPECT_THAT(gl.callsTo("glUniform3fARB"),
                ElementsAre("glUniform3fARB(" + loc(simple->lightRadiusUniform) + ",2,0.5,0.25)"));
    EXPECT_THAT(gl.callsTo("glUniform4fvARB"),
                ElementsAre("glUniform4fvARB(" + loc(simple->lightColorUniform) + ",1,0.5,0.25,1,1)"));
    EXPECT_THAT(gl.callsTo("glUniform1iARB"),
                ElementsAre("glUniform1iARB(" + loc(simple->ambientMapUniform) + ",1)",
                            "glUniform1iARB(" + loc(simple->diffuseMapUniform) + ",0)"));
    EXPECT_THAT(gl.callsTo("glBindTexture"),
                ElementsAre(texture(simple->ambientMap), texture(simple->diffuseMap)));
    // Another simple model of the same program: maps only.
    gl.clear();
    ASSERT_TRUE(other->bind(1));
    EXPECT_TRUE(gl.callsTo("glUniform4fvARB").empty());
    EXPECT_TRUE(gl.callsTo("glUniform1iARB").empty());
    // Both materials name the same ambient map and so share one texture, which stays bound. The
    // diffuse map is the one thing that differs and the one thing bound again.
    EXPECT_THAT(gl.callsTo("glBindTexture"),
                ElementsAre(texture(model<zv::PhongSimpleIlluminationModel>(other, 1)->diffuseMap)));
    // The light is global, so the test ends by setting a radius of 80 and plain white in place of
    // its own odd values.
    zv::setCurrentLightRadius(80.0f);
    zv::setCurrentLightColor(1.0f, 1.0f, 1.0f, 1.0f);
}

TEST_F(ChannelModelsTest, LayeredLightReadsItsMapTransform) {
    // The level and distant bounds differ in size and origin, so using the wrong one of the two
    // transforms would send different numbers.
    zv::setLevelMapBounds(0.0f, 100.0f, 0.0f, 50.0f);
    zv::setDistantMapBounds(-1000.0f, 1000.0f, -500.0f, 500.0f);
    for (bool distant : {false, true}) {
        SCOPED_TRACE(distant);
        Ref<Material> m =
            parsed(std::string("PhongLayeredLight { DiffuseMap ") + orange + " DiffuseMap2 " + halves +
                   " DiffuseMap3 " + grey + " Gradient " + halves + (distant ? " Distant" : "") + " }");
        auto* layered = model<zv::PhongLayeredIlluminationModel>(m, 1);
        zv::forgetBoundTextures();
        // The second round uses the same kind of model. Unbinding first makes its bind a complete
        // one, which sends the map transform and all the maps again.
        Material::unbindAll();
        GLRecorder gl;
        ASSERT_TRUE(m->bind(1));
        const float* t = distant ? zv::getDistantMapTransform() : zv::getLevelMapTransform();
        std::ostringstream scale;
        scale << "glUniform4fvARB(" << loc(layered->terrainScaleUniform) << ",1," << t[0] << ',' << t[1]
              << ',' << t[2] << ',' << t[3] << ')';
        EXPECT_EQ(gl.callsTo("glUniform4fvARB").front(), scale.str());
        // Layers two and three and the gradient are bound first and the base diffuse map last, so
        // the bind ends with unit 0 active.
        EXPECT_THAT(gl.callsTo("glBindTexture"),
                    ElementsAre(texture(layered->diffuseMap2), texture(layered->layers.diffuseMap3),
                                texture(layered->layers.gradientMap), texture(layered->diffuseMap)));
        EXPECT_EQ(gl.callsTo("glActiveTexture").back(), unit(0));
        // DiffuseMap2 is written once, by the direct lines.
        const std::string written = lines(layered);
        // The first and the last place where the name is found must be the same, which rules out a
        // second line for that map.
        EXPECT_EQ(written.find("DiffuseMap2"), written.rfind("DiffuseMap2"));
    }
}

TEST_F(ChannelModelsTest, TerrainMakesALayeredTwinSharingItsMaps) {
    Ref<Material> m = parsed("PhongLayeredEnvironment { BlendMode Alpha AlphaTest 0.25 DiffuseMap " + orange +
                             " DiffuseMap2 " + halves + " DiffuseMap4 " + grey + " Gradient " + halves +
                             " NormalMap " + flatNormal + " Distant }");
    auto* terrain = model<zv::PhongLayeredEnvironmentIlluminationModel>(m, 2);
    // The block names a channel 2 model alone. The direct light model in channel 1 is made by the
    // material as its partner, so changes to how the environment model stores its maps have to be
    // carried over to the twin as well.
    auto* twin = model<zv::PhongLayeredIlluminationModel>(m, 1);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->owner, m.get());
    EXPECT_TRUE(twin->diffuseMap == terrain->diffuseMap);
    EXPECT_TRUE(twin->diffuseMap2 == terrain->diffuseMap2);
    EXPECT_TRUE(twin->normalMap == terrain->normalMap);
    EXPECT_TRUE(twin->layers.diffuseMap4 == terrain->layers.diffuseMap4);
    EXPECT_TRUE(twin->layers.gradientMap == terrain->layers.gradientMap);
    EXPECT_TRUE(twin->layers.distant);
    // The alpha reference is passed on, so both passes cut out the same texels. The blend mode is
    // not: the environment pass asks for Alpha, while the twin's blend stays 0.
    EXPECT_EQ(twin->alphaReference, 0.25f);
    EXPECT_EQ(twin->blend, 0u);
    EXPECT_TRUE(twin->program.isValid() && twin->program->isLinked());
}

// Two terrains of one program, each with its own specular map and no normal
// maps: the second must bind its own specular map and cone, not keep the
// first one's.
TEST_F(ChannelModelsTest, TerrainRebindBindsItsOwnSpecularMaps) {
    Ref<Material> a = parsed("PhongLayeredEnvironment { DiffuseMap " + orange + " SpecularMap " + grey +
                             " SpecularExponent 10 }");
    Ref<Material> b = parsed("PhongLayeredEnvironment { DiffuseMap " + halves + " SpecularMap " + orange +
                             " SpecularExponent 120 }");
    auto* first = model<zv::PhongLayeredEnvironmentIlluminationModel>(a, 2);
    auto* second = model<zv::PhongLayeredEnvironmentIlluminationModel>(b, 2);
    // The case depends on this. With different programs the second terrain would do a full bind,
    // and the short path for a shared program would go untested.
    ASSERT_TRUE(first->program == second->program);
    Ref<zv::Texture> maps[5];
    for (auto& map : maps)
        map = target();
    // The second set holds the same five textures in reverse order, so each bound ID shows both
    // the set and the place it was taken from.
    zv::setSpecularIrradianceMaps(false, maps[0], maps[1], maps[2], maps[3], maps[4]);
    zv::setSpecularIrradianceMaps(true, maps[4], maps[3], maps[2], maps[1], maps[0]);
    zv::forgetBoundTextures();
    ASSERT_TRUE(a->bind(2));
    GLRecorder gl;
    // Activating the second model while the first is bound takes the path for an unchanged
    // program: no program switch and no samplers, but all of its own maps.
    ASSERT_EQ(second->activate(), 1);
    EXPECT_TRUE(gl.callsTo("glUseProgramObjectARB").empty());
    EXPECT_TRUE(gl.callsTo("glUniform1iARB").empty());
    // With an exponent of 120 the second terrain must take the last map of each set, maps[4] from
    // the first and maps[0] from the second. The first terrain's exponent is 10, so maps left over
    // from it would not satisfy this.
    EXPECT_THAT(gl.callsTo("glBindTexture"), ElementsAre(texture(second->specularMap), texture(maps[4]),
                                                         texture(maps[0]), texture(second->diffuseMap)));
    EXPECT_EQ(gl.callsTo("glActiveTexture").back(), unit(0));
    EXPECT_THAT(gl.callsTo("glUniform3fARB"),
                ElementsAre("glUniform3fARB(" + loc(second->uniforms[20]) + ",1,1,1)"));
}

TEST_F(ChannelModelsTest, TerrainBindSetsItsSamplersAndSharedMaps) {
    // Sediment needs to be on just while the block is parsed, because the program variant is fixed
    // then. The flags below combine one layer, 0x40000000, sediment, 0x1000000, and the normal
    // map, 0x1.
    zv::pushSediment(1);
    Ref<Material> m =
        parsed("PhongLayeredEnvironment { DiffuseMap " + orange + " NormalMap " + flatNormal + " }");
    zv::popSediment();
    auto* terrain = model<zv::PhongLayeredEnvironmentIlluminationModel>(m, 2);
    ASSERT_EQ(terrain->program->getFeatureFlags(), 0x41000001u);
    // Each shared map is a separate small texture, so the list of binds shows which global ended
    // up on which unit.
    Ref<zv::Texture> light = target();
    Ref<zv::Texture> shadow = target();
    Ref<zv::Texture> ash = target();
    Ref<zv::Texture> sun = target();
    zv::setLightIrradianceMap(light);
    zv::setShadowIrradianceMap(shadow);
    zv::setSedimentTexture(ash);
    zv::setShadowMap(sun);
    zv::forgetBoundTextures();
    GLRecorder gl;
    ASSERT_TRUE(m->bind(2));
    using U = zv::PhongLayeredEnvironmentIlluminationModel;
    for (int i :
         {U::uNormalMap0, U::uShadowMap, U::uLightDIM, U::uShadowDIM, U::uSedimentMap, U::uDiffuseMap0})
        ASSERT_GE(terrain->uniforms[i]->location, 0) << i;
    const auto sampler = [&](int i, int n) {
        return "glUniform1iARB(" + loc(terrain->uniforms[i]) + "," + std::to_string(n) + ")";
    };
    // Sampler calls are looked up one by one because their order does not matter and the program
    // may set others too. What matters is that each number agrees with the unit its texture is
    // bound to.
    const auto calls = gl.callsTo("glUniform1iARB");
    for (const auto& [index, number] : {std::pair{U::uShadowMap, 5},
                                        {U::uNormalMap0, 7},
                                        {U::uLightDIM, 9},
                                        {U::uShadowDIM, 10},
                                        {U::uSedimentMap, 14},
                                        {U::uDiffuseMap0, 0}})
        EXPECT_NE(std::find(calls.begin(), calls.end(), sampler(index, number)), calls.end()) << index;
    // The binds follow the units 5, 7, 9, 10 and 14, and the diffuse map on unit 0 comes last.
    EXPECT_THAT(gl.callsTo("glBindTexture"),
                ElementsAre(texture(sun), texture(terrain->normalMap), texture(light), texture(shadow),
                            texture(ash), texture(terrain->diffuseMap)));
    EXPECT_EQ(gl.callsTo("glUniformMatrix4fvARB").size(), 2u); // S and BS
}

// Particles, video, flat, anisotropic ---------------------------------------------------------------------

TEST_F(ChannelModelsTest, ParticlesSendTheirCellSizeAndUniforms) {
    struct Case {
        const char* keys;
        const char* size;
    };
    // The cell size is one divided by the count, so 4 gives 0.25. A count of 0 is treated as 1,
    // which keeps the division defined and uses the whole texture.
    for (const Case& c : {Case{"SubTextureCount 0", "1"}, Case{"SubTextureCount 4", "0.25"}}) {
        Ref<Material> m =
            parsed(std::string("SpriteEnvironment { DiffuseMap ") + orange + " " + c.keys + " }");
        auto* sprite = model<zv::SpriteEnvironmentIlluminationModel>(m, 2);
        ASSERT_GE(sprite->subTextureSizeUniform->location, 0);
        zv::setAverageLightColor(0.5f, 0.5f, 0.5f, 1.0f);
        // Both rounds use the same program. Unbinding in between makes the second one send its
        // uniforms in full.
        Material::unbindAll();
        GLRecorder gl;
        ASSERT_TRUE(m->bind(2));
        EXPECT_THAT(gl.callsTo("glUniform1fARB"),
                    ElementsAre("glUniform1fARB(" + loc(sprite->subTextureSizeUniform) + "," + c.size + ")"));
        EXPECT_THAT(gl.callsTo("glUniform4fvARB"),
                    ElementsAre("glUniform4fvARB(" + loc(sprite->averageLightUniform) + ",1,0.5,0.5,0.5,1)"));
    }
    // An extra uniform the program has is applied at every bind.
    Ref<Material> tinted = parsed("SparkEnvironment { Uniform1 subTextureSize 0.125 SubTextureCount 2 }");
    Material::unbindAll();
    GLRecorder gl;
    ASSERT_TRUE(tinted->bind(2));
    auto* spark = model<zv::SparkEnvironmentIlluminationModel>(tinted, 2);
    // The extra uniform goes out through the array call, so it can be told apart from the model's
    // own glUniform1fARB, which would send 0.5 for a count of 2. It names the same uniform, hence
    // the same location.
    EXPECT_THAT(gl.callsTo("glUniform1fvARB"),
                ElementsAre("glUniform1fvARB(" + loc(spark->subTextureSizeUniform) + ",1,0.125)"));
}

TEST_F(ChannelModelsTest, SparksDrawWithoutCullingUntilTheNextModel) {
    Ref<Material> spark = parsed("SparkEnvironment { }");
    Ref<Material> flat = parsed("FlatEnvironment { }");
    // SetUp switched culling on, so finding it off here is the work of the spark model.
    ASSERT_TRUE(spark->bind(2));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLRecorder gl;
    ASSERT_TRUE(flat->bind(2));
    // The first enable call in the next bind must be the one for culling. It is the spark model
    // being released that restores it, before the flat model sets anything of its own.
    EXPECT_EQ(gl.callsTo("glEnable").front(), "glEnable(" + std::to_string(GL_CULL_FACE) + ")");
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(ChannelModelsTest, NoMipMapAffectsOnlyALaterDiffuseMap) {
    Ref<Material> after = parsed("SpriteEnvironment { DiffuseMap " + orange + " NoMipMap }");
    EXPECT_EQ(model<zv::SpriteEnvironmentIlluminationModel>(after, 2)->diffuseMap->getMinFilter(),
              static_cast<std::uint32_t>(GL_LINEAR_MIPMAP_LINEAR));
    // Both blocks name the same file. Without emptying the cache the second would be handed the
    // first one's texture, mipmaps included, and the test would say nothing about the order of the
    // keys.
    zv::clearTextureCache();
    Ref<Material> before = parsed("SpriteEnvironment { NoMipMap DiffuseMap " + orange + " }");
    EXPECT_EQ(model<zv::SpriteEnvironmentIlluminationModel>(before, 2)->diffuseMap->getMinFilter(),
              static_cast<std::uint32_t>(GL_LINEAR));
}

TEST_F(ChannelModelsTest, VideoScreenShowsTheFirstPictureItHas) {
    Ref<Material> bare = parsed("VideoEnvironment { ScanLines " + halves + " }");
    // The tests below show the order of preference: a static image comes before the shared video
    // texture, and that before the black image, which is used when there is no other picture.
    auto* screen = model<zv::VideoEnvironmentIlluminationModel>(bare, 2);
    ASSERT_TRUE(screen->blackImage.isValid());
    zv::forgetBoundTextures();
    {
        GLRecorder gl;
        ASSERT_TRUE(bare->bind(2));
        EXPECT_THAT(gl.callsTo("glUniform1iARB"),
                    ElementsAre("glUniform1iARB(" + loc(screen->scanlinesUniform) + ",1)",
                                "glUniform1iARB(" + loc(screen->imageUniform) + ",0)"));
        EXPECT_THAT(gl.callsTo("glBindTexture"),
                    ElementsAre(texture(screen->diffuseMap), texture(screen->blackImage)));
    }
    Ref<zv::Texture> camera = target();
    zv::setVideoTexture(camera);
    {
        GLRecorder gl;
        // The video texture is looked up at each bind, so a screen parsed before the camera
        // existed still shows it.
        screen->bind();
        EXPECT_EQ(gl.callsTo("glBindTexture").back(), texture(camera));
    }
    Ref<Material> still = parsed("VideoEnvironment { StaticImage " + orange + " }");
    auto* stillScreen = model<zv::VideoEnvironmentIlluminationModel>(still, 2);
    EXPECT_EQ(stillScreen->staticImage->getMaxAnisotropy(), 8.0f);
    GLRecorder gl;
    // The camera texture is still set at this point, so ending on the static image shows that the
    // material's own picture wins.
    stillScreen->bind();
    EXPECT_EQ(gl.callsTo("glBindTexture").back(), texture(stillScreen->staticImage));
}

// Two screens share one clock; each advances by the time since its own
// previous bind.
TEST_F(ChannelModelsTest, VideoScreensShareOneClock) {
    zv::test::TestFolder folder("video-frames");
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%03d.tga", i);
        // Even frames are copies of one picture and odd frames of another. The three-digit numbers
        // complete the frame_ prefix given in the block below.
        std::filesystem::copy_file(i % 2 ? halves : orange, folder.path() + "/" + name);
    }
    LogCapture warnings(zv::warningLog), errors(zv::errorLog);
    // The two numbers are the frame count and the length in seconds, so each frame lasts one
    // second and the time can be read straight off as a frame number.
    const std::string block = "VideoEnvironment { AnimatedImage " + folder.path() + "/frame_ 4 4 }";
    Ref<Material> a = parsed(block);
    Ref<Material> b = parsed(block);
    EXPECT_EQ(warnings.text().find("Material:"), std::string::npos) << warnings.text();
    EXPECT_EQ(errors.text(), "");
    auto* first = model<zv::VideoEnvironmentIlluminationModel>(a, 2);
    auto* second = model<zv::VideoEnvironmentIlluminationModel>(b, 2);
    ASSERT_TRUE(first->animatedImage.isValid());
    EXPECT_EQ(first->animatedImage->getFrameCount(), 4);
    EXPECT_EQ(first->animatedImage->getLength(), 4.0f);
    // The clock is shared between tests as well, so it is reset to make the first bind below the
    // moment that counts as zero.
    zv::resetVideoClock();
    first->bind(); // starts the clock
    zv::advanceGameTime(1.5);
    // 1.5 seconds have passed since this screen's previous bind, which puts it in the middle of
    // frame 1.
    first->bind();
    EXPECT_FLOAT_EQ(first->animatedImage->getTime(), 1.5f);
    EXPECT_EQ(first->animatedImage->getCurrentFrame(), 1);
    zv::advanceGameTime(1.0);
    second->bind(); // its first bind: the whole 2.5 seconds
    EXPECT_FLOAT_EQ(second->animatedImage->getTime(), 2.5f);
    // The second screen's bind in between must not use up any of the first one's time: it adds its
    // own 1.0 second to 1.5 and both stand at 2.5.
    first->bind();
    EXPECT_FLOAT_EQ(first->animatedImage->getTime(), 2.5f);
    GLRecorder gl;
    zv::forgetBoundTextures();
    // No game time has passed since the last bind, so the screen stays at 2.5 seconds and binds
    // frame 2.
    first->bind();
    EXPECT_THAT(gl.callsTo("glBindTexture"), ElementsAre(texture(first->animatedImage->getFrame(2))));
}

TEST_F(ChannelModelsTest, FlatBindsItsDiffuseMapUnlit) {
    Ref<Material> a = parsed("FlatEnvironment { DiffuseMap " + orange + " }");
    Ref<Material> b = parsed("FlatEnvironment { DiffuseMap " + halves + " }");
    auto* flat = model<zv::FlatEnvironmentIlluminationModel>(a, 2);
    zv::forgetBoundTextures();
    GLRecorder gl;
    ASSERT_TRUE(a->bind(2));
    EXPECT_THAT(gl.callsTo("glUniform1iARB"),
                ElementsAre("glUniform1iARB(" + loc(flat->diffuseMapUniform) + ",0)"));
    EXPECT_THAT(gl.callsTo("glBindTexture"), ElementsAre(texture(flat->diffuseMap)));
    gl.clear();
    // The two materials share a program, so the sampler setting still holds and only the other
    // diffuse map has to be bound.
    ASSERT_TRUE(b->bind(2));
    EXPECT_TRUE(gl.callsTo("glUniform1iARB").empty());
    EXPECT_THAT(gl.callsTo("glBindTexture"),
                ElementsAre(texture(model<zv::FlatEnvironmentIlluminationModel>(b, 2)->diffuseMap)));
}

TEST_F(ChannelModelsTest, AnisotropicLeavesTheMaterialWordAndBindsItsTangentMap) {
    Ref<Material> m = parsed("VertexSkin AnisotropicEnvironment { DirectionMap " + grey + " }");
    // 0x1000 comes from VertexSkin. The anisotropic model must not add a bit of its own to the
    // material's flags, because the direct partner is built from the same material and would then
    // ask for the wrong variant.
    EXPECT_EQ(m->getFlags(), 0x1000u);
    auto* aniso = model<zv::AnisotropicEnvironmentIlluminationModel>(m, 2);
    EXPECT_TRUE(aniso->directionMap.isValid());
    // Its direct partner is a Phong model, built without ANISO.
    auto* direct = model<zv::PhongIlluminationModel>(m, 1);
    ASSERT_TRUE(direct->program.isValid());
    EXPECT_EQ(direct->program->getFeatureFlags() & zv::shaderAniso, 0u);
    zv::forgetBoundTextures();
    GLRecorder gl;
    ASSERT_TRUE(m->bind(2));
    // No normal map: its unit is emptied, then the direction map bound.
    EXPECT_THAT(gl.callsTo("glBindTexture"), ElementsAre("glBindTexture(3553,0)", texture(aniso->directionMap)));
    EXPECT_EQ(gl.callsTo("glActiveTexture").back(), unit(0));
    // Without a direction map it binds as a Phong environment model.
    Ref<Material> plain = parsed("AnisotropicEnvironment { }");
    gl.clear();
    ASSERT_TRUE(plain->bind(2));
    // The plain block names no maps, and in this case not even an empty bind for the normal map's
    // unit is expected.
    EXPECT_TRUE(gl.callsTo("glBindTexture").empty());
}

} // namespace

namespace {

TEST_F(ChannelModelsTest, SampleMaterialsLoad) {
    LogCapture errors(zv::errorLog), warnings(zv::warningLog);
    // Each sample is paired with the channel its main model must fill: 2 for the terrain, 3 for
    // the sight and 4 for the portal. The paths are relative to the data folder that SetUp moved
    // into.
    const std::pair<const char*, int> samples[] = {
        {"base/texturelib/samples/terrain.mat", 2},
        {"base/texturelib/samples/sight_glass.mat", 3},
        {"base/texturelib/samples/portal.mat", 4},
    };
    for (const auto& [path, channel] : samples) {
        Ref<Material> m = zv::loadMaterial(path, true);
        ASSERT_TRUE(m.isValid()) << path;
        ASSERT_NE(m->getChannel(channel), nullptr) << path;
        EXPECT_TRUE(m->getChannel(channel)->program->isLinked()) << path;
    }
    // The captures cover all three loads, so a shader error or an unknown key in any sample fails
    // here, after the loop has shown which paths load.
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(warnings.text().find("Material:"), std::string::npos) << warnings.text();
}

} // namespace
