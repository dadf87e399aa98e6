/*
 * Rewrites key-per-line text from metres to world units. The text is cut into lines, each line's
 * first word is looked up among the length keys, and on a match the numbers after it are scaled
 * while spacing and other words are copied through. Nothing marks a text as converted, so it must
 * pass through once only: a speed of 1 would become 3.28, then 10.76.
 */
#include "tools/content/Units.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace content {

namespace {

// The number the word spells, or false when it is not one.
bool readNumber(const std::string& word, float& value) {
    // Needed for trailing spaces, which leave lineInUnits an empty last word: strtof would stop at
    // its start, which is also its end, and a stray 0 would be printed.
    if (word.empty())
        return false;
    char* end = nullptr;
    value = std::strtof(word.c_str(), &end);
    // The whole word must be used up, so "12m" is no number and is kept as it is.
    return end == word.c_str() + word.size();
}

std::string lineInUnits(const std::string& line, std::initializer_list<const char*> lengthKeys) {
    std::size_t at = 0;
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
        ++at;
    std::size_t keyEnd = at;
    while (keyEnd < line.size() && !std::isspace(static_cast<unsigned char>(line[keyEnd])))
        ++keyEnd;
    const std::string key = line.substr(at, keyEnd - at);
    bool isLength = false;
    // The key must match whole and in the same case.
    for (const char* k : lengthKeys)
        isLength = isLength || key == k;
    if (!isLength)
        return line;
    // The words after the key, their spacing kept.
    std::string out = line.substr(0, keyEnd);
    std::size_t i = keyEnd;
    while (i < line.size()) {
        std::size_t wordStart = i;
        while (wordStart < line.size() && std::isspace(static_cast<unsigned char>(line[wordStart])))
            ++wordStart;
        out += line.substr(i, wordStart - i);
        std::size_t wordEnd = wordStart;
        while (wordEnd < line.size() && !std::isspace(static_cast<unsigned char>(line[wordEnd])))
            ++wordEnd;
        const std::string word = line.substr(wordStart, wordEnd - wordStart);
        float value = 0.0f;
        // With the key Head, "Head 0 1.5" keeps its 0 and turns 1.5 into about 4.92.
        out += readNumber(word, value) ? zv::exactText(units(value)) : word;
        i = wordEnd;
    }
    return out;
}

} // namespace

std::string textInUnits(const std::string& metres, std::initializer_list<const char*> lengthKeys) {
    std::string out;
    std::size_t at = 0;
    while (at < metres.size()) {
        std::size_t end = metres.find('\n', at);
        const bool newline = end != std::string::npos;
        if (!newline)
            end = metres.size();
        out += lineInUnits(metres.substr(at, end - at), lengthKeys);
        if (newline)
            out += '\n';
        // Steps over the newline. After a last line without one this passes the end and stops the
        // loop, so no newline is added.
        at = end + 1;
    }
    return out;
}

// A key belongs here only if all numbers on its line are lengths or speeds, since the line is
// scaled as a whole.
std::string guyInUnits(const std::string& metres) {
    return textInUnits(metres, {"Bounds", "Head", "StepOffset", "FiringOffsetStand", "FiringOffsetCrouch",
                                "FiringOffsetProne", "Speed", "WalkSpeed", "JogSpeed", "RunSpeed", "SprintSpeed",
                                "JumpSpeed", "WalkThreshold", "JogThreshold", "RunThreshold", "Translate"});
}

// Accelerations take the same factor as lengths, because seconds do not change.
std::string particleInUnits(const std::string& metres) {
    // A negative MaxDistance (none) stays negative.
    return textInUnits(metres, {"Size", "Speed", "Acceleration", "Radius", "Offset", "InitialSize", "FinalSize",
                                "MaxHeight", "StartWidth", "FinalWidth", "Strength", "GustStrength",
                                "UpdraftStrength", "MaxDistance"});
}

} // namespace content
