// Post-effect settings: the file's keys and defaults, the written form,
// blending, and the cache of named settings.

#include "render/PostEffectSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::PostEffectSettings;

// Flattens a record into 24 floats, four rows of four, four single values and the bloom colour, so
// that one comparison covers all of them. The name is left out, so records with different names
// can compare equal.
std::vector<float> numbersOf(const PostEffectSettings& s) {
    std::vector<float> out;
    for (const float* v : {s.contrast, s.bias, s.saturation, s.brightness})
        out.insert(out.end(), v, v + 4);
    out.insert(out.end(), {s.sharpness, s.sharpnessClamp, s.sharpnessKernel, s.bloomGamma});
    out.insert(out.end(), s.bloomColor, s.bloomColor + 4);
    return out;
}

// The exact bytes a default record is saved as: the keys of the first four rows are padded to one
// width, a tab stands between components, and each line, the last included, ends in a newline.
const std::string defaultText = "contrast   1\t1\t1\t1\n"
                                "bias       0.5\t0.5\t0.5\t1\n"
                                "saturation 1\t1\t1\t1\n"
                                "brightness 1\t1\t1\t1\n"
                                "bloomColor 1\t1\t1\t1\n"
                                "bloomGamma 2\n"
                                "sharpness 0.75\n"
                                "sharpnessClamp 0.23\n"
                                "sharpnessKernel 1\n";

// The cache of named settings outlives a test, so it is cleared on both sides; a record cached
// earlier would otherwise be returned instead of the file a test has just written. Relative names
// given to load and save resolve inside the folder.
class PostEffectSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { zv::clearPostEffectSettings(); }
    void TearDown() override { zv::clearPostEffectSettings(); }
    zv::test::TestFolder folder{"postfx", true};
};

TEST_F(PostEffectSettingsTest, ParsedTextsGiveTheirNumbers) {
    PostEffectSettings defaults;
    struct Case {
        const char* text;
        void (*expect)(PostEffectSettings&);
    };
    // Each function edits a default record into the expected one, so an empty body means plain
    // defaults. In the bad number case the first two bloomColor components are already stored when
    // the third fails; the other two keep their default 1, and sharpness is never reached.
    const std::vector<Case> cases = {
        {"", [](PostEffectSettings&) {}},
        {"bloomGamma 3", [](PostEffectSettings& s) { s.bloomGamma = 3; }},
        // Keys in any order, the last repeat winning, unknown words skipped
        // one at a time, tabs and line ends as blanks.
        {"junk sharpness 0.1\nbias\t1 2 3 4 Contrast 9 sharpness 0.2",
         [](PostEffectSettings& s) {
             // Keys are case sensitive: "Contrast" and its 9 are skipped as two unknown words, so
             // contrast keeps its default. Sharpness is first 0.1, then 0.2.
             s.sharpness = 0.2f;
             s.bias[0] = 1, s.bias[1] = 2, s.bias[2] = 3, s.bias[3] = 4;
         }},
        // A bad number ends the parse: what came before stays.
        {"bloomColor 0.5 0.25 oops 7 sharpness 5",
         [](PostEffectSettings& s) { s.bloomColor[0] = 0.5f, s.bloomColor[1] = 0.25f; }},
        // A key at the very end without its value.
        {"sharpnessKernel 3 sharpnessClamp", [](PostEffectSettings& s) { s.sharpnessKernel = 3; }},
    };
    for (const Case& c : cases) {
        PostEffectSettings parsed;
        parsed.bloomGamma = 42; // anything earlier is reset first
        parsed.parse(c.text);
        PostEffectSettings expected;
        c.expect(expected);
        EXPECT_EQ(numbersOf(parsed), numbersOf(expected)) << c.text;
    }
    // A record built after all the parses still equals one built before them, so parsing one
    // record does not alter the defaults of the next.
    EXPECT_EQ(numbersOf(PostEffectSettings()), numbersOf(defaults));
}

TEST_F(PostEffectSettingsTest, EmptyAndSingleKeyFilesLoadOverTheDefaults) {
    folder.write("empty.post", "");
    folder.write("gamma.post", "bloomGamma 3");
    // The length has to be given, since a plain literal would end at its zero byte: 13 characters,
    // the zero and 11 more make 25.
    folder.write("zero.post", std::string("sharpness 0.5\0sharpness 9", 25));
    PostEffectSettings s;
    // A leftover value that the empty file does not mention; it has to be gone after the load,
    // because loading starts again from the defaults.
    s.contrast[0] = 7;
    ASSERT_TRUE(s.load("empty.post"));
    EXPECT_EQ(numbersOf(s), numbersOf(PostEffectSettings()));
    EXPECT_EQ(s.name, "empty.post");
    ASSERT_TRUE(s.load("gamma.post"));
    PostEffectSettings expected;
    expected.bloomGamma = 3;
    EXPECT_EQ(numbersOf(s), numbersOf(expected));
    // The text ends at the first zero byte.
    ASSERT_TRUE(s.load("zero.post"));
    EXPECT_EQ(s.sharpness, 0.5f);
}

TEST_F(PostEffectSettingsTest, SavingTheDefaultsWritesTheNineLines) {
    zv::test::LogCapture saves(zv::saveLog);
    PostEffectSettings s;
    ASSERT_TRUE(s.save("out.post"));
    EXPECT_EQ(zv::test::readBytes(folder.path("out.post")), defaultText);
    EXPECT_EQ(saves.text(), "Saving post effect file \"out.post\" ...\n");

    // What is written reads back to the same numbers.
    PostEffectSettings odd;
    // The comparison below is exact, so the written text must carry enough digits: 0.333333 needs
    // all six to read back as the same float.
    odd.parse("contrast 1.5 0.25 2 0.125 sharpness 0.333333 bloomColor 3 2 1 0");
    ASSERT_TRUE(odd.save("odd.post"));
    PostEffectSettings back;
    ASSERT_TRUE(back.load("odd.post"));
    EXPECT_EQ(numbersOf(back), numbersOf(odd));

    zv::test::LogCapture errors(zv::errorLog);
    // Saving does not create folders. A path through folders that do not exist returns false and
    // logs the path as it was given.
    EXPECT_FALSE(s.save(folder.path("no/such/folder/x.post")));
    EXPECT_EQ(errors.text(),
              "Failed to save post effect file \"" + folder.path("no/such/folder/x.post") + "\"\n");
}

TEST_F(PostEffectSettingsTest, BlendFactorsClampToZeroAndOne) {
    PostEffectSettings target;
    target.parse("contrast 3 3 3 3 bias 0 0 0 0 sharpness 1.75 bloomGamma 4");
    // Each factor is paired with the one inside the range that must give identical numbers: 2 acts
    // as 1 and -1 acts as 0.
    const std::vector<std::pair<float, float>> table = {
        {2.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}};
    for (auto [factor, equivalent] : table) {
        PostEffectSettings a, b;
        a.name = "kept";
        a.blend(target, factor);
        b.blend(target, equivalent);
        EXPECT_EQ(numbersOf(a), numbersOf(b)) << factor;
        // Blending leaves the name alone, even at factor 1, where the numbers become the target's.
        EXPECT_EQ(a.name, "kept");
    }
    PostEffectSettings half;
    half.blend(target, 0.5f);
    // Halfway from the defaults: contrast goes from 1 towards 3 and gives 2, bias from 0.5 towards
    // 0 gives 0.25, and bloomGamma from 2 towards 4 gives 3.
    EXPECT_FLOAT_EQ(half.contrast[2], 2.0f);
    EXPECT_FLOAT_EQ(half.bias[0], 0.25f);
    EXPECT_FLOAT_EQ(half.bloomGamma, 3.0f);

    // assign copies the numbers only; copy assignment takes the name too.
    PostEffectSettings c;
    target.name = "base/post/x";
    c.name = "mine";
    c.assign(target);
    EXPECT_EQ(numbersOf(c), numbersOf(target));
    EXPECT_EQ(c.name, "mine");
}

TEST_F(PostEffectSettingsTest, NamesAreFoundWithAndWithoutTheFolder) {
    folder.write("base/post/sunset", "bloomGamma 5");
    zv::Ref<PostEffectSettings> shortName = zv::getPostEffectSettings("sunset", true);
    ASSERT_TRUE(shortName.isValid());
    // The record carries the path that was opened, not the text that was asked for, so the short
    // name comes back with its folder.
    EXPECT_EQ(shortName->name, "base/post/sunset");
    EXPECT_EQ(shortName->bloomGamma, 5.0f);
    // Both texts hit the same cached record, without reading the file.
    folder.write("base/post/sunset", "bloomGamma 6");
    // Comparing pointers shows that this is the same object, not a second record with equal
    // numbers.
    EXPECT_EQ(zv::getPostEffectSettings("base/post/sunset", true).get(), shortName.get());
    EXPECT_EQ(zv::getPostEffectSettings("sunset", true).get(), shortName.get());
    // Without the cache a fresh record is read.
    zv::Ref<PostEffectSettings> fresh = zv::getPostEffectSettings("sunset", false);
    EXPECT_NE(fresh.get(), shortName.get());
    EXPECT_EQ(fresh->bloomGamma, 6.0f);

    PostEffectSettings active;
    // Loading by name into a caller's own record gives the file's present 6, not the 5 that was
    // cached first.
    ASSERT_TRUE(active.loadByName("base/post/sunset"));
    EXPECT_EQ(active.name, "base/post/sunset");
    EXPECT_EQ(active.bloomGamma, 6.0f);

    // Once the cache is cleared, the next lookup has to read the file again. The handle in
    // shortName still holds its own record.
    zv::clearPostEffectSettings();
    EXPECT_EQ(zv::getPostEffectSettings("sunset", true)->bloomGamma, 6.0f);
}

TEST_F(PostEffectSettingsTest, AFailedLoadKeepsTheEarlierRecordAndSaysSo) {
    folder.write("base/post/dawn", "sharpness 0.5");
    PostEffectSettings s;
    // This load comes before the captures start, so that its own log lines stay out of the texts
    // compared below.
    ASSERT_TRUE(s.loadByName("dawn"));
    zv::test::LogCapture errors(zv::errorLog);
    zv::test::LogCapture loads(zv::loadLog);
    // A plain load tries the folder as well, which is why all three calls leave the same pair of
    // error lines: first the name as given, then the name under base/post/.
    EXPECT_FALSE(s.load("missing"));
    EXPECT_FALSE(s.loadByName("missing"));
    EXPECT_TRUE(zv::getPostEffectSettings("missing", true).isNull());
    // The reset to defaults that comes with a successful load must not show when no file could be
    // opened; both numbers and name stay those of "dawn".
    EXPECT_EQ(s.sharpness, 0.5f);
    EXPECT_EQ(s.name, "base/post/dawn");
    const std::string failure = "Failed to open post effect file \"missing\"\n"
                                "Also failed to open post effect file \"base/post/missing\"\n";
    EXPECT_EQ(errors.text(), failure + failure + failure);
    // Error lines also reach the load log, so each attempt's failure appears there directly after
    // its "Loading" line, while the error log holds the failures alone.
    EXPECT_EQ(loads.text(), "Loading post effect file \"missing\" ...\n" + failure +
                                "Loading post effect file \"missing\" ...\n" + failure +
                                "Loading post effect file \"missing\" ...\n" + failure);
}

} // namespace
