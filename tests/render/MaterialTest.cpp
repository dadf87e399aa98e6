// Materials without a GL context: the surface words of .mat files, the base
// keys and key lines every channel model shares, the material order, loading
// and the cache, and material uniforms. Model blocks that choose programs are
// tested against the driver in gl/MaterialContextTest.cpp.

#include "render/Material.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "render/GlowModel.h"
#include "render/IlluminationEnvironment.h"
#include "render/MaterialUniform.h"
#include "render/Shader.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::Material;
using zv::Ref;
using zv::test::LogCapture;
using zv::test::TestFolder;

// A model that chooses no program: the base's keys and behaviour only.
class PlainModel : public zv::ChannelModel {
public:
    // The channel given here is only what getChannelIndex reports. The slot a model lands in is
    // the first argument of setChannel, so tests that care pass the same number to both.
    explicit PlainModel(int channel = 5) : mChannel(channel) {}
    int getChannelIndex() const override { return mChannel; }

private:
    int mChannel;
};

TEST(MaterialParseTest, EmptyTextGivesTheDefaults) {
    // The last text holds stray braces and the bare word Layer. Such leftovers are passed over in
    // silence: the parse still succeeds and the warning log stays empty, unlike a truly unknown
    // word.
    for (const char* text : {"", "   \n\t// only a comment\n/* and a block */", "{ } Layer }"}) {
        Material material;
        LogCapture warnings(zv::warningLog);
        EXPECT_TRUE(material.parse(text, "empty.mat")) << text;
        for (int i = 0; i < zv::channelSlots; ++i)
            EXPECT_EQ(material.getChannel(i), nullptr);
        EXPECT_TRUE(material.castsShadows());
        EXPECT_TRUE(material.getCull());
        EXPECT_FALSE(material.getNoSediment());
        EXPECT_EQ(material.getMadeOf(), 3);
        EXPECT_EQ(material.getFlags(), 0u);
        EXPECT_EQ(material.getVertexFormat(), 0);
        // With no channel models in the material, the value passed in comes back as it is: 0 by
        // default, 1 here.
        EXPECT_EQ(material.getVertexFormat(1), 1);
        EXPECT_FALSE(material.hasOpaqueChannel());
        EXPECT_FALSE(material.isAlphaTested());
        EXPECT_TRUE(material.getDiffuseMap().isNull());
        // The sevens are markers. When there is no variation to pick, pickVariation returns false
        // and must leave the caller's colour as it was.
        float colour[4] = {7, 7, 7, 7};
        EXPECT_FALSE(material.pickVariation(colour));
        EXPECT_EQ(colour[0], 7.0f);
        EXPECT_EQ(warnings.text(), "");
    }
}

TEST(MaterialParseTest, SurfaceWordsSetTheirSettings) {
    struct Case {
        const char* text;
        std::uint32_t flags;
        bool shadows, cull, noSediment;
    };
    // Flags from several words are combined: in the last case VertexSkin (0x1000) and
    // ObjectSpaceNormalMap (0x10000) give 0x11000, although a CRLF and a block comment separate
    // the words. VertexSkinSimple sets the VertexSkin bit plus 0x2000. Shadows, culling and
    // sediment are kept outside the flag word, so their cases expect flags of 0.
    const Case cases[] = {
        {"HardwareInstance", 0x2000000, true, true, false},
        {"VertexSkin", 0x1000, true, true, false},
        {"VertexSkinSimple", 0x3000, true, true, false},
        {"NoShadows", 0, false, true, false},
        {"NoShadowVolumes", 0, false, true, false},
        {"ObjectSpaceNormalMaps", 0x10000, true, true, false},
        {"ObjectSpaceNormalMap", 0x10000, true, true, false},
        {"NoCull", 0, true, false, false},
        {"NoSediment", 0, true, true, true},
        {"VertexSkin\r\nObjectSpaceNormalMap /* x */ NoCull", 0x11000, true, false, false},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh material, because NoSediment survives a second parse and would
        // leak into the cases after it.
        Material material;
        EXPECT_TRUE(material.parse(c.text, "m.mat"));
        EXPECT_EQ(material.getFlags(), c.flags) << c.text;
        EXPECT_EQ(material.castsShadows(), c.shadows) << c.text;
        EXPECT_EQ(material.getCull(), c.cull) << c.text;
        EXPECT_EQ(material.getNoSediment(), c.noSediment) << c.text;
    }
}

TEST(MaterialParseTest, ReparsingResetsAllButSedimentAndMadeOf) {
    Material material;
    ASSERT_TRUE(material.parse("NoShadows NoCull VertexSkin NoSediment MadeOf Glass", "m.mat"));
    // The model is placed by hand after the first parse, so the null slot checked below proves
    // that parsing again drops existing channels even when the new text names none.
    material.setChannel(5, new PlainModel);
    ASSERT_TRUE(material.parse("", "m.mat"));
    EXPECT_TRUE(material.castsShadows());
    EXPECT_TRUE(material.getCull());
    EXPECT_EQ(material.getFlags(), 0u);
    EXPECT_EQ(material.getChannel(5), nullptr);
    // These two settings carry over: an empty text neither clears NoSediment nor moves the surface
    // from Glass (7) back to the default 3.
    EXPECT_TRUE(material.getNoSediment());
    EXPECT_EQ(material.getMadeOf(), 7);
}

TEST(MaterialParseTest, MadeOfNamesMapToTheirIndices) {
    // The position in this array is the expected index, so the order matters: Wood is at 3, the
    // value a material has when its text has no MadeOf, and Silent is at 9.
    const char* names[] = {"None",  "Dirt",  "Metal",  "Wood", "Flesh",  "Water", "Concrete",
                           "Glass", "Cloth", "Silent", "Win",  "Future", "Head"};
    for (int i = 0; i < 13; ++i) {
        Material material;
        ASSERT_TRUE(material.parse(std::string("MadeOf ") + names[i], "m.mat"));
        EXPECT_EQ(material.getMadeOf(), i) << names[i];
    }
    // Exact, case-sensitive names; anything else is silent.
    for (const char* text : {"MadeOf metal", "MadeOf Plastic", "MadeOf"}) {
        Material material;
        LogCapture warnings(zv::warningLog);
        ASSERT_TRUE(material.parse(text, "m.mat"));
        // An unmatched or absent name after MadeOf gives 9, not the default 3. The default stands
        // only when the word MadeOf does not occur at all.
        EXPECT_EQ(material.getMadeOf(), 9) << text;
        EXPECT_EQ(warnings.text(), "");
    }
}

TEST(MaterialParseTest, UnknownWordsAreReportedAndSkipped) {
    Material material;
    LogCapture warnings(zv::warningLog);
    // Matching is case-sensitive, so phonglight is unknown. An unknown word neither fails the
    // parse nor swallows what follows: NoCull and MadeOf Metal still take effect, and the warnings
    // come in text order.
    EXPECT_TRUE(material.parse("Shiny NoCull phonglight MadeOf Metal", "base/a.mat"));
    EXPECT_EQ(warnings.text(), "Material: unknown expression \"Shiny\" in base/a.mat\n"
                               "Material: unknown expression \"phonglight\" in base/a.mat\n");
    EXPECT_FALSE(material.getCull());
    EXPECT_EQ(material.getMadeOf(), 2);
}

// The skin, simple, wireframe and glow blocks make their models; their keys
// never reach the top level, and a word a model does not know is reported.
TEST(MaterialParseTest, SkinSimpleWireframeAndGlowBlocksMakeTheirModels) {
    Material material;
    LogCapture warnings(zv::warningLog);
    LogCapture errors(zv::errorLog);
    // UseRadiosity takes no value, so Strength is read as the next key of the block and reported
    // with the block's name. The words after the closing braces show that reading resumes at the
    // top level.
    EXPECT_TRUE(material.parse("SkinEnvironment {\n  UseRadiosity Strength\n}\n"
                               "SimpleGlow { BlendMode Add Color 1 0.5 0.25 0 } NoShadows MadeOf Metal",
                               "base/r.mat", false));
    EXPECT_EQ(warnings.text(), "Material: unhandled token \"Strength\" found in \"SkinEnvironment\" block\n");
    EXPECT_EQ(errors.text(), "");
    EXPECT_FALSE(material.castsShadows());
    EXPECT_EQ(material.getMadeOf(), 2);
    // The casts check the concrete type in each slot. The one SkinEnvironment block fills two
    // slots, 2 and 1, while SimpleGlow goes to slot 5.
    auto* skin = dynamic_cast<zv::SkinEnvironmentIlluminationModel*>(material.getChannel(2));
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->useRadiosity);
    // Its dynamic-light partner is the skin Phong model.
    EXPECT_NE(dynamic_cast<zv::PhongSkinIlluminationModel*>(material.getChannel(1)), nullptr);
    auto* glow = dynamic_cast<zv::SimpleGlowModel*>(material.getChannel(5));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->blend, zv::blendAdd);
    EXPECT_EQ(glow->color[1], 0.5f);
    EXPECT_EQ(glow->color[3], 0.0f);
    EXPECT_EQ(glow->getVertexFormat(), 0x1);

    Material cut;
    LogCapture cutErrors(zv::errorLog);
    // The key inside the block is complete, and only the closing brace is absent. That alone makes
    // parse return false, with an error rather than a warning.
    EXPECT_FALSE(cut.parse("Glow { Strength 1", "base/c.mat", false));
    EXPECT_EQ(cutErrors.text(), "Material: found end of file before \"Glow\" block ended with a '}'\n");
}

TEST(MaterialParseTest, TextEndsAtItsFirstZeroByte) {
    Material material;
    // The explicit length is needed: 6 characters, the zero byte and 9 more make 16. Built from
    // the literal alone, the string would already end at the zero and the test would prove
    // nothing.
    EXPECT_TRUE(material.parse(std::string("NoCull\0NoShadows", 16), "m.mat"));
    EXPECT_FALSE(material.getCull());
    EXPECT_TRUE(material.castsShadows());
}

TEST(MaterialSlotsTest, SetChannelOwnsAndReplaces) {
    Material material;
    // The raw pointer serves only for comparison while the material owns the model. It dangles
    // once slot 2 is replaced below and must not be used after that.
    auto* first = new PlainModel(2);
    material.setChannel(2, first);
    EXPECT_EQ(first->owner, &material);
    EXPECT_EQ(material.getChannel(2), first);
    material.setChannel(2, new PlainModel(2)); // deletes the first (ASan would see a leak or a double free)
    EXPECT_NE(material.getChannel(2), nullptr);
    // Indices without a slot store nothing. The test keeps no pointer to these two models, so
    // nothing here could free them if setChannel did not.
    material.setChannel(9, new PlainModel);
    material.setChannel(-1, new PlainModel);
    EXPECT_EQ(material.getChannel(9), nullptr);
    material.clearChannels();
    EXPECT_EQ(material.getChannel(2), nullptr);
}

// The keys of every model and its key lines.
TEST(ChannelModelKeysTest, BlendModesMapToTheirWords) {
    struct Case {
        const char* word;
        std::uint32_t blend;
    };
    // The last two words match no mode, one by its case and one by its name. They give blend 0,
    // which counts as opaque.
    const Case cases[] = {{"Add", 0x10001},     {"Multiply", 0x300},     {"MultiplyInv", 0x301},
                          {"Alpha", 0x3020303}, {"AddAlpha", 0x3020001}, {"AlphaPreMult", 0x10303},
                          {"alpha", 0},         {"Subtract", 0}};
    for (const Case& c : cases) {
        PlainModel model;
        // Starting from a non-zero blend shows that an unknown word resets the mode to 0 instead
        // of leaving the old one.
        model.blend = 0x10001;
        std::istringstream in(std::string(" /* mode */ ") + c.word);
        EXPECT_TRUE(model.parseKey("BlendMode", in));
        EXPECT_EQ(model.blend, c.blend) << c.word;
        std::ostringstream out;
        EXPECT_TRUE(model.writeKeys(out));
        // Blend 0 has no word, so no line is written for it, yet writeKeys still returns true.
        EXPECT_EQ(out.str(), c.blend ? std::string("\tBlendMode ") + c.word + "\n" : "") << c.word;
        EXPECT_EQ(model.isOpaque(), c.blend == 0);
    }
}

TEST(ChannelModelKeysTest, AlphaTestClampsItsReference) {
    struct Case {
        const char* value;
        float reference;
    };
    // Values above 1 become 1, and -0.5 becomes -1 rather than staying as it is. A negative
    // reference means no alpha test, while 0 is already a real one and makes the model non-opaque.
    const Case cases[] = {{"2", 1.0f}, {"-0.5", -1.0f}, {"0", 0.0f}, {"0.25", 0.25f}, {"1", 1.0f}};
    for (const Case& c : cases) {
        PlainModel model;
        std::istringstream in(c.value);
        EXPECT_TRUE(model.parseKey("AlphaTest", in));
        EXPECT_EQ(model.alphaReference, c.reference) << c.value;
        EXPECT_EQ(model.isOpaque(), c.reference < 0.0f) << c.value;
        std::ostringstream out;
        model.writeKeys(out);
        EXPECT_EQ(out.str(), ""); // the base never writes AlphaTest
    }
    PlainModel model;
    std::istringstream in("x");
    // False means the key is not one of the base's own: key names are case-sensitive, and Color is
    // left to models that know it.
    EXPECT_FALSE(model.parseKey("alphatest", in));
    EXPECT_FALSE(model.parseKey("Color", in));
}

TEST(ChannelModelKeysTest, AlphaTestedMaterialsCountTheEnvironmentSlotOnly) {
    Material material;
    auto* glow = new PlainModel(5);
    // A reference of 0.5 makes this model non-opaque, so the material has no opaque channel, but
    // slot 5 does not count towards isAlphaTested.
    glow->alphaReference = 0.5f;
    material.setChannel(5, glow);
    EXPECT_FALSE(material.isAlphaTested());
    EXPECT_FALSE(material.hasOpaqueChannel());
    auto* environment = new PlainModel(2);
    // Zero is the smallest reference that still counts as alpha tested.
    environment->alphaReference = 0.0f;
    material.setChannel(2, environment);
    EXPECT_TRUE(material.isAlphaTested());
    auto* opaque = new PlainModel(1);
    material.setChannel(1, opaque);
    EXPECT_TRUE(material.hasOpaqueChannel());
}

TEST(ChannelModelKeysTest, ReadFloat3SkipsCommentsBetweenValues) {
    float values[3] = {0, 0, 0};
    std::istringstream in(" 1 /* g */ 0.5\n// b\n-2 rest");
    EXPECT_TRUE(zv::readFloat3(in, values));
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 0.5f);
    EXPECT_EQ(values[2], -2.0f);
    float short3[3] = {9, 9, 9};
    std::istringstream cut("4 5");
    // A short input fails but is not rolled back: 4 and 5 are already stored, and only the third
    // value keeps its 9.
    EXPECT_FALSE(zv::readFloat3(cut, short3));
    EXPECT_EQ(short3[1], 5.0f);
    EXPECT_EQ(short3[2], 9.0f);
}

// The material order: empty slots first, then blend word, then sort key.
TEST(MaterialOrderTest, SortsBySlotBlendAndKey) {
    struct Spec {
        bool filled;
        std::uint32_t blend;
        std::uint64_t key;
    };
    // The specs are listed in the expected order, so index a < b is the expected answer for every
    // pair. The last two have the smaller keys 1 and 0 and still follow key 7, because the blend
    // word is compared before the key.
    const Spec specs[] = {
        {false, 0, 0}, {true, 0, 5}, {true, 0, 7}, {true, 0x10001, 1}, {true, 0x3020303, 0}};
    Material materials[5];
    for (int i = 0; i < 5; ++i)
        if (specs[i].filled) {
            auto* model = new PlainModel(2);
            model->blend = specs[i].blend;
            model->sortKey = specs[i].key;
            materials[i].setChannel(2, model);
        }
    Material::setSortChannel(2);
    // The pairs include each material with itself, which must give false, as a strict ordering for
    // sorting requires.
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            EXPECT_EQ(Material::comesBefore(materials[a], materials[b]), a < b) << a << " " << b;
    Material emptyToo;
    EXPECT_FALSE(Material::comesBefore(emptyToo, materials[0]));
    // Another channel: every slot there is empty, so all are equal.
    Material::setSortChannel(1);
    EXPECT_FALSE(Material::comesBefore(materials[0], materials[4]));
    EXPECT_FALSE(Material::comesBefore(materials[4], materials[0]));
    // The sort channel is static and shared by all materials, so it is set to 0 again rather than
    // left at this test's choice.
    Material::setSortChannel(0);
}

// Loading ---------------------------------------------------------------------------

class MaterialLoadTest : public testing::Test {
protected:
    // The cache outlives a single test, so it is emptied here to keep materials from one test out
    // of the next.
    void TearDown() override { zv::clearMaterialCache(); }
    TestFolder folder{"materials"};
};

TEST_F(MaterialLoadTest, MissingFileIsLoggedAndNull) {
    LogCapture load(zv::loadLog), errors(zv::errorLog);
    const std::string path = folder.path("missing.mat");
    EXPECT_TRUE(zv::loadMaterial(path, true).isNull());
    EXPECT_EQ(load.text(), "Material: loading file " + path + " ...\n");
    EXPECT_EQ(errors.text(), "Material: cannot load file " + path + "!\n");
    // A failed load leaves no entry behind, even though caching was asked for.
    EXPECT_FALSE(zv::isMaterialCached(path));
}

TEST_F(MaterialLoadTest, CachedPathIsReadOnce) {
    const std::string path = folder.write("a.mat", "NoCull MadeOf Metal");
    Ref<Material> first = zv::loadMaterial(path, true);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first->getName(), path);
    EXPECT_FALSE(first->getCull());
    // The file now differs from the cached material, so a second read would show. The log capture
    // starts after the first load and must therefore stay empty.
    folder.write("a.mat", "MadeOf Glass");
    LogCapture load(zv::loadLog);
    Ref<Material> second = zv::loadMaterial(path, true);
    EXPECT_TRUE(second == first);
    EXPECT_EQ(load.text(), "");
    // Without the cache the file is read again into a new material.
    Ref<Material> fresh = zv::loadMaterial(path, false);
    ASSERT_TRUE(fresh.isValid());
    EXPECT_FALSE(fresh == first);
    EXPECT_EQ(fresh->getMadeOf(), 7);
    // Clearing drops only the cache's hold on the material. The next cached load reads the file
    // again and finds Glass (7) instead of Metal.
    zv::clearMaterialCache();
    EXPECT_FALSE(zv::isMaterialCached(path));
    EXPECT_EQ(zv::loadMaterial(path, true)->getMadeOf(), 7);
}

// Material uniforms ---------------------------------------------------------------------

TEST(MaterialUniformTest, ParsesItsFourKeys) {
    struct Case {
        const char* key;
        const char* text;
        int count;
        float values[4];
    };
    // The digit in the key sets how many numbers are read: Uniform3 leaves the trailing 9 in the
    // stream, and values past the count stay 0.
    const Case cases[] = {
        {"Uniform1", "glow 0.5", 1, {0.5f, 0, 0, 0}},
        {"Uniform2", "tint /* c */ 0.5 1", 2, {0.5f, 1, 0, 0}},
        {"Uniform3", "\n tint 1 2 3 9", 3, {1, 2, 3, 0}},
        {"Uniform4", "colour 1 2 3 4", 4, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        zv::MaterialUniform uniform;
        std::istringstream in(c.text);
        ASSERT_TRUE(uniform.parse(c.key, in)) << c.key;
        EXPECT_EQ(uniform.count, c.count);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(uniform.values[i], c.values[i]) << c.key << " " << i;
    }
    // Only the exact names with a digit from 1 to 4 are accepted. A refused key leaves the entry
    // with its default name and count, although the stream held usable text.
    for (const char* key : {"Uniform0", "Uniform5", "uniform2", "Uniform", "Uniform22"}) {
        zv::MaterialUniform uniform;
        std::istringstream in("name 1 2");
        EXPECT_FALSE(uniform.parse(key, in)) << key;
        EXPECT_EQ(uniform.name, "[invalidUniform]");
        EXPECT_EQ(uniform.count, 1);
    }
}

TEST(MaterialUniformTest, WritesAndReadsBack) {
    zv::MaterialUniform uniform;
    std::istringstream in("tint 0.5 1");
    ASSERT_TRUE(uniform.parse("Uniform2", in));
    std::ostringstream out;
    uniform.write(out);
    // The expected line ends with a newline followed by a carriage return, in that order, and each
    // value is followed by a space.
    EXPECT_EQ(out.str(), "\tUniform2 tint\t0.5 1 \n\r");

    // The line reads back as the same entry.
    std::istringstream line(out.str());
    std::string key;
    // parse takes the key separately and expects the stream to stand just after it, so the key is
    // extracted first. This also skips the leading tab.
    line >> key;
    zv::MaterialUniform back;
    ASSERT_TRUE(back.parse(key, line));
    EXPECT_EQ(back.name, "tint");
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back.values[0], 0.5f);
    EXPECT_EQ(back.values[1], 1.0f);

    // A copy shares the uniform handle.
    back.uniform = Ref<zv::ShaderUniform>(new zv::ShaderUniform);
    zv::MaterialUniform copy = back;
    EXPECT_TRUE(copy.uniform == back.uniform);
}

TEST(MaterialUniformTest, UnattachedEntriesDoNothing) {
    zv::MaterialUniform uniform;
    uniform.apply(); // no GL context: a GL call would abort
    uniform.attach(Ref<zv::ShaderProgram>());
    EXPECT_TRUE(uniform.uniform.isNull());
    // This handle is not null but has no location in a program, so apply must check for both cases
    // before it makes a GL call.
    uniform.uniform = Ref<zv::ShaderUniform>(new zv::ShaderUniform); // location -1
    uniform.apply();
}

} // namespace
