#pragma once
// What the two halves of our tree kit share: the reading of their text
// files, one "Key value..." per line with ';' or '#' starting a comment.

#include <cstdint>
#include <sstream>
#include <string>

namespace treekit {

// Calls take(key, words) for each line that has a key, words holding the
// rest of the line; stops with false when take does.
template <class Take> bool forEachSetting(const char* bytes, std::uint32_t count, Take take) {
    std::istringstream text(std::string(bytes, count));
    for (std::string line; std::getline(text, line);) {
        line = line.substr(0, line.find_first_of(";#"));
        std::istringstream words(line);
        std::string key;
        if ((words >> key) && !take(key, words))
            return false;
    }
    return true;
}

} // namespace treekit
