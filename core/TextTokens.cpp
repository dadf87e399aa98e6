#include "core/TextTokens.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <deque>
#include <streambuf>
#include <vector>

#include "core/ConsoleVariable.h"
#include "core/FilePath.h"
#include "core/LogChannel.h"
#include "core/Stream.h"

namespace zv {

namespace {

using Traits = std::char_traits<char>;

// Direct access to a stream buffer's read area, so that runs of characters
// are scanned in place instead of one virtual-free call per character.
struct ReadArea : std::streambuf {
    static const char* next(std::streambuf* b) { return (b->*&ReadArea::gptr)(); }
    static const char* end(std::streambuf* b) { return (b->*&ReadArea::egptr)(); }
    static void advance(std::streambuf* b, std::ptrdiff_t n) { (b->*&ReadArea::gbump)(static_cast<int>(n)); }
    // Makes characters available; false at the end of the stream.
    static bool fill(std::streambuf* b) { return b->sgetc() != Traits::eof(); }
};

// Consumes characters while blank(c); false when the stream ended.
template <class Pred> bool skipWhile(std::streambuf* b, Pred blank) {
    for (;;) {
        const char* p = ReadArea::next(b);
        const char* e = ReadArea::end(b);
        if (p == e) {
            if (!ReadArea::fill(b))
                return false;
            continue;
        }
        const char* q = p;
        while (q < e && blank(*q))
            ++q;
        ReadArea::advance(b, q - p);
        if (q < e)
            return true;
    }
}

// Consumes up to and including the first line feed or carriage return.
void skipLine(std::streambuf* b) {
    if (skipWhile(b, [](char c) { return c != '\n' && c != '\r'; }))
        b->sbumpc();
}

// Consumes up to and including the first "*/" whose star may be the one of
// the opening "/*" (already consumed: the stream stands after the star).
void skipBlockComment(std::streambuf* b) {
    bool star = true;
    for (;;) {
        const char* p = ReadArea::next(b);
        const char* e = ReadArea::end(b);
        if (p == e) {
            if (!ReadArea::fill(b))
                return;
            continue;
        }
        const char* q = p;
        while (q < e) {
            const char c = *q++;
            if (star && c == '/') {
                ReadArea::advance(b, q - p);
                return;
            }
            star = c == '*';
            if (!star) {
                // Jump to the next star.
                const void* hit = std::memchr(q, '*', static_cast<std::size_t>(e - q));
                q = hit ? static_cast<const char*>(hit) : e;
            }
        }
        ReadArea::advance(b, q - p);
    }
}

// Skips blanks and comments; false when the stream ended.
bool skipBlanksAndComments(std::streambuf* b) {
    for (;;) {
        if (!skipWhile(b, isBlank))
            return false;
        if (b->sgetc() != '/')
            return true;
        b->sbumpc();
        const int next = b->sgetc();
        if (next == '/') {
            b->sbumpc();
            skipLine(b);
        } else if (next == '*') {
            b->sbumpc();
            skipBlockComment(b);
        } else {
            // A lone slash starts the next word.
            b->sungetc();
            return true;
        }
    }
}

} // namespace

std::istream& skipWhitespace(std::istream& in) {
    std::streambuf* b = in.rdbuf();
    if (!in.good() || !b)
        return in;
    if (!skipWhile(b, isBlank))
        in.setstate(std::ios::eofbit);
    return in;
}

std::istream& skipWhitespaceAndComments(std::istream& in) {
    std::streambuf* b = in.rdbuf();
    if (!in.good() || !b)
        return in;
    if (!skipBlanksAndComments(b))
        in.setstate(std::ios::eofbit);
    return in;
}

namespace {

// readToken within the characters the buffer already holds: the blanks and
// comments before the word, the word and the blank after it all lie in
// [p, e). False (nothing consumed) when the scan reaches e anywhere; the
// general path then reads the same token across refills and the stream end.
bool readTokenInPlace(std::streambuf* b, std::string& word) {
    const char* const p = ReadArea::next(b);
    const char* const e = ReadArea::end(b);
    const char* q = p;
    for (;;) {
        while (q < e && isBlank(*q))
            ++q;
        if (q == e || (*q == '/' && q + 1 == e))
            return false;
        if (*q != '/')
            break;
        if (q[1] == '/') {
            q += 2;
            while (q < e && *q != '\n' && *q != '\r')
                ++q;
            if (q == e)
                return false;
            ++q;
        } else if (q[1] == '*') {
            // The star of the opening pair may close the comment ("/*/").
            q += 2;
            bool star = true;
            for (;;) {
                if (q == e)
                    return false;
                const char c = *q++;
                if (star && c == '/')
                    break;
                star = c == '*';
            }
        } else {
            break; // a lone slash starts the word
        }
    }
    while (q < e && isBlank(*q))
        ++q;
    const char* const start = q;
    while (q < e && !isBlank(*q))
        ++q;
    if (q == e)
        return false;
    word.assign(start, static_cast<std::size_t>(q - start));
    ReadArea::advance(b, q - p);
    return true;
}

} // namespace

std::istream& readToken(std::istream& in, std::string& word) {
    std::streambuf* b = in.rdbuf();
    if (!in.good() || !b) {
        in.setstate(std::ios::failbit);
        return in;
    }
    if (readTokenInPlace(b, word)) {
        in.width(0);
        return in;
    }
    // Word extraction skips the remaining white space (vertical tab, form
    // feed) itself.
    if (!skipBlanksAndComments(b) || !skipWhile(b, isBlank)) {
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return in;
    }
    in.width(0);
    word.clear();
    for (;;) {
        const char* p = ReadArea::next(b);
        const char* e = ReadArea::end(b);
        if (p == e) {
            if (!ReadArea::fill(b)) {
                in.setstate(std::ios::eofbit);
                return in;
            }
            continue;
        }
        const char* q = p;
        while (q < e && !isBlank(*q))
            ++q;
        word.append(p, static_cast<std::size_t>(q - p));
        ReadArea::advance(b, q - p);
        if (q < e)
            return in;
    }
}

// Include expansion -------------------------------------------------------------

namespace {

// Include nesting deeper than this is taken for a loop the name check could
// not see ("a.txt" including "./a.txt" ...).
constexpr int defaultIncludeDepth = 32;

// Reads the whole file into text in one read of its known size; like
// readStringInto, the text ends at the first zero byte.
void readWholeFile(FileReadStream& file, std::string& text) {
    const int size = file.size();
    text.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    text.resize(static_cast<std::size_t>(file.read(text.data(), static_cast<int>(text.size()))));
    // Whatever the size said, read on to the real end.
    char more[4096];
    while (const int n = file.read(more, sizeof more))
        text.append(more, static_cast<std::size_t>(n));
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
}

// The expansion as the pieces of text it is made of, in order: runs of the
// given text and of the included files' texts (held in files). Gathered first
// so that the result is allocated once at its final size.
void gatherIncludes(std::string_view text, std::string_view directive, std::vector<std::string_view>& pieces,
                    std::deque<std::string>& files, std::vector<std::string>& open, std::size_t maxDepth) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = directive.empty() ? std::string_view::npos : text.find(directive, from);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(from));
            return;
        }
        pieces.push_back(text.substr(from, at - from));
        std::size_t lineEnd = text.find_first_of("\n\r", at + directive.size());
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string name;
        for (char c : text.substr(at + directive.size(), lineEnd - at - directive.size()))
            if (c != '\t' && c != ' ' && c != '"' && c != '<' && c != '>')
                name += c;
        from = lineEnd;

        bool looping = false;
        for (const std::string& outer : open)
            looping = looping || pathEquals(outer, name);
        if (looping) {
            errorLog.write("Cannot include file \"", name, "\" inside itself!\n");
            continue;
        }
        if (open.size() >= maxDepth) {
            errorLog.write("Cannot include file \"", name, "\": includes nested deeper than ", maxDepth, "!\n");
            continue;
        }
        FileReadStream file(name);
        if (!file.isOpen()) {
            errorLog.write("Cannot find include file \"", name, "\"!\n");
            continue;
        }
        std::string& included = files.emplace_back();
        readWholeFile(file, included);
        file.close();
        open.push_back(name);
        gatherIncludes(included, directive, pieces, files, open, maxDepth);
        open.pop_back();
    }
}

} // namespace

void IncludePreprocessor(std::string& text, std::string_view directive) {
    IncludePreprocessor(text, directive, defaultIncludeDepth);
}

void IncludePreprocessor(std::string& text, std::string_view directive, int maxDepth) {
    if (directive.empty() || text.find(directive) == std::string::npos)
        return;
    std::vector<std::string_view> pieces;
    std::deque<std::string> files;
    std::vector<std::string> open;
    gatherIncludes(text, directive, pieces, files, open, static_cast<std::size_t>(maxDepth > 0 ? maxDepth : 0));
    std::size_t total = 0;
    for (std::string_view piece : pieces)
        total += piece.size();
    std::string out;
    out.reserve(total);
    for (std::string_view piece : pieces)
        out.append(piece);
    text.swap(out);
}

// Conversions ------------------------------------------------------------------

int toInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        if (value <= INT_MAX)
            value = value * 10 + (text[i] - '0');
    }
    if (!any)
        return 0;
    if (negative)
        value = -value;
    return static_cast<int>(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : value);
}

std::string toString(int value) {
    return std::to_string(value);
}
std::string toString(unsigned int value) {
    return std::to_string(value);
}
std::string toString(float value) {
    return consoleValueText(value);
}
std::string exactText(float value) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

float clamp(const float& value, const float& low, const float& high) {
    if (low > value)
        return low;
    if (high < value)
        return high;
    return value;
}

namespace {

// Reads into a temporary and stores it only when the stream read it whole.
template <class T> std::istream& readTextValue(std::istream& in, T& value) {
    skipWhitespaceAndComments(in);
    T read{};
    if (in >> read)
        value = read;
    return in;
}

template <class T> std::istream& readUnsignedValue(std::istream& in, T& value) {
    skipWhitespaceAndComments(in);
    // The stream would take "-1" as the largest value.
    if (in.peek() == '-') {
        in.setstate(std::ios::failbit);
        return in;
    }
    return readTextValue(in, value);
}

} // namespace

std::istream& readInt(std::istream& in, std::int32_t& value) {
    return readTextValue(in, value);
}
std::istream& readBool(std::istream& in, bool& value) {
    return readTextValue(in, value);
}
std::istream& readFloat(std::istream& in, float& value) {
    return readTextValue(in, value);
}
std::istream& readUnsigned(std::istream& in, std::uint32_t& value) {
    return readUnsignedValue(in, value);
}
std::istream& readUnsigned(std::istream& in, std::uint16_t& value) {
    return readUnsignedValue(in, value);
}

} // namespace zv
