/*
 * Holds the map of console variables and converts their values to and from text. Each
 * parseConsoleValue reads from the front of the text after blanks and ignores what follows the
 * value, so "12abc" is 12 for an int. On failure it returns false and leaves the target as it was,
 * which is what lets a mistyped set command change nothing.
 */
#include "core/ConsoleVariable.h"

#include <charconv>
#include <system_error>

#include "core/TextTokens.h"

namespace zv {

ConsoleVariableMap consoleVariables;

ConsoleVariableBase* findConsoleVariable(std::string_view name) {
    auto it = consoleVariables.find(name);
    return it != consoleVariables.end() ? it->second.get() : nullptr;
}

namespace {

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skipBlanks(std::string_view text, std::size_t i = 0) {
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return i;
}

// Default stream formatting of a floating-point value: 6 significant digits,
// general form.
std::string floatText(double value) {
    // Six significant digits with sign and exponent, such as "-1.23457e+308", fit easily, so the
    // result needs no error check. The text is rounded: 1234567 becomes "1.23457e+06".
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// The longest leading decimal number after blanks: sign, digits, fraction and
// an exponent that has digits. Empty when there is none.
std::string_view leadingNumber(std::string_view text) {
    const std::size_t start = skipBlanks(text);
    std::size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    // A sign or a point alone is no number, but "5." and ".5" are.
    if (digits == 0)
        return {};
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // Looks ahead with j and moves i only once the exponent has a digit, so "2e" yields "2"
        // and "1.5e3x" yields "1.5e3".
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return text.substr(start, i - start);
}

template <class F> bool parseFloating(std::string_view text, F& value) {
    std::string_view number = leadingNumber(text);
    if (number.empty())
        return false;
    // from_chars does not accept a leading plus sign.
    if (number[0] == '+')
        number.remove_prefix(1);
    F parsed{};
    auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    // Also refuses a number beyond the type's range, such as "1e999", before value is touched.
    if (result.ec != std::errc())
        return false;
    value = parsed;
    return true;
}

// The leading decimal integer after blanks; false when there is none or it
// does not fit.
template <class I> bool parseInteger(std::string_view text, I& value) {
    std::size_t i = skipBlanks(text);
    // The plus is skipped unless a minus follows, so "+5" is 5 while "+-5" is refused instead of
    // being read as -5.
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-')
        ++i;
    I parsed{};
    auto result = std::from_chars(text.data() + i, text.data() + text.size(), parsed);
    if (result.ec != std::errc())
        return false;
    value = parsed;
    return true;
}

} // namespace

std::string consoleValueText(float value) {
    return floatText(value);
}
std::string consoleValueText(double value) {
    return floatText(value);
}
std::string consoleValueText(int value) {
    return std::to_string(value);
}
std::string consoleValueText(unsigned int value) {
    return std::to_string(value);
}
std::string consoleValueText(bool value) {
    return value ? "1" : "0";
}

std::string consoleValueText(const std::string& value) {
    // Shows the first word only, the same part that parsing a string keeps: "two words" gives
    // "two".
    const std::size_t start = skipBlanks(value);
    std::size_t end = start;
    while (end < value.size() && !isBlank(value[end]))
        ++end;
    return value.substr(start, end - start);
}

bool parseConsoleValue(std::string_view text, float& value) {
    return parseFloating(text, value);
}
bool parseConsoleValue(std::string_view text, double& value) {
    return parseFloating(text, value);
}
bool parseConsoleValue(std::string_view text, int& value) {
    return parseInteger(text, value);
}

// A negative text is not an unsigned number: "-1" would otherwise wrap to
// 4294967295 and turn a count or a size into a huge one.
bool parseConsoleValue(std::string_view text, unsigned int& value) {
    // from_chars takes a minus sign for signed types only, so "-1" fails there without a check of
    // its own.
    return parseInteger(text, value);
}

bool parseConsoleValue(std::string_view text, bool& value) {
    // Read as a long so that a number such as 2 is recognised and refused instead of counting as
    // true; words such as "true" are refused too.
    long number = 0;
    if (!parseInteger(text, number) || (number != 0 && number != 1))
        return false;
    value = number == 1;
    return true;
}

bool parseConsoleValue(std::string_view text, std::string& value) {
    const std::size_t start = skipBlanks(text);
    std::size_t end = start;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    // Blank text is refused, so a string variable cannot be emptied this way.
    if (end == start)
        return false;
    value.assign(text.substr(start, end - start));
    return true;
}

} // namespace zv
