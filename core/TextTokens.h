#pragma once
// Text tokens and the include preprocessor.
//
// The engine's text data files (materials, particle systems, character, gun
// and explosive descriptions, AI profiles, voices, ...) are all read the same
// way: the whole file into a string through a byte stream, "#include" lines
// expanded, then word by word from a text stream, skipping blanks and
// comments before every word:
//
//     zv::FileReadStream file(name);
//     std::string text;
//     zv::readStringInto(file, text);
//     zv::IncludePreprocessor(text, "#include");
//     std::istringstream in(text);
//     std::string word;
//     while (zv::readToken(in, word)) ...
//
// Comments are "//" to the line end and "/*" to the next "*/"; the star of the
// opening pair counts, so "/*/" is a whole comment. A slash that opens no
// comment belongs to the next word. Comments are skipped only before a word:
// a word runs to the next blank.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace zv {

// The one definition of a blank for every text reader: the classic locale's
// white space (space, tab, line feed, vertical tab, form feed, carriage
// return), which stream extraction also skips and stops at. Were the
// skipper's blanks fewer, a word after a form feed would be read although a
// comment opens it, and written back it would read as that comment.
constexpr bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Consumes blanks.
std::istream& skipWhitespace(std::istream& in);
// Consumes blanks and comments.
std::istream& skipWhitespaceAndComments(std::istream& in);
// Skips blanks and comments, then extracts the next blank-delimited word.
// At the end of the stream the stream fails and word is left unchanged.
std::istream& readToken(std::istream& in, std::string& word);

// Expands every occurrence of directive in text, in place. The directive is
// found anywhere (also inside comments); the rest of its line names the file,
// with blanks, tabs, double quotes and angle brackets dropped. The directive
// and the rest of its line (not the line end) are replaced by the file's text,
// whose own directives are expanded too. A file that cannot be opened is
// logged and replaced by nothing; so is a file that would include itself,
// directly or through others.
void IncludePreprocessor(std::string& text, std::string_view directive);
// The same with includes nested at most maxDepth deep (32 above); a deeper
// one is logged and replaced by nothing.
void IncludePreprocessor(std::string& text, std::string_view directive, int maxDepth);

// The leading decimal integer (blanks skipped, optional sign); 0 when the
// text does not begin with one. Values beyond int are clamped.
int toInt(std::string_view text);
std::string toString(int value);
std::string toString(unsigned int value);
// At most 6 significant digits, as the console shows values.
std::string toString(float value);
// The shortest text that reads back as the same float, bit for bit (a
// negative zero keeps its sign): what every writer of a text file prints.
std::string exactText(float value);
// low when low > value, else high when high < value, else value.
float clamp(const float& value, const float& low, const float& high);

// Skip blanks and comments, then read one value of the type. On failure the
// stream is left failed and the destination keeps its value. The unsigned
// readers refuse a minus sign rather than wrapping it round.
std::istream& readInt(std::istream& in, std::int32_t& value);
std::istream& readBool(std::istream& in, bool& value);
std::istream& readFloat(std::istream& in, float& value);
std::istream& readUnsigned(std::istream& in, std::uint32_t& value);
std::istream& readUnsigned(std::istream& in, std::uint16_t& value);

} // namespace zv
