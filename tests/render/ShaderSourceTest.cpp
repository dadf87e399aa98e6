// Shader source handling without GL: feature defines, includes, scrambled
// sources and the define list.

#include "render/Shader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestFolder.h"

namespace {

using zv::test::LogCapture;
using zv::test::TestFolder;

TEST(ShaderSourceTest, FeatureDefinesFollowTheTableOrder) {
    // Some flags depend on each other: 0x2000 adds VSKIN_SIMPLE only together with 0x1000, and
    // 0x2000000 brings its own VSKIN line, so with 0x1000 that line appears twice. Each text ends
    // in an extra newline, which is all that is left when no define applies.
    const struct {
        // The light-group bits are read as a number from 0 to 3 and give one more than it:
        // 0x10000000 is 2 and gives LIGHTS 3. The two highest bits give their number directly:
        // 0x80000000 is 2 and gives LAYERS 2. Zero in either pair adds no line.
        std::uint32_t flags;
        const char* text;
    } cases[] = {
        {0, "\n"},
        {0x2000, "\n"},
        {0x3000, "#define VSKIN\n#define VSKIN_SIMPLE\n\n"},
        {0x1000, "#define VSKIN\n\n"},
        {0x2001000, "#define VSKIN\n#define VSKIN\n#define INSTANCE_HW\n\n"},
        {0x2000000, "#define VSKIN\n#define INSTANCE_HW\n\n"},
        // Bit order would put GENERIC0 first and SPECULAR before PARALLAX.
        {0x1 | 0x400 | 0x100, "#define SPECULAR\n#define PARALLAX\n#define GENERIC0\n\n"},
        {0x4000000 | 0x800000 | 0x800 | 0x200,
         "#define SPECULARMASK\n#define TRANSLUCENT\n#define SKIN\n#define AMBIENT\n\n"},
        {0x4000 | 0x8000 | 0x10000 | 0x20000,
         "#undef SHADOWS\n#define ANISO\n#define OBJNORMAL\n#define FRESNEL\n\n"},
        {0x2 | 0x4 | 0x8, "#define GENERIC1\n#define GENERIC2\n#define GENERIC3\n\n"},
        {0x40000 | 0x80000 | 0x100000 | 0x200000 | 0x400000 | 0x1000000,
         "#define DETAIL\n#define DOUBLELAYER\n#define RADIOSITY\n#define SATVARIANCE\n#define "
         "CLAMP_DIFFUSE\n"
         "#define SEDIMENT\n\n"},
        // The two light-group bits give the group's size, after the table's lines.
        {0x8000000, "#define LIGHTS 2\n\n"},
        {0x10000000 | 0x100, "#define SPECULAR\n#define LIGHTS 3\n\n"},
        {0x18000000, "#define LIGHTS 4\n\n"},
        // The two highest bits give the layers a ground reads, after them.
        {0x40000000, "#define LAYERS 1\n\n"},
        {0x80000000 | 0x100, "#define SPECULAR\n#define LAYERS 2\n\n"},
        {0xC0000000 | 0x18000000, "#define LIGHTS 4\n#define LAYERS 3\n\n"},
        // Bits without a meaning add nothing.
        {0x10 | 0x20 | 0x40 | 0x80, "\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zv::buildFeatureDefines(c.flags), c.text) << std::hex << c.flags;
}

class ShaderIncludeTest : public testing::Test {
protected:
    // File texts are cached by path beyond a single test, so the cache is cleared on both sides;
    // otherwise a rewritten file could come back with its old text.
    void SetUp() override { zv::clearShaderCaches(); }
    void TearDown() override { zv::clearShaderCaches(); }
    TestFolder folder{"shader-includes"};
};

TEST_F(ShaderIncludeTest, AngleAndQuoteIncludesInsertTheSameCachedText) {
    const std::string common = folder.write("common.glsl", "float common() { return 1.0; }\n");
    std::string text = "#include <" + common + ">\nA\n#include \"" + common + "\"\nB\n";
    LogCapture loads(zv::loadLog);
    zv::expandShaderIncludes(text);
    // The empty lines come from two newlines meeting: the one that ends the file's text and the
    // one that ended the directive, which is not replaced.
    EXPECT_EQ(text, "float common() { return 1.0; }\n\nA\nfloat common() { return 1.0; }\n\nB\n");
    // Two includes but a single load line: the second was served from the cache.
    EXPECT_EQ(loads.text(), "GLSL: loading shader file \"" + common + "\"...\n");
}

TEST_F(ShaderIncludeTest, DirectiveScanRules) {
    // The file has no newline at its end, so the newlines in the expected texts are the including
    // text's own.
    const std::string inner = folder.write("inner.glsl", "INNER");
    // In the second case the quotes, brackets and blanks are dropped and no name is left, so the
    // directive goes without any file being opened. The carriage return ends the name just as a
    // newline does and stays in the text.
    const struct {
        std::string text, expanded;
    } cases[] = {
        // No name: the line just goes.
        {"a\n#include\nb", "a\n\nb"},
        {"a\n#include \"\" <>\r\nb", "a\n\r\nb"},
        // Comments are not known to the scan.
        {"// #include \"" + inner + "\"\nx", "// INNER\nx"},
        // Blanks anywhere in the name are dropped; the line's end stays.
        {"#include \t\"" + inner + "\"\t\n", "INNER\n"},
        // At the very end of the text.
        {"#include " + inner, "INNER"},
        // Several on one text, expanded in place.
        {"1#include " + inner + "\n2#include " + inner + "\n3", "1INNER\n2INNER\n3"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        zv::expandShaderIncludes(text);
        EXPECT_EQ(text, c.expanded) << c.text;
    }
    // Text after the name on the same line becomes part of the name.
    std::string trailing = "#include \"" + inner + "\" // the helpers\nx";
    LogCapture errors(zv::errorLog);
    zv::expandShaderIncludes(trailing);
    EXPECT_EQ(trailing, "\nx");
    // The name runs to the end of the line, with quotes and blanks taken out, so the comment is
    // glued onto the path. The directive is removed although the file cannot be opened, leaving an
    // empty line.
    EXPECT_EQ(errors.text(), "GLSL: cannot open shader file \"" + inner + "//thehelpers\"!\n");
}

TEST_F(ShaderIncludeTest, NestedIncludesAndMissingFiles) {
    const std::string leaf = folder.write("leaf.glsl", "LEAF");
    // The newline before the bracket is needed: without it the bracket would be read as part of
    // the included name.
    const std::string middle = folder.write("middle.glsl", "M(#include " + leaf + "\n)");
    std::string text = "#include " + middle + "\n#include " + folder.path("gone.glsl") + "\nend";
    LogCapture errors(zv::errorLog);
    zv::expandShaderIncludes(text);
    EXPECT_EQ(text, "M(LEAF\n)\n\nend");
    EXPECT_EQ(errors.text(), "GLSL: cannot open shader file \"" + folder.path("gone.glsl") + "\"!\n");
}

TEST_F(ShaderIncludeTest, AnIncludeCycleStopsWithAnErrorLine) {
    // The paths are worked out before the files are written, because a and b name each other.
    const std::string a = folder.path("a.glsl"), b = folder.path("b.glsl"), self = folder.path("self.glsl");
    folder.write("a.glsl", "A[#include " + b + "\n]");
    folder.write("b.glsl", "B[#include " + a + "\n]");
    folder.write("self.glsl", "S[#include " + self + "\n]");
    {
        std::string text = "#include " + a + "\n";
        LogCapture errors(zv::errorLog);
        zv::expandShaderIncludes(text);
        // The text of a brings in b, and b's include of a is left out, which leaves "B[", the
        // directive's newline and "]". That stands inside "A[", again followed by a newline and
        // "]". The rest of both files is kept.
        EXPECT_EQ(text, "A[B[\n]\n]\n");
        // The message names the file that would repeat and the file whose directive asked for it;
        // for a file including itself both are the same.
        EXPECT_EQ(errors.text(), "GLSL: shader file \"" + a + "\" includes itself (through \"" + b +
                                     "\"); the include is left out!\n");
    }
    {
        std::string text = "#include " + self;
        LogCapture errors(zv::errorLog);
        zv::expandShaderIncludes(text);
        EXPECT_EQ(text, "S[\n]");
        EXPECT_EQ(errors.text(), "GLSL: shader file \"" + self + "\" includes itself (through \"" + self +
                                     "\"); the include is left out!\n");
    }
}

TEST_F(ShaderIncludeTest, SourcesAreReadOnceAndUnscrambled) {
    std::string plain = "void main() { gl_FragColor = vec4(1.0); }\n";
    // Scrambling uses up the first character for its '@' mark, so a blank is put in front to be
    // spent. Unscrambling leaves a blank there, which is why the loaded text is compared with the
    // blank included.
    std::string scrambled = " " + plain;
    zv::scrambleShaderSource(scrambled);
    EXPECT_EQ(scrambled[0], '@');
    EXPECT_EQ(scrambled.size(), plain.size() + 1);
    // A zero byte in the scrambled text would cut the source short, because reading stops at the
    // first one; the file written below relies on that to lose "after the end".
    EXPECT_EQ(scrambled.find('\0'), std::string::npos);
    EXPECT_NE(scrambled.substr(1), plain);
    const std::string path = folder.write("s.frag", scrambled + std::string(1, '\0') + "after the end");

    std::string text;
    LogCapture loads(zv::loadLog);
    ASSERT_TRUE(zv::loadShaderSource(path, text));
    EXPECT_EQ(text, " " + plain);
    folder.write("s.frag", "changed");
    ASSERT_TRUE(zv::loadShaderSource(path, text));
    // The file has changed on disk, but the second load still gives the cached text, and the log
    // shows one read.
    EXPECT_EQ(text, " " + plain);
    EXPECT_EQ(loads.text(), "GLSL: loading shader file \"" + path + "\"...\n");

    // Other texts pass unchanged.
    for (std::string other : {std::string(), std::string("#define X\n"), std::string(" @")}) {
        // None of these texts starts with the mark: the last has its '@' in second place, and the
        // empty one has no first character at all.
        std::string copy = other;
        zv::unscrambleShaderSource(copy);
        EXPECT_EQ(copy, other);
    }
    LogCapture errors(zv::errorLog);
    EXPECT_FALSE(zv::loadShaderSource(folder.path("none.vert"), text));
    EXPECT_EQ(errors.text(), "GLSL: cannot open shader file \"" + folder.path("none.vert") + "\"!\n");
}

TEST(ShaderDefineTest, SetReplaceAndRemoveBySwapping) {
    // Joins the defines in list order, so the comparisons below check the places as well as the
    // values.
    auto names = [] {
        std::string all;
        const auto& defines = zv::getShaderDefines();
        for (std::uint32_t i = 0; i < defines.count; ++i)
            all += defines[i]->name + "=" + defines[i]->value + ";";
        return all;
    };
    // Other defines may already be in the list, so everything is compared against what was there
    // at the start.
    const std::string before = names();
    zv::setShaderDefine("TEST_ONE", nullptr);
    zv::setShaderDefine("TEST_TWO", "2");
    zv::setShaderDefine("TEST_THREE", "3");
    // Setting an existing name changes its value where it stands and adds no second entry. A null
    // value, as for TEST_ONE, reads back as empty text.
    zv::setShaderDefine("TEST_TWO", "two");
    EXPECT_EQ(names(), before + "TEST_ONE=;TEST_TWO=two;TEST_THREE=3;");
    // The last entry moves into the freed place.
    zv::removeShaderDefine("TEST_ONE");
    // TEST_THREE was last and now stands in TEST_ONE's place, so an index into the list is no
    // longer good after a removal.
    EXPECT_EQ(names(), before + "TEST_THREE=3;TEST_TWO=two;");
    // Removing a name that is not in the list changes nothing.
    zv::removeShaderDefine("TEST_UNKNOWN");
    zv::removeShaderDefine("TEST_TWO");
    zv::removeShaderDefine("TEST_THREE");
    EXPECT_EQ(names(), before);
}

TEST(ShaderDefineTest, InstanceBatchFromUniformComponents) {
    // The lower limits belong to the larger batch: 8192 still gives 400 and 8191 drops to 200, and
    // so on at 4096, 2048, 1024 and 512. Below 512 the answer is 1, even for no components at all,
    // so the batch size is not zero.
    const struct {
        int components, count;
    } cases[] = {{16384, 400}, {8192, 400}, {8191, 200}, {4096, 200}, {4095, 100}, {2048, 100},
                 {2047, 50},   {1024, 50},  {1023, 20},  {512, 20},   {511, 1},    {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(zv::instanceCountForUniformComponents(c.components), c.count) << c.components;
}

} // namespace
