/*
 * Checks token reading, the expansion of include directives and the conversions between numbers
 * and text. Token cases go through a helper that collects words from a string stream until a read
 * fails, and a second stream buffer that yields one character per refill must give the same words.
 * Include cases rewrite a string in place while the working directory is the fixtures folder, then
 * compare the text left behind and, in some cases, the captured error log.
 */
#include "core/TextTokens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "tests/support/TestFolder.h"

namespace {

std::vector<std::string> tokens(const std::string& text) {
    // A string stream has the whole text in its get area, so no token here crosses a refill.
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (zv::readToken(in, word))
        words.push_back(word);
    return words;
}

using Words = std::vector<std::string>;

TEST(TextTokensTest, TokensSkipBlanksAndComments) {
    const std::vector<std::pair<std::string, Words>> cases = {
        {"first // comment\nsecond", {"first", "second"}},
        {"a/b", {"a/b"}},
        {"/ x", {"/", "x"}},
        {"x /", {"x", "/"}},
        {"/*/x", {"x"}},
        {"/**/y", {"y"}},
        {"/* a * / b **/c", {"c"}},
        {"a /* never closed\n b c", {"a"}},
        {"//only a comment", {}},
        {"// to a carriage return\rz", {"z"}},
        {"\t\r\n  one\v\ftwo ", {"one", "two"}},
        // Every blank of stream extraction is a blank before a comment too.
        {"a\f// comment\nb\v/* block */c", {"a", "b", "c"}},
        {"word/*not a comment inside a word*/", {"word/*not", "a", "comment", "inside", "a", "word*/"}},
        {"", {}},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(tokens(text), words) << text;
}

// A buffer that hands out one character at a time (keeping the one before
// for putting back, as file buffers do), so that every token is read across
// refills.
struct TrickleBuffer : std::streambuf {
    explicit TrickleBuffer(std::string text) : mText(std::move(text)) {}
    // The stream calls this when its get area is used up, which here is after each character.
    int_type underflow() override {
        if (mAt >= mText.size())
            return traits_type::eof();
        char* c = &mText[mAt++];
        // mAt has already moved on, so mAt > 1 means that c has a character before it. For "ab"
        // the second call sets the area to both letters with the read position on b, which lets a
        // reader step back to a.
        setg(mAt > 1 ? c - 1 : c, c, c + 1);
        // to_int_type keeps a character of value 0xFF from being taken for the end of the text.
        return traits_type::to_int_type(*c);
    }
    // The get area points into this string, so it must stay unchanged while the buffer is being
    // read.
    std::string mText;
    std::size_t mAt = 0;
};

// Tokens read from a whole buffer in place equal those read character by
// character, on tricky and on generated texts of blanks, slashes and stars.
TEST(TextTokensTest, TokensInPlaceEqualTokensAcrossRefills) {
    std::vector<std::string> texts = {"a // c\nb /* x */ c /*/ d /**/e / f\v\fg h/ ",
                                      "x\r//\r/*\n*/y z",  "/ /",
                                      "w /* * / */ v\t",     "\v// not a comment\n",
                                      "p/*q*/r s//t\n u "};
    // A fixed seed gives the same 400 texts on each run, so a failing one comes back.
    std::uint32_t seed = 7;
    // Slash and star are listed twice to make comment marks, whole and broken, more frequent.
    const char alphabet[] = {' ', '\t', '\n', '\r', '\v', '/', '/', '*', '*', 'a', 'b'};
    for (int n = 0; n < 400; ++n) {
        std::string text;
        for (int k = 0; k < 24; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // The upper bits are used because the low bits of such a generator repeat after short
            // periods.
            text += alphabet[(seed >> 16) % sizeof alphabet];
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        TrickleBuffer trickle(text);
        std::istream slow(&trickle);
        Words expected;
        std::string word;
        while (zv::readToken(slow, word))
            expected.push_back(word);
        EXPECT_EQ(tokens(text), expected) << text;
    }
}

TEST(TextTokensTest, ReadingPastTheEndFailsAndKeepsTheWord) {
    std::istringstream in("last /* comment */");
    std::string word;
    ASSERT_TRUE(zv::readToken(in, word));
    EXPECT_EQ(word, "last");
    // The comment is skipped first, then no token is left. The failed read must not clear the
    // caller's word.
    EXPECT_FALSE(zv::readToken(in, word));
    EXPECT_EQ(word, "last");
    EXPECT_TRUE(in.eof());

    // Tokens mix with ordinary extraction on the same stream.
    std::istringstream mixed("// header\n 3 2.5 name");
    int n = 0;
    float f = 0;
    // The skip returns the stream, so ordinary extraction can be chained onto it.
    zv::skipWhitespaceAndComments(mixed) >> n >> f;
    ASSERT_TRUE(zv::readToken(mixed, word));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(word, "name");

    std::istringstream blanks(" \t\nx");
    zv::skipWhitespace(blanks);
    EXPECT_EQ(blanks.peek(), 'x');
}

// Runs the preprocessor in the include fixtures folder, where the
// directives' relative names resolve.
class IncludeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The working directory belongs to the whole process, so it is saved here and put back in
        // TearDown for the tests that follow.
        mOld = std::filesystem::current_path();
        std::filesystem::current_path(std::string(CINDERVALE_TEST_DATA) + "/include");
    }
    void TearDown() override { std::filesystem::current_path(mOld); }
    std::filesystem::path mOld;
};

TEST_F(IncludeTest, NestedIncludesExpandInPlace) {
    std::string text = "top\n#include \"outer.txt\"\nbottom";
    zv::IncludePreprocessor(text, "#include");
    // Only the directive itself is replaced. Its own line break stays behind the one that ends the
    // included text, which makes the empty line before "bottom".
    EXPECT_EQ(text, "top\nouter start\nmiddle start\n  inner\nmiddle end\nouter end\n\nbottom");
}

TEST_F(IncludeTest, AMissingFileIsLoggedAndRemoved) {
    zv::test::LogCapture log(zv::errorLog);
    // Blanks inside the delimiters are dropped from the name, as the log shows. The directive
    // after the slashes is handled too, since the expansion pays no heed to comments.
    std::string text = "before\n#include < miss ing.txt >\r\nafter // #include \"\"";
    zv::IncludePreprocessor(text, "#include");
    EXPECT_EQ(text, "before\n\r\nafter // ");
    EXPECT_EQ(log.text(), "Cannot find include file \"missing.txt\"!\nCannot find include file \"\"!\n");
}

TEST_F(IncludeTest, AFileIncludingItselfExpandsOnce) {
    zv::test::LogCapture log(zv::errorLog);
    std::string text = "#include SELF.txt";
    zv::IncludePreprocessor(text, "#include");
    // The inner directive is removed but its line break stays. The name in the message is in lower
    // case although the directive wrote SELF.txt.
    EXPECT_EQ(text, "self before\n\nself after\n");
    EXPECT_EQ(log.text(), "Cannot include file \"self.txt\" inside itself!\n");

    // A loop through two files ends as well, with each text present once.
    std::string loop = "#include ping.txt\nend";
    zv::IncludePreprocessor(loop, "#include");
    EXPECT_EQ(loop, "ping\npong\n\n\n\nend");
}

TEST_F(IncludeTest, AnIncludeChainTooDeepStops) {
    zv::test::TestFolder folder("include-deep", true);
    // Every file names the next: a loop the name check cannot see.
    for (int i = 0; i < 40; ++i)
        folder.write(std::string("d").append(std::to_string(i)) + ".txt",
                     std::string("#include d").append(std::to_string(i + 1)) + ".txt");
    std::string text = "#include d0.txt";
    zv::test::LogCapture log(zv::errorLog);
    zv::IncludePreprocessor(text, "#include");
    // The files d0 to d31 make 32 levels, and the directive for d32 is refused although that file
    // exists. Since the files hold nothing but directives, no text is left.
    EXPECT_EQ(text, "");
    EXPECT_NE(log.text().find("Cannot include file \"d32.txt\": includes nested deeper than 32!\n"),
              std::string::npos)
        << log.text();
}

TEST(TextTokensTest, NumbersAndTexts) {
    // Parsing skips leading blanks, stops at the first character that does not fit, and gives 0
    // when no digits were found. A sign must touch its digits, and too large a number stops at the
    // int maximum. The lowest int is written as a subtraction because 2147483648 does not fit an
    // int.
    const std::vector<std::pair<const char*, int>> ints = {{"  42abc", 42},
                                                           {"abc", 0},
                                                           {"-17", -17},
                                                           {"+5", 5},
                                                           {"", 0},
                                                           {"- 3", 0},
                                                           {"99999999999", 2147483647},
                                                           {"-2147483648", -2147483647 - 1}};
    for (const auto& [text, value] : ints)
        EXPECT_EQ(zv::toInt(text), value) << text;
    EXPECT_EQ(zv::toString(-3), "-3");
    EXPECT_EQ(zv::toString(3000000000u), "3000000000");
    // Floats are written with six significant digits, which hides the rounding error of 0.1f and
    // turns 1234567 into 1.23457e+06.
    EXPECT_EQ(zv::toString(0.1f), "0.1");
    EXPECT_EQ(zv::toString(1234567.0f), "1.23457e+06");

    EXPECT_EQ(zv::clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(zv::clamp(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(zv::clamp(0.5f, 0.0f, 1.0f), 0.5f);
    EXPECT_EQ(zv::clamp(0.5f, 1.0f, 0.0f), 1.0f); // low wins over high
}

} // namespace
